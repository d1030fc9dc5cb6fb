#include "RecordingSession.h"

#include "EngineLog.h"
#include "LocalTime.h"
#include "MmClock.h"
#include "RecordingFiles.h"
#include "SaveConversionThread.h"
#include "WaveCapture.h"

#include <ctime>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace kr::engine {
namespace {

constexpr uint32_t kStopFinishWaitMs = 2000;

struct SessionRegistry {
    std::mutex mutex;
    std::map<void*, SessionPtr> sessions;
};

SessionRegistry& Registry() {
    static SessionRegistry registry;
    return registry;
}

bool IsExistingDirectory(const char* folder) {
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec);
}

std::string WithTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool ToFileTime(const SYSTEMTIME& st, uint64_t* value) {
    FILETIME ft{};
    if (!SystemTimeToFileTime(&st, &ft))
        return false;
    *value = FileTimeToU64(ft);
    return true;
}

// The steps of a start that failed, or of a stop, in the order that lets each part end cleanly:
// the save thread first (it writes the files), then the files, the queue, the device and the
// encoder.
// Answers the first failure of ending the files.
int32_t TearDown(RecordingSession& s) {
    if (!UnInitSaveConversionThreadSettings(s) && HandFilesToSaveThread(s)) {
        // The save thread still writes (a disk or network folder that stalls). The files, the
        // queued audio and the encoder are its own until it ends: the session lives on through
        // its reference, and nothing it uses is freed here. Only the device is let go.
        Trace("VMStopTimedRecording : files left to the save thread");
        UnInitWaveInSettings(s);
        // What is queued is not on the disk yet, and may never be: a draining stop cannot claim it.
        return s.drain.load() ? VMRE_ERROR_CANNOT_WRITE : VMRE_ERROR_NO_ERROR;
    }
    const int32_t ended = UnPrepareFilesForRecording(s);
    UnInitRecordingLinkList(s);
    UnInitWaveInSettings(s);
    UnInitRecordingSpecificSettings(s);
    return ended;
}

void FillSession(RecordingSession& s, int32_t deviceId, const char* folder, const WAVEFORMATEX& format,
                 int32_t encodingType, uint64_t start, uint64_t stop, const EncoderSettings* encoder,
                 const SilenceSettings* silence, const char* headerFileName) {
    s.encodingType = static_cast<uint32_t>(encodingType);
    s.folder = WithTrailingSlash(folder);
    s.headerFileName = headerFileName ? headerFileName : "";
    s.format = format;
    if (silence)
        s.silence = *silence;
    s.silenceThresholdFrames = SilenceThresholdFrames(s.format, s.silence.duration);
    s.notification = 0;
    if (encodingType != VMRE_ENCODING_WAVE && encoder) {
        s.encoderSettings = *encoder;
        std::fill(std::begin(s.encoderSettings.workFields), std::end(s.encoderSettings.workFields), 0);
    }
    s.deviceId = static_cast<uint32_t>(deviceId);
    s.startTime = start;
    s.stopTime = stop;
    s.continueAfterEnd = 0;
    s.state = RECORDING_NOT_STARTED;
    s.lastError = VMRE_ERROR_NO_ERROR;
}

// Steps 7 to 12 of the start; the failing step's code.
int32_t RunStartSteps(const SessionPtr& session, const RecordingFileEntry* entries, int32_t entryCount) {
    RecordingSession& s = *session;
    if (int32_t r = InitRecordingSpecificSettings(s)) {
        Trace("Error : VMStartTimedRecording Unable to init recording");
        return r;
    }
    if (int32_t r = InitWaveInSettings(session)) {
        Trace("Error : VMStartTimedRecording Unable to init wave in setttings");
        return r;
    }
    if (int32_t r = InitSaveConversionThreadSettings(session)) {
        Trace("Error : VMStartTimedRecording Unable to init save and conversion");
        return r;
    }
    if (int32_t r = PrepareFilesForRecording(s, entries, entryCount)) {
        Trace("Error : VMStartTimedRecording Unable to prepare files for recording");
        return r;
    }
    if (int32_t r = InitRecordingLinkList(s)) {
        Trace("Error : VMStartTimedRecording Unable to init recording link list.");
        return r;
    }
    // The state goes first: buffers may come back the moment the device runs.
    s.state = RECORDING_IN_PROGRESS;
    if (WaveInAudioStart(s) != VMRE_ERROR_NO_ERROR) {
        Trace("Error : VMStartTimedRecording VMRE_ERROR_UNABLE_TO_START_RECORDING");
        return VMRE_ERROR_UNABLE_TO_START_RECORDING;
    }
    s.deviceStarted = true;
    return VMRE_ERROR_NO_ERROR;
}

