// The recording session: everything one recording owns, from the device to the planned files.
//
// A session is created by a start call, shared by the caller's handle (through the session
// registry) and by its own threads, and freed when the last of them lets go: a stop removes it from
// the registry after tearing it down, and a thread that had to be abandoned keeps it alive until it
// ends, so it never touches freed memory.
#pragma once

#include "LinkList.h"
#include "MmioHandle.h"
#include "OstinEng.h"
#include "RiffFile.h"
#include "SessionEncoder.h"
#include "SongGrabber.h"
#include "SyncEvent.h"
#include "ThreadMessageQueue.h"
#include "WaveIn.h"
#include "WorkerThread.h"

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kr::engine {

inline constexpr uint32_t THREAD_STATUS_RUNNING = 1;
inline constexpr uint32_t THREAD_STATUS_CLOSED = 2;

inline constexpr size_t kCaptureSlotCount = 8;
// The engine's own message that tells a capture thread to leave its loop.
inline constexpr uint32_t kCaptureQuitMessage = WM_USER + 5000;

// One captured buffer waiting in the recorded-data list.
struct CapturedBuffer {
    std::unique_ptr<uint8_t[]> data;
    uint32_t bytes = 0;
    uint64_t firstFrameTime = 0;  // local time (100-ns scale) at which its first frame was heard
};

struct CaptureSlot {
    std::unique_ptr<char[]> data;
    uint32_t length = 0;
    WAVEHDR header{};
};

// One planned file.
struct RecFileInfo {
    MmioHandle file;
    std::string path;
    uint64_t start = 0;  // local time, 100-ns scale
    uint64_t stop = 0;
    uint64_t bytesToSave = 0;   // budget in captured PCM bytes
    uint64_t bytesWritten = 0;  // captured PCM bytes handed to the file
    uint64_t compressionRatio = 1;
    MMCKINFO riffChunk{};
    MMCKINFO dataChunk{};
    MMCKINFO formatChunk{};
    uint32_t lastSizeUpdateMs = 0;  // when the WAVE sizes were last brought up to date
    int32_t sizeUpdateError = 0;   // first failure of those updates, reported when the file ends
};

struct RecordingSession {
    uint32_t encodingType = VMRE_ENCODING_WAVE;
    std::atomic<int32_t> state{RECORDING_NOT_STARTED};
    std::atomic<int32_t> lastError{VMRE_ERROR_NO_ERROR};
    std::atomic<int32_t> notification{0};
    uint64_t startTime = 0;  // local time, 100-ns scale
    uint64_t stopTime = 0;
    std::atomic<uint32_t> drain{0};
    std::atomic<int32_t> leftLevel{0};
    std::atomic<int32_t> rightLevel{0};

    // Capture (wave-in) side.
    WorkerThread captureThread;
    std::atomic<ThreadQueueId> captureQueueId{0};
    std::atomic<uint32_t> captureThreadStatus{0};
    AutoResetEvent readyEvent;
    // Guards the device handle and the slots: the capture thread, a stop and a lost device all
    // reach them. Taken with LockWithin, so that a stop never waits forever on a thread that hangs
    // holding it.
    std::mutex deviceMutex;
    HWAVEIN waveIn = nullptr;
    uint32_t deviceId = 0;
    WAVEFORMATEX format{};
    uint32_t captureBufferSize = 0;
    std::array<CaptureSlot, kCaptureSlotCount> slots;
    uint32_t slotsInUse = 0;
    uint32_t returnedAfterStop = 0;
    // The capture timeline, kept by the capture thread: frames received so far, and the earliest
    // steady-clock moment (microseconds) at which the first of them can have been heard.
    uint64_t framesCaptured = 0;
    int64_t timelineStartUs = INT64_MAX;
    std::atomic<bool> deviceStarted{false};
    std::atomic<bool> deviceLost{false};
    std::atomic<bool> diskFull{false}; // the recording ended because its disk filled up

    std::string folder;  // ends in '/'
    LinkList<RecFileInfo> plannedFiles;
    uint32_t plannedFileCount = 0;

    // Save-and-conversion side.
    WorkerThread saveThread;
    std::atomic<uint32_t> saveThreadStatus{0};
    AutoResetEvent dataAvailable;
    LinkList<CapturedBuffer> recordedData;
    // Set by the save thread with the first audio it keeps: from then on the clock is not asked
    // again, so a clock set back (daylight saving's end, a correction) drops nothing.
    bool startReached = false;
    // Held while the save thread works on the files, and by whoever closes them.
    std::mutex fileMutex;
    // Set when a stop could not wait for a busy save thread: it completes the files when it ends.
    // Decided under the hand-over mutex together with whether the thread is done, so that the files
    // are completed by exactly one of the two.
    std::mutex handOverMutex;
    std::atomic<bool> saveThreadClosesFiles{false};
    bool saveThreadDone = false;
    // The first failure while ending the files (last frames, final header, flush, sizes, sync):
    // the stop reports it.
    std::atomic<int32_t> endError{VMRE_ERROR_NO_ERROR};

    EncoderSettings encoderSettings{};
    std::unique_ptr<SessionEncoder> encoder;  // none for WAVE

    std::mutex continueMutex;
    uint32_t continueAfterEnd = 0;
    std::mutex settingsMutex;
    SilenceSettings silence{};
    uint64_t silenceThresholdFrames = 0;
    uint64_t silentRunFrames = 0;

    std::string headerFileName;

    SongGrabberState songGrabber;

    std::atomic<bool> stopClaimed{false};
};

// Takes `mutex` within `wait`, or not at all (owns_lock() tells): no thread waits for ever on one
// that hangs holding it. It retries try_lock rather than waiting with a deadline, so that thread
// checkers see every acquisition (their runtimes miss the timed waits of the C library).
template <class Mutex>
std::unique_lock<Mutex> LockWithin(Mutex& mutex, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex, std::try_to_lock);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!lock.owns_lock() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.try_lock();
    }
    return lock;
}

