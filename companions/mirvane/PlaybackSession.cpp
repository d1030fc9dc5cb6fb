#include "PlaybackSession.h"

#include "AudioDecoder.h"
#include "Mirvane.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace mirvane {
namespace {

// Enough queued in the server to ride out a busy machine; what is heard lags the decoder by
// about this much, which position and levels account for.
constexpr pa_usec_t kTargetLatencyUs = 250 * 1000;
constexpr size_t kMaxChunkFrames = 8192;
// A server that accepts the connection but never answers (a stopped or stuck daemon) must not
// hold the caller: a start gives up after this long, a pause or resume after the shorter limit,
// so that the program's window never waits longer than 3 s and 1 s for them.
constexpr pa_usec_t kStartTimeoutUs = 2500 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kCallTimeoutUs = 700 * PA_USEC_PER_MSEC;
constexpr int kLevelSlicesPerSecond = 50;

struct MainloopFree {
    void operator()(pa_threaded_mainloop* m) const {
        pa_threaded_mainloop_stop(m);
        pa_threaded_mainloop_free(m);
    }
};
// Run only once the main loop has stopped, so no callback can reach a half-destroyed session.
struct ContextFree {
    void operator()(pa_context* c) const {
        pa_context_set_state_callback(c, nullptr, nullptr);
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};
struct StreamFree {
    void operator()(pa_stream* s) const {
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_set_write_callback(s, nullptr, nullptr);
        pa_stream_disconnect(s);
        pa_stream_unref(s);
    }
};

class MainloopLock {
  public:
    explicit MainloopLock(pa_threaded_mainloop* m) : m_(m) { pa_threaded_mainloop_lock(m_); }
    ~MainloopLock() { pa_threaded_mainloop_unlock(m_); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

  private:
    pa_threaded_mainloop* m_;
};

// Peaks of a slice of what was written, ending at `endFrame` of the stream.
struct LevelSlice {
    uint64_t endFrame;
    uint32_t left;
    uint32_t right;
};

uint32_t PeakLevel(int peak) {
    return std::min<uint32_t>(100, static_cast<uint32_t>(peak) * 100 / 32767);
}

bool ContextGood(pa_context* c) {
    return PA_CONTEXT_IS_GOOD(pa_context_get_state(c));
}

} // namespace

struct PlaybackSession::State {
    std::unique_ptr<AudioDecoder> decoder;
    uint64_t startMs = 0;
    uint64_t framesToPlay = std::numeric_limits<uint64_t>::max();
    uint64_t lengthMs = 0;
    int channels = 0;
    int sampleRate = 0;

    std::unique_ptr<pa_threaded_mainloop, MainloopFree> mainloop;
    std::unique_ptr<pa_context, ContextFree> context;
    std::unique_ptr<pa_stream, StreamFree> stream;
    std::thread feeder;

    // Guarded by the main loop lock.
    bool waitTimedOut = false; // the time limit of the wait in progress has passed
    bool stopping = false;
    bool paused = false;
    bool drained = false;
    uint64_t framesWritten = 0;

    std::atomic<int32_t> outcome{MIRVANE_OK}; // ended, or the failure that stopped playback

    std::mutex levelsMutex;
    std::deque<LevelSlice> slices;

