/*
 * Writes the trace lines and the exception log, whose targets are file-scope objects set up at
 * load, so a later change of folder or environment does not move them. Trace formats into a stack
 * buffer and takes the sink's mutex only for the write. LogException takes no lock: it appends
 * each text with a single write call.
 */
#include "EngineLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace kr::engine {
namespace {

std::string CurrentFolderLogPath() {
    std::error_code ec;
    // On failure this overload yields an empty path, and the log path becomes "/VMREENGEX.LOG".
    std::string folder = std::filesystem::current_path(ec).string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + "VMREENGEX.LOG";
}

std::string HostProgramName() {
    std::error_code ec;
    std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    return exe.empty() ? std::string(program_invocation_name) : exe;
}

struct TraceSink {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::string program;

    TraceSink() {
        const char* target = std::getenv("OSTINENG_TRACE");
        if (!target || !*target)
            return;
        program = HostProgramName();
        file = std::string(target) == "stderr" ? stderr : std::fopen(target, "ae");
        // Line buffering hands each finished line to the system at once; it must be set before the
        // first write to the stream.
        if (file && file != stderr)
            std::setvbuf(file, nullptr, _IOLBF, 0);
    }
    ~TraceSink() {
        if (file && file != stderr)
            std::fclose(file);
    }
};

// Both are fixed when the library is loaded, as the log file's place must be.
const std::string gLogFilePath = CurrentFolderLogPath();
TraceSink gTrace;

}  // namespace

void Trace(const char* format, ...) {
    if (!gTrace.file)
        return;
    // vsnprintf cuts a longer text to 1023 bytes and still terminates it.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard lock(gTrace.mutex);
    std::fprintf(gTrace.file, "%s: %s\n", gTrace.program.c_str(), text);
}

void LogException(const char* text) {
    // Opened for each entry and written through, so that the text survives whatever follows.
    int fd = ::open(gLogFilePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_DSYNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::string_view line(text);
    [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

const std::string& LogFilePath() { return gLogFilePath; }

}  // namespace kr::engine
