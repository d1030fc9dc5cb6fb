// The recording engine's C interface: the 22 entry points of libOstinEng.so and the records that
// cross between the engine and its callers.
//
// Call mechanics: every record is passed by pointer (a missing record is a null pointer and is
// answered with VMRE_ERROR_INVALID_PARAMETERS); texts are UTF-8 and NUL-terminated; text outputs
// go into caller buffers of OSTIN_MAX_PATH bytes; a session is an opaque handle that the engine
// frees in VMStopTimedRecording or SoundGrabberStopRecording. The records are packed and laid out
// byte for byte as below; the program loads the library with dlopen and resolves the entry points
// by name, so the function pointer types are given as well.
#ifndef KR_OSTIN_ENG_H
#define KR_OSTIN_ENG_H

#include "MmRecords.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
// C linkage keeps the exported names unmangled, which a lookup by plain name with dlsym needs. The
// visibility attribute exports them even when the library is built with hidden visibility.
#define OSTIN_API extern "C" __attribute__((visibility("default")))
#else
#define OSTIN_API __attribute__((visibility("default")))
#endif

// Length of every path and text buffer that crosses the interface.
#define OSTIN_MAX_PATH 260

#pragma pack(push, 1)
// Three 4-byte fields and the 20-byte work area make the 32 bytes. The two indexes belong
// together: formatIndex has a meaning only for the encoder that encoderIndex selects.
typedef struct EncoderSettings {
    uint32_t size;          // the caller writes 32; not read
    int32_t formatIndex;    // index into the encoder's destination formats
    int32_t encoderIndex;   // index into the engine's encoder table; -1 = none (WAVE)
    uint8_t workFields[20]; // zero from the caller; the engine keeps its own copy
} EncoderSettings;

// VMSetSilenceParameters copies the whole record and converts the duration into a frame count for
// the session's format, so changing the caller's record afterwards has no effect until it is
// passed in again.
typedef struct SilenceSettings {
    double level;      // percent of full scale, 0-100
    uint64_t duration; // milliseconds
} SilenceSettings;

// The fields follow each other without gaps: 4 + 260 + 16 + 16 = 296 bytes. Arrays of entries
// cross the interface with a separate count, so entry 2 begins at byte 592.
typedef struct RecordingFileEntry {
    uint32_t size;             // the caller writes 296; not read
    // The terminating NUL takes one of the 260 bytes, which leaves 259 for the text.
    char name[OSTIN_MAX_PATH]; // appended to the recording folder
    SYSTEMTIME start;          // local start time of this file
    SYSTEMTIME stop;           // local stop time of this file
} RecordingFileEntry;

// Packing decides this layout: the format takes 18 bytes, so state lies at 18, lastError at 22 and
// notification at 26. With natural alignment state would move to 20. As the integers are not
// aligned to 4 bytes, read them through the record and not through a plain int32_t pointer.
typedef struct RecordingInformation {
    WAVEFORMATEX format;
    int32_t state;
    int32_t lastError;
    int32_t notification; // 0 or VMRE_NOTIFY_SILENCE; cleared by the read
} RecordingInformation;
#pragma pack(pop)

// A caller that loads the library at run time has no link step that could reveal a different
// record layout, so these checks stop the build as soon as a field moves or changes size.
static_assert(sizeof(EncoderSettings) == 32, "layout");
static_assert(offsetof(EncoderSettings, size) == 0, "layout");
static_assert(offsetof(EncoderSettings, formatIndex) == 4, "layout");
static_assert(offsetof(EncoderSettings, encoderIndex) == 8, "layout");
static_assert(offsetof(EncoderSettings, workFields) == 12, "layout");
static_assert(sizeof(SilenceSettings) == 16, "layout");
static_assert(offsetof(SilenceSettings, level) == 0, "layout");
static_assert(offsetof(SilenceSettings, duration) == 8, "layout");
static_assert(sizeof(RecordingFileEntry) == 296, "layout");
static_assert(offsetof(RecordingFileEntry, size) == 0, "layout");
static_assert(offsetof(RecordingFileEntry, name) == 4, "layout");
// The size field and the name come first: 4 + 260 = 264; one SYSTEMTIME of 16 bytes later, stop
// begins at 280.
static_assert(offsetof(RecordingFileEntry, start) == 264, "layout");
static_assert(offsetof(RecordingFileEntry, stop) == 280, "layout");
static_assert(sizeof(RecordingInformation) == 30, "layout");
static_assert(offsetof(RecordingInformation, format) == 0, "layout");
static_assert(offsetof(RecordingInformation, state) == 18, "layout");
static_assert(offsetof(RecordingInformation, lastError) == 22, "layout");
static_assert(offsetof(RecordingInformation, notification) == 26, "layout");