    size_t frameBytes() const { return static_cast<size_t>(channels) * sizeof(int16_t); }
    // With levelsMutex held: measures `frames` written at stream frame `first`. Slices lie on a
    // fixed grid of the stream, so a chunk that ends inside one is completed by the next chunk
    // instead of leaving a sliver whose peak says little.
    void addSlices(const int16_t* pcm, size_t frames, uint64_t first) {
        const uint64_t grid = static_cast<uint64_t>(sampleRate / kLevelSlicesPerSecond);
        const auto width = static_cast<size_t>(channels);
        for (size_t f = 0; f < frames;) {
            const uint64_t at = first + f;
            const size_t last = std::min<size_t>(frames, f + static_cast<size_t>(grid - at % grid));
            int left = 0;
            int right = 0;
            for (size_t i = f; i < last; ++i) {
                left = std::max(left, std::abs(static_cast<int>(pcm[i * width])));
                right = std::max(right, std::abs(static_cast<int>(pcm[i * width + width - 1])));
            }
            const LevelSlice slice{first + last, PeakLevel(left), PeakLevel(right)};
            if (at % grid != 0 && !slices.empty() && slices.back().endFrame == at) {
                LevelSlice& open = slices.back();
                open = {slice.endFrame, std::max(open.left, slice.left), std::max(open.right, slice.right)};
            } else {
                slices.push_back(slice);
            }
            f = last;
        }
    }
    // With levelsMutex held: forgets the slices played before `heard`.
    void dropHeardSlices(pa_usec_t heard) {
        const uint64_t frame = heard * static_cast<uint64_t>(sampleRate) / 1000000;
        while (!slices.empty() && slices.front().endFrame <= frame)
            slices.pop_front();
    }
    void signal() { pa_threaded_mainloop_signal(mainloop.get(), 0); }
    void wait() { pa_threaded_mainloop_wait(mainloop.get()); }
};

namespace {

void SignalState(void* userdata) {
    static_cast<PlaybackSession::State*>(userdata)->signal();
}
void OnContextState(pa_context*, void* userdata) {
    SignalState(userdata);
}
void OnStreamState(pa_stream*, void* userdata) {
    SignalState(userdata);
}
void OnWritable(pa_stream*, size_t, void* userdata) {
    SignalState(userdata);
}
void OnSuccess(pa_stream*, int, void* userdata) {
    SignalState(userdata);
}

struct SinkList {
    PlaybackSession::State* state;
    std::vector<std::pair<uint32_t, std::string>> sinks;
};

void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* list = static_cast<SinkList*>(userdata);
    if (eol == 0 && info != nullptr)
        list->sinks.emplace_back(info->index, info->name);
    if (eol != 0)
        list->state->signal();
}

void OnWaitDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* s = static_cast<PlaybackSession::State*>(userdata);
    s->waitTimedOut = true;
    s->signal();
}

// The time limit of one wait on the server; created and freed with the main loop locked. The
// timer runs on our own main loop, so it fires also when the server does not answer at all.
class WaitDeadline {
  public:
    WaitDeadline(PlaybackSession::State& s, pa_usec_t limitUs)
        : api_(pa_threaded_mainloop_get_api(s.mainloop.get())) {
        s.waitTimedOut = false;
        event_ = pa_context_rttime_new(s.context.get(), pa_rtclock_now() + limitUs, OnWaitDeadline, &s);
    }
    ~WaitDeadline() {
        if (event_ != nullptr)
            api_->time_free(event_);
    }
    WaitDeadline(const WaitDeadline&) = delete;
    WaitDeadline& operator=(const WaitDeadline&) = delete;

  private:
    pa_mainloop_api* api_;
    pa_time_event* event_ = nullptr;
};

// Waits, with the main loop locked and a WaitDeadline running, until the operation is done,
// cancelled or out of time.
bool Finish(PlaybackSession::State& s, pa_operation* op) {
    if (op == nullptr)
        return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !s.waitTimedOut)
        s.wait();
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
}

} // namespace

int32_t PlaybackSession::Start(int32_t outputDevice, const std::string& name, uint64_t startMs,
                               uint64_t endMs, std::unique_ptr<PlaybackSession>& out) {
    auto s = std::make_unique<State>();
    if (const int32_t code = AudioDecoder::Open(name, s->decoder); code != MIRVANE_OK)
        return code;
    s->channels = s->decoder->channels();
    s->sampleRate = s->decoder->sampleRate();
    s->lengthMs = s->decoder->lengthMs();
    s->startMs = startMs;
    if (endMs != 0)
        s->framesToPlay =
            endMs > startMs ? (endMs - startMs) * static_cast<uint64_t>(s->sampleRate) / 1000 : 0;
    s->decoder->seek(startMs);

    std::unique_ptr<PlaybackSession> session(new PlaybackSession(std::move(s)));
    if (const int32_t code = session->connect(outputDevice); code != MIRVANE_OK)
        return code;
    session->s_->feeder = std::thread([raw = session.get()] { raw->run(); });
    out = std::move(session);
    return MIRVANE_OK;
}

