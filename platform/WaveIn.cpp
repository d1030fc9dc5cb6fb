#include "WaveIn.h"

#include "CaptureBacklog.h"
#include "PulseDevices.h"
#include "RecordRoute.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kr {

namespace engine {
// The engine's trace (EngineLog.h), present when this layer runs inside the engine; elsewhere the
// layer has nobody to tell but its caller (waveInGetLoss).
void Trace(const char* format, ...) __attribute__((weak, format(printf, 1, 2)));
} // namespace engine

namespace {

using Clock = std::chrono::steady_clock;

// Each lookup and the stream's connection wait this long for the server at most: a recording's
// start must answer within 3 seconds also when the server hangs (a stopped or stuck daemon).
constexpr int kServerTimeoutMs = 2000;
// How long a source may stay suspended under our new stream before we take it as held by another
// program (an idle-suspended source wakes up as soon as a stream connects).
constexpr int kSuspendGraceMs = 1000;
// The server hands us audio in pieces of this length; buffers fill piece by piece.
constexpr uint32_t kFragmentMs = 50;
// Audio captured while no buffer is queued waits this long before newer audio is dropped.
constexpr uint32_t kBacklogSeconds = 10;

constexpr uint32_t kAllClassicFormats = 0x00000FFF; // WAVE_FORMAT_1M08 .. WAVE_FORMAT_4S16

pa_sample_spec sampleSpecOf(const WAVEFORMATEX& f) {
    pa_sample_spec spec{};
    spec.format = f.wBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.rate = f.nSamplesPerSec;
    spec.channels = static_cast<uint8_t>(f.nChannels);
    return spec;
}

bool formatTaken(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16))
        return false;
    if (f.nChannels < 1 || f.nChannels > 2 || f.nSamplesPerSec < 1000 || f.nSamplesPerSec > 192000)
        return false;
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 ||
        f.nAvgBytesPerSec != f.nBlockAlign * f.nSamplesPerSec)
        return false;
    const pa_sample_spec spec = sampleSpecOf(f);
    return f.cbSize == 0 && pa_sample_spec_valid(&spec);
}

// Resolves input device `deviceId` against the server's current list.
MMRESULT resolveDevice(uint32_t deviceId, std::string* sourceName, std::string* description) {
    if (deviceId != WAVE_MAPPER && deviceId > static_cast<uint32_t>(INT_MAX))
        return MMSYSERR_BADDEVICEID;
    const auto devices = pulse::QueryDevices(kServerTimeoutMs);
    if (!devices)
        return MMSYSERR_NODRIVER;
    const int device = deviceId == WAVE_MAPPER ? -1 : static_cast<int>(deviceId);
    const pulse::SourceInfo* input = devices->input(device);
    if (!input)
        return MMSYSERR_BADDEVICEID;
    if (sourceName)
        *sourceName = pulse::CaptureSourceName(*devices, device);
    if (description)
        *description = input->description;
    return MMSYSERR_NOERROR;
}

MMRESULT resultOfPulseError(int error) {
    switch (error) {
    case PA_ERR_NOENTITY:
        return MMSYSERR_BADDEVICEID;
    case PA_ERR_INVALID:
    case PA_ERR_NOTSUPPORTED:
        return WAVERR_BADFORMAT;
    default:
        return MMSYSERR_NODRIVER;
    }
}

// pa_stream_readable_size answers (size_t)-1 on an error, which is not data either.
bool hasReadable(pa_stream* s) {
    const size_t n = pa_stream_readable_size(s);
    return n != 0 && n != static_cast<size_t>(-1);
}

class LoopLock {
  public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

} // namespace

// One open device. The PulseAudio objects live on the device's own threaded main loop; every field
// below the loop is guarded by the loop's lock, which the server callbacks also run under. `api`
// serialises the public calls on one handle, so a close cannot tear down under another call.
struct WaveInDevice {
    std::mutex api;
    bool closed = false;

    WAVEFORMATEX format{};
    bool notifies = false;
    ThreadQueueId notifyQueue = 0;
    std::string sourceName;

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    bool ready = false; // the open finished; from here on a failing stream is a lost device
    bool started = false;
    bool lost = false;
    uint32_t sourceIndex = PA_INVALID_INDEX;
    bool moveCheckSawSource = false;
    std::deque<WAVEHDR*> queue;
    CaptureBacklog backlog;
    CaptureLoss reported; // the losses already traced