// Encoding types.
enum {
    // WAVE needs no encoder and goes with an encoderIndex of -1; the other two are the types that
    // entries of the encoder table carry.
    VMRE_ENCODING_WAVE = 0,
    VMRE_ENCODING_WMA = 1,
    VMRE_ENCODING_MP3 = 2,
};

// Session states.
enum {
    // The numbers do not follow the course of a recording: stopping is 3 while finished is 2.
    // Compare states for equality, not with less or greater.
    RECORDING_NOT_STARTED = 0,
    RECORDING_IN_PROGRESS = 1,
    RECORDING_FINISHED = 2,
    RECORDING_STOP_IN_PROGRESS = 3,
    RECORDING_ERROR_STARTING = 4,
};

// Result codes. 201-226 are translated device and file errors; 1010-1045 report an exception
// caught in one operation.
enum {
    // VMStopTimedRecording also answers this to a second caller while the first is still stopping,
    // so there it does not prove that the recording has ended.
    VMRE_ERROR_NO_ERROR = 0,
    // Covers an unknown session handle as well as a missing argument, so a handle used again after
    // its stop gets this answer.
    VMRE_ERROR_INVALID_PARAMETERS = 1,
    VMRE_ERROR_UNKNOWN = 2,
    VMRE_ERROR_UNABLE_TO_ALLOCATE_MEMORY = 3,
    VMRE_ERROR_UNABLE_TO_CREATE_FILE = 4,
    VMRE_ERROR_UNABLE_TO_DELETE_FILE = 5,
    // VMQueueRecordingFile also gives this answer when the check of the entry names against the
    // folder fails.
    VMRE_ERROR_UNABLE_TO_FIND_RECORDING_PATH = 6,
    VMRE_ERROR_INVALID_NODE_DATA = 7,
    VMRE_ERROR_UNABLE_TO_QUEUE_FILE = 8,
    VMRE_ERROR_INSUFFICIENT_DISK_SPACE = 9,
    VMRE_ERROR_UNABLE_TO_START_RECORDING = 10,
    VMRE_ERROR_UNABLE_TO_STOP_RECORDING = 11,
    VMRE_ERROR_UNABLE_TO_FIND_ENCODER = 12,
    VMRE_ERROR_ENCODER_INIT_FAILED = 13,
    VMRE_ERROR_ENCODER_UNINIT_FAILED = 14,
    VMRE_ERROR_ENCODING_FAILED = 15,
    VMRE_ERROR_FORMAT_COUNT_FAILED = 16,
    VMRE_ERROR_FORMAT_DETAIL_FAILED = 17,
    // Every value is written out because the numbering has gaps, such as 218 here and 1012 below.
    // Callers are built separately and compare the numbers, so an existing one must not be reused
    // or shifted.
    VMRE_ERROR_BAD_DEVICE_ID = 201,
    VMRE_ERROR_DRIVER_NOT_ENABLED = 202,
    VMRE_ERROR_DEVICE_ALLOCATED = 203,
    VMRE_ERROR_INVALID_HANDLE = 204,
    VMRE_ERROR_NO_DRIVER = 205,
    VMRE_ERROR_NOT_SUPPORTED = 206,
    VMRE_ERROR_BAD_ERROR_NUMBER = 207,
    VMRE_ERROR_INVALID_FLAG = 208,
    VMRE_ERROR_HANDLE_BUSY = 209,
    VMRE_ERROR_FILE_NOT_FOUND = 210,
    VMRE_ERROR_CANNOT_OPEN = 211,
    VMRE_ERROR_CANNOT_CLOSE = 212,
    VMRE_ERROR_CANNOT_READ = 213,
    VMRE_ERROR_CANNOT_WRITE = 214,
    VMRE_ERROR_CANNOT_SEEK = 215,
    VMRE_ERROR_CANNOT_EXPAND = 216,
    VMRE_ERROR_CHUNK_NOT_FOUND = 217,
    VMRE_ERROR_ACCESS_DENIED = 219,
    VMRE_ERROR_PATH_NOT_FOUND = 220,
    VMRE_ERROR_SHARING_VIOLATION = 221,
    VMRE_ERROR_NETWORK_ERROR = 222,
    VMRE_ERROR_TOO_MANY_OPEN_FILES = 223,
    VMRE_ERROR_INVALID_FILE = 224,
    VMRE_ERROR_UNPREPARED = 225,
    VMRE_ERROR_BAD_FORMAT = 226,
    // Arrives in the notification field of RecordingInformation, not as the result of that call,
    // which is 0 when the read succeeds.
    VMRE_NOTIFY_SILENCE = 229,
    // From here on a code tells which operation threw, not why. Where an entry point catches the
    // exception, it also writes a line to the log.
    VMRE_EXCEPTION_START = 1010,
    VMRE_EXCEPTION_STOP = 1011,
    VMRE_EXCEPTION_ENCODER_INIT = 1013,
    VMRE_EXCEPTION_ENCODER_UNINIT = 1014,
    VMRE_EXCEPTION_CONVERT_AND_WRITE = 1015,
    VMRE_EXCEPTION_QUEUE_DATA = 1016,
    VMRE_EXCEPTION_SAVE_THREAD = 1017,
    VMRE_EXCEPTION_INFORMATION = 1018,
    VMRE_EXCEPTION_LEVELS = 1030,
    VMRE_EXCEPTION_DEVICE_OPEN = 1031,
    VMRE_EXCEPTION_DEVICE_CLOSE = 1032,
    VMRE_EXCEPTION_PREPARE_HEADER = 1033,
    VMRE_EXCEPTION_UNPREPARE_HEADER = 1034,
    VMRE_EXCEPTION_ADD_BUFFER = 1035,
    VMRE_EXCEPTION_DEVICE_START = 1036,
    VMRE_EXCEPTION_DEVICE_RESET = 1037,
    VMRE_EXCEPTION_QUEUE_FILES = 1038,
    VMRE_EXCEPTION_CREATE_FILE = 1039,
    VMRE_EXCEPTION_FLUSH_FILE = 1040,
    VMRE_EXCEPTION_CLOSE_FILE = 1041,
    VMRE_EXCEPTION_DELETE_FILE = 1042,
    // Shared by VMSetSilenceParameters and VMSetContinueRecordingAfterEndTime; only the log text
    // tells the two apart.
    VMRE_EXCEPTION_SETTINGS = 1043,
    VMRE_EXCEPTION_FORMAT_COUNT = 1044,
    VMRE_EXCEPTION_FORMAT_DETAILS = 1045,
};