PlaybackSession::PlaybackSession(std::unique_ptr<State> state) : s_(std::move(state)) {}

PlaybackSession::~PlaybackSession() {
    if (s_->feeder.joinable()) {
        {
            MainloopLock lock(s_->mainloop.get());
            s_->stopping = true;
            s_->signal();
        }
        s_->feeder.join();
    }
    if (s_->mainloop)
        pa_threaded_mainloop_stop(s_->mainloop.get());
    s_->stream.reset();
    s_->context.reset();
    s_->mainloop.reset();
}

// Connects to the server (PULSE_SERVER or the user's default), picks the sink, and opens the
// playback stream.
int32_t PlaybackSession::connect(int32_t outputDevice) {
    State& s = *s_;
    s.mainloop.reset(pa_threaded_mainloop_new());
    if (!s.mainloop)
        return MIRVANE_ERROR_START;
    s.context.reset(pa_context_new(pa_threaded_mainloop_get_api(s.mainloop.get()), "Kelvra Record"));
    if (!s.context)
        return MIRVANE_ERROR_START;
    pa_context_set_state_callback(s.context.get(), OnContextState, &s);
    if (pa_context_connect(s.context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(s.mainloop.get()) < 0)
        return MIRVANE_ERROR_START;

    MainloopLock lock(s.mainloop.get());
    const WaitDeadline deadline(s, kStartTimeoutUs);
    while (pa_context_get_state(s.context.get()) != PA_CONTEXT_READY) {
        if (!ContextGood(s.context.get()) || s.waitTimedOut)
            return MIRVANE_ERROR_START;
        s.wait();
    }

    std::string sinkName;
    if (outputDevice >= 0) {
        SinkList list{&s, {}};
        if (!Finish(s, pa_context_get_sink_info_list(s.context.get(), OnSinkInfo, &list)))
            return MIRVANE_ERROR_START;
        std::sort(list.sinks.begin(), list.sinks.end());
        if (static_cast<size_t>(outputDevice) >= list.sinks.size())
            return MIRVANE_ERROR_START;
        sinkName = list.sinks[static_cast<size_t>(outputDevice)].second;
    }

    pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(s.sampleRate),
                        static_cast<uint8_t>(s.channels)};
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    s.stream.reset(pa_stream_new_with_proplist(s.context.get(), "Playback", &spec, nullptr, properties));
    pa_proplist_free(properties);
    if (!s.stream)
        return MIRVANE_ERROR_START;
    pa_stream_set_state_callback(s.stream.get(), OnStreamState, &s);
    pa_stream_set_write_callback(s.stream.get(), OnWritable, &s);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatencyUs, &spec));
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(s.stream.get(), sinkName.empty() ? nullptr : sinkName.c_str(), &attributes,
                                   flags, nullptr, nullptr) < 0)
        return MIRVANE_ERROR_START;
    while (pa_stream_get_state(s.stream.get()) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s.stream.get())) || s.waitTimedOut)
            return MIRVANE_ERROR_START;
        s.wait();
    }
    return MIRVANE_OK;
}

void PlaybackSession::run() {
    try {
        const int32_t code = feed();
        if (code != MIRVANE_OK) {
            s_->outcome = code;
            return;
        }
        drain();
    } catch (...) { // out of memory: nothing may escape the thread
        s_->outcome = MIRVANE_ERROR_DECODING;
    }
}

