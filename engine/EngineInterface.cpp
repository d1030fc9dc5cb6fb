// The timed-recording entry points: argument checks, the exception guard and the session lookup;
// the work is in the session, capture and save units.
#include "OstinEng.h"

#include "EngineLog.h"
#include "RecordingFiles.h"
#include "RecordingSession.h"

using namespace kr::engine;

// Passes null for the one parameter of StartTimedRecording that callers of this entry point cannot
// set. The catch-all turns an exception into a result code, since none may cross the C interface
// into the caller.
OSTIN_API int32_t VMStartTimedRecording(int32_t deviceId, const char* folder, const WAVEFORMATEX* format,
                                        int32_t encodingType, const SYSTEMTIME* start, const SYSTEMTIME* stop,
                                        const EncoderSettings* encoder, const SilenceSettings* silence,
                                        const RecordingFileEntry* entries, int32_t entryCount, void** session,
                                        const char* headerFileName) {
    try {
        return StartTimedRecording(deviceId, folder, format, encodingType, start, stop, encoder, silence, entries,
                                   entryCount, headerFileName, nullptr, session);
    } catch (...) {
        LogException("VMStartTimedRecording : Exception while starting recording !!!\n");
        return VMRE_EXCEPTION_START;
    }
}

// The start runs on a thread of its own that ends right after it, so that an encoder is set up on
// a thread that lives no longer than the start, whatever the caller's thread is doing.
OSTIN_API int32_t VMStartTimedRecordingEx(int32_t deviceId, const char* folder, const WAVEFORMATEX* format,
                                          int32_t encodingType, const SYSTEMTIME* start, const SYSTEMTIME* stop,
                                          const EncoderSettings* encoder, const SilenceSettings* silence,
                                          const RecordingFileEntry* entries, int32_t entryCount, void** session,
                                          const char* headerFileName) {
    Trace("Start : VMStartTimedRecordingEx");
    // The inner call writes its handle here, not into the caller's variable. A null session is
    // passed on as null, so that the inner call still sees the argument as missing.
    void* handle = nullptr;
    // The lambda captures by reference, the local handle included, so RunOnStartThread must not
    // return before the call has finished.
    int32_t result = RunOnStartThread([&] {
        return VMStartTimedRecording(deviceId, folder, format, encodingType, start, stop, encoder, silence, entries,
                                     entryCount, session ? &handle : nullptr, headerFileName);
    });
    // Written on failure too: any result other than 0 leaves null there, so an old value in the
    // caller's variable cannot be taken for a session.
    if (session)
        *session = result == VMRE_ERROR_NO_ERROR ? handle : nullptr;
    Trace("End : VMStartTimedRecordingEx");
    return result;
}

// Looks the handle up, claims the stop with an atomic exchange, stops, then drops the handle. Of
// two callers arriving together, one gets false from the exchange and does the work; the other
// gets true and returns 0 at once, possibly before the recording has ended.
OSTIN_API int32_t VMStopTimedRecording(void* session, int32_t drain) {
    try {
        SessionPtr s = FindSession(session);
        if (!s)
            return VMRE_ERROR_INVALID_PARAMETERS;
        // A second stop while one is under way leaves the session to the first.
        if (s->stopClaimed.exchange(true))
            return VMRE_ERROR_NO_ERROR;
        int32_t result = StopTimedRecording(s, drain);
        // Dropped only after the stop has returned, so that state and level can still be asked for
        // by handle while it runs. A stop that returns an error code ends the handle's life as
        // well.
        ForgetSession(session);
        return result;
    } catch (...) {
        LogException("VMStopTimedRecording : Exception while stopping recording !!!\n");
        return VMRE_EXCEPTION_STOP;
    }
}

OSTIN_API int32_t VMQueueRecordingFile(void* session, const RecordingFileEntry* entries, int32_t entryCount) {
    try {
        SessionPtr s = FindSession(session);
        // A null array is accepted with a count of 0 and refused with a positive count.
        if (!s || entryCount < 0 || (entryCount > 0 && !entries))
            return VMRE_ERROR_INVALID_PARAMETERS;
        // Checked for the whole batch before queueing, so a refusal keeps every entry of the call
        // out of the queue.
        if (!EntryNamesStayInFolder(entries, entryCount))
            return VMRE_ERROR_UNABLE_TO_FIND_RECORDING_PATH;
        return AddFilesToQueueForRecording(*s, entries, entryCount);
    } catch (...) {
        LogException("VMQueueRecordingFile : Exception while adding recording file to queue !!!\n");
        return VMRE_EXCEPTION_QUEUE_FILES;
    }
}

OSTIN_API int32_t VMGetRecordingInformation(void* session, RecordingInformation* information) {
    try {
        SessionPtr s = FindSession(session);
        if (!s || !information)
            return VMRE_ERROR_INVALID_PARAMETERS;
        information->format = s->format;
        information->state = s->state.load();
        information->lastError = s->lastError.load();
        // The same mutex covers VMSetSilenceParameters, so the notification is not taken halfway
        // through a change of the silence settings.
        std::lock_guard lock(s->settingsMutex);
        // Taken and cleared in one step, so a notification raised meanwhile is not lost.
        information->notification = s->notification.exchange(0);
        return VMRE_ERROR_NO_ERROR;
    } catch (...) {
        LogException("VMGetRecordingInformation : Exception while getting recording information !!!\n");
        return VMRE_EXCEPTION_INFORMATION;
    }
}

OSTIN_API int32_t VMGetRecordingLevel(void* session, int32_t* left, int32_t* right) {
    if (!session || !left || !right)
        return VMRE_ERROR_INVALID_PARAMETERS;
    SessionPtr s = FindSession(session);
    if (!s)
        return VMRE_ERROR_INVALID_PARAMETERS;
    *left = 0;
    *right = 0;
    // In any other state both levels read 0 and the call still succeeds, so values left over in
    // the session are not shown.
    if (s->state.load() == RECORDING_IN_PROGRESS) {
        *left = s->leftLevel.load();
        *right = s->rightLevel.load();
    }
    return VMRE_ERROR_NO_ERROR;
}

OSTIN_API int32_t VMSetSilenceParameters(void* session, const SilenceSettings* silence) {
    try {
        SessionPtr s = FindSession(session);
        if (!s || !silence)
            return VMRE_ERROR_INVALID_PARAMETERS;
        // The settings and the frame count derived from them change under one lock, so another
        // holder of settingsMutex never sees a new duration with an old threshold.
        std::lock_guard lock(s->settingsMutex);
        s->silence = *silence;
        s->silenceThresholdFrames = SilenceThresholdFrames(s->format, silence->duration);
        return VMRE_ERROR_NO_ERROR;
    } catch (...) {
        LogException("VMSetSilenceParameters : Exception while setting silence information !!!\n");
        return VMRE_EXCEPTION_SETTINGS;
    }
}

OSTIN_API int32_t VMSetContinueRecordingAfterEndTime(void* session, int32_t flag) {
    try {
        SessionPtr s = FindSession(session);
        if (!s)
            return VMRE_ERROR_INVALID_PARAMETERS;
        std::lock_guard lock(s->continueMutex);
        // The flag is kept as 32 bits, not reduced to 0 or 1: -1 is stored as 4294967295.
        s->continueAfterEnd = static_cast<uint32_t>(flag);
        return VMRE_ERROR_NO_ERROR;
    } catch (...) {
        LogException("VMSetContinueRecordingAfterEndTime : Exception while setting information to keep recording "
                     "after end time !!!\n");
        return VMRE_EXCEPTION_SETTINGS;
    }
}
