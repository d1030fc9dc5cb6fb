// A stand-in recording engine for the loader's tests: exports the engine's entry points by name
// with the engine's C signatures. Defining KR_OMIT_<entry point> leaves that one out, which gives
// the incomplete libraries the tests need.
#include <cstdint>

// C linkage keeps the names unmangled, so a lookup by plain name finds them; default visibility
// exports them even from a build that hides its symbols.
#define KR_EXPORT extern "C" __attribute__((visibility("default")))

// These types are only passed by pointer, so declaring them is enough, and nothing here can look
// inside them.
struct WAVEFORMATEX;
struct SYSTEMTIME;
struct EncoderSettings;
struct SilenceSettings;
struct RecordingFileEntry;
struct RecordingInformation;

namespace {
// The code for every refused call. The binding test expects exactly 1 when it asks for a level
// without a session.
constexpr std::int32_t kInvalidParameters = 1;
constexpr std::int32_t kEncoderCount = 3;
} // namespace

// Refuses every request, whatever its arguments. The session is cleared first, so a caller that
// passed a place for it does not keep a stale pointer.
KR_EXPORT std::int32_t VMStartTimedRecording(std::int32_t, const char*, const WAVEFORMATEX*, std::int32_t,
                                             const SYSTEMTIME*, const SYSTEMTIME*, const EncoderSettings*,
                                             const SilenceSettings*, const RecordingFileEntry*, std::int32_t,
                                             void** session, const char*) {
    if (session)
        *session = nullptr;
    return kInvalidParameters;
}

// Passes everything on, so it refuses in the same way and clears the session too.
KR_EXPORT std::int32_t VMStartTimedRecordingEx(std::int32_t device, const char* folder,
                                               const WAVEFORMATEX* format, std::int32_t type,
                                               const SYSTEMTIME* start, const SYSTEMTIME* stop,
                                               const EncoderSettings* encoder, const SilenceSettings* silence,
                                               const RecordingFileEntry* files, std::int32_t count,
                                               void** session, const char* header) {
    return VMStartTimedRecording(device, folder, format, type, start, stop, encoder, silence, files, count,
                                 session, header);
}

// The session is only compared with null and never followed. Since both start functions refuse, no
// valid session ever comes from this library.
KR_EXPORT std::int32_t VMStopTimedRecording(void* session, std::int32_t) {
    return session ? 0 : kInvalidParameters;
}

KR_EXPORT std::int32_t VMQueueRecordingFile(void* session, const RecordingFileEntry*, std::int32_t) {
    return session ? 0 : kInvalidParameters;
}

// Success leaves the caller's structure as it was, because its layout is unknown here.
KR_EXPORT std::int32_t VMGetRecordingInformation(void* session, RecordingInformation* information) {
    return session && information ? 0 : kInvalidParameters;
}

#ifndef KR_OMIT_VMGetRecordingLevel
// All three pointers are checked before either level is written, so a refused call leaves both
// values alone. The guard allows a build that lacks this entry point.
KR_EXPORT std::int32_t VMGetRecordingLevel(void* session, std::int32_t* left, std::int32_t* right) {
    if (!session || !left || !right)
        return kInvalidParameters;
    *left = *right = 0;
    return 0;
}
#endif

KR_EXPORT std::int32_t VMSetSilenceParameters(void* session, const SilenceSettings*) {
    return session ? 0 : kInvalidParameters;
}

KR_EXPORT std::int32_t VMSetContinueRecordingAfterEndTime(void* session, std::int32_t) {
    return session ? 0 : kInvalidParameters;
}

KR_EXPORT std::int32_t VMGetMP3RecordingQuality(const char*) {
    return 0;
}
KR_EXPORT std::int32_t VMGetMP3BitRate(const char*) {
    return 0;
}
// Has to agree with VMGetEncoderNameAndType, which accepts the numbers below this count.
KR_EXPORT std::int32_t VMGetMaxSupportedEncoders() {
    return kEncoderCount;
}

