/*
 * Drives the PulseAudio server from the tests: pactl, run as a child process, loads virtual sinks
 * and sources and reports them as text that is parsed into device lists. A sine played into one
 * sink can then be heard through its monitor or through an input built on that monitor. Two kinds
 * of capture, one on the PulseAudio client API and one on the wave-in layer, push samples from
 * their own threads into a LevelMeter, which the test thread polls under a mutex. Devices have to
 * be loaded before a player or capture names them, and should outlive both.
 */
#include "TestSoundDevices.h"

#include "ThreadMessageQueue.h"
#include "WaveIn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pulse/simple.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <numbers>
#include <sstream>

extern char** environ;

namespace kr::test {
namespace {

constexpr pa_sample_spec kSpec{PA_SAMPLE_S16LE, 44100, 2};
// Counts single samples, not frames: both channels together give 88200 per second.
constexpr size_t kSamplesPerSecond = 44100 * 2;

std::string TrimEnd(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// The returned pointers lead into the strings of argv, so they hold only while that vector lives
// unchanged. The closing null is what the spawn functions take as the end of the arguments.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

// Starts the program and returns at once, with -1 when it cannot start; the caller has to end and
// reap the child. Both output streams go to /dev/null because pacat --record writes raw audio to
// its standard output.
pid_t SpawnQuiet(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    auto args = ArgvOf(argv);
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Gives an empty string when the key is absent or only blanks follow it. With key "Name:", the
// line "Name: kr_q_in1" leaves " kr_q_in1", and then the blanks are cut from both ends.
std::string ValueAfter(const std::string& line, const std::string& key) {
    auto at = line.find(key);
    if (at == std::string::npos)
        return {};
    std::string value = line.substr(at + key.size());
    value.erase(0, value.find_first_not_of(" \t"));
    return TrimEnd(value);
}

// Parses the blocks of `pactl list sources|sinks` ("Source #3", "Name: ...", "Description: ...").
std::vector<PactlDevice> ParseList(const std::string& listing, const std::string& header) {
    std::vector<PactlDevice> devices;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. "Source #3" with header "Source #" leaves "3" for the index.
        if (line.rfind(header, 0) == 0) {
            devices.push_back({static_cast<uint32_t>(std::stoul(line.substr(header.size()))), {}, {}, false});
            continue;
        }
        // Text before the first header belongs to no device, and back() needs a non-empty list.
        if (devices.empty())
            continue;
        PactlDevice& d = devices.back();
        // Properties are indented under their header. A line of blanks has no first character to
        // cut at, so its length is used instead: substr accepts that and gives an empty string,
        // while npos would throw.
        const std::string trimmed = line.substr(
            line.find_first_not_of(" \t") == std::string::npos ? line.size() : line.find_first_not_of(" \t"));
        if (trimmed.rfind("Name:", 0) == 0)
            d.name = ValueAfter(trimmed, "Name:");
        else if (trimmed.rfind("Description:", 0) == 0)
            d.description = ValueAfter(trimmed, "Description:");
        else if (trimmed.rfind("Monitor of Sink:", 0) == 0)
            d.monitor = ValueAfter(trimmed, "Monitor of Sink:") != "n/a";
    }
    return devices;
}

} // namespace

// The status stays -1 when the pipe or the program cannot be started, and also when a signal ends
// the program. Only standard output is captured; standard error still goes where the test's own
// goes.
CommandResult Run(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = -1;
    auto args = ArgvOf(argv);
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end before reading, or the read loop would never see the
    // end of the output.
    close(pipeFds[1]);
    CommandResult result;
    char buffer[4096];
    ssize_t n;
    // Reading to the end comes before waitpid: a child with more output than the pipe holds would
    // otherwise block in its write and never exit.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    if (spawned != 0)
        return result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = TrimEnd(result.output);
    return result;
}

// At least one argument is needed, since the failure text names the first. The failure is not
// fatal: the test goes on with whatever output there was.
std::string Pactl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult r = Run(argv);
    if (r.status != 0)
        ADD_FAILURE() << "pactl " << args.front() << " failed (" << r.status << ")";
    return r.output;
}

std::vector<PactlDevice> PactlSources() {
    return ParseList(Pactl({"list", "sources"}), "Source #");
}
std::vector<PactlDevice> PactlSinks() {
    return ParseList(Pactl({"list", "sinks"}), "Sink #");
}

std::vector<PactlDevice> PactlInputs() {
    std::vector<PactlDevice> inputs;
    // The loop keeps the temporary list alive until it ends, so its elements can be moved out.
    for (PactlDevice& d : PactlSources())
        if (!d.monitor)
            inputs.push_back(std::move(d));
    return inputs;
}

int PositionOf(const std::vector<PactlDevice>& devices, const std::string& name) {
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// 17 ASCII bytes followed by 100 characters of three bytes each, 317 bytes in all.
const std::string LoadedDevices::kIn2Description = [] {
    std::string d = "KR Test Input 2: ";
    for (int i = 0; i < 100; ++i)
        d += "\xE2\x82\xAC"; // the euro sign, three bytes
    return d;
}();

// The order matters: the old defaults are read before anything changes them, and the sinks are
// loaded before the remapped sources that name their monitors as master. pactl prints the index of
// each loaded module, which the destructor needs to unload it.
LoadedDevices::LoadedDevices() {
    oldDefaultSink_ = Pactl({"get-default-sink"});
    oldDefaultSource_ = Pactl({"get-default-source"});
    modules_.push_back(Pactl({"load-module", "module-null-sink", std::string("sink_name=") + kOut1,
                              "sink_properties=\"device.description='KR Test Output 1'\""}));
    modules_.push_back(Pactl({"load-module", "module-null-sink", std::string("sink_name=") + kOut2,
                              "sink_properties=\"device.description='KR Test Output 2'\""}));
    // A remapped source is not itself listed as a monitor, although it carries a monitor's sound,
    // so PactlInputs keeps it.
    modules_.push_back(Pactl({"load-module", "module-remap-source", std::string("source_name=") + kIn1,
                              std::string("master=") + kOut2 + ".monitor",
                              "source_properties=\"device.description='KR Test Input 1'\""}));
    modules_.push_back(Pactl({"load-module", "module-remap-source", std::string("source_name=") + kIn2,
                              std::string("master=") + kOut1 + ".monitor",
                              "source_properties=\"device.description='" + kIn2Description + "'\""}));
    Pactl({"set-default-sink", kOut1});
    Pactl({"set-default-source", kIn1});
    for (const char* sink : {kOut1, kOut2})
        readers_.push_back(
            SpawnQuiet({"pacat", "--record", "--latency-msec=20", "-d", std::string(sink) + ".monitor"}));
}

// Undoes the constructor from the far end: the readers stop first, the defaults move back while
// the test devices still exist, and the modules go in reverse so that the remapped sources leave
// before the sinks they hear.
LoadedDevices::~LoadedDevices() {
    for (pid_t reader : readers_) {
        // A failed spawn is stored as -1, and kill with -1 would signal every process the user is
        // allowed to signal.
        if (reader > 0) {
            kill(reader, SIGTERM);
            waitpid(reader, nullptr, 0);
        }
    }
    Pactl({"set-default-sink", oldDefaultSink_});
    Pactl({"set-default-source", oldDefaultSource_});
    for (auto m = modules_.rbegin(); m != modules_.rend(); ++m)
        if (!m->empty())
            Pactl({"unload-module", *m});
}

// The lambda copies the sink name, so the caller's string may go away. The thread is the last
// member, so the stop flag is ready before play reads it.
TonePlayer::TonePlayer(const std::string& sink) : thread_([this, sink] { play(sink); }) {}

TonePlayer::~TonePlayer() {
    stop_ = true;
    thread_.join();
}

void TonePlayer::play(const std::string& sink) {
    // A short target length keeps the tone's start and end close to the calls.
    const uint32_t bytesPer10Ms = static_cast<uint32_t>(pa_usec_to_bytes(10000, &kSpec));
    // The second field is the target length: 10 ms is 441 frames of 4 bytes, 1764 bytes, so the
    // server aims to hold 8820 bytes or 50 ms. A value of -1 leaves a field to the server.
    pa_buffer_attr attr{static_cast<uint32_t>(-1), 5 * bytesPer10Ms, static_cast<uint32_t>(-1),
                        static_cast<uint32_t>(-1), static_cast<uint32_t>(-1)};
    int error = 0;
    pa_simple* out = pa_simple_new(nullptr, "Kelvra Record test tone", PA_STREAM_PLAYBACK, sink.c_str(),
                                   "tone", &kSpec, nullptr, &attr, &error);
    if (!out) {
        ADD_FAILURE() << "cannot play into " << sink << ": " << pa_strerror(error);
        return;
    }
    // 441 stereo frames, 10 ms, which is also how often the stop flag is looked at.
    std::vector<int16_t> chunk(441 * 2);
    uint64_t frame = 0;
    while (!stop_) {
        // The frame number runs on from chunk to chunk, so the phase does too. The peak of 16383
        // is half of full scale, which gives a root mean square near 0.5 / 1.414 = 0.354.
        for (size_t i = 0; i < chunk.size(); i += 2, ++frame) {
            const double phase = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / 44100.0;
            chunk[i] = chunk[i + 1] = static_cast<int16_t>(16383.0 * std::sin(phase));
        }
        // The write blocks while the server's buffer is full, and that alone paces the loop.
        if (pa_simple_write(out, chunk.data(), chunk.size() * sizeof(int16_t), &error) < 0)
            break;
    }
    pa_simple_free(out);
}

// Blocks until the stream records or has failed. A failure is not reported here: it leaves the
// index invalid, so connected() is false.
TestCapture::TestCapture(const std::string& source) {
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Kelvra Record test capture");
    pa_context_set_state_callback(
        context_,
        [](pa_context*, void* loop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
        },
        loop_);
    // Taking the lock before the loop starts means no state change can slip between a check below
    // and its wait. The wait releases the lock while it sleeps, and the callbacks do nothing but
    // wake it.
    pa_threaded_mainloop_lock(loop_);
    pa_threaded_mainloop_start(loop_);
    pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    while (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) &&
           pa_context_get_state(context_) != PA_CONTEXT_READY)
        pa_threaded_mainloop_wait(loop_);
    if (pa_context_get_state(context_) == PA_CONTEXT_READY) {
        stream_ = pa_stream_new(context_, "test capture", &kSpec, nullptr);
        pa_stream_set_state_callback(
            stream_,
            [](pa_stream*, void* loop) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
            },
            loop_);
        pa_stream_set_read_callback(stream_, &TestCapture::onRead, this);
        // 20 ms is 882 frames or 3528 bytes per fragment; the latency flag below asks the server
        // to fit the source's latency to it.
        const uint32_t fragment = static_cast<uint32_t>(pa_usec_to_bytes(20000, &kSpec));
        pa_buffer_attr attr{static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                            static_cast<uint32_t>(-1), fragment};
        pa_stream_connect_record(stream_, source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY);
        while (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) &&
               pa_stream_get_state(stream_) != PA_STREAM_READY)
            pa_threaded_mainloop_wait(loop_);
        if (pa_stream_get_state(stream_) == PA_STREAM_READY)
            index_ = pa_stream_get_index(stream_);
    }
    pa_threaded_mainloop_unlock(loop_);
}

