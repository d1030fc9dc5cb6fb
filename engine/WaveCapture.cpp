#include "WaveCapture.h"

#include "EngineLog.h"
#include "LocalTime.h"
#include "PulseDevices.h"
#include "ResultTranslation.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kr::engine {
namespace {

constexpr uint32_t kDefaultCaptureBufferSize = 0xB000;
constexpr uint32_t kCaptureThreadGraceMs = 2000;
constexpr uint32_t kCaptureThreadQuitMs = 4000;
constexpr auto kDeviceLockWait = std::chrono::milliseconds(2000);

int32_t WaveInAudioOpen(RecordingSession& s) {
    try {
        const pulse::DeviceQueryScope oneConnection;  // the lookups below share one server connection
        WAVEINCAPS caps{};
        if (waveInGetNumDevs() == 0)
            return VMRE_ERROR_NO_DRIVER;
        // A number beyond the list names no device; that is not a missing driver.
        if (MMRESULT r = waveInGetDevCaps(s.deviceId, &caps))
            return r == MMSYSERR_BADDEVICEID ? VMRE_ERROR_BAD_DEVICE_ID : VMRE_ERROR_NO_DRIVER;
        if (MMRESULT r = waveInOpen(nullptr, s.deviceId, &s.format, 0, 0, WAVE_FORMAT_QUERY))
            return TranslateMultimediaResult(r);
        HWAVEIN handle = nullptr;
        MMRESULT r = waveInOpen(&handle, s.deviceId, &s.format, s.captureQueueId.load(),
                                reinterpret_cast<uintptr_t>(&s), CALLBACK_THREAD);
        // The format passed the query, so a refusal now means another program holds the device.
        if (r == WAVERR_BADFORMAT)
            return VMRE_ERROR_DEVICE_ALLOCATED;
        if (r != MMSYSERR_NOERROR)
            return TranslateMultimediaResult(r);
        std::lock_guard lock(s.deviceMutex);
        s.waveIn = handle;
        return VMRE_ERROR_NO_ERROR;
    } catch (...) {
        LogException("WaveInAudioOpen : Exception while opening wave in device !!!\n");
        return VMRE_EXCEPTION_DEVICE_OPEN;
    }
}

// Callers hold the device mutex.
int32_t WaveInAudioClose(RecordingSession& s) {
    try {
        if (!s.waveIn)
            return VMRE_ERROR_NO_ERROR;
        MMRESULT r = waveInClose(s.waveIn);
        if (r == MMSYSERR_NOERROR)
            s.waveIn = nullptr;
        return TranslateMultimediaResult(r);
    } catch (...) {
        LogException("WaveInAudioClose : Exception while closing wave in device !!!\n");
        return VMRE_EXCEPTION_DEVICE_CLOSE;
    }
}

int32_t WaveInAudioPrepareHeader(RecordingSession& s, CaptureSlot& slot) {
    try {
        slot.header = WAVEHDR{};
        slot.header.lpData = slot.data.get();
        slot.header.dwBufferLength = slot.length;
        return TranslateMultimediaResult(waveInPrepareHeader(s.waveIn, &slot.header, sizeof(WAVEHDR)));
    } catch (...) {
        LogException("WaveInAudioPrepareHeader : Exception while preparing wave in header !!!\n");
        return VMRE_EXCEPTION_PREPARE_HEADER;
    }
}

int32_t WaveInAudioUnprepareHeader(RecordingSession& s, CaptureSlot& slot) {
    try {
        return TranslateMultimediaResult(waveInUnprepareHeader(s.waveIn, &slot.header, sizeof(WAVEHDR)));
    } catch (...) {
        LogException("WaveInAudioPrepareHeader : Exception while un-preparing wave in header !!!\n");
        return VMRE_EXCEPTION_UNPREPARE_HEADER;
    }
}

// Callers hold the device mutex.
int32_t WaveInAudioAddBuffer(RecordingSession& s, WAVEHDR* header) {
    try {
        Trace("Before Calling WaveInAddBufer Buffer Poiner %p, Data Pointer %p, Num of Recorded Bytes %d",
              static_cast<void*>(header), static_cast<void*>(header->lpData), header->dwBytesRecorded);
        MMRESULT r = s.waveIn ? waveInAddBuffer(s.waveIn, header, sizeof(WAVEHDR)) : MMSYSERR_INVALHANDLE;
        Trace("Afetr Calling WaveInAddBufer Buffer Poiner %p, Data Pointer %p, Num of Recorded Bytes %d",
              static_cast<void*>(header), static_cast<void*>(header->lpData), header->dwBytesRecorded);
        return TranslateMultimediaResult(r);
    } catch (...) {
        LogException("WaveInAudioAddBuffer : Exception while adding wave in header !!!\n");
        return VMRE_EXCEPTION_ADD_BUFFER;
    }
}

// Unprepares the slots the device knows, frees the buffers and closes the device. Callers hold
// the device mutex; the device must hold no buffer any more.
void ReleaseBuffersAndDevice(RecordingSession& s) {
    for (CaptureSlot& slot : s.slots) {
        if (s.waveIn && (slot.header.dwFlags & (WHDR_DONE | WHDR_PREPARED)))
            WaveInAudioUnprepareHeader(s, slot);
        slot.header = WAVEHDR{};
        slot.data.reset();
        slot.length = 0;
    }
    s.slotsInUse = 0;
    s.returnedAfterStop = 0;
    WaveInAudioClose(s);
}

// All buffers came back after a stop, or the device was lost: the device is done with. The files
// are left to the save thread and the stop, which are the only ones that write or close them.
void FreeRecordingResources(RecordingSession& s) {
    auto lock = LockWithin(s.deviceMutex, kDeviceLockWait);
    if (lock.owns_lock())
        ReleaseBuffersAndDevice(s);
}

int64_t SteadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// When the first frame of a buffer that just came back was heard. The captured frames form one
// continuous timeline, and no buffer comes back before its last frame was heard: each buffer
// bounds the moment the timeline began, and the tightest bound so far holds, so that a buffer
// delivered late (a busy system, a burst from the server) is not taken for younger audio.
uint64_t FirstFrameTime(RecordingSession& s, uint32_t bytes) {
    const uint64_t rate = s.format.nSamplesPerSec;
    const uint64_t frames = s.format.nBlockAlign ? bytes / s.format.nBlockAlign : 0;
    if (rate == 0)
        return LocalNowAsFileTime();
    const uint64_t before = s.framesCaptured;
    s.framesCaptured += frames;
    const int64_t now = SteadyMicroseconds();
    const auto framesToUs = [rate](uint64_t n) { return static_cast<int64_t>(n * 1000000 / rate); };
    s.timelineStartUs = std::min(s.timelineStartUs, now - framesToUs(s.framesCaptured));
    const int64_t firstHeard = s.timelineStartUs + framesToUs(before);
    return LocalNowAsFileTime() - static_cast<uint64_t>(now - firstHeard) * 10;
}

int32_t HandleRecordedData(RecordingSession& s, WAVEHDR* header) {
    try {
        Trace("Start HandleRecordedData pWaveHdr %p, pWaveHdr->dwBytesRecorded %d", static_cast<void*>(header),
              header->dwBytesRecorded);
        int32_t result = VMRE_ERROR_NO_ERROR;
        if (s.state.load() == RECORDING_IN_PROGRESS) {
            Trace("HandleRecordedData : RECORDING_IN_PROGRESS Calling WaveInAudioAddBuffer");
            const uint32_t bytes = header->dwBytesRecorded;
            const auto* pcm = reinterpret_cast<const uint8_t*>(header->lpData);
            int32_t left = 0, right = 0;
            CalculateWaveLevels(s.format, pcm, bytes, &left, &right);
            s.leftLevel = left;
            s.rightLevel = right;

            CapturedBuffer copy;
            copy.data.reset(new (std::nothrow) uint8_t[bytes ? bytes : 1]);
            copy.bytes = bytes;
            copy.firstFrameTime = FirstFrameTime(s, bytes);
            if (copy.data)
                std::memcpy(copy.data.get(), pcm, bytes);
            if (!copy.data || !s.recordedData.pushBack(std::move(copy))) {
                Trace("End HandleRecordedData 0");
                return VMRE_ERROR_UNABLE_TO_ALLOCATE_MEMORY;
            }
            Trace("Adding Node Data Pointer %p, No of Bytes %d", static_cast<const void*>(pcm), bytes);
            {
                auto lock = LockWithin(s.deviceMutex, kDeviceLockWait);
                result = lock.owns_lock() ? WaveInAudioAddBuffer(s, header) : VMRE_ERROR_HANDLE_BUSY;
            }
            if (result != VMRE_ERROR_NO_ERROR) {
                Trace("End HandleRecordedData");
                s.dataAvailable.set();
                return result;
            }
            Trace("HandleRecordedData : Calling Event");
            s.dataAvailable.set();
        } else {
            Trace("HandleRecordedData : Not RECORDING_IN_PROGRESS");
            ++s.returnedAfterStop;
        }
        if (s.slotsInUse > 0 && s.returnedAfterStop == s.slotsInUse) {
            Trace("HandleRecordedData : Will call FreeRecordingResources.");
            FreeRecordingResources(s);
            if (!s.drain.load())
                s.state = RECORDING_FINISHED;
            s.dataAvailable.set();
        }
        Trace("End HandleRecordedData : 1");
        return result;
    } catch (...) {
        LogException("HandleRecordedData : Exception while adding data to link list !!!\n");
        Trace("HandleRecordedData : Exception while adding data to link list !!!");
        Trace("End HandleRecordedData : 2");
        return VMRE_EXCEPTION_QUEUE_DATA;
    }
}

// The device's source went away. What was captured stays queued: the save thread writes all of it
// and completes the files, and the session ends with the device's code as its last error.
void HandleDeviceLost(RecordingSession& s, MMRESULT reason) {
    Trace("HandleDeviceLost : the recording device is gone");
    int32_t code = TranslateMultimediaResult(reason);
    s.lastError = code != VMRE_ERROR_NO_ERROR ? code : VMRE_ERROR_NO_DRIVER;
    if (s.state.load() == RECORDING_IN_PROGRESS) {
        s.drain = 1;
        s.deviceLost = true;
    }
    FreeRecordingResources(s);
    s.dataAvailable.set();
}

void CaptureThread(const SessionPtr& session) {
    RecordingSession& s = *session;
    ThreadMessageQueue queue;
    s.captureQueueId = queue.id();
    s.captureThreadStatus = THREAD_STATUS_RUNNING;
    s.readyEvent.set();

    ThreadMessage msg;
    while (s.captureThreadStatus.load() != THREAD_STATUS_CLOSED && queue.get(msg)) {
        switch (msg.message) {
        case MM_WIM_DATA:
            Trace("Data Received");
            // Only failures are recorded: a buffer captured well must not wipe out the save path's
            // report (a full disk) a moment after it was made.
            if (int32_t result = HandleRecordedData(s, reinterpret_cast<WAVEHDR*>(msg.lParam)))
                s.lastError = result;
            break;
        case MM_WIM_DEVICELOST:
            HandleDeviceLost(s, static_cast<MMRESULT>(msg.lParam));
            break;
        case MM_WIM_CLOSE:
            s.state = RECORDING_FINISHED;
            s.captureThreadStatus = THREAD_STATUS_CLOSED;
            break;
        case kCaptureQuitMessage:
            s.captureThreadStatus = THREAD_STATUS_CLOSED;
            break;
        default:
            break;
        }
    }
    s.state = RECORDING_FINISHED;
    s.captureThreadStatus = THREAD_STATUS_CLOSED;
    s.dataAvailable.set();
}

uint8_t SilenceByte(const WAVEFORMATEX& format) { return format.wBitsPerSample == 8 ? 128 : 0; }

int32_t AllocateCaptureBuffers(RecordingSession& s) {
    const uint32_t size = s.captureBufferSize ? s.captureBufferSize : kDefaultCaptureBufferSize;
    s.slotsInUse = 0;
    for (CaptureSlot& slot : s.slots) {
        slot.data.reset(new (std::nothrow) char[size]);
        if (!slot.data)
            break;
        std::memset(slot.data.get(), SilenceByte(s.format), size);
        slot.length = size;
        ++s.slotsInUse;
    }
    return s.slotsInUse < 2 ? VMRE_ERROR_UNABLE_TO_ALLOCATE_MEMORY : VMRE_ERROR_NO_ERROR;
}

int32_t QueueCaptureBuffers(RecordingSession& s) {
    std::lock_guard lock(s.deviceMutex);
    for (uint32_t i = 0; i < s.slotsInUse; ++i)
        if (int32_t r = WaveInAudioPrepareHeader(s, s.slots[i]))
            return r;
    for (uint32_t i = 0; i < s.slotsInUse; ++i)
        if (int32_t r = WaveInAudioAddBuffer(s, &s.slots[i].header))
            return r;
    s.returnedAfterStop = 0;
    return VMRE_ERROR_NO_ERROR;
}

// Waits for the capture thread: after a started device was reset it gets time to end by itself
// (the close that follows the last returned buffer ends it); otherwise, as after a failed start,
// nothing else will, and it is told to quit at once. One that does not react is abandoned; it
// keeps the session alive by itself until it ends.
void EndCaptureThread(RecordingSession& s) {
    if (!s.captureThread.exists())
        return;
    bool ended = s.deviceStarted.load() && s.captureThread.waitForEnd(kCaptureThreadGraceMs);
    if (!ended) {
        PostThreadMessage(s.captureQueueId.load(), kCaptureQuitMessage, 0, 0);
        ended = s.captureThread.waitForEnd(kCaptureThreadQuitMs);
    }
    if (!ended) {
        Trace("UnInitWaveInSettings : capture thread abandoned");
        s.captureThread.abandon();
    }
    s.captureThreadStatus = THREAD_STATUS_CLOSED;
}

}  // namespace

