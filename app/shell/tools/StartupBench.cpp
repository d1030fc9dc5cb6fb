// Measures how long a desktop program takes from exec to its first windows on an X display:
// the splash window (window type _NET_WM_WINDOW_TYPE_SPLASH) and the main window (the first
// mapped window of the normal type; a dialog, such as a start-up message, is reported). Each run starts the
// program, waits for its main window, ends it with SIGTERM and waits for it; the median of the runs is
// printed. Usage: kr_startup_bench <runs> <program> [arguments...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGiveUpAfter = std::chrono::seconds(30);
constexpr auto kSettle = std::chrono::milliseconds(300);

struct Run {
    std::optional<double> splashMs;
    std::optional<double> mainMs;
    std::string mainName;
};

enum class Kind { Splash, Main, Other, Untyped };

// By the window type the program gave the window: the splash, a normal top-level window, anything
// else (a dialog: a start-up message, say), or none (a toolkit's helper window, not the user's).
Kind KindOf(Display* display, Window window) {
    static const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    static const Atom splash = XInternAtom(display, "_NET_WM_WINDOW_TYPE_SPLASH", False);
    static const Atom normal = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, type, 0, 16, False, XA_ATOM, &actualType, &format, &count, &after,
                           &data) != Success ||
        !data)
        return Kind::Untyped;
    const auto* types = reinterpret_cast<const Atom*>(data);
    const Atom first = count > 0 ? types[0] : None;
    XFree(data);
    if (first == None)
        return Kind::Untyped;
    if (first == splash)
        return Kind::Splash;
    return first == normal ? Kind::Main : Kind::Other;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Describe(Display* display, Window window, double at, const char* what) {
    if (!std::getenv("KR_BENCH_VERBOSE"))
        return;
    char* name = nullptr;
    XFetchName(display, window, &name);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    std::fprintf(stderr, "%.0f ms: %s 0x%lx %dx%d \"%s\"\n", at, what, window, attributes.width,
                 attributes.height, name ? name : "");
    if (name)
        XFree(name);
}

// Windows may vanish between an event and a question about them: such errors are expected.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

Run MeasureOnce(Display* display, char** command) {
    Run run;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    // The main window counts once it has stayed mapped a moment: a toolkit may map a window and
    // replace it at once (a native window made again after a change of its flags).
    Window mainWindow = None;
    Clock::time_point mappedAt;
    while (Clock::now() - start < kGiveUpAfter) {
        if (mainWindow != None && Clock::now() - mappedAt >= kSettle)
            break;
        if (!XPending(display) && poll(&connection, 1, 20) <= 0)
            continue;
        XEvent event;
        XNextEvent(display, &event);
        const double at = MsSince(start);
        const bool mainGone = (event.type == UnmapNotify && event.xunmap.window == mainWindow) ||
                              (event.type == DestroyNotify && event.xdestroywindow.window == mainWindow);
        if (mainWindow != None && mainGone) {
            Describe(display, mainWindow, at, "gone");
            mainWindow = None;
            run.mainMs.reset();
            continue;
        }
        if (event.type != MapNotify || event.xmap.override_redirect)
            continue;
        Describe(display, event.xmap.window, at, "mapped");
        switch (KindOf(display, event.xmap.window)) {
        case Kind::Splash:
            if (!run.splashMs)
                run.splashMs = at;
            break;
        case Kind::Main:
            if (mainWindow == None) {
                run.mainMs = at;
                mainWindow = event.xmap.window;
                mappedAt = Clock::now();
            }
            break;
        case Kind::Other:
            std::fprintf(stderr, "a dialog came up at %.0f ms instead of the main window\n", at);
            break;
        case Kind::Untyped:
            break;
        }
    }
    if (mainWindow != None) {
        char* name = nullptr;
        XFetchName(display, mainWindow, &name);
        run.mainName = name ? name : "";
        if (name)
            XFree(name);
    }
    kill(child, SIGTERM);
    for (int waited = 0; waited < 100 && waitpid(child, nullptr, WNOHANG) == 0; ++waited)
        usleep(100000);
    if (waitpid(child, nullptr, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    // Drop what the ending program left in the queue.
    XSync(display, False);
    while (XPending(display)) {
        XEvent stale;
        XNextEvent(display, &stale);
    }
    return run;
}

std::string Median(std::vector<double> values) {
    if (values.empty())
        return "-";
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    const double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", median / 1000.0);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <runs> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    std::vector<double> splash;
    std::vector<double> main;
    for (int i = 0; i < runs; ++i) {
        const Run run = MeasureOnce(display, argv + 2);
        if (run.splashMs)
            splash.push_back(*run.splashMs);
        if (run.mainMs)
            main.push_back(*run.mainMs);
        std::printf("run %2d: splash %8s  main window %8s  \"%s\"\n", i + 1,
                    run.splashMs ? std::to_string(int(*run.splashMs)).append(" ms").c_str() : "-",
                    run.mainMs ? std::to_string(int(*run.mainMs)).append(" ms").c_str() : "-",
                    run.mainName.c_str());
    }
    std::printf("%s: median of %d runs: exec -> splash %s, exec -> main window %s\n", argv[2], runs,
                Median(splash).c_str(), Median(main).c_str());
    XCloseDisplay(display);
    return main.empty() ? 1 : 0;
}
