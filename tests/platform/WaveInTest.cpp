#include "WaveIn.h"

#include <gtest/gtest.h>
#include <pulse/pulseaudio.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Inside the engine the capture layer traces through the engine's trace; here the test listens.
namespace {
std::mutex gTraceMutex;
std::vector<std::string> gTraceLines;
} // namespace

namespace kr::engine {
void Trace(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard lock(gTraceMutex);
    gTraceLines.emplace_back(text);
}
} // namespace kr::engine

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kr::WAVEFORMATEX;
using kr::WAVEHDR;

constexpr double kToneHz = 997; // no whole number of periods in any short gap at the usual rates
constexpr double kToneAmplitude = 0.5;

std::string run(const std::string& cmd) {
    std::array<char, 256> buf{};
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    while (p && fgets(buf.data(), buf.size(), p.get()))
        out += buf.data();
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

WAVEFORMATEX pcm(uint32_t rate, uint16_t bits, uint16_t channels) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return WAVEFORMATEX{kr::WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

size_t countEntries(const char* dir) {
    size_t n = 0;
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir), closedir);
    while (d && readdir(d.get()))
        ++n;
    return n;
}
// Tells the server to kill a record stream, as it does to a stream whose client misbehaves
// (pactl has no command for it).
bool killSourceOutput(uint32_t index) {
    std::unique_ptr<pa_mainloop, void (*)(pa_mainloop*)> loop(pa_mainloop_new(), pa_mainloop_free);
    std::unique_ptr<pa_context, void (*)(pa_context*)> ctx(
        pa_context_new(pa_mainloop_get_api(loop.get()), "test"), [](pa_context* c) {
            pa_context_disconnect(c);
            pa_context_unref(c);
        });
    if (pa_context_connect(ctx.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    int result = -1;
    pa_operation* op = nullptr;
    for (int i = 0; i < 3000 && result < 0; ++i) {
        if (pa_mainloop_iterate(loop.get(), 0, nullptr) < 0)
            return false;
        if (!op && pa_context_get_state(ctx.get()) == PA_CONTEXT_READY)
            op = pa_context_kill_source_output(
                ctx.get(), index, [](pa_context*, int ok, void* r) { *static_cast<int*>(r) = ok; }, &result);
        std::this_thread::sleep_for(1ms);
    }
    if (op)
        pa_operation_unref(op);
    return result == 1;
}

size_t threadCount() {
    return countEntries("/proc/self/task");
}
// A joined thread's task entry can outlive the join by a moment: give it that moment.
size_t settledThreadCount(size_t expected) {
    for (int i = 0; i < 100 && threadCount() != expected; ++i)
        std::this_thread::sleep_for(10ms);
    return threadCount();
}
size_t fdCount() {
    return countEntries("/proc/self/fd");
}

// Plays a WAVE file into a sink until destroyed (paplay, started without a shell).
class Player {
  public:
    Player(const std::string& sink, const fs::path& file) {
        const std::string device = "--device=" + sink;
        const std::string path = file.string();
        char* argv[] = {const_cast<char*>("paplay"), const_cast<char*>(device.c_str()),
                        const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawnp(&pid_, "paplay", nullptr, nullptr, argv, environ) != 0)
            pid_ = -1;
    }
    ~Player() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    bool running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

// Eight (or n) capture buffers as the engine keeps them.
struct Buffers {
    Buffers(size_t n, uint32_t bytes) : memory(n, std::vector<char>(bytes)), headers(n) {
        for (size_t i = 0; i < n; ++i) {
            headers[i] = WAVEHDR{};
            headers[i].lpData = memory[i].data();
            headers[i].dwBufferLength = bytes;
            headers[i].dwUser = i;
        }
    }
    void prepareAndAdd(kr::HWAVEIN h) {
        for (auto& hdr : headers) {
            ASSERT_EQ(kr::waveInPrepareHeader(h, &hdr, sizeof hdr), kr::MMSYSERR_NOERROR);
            ASSERT_EQ(kr::waveInAddBuffer(h, &hdr, sizeof hdr), kr::MMSYSERR_NOERROR);
        }
    }
    void unprepare(kr::HWAVEIN h) {
        for (auto& hdr : headers)
            EXPECT_EQ(kr::waveInUnprepareHeader(h, &hdr, sizeof hdr), kr::MMSYSERR_NOERROR);
    }
    std::vector<std::vector<char>> memory;
    std::vector<WAVEHDR> headers;
};

std::optional<kr::ThreadMessage> nextMessage(kr::ThreadMessageQueue& q, uint32_t timeoutMs = 5000) {
    kr::ThreadMessage m;
    if (!q.get(m, timeoutMs))
        return std::nullopt;
    return m;
}

WAVEHDR* headerOf(const kr::ThreadMessage& m) {
    return reinterpret_cast<WAVEHDR*>(m.lParam);
}

// An open device as the engine's capture thread holds it: its queue, handle and buffers. What a
// failing test leaves open is reset and closed here, before the buffers' memory goes.
struct Capture {
    Capture(size_t n, uint32_t bytes) : buffers(n, bytes) {}
    ~Capture() {
        if (!h || closed)
            return;
        kr::waveInReset(h);
        for (auto& hdr : buffers.headers)
            kr::waveInUnprepareHeader(h, &hdr, sizeof hdr);
        kr::waveInClose(h);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    kr::MMRESULT open(uint32_t device, const WAVEFORMATEX& f) {
        return kr::waveInOpen(&h, device, &f, queue.id(), 0, kr::CALLBACK_THREAD);
    }
    kr::MMRESULT close() {
        const kr::MMRESULT r = kr::waveInClose(h);
        closed = r == kr::MMSYSERR_NOERROR;
        return r;
    }
    std::optional<kr::ThreadMessage> next(uint32_t timeoutMs = 5000) { return nextMessage(queue, timeoutMs); }
    // Waits for the next message, which must be `message`.
    bool expect(uint32_t message, uint32_t timeoutMs = 5000) {
        auto m = next(timeoutMs);
        return m && m->message == message;
    }

    kr::ThreadMessageQueue queue;
    kr::HWAVEIN h = nullptr;
    bool closed = false;
    Buffers buffers;
};

// One channel of captured PCM as samples in -1..1.
std::vector<double> channelSamples(const std::vector<uint8_t>& pcmBytes, const WAVEFORMATEX& f, int channel) {
    std::vector<double> out;
    for (size_t at = 0; at + f.nBlockAlign <= pcmBytes.size(); at += f.nBlockAlign) {
        if (f.wBitsPerSample == 8) {
            out.push_back((pcmBytes[at + channel] - 128) / 128.0);
        } else {
            const size_t s = at + 2 * channel;
            out.push_back(static_cast<int16_t>(pcmBytes[s] | (pcmBytes[s + 1] << 8)) / 32768.0);
        }
    }
    return out;
}

struct ToneCheck {
    double rms = 0;
    double frequency = 0;
    double worstResidual = 0; // of the sine recurrence: a gap or repeat shows as a jump
    size_t analysed = 0;
};

ToneCheck checkTone(const std::vector<double>& x, double rate) {
    ToneCheck c;
    size_t begin = 0;
    while (begin < x.size() && std::fabs(x[begin]) < 0.05)
        ++begin; // the tone may start after the capture
    // The server's resampler starts each new stream from rest: its first milliseconds ring.
    begin += static_cast<size_t>(rate / 50) + 2;
    if (begin + 2 >= x.size())
        return c;
    const double k = 2 * std::cos(2 * M_PI * kToneHz / rate);
    double sum = 0;
    size_t crossings = 0;
    for (size_t n = begin; n < x.size(); ++n) {
        sum += x[n] * x[n];
        const double r = std::fabs(x[n] - k * x[n - 1] + x[n - 2]);
        c.worstResidual = std::max(c.worstResidual, r);
        if ((x[n - 1] < 0) != (x[n] < 0))
            ++crossings;
    }
    c.analysed = x.size() - begin;
    c.rms = std::sqrt(sum / static_cast<double>(c.analysed));
    c.frequency = crossings / 2.0 / (static_cast<double>(c.analysed) / rate);
    return c;
}

class WaveInTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Sanitizers start a helper thread at the first thread creation; count threads after it.
        std::thread([] {}).join();
        std::string tmpl = (fs::temp_directory_path() / "kr-wavein-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        tone_ = dir_ / "tone.wav";
        run("sox -n -r 44100 -c 2 -b 16 '" + tone_.string() + "' synth 10 sine " + std::to_string(kToneHz) +
            " vol " + std::to_string(kToneAmplitude));
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    void SetUp() override {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under with-test-sound-server.sh";
        ASSERT_TRUE(fs::exists(tone_));
    }

    // A null sink and a source that hears it: one more input device, unloaded when the test ends.
    struct ExtraDevice {
        explicit ExtraDevice(const std::string& name)
            : sinkModule(run("pactl load-module module-null-sink sink_name=" + name + "_out")),
              sourceModule(run("pactl load-module module-remap-source source_name=" + name +
                               "_in master=" + name + "_out.monitor")) {}
        ~ExtraDevice() {
            unloadSource();
            if (!sinkModule.empty())
                run("pactl unload-module " + sinkModule);
        }
        ExtraDevice(const ExtraDevice&) = delete;
        ExtraDevice& operator=(const ExtraDevice&) = delete;
        void unloadSource() {
            if (!sourceModule.empty())
                run("pactl unload-module " + sourceModule);
            sourceModule.clear();
        }
        std::string sinkModule, sourceModule;
    };

    // The index of the one record stream connected to `source` (ours).
    static std::string streamOn(const std::string& source) {
        const std::string index = run("pactl list short sources | awk '$2==\"" + source + "\" {print $1}'");
        return run("pactl list short source-outputs | awk '$2==\"" + index + "\" {print $1}'");
    }

    static fs::path dir_;
    static fs::path tone_;
};
fs::path WaveInTest::dir_;
fs::path WaveInTest::tone_;

TEST_F(WaveInTest, DevicesAreTheServerInputsInOrder) {
    EXPECT_EQ(kr::waveInGetNumDevs(), 1u);
    kr::WAVEINCAPS caps{};
    ASSERT_EQ(kr::waveInGetDevCaps(0, &caps), kr::MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "KR_Microphone");
    EXPECT_EQ(kr::waveInGetDevCaps(1, &caps), kr::MMSYSERR_BADDEVICEID);
    EXPECT_EQ(kr::waveInGetDevCaps(kr::WAVE_MAPPER, &caps), kr::MMSYSERR_NOERROR);

    {
        ExtraDevice extra("kr_count");
        EXPECT_EQ(kr::waveInGetNumDevs(), 2u);
        EXPECT_EQ(kr::waveInGetDevCaps(1, &caps), kr::MMSYSERR_NOERROR);
    }
    EXPECT_EQ(kr::waveInGetNumDevs(), 1u);
}

struct FormatCase {
    const char* what;
    WAVEFORMATEX format;
    kr::MMRESULT expected;
};

WAVEFORMATEX with(WAVEFORMATEX f, void (*change)(WAVEFORMATEX&)) {
    change(f);
    return f;
}

TEST_F(WaveInTest, FormatQueryTakesPcmTheDeviceCanGiveAndRefusesTheRest) {
    const FormatCase cases[] = {
        {"CD stereo", pcm(44100, 16, 2), kr::MMSYSERR_NOERROR},
        {"FM mono", pcm(22050, 16, 1), kr::MMSYSERR_NOERROR},
        {"AM mono 8-bit", pcm(11025, 8, 1), kr::MMSYSERR_NOERROR},
        {"AM stereo 8-bit", pcm(11025, 8, 2), kr::MMSYSERR_NOERROR},
        {"48 kHz", pcm(48000, 16, 2), kr::MMSYSERR_NOERROR},
        {"192 kHz", pcm(192000, 16, 2), kr::MMSYSERR_NOERROR},
        {"1 kHz", pcm(1000, 8, 1), kr::MMSYSERR_NOERROR},
        {"float tag", with(pcm(44100, 16, 2), [](WAVEFORMATEX& f) { f.wFormatTag = 3; }),
         kr::WAVERR_BADFORMAT},
        {"extensible tag", with(pcm(44100, 16, 2), [](WAVEFORMATEX& f) { f.wFormatTag = 0xFFFE; }),
         kr::WAVERR_BADFORMAT},
        {"24-bit", pcm(44100, 24, 2), kr::WAVERR_BADFORMAT},
        {"32-bit", pcm(44100, 32, 2), kr::WAVERR_BADFORMAT},
        {"no channels", pcm(44100, 16, 0), kr::WAVERR_BADFORMAT},
        {"3 channels", pcm(44100, 16, 3), kr::WAVERR_BADFORMAT},
        {"6 channels", pcm(48000, 16, 6), kr::WAVERR_BADFORMAT},
        {"999 Hz", pcm(999, 16, 1), kr::WAVERR_BADFORMAT},
        {"192001 Hz", pcm(192001, 16, 2), kr::WAVERR_BADFORMAT},
        {"384 kHz", pcm(384000, 16, 2), kr::WAVERR_BADFORMAT},
        {"rate 0", pcm(0, 16, 2), kr::WAVERR_BADFORMAT},
        {"block align off", with(pcm(44100, 16, 2), [](WAVEFORMATEX& f) { f.nBlockAlign = 2; }),
         kr::WAVERR_BADFORMAT},
        {"byte rate off", with(pcm(44100, 16, 2), [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 44100; }),
         kr::WAVERR_BADFORMAT},
        {"extra bytes", with(pcm(44100, 16, 2), [](WAVEFORMATEX& f) { f.cbSize = 22; }),
         kr::WAVERR_BADFORMAT},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(kr::waveInQueryFormat(0, &c.format), c.expected) << c.what;
        // The classic query form of the open answers the same and opens nothing.
        EXPECT_EQ(kr::waveInOpen(nullptr, 0, &c.format, 0, 0, kr::WAVE_FORMAT_QUERY), c.expected) << c.what;
    }
    const WAVEFORMATEX cd = pcm(44100, 16, 2);
    EXPECT_EQ(kr::waveInQueryFormat(kr::WAVE_MAPPER, &cd), kr::MMSYSERR_NOERROR);
    EXPECT_EQ(kr::waveInQueryFormat(1, &cd), kr::MMSYSERR_BADDEVICEID);
    EXPECT_EQ(kr::waveInQueryFormat(0, nullptr), kr::MMSYSERR_INVALPARAM);
}

TEST_F(WaveInTest, OpenRefusesABadFormatAndPostsNothing) {
    kr::ThreadMessageQueue q;
    kr::HWAVEIN h = reinterpret_cast<kr::HWAVEIN>(0x1234);
    const WAVEFORMATEX bad = pcm(44100, 24, 2);
    EXPECT_EQ(kr::waveInOpen(&h, 0, &bad, q.id(), 0, kr::CALLBACK_THREAD), kr::WAVERR_BADFORMAT);
    EXPECT_EQ(h, reinterpret_cast<kr::HWAVEIN>(0x1234));
    const WAVEFORMATEX cd = pcm(44100, 16, 2);
    EXPECT_EQ(kr::waveInOpen(&h, 7, &cd, q.id(), 0, kr::CALLBACK_THREAD), kr::MMSYSERR_BADDEVICEID);
    EXPECT_EQ(kr::waveInOpen(&h, 0, &cd, q.id(), 0, 0x40000), kr::MMSYSERR_INVALFLAG);
    EXPECT_EQ(q.pending(), 0u);
}

// A source held by another program stays suspended under our stream; the format query still
// says yes (the device can do it), the real open refuses, as a busy device does.
TEST_F(WaveInTest, OpenRefusesAFormatWhileTheSourceIsHeldElsewhere) {
    const WAVEFORMATEX cd = pcm(44100, 16, 2);
    run("pactl suspend-source kr_mic 1");
    const size_t threadsBefore = threadCount();
    kr::HWAVEIN h = nullptr;
    const kr::MMRESULT query = kr::waveInQueryFormat(0, &cd);
    const kr::MMRESULT open = kr::waveInOpen(&h, 0, &cd, 0, 0, kr::CALLBACK_NULL);
    const size_t threadsAfter = settledThreadCount(threadsBefore);
    run("pactl suspend-source kr_mic 0");
    EXPECT_EQ(query, kr::MMSYSERR_NOERROR);
    EXPECT_EQ(open, kr::WAVERR_BADFORMAT);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(threadsAfter, threadsBefore);

    Capture c(1, cd.nAvgBytesPerSec);
    ASSERT_EQ(c.open(0, cd), kr::MMSYSERR_NOERROR);
    EXPECT_EQ(c.close(), kr::MMSYSERR_NOERROR);
}

struct CaptureCase {
    WAVEFORMATEX format;
    double maxResidual; // quantisation and the server's resampler leave this much
};

class WaveInCapture : public WaveInTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(WaveInCapture, RecordsThePlayedToneInBufferOrderWithoutGaps) {
    const WAVEFORMATEX f = GetParam().format;
    Player player("kr_speakers", tone_);
    ASSERT_TRUE(player.running());
    std::this_thread::sleep_for(1s); // the tone is flowing before the capture starts

    const uint32_t bufferBytes = f.nAvgBytesPerSec / 4 / f.nBlockAlign * f.nBlockAlign; // a quarter second
    Capture c(8, bufferBytes);
    ASSERT_EQ(c.open(0, f), kr::MMSYSERR_NOERROR);
    auto first = c.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message, kr::MM_WIM_OPEN);
    EXPECT_EQ(first->wParam, reinterpret_cast<uintptr_t>(c.h));
    c.buffers.prepareAndAdd(c.h);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(kr::waveInStart(c.h), kr::MMSYSERR_NOERROR);

    // The capture thread's loop: keep every buffer; queue the first four again, so 12 come back.
    std::vector<uint8_t> captured;
    size_t expectedIndex = 0;
    for (size_t full = 1; full <= 12; ++full) {
        auto m = c.next();
        ASSERT_TRUE(m) << "no buffer came back";
        ASSERT_EQ(m->message, kr::MM_WIM_DATA);
        WAVEHDR* hdr = headerOf(*m);
        ASSERT_EQ(hdr->dwUser, expectedIndex) << "buffers came back out of order";
        expectedIndex = (expectedIndex + 1) % 8;
        EXPECT_EQ(hdr->dwFlags & (kr::WHDR_DONE | kr::WHDR_INQUEUE | kr::WHDR_PREPARED),
                  kr::WHDR_DONE | kr::WHDR_PREPARED);
        ASSERT_EQ(hdr->dwBytesRecorded, bufferBytes);
        captured.insert(captured.end(), hdr->lpData, hdr->lpData + hdr->dwBytesRecorded);
        if (full <= 4) {
            ASSERT_EQ(kr::waveInAddBuffer(c.h, hdr, sizeof *hdr), kr::MMSYSERR_NOERROR);
        }
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The server's clock paces the capture: 3 s of audio cannot arrive much sooner than in 3 s.
    EXPECT_GT(elapsed, 2.5);

    ASSERT_EQ(kr::waveInReset(c.h), kr::MMSYSERR_NOERROR);
    c.buffers.unprepare(c.h);
    ASSERT_EQ(c.close(), kr::MMSYSERR_NOERROR);
    EXPECT_TRUE(c.expect(kr::MM_WIM_CLOSE));
    EXPECT_EQ(c.queue.pending(), 0u);

    for (int ch = 0; ch < f.nChannels; ++ch) {
        const ToneCheck t = checkTone(channelSamples(captured, f, ch), f.nSamplesPerSec);
        ASSERT_GT(t.analysed, f.nSamplesPerSec * 2u) << "the tone was not heard";
        EXPECT_NEAR(t.rms, kToneAmplitude / std::sqrt(2.0), 0.03) << "channel " << ch;
        EXPECT_NEAR(t.frequency, kToneHz, 5) << "channel " << ch;
        EXPECT_LT(t.worstResidual, GetParam().maxResidual) << "a jump in the audio: data lost or repeated";
    }
    if (f.wBitsPerSample == 8) {
        // Unsigned 8-bit: the tone swings around 128.
        double mean = 0;
        for (uint8_t b : captured)
            mean += b;
        EXPECT_NEAR(mean / static_cast<double>(captured.size()), 128, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveInCapture,
                         ::testing::Values(CaptureCase{pcm(44100, 16, 2), 0.005},
                                           CaptureCase{pcm(22050, 16, 1), 0.005},
                                           CaptureCase{pcm(11025, 8, 1), 0.025},
                                           CaptureCase{pcm(11025, 8, 2), 0.025}));

// A capture thread that is late to hand buffers back loses nothing: the audio waits and goes into
// the next buffers in order.
TEST_F(WaveInTest, AudioWaitsWhileNoBufferIsQueued) {
    const WAVEFORMATEX f = pcm(44100, 16, 2);
    Player player("kr_speakers", tone_);
    std::this_thread::sleep_for(1s);
    const uint32_t bufferBytes = f.nAvgBytesPerSec / 4;
    Capture c(10, bufferBytes);
    ASSERT_EQ(c.open(0, f), kr::MMSYSERR_NOERROR);
    ASSERT_TRUE(c.expect(kr::MM_WIM_OPEN));
    for (auto& hdr : c.buffers.headers)
        ASSERT_EQ(kr::waveInPrepareHeader(c.h, &hdr, sizeof hdr), kr::MMSYSERR_NOERROR);
    std::vector<uint8_t> captured;
    auto collect = [&](size_t index) {
        auto m = c.next();
        ASSERT_TRUE(m);
        ASSERT_EQ(m->message, kr::MM_WIM_DATA);
        ASSERT_EQ(headerOf(*m), &c.buffers.headers[index]);
        ASSERT_EQ(headerOf(*m)->dwBytesRecorded, bufferBytes);
        captured.insert(captured.end(), headerOf(*m)->lpData, headerOf(*m)->lpData + bufferBytes);
    };
    for (size_t i = 0; i < 2; ++i)
        ASSERT_EQ(kr::waveInAddBuffer(c.h, &c.buffers.headers[i], sizeof(WAVEHDR)), kr::MMSYSERR_NOERROR);
    ASSERT_EQ(kr::waveInStart(c.h), kr::MMSYSERR_NOERROR);
    collect(0);
    collect(1);

    std::this_thread::sleep_for(1200ms); // nothing queued meanwhile
    const auto added = std::chrono::steady_clock::now();
    for (size_t i = 2; i < 10; ++i)
        ASSERT_EQ(kr::waveInAddBuffer(c.h, &c.buffers.headers[i], sizeof(WAVEHDR)), kr::MMSYSERR_NOERROR);
    for (size_t i = 2; i < 6; ++i)
        collect(i);
    // Four buffers (a second) were waiting already: they come back at once, not paced.
    EXPECT_LT(std::chrono::steady_clock::now() - added, 600ms);
    for (size_t i = 6; i < 10; ++i)
        collect(i);
    c.buffers.unprepare(c.h);
    ASSERT_EQ(c.close(), kr::MMSYSERR_NOERROR);

    const ToneCheck t = checkTone(channelSamples(captured, f, 0), f.nSamplesPerSec);
    ASSERT_GT(t.analysed, f.nSamplesPerSec * 2u);
    EXPECT_LT(t.worstResidual, 0.005) << "audio lost or repeated around the pause";
}

// A process stalled past the backlog (stopped, swapped out) loses the newest audio: in whole
// pieces, with one clean break, counted and traced.
TEST_F(WaveInTest, AStallPastTheBacklogDropsWholePiecesCountedAndTraced) {
    const WAVEFORMATEX f = pcm(44100, 16, 2);
    const fs::path longTone = dir_ / "long-tone.wav";
    run("sox -n -r 44100 -c 2 -b 16 '" + longTone.string() + "' synth 16 sine " + std::to_string(kToneHz) +
        " vol " + std::to_string(kToneAmplitude));
    Player player("kr_speakers", longTone);
    std::this_thread::sleep_for(1s);
    {
        std::lock_guard lock(gTraceMutex);
        gTraceLines.clear();
    }
    const uint32_t bufferBytes = f.nAvgBytesPerSec; // one second each
    Capture c(13, bufferBytes);
    ASSERT_EQ(c.open(0, f), kr::MMSYSERR_NOERROR);
    ASSERT_TRUE(c.expect(kr::MM_WIM_OPEN));
    for (auto& hdr : c.buffers.headers)
        ASSERT_EQ(kr::waveInPrepareHeader(c.h, &hdr, sizeof hdr), kr::MMSYSERR_NOERROR);
    ASSERT_EQ(kr::waveInStart(c.h), kr::MMSYSERR_NOERROR);
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(12s); // nobody takes the audio: 2 s more than the backlog holds
    kr::CaptureLoss loss{};
    ASSERT_EQ(kr::waveInGetLoss(c.h, &loss), kr::MMSYSERR_NOERROR);
    EXPECT_EQ(loss.episodes, 1u);
    EXPECT_GE(loss.pieces, 2u);
    EXPECT_NEAR(static_cast<double>(loss.bytes) / f.nAvgBytesPerSec, 2.0, 0.75);
    EXPECT_EQ(loss.bytes % f.nBlockAlign, 0u);

    std::vector<uint8_t> captured;
    for (auto& hdr : c.buffers.headers)
        ASSERT_EQ(kr::waveInAddBuffer(c.h, &hdr, sizeof hdr), kr::MMSYSERR_NOERROR);
    for (size_t i = 0; i < 10; ++i) { // the backlog: ten seconds at once
        auto m = c.next();
        ASSERT_TRUE(m);
        ASSERT_EQ(m->message, kr::MM_WIM_DATA);
        ASSERT_EQ(headerOf(*m)->dwBytesRecorded, bufferBytes);
        captured.insert(captured.end(), headerOf(*m)->lpData, headerOf(*m)->lpData + bufferBytes);
    }
    // The audio after the break: the first piece kept again ends the drop and is traced.
    auto m = c.next();
    ASSERT_TRUE(m);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(kr::waveInReset(c.h), kr::MMSYSERR_NOERROR);
    while (c.next(1000)) {
    }
    ASSERT_EQ(kr::waveInGetLoss(c.h, &loss), kr::MMSYSERR_NOERROR);
    EXPECT_EQ(loss.episodes, 1u);
    c.buffers.unprepare(c.h);
    ASSERT_EQ(c.close(), kr::MMSYSERR_NOERROR);

    // Up to the break the audio is whole: the tone runs on without a jump. The backlog ends with
    // the last piece that fitted whole, a few milliseconds short of ten seconds; the fresh audio
    // after the break fills the rest of the tenth buffer.
    std::vector<double> beforeBreak = channelSamples(captured, f, 0);
    beforeBreak.resize(f.nSamplesPerSec * 99 / 10);
    const ToneCheck t = checkTone(beforeBreak, f.nSamplesPerSec);
    ASSERT_GT(t.analysed, f.nSamplesPerSec * 9u);
    EXPECT_LT(t.worstResidual, 0.005) << "audio cut inside the backlog";
    // Every second is either delivered, still waiting, or counted as lost.
    EXPECT_LE(10.0 + static_cast<double>(loss.bytes) / f.nAvgBytesPerSec, elapsed + 0.5);
    std::lock_guard lock(gTraceMutex);
    ASSERT_EQ(gTraceLines.size(), 1u);
    EXPECT_NE(
        gTraceLines[0].find("capture overflow: " + std::to_string(loss.bytes / (f.nAvgBytesPerSec / 1000)) +
                            " ms of audio dropped"),
        std::string::npos)
        << gTraceLines[0];
}

TEST_F(WaveInTest, ResetReturnsEveryQueuedBufferWithWhatItGot) {
    const WAVEFORMATEX f = pcm(44100, 16, 2);
    Capture c(8, f.nAvgBytesPerSec); // a second each: none fills during the test
    ASSERT_EQ(c.open(0, f), kr::MMSYSERR_NOERROR);
    ASSERT_TRUE(c.expect(kr::MM_WIM_OPEN));

    // Not started: all eight come back empty.
    c.buffers.prepareAndAdd(c.h);
    ASSERT_EQ(kr::waveInReset(c.h), kr::MMSYSERR_NOERROR);
    for (size_t i = 0; i < 8; ++i) {
        auto m = c.next();
        ASSERT_TRUE(m);
        ASSERT_EQ(m->message, kr::MM_WIM_DATA);
        EXPECT_EQ(headerOf(*m), &c.buffers.headers[i]);
        EXPECT_EQ(headerOf(*m)->dwBytesRecorded, 0u);
    }

    // Started: the first has the audio so far, in whole frames, the rest nothing.
    for (auto& hdr : c.buffers.headers)
        ASSERT_EQ(kr::waveInAddBuffer(c.h, &hdr, sizeof hdr), kr::MMSYSERR_NOERROR);
    ASSERT_EQ(kr::waveInStart(c.h), kr::MMSYSERR_NOERROR);
    std::this_thread::sleep_for(400ms);
    ASSERT_EQ(kr::waveInReset(c.h), kr::MMSYSERR_NOERROR);
    for (auto& hdr : c.buffers.headers)
        EXPECT_EQ(hdr.dwFlags & (kr::WHDR_DONE | kr::WHDR_INQUEUE), kr::WHDR_DONE)
            << "done when the reset returns";
    for (size_t i = 0; i < 8; ++i) {
        auto m = c.next();
        ASSERT_TRUE(m);
        ASSERT_EQ(m->message, kr::MM_WIM_DATA);
        ASSERT_EQ(headerOf(*m), &c.buffers.headers[i]);
    }
    const uint32_t got = c.buffers.headers[0].dwBytesRecorded;
    EXPECT_GT(got, f.nAvgBytesPerSec / 10) << "0.4 s of capture left less than 0.1 s";
    EXPECT_LT(got, f.nAvgBytesPerSec);
    EXPECT_EQ(got % f.nBlockAlign, 0u);
    for (size_t i = 1; i < 8; ++i)
        EXPECT_EQ(c.buffers.headers[i].dwBytesRecorded, 0u);
    EXPECT_EQ(c.queue.pending(), 0u);

    c.buffers.unprepare(c.h);
    ASSERT_EQ(c.close(), kr::MMSYSERR_NOERROR);
    EXPECT_TRUE(c.expect(kr::MM_WIM_CLOSE));
}

TEST_F(WaveInTest, CloseFailsWhileBuffersAreQueuedAndHandlesDieWithTheClose) {
    const WAVEFORMATEX f = pcm(22050, 16, 1);
    Capture c(2, f.nAvgBytesPerSec);
    ASSERT_EQ(c.open(0, f), kr::MMSYSERR_NOERROR);
    WAVEHDR* headers = c.buffers.headers.data();
    EXPECT_EQ(kr::waveInAddBuffer(c.h, &headers[0], sizeof(WAVEHDR)), kr::WAVERR_UNPREPARED);
    c.buffers.prepareAndAdd(c.h);
    EXPECT_EQ(kr::waveInAddBuffer(c.h, &headers[1], sizeof(WAVEHDR)), kr::WAVERR_STILLPLAYING);

    EXPECT_EQ(c.close(), kr::WAVERR_STILLPLAYING);
    EXPECT_EQ(kr::waveInUnprepareHeader(c.h, &headers[0], sizeof(WAVEHDR)), kr::WAVERR_STILLPLAYING);
    // Still a working device.
    ASSERT_EQ(kr::waveInStart(c.h), kr::MMSYSERR_NOERROR);
    ASSERT_EQ(kr::waveInReset(c.h), kr::MMSYSERR_NOERROR);
    c.buffers.unprepare(c.h);
    ASSERT_EQ(c.close(), kr::MMSYSERR_NOERROR);

    std::vector<uint32_t> messages;
    while (auto m = c.next(200))
        messages.push_back(m->message);
    EXPECT_EQ(messages,
              (std::vector<uint32_t>{kr::MM_WIM_OPEN, kr::MM_WIM_DATA, kr::MM_WIM_DATA, kr::MM_WIM_CLOSE}));

    // A closed handle is refused, not used.
    EXPECT_EQ(kr::waveInClose(c.h), kr::MMSYSERR_INVALHANDLE);
    EXPECT_EQ(kr::waveInAddBuffer(c.h, &headers[0], sizeof(WAVEHDR)), kr::MMSYSERR_INVALHANDLE);
    EXPECT_EQ(kr::waveInReset(nullptr), kr::MMSYSERR_INVALHANDLE);
    EXPECT_EQ(kr::waveInGetDeviceError(c.h), kr::MMSYSERR_INVALHANDLE);
}

// The stream under a running capture goes away: its source is unloaded (the server then moves the
// stream elsewhere or kills it), or the stream itself is killed. Either ends as a lost device.
enum class Loss { SourceUnloaded, StreamKilled };

class WaveInLoss : public WaveInTest, public ::testing::WithParamInterface<Loss> {};

TEST_P(WaveInLoss, IsReportedAfterTheQueuedBuffersWithoutHanging) {
    ExtraDevice extra("kr_lost");
    ASSERT_FALSE(extra.sourceModule.empty());
    ASSERT_EQ(kr::waveInGetNumDevs(), 2u);
    const size_t threadsBefore = threadCount();
    const WAVEFORMATEX f = pcm(44100, 16, 2);
    {
        Player player("kr_lost_out", tone_);
        std::this_thread::sleep_for(500ms);
        Capture c(8, f.nAvgBytesPerSec / 4);
        ASSERT_EQ(c.open(1, f), kr::MMSYSERR_NOERROR);
        ASSERT_TRUE(c.expect(kr::MM_WIM_OPEN));
        c.buffers.prepareAndAdd(c.h);
        ASSERT_EQ(kr::waveInStart(c.h), kr::MMSYSERR_NOERROR);

        // Device 1 is the new source: it hears what plays into its sink.
        std::vector<uint8_t> heard;
        for (int i = 0; i < 3; ++i) {
            auto m = c.next();
            ASSERT_TRUE(m);
            ASSERT_EQ(m->message, kr::MM_WIM_DATA);
            WAVEHDR* hdr = headerOf(*m);
            heard.insert(heard.end(), hdr->lpData, hdr->lpData + hdr->dwBytesRecorded);
            ASSERT_EQ(kr::waveInAddBuffer(c.h, hdr, sizeof *hdr), kr::MMSYSERR_NOERROR);
        }
        EXPECT_GT(checkTone(channelSamples(heard, f, 0), f.nSamplesPerSec).rms, 0.2);

        if (GetParam() == Loss::SourceUnloaded) {
            extra.unloadSource();
        } else {
            const std::string ours = streamOn("kr_lost_in");
            ASSERT_FALSE(ours.empty());
            ASSERT_TRUE(killSourceOutput(static_cast<uint32_t>(std::stoul(ours))));
        }
        size_t returned = 0;
        std::optional<kr::ThreadMessage> lostMessage;
        while (auto m = c.next()) {
            ASSERT_LT(returned, 40u) << "capture goes on: the loss was not noticed";
            if (m->message == kr::MM_WIM_DEVICELOST) {
                lostMessage = m;
                break;
            }
            ASSERT_EQ(m->message, kr::MM_WIM_DATA);
            ++returned;
            WAVEHDR* hdr = headerOf(*m);
            // Re-queueing races the loss: before it the buffer is taken, after it refused.
            const kr::MMRESULT r = kr::waveInAddBuffer(c.h, hdr, sizeof *hdr);
            ASSERT_TRUE(r == kr::MMSYSERR_NOERROR || r == kr::MMSYSERR_NODRIVER) << r;
        }
        ASSERT_TRUE(lostMessage) << "the loss was not reported";
        EXPECT_EQ(lostMessage->lParam, kr::MMSYSERR_NODRIVER);
        EXPECT_GE(returned, 8u);
        for (auto& hdr : c.buffers.headers)
            EXPECT_EQ(hdr.dwFlags & kr::WHDR_INQUEUE, 0u) << "a buffer stayed queued on a lost device";

        EXPECT_EQ(kr::waveInGetDeviceError(c.h), kr::MMSYSERR_NODRIVER);
        EXPECT_EQ(kr::waveInAddBuffer(c.h, &c.buffers.headers[0], sizeof(WAVEHDR)), kr::MMSYSERR_NODRIVER);
        EXPECT_EQ(kr::waveInStart(c.h), kr::MMSYSERR_NODRIVER);
        EXPECT_EQ(kr::waveInReset(c.h), kr::MMSYSERR_NOERROR);
        c.buffers.unprepare(c.h);
        ASSERT_EQ(c.close(), kr::MMSYSERR_NOERROR);
        EXPECT_TRUE(c.expect(kr::MM_WIM_CLOSE));
    }
    EXPECT_EQ(settledThreadCount(threadsBefore), threadsBefore);
}

INSTANTIATE_TEST_SUITE_P(Ways, WaveInLoss, ::testing::Values(Loss::SourceUnloaded, Loss::StreamKilled));

// A stream the user moves to another source (a mixer, pavucontrol) is not a lost device: the
// capture follows it, and the old source going away afterwards does not end it.
TEST_F(WaveInTest, AStreamMovedByTheUserKeepsRecording) {
    auto extra = std::make_unique<ExtraDevice>("kr_moved");
    const WAVEFORMATEX f = pcm(44100, 16, 2);
    Capture c(8, f.nAvgBytesPerSec / 10);
    ASSERT_EQ(c.open(1, f), kr::MMSYSERR_NOERROR);
    c.buffers.prepareAndAdd(c.h);
    ASSERT_EQ(kr::waveInStart(c.h), kr::MMSYSERR_NOERROR);

    const std::string ours = streamOn("kr_moved_in");
    ASSERT_FALSE(ours.empty());
    run("pactl move-source-output " + ours + " kr_mic");
    std::this_thread::sleep_for(300ms);
    extra.reset();

    // Capture goes on, every buffer full, and no loss is reported.
    size_t full = 0;
    while (full < 15) {
        auto m = c.next();
        ASSERT_TRUE(m);
        ASSERT_NE(m->message, kr::MM_WIM_DEVICELOST);
        if (m->message != kr::MM_WIM_DATA)
            continue;
        WAVEHDR* hdr = headerOf(*m);
        EXPECT_EQ(hdr->dwBytesRecorded, hdr->dwBufferLength);
        ++full;
        ASSERT_EQ(kr::waveInAddBuffer(c.h, hdr, sizeof *hdr), kr::MMSYSERR_NOERROR);
    }
    EXPECT_EQ(kr::waveInGetDeviceError(c.h), kr::MMSYSERR_NOERROR);
    ASSERT_EQ(kr::waveInReset(c.h), kr::MMSYSERR_NOERROR);
    c.buffers.unprepare(c.h);
    EXPECT_EQ(c.close(), kr::MMSYSERR_NOERROR);
}

TEST_F(WaveInTest, LeavesNoThreadOrDescriptorBehind) {
    const WAVEFORMATEX f = pcm(44100, 16, 2);
    const WAVEFORMATEX bad = pcm(44100, 24, 2);
    // Warm up once: the first connection may load libraries and read configuration for good.
    kr::waveInGetNumDevs();
    const size_t threadsBefore = threadCount();
    const size_t fdsBefore = fdCount();

    for (int round = 0; round < 3; ++round) {
        Capture c(8, f.nAvgBytesPerSec / 4);
        ASSERT_EQ(c.open(0, f), kr::MMSYSERR_NOERROR);
        EXPECT_EQ(threadCount(), threadsBefore + 1) << "one thread per open device";
        EXPECT_GT(fdCount(), fdsBefore);
        c.buffers.prepareAndAdd(c.h);
        ASSERT_EQ(kr::waveInStart(c.h), kr::MMSYSERR_NOERROR);
        std::this_thread::sleep_for(100ms);
        ASSERT_EQ(kr::waveInReset(c.h), kr::MMSYSERR_NOERROR);
        c.buffers.unprepare(c.h);
        ASSERT_EQ(c.close(), kr::MMSYSERR_NOERROR);
        kr::HWAVEIN never = nullptr;
        EXPECT_EQ(kr::waveInOpen(&never, 0, &bad, c.queue.id(), 0, kr::CALLBACK_THREAD),
                  kr::WAVERR_BADFORMAT);
        EXPECT_EQ(kr::waveInOpen(&never, 5, &f, c.queue.id(), 0, kr::CALLBACK_THREAD),
                  kr::MMSYSERR_BADDEVICEID);
        EXPECT_EQ(kr::waveInQueryFormat(0, &f), kr::MMSYSERR_NOERROR);
    }
    EXPECT_EQ(settledThreadCount(threadsBefore), threadsBefore);
    EXPECT_EQ(fdCount(), fdsBefore);
}

} // namespace
