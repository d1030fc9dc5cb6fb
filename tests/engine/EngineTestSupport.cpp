/*
 * Builds test signals and sends them through PulseAudio, then measures what was recorded from raw
 * bytes or WAVE files. A generator is a pure function of absolute frame number and channel; Render
 * turns it into PCM, and SignalPlayer's thread writes that PCM to a sink in 10 ms chunks, noting
 * when each steady chunk will sound. PrivateDevice supplies that sink and a source fed by its
 * monitor, so it has to exist before a player is pointed at it. The player's thread and its
 * callers share one State, whose mutex guards the generators, the switch time and the chunk list.
 */
#include "EngineTestSupport.h"

#include "RunProgram.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <pulse/simple.h>
#include "PulseDevices.h"

extern char** environ;

namespace kr::enginetest {

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kr-engine-XXXXXX").string();
    // mkdtemp replaces the six X characters inside the string's own buffer, so path_ is taken from
    // it after the call.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Block align and byte rate are derived, so the format is consistent: 44100 Hz, 16 bits and 2
// channels give an align of 4 and 176400 bytes per second.
WAVEFORMATEX Pcm(uint32_t rate, uint16_t bits, uint16_t channels) {
    const auto align = static_cast<uint16_t>(channels * bits / 8);
    return WAVEFORMATEX{kr::WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// The top byte is widened to unsigned first, because shifting a value of 128 or more by 24 would
// reach the sign bit of int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

}  // namespace

WaveFileInfo ReadWaveFile(const fs::path& path, uint64_t maxBytes) {
    WaveFileInfo info;
    std::error_code ec;
    info.fileSize = fs::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    uint8_t header[46] = {};
    // A file shorter than the header returns here with layoutOk still false and the sizes zero,
    // apart from fileSize.
    if (!in.read(reinterpret_cast<char*>(header), sizeof header))
        return info;
    info.riffSize = U32(header + 4);
    info.fmtSize = U32(header + 16);
    std::memcpy(&info.format, header + 20, sizeof(WAVEFORMATEX));
    info.dataSize = U32(header + 42);
    info.layoutOk = std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVEfmt ", 8) == 0 &&
                    std::memcmp(header + 38, "data", 4) == 0;
    if (info.format.wBitsPerSample == 16 && maxBytes > 0) {
        // The request is capped by what lies behind the header, so the default maxBytes does not
        // size the buffer. The header's data size plays no part: samples can run past dataSize
        // when the header lags behind the file.
        const uint64_t want = std::min<uint64_t>(maxBytes, info.fileSize > 46 ? info.fileSize - 46 : 0);
        std::vector<uint8_t> pcm(static_cast<size_t>(want));
        in.read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
        pcm.resize(static_cast<size_t>(in.gcount()));
        info.samples = Samples16(pcm);
    }
    return info;
}

std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes, size_t from) {
    std::vector<int16_t> out;
    out.reserve((bytes.size() - std::min(from, bytes.size())) / 2);
    // A start beyond the end yields an empty result, and an odd last byte is dropped. Bytes 0x34
    // 0x12 become 0x1234.
    for (size_t i = from; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return out;
}

// The phase comes from the absolute frame number, so chunks rendered one after another join
// without a jump.
Generator Sine(double hz, double amplitude, uint32_t rate) {
    return [=](uint64_t frame, int) {
        return static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * double(frame) / rate)));
    };
}

// Fifteen bits per channel keep both samples non-negative. Frame 40000 gives left 7232 and right
// 1, which CounterValue joins again as 32768 + 7232. The count wraps after 2^30 frames.
Generator FrameCounter() {
    return [](uint64_t frame, int channel) {
        return static_cast<int16_t>(channel == 0 ? (frame & 0x7FFF) : ((frame >> 15) & 0x7FFF));
    };
}

// A negative sample cannot come from FrameCounter, so it is answered with -1 instead of a frame
// number.
int64_t CounterValue(int16_t left, int16_t right) {
    if (left < 0 || right < 0)
        return -1;
    return (int64_t{right} << 15) | left;
}

std::vector<uint8_t> Render(const Generator& g, const WAVEFORMATEX& f, uint64_t firstFrame, uint32_t frames) {
    std::vector<uint8_t> out;
    out.reserve(size_t{frames} * f.nBlockAlign);
    for (uint32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < f.nChannels; ++c) {
            const int16_t v = g(firstFrame + i, c);
            if (f.wBitsPerSample == 8) {
                // 8-bit PCM is unsigned around 128: -32768 becomes 0 and 32767 becomes 255.
                out.push_back(static_cast<uint8_t>(128 + (v >> 8)));
            } else {
                out.push_back(static_cast<uint8_t>(v & 0xFF));
                out.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
            }
        }
    }
    return out;
}