int32_t CalculateWaveLevels(const WAVEFORMATEX& format, const uint8_t* data, uint32_t bytes, int32_t* left,
                            int32_t* right) {
    try {
        uint32_t peakLeft = 0, peakRight = 0;
        const bool stereo = format.nChannels == 2;
        auto peak8 = [](uint8_t b) { return static_cast<uint32_t>(std::abs(static_cast<int>(b) - 128)); };
        auto peak16 = [](const uint8_t* p) {
            int16_t v;
            std::memcpy(&v, p, 2);
            return static_cast<uint32_t>(std::abs(static_cast<int>(v)));
        };
        if (format.wBitsPerSample == 8 && !stereo) {
            for (uint32_t i = 0; i < bytes; ++i)
                if (data[i] != 0)
                    peakLeft = std::max(peakLeft, peak8(data[i]));
            peakRight = peakLeft;
        } else if (format.wBitsPerSample == 16 && !stereo) {
            for (uint32_t i = 0; i + 2 <= bytes; i += 2)
                peakLeft = std::max(peakLeft, peak16(data + i));
            peakRight = peakLeft;
        } else if (format.wBitsPerSample == 8 && stereo) {
            for (uint32_t i = 0; i + 2 <= bytes; i += 2) {
                if (data[i] != 0)
                    peakLeft = std::max(peakLeft, peak8(data[i]));
                if (data[i + 1] != 0)
                    peakRight = std::max(peakRight, peak8(data[i + 1]));
            }
        } else if (format.wBitsPerSample == 16 && stereo) {
            for (uint32_t i = 0; i + 4 <= bytes; i += 8) {
                peakLeft = std::max(peakLeft, peak16(data + i));
                peakRight = std::max(peakRight, peak16(data + i + 2));
            }
        }
        auto level = [&](uint32_t peak) -> int32_t {
            if (format.wBitsPerSample == 8)
                return peak == 128 ? 0 : static_cast<int32_t>(peak * 100 / 128);
            if (format.wBitsPerSample == 16)
                return static_cast<int32_t>(peak * 100 / 32767);
            return 0;
        };
        *left = level(peakLeft);
        *right = level(peakRight);
        return VMRE_ERROR_NO_ERROR;
    } catch (...) {
        LogException("CalculateWaveLevels : Exception while calculating recording levels !!!\n");
        return VMRE_EXCEPTION_LEVELS;
    }
}