// The stream and context may be touched only under the loop's lock. Stopping has to happen after
// the unlock, because it waits for the loop thread, which may need that lock to finish.
TestCapture::~TestCapture() {
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

void TestCapture::onRead(pa_stream* stream, size_t, void* self) {
    const void* data = nullptr;
    size_t bytes = 0;
    // A null pointer with a size is a gap in the recording: it is dropped but not measured. A size
    // of zero means that there is nothing to read, and then drop must not be called.
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        if (data)
            static_cast<TestCapture*>(self)->meter_.take(static_cast<const int16_t*>(data),
                                                         bytes / sizeof(int16_t));
        pa_stream_drop(stream);
    }
}

// Returns only after run has opened the device or failed, so openResult() is settled when the
// caller first asks.
WaveInCapture::WaveInCapture(uint32_t device) {
    std::promise<void> opened;
    auto ready = opened.get_future();
    thread_ = std::thread([this, device, promise = std::move(opened)]() mutable { run(device, promise); });
    ready.wait();
}

WaveInCapture::~WaveInCapture() {
    kr::PostThreadMessage(queue_, kr::WM_USER + 1, 0, 0);
    thread_.join();
}

void WaveInCapture::run(uint32_t device, std::promise<void>& opened) {
    // Eight buffers of 3528 bytes give the device 160 ms to fill before the message loop has to
    // hand one back.
    constexpr size_t kBuffers = 8;
    constexpr uint32_t kBufferBytes = 44100 * 4 / 50; // 20 ms
    kr::ThreadMessageQueue queue;
    queue_ = queue.id();
    const kr::WAVEFORMATEX format{kr::WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    kr::HWAVEIN handle = nullptr;
    openResult_ = kr::waveInOpen(&handle, device, &format, queue.id(), 0, kr::CALLBACK_THREAD);
    // The promise is kept on this path too, or the constructor would wait for ever.
    if (openResult_ != kr::MMSYSERR_NOERROR) {
        opened.set_value();
        return;
    }
    // The device works with the addresses of these blocks and headers, so neither vector may grow
    // or go away before the close below.
    std::vector<std::vector<char>> memory(kBuffers, std::vector<char>(kBufferBytes));
    std::vector<kr::WAVEHDR> headers(kBuffers);
    for (size_t i = 0; i < kBuffers; ++i) {
        headers[i] = kr::WAVEHDR{memory[i].data(), kBufferBytes, 0, 0, 0, 0, nullptr, 0};
        kr::waveInPrepareHeader(handle, &headers[i], sizeof(kr::WAVEHDR));
        kr::waveInAddBuffer(handle, &headers[i], sizeof(kr::WAVEHDR));
    }
    kr::waveInStart(handle);
    opened.set_value();
    kr::ThreadMessage message;
    while (queue.get(message) && message.message != kr::WM_USER + 1) {
        if (message.message != kr::MM_WIM_DATA)
            continue;
        auto* header = reinterpret_cast<kr::WAVEHDR*>(message.lParam);
        meter_.take(reinterpret_cast<const int16_t*>(header->lpData),
                    header->dwBytesRecorded / sizeof(int16_t));
        // The buffer returns to the device only after the meter has copied its samples, since the
        // device may then overwrite it.
        kr::waveInAddBuffer(handle, header, sizeof(kr::WAVEHDR));
    }
    // Reset takes the waiting buffers back from the device; the headers can be unprepared only
    // after that, and the close comes last.
    kr::waveInReset(handle);
    for (kr::WAVEHDR& header : headers)
        kr::waveInUnprepareHeader(handle, &header, sizeof(kr::WAVEHDR));
    kr::waveInClose(handle);
}

// Called on a capture's thread. Trimming shortens only the stored second; the running total keeps
// growing, so levelAfter can wait for it to reach a target.
void LevelMeter::take(const int16_t* samples, size_t count) {
    std::lock_guard lock(mutex_);
    recent_.insert(recent_.end(), samples, samples + count);
    while (recent_.size() > kSamplesPerSecond)
        recent_.pop_front();
    received_ += count;
}

// Works in samples received, not in clock time: a settle of 300 ms adds 26460 samples to the
// current total, and a window of 200 ms then averages the last 17640, both channels together. A
// window beyond one second is cut to what is stored.
double LevelMeter::levelAfter(std::chrono::milliseconds settle, std::chrono::milliseconds window) {
    uint64_t target;
    {
        std::lock_guard lock(mutex_);
        target = received_ + kSamplesPerSecond * static_cast<uint64_t>(settle.count()) / 1000;
    }
    // The clock only limits the wait, for a source that delivers nothing or too little.
    const auto deadline = std::chrono::steady_clock::now() + settle + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex_);
            if (received_ >= target) {
                const size_t n =
                    std::min(recent_.size(), kSamplesPerSecond * static_cast<size_t>(window.count()) / 1000);
                double sum = 0;
                for (size_t i = recent_.size() - n; i < recent_.size(); ++i)
                    sum += std::pow(recent_[i] / 32768.0, 2);
                return n ? std::sqrt(sum / static_cast<double>(n)) : -1;
            }
        }
        // The lock is free during the sleep, so the capture thread can deliver the audio that is
        // awaited.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

} // namespace kr::test