// Timed recording.
OSTIN_API int32_t VMStartTimedRecording(int32_t deviceId, const char* folder, const WAVEFORMATEX* format,
                                        int32_t encodingType, const SYSTEMTIME* start, const SYSTEMTIME* stop,
                                        const EncoderSettings* encoder, const SilenceSettings* silence,
                                        const RecordingFileEntry* entries, int32_t entryCount, void** session,
                                        const char* headerFileName);
// Takes the same arguments as VMStartTimedRecording and gives back that call's result from the
// start thread. If session is given, it receives null whenever the result is not 0.
OSTIN_API int32_t VMStartTimedRecordingEx(int32_t deviceId, const char* folder, const WAVEFORMATEX* format,
                                          int32_t encodingType, const SYSTEMTIME* start,
                                          const SYSTEMTIME* stop, const EncoderSettings* encoder,
                                          const SilenceSettings* silence, const RecordingFileEntry* entries,
                                          int32_t entryCount, void** session, const char* headerFileName);
// The first caller gets the result of the stop itself. Once that call has returned normally the
// handle is forgotten, whatever the result, and must not be used again.
OSTIN_API int32_t VMStopTimedRecording(void* session, int32_t drain);
// A count of 0 is valid, even with a null array; a negative count is refused.
OSTIN_API int32_t VMQueueRecordingFile(void* session, const RecordingFileEntry* entries, int32_t entryCount);
// Reading has a side effect: the notification is handed out once and reset to 0. If two threads
// poll the same session, only one of them sees a given notification.
OSTIN_API int32_t VMGetRecordingInformation(void* session, RecordingInformation* information);
// Success with 0 in both outputs can mean silence or a session that is not recording; the state
// from VMGetRecordingInformation tells which.
OSTIN_API int32_t VMGetRecordingLevel(void* session, int32_t* left, int32_t* right);
// Level and duration are replaced together, so a caller that wants to change one must fill in the
// other with its current value.
OSTIN_API int32_t VMSetSilenceParameters(void* session, const SilenceSettings* silence);
OSTIN_API int32_t VMSetContinueRecordingAfterEndTime(void* session, int32_t flag);