int32_t InitWaveInSettings(const SessionPtr& session) {
    RecordingSession& s = *session;
    if (!s.captureThread.start("kr-capture", [session] { CaptureThread(session); }))
        return VMRE_ERROR_UNABLE_TO_ALLOCATE_MEMORY;
    s.readyEvent.wait();

    int32_t result = WaveInAudioOpen(s);
    if (result == VMRE_ERROR_NO_ERROR)
        result = AllocateCaptureBuffers(s);
    if (result == VMRE_ERROR_NO_ERROR)
        result = QueueCaptureBuffers(s);
    if (result != VMRE_ERROR_NO_ERROR)
        UnInitWaveInSettings(s);
    return result;
}

void UnInitWaveInSettings(RecordingSession& s) {
    try {
        EndCaptureThread(s);
        auto lock = LockWithin(s.deviceMutex, kDeviceLockWait);
        if (!lock.owns_lock()) {
            Trace("UnInitWaveInSettings : device left to the abandoned capture thread");
            return;
        }
        // A start that failed after queueing, or a stop whose buffers never all came back, leaves
        // buffers in the device; it gives them back before they can be freed and the device closed.
        if (s.waveIn)
            waveInReset(s.waveIn);
        ReleaseBuffersAndDevice(s);
        s.captureQueueId = 0;
    } catch (...) {
        LogException("UnInitWaveInSettings : Exception while un-initializing wave in settings !!!\n");
    }
}

