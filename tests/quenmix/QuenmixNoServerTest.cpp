// The mixer without a sound server: from the start, and when its server dies under the watcher.
// A process of its own, so that the mixer starts with nothing selected; the dying server is a
// private daemon of this test, never the test sound server other suites share.
#include "Quenmix.h"

#include "PulseDevices.h"
#include "TestSoundDevices.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value goes into a `std::string` before `set()` runs, because `setenv` may
        // invalidate the pointer `getenv` returned. An empty optional means the variable did not
        // exist, which differs from an empty value.
        if (const char* old = std::getenv(name))
            old_ = old;
        set(value);
    }
    // Puts back the earlier value, or removes the variable again if it was unset, so a later test
    // in this process sees the environment it would have seen without this object.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // The final 1 lets `setenv` overwrite. The method may be called again later, as the first test
    // does; `old_` still holds the value from before the object, so restoring is unaffected.
    void set(const std::string& value) { setenv(name_, value.c_str(), 1); }

  private:
    // Just the pointer is kept, so the name must outlive the object; the tests here pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// A PulseAudio daemon of this test alone with one output and one input, which the test can kill.
class PrivateSoundServer {
  public:
    // Prepares a directory and a startup script, then spawns the daemon and returns without
    // waiting for it. Callers must point PULSE_SERVER at `address()` and call `ready()` before
    // they use it.
    PrivateSoundServer() {
        // `mkdtemp` replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/kr-private-sound.XXXXXX";
        dir_ = mkdtemp(pattern);
        fs::create_directories(dir_ / "pulse");
        fs::create_directories(dir_ / "state");
        address_ = "unix:" + (dir_ / "pulse" / "native").string();
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before the daemon is started to read it. The sink is loaded first because the
        // input remaps that sink's monitor.
        std::ofstream(dir_ / "server.pa")
            << "load-module module-native-protocol-unix socket=" << (dir_ / "pulse" / "native").string()
            << " auth-anonymous=1\n"
            << "load-module module-null-sink sink_name=np_out\n"
            << "load-module module-remap-source source_name=np_in master=np_out.monitor\n";

        // The daemon gets this list as its whole environment. It does not inherit the PULSE_SERVER
        // the test has set, and its runtime, state and cookie paths stay inside the private
        // directory.
        std::vector<std::string> env{
            "XDG_RUNTIME_DIR=" + dir_.string(),
            "PULSE_RUNTIME_PATH=" + (dir_ / "pulse").string(),
            "PULSE_STATE_PATH=" + (dir_ / "state").string(),
            "PULSE_COOKIE=" + (dir_ / "cookie").string(),
            "HOME=" + dir_.string(),
            "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
        // With `-n` and `-F` the daemon loads just the script above. Staying in the foreground
        // makes the spawned pid the daemon's own, which `kill()` relies on, and the idle time of
        // -1 keeps it alive without clients.
        std::vector<std::string> args{"pulseaudio",
                                      "-n",
                                      "-F",
                                      (dir_ / "server.pa").string(),
                                      "--daemonize=no",
                                      "--exit-idle-time=-1",
                                      "--disallow-exit",
                                      "--use-pid-file=no",
                                      "--system=no",
                                      "--log-target=file:" + (dir_ / "daemon.log").string()};
        // Builds the null-terminated pointer array that the spawn call expects. The pointers lead
        // into the strings' own buffers, so `args` and `env` must stay alive and unchanged until
        // the spawn has returned.
        auto pointers = [](std::vector<std::string>& strings) {
            std::vector<char*> p;
            for (std::string& s : strings)
                p.push_back(s.data());
            p.push_back(nullptr);
            return p;
        };
        auto argv = pointers(args);
        auto envp = pointers(env);
        // `posix_spawnp` reports failure through its return value and may leave the pid
        // unspecified. Setting it to -1 makes `ready()` return false at once and `kill()` do
        // nothing.
        if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
    }
    // The daemon has to be dead before its directory is deleted, or it could still write there.
    // The `error_code` overload keeps a failed removal from throwing out of the destructor.
    ~PrivateSoundServer() {
        kill();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const std::string& address() const { return address_; }
    // Waits until the daemon answers (with PULSE_SERVER pointing at it).
    bool ready() const {
        // Sleeps 100 ms after each failed query, so 100 failures add up to 10 s of sleep plus the
        // time of the queries themselves.
        for (int i = 0; i < 100 && pid_ > 0; ++i) {
            if (kr::pulse::QueryDevices(500))
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // SIGKILL gives the daemon no chance to say goodbye to its clients. `waitpid` then reaps it,
    // so it is gone when this returns, and resetting the pid makes the destructor's second call
    // harmless even if the number is reused.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    fs::path dir_;
    std::string address_;
    // -1 stands for no process. It must not reach `::kill`, where -1 addresses every process the
    // user may signal, hence the `pid_ > 0` tests.
    pid_t pid_ = -1;
};

// Drops what it is told; this file checks return codes and the watcher thread's lifetime, not the
// notifications.
class Receiver : public quenmix::MixerCallbackTarget {
  public:
    void postMixerNotification(int32_t, int32_t) override {}
};

// Holds the call as a function rather than its result, so that the time it takes can be measured
// when it runs.
struct Call {
    const char* name;
    std::function<int32_t()> run;
    int32_t expected;
};

// Every call answers its code, and answers it at once: nothing waits for a server that is not there.
void ExpectAnswers(const std::vector<Call>& calls) {
    for (const Call& call : calls) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(call.run(), call.expected) << call.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << call.name << " hangs";
    }
}

// These buffers live at namespace scope because the lambdas below run after the functions that
// build them have returned; locals captured by reference would be dangling by then.
uint32_t volumes[2] = {1000, 1000};
uint32_t maximum = 0;
char name[quenmix::kServerSourceNameBytes];
int32_t number = 0;

// The calls whose answers do not depend on what was selected before the server went away.
std::vector<Call> SelectionIndependentCalls() {
    // Without a server the two counts are a plain 0, while selecting fails with a server code even
    // for -1, the default device. The boolean query is turned into 1 or 0 to fit `Call`.
    return {
        {"GetNumberOfInputDevices", [] { return quenmix::GetNumberOfInputDevices(); }, 0},
        {"GetNumberOfOutputDevices", [] { return quenmix::GetNumberOfOutputDevices(); }, 0},
        {"SelectInputDevice(0)", [] { return quenmix::SelectInputDevice(0); },
         quenmix::kQuenmixInputServerUnavailable},
        {"SelectInputDevice(-1)", [] { return quenmix::SelectInputDevice(-1); },
         quenmix::kQuenmixInputServerUnavailable},
        {"SelectOutputDevice(0)", [] { return quenmix::SelectOutputDevice(0); },
         quenmix::kQuenmixOutputServerUnavailable},
        {"SelectOutputDevice(-1)", [] { return quenmix::SelectOutputDevice(-1); },
         quenmix::kQuenmixOutputServerUnavailable},
        {"IsCurrentInputSourceSelected", [] { return quenmix::IsCurrentInputSourceSelected(0) ? 1 : 0; }, 0},
        {"CreateVMMixCallbackThread", [] { return quenmix::CreateVMMixCallbackThread(); },
         quenmix::kQuenmixWatcherNotStarted},
        {"CaptureSourceName", [] { return QuenmixCaptureSourceName(0, name); },
         quenmix::kQuenmixInputServerUnavailable},
        {"GetDeviceSourceDescription", [] { return quenmix::GetDeviceSourceDescription(0, 0, name); },
         quenmix::kQuenmixInputServerUnavailable},
    };
}

// The calls on the selected devices, answering `input` and `output` codes.
std::vector<Call> DeviceCalls(int32_t input, int32_t output, int32_t inputBounds, int32_t outputBounds) {
    // The volume bounds have expected codes of their own because they part from the other calls
    // once a device is selected: they then succeed without a server.
    return {
        {"GetNumberOfInputSources (and a count of 0)",
         [] {
             // The count starts at 5, so a call that leaves it untouched is caught: the lambda
             // then returns -1 in place of the mixer's code.
             number = 5;
             const int32_t result = quenmix::GetNumberOfInputSources(&number);
             return number == 0 ? result : -1;
         },
         input},
        {"GetInputSourceDescription", [] { return quenmix::GetInputSourceDescription(0, name); }, input},
        {"SelectInputSource", [] { return quenmix::SelectInputSource(0); }, input},
        {"GetMicrophoneSourceIndex", [] { return quenmix::GetMicrophoneSourceIndex(&number); }, input},
        {"GetCurrentInputVolSetting", [] { return quenmix::GetCurrentInputVolSetting(2, volumes); }, input},
        {"SetCurrentInputVolSetting", [] { return quenmix::SetCurrentInputVolSetting(1, volumes); }, input},
        {"GetCurrentOutputVolSetting", [] { return quenmix::GetCurrentOutputVolSetting(2, volumes); },
         output},
        {"SetCurrentOutputVolSetting", [] { return quenmix::SetCurrentOutputVolSetting(1, volumes); },
         output},
        {"GetInputVolumeBounds", [] { return quenmix::GetInputVolumeBounds(nullptr, &maximum); },
         inputBounds},
        {"GetOutputVolumeBounds", [] { return quenmix::GetOutputVolumeBounds(nullptr, &maximum); },
         outputBounds},
    };
}

TEST(QuenmixWithoutServer, EveryCallAnswersItsCodeAndTheWatcherEndsWithItsServer) {
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/kr-no-sound-server");

    // No server from the start: nothing can be selected.
    ExpectAnswers(SelectionIndependentCalls());
    // With nothing selected, the input bounds give the same code as the other input calls, but the
    // output bounds have a separate one.
    ExpectAnswers(DeviceCalls(quenmix::kQuenmixNoInputSelected, quenmix::kQuenmixNoOutputSelected,
                              quenmix::kQuenmixNoInputSelected, quenmix::kQuenmixOutputBoundsUnavailable));

    // A server that dies while the watcher runs.
    PrivateSoundServer privateServer;
    // The variable must change before `ready()`, whose queries go to the server that PULSE_SERVER
    // names.
    server.set(privateServer.address());
    ASSERT_TRUE(privateServer.ready()) << "the private sound server did not start";
    ASSERT_EQ(quenmix::SelectInputDevice(0), quenmix::kQuenmixOk);
    ASSERT_EQ(quenmix::SelectOutputDevice(0), quenmix::kQuenmixOk);
    Receiver receiver;
    quenmix::SetVMMixCallbackWindow(&receiver);
    // Taken before the watcher starts, this is the baseline for one extra thread while it runs and
    // none after its server dies.
    const size_t threads = kr::test::ThreadCount();
    ASSERT_EQ(quenmix::CreateVMMixCallbackThread(), quenmix::kQuenmixOk);
    EXPECT_EQ(kr::test::ThreadCount(), threads + 1);

    privateServer.kill();
    // Gives the watcher up to 5 s to notice the lost connection and end by itself; no stop call is
    // made before the count is checked.
    for (int i = 0; i < 50 && kr::test::ThreadCount() > threads; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(kr::test::ThreadCount(), threads) << "the watcher outlived its server";

    // The devices stay selected, but every call that needs the server says it is gone; the volume
    // range does not need one.
    ExpectAnswers(SelectionIndependentCalls());
    ExpectAnswers(DeviceCalls(quenmix::kQuenmixInputServerUnavailable,
                              quenmix::kQuenmixOutputServerUnavailable, quenmix::kQuenmixOk,
                              quenmix::kQuenmixOk));
    // Stopping must also work when the thread has already ended. The target is cleared while
    // `receiver` still exists, so the mixer keeps no pointer to a dead local.
    quenmix::StopVMMixCallbackThread();
    quenmix::SetVMMixCallbackWindow(nullptr);
    EXPECT_EQ(kr::test::ThreadCount(), threads);
}

// A socket that takes connections and never says a word: a server that hangs.
class SilentServer {
  public:
    SilentServer() {
        char pattern[] = "/tmp/kr-silent-sound.XXXXXX";
        dir_ = mkdtemp(pattern);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dir_ / "native").string();
        // `copy` writes no terminator. The limit leaves the last byte of the zero-initialised
        // array alone, so the path stays null-terminated.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        // The kernel completes connections into the listen backlog without any `accept`, so a
        // client connects successfully and then waits for a reply that does not come.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 64) != 0)
            ADD_FAILURE() << "cannot listen on " << path;
        address_ = "unix:" + path;
    }
    ~SilentServer() {
        close(fd_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const std::string& address() const { return address_; }

  private:
    fs::path dir_;
    std::string address_;
    int fd_ = -1;
};

TEST(QuenmixWithoutServer, AServerThatNeverAnswersCostsABoundedWait) {
    // Declared before `server`, so it is destroyed after it: the variable is restored first, then
    // the socket disappears.
    SilentServer silent;
    ScopedEnv server("PULSE_SERVER", silent.address());
    // The limit is 6 s here against 3 s in `ExpectAnswers`, because the connection succeeds and
    // each call has to run out its own wait before it can answer.
    for (const Call& call : std::vector<Call>{
             {"GetNumberOfInputDevices", [] { return quenmix::GetNumberOfInputDevices(); }, 0},
             {"SelectInputDevice", [] { return quenmix::SelectInputDevice(0); },
              quenmix::kQuenmixInputServerUnavailable},
             {"CreateVMMixCallbackThread", [] { return quenmix::CreateVMMixCallbackThread(); },
              quenmix::kQuenmixWatcherNotStarted},
         }) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(call.run(), call.expected) << call.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 6s) << call.name << " waits without end";
    }
}

} // namespace