// With three encoders, 0 to 2 are accepted, while -1 and 3 are refused.
KR_EXPORT std::int32_t VMGetEncoderNameAndType(std::int32_t encoder, char* name, std::int32_t* type) {
    if (encoder < 0 || encoder >= kEncoderCount || !name || !type)
        return kInvalidParameters;
    // An empty name writes a single byte, so a buffer of any size will do.
    name[0] = '\0';
    *type = 0;
    return 0;
}

// Gives 0 for any number, even for the three encoders that are counted above.
KR_EXPORT std::int32_t VMIsEncoderAvailable(std::int32_t) {
    return 0;
}

// Succeeds with no formats at all, which agrees with VMGetDestFormatDetails refusing every index.
KR_EXPORT std::int32_t VMGetNumDestFormatSupported(std::int32_t, std::int32_t, const WAVEFORMATEX*,
                                                   std::int32_t* count) {
    if (!count)
        return kInvalidParameters;
    *count = 0;
    return 0;
}

KR_EXPORT std::int32_t VMGetDestFormatDetails(std::int32_t, std::int32_t, const WAVEFORMATEX*, std::int32_t,
                                              char*) {
    return kInvalidParameters;
}

KR_EXPORT std::int32_t VMGetMP3BitRateFromFormatIndex(std::int32_t, std::int32_t, const WAVEFORMATEX*,
                                                      std::int32_t, std::int32_t*) {
    return kInvalidParameters;
}

// There is no result to report a failure with, so a null pointer is passed over. The last three
// outputs are not written and keep the caller's values.
KR_EXPORT void VMGetFreeDiskSpaceForFormat(const char*, std::int32_t, std::int32_t, std::int32_t,
                                           const WAVEFORMATEX*, std::int32_t, std::uint64_t* freeSpace,
                                           std::int32_t*, std::int32_t*, std::int32_t*) {
    if (freeSpace)
        *freeSpace = 0;
}

KR_EXPORT void VMCalculateSpaceRequiredForFormat(std::int32_t, std::int32_t, const WAVEFORMATEX*,
                                                 std::int32_t, std::uint64_t* bytesPerSecond) {
    if (bytesPerSecond)
        *bytesPerSecond = 0;
}

// Refuses as the timed start does and clears the session in the same way.
KR_EXPORT std::int32_t SoundGrabberStartRecording(std::int32_t, const char*, const WAVEFORMATEX*,
                                                  std::int32_t, const EncoderSettings*,
                                                  const SilenceSettings*, void** session, std::int32_t,
                                                  std::int32_t, const char*, const char*) {
    if (session)
        *session = nullptr;
    return kInvalidParameters;
}

KR_EXPORT void SoundGrabberStartRecordingAhead(void*) {}

// A success here leaves the count unwritten, so the caller's starting value stays.
KR_EXPORT std::int32_t SoundGrabberGetNumberOfFilesRecorded(void* session, std::int32_t* count) {
    return session && count ? 0 : kInvalidParameters;
}

#ifndef KR_OMIT_SoundGrabberStopRecording
// The last parameter points to an array of 260 characters, which is left untouched. A build
// without this function serves the test in which the engine still loads but reports no song
// grabber.
KR_EXPORT std::int32_t SoundGrabberStopRecording(void* session, std::int32_t, char (*)[260]) {
    return session ? 0 : kInvalidParameters;
}
#endif

#ifdef KR_NEEDS_ABSENT_DEPENDENCY
// Ties the library to another one that is not beside it, so the library cannot be loaded.
extern "C" int kr_absent_dependency();
// The call is what ties the two libraries together: without a use of the symbol, a linker that
// drops unneeded libraries could leave the dependency out.
KR_EXPORT int KrUsesAbsentDependency() {
    return kr_absent_dependency();
}
#endif