void AbandonStart(RecordingSession& s) {
    s.state = RECORDING_ERROR_STARTING;
    TearDown(s);
    s.notification = 0;
    Trace("VMStartTimedRecording : Recording not started.");
}

}  // namespace

int32_t NoteEndError(RecordingSession& s, int32_t code) {
    int32_t none = VMRE_ERROR_NO_ERROR;
    if (code != VMRE_ERROR_NO_ERROR)
        s.endError.compare_exchange_strong(none, code);
    return code;
}

void* RegisterSession(SessionPtr session) {
    void* handle = session.get();
    std::lock_guard lock(Registry().mutex);
    Registry().sessions.emplace(handle, std::move(session));
    return handle;
}

SessionPtr FindSession(void* handle) {
    if (!handle)
        return nullptr;
    std::lock_guard lock(Registry().mutex);
    auto it = Registry().sessions.find(handle);
    return it == Registry().sessions.end() ? nullptr : it->second;
}

void ForgetSession(void* handle) {
    SessionPtr last;
    {
        std::lock_guard lock(Registry().mutex);
        auto it = Registry().sessions.find(handle);
        if (it == Registry().sessions.end())
            return;
        last = std::move(it->second);
        Registry().sessions.erase(it);
    }
}

int64_t MillisecondsSinceEpochOfLocalTime(uint64_t localTime) {
    SYSTEMTIME st{};
    const FILETIME ft = U64ToFileTime(localTime);
    if (!FileTimeToSystemTime(&ft, &st))
        return 0;
    tm wanted{};
    wanted.tm_year = st.wYear - 1900;
    wanted.tm_mon = st.wMonth - 1;
    wanted.tm_mday = st.wDay;
    wanted.tm_hour = st.wHour;
    wanted.tm_min = st.wMinute;
    wanted.tm_sec = st.wSecond;
    const auto shows = [&](const tm& t) {
        return t.tm_year == wanted.tm_year && t.tm_mon == wanted.tm_mon && t.tm_mday == wanted.tm_mday &&
               t.tm_hour == wanted.tm_hour && t.tm_min == wanted.tm_min && t.tm_sec == wanted.tm_sec;
    };
    // An hour that repeats (daylight saving's end) is named by two moments: the first one counts,
    // as that is when the clock first shows it and a recording planned on the wall clock begins
    // or ends.
    std::optional<time_t> first;
    for (int dst : {1, 0}) {
        tm t = wanted;
        t.tm_isdst = dst;
        const time_t moment = mktime(&t);
        if (moment != static_cast<time_t>(-1) && shows(t) && (!first || moment < *first))
            first = moment;
    }
    if (!first) {
        // A time the clock skips (daylight saving's start) is read as the zone reads it.
        tm t = wanted;
        t.tm_isdst = -1;
        first = mktime(&t);
    }
    return static_cast<int64_t>(*first) * 1000 + st.wMilliseconds;
}

uint64_t WholeSecondsBetween(uint64_t from, uint64_t to) {
    const int64_t elapsedMs = MillisecondsSinceEpochOfLocalTime(to) - MillisecondsSinceEpochOfLocalTime(from);
    return elapsedMs > 0 ? static_cast<uint64_t>(elapsedMs / 1000) : 0;
}

uint64_t SilenceThresholdFrames(const WAVEFORMATEX& format, uint64_t durationMs) {
    if (format.nBlockAlign == 0)
        return 0;
    const uint64_t bytesPerMs = static_cast<uint64_t>(format.nBlockAlign) * format.nSamplesPerSec / 1000;
    return bytesPerMs * durationMs / format.nBlockAlign;
}

