#pragma once

// Bindings to the libraries the program loads at run time from its own folder: the recording
// engine libOstinEng.so, the playback library libMirvane.so and the WMA library libBrekkon.so.
// Each binding is a library handle and a table of entry points resolved by name; a table entry
// is valid only while its library is loaded. Once loaded, a library is never unmapped (see
// UnloadEngineLibrary).

#include <QString>

#include <cstdint>
#include <memory>

// The engine's and the playback library's own headers give the exact entry point types when the
// build has them; the declarations further below stand in for them otherwise.
#if __has_include(<OstinEng.h>)
#include <OstinEng.h>
#define KR_ENGINE_HEADER 1
#else
struct WAVEFORMATEX;
struct SYSTEMTIME;
struct EncoderSettings;
struct SilenceSettings;
struct RecordingFileEntry;
struct RecordingInformation;
#endif
#if __has_include(<Mirvane.h>)
#include <Mirvane.h>
#define KR_PLAYBACK_HEADER 1
#endif

// Entry points of the engine in the order they are resolved, each with whether the engine is
// usable without it (the Song Grabber entries are optional; without them the Song Grabber is
// not offered).
#define KR_ENGINE_ENTRY_POINTS(X)                                                                            \
    X(VMStartTimedRecordingEx, true)                                                                         \
    X(VMStartTimedRecording, true)                                                                           \
    X(VMStopTimedRecording, true)                                                                            \
    X(VMQueueRecordingFile, true)                                                                            \
    X(VMGetRecordingInformation, true)                                                                       \
    X(VMGetRecordingLevel, true)                                                                             \
    X(VMSetSilenceParameters, true)                                                                          \
    X(VMSetContinueRecordingAfterEndTime, true)                                                              \
    X(VMGetMP3RecordingQuality, true)                                                                        \
    X(VMGetMP3BitRate, true)                                                                                 \
    X(VMGetMaxSupportedEncoders, true)                                                                       \
    X(VMGetEncoderNameAndType, true)                                                                         \
    X(VMIsEncoderAvailable, true)                                                                            \
    X(VMGetNumDestFormatSupported, true)                                                                     \
    X(VMGetDestFormatDetails, true)                                                                          \
    X(VMGetMP3BitRateFromFormatIndex, true)                                                                  \
    X(VMGetFreeDiskSpaceForFormat, true)                                                                     \
    X(VMCalculateSpaceRequiredForFormat, true)                                                               \
    X(SoundGrabberStartRecording, false)                                                                     \
    X(SoundGrabberStartRecordingAhead, false)                                                                \
    X(SoundGrabberGetNumberOfFilesRecorded, false)                                                           \
    X(SoundGrabberStopRecording, false)

// Entry points of the playback library, in the order they are resolved; all are required.
#define KR_PLAYBACK_ENTRY_POINTS(X)                                                                          \
    X(StartPlayBack)                                                                                         \
    X(StopPlayBack)                                                                                          \
    X(PausePlayBack)                                                                                         \
    X(ResumePlayBack)                                                                                        \
    X(GetPlayBackPosition)                                                                                   \
    X(GetFileInfo)                                                                                           \
    X(GetWaveFileInfo)                                                                                       \
    X(ConvertWmaFileIntoWave)                                                                                \
    X(GetPlaybackPositionRelativeToDuration)                                                                 \
    X(GetPlaybackOutputLevels)

// Entry points of the WMA library; all are required.
#define KR_WMA_ENTRY_POINTS(X)                                                                               \
    X(ConvertFileToWMA)                                                                                      \
    X(GetNumDestFormatsSupported)                                                                            \
    X(GetDestFormatDetail)                                                                                   \
    X(GetNumEncodersSupported)                                                                               \
    X(GetEncoderDetail)