    // Pushes one piece the server handed us; a drop that ends (a piece fits again) is traced.
    void take(const uint8_t* data, size_t n) {
        if (backlog.push(data, n, silence()))
            traceLoss();
    }
    // Tells the trace what was dropped since the last report, if anything.
    void traceLoss() {
        const CaptureLoss& all = backlog.loss();
        if (all.pieces == reported.pieces || !engine::Trace)
            return;
        const uint64_t bytesPerMs = std::max<uint64_t>(format.nAvgBytesPerSec / 1000, 1);
        engine::Trace(
            "capture overflow: %llu ms of audio dropped in %llu whole pieces; %llu ms lost in %llu breaks "
            "since the device opened",
            static_cast<unsigned long long>((all.bytes - reported.bytes) / bytesPerMs),
            static_cast<unsigned long long>(all.pieces - reported.pieces),
            static_cast<unsigned long long>(all.bytes / bytesPerMs),
            static_cast<unsigned long long>(all.episodes));
        reported = all;
    }

    ~WaveInDevice() { disconnect(); }

    HWAVEIN handle() { return this; }
    uint8_t silence() const { return format.wBitsPerSample == 8 ? 0x80 : 0x00; }
    uint32_t usableBytes(const WAVEHDR& h) const {
        return h.dwBufferLength - h.dwBufferLength % format.nBlockAlign;
    }

    void post(uint32_t message, uintptr_t lParam) {
        if (notifies)
            PostThreadMessage(notifyQueue, message, reinterpret_cast<uintptr_t>(handle()), lParam);
    }

    void returnFront() {
        WAVEHDR* h = queue.front();
        queue.pop_front();
        h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        post(MM_WIM_DATA, reinterpret_cast<uintptr_t>(h));
    }

    // Moves waiting audio into the queued buffers, returning each one that gets full.
    void fillBuffers() {
        while (!queue.empty() && !backlog.empty()) {
            WAVEHDR* h = queue.front();
            const uint32_t usable = usableBytes(*h);
            h->dwBytesRecorded += static_cast<uint32_t>(backlog.pop(
                reinterpret_cast<uint8_t*>(h->lpData) + h->dwBytesRecorded, usable - h->dwBytesRecorded));
            if (h->dwBytesRecorded == usable)
                returnFront();
        }
    }

    void returnAllBuffers() {
        while (!queue.empty())
            returnFront();
    }

    // Drops what the stream holds without keeping it.
    void discardReadable() {
        const void* data = nullptr;
        size_t n = 0;
        while (hasReadable(stream) && pa_stream_peek(stream, &data, &n) == 0 && n > 0)
            pa_stream_drop(stream);
    }

    void markLost() {
        if (lost)
            return;
        lost = true;
        started = false;
        fillBuffers(); // audio captured before the loss still reaches the caller
        traceLoss();
        backlog.clear();
        returnAllBuffers();
        post(MM_WIM_DEVICELOST, MMSYSERR_NODRIVER);
        // A stream that was moved elsewhere must not go on recording another source.
        if (stream && pa_stream_get_state(stream) == PA_STREAM_READY)
            pa_stream_disconnect(stream);
    }

    MMRESULT connect(const pa_sample_spec& spec);
    void disconnect();

    template <class Done> bool waitLocked(Clock::time_point deadline, Done done) {
        while (!done()) {
            if (Clock::now() >= deadline)
                return false;
            pa_threaded_mainloop_unlock(loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pa_threaded_mainloop_lock(loop);
        }
        return true;
    }
};

namespace {

void onRead(pa_stream* s, size_t, void* userdata) {
    auto& d = *static_cast<WaveInDevice*>(userdata);
    const void* data = nullptr;
    size_t n = 0;
    while (hasReadable(s)) {
        if (pa_stream_peek(s, &data, &n) < 0 || n == 0)
            break;
        if (d.started && !d.lost)
            d.take(static_cast<const uint8_t*>(data), n); // null data: a hole, kept as silence
        pa_stream_drop(s);
    }
    d.fillBuffers();
}

void onStreamState(pa_stream* s, void* userdata) {
    auto& d = *static_cast<WaveInDevice*>(userdata);
    const pa_stream_state_t st = pa_stream_get_state(s);
    if (d.ready && (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED))
        d.markLost();
}

void onContextState(pa_context* c, void* userdata) {
    auto& d = *static_cast<WaveInDevice*>(userdata);
    if (d.ready && !PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
        d.markLost();
}

// After a move: if our source still exists, someone moved the stream on purpose and we follow;
// if it is gone, the server rescued the stream to another source and the device is lost.
void onMoveCheck(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto& d = *static_cast<WaveInDevice*>(userdata);
    if (info) {
        d.moveCheckSawSource = true;
        return;
    }
    if (d.moveCheckSawSource && d.stream)
        d.sourceIndex = pa_stream_get_device_index(d.stream);
    else if (eol != 0)
        d.markLost();
}

void onMoved(pa_stream*, void* userdata) {
    auto& d = *static_cast<WaveInDevice*>(userdata);
    if (!d.ready || d.lost)
        return;
    d.moveCheckSawSource = false;
    if (pa_operation* op = pa_context_get_source_info_by_index(d.context, d.sourceIndex, onMoveCheck, &d))
        pa_operation_unref(op);
    else
        d.markLost();
}

} // namespace

MMRESULT WaveInDevice::connect(const pa_sample_spec& spec) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kServerTimeoutMs);
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return MMSYSERR_NOMEM;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Kelvra Record");
    if (!context)
        return MMSYSERR_NOMEM;
    pa_context_set_state_callback(context, onContextState, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return MMSYSERR_NODRIVER;
    if (pa_threaded_mainloop_start(loop) < 0)
        return MMSYSERR_NOMEM;

    LoopLock lock(loop);
    auto contextSettled = [this] {
        const pa_context_state_t st = pa_context_get_state(context);
        return st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st);
    };
    if (!waitLocked(deadline, contextSettled) || pa_context_get_state(context) != PA_CONTEXT_READY)
        return MMSYSERR_NODRIVER;