double ToneStrength(const std::vector<int16_t>& s, int channels, int channel, double hz, uint32_t rate,
                    size_t fromFrame, size_t frames) {
    const size_t total = s.size() / channels;
    // SIZE_MAX means up to the end and is tested separately, because adding fromFrame to it would
    // overflow.
    const size_t end = frames == SIZE_MAX ? total : std::min(total, fromFrame + frames);
    if (end <= fromFrame)
        return 0;
    const double w = 2 * M_PI * hz / rate;
    const double coeff = 2 * std::cos(w);
    double q1 = 0, q2 = 0;
    for (size_t i = fromFrame; i < end; ++i) {
        const double q0 = coeff * q1 - q2 + s[i * channels + channel] / 32768.0;
        q2 = q1;
        q1 = q0;
    }
    // For a sine of amplitude A over N frames the root of this power is about A * N / 2, so the
    // scaling below gives back A: a tone played at 0.5 measures about 0.5. Rounding can push the
    // power slightly below zero, hence the clamp before the root.
    const double power = q1 * q1 + q2 * q2 - coeff * q1 * q2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(end - fromFrame);
}

// Uses the same frame range rules as ToneStrength but measures all frequencies together: a sine of
// amplitude 0.5 gives about 0.35, a full-scale square wave about 1.
double Rms(const std::vector<int16_t>& s, int channels, int channel, size_t fromFrame, size_t frames) {
    const size_t total = s.size() / channels;
    const size_t end = frames == SIZE_MAX ? total : std::min(total, fromFrame + frames);
    if (end <= fromFrame)
        return 0;
    double sum = 0;
    for (size_t i = fromFrame; i < end; ++i) {
        const double v = s[i * channels + channel] / 32768.0;
        sum += v * v;
    }
    return std::sqrt(sum / double(end - fromFrame));
}

uint64_t LocalNow() { return kr::LocalNowAsFileTime(); }

SYSTEMTIME LocalTimeAt(uint64_t fileTime) {
    SYSTEMTIME st{};
    const kr::FILETIME ft = kr::U64ToFileTime(fileTime);
    kr::FileTimeToSystemTime(&ft, &st);
    return st;
}

SYSTEMTIME LocalTimeIn(int64_t milliseconds) {
    // One millisecond is 10000 ticks of 100 ns. The sum is signed so that a negative offset
    // reaches into the past.
    return LocalTimeAt(static_cast<uint64_t>(static_cast<int64_t>(LocalNow()) + milliseconds * 10000));
}

CommandResult RunProgram(const std::vector<std::string>& argv) {
    krtest::ProgramResult r = krtest::RunProgramRaw(argv);
    // Trailing newlines and spaces go, so that the module number pactl prints can be passed back
    // to it as an argument.
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == ' '))
        r.out.pop_back();
    return {r.status, std::move(r.out)};
}

namespace {

size_t EntriesIn(const char* folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++n;
    return n;
}

}  // namespace

size_t ThreadCount() { return EntriesIn("/proc/self/task"); }
// Listing the folder opens a descriptor that is counted too, so the result is meant for comparing
// with another call, not as an exact figure.
size_t OpenDescriptorCount() { return EntriesIn("/proc/self/fd"); }

void RequireSoundServer() {
    // A fatal assertion returns from this function alone; the caller runs on unless it checks for
    // the failure.
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-test-sound-server.sh";
}