#ifdef KR_ENGINE_HEADER
namespace engine_api {
#define KR_ENGINE_TYPE(name, required) using name = decltype(&::name);
KR_ENGINE_ENTRY_POINTS(KR_ENGINE_TYPE)
#undef KR_ENGINE_TYPE
} // namespace engine_api
#else
namespace engine_api {
using VMStartTimedRecording = std::int32_t (*)(std::int32_t deviceId, const char* folder,
                                               const WAVEFORMATEX* format, std::int32_t encodingType,
                                               const SYSTEMTIME* start, const SYSTEMTIME* stop,
                                               const EncoderSettings* encoder, const SilenceSettings* silence,
                                               const RecordingFileEntry* files, std::int32_t fileCount,
                                               void** session, const char* headerFile);
using VMStartTimedRecordingEx = VMStartTimedRecording;
using VMStopTimedRecording = std::int32_t (*)(void* session, std::int32_t drain);
using VMQueueRecordingFile = std::int32_t (*)(void* session, const RecordingFileEntry* files,
                                              std::int32_t count);
using VMGetRecordingInformation = std::int32_t (*)(void* session, RecordingInformation* information);
using VMGetRecordingLevel = std::int32_t (*)(void* session, std::int32_t* left, std::int32_t* right);
using VMSetSilenceParameters = std::int32_t (*)(void* session, const SilenceSettings* silence);
using VMSetContinueRecordingAfterEndTime = std::int32_t (*)(void* session, std::int32_t flag);
using VMGetMP3RecordingQuality = std::int32_t (*)(const char* mp3File);
using VMGetMP3BitRate = std::int32_t (*)(const char* mp3File);
using VMGetMaxSupportedEncoders = std::int32_t (*)();
using VMGetEncoderNameAndType = std::int32_t (*)(std::int32_t encoder, char* name, std::int32_t* type);
using VMIsEncoderAvailable = std::int32_t (*)(std::int32_t encoder);
using VMGetNumDestFormatSupported = std::int32_t (*)(std::int32_t encoder, std::int32_t type,
                                                     const WAVEFORMATEX* format, std::int32_t* count);
using VMGetDestFormatDetails = std::int32_t (*)(std::int32_t encoder, std::int32_t type,
                                                const WAVEFORMATEX* format, std::int32_t formatIndex,
                                                char* text);
using VMGetMP3BitRateFromFormatIndex = std::int32_t (*)(std::int32_t encoder, std::int32_t type,
                                                        const WAVEFORMATEX* format, std::int32_t formatIndex,
                                                        std::int32_t* kbps);
using VMGetFreeDiskSpaceForFormat = void (*)(const char* path, std::int32_t unit, std::int32_t encoder,
                                             std::int32_t type, const WAVEFORMATEX* format,
                                             std::int32_t formatIndex, std::uint64_t* freeSpace,
                                             std::int32_t* hours, std::int32_t* minutes,
                                             std::int32_t* seconds);
using VMCalculateSpaceRequiredForFormat = void (*)(std::int32_t encoder, std::int32_t type,
                                                   const WAVEFORMATEX* format, std::int32_t formatIndex,
                                                   std::uint64_t* bytesPerSecond);
using SoundGrabberStartRecording = std::int32_t (*)(std::int32_t deviceId, const char* folder,
                                                    const WAVEFORMATEX* format, std::int32_t encodingType,
                                                    const EncoderSettings* encoder,
                                                    const SilenceSettings* silence, void** session,
                                                    std::int32_t fileCount, std::int32_t minutesPerFile,
                                                    const char* headerFile, const char* filePrefix);
using SoundGrabberStartRecordingAhead = void (*)(void* session);
using SoundGrabberGetNumberOfFilesRecorded = std::int32_t (*)(void* session, std::int32_t* count);
using SoundGrabberStopRecording = std::int32_t (*)(void* session, std::int32_t drain, char (*names)[260]);
} // namespace engine_api
#endif

#ifdef KR_PLAYBACK_HEADER
namespace playback_api {
#define KR_PLAYBACK_TYPE(name) using name = decltype(&::name);
KR_PLAYBACK_ENTRY_POINTS(KR_PLAYBACK_TYPE)
#undef KR_PLAYBACK_TYPE
} // namespace playback_api
#else
namespace playback_api {
using StartPlayBack = std::int32_t (*)(void** handle, std::int32_t outputDevice, const char* path,
                                       std::uint64_t startMs, std::uint64_t endMs);
using StopPlayBack = std::int32_t (*)(void* handle);
using PausePlayBack = std::int32_t (*)(void* handle);
using ResumePlayBack = std::int32_t (*)(void* handle);
using GetPlayBackPosition = std::int32_t (*)(void* handle, std::uint32_t* positionMs);
// The information record is 2328 bytes: the path at offset 1040, the length in ms at offset 8.
using GetFileInfo = std::int32_t (*)(void* fileInfo);
using GetWaveFileInfo = std::int32_t (*)(const char* path, std::uint32_t* lengthMs, WAVEFORMATEX* format);
using ConvertWmaFileIntoWave = std::int32_t (*)(const char* input, const char* output,
                                                volatile std::uint32_t* cancel, std::int32_t* progress,
                                                std::int32_t* error);
using GetPlaybackPositionRelativeToDuration = std::int32_t (*)(void* handle, std::uint32_t* positionMs,
                                                               std::uint32_t* unused);
using GetPlaybackOutputLevels = std::int32_t (*)(void* handle, std::uint32_t* left, std::uint32_t* right);
} // namespace playback_api
#endif