    stream = pa_stream_new(context, "Recording", &spec, nullptr);
    if (!stream)
        return resultOfPulseError(pa_context_errno(context));
    pa_stream_set_state_callback(stream, onStreamState, this);
    pa_stream_set_read_callback(stream, onRead, this);
    pa_stream_set_moved_callback(stream, onMoved, this);

    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentMs * PA_USEC_PER_MSEC, &spec));
    if (pa_stream_connect_record(stream, sourceName.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0)
        return resultOfPulseError(pa_context_errno(context));
    auto streamSettled = [this] {
        const pa_stream_state_t st = pa_stream_get_state(stream);
        return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
    };
    if (!waitLocked(deadline, streamSettled))
        return MMSYSERR_NODRIVER;
    if (pa_stream_get_state(stream) != PA_STREAM_READY)
        return resultOfPulseError(pa_context_errno(context));

    // A source that stays suspended while we listen is held by someone else (another program took
    // the card): it cannot give us this format now.
    const auto graceEnd = Clock::now() + std::chrono::milliseconds(kSuspendGraceMs);
    if (!waitLocked(graceEnd, [this] { return pa_stream_is_suspended(stream) == 0; }))
        return WAVERR_BADFORMAT;

    sourceIndex = pa_stream_get_device_index(stream);
    ready = true;
    return MMSYSERR_NOERROR;
}