// Decodes as much as the stream can take whenever it asks, until the end position, the end of
// the file, a stop or a failure.
int32_t PlaybackSession::feed() {
    State& s = *s_;
    std::vector<int16_t> pcm;
    uint64_t framesLeft = s.framesToPlay;
    while (framesLeft > 0) {
        size_t writable = 0;
        {
            MainloopLock lock(s.mainloop.get());
            while (!s.stopping && PA_STREAM_IS_GOOD(pa_stream_get_state(s.stream.get())) &&
                   (writable = pa_stream_writable_size(s.stream.get())) == 0)
                s.wait();
            if (s.stopping)
                return MIRVANE_OK;
            if (writable == static_cast<size_t>(-1) || pa_stream_get_state(s.stream.get()) != PA_STREAM_READY)
                return MIRVANE_ERROR_OPEN_STREAM;
        }
        const size_t wanted = std::min<uint64_t>({writable / s.frameBytes(), kMaxChunkFrames, framesLeft});
        pcm.clear();
        size_t frames = 0;
        if (const int32_t code = s.decoder->read(pcm, std::max<size_t>(wanted, 1), frames);
            code != MIRVANE_OK)
            return code;
        if (frames == 0)
            break;
        framesLeft -= frames;

        MainloopLock lock(s.mainloop.get());
        if (pa_stream_write(s.stream.get(), pcm.data(), frames * s.frameBytes(), nullptr, 0,
                            PA_SEEK_RELATIVE) < 0)
            return MIRVANE_ERROR_OPEN_STREAM;
        pa_usec_t heard = 0;
        std::lock_guard guard(s.levelsMutex);
        if (pa_stream_get_time(s.stream.get(), &heard) >= 0)
            s.dropHeardSlices(heard); // also when nobody asks for levels
        s.addSlices(pcm.data(), frames, s.framesWritten);
        s.framesWritten += frames;
    }
    return MIRVANE_OK;
}

// Lets the server play what it holds, then reports the end.
void PlaybackSession::drain() {
    State& s = *s_;
    MainloopLock lock(s.mainloop.get());
    if (s.stopping)
        return;
    pa_operation* op = pa_stream_drain(s.stream.get(), OnSuccess, &s);
    if (op == nullptr) {
        s.outcome = MIRVANE_ERROR_OPEN_STREAM;
        return;
    }
    while (!s.stopping && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        s.wait();
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    if (!done)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    if (done)
        s.outcome = MIRVANE_PLAYBACK_ENDED;
    else if (!s.stopping)
        s.outcome = MIRVANE_ERROR_OPEN_STREAM;
}

int32_t PlaybackSession::cork(bool paused) {
    State& s = *s_;
    MainloopLock lock(s.mainloop.get());
    if (s.outcome != MIRVANE_OK)
        return s.outcome == MIRVANE_PLAYBACK_ENDED ? MIRVANE_OK : s.outcome.load();
    const WaitDeadline deadline(s, kCallTimeoutUs);
    if (!Finish(s, pa_stream_cork(s.stream.get(), paused ? 1 : 0, OnSuccess, &s)))
        return paused ? MIRVANE_ERROR_PAUSE : MIRVANE_ERROR_RESUME;
    s.paused = paused;
    return MIRVANE_OK;
}

int32_t PlaybackSession::pause() {
    return cork(true);
}
int32_t PlaybackSession::resume() {
    return cork(false);
}
uint64_t PlaybackSession::startMs() const {
    return s_->startMs;
}
uint64_t PlaybackSession::lengthMs() const {
    return s_->lengthMs;
}

int32_t PlaybackSession::position(uint64_t& ms) {
    State& s = *s_;
    pa_usec_t heard = 0;
    uint64_t written = 0;
    {
        MainloopLock lock(s.mainloop.get());
        if (pa_stream_get_time(s.stream.get(), &heard) < 0)
            heard = 0;
        written = s.framesWritten;
    }
    const int32_t outcome = s.outcome;
    const uint64_t writtenUs = written * 1000000 / static_cast<uint64_t>(s.sampleRate);
    if (outcome == MIRVANE_PLAYBACK_ENDED)
        heard = writtenUs;
    ms = s.startMs + std::min<uint64_t>(heard, writtenUs) / 1000;
    return outcome;
}

// The peaks of the slice the listener hears now: the stream's playing time, which already
// takes off the server's latency, picks it among the slices written ahead.
void PlaybackSession::levels(uint32_t& left, uint32_t& right) {
    State& s = *s_;
    left = right = 0;
    pa_usec_t heard = 0;
    {
        MainloopLock lock(s.mainloop.get());
        if (s.paused || s.outcome != MIRVANE_OK || pa_stream_get_time(s.stream.get(), &heard) < 0)
            return;
    }
    std::lock_guard guard(s.levelsMutex);
    s.dropHeardSlices(heard);
    if (!s.slices.empty()) {
        left = s.slices.front().left;
        right = s.slices.front().right;
    }
}

} // namespace mirvane