namespace wma_api {
using ConvertFileToWMA = std::int32_t (*)(const char* input, const char* output, std::int32_t formatIndex,
                                          const char* encoderName, std::int32_t* progress,
                                          std::int32_t* spare, volatile std::uint32_t* cancel,
                                          std::int32_t* error);
using GetNumDestFormatsSupported = std::int32_t (*)(const char* encoderName, const WAVEFORMATEX* format,
                                                    std::uint32_t* count);
using GetDestFormatDetail = std::int32_t (*)(const char* encoderName, const WAVEFORMATEX* format,
                                             std::int32_t formatIndex, char* text);
using GetNumEncodersSupported = std::int32_t (*)(std::uint32_t* count);
using GetEncoderDetail = std::int32_t (*)(std::int32_t index, char* name);
} // namespace wma_api

struct LibraryCloser {
    void operator()(void* handle) const;
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

struct EngineLibrary {
#define KR_ENGINE_MEMBER(name, required) engine_api::name name = nullptr;
    KR_ENGINE_ENTRY_POINTS(KR_ENGINE_MEMBER)
#undef KR_ENGINE_MEMBER
    LibraryHandle handle;

    bool IsLoaded() const {
        return handle != nullptr;
    }
    bool HasSongGrabber() const;
};

struct PlaybackLibrary {
#define KR_PLAYBACK_MEMBER(name) playback_api::name name = nullptr;
    KR_PLAYBACK_ENTRY_POINTS(KR_PLAYBACK_MEMBER)
#undef KR_PLAYBACK_MEMBER
    LibraryHandle handle;

    bool IsLoaded() const {
        return handle != nullptr;
    }
};

struct WmaLibrary {
#define KR_WMA_MEMBER(name) wma_api::name name = nullptr;
    KR_WMA_ENTRY_POINTS(KR_WMA_MEMBER)
#undef KR_WMA_MEMBER
    LibraryHandle handle;

    bool IsLoaded() const {
        return handle != nullptr;
    }
};

// File names of the libraries in the program's folder.
inline const QString kEngineLibraryFile = QStringLiteral("libOstinEng.so");
inline const QString kPlaybackLibraryFile = QStringLiteral("libMirvane.so");
inline const QString kWmaLibraryFile = QStringLiteral("libBrekkon.so");

// Loader failures, which are also the numbers of their messages.
enum LoaderFailure : int {
    LoaderLibraryNotLoadable = 122, // the file is there but cannot be loaded
    LoaderEntryPointMissing = 123,  // a required entry point is missing
    LoaderLibraryMissing = 124,     // the file is not in the program's folder
};

// Load a library from `folder` (the program's folder; a copy elsewhere does not count) and
// resolve its table. On failure the message of the failure (122, 123 or 124) naming the file is
// shown, `failureCode` holds it, nothing stays loaded and the result is false.
bool LoadEngineLibrary(EngineLibrary& library, int& failureCode, const QString& folder);
bool LoadPlaybackLibrary(PlaybackLibrary& library, int& failureCode, const QString& folder);
bool LoadWmaLibrary(WmaLibrary& library, int& failureCode, const QString& folder);

// Close the library's handle and clear its table; always true. A library that loaded completely
// stays mapped until the process ends (threads it started may outlive the handle).
bool UnloadEngineLibrary(EngineLibrary& library);
bool UnloadPlaybackLibrary(PlaybackLibrary& library);
bool UnloadWmaLibrary(WmaLibrary& library);

// String-table numbers for the libraries' result codes; 0 means no message.
int EngineResultToMessage(int code);
int PlaybackResultToMessage(int code);
int WmaConversionResultToMessage(int code);