// Encoders and formats.
OSTIN_API int32_t VMGetMaxSupportedEncoders(void);
// The name buffer's size is not passed, so the caller must provide the full OSTIN_MAX_PATH bytes
// however short the name is expected to be.
OSTIN_API int32_t VMGetEncoderNameAndType(int32_t encoderIndex, char* name, int32_t* type);
OSTIN_API int32_t VMIsEncoderAvailable(int32_t encoderIndex);
OSTIN_API int32_t VMGetNumDestFormatSupported(int32_t encoderIndex, int32_t type, const WAVEFORMATEX* format,
                                              int32_t* count);
OSTIN_API int32_t VMGetDestFormatDetails(int32_t encoderIndex, int32_t type, const WAVEFORMATEX* format,
                                         int32_t formatIndex, char* text);
OSTIN_API int32_t VMGetMP3BitRateFromFormatIndex(int32_t encoderIndex, int32_t type,
                                                 const WAVEFORMATEX* format, int32_t formatIndex,
                                                 int32_t* kbps);
// Returns the sample rate in Hz, taken from the first valid frame header, or 0 when the file
// cannot be opened or has none. A header in the last four bytes of the file does not count. The
// bytes FF FB 90 00, with more data after them, give 44100.
OSTIN_API int32_t VMGetMP3RecordingQuality(const char* fileName);
// Reads the same header as VMGetMP3RecordingQuality and returns kilobits per second: FF FB 90 00
// gives 128. Only the first frame is looked at, so for a file with a variable bit rate this is not
// the average.
OSTIN_API int32_t VMGetMP3BitRate(const char* fileName);
// unit: 1 bytes, 2 or 3 MiB, 4 GiB; any other unit answers 0.
OSTIN_API void VMGetFreeDiskSpaceForFormat(const char* path, int32_t unit, int32_t encoderIndex, int32_t type,
                                           const WAVEFORMATEX* format, int32_t formatIndex,
                                           uint64_t* freeSpace, int32_t* hours, int32_t* minutes,
                                           int32_t* seconds);
// There is no result code; the answer comes back only through bytesPerSecond.
OSTIN_API void VMCalculateSpaceRequiredForFormat(int32_t encoderIndex, int32_t type,
                                                 const WAVEFORMATEX* format, int32_t formatIndex,
                                                 uint64_t* bytesPerSecond);

// Song Grabber.
OSTIN_API int32_t SoundGrabberStartRecording(int32_t deviceId, const char* folder, const WAVEFORMATEX* format,
                                             int32_t encodingType, const EncoderSettings* encoder,
                                             const SilenceSettings* silence, void** session,
                                             int32_t fileCount, int32_t minutesPerFile,
                                             const char* headerFileName, const char* filePrefix);
OSTIN_API void SoundGrabberStartRecordingAhead(void* session);
OSTIN_API int32_t SoundGrabberGetNumberOfFilesRecorded(void* session, int32_t* count);
// names points to rows of OSTIN_MAX_PATH bytes, so names[2] begins 520 bytes in. The call carries
// no row count, so the caller must provide enough rows beforehand.
OSTIN_API int32_t SoundGrabberStopRecording(void* session, int32_t drain, char (*names)[OSTIN_MAX_PATH]);

// Entry point types, for callers that resolve the library at run time.
typedef int32_t (*PFN_VMStartTimedRecording)(int32_t deviceId, const char* folder, const WAVEFORMATEX* format,
                                             int32_t encodingType, const SYSTEMTIME* start,
                                             const SYSTEMTIME* stop, const EncoderSettings* encoder,
                                             const SilenceSettings* silence,
                                             const RecordingFileEntry* entries, int32_t entryCount,
                                             void** session, const char* headerFileName);
