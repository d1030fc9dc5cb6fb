// Every entry point type of the engine and of the WMA library, which callers resolve with dlsym,
// is the type of the entry point it names.
#include "Brekkon.h"
#include "OstinEng.h"

#include <type_traits>

// The operand of decltype is never evaluated, so these checks call nothing and need no library at
// link time. A mismatch stops the build. is_same_v allows no conversion: return type, each
// parameter and its constness must all agree.
static_assert(std::is_same_v<PFN_VMStartTimedRecording, decltype(&VMStartTimedRecording)>);
static_assert(std::is_same_v<PFN_VMStartTimedRecordingEx, decltype(&VMStartTimedRecordingEx)>);
static_assert(std::is_same_v<PFN_VMStopTimedRecording, decltype(&VMStopTimedRecording)>);
static_assert(std::is_same_v<PFN_VMQueueRecordingFile, decltype(&VMQueueRecordingFile)>);
static_assert(std::is_same_v<PFN_VMGetRecordingInformation, decltype(&VMGetRecordingInformation)>);
// dlsym returns an untyped pointer that callers cast, so no compiler would notice a stale type
// there. If one level pointer here changed from int32_t* to uint32_t*, such a cast would still
// compile, but this line would not.
static_assert(std::is_same_v<PFN_VMGetRecordingLevel, decltype(&VMGetRecordingLevel)>);
static_assert(std::is_same_v<PFN_VMSetSilenceParameters, decltype(&VMSetSilenceParameters)>);
static_assert(
    std::is_same_v<PFN_VMSetContinueRecordingAfterEndTime, decltype(&VMSetContinueRecordingAfterEndTime)>);
static_assert(std::is_same_v<PFN_VMGetMaxSupportedEncoders, decltype(&VMGetMaxSupportedEncoders)>);
static_assert(std::is_same_v<PFN_VMGetEncoderNameAndType, decltype(&VMGetEncoderNameAndType)>);
static_assert(std::is_same_v<PFN_VMIsEncoderAvailable, decltype(&VMIsEncoderAvailable)>);
static_assert(std::is_same_v<PFN_VMGetNumDestFormatSupported, decltype(&VMGetNumDestFormatSupported)>);
static_assert(std::is_same_v<PFN_VMGetDestFormatDetails, decltype(&VMGetDestFormatDetails)>);
static_assert(std::is_same_v<PFN_VMGetMP3BitRateFromFormatIndex, decltype(&VMGetMP3BitRateFromFormatIndex)>);
static_assert(std::is_same_v<PFN_VMGetMP3RecordingQuality, decltype(&VMGetMP3RecordingQuality)>);
static_assert(std::is_same_v<PFN_VMGetMP3BitRate, decltype(&VMGetMP3BitRate)>);
static_assert(std::is_same_v<PFN_VMGetFreeDiskSpaceForFormat, decltype(&VMGetFreeDiskSpaceForFormat)>);
static_assert(
    std::is_same_v<PFN_VMCalculateSpaceRequiredForFormat, decltype(&VMCalculateSpaceRequiredForFormat)>);
// Nothing lists the entry points automatically: a new function and its pointer type are checked
// only once a line is added for them here.
static_assert(std::is_same_v<PFN_SoundGrabberStartRecording, decltype(&SoundGrabberStartRecording)>);
static_assert(
    std::is_same_v<PFN_SoundGrabberStartRecordingAhead, decltype(&SoundGrabberStartRecordingAhead)>);
static_assert(std::is_same_v<PFN_SoundGrabberGetNumberOfFilesRecorded,
                             decltype(&SoundGrabberGetNumberOfFilesRecorded)>);
static_assert(std::is_same_v<PFN_SoundGrabberStopRecording, decltype(&SoundGrabberStopRecording)>);

// From here on the pointer types end in Fn instead of starting with PFN_, but the rule is the
// same. Taking the address also requires that each name has a single declaration, because an
// overloaded name would make decltype ambiguous.
static_assert(std::is_same_v<GetNumEncodersSupportedFn, decltype(&GetNumEncodersSupported)>);
static_assert(std::is_same_v<GetEncoderDetailFn, decltype(&GetEncoderDetail)>);
static_assert(std::is_same_v<GetNumDestFormatsSupportedFn, decltype(&GetNumDestFormatsSupported)>);
static_assert(std::is_same_v<GetDestFormatDetailFn, decltype(&GetDestFormatDetail)>);
static_assert(std::is_same_v<GetBitRateFromFormatIndexFn, decltype(&GetBitRateFromFormatIndex)>);
static_assert(std::is_same_v<GetSuggestedLengthOfBuffersFn, decltype(&GetSuggestedLengthOfBuffers)>);
static_assert(std::is_same_v<InitEncodeFn, decltype(&InitEncode)>);
static_assert(std::is_same_v<GetHeaderFn, decltype(&GetHeader)>);
static_assert(std::is_same_v<EncodeFn, decltype(&Encode)>);
static_assert(std::is_same_v<FlushBuffersFn, decltype(&FlushBuffers)>);
static_assert(std::is_same_v<IsEndWritingCalledFn, decltype(&IsEndWritingCalled)>);
static_assert(std::is_same_v<FinishEncodeFn, decltype(&FinishEncode)>);
// A change to this signature must be made in the function and in its pointer type together, or
// this file stops compiling.
static_assert(std::is_same_v<ConvertFileToWMAFn, decltype(&ConvertFileToWMA)>);