PrivateDevice::PrivateDevice(const std::string& tag)
    : sink_("kr_eng_" + tag + "_out"), source_("kr_eng_" + tag + "_in") {
    // The sink is loaded first because the source names the sink's monitor as its master. A failed
    // load prints no module number, and the empty string is what loaded() looks for.
    sinkModule_ = RunProgram({"pactl", "load-module", "module-null-sink", "sink_name=" + sink_}).out;
    sourceModule_ = RunProgram({"pactl", "load-module", "module-remap-source", "source_name=" + source_,
                                "master=" + sink_ + ".monitor"})
                        .out;
    // Like the test server's own speaker, this one gets a listener with a short latency, so that
    // the null sink renders in small steps as a sound card plays (see the test server script).
    const std::string monitor = sink_ + ".monitor";
    const char* argv[] = {"pacat", "--record", "--latency-msec=20", "-d", monitor.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&reader_, "pacat", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        reader_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

PrivateDevice::~PrivateDevice() {
    // The check matters beyond tidiness: kill with -1, the value for no reader, would signal every
    // process this user may signal. Waiting afterwards reaps the child.
    if (reader_ > 0) {
        kill(reader_, SIGTERM);
        waitpid(reader_, nullptr, 0);
    }
    // Modules are unloaded in reverse order, the source before the sink it listens to.
    unplugMicrophone();
    if (!sinkModule_.empty())
        RunProgram({"pactl", "unload-module", sinkModule_});
}

int PrivateDevice::inputDevice() const {
    // The list is queried anew on each call, since an index can shift when devices come or go.
    const auto devices = kr::pulse::QueryDevices();
    if (!devices)
        return -1;
    for (size_t i = 0; i < devices->inputs.size(); ++i)
        if (devices->inputs[i].name == source_)
            return static_cast<int>(i);
    return -1;
}

void PrivateDevice::unplugMicrophone() {
    if (!sourceModule_.empty())
        RunProgram({"pactl", "unload-module", sourceModule_});
    // Clearing the number makes a second call do nothing, so the destructor can follow an explicit
    // unplug.
    sourceModule_.clear();
}

struct SignalPlayer::State {
    std::mutex mutex;
    Generator current, next;
    uint64_t switchTime = UINT64_MAX;
    std::atomic<bool> stop{false};
    std::atomic<bool> playing{false};
    std::vector<std::pair<uint64_t, uint64_t>> chunks;  // first frame, when it sounds
    std::thread thread;
};

SignalPlayer::SignalPlayer(const std::string& sink, Generator generator) : state_(std::make_unique<State>()) {
    state_->current = std::move(generator);
    // The thread holds a plain pointer to State, so the destructor must join it before state_ is
    // released. The first generator is set before the thread starts and needs no lock.
    state_->thread = std::thread([s = state_.get(), sink] {
        const auto begin = std::chrono::steady_clock::now();
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
        const WAVEFORMATEX format = CdStereo();
        pa_buffer_attr attr{};
        attr.maxlength = UINT32_MAX;
        // Enough ahead that a busy machine does not starve the speaker: a gap would be silence
        // in the middle of the signal.
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(200000, &spec));
        attr.prebuf = UINT32_MAX;
        attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(20000, &spec));
        attr.fragsize = UINT32_MAX;
        int error = 0;
        pa_simple* out = pa_simple_new(nullptr, "engine test signal", PA_STREAM_PLAYBACK, sink.c_str(), "signal",
                                       &spec, nullptr, &attr, &error);
        if (!out)
            return;
        s->playing = true;
        constexpr uint32_t kChunkFrames = 441;  // 10 ms
        uint64_t frame = 0;
        while (!s->stop.load()) {
            const pa_usec_t latency = pa_simple_get_latency(out, &error);
            // Latency is in microseconds, so times 10 gives ticks: 200 ms of queued sound puts the
            // next frame 2000000 ticks from now.
            const uint64_t soundsAt = LocalNow() + latency * 10;
            // The mapping from frames to times counts from when the stream runs at its pace.
            const bool steady = latency > 0 && std::chrono::steady_clock::now() - begin > std::chrono::milliseconds(300);
            Generator g;
            {
                std::lock_guard lock(s->mutex);
                if (steady)
                    s->chunks.emplace_back(frame, soundsAt);
                // The switch falls on a chunk boundary, so it can come up to about 10 ms after the
                // requested time. Frame numbers run on, and the new generator does not start at
                // frame zero.
                if (s->next && soundsAt >= s->switchTime) {
                    s->current = std::move(s->next);
                    s->next = nullptr;
                }
                // Working on a copy lets rendering and the blocking write run without the lock.
                g = s->current;
            }
            const std::vector<uint8_t> chunk = Render(g, format, frame, kChunkFrames);
            frame += kChunkFrames;
            if (pa_simple_write(out, chunk.data(), chunk.size(), &error) < 0)
                break;
        }
        s->playing = false;
        pa_simple_free(out);
    });
    // A new stream starts with a burst while the server fills its buffer; the test's clock starts
    // once the signal flows at its steady pace (half a second of it).
    auto steadyChunks = [this] {
        std::lock_guard lock(state_->mutex);
        return state_->chunks.size();
    };
    // The wait gives up after about 5 seconds, also when the stream could not be opened; playing()
    // then tells the caller.
    for (int i = 0; i < 500 && steadyChunks() < 50; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

SignalPlayer::~SignalPlayer() {
    // The flag is read once per chunk, so the join waits for a write in progress to finish.
    state_->stop = true;
    state_->thread.join();
}

void SignalPlayer::switchAt(uint64_t localTime, Generator next) {
    std::lock_guard lock(state_->mutex);
    // A switch still pending is replaced. Sound already queued stays as it is, so the request must
    // come earlier than the stream's latency to take effect on time.
    state_->next = std::move(next);
    state_->switchTime = localTime;
}

bool SignalPlayer::playing() const { return state_->playing.load(); }

uint64_t SignalPlayer::soundedAt(uint64_t frame) const {
    std::lock_guard lock(state_->mutex);
    const auto& chunks = state_->chunks;
    auto after = std::upper_bound(chunks.begin(), chunks.end(), frame,
                                  [](uint64_t f, const std::pair<uint64_t, uint64_t>& c) { return f < c.first; });
    // Frames before the first steady chunk have no known time. A frame in the newest chunk also
    // gives 0, until a later chunk is noted.
    if (after == chunks.begin() || after == chunks.end())
        return 0;
    const auto& chunk = *std::prev(after);
    // Inside a chunk the time is interpolated at the sample rate: 100 frames in adds about 2.27
    // ms. Multiplying before dividing keeps the fraction.
    return chunk.second + (frame - chunk.first) * kr::kFileTimeTicksPerSecond / 44100;
}

}  // namespace kr::enginetest