// Each type must repeat its declaration above exactly, in order, width and result. dlsym returns
// an untyped pointer, so the compiler cannot notice a difference, and a call through a wrong type
// is undefined behaviour.
typedef int32_t (*PFN_VMStartTimedRecordingEx)(int32_t deviceId, const char* folder,
                                               const WAVEFORMATEX* format, int32_t encodingType,
                                               const SYSTEMTIME* start, const SYSTEMTIME* stop,
                                               const EncoderSettings* encoder, const SilenceSettings* silence,
                                               const RecordingFileEntry* entries, int32_t entryCount,
                                               void** session, const char* headerFileName);
typedef int32_t (*PFN_VMStopTimedRecording)(void* session, int32_t drain);
typedef int32_t (*PFN_VMQueueRecordingFile)(void* session, const RecordingFileEntry* entries,
                                            int32_t entryCount);
typedef int32_t (*PFN_VMGetRecordingInformation)(void* session, RecordingInformation* information);
typedef int32_t (*PFN_VMGetRecordingLevel)(void* session, int32_t* left, int32_t* right);
typedef int32_t (*PFN_VMSetSilenceParameters)(void* session, const SilenceSettings* silence);
typedef int32_t (*PFN_VMSetContinueRecordingAfterEndTime)(void* session, int32_t flag);
// The void matters in C, where empty parentheses may leave the arguments of a call unchecked.
typedef int32_t (*PFN_VMGetMaxSupportedEncoders)(void);
typedef int32_t (*PFN_VMGetEncoderNameAndType)(int32_t encoderIndex, char* name, int32_t* type);
typedef int32_t (*PFN_VMIsEncoderAvailable)(int32_t encoderIndex);
typedef int32_t (*PFN_VMGetNumDestFormatSupported)(int32_t encoderIndex, int32_t type,
                                                   const WAVEFORMATEX* format, int32_t* count);
typedef int32_t (*PFN_VMGetDestFormatDetails)(int32_t encoderIndex, int32_t type, const WAVEFORMATEX* format,
                                              int32_t formatIndex, char* text);
typedef int32_t (*PFN_VMGetMP3BitRateFromFormatIndex)(int32_t encoderIndex, int32_t type,
                                                      const WAVEFORMATEX* format, int32_t formatIndex,
                                                      int32_t* kbps);
// Has the same shape as the type below it, so resolving one function into the other's pointer
// compiles and merely returns Hz in place of kbps.
typedef int32_t (*PFN_VMGetMP3RecordingQuality)(const char* fileName);
typedef int32_t (*PFN_VMGetMP3BitRate)(const char* fileName);
// The result type is void, so a caller has to look at the outputs and must not read a status from
// the call.
typedef void (*PFN_VMGetFreeDiskSpaceForFormat)(const char* path, int32_t unit, int32_t encoderIndex,
                                                int32_t type, const WAVEFORMATEX* format, int32_t formatIndex,
                                                uint64_t* freeSpace, int32_t* hours, int32_t* minutes,
                                                int32_t* seconds);
typedef void (*PFN_VMCalculateSpaceRequiredForFormat)(int32_t encoderIndex, int32_t type,
                                                      const WAVEFORMATEX* format, int32_t formatIndex,
                                                      uint64_t* bytesPerSecond);
typedef int32_t (*PFN_SoundGrabberStartRecording)(int32_t deviceId, const char* folder,
                                                  const WAVEFORMATEX* format, int32_t encodingType,
                                                  const EncoderSettings* encoder,
                                                  const SilenceSettings* silence, void** session,
                                                  int32_t fileCount, int32_t minutesPerFile,
                                                  const char* headerFileName, const char* filePrefix);
typedef void (*PFN_SoundGrabberStartRecordingAhead)(void* session);
typedef int32_t (*PFN_SoundGrabberGetNumberOfFilesRecorded)(void* session, int32_t* count);
// The parentheses around *names make it a pointer to whole rows; without them it would be an array
// of char pointers, and the rows would be misread as addresses.
typedef int32_t (*PFN_SoundGrabberStopRecording)(void* session, int32_t drain, char (*names)[OSTIN_MAX_PATH]);

#endif