int32_t WaveInAudioStart(RecordingSession& s) {
    try {
        std::lock_guard lock(s.deviceMutex);
        return TranslateMultimediaResult(s.waveIn ? waveInStart(s.waveIn) : MMSYSERR_INVALHANDLE);
    } catch (...) {
        LogException("WaveInAudioStart : Exception while starting wave in device !!!\n");
        return VMRE_EXCEPTION_DEVICE_START;
    }
}

int32_t WaveInAudioReset(RecordingSession& s) {
    try {
        auto lock = LockWithin(s.deviceMutex, kDeviceLockWait);
        if (!lock.owns_lock())
            return VMRE_ERROR_UNABLE_TO_STOP_RECORDING;
        return TranslateMultimediaResult(s.waveIn ? waveInReset(s.waveIn) : MMSYSERR_NOERROR);
    } catch (...) {
        LogException("WaveInAudioStart : Exception while starting wave in device !!!\n");
        return VMRE_EXCEPTION_DEVICE_RESET;
    }
}

int32_t InitRecordingLinkList(RecordingSession& s) {
    s.recordedData.clear();
    return VMRE_ERROR_NO_ERROR;
}

void UnInitRecordingLinkList(RecordingSession& s) { s.recordedData.clear(); }

}  // namespace kr::engine