using SessionPtr = std::shared_ptr<RecordingSession>;

// Keeps the first failure of ending a recording in the session; answers `code`.
int32_t NoteEndError(RecordingSession& session, int32_t code);

// The live sessions by handle. A handle that is not (or no longer) registered finds nothing.
void* RegisterSession(SessionPtr session);
SessionPtr FindSession(void* handle);
void ForgetSession(void* handle);

// Whole seconds that really pass from the local wall-clock time `from` to `to` (both on the
// 100-ns scale), by the rules of the process's time zone: across a change of daylight saving the
// hour the clock skips or repeats is not counted as the clock shows it. 0 when `to` is not later.
uint64_t WholeSecondsBetween(uint64_t from, uint64_t to);

// The moment (milliseconds since 1970 UTC) that a local wall-clock time names in the process's
// time zone; of the two moments of an hour that repeats, the first.
int64_t MillisecondsSinceEpochOfLocalTime(uint64_t localTime);

// The silence threshold in sample frames for a duration in milliseconds.
uint64_t SilenceThresholdFrames(const WAVEFORMATEX& format, uint64_t durationMs);

// Fills in what a kind of session adds to the plain one, before any of its threads runs.
using SessionSetup = std::function<void(RecordingSession&)>;

// The start sequence with the arguments of VMStartTimedRecording; on success *session is the
// running session, registered, and *handle its handle.
int32_t StartTimedRecording(int32_t deviceId, const char* folder, const WAVEFORMATEX* format, int32_t encodingType,
                            const SYSTEMTIME* start, const SYSTEMTIME* stop, const EncoderSettings* encoder,
                            const SilenceSettings* silence, const RecordingFileEntry* entries, int32_t entryCount,
                            const char* headerFileName, const SessionSetup& setup, void** handle);

// Runs a start on a short-lived thread of its own and waits for it; 3 when no thread can be had.
int32_t RunOnStartThread(const std::function<int32_t()>& start);
int32_t StopTimedRecording(const SessionPtr& session, int32_t drain);

}  // namespace kr::engine