void WaveInDevice::disconnect() {
    if (!loop)
        return;
    {
        LoopLock lock(loop);
        ready = false;
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_moved_callback(stream, nullptr, nullptr);
            if (pa_stream_get_state(stream) == PA_STREAM_READY)
                pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}

namespace {

// Live handles. A call on a closed (or never opened) handle finds nothing here and answers
// MMSYSERR_INVALHANDLE instead of touching freed memory.
class HandleTable {
  public:
    static HandleTable& instance() {
        static HandleTable t;
        return t;
    }
    void add(std::shared_ptr<WaveInDevice> d) {
        std::lock_guard lock(mutex_);
        devices_.emplace(d.get(), std::move(d));
    }
    void remove(HWAVEIN h) {
        std::lock_guard lock(mutex_);
        devices_.erase(h);
    }
    std::shared_ptr<WaveInDevice> find(HWAVEIN h) {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(h);
        return it == devices_.end() ? nullptr : it->second;
    }

  private:
    std::mutex mutex_;
    std::unordered_map<HWAVEIN, std::shared_ptr<WaveInDevice>> devices_;
};

// Runs `body` on the live device behind `h` with its calls serialised and the loop locked.
template <class Body> MMRESULT withDevice(HWAVEIN h, Body body) {
    auto d = HandleTable::instance().find(h);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard api(d->api);
    if (d->closed)
        return MMSYSERR_INVALHANDLE;
    LoopLock lock(d->loop);
    return body(*d);
}

bool headerUsable(const WAVEHDR* header, uint32_t headerSize) {
    return header && headerSize >= sizeof(WAVEHDR);
}

} // namespace

uint32_t waveInGetNumDevs() {
    const auto devices = pulse::QueryDevices(kServerTimeoutMs);
    return devices ? static_cast<uint32_t>(devices->inputs.size()) : 0;
}

MMRESULT waveInGetDevCaps(uint32_t deviceId, WAVEINCAPS* caps) {
    if (!caps)
        return MMSYSERR_INVALPARAM;
    std::string description;
    if (MMRESULT r = resolveDevice(deviceId, nullptr, &description); r != MMSYSERR_NOERROR)
        return r;
    *caps = WAVEINCAPS{};
    std::strncpy(caps->szPname, description.c_str(), sizeof caps->szPname - 1);
    caps->dwFormats = kAllClassicFormats;
    caps->wChannels = 2;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInQueryFormat(uint32_t deviceId, const WAVEFORMATEX* format) {
    if (!format)
        return MMSYSERR_INVALPARAM;
    if (MMRESULT r = resolveDevice(deviceId, nullptr, nullptr); r != MMSYSERR_NOERROR)
        return r;
    return formatTaken(*format) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

MMRESULT waveInOpen(HWAVEIN* handle, uint32_t deviceId, const WAVEFORMATEX* format,
                    ThreadQueueId callbackThread, uintptr_t, uint32_t flags) {
    if (flags & ~(WAVE_FORMAT_QUERY | CALLBACK_THREAD))
        return MMSYSERR_INVALFLAG;
    if (flags & WAVE_FORMAT_QUERY)
        return waveInQueryFormat(deviceId, format);
    if (!handle || !format)
        return MMSYSERR_INVALPARAM;
    auto d = std::make_shared<WaveInDevice>();
    if (MMRESULT r = resolveDevice(deviceId, &d->sourceName, nullptr); r != MMSYSERR_NOERROR)
        return r;
    if (!formatTaken(*format))
        return WAVERR_BADFORMAT;
    d->format = *format;
    d->notifies = (flags & CALLBACK_THREAD) != 0;
    d->notifyQueue = callbackThread;
    d->backlog.reserve(static_cast<size_t>(format->nAvgBytesPerSec) * kBacklogSeconds);
    if (MMRESULT r = d->connect(sampleSpecOf(*format)); r != MMSYSERR_NOERROR)
        return r; // the device's destructor takes down what connect built
    HandleTable::instance().add(d);
    *handle = d.get();
    d->post(MM_WIM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t headerSize) {
    return withDevice(handle, [&](WaveInDevice&) {
        if (!headerUsable(header, headerSize) || !header->lpData || header->dwBufferLength == 0)
            return MMSYSERR_INVALPARAM;
        header->dwFlags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t headerSize) {
    return withDevice(handle, [&](WaveInDevice&) {
        if (!headerUsable(header, headerSize))
            return MMSYSERR_INVALPARAM;
        if (header->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        header->dwFlags &= ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, uint32_t headerSize) {
    return withDevice(handle, [&](WaveInDevice& d) {
        if (!headerUsable(header, headerSize))
            return MMSYSERR_INVALPARAM;
        if (!(header->dwFlags & WHDR_PREPARED))
            return WAVERR_UNPREPARED;
        if (header->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        if (d.usableBytes(*header) == 0)
            return MMSYSERR_INVALPARAM;
        if (d.lost)
            return MMSYSERR_NODRIVER;
        header->dwBytesRecorded = 0;
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        d.queue.push_back(header);
        d.fillBuffers();
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveInStart(HWAVEIN handle) {
    return withDevice(handle, [](WaveInDevice& d) {
        if (d.lost)
            return MMSYSERR_NODRIVER;
        if (!d.started) {
            // Capture begins now: nothing heard before the start reaches a buffer.
            d.discardReadable();
            d.backlog.clear();
            if (pa_operation* op = pa_stream_flush(d.stream, nullptr, nullptr))
                pa_operation_unref(op);
            d.started = true;
        }
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveInReset(HWAVEIN handle) {
    return withDevice(handle, [](WaveInDevice& d) {
        d.started = false;
        d.traceLoss();
        d.backlog.clear();
        d.returnAllBuffers();
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveInClose(HWAVEIN handle) {
    auto d = HandleTable::instance().find(handle);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard api(d->api);
    if (d->closed)
        return MMSYSERR_INVALHANDLE;
    {
        LoopLock lock(d->loop);
        if (!d->queue.empty())
            return WAVERR_STILLPLAYING;
        d->traceLoss();
    }
    d->closed = true;
    HandleTable::instance().remove(handle);
    d->disconnect();
    d->post(MM_WIM_CLOSE, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInGetLoss(HWAVEIN handle, CaptureLoss* loss) {
    if (!loss)
        return MMSYSERR_INVALPARAM;
    return withDevice(handle, [loss](WaveInDevice& d) {
        *loss = d.backlog.loss();
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveInGetDeviceError(HWAVEIN handle) {
    auto d = HandleTable::instance().find(handle);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard api(d->api);
    if (d->closed)
        return MMSYSERR_INVALHANDLE;
    LoopLock lock(d->loop);
    return d->lost ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
}

} // namespace kr