int32_t StartTimedRecording(int32_t deviceId, const char* folder, const WAVEFORMATEX* format, int32_t encodingType,
                            const SYSTEMTIME* start, const SYSTEMTIME* stop, const EncoderSettings* encoder,
                            const SilenceSettings* silence, const RecordingFileEntry* entries, int32_t entryCount,
                            const char* headerFileName, const SessionSetup& setup, void** handle) {
    Trace("Start : VMStartTimedRecording");
    uint64_t startTime = 0, stopTime = 0;
    const bool encoderMissing = encodingType != VMRE_ENCODING_WAVE && (!encoder || encoder->encoderIndex < 0);
    if (!handle || !folder || !format || !start || !stop || encoderMissing || entryCount < 0 || (entryCount > 0 && !entries) ||
        !ToFileTime(*start, &startTime) || !ToFileTime(*stop, &stopTime)) {
        Trace("Error : VMStartTimedRecording VMRE_ERROR_INVALID_PARAMETERS");
        return VMRE_ERROR_INVALID_PARAMETERS;
    }
    if (!IsExistingDirectory(folder)) {
        Trace("Error : VMStartTimedRecording VMRE_ERROR_UNABLE_TO_FIND_RECORDING_PATH");
        return VMRE_ERROR_UNABLE_TO_FIND_RECORDING_PATH;
    }
    if (!EntryNamesStayInFolder(entries, entryCount)) {
        Trace("Error : VMStartTimedRecording file name leaves the recording folder");
        return VMRE_ERROR_UNABLE_TO_FIND_RECORDING_PATH;
    }
    if (encodingType != VMRE_ENCODING_WAVE && !IsEncoderAvailable(encoder->encoderIndex)) {
        Trace("Error : VMStartTimedRecording VMRE_ERROR_UNABLE_TO_FIND_ENCODER");
        return VMRE_ERROR_UNABLE_TO_FIND_ENCODER;
    }
    SessionPtr s;
    try {
        s = std::make_shared<RecordingSession>();
    } catch (const std::bad_alloc&) {
        Trace("Error : VMStartTimedRecording VMRE_ERROR_UNABLE_TO_ALLOCATE_MEMORY");
        return VMRE_ERROR_UNABLE_TO_ALLOCATE_MEMORY;
    }
    int32_t result;
    try {
        FillSession(*s, deviceId, folder, *format, encodingType, startTime, stopTime, encoder, silence,
                    headerFileName);
        if (setup)
            setup(*s);
        result = RunStartSteps(s, entries, entryCount);
    } catch (...) {
        LogException("VMStartTimedRecording : Exception while starting recording !!!\n");
        result = VMRE_EXCEPTION_START;
    }
    if (result != VMRE_ERROR_NO_ERROR) {
        AbandonStart(*s);
        return result;
    }
    Trace("VMStartTimedRecording : Recording started.");
    *handle = RegisterSession(std::move(s));
    return VMRE_ERROR_NO_ERROR;
}

int32_t RunOnStartThread(const std::function<int32_t()>& start) {
    int32_t result = VMRE_ERROR_UNKNOWN;
    std::thread starter;
    try {
        starter = std::thread([&] {
            Trace("Start : StartTimedRecThreadFunction");
            result = start();
            Trace("End : StartTimedRecThreadFunction");
        });
    } catch (const std::system_error&) {
        Trace("Return Error : VMStartTimedRecordingEx");
        return VMRE_ERROR_UNABLE_TO_ALLOCATE_MEMORY;
    }
    pthread_setname_np(starter.native_handle(), "kr-start");
    starter.join();
    return result;
}

int32_t StopTimedRecording(const SessionPtr& session, int32_t drain) {
    RecordingSession& s = *session;
    int32_t result = VMRE_ERROR_NO_ERROR;
    // A recording whose device went away keeps writing what it captured, whatever the stop asks.
    if (!s.deviceLost.load())
        s.drain = drain ? 1 : 0;
    if (s.state.load() == RECORDING_IN_PROGRESS) {
        s.state = RECORDING_STOP_IN_PROGRESS;
        if (WaveInAudioReset(s) != VMRE_ERROR_NO_ERROR)
            result = VMRE_ERROR_UNABLE_TO_STOP_RECORDING;
        s.notification = 0;
        const uint32_t begin = timeGetTime();
        while (s.state.load() != RECORDING_FINISHED && timeGetTime() - begin < kStopFinishWaitMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const int32_t ended = TearDown(s);
    // A recording that ended on a full disk lacks what came after: never a success, and the full
    // disk is the cause to tell, before what its files met while ending on it.
    if (result == VMRE_ERROR_NO_ERROR)
        result = s.diskFull.load() ? VMRE_ERROR_INSUFFICIENT_DISK_SPACE : ended;
    {
        std::lock_guard settings(s.settingsMutex);
        s.silentRunFrames = 0;
        s.silenceThresholdFrames = 0;
    }
    // The Song Grabber's names go with the session, after the caller of its stop has copied them.
    return result;
}

}  // namespace kr::engine
