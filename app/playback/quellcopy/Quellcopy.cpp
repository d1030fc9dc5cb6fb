// Quellcopy SOURCE TARGET: copies one file to another path. When the target's folder cannot be
// written by this user, it runs itself again through pkexec (which asks for an administrator's
// password) and answers that run's result. The copy lands under a temporary name in the target's
// folder and is renamed when complete. Exit code 0 on success, 1 on a failed copy, 2 on wrong
// arguments, 126/127 when pkexec refused or is missing.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kElevatedFlag[] = "--elevated";

bool WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

int Copy(const std::string& source, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        std::fprintf(stderr, "Quellcopy: %s: %s\n", source.c_str(), std::strerror(errno));
        return 1;
    }
    const std::filesystem::path targetPath(target);
    std::string staged =
        (targetPath.parent_path() / ("." + targetPath.filename().string() + ".XXXXXX")).string();
    const int out = ::mkstemp(staged.data());
    if (out < 0) {
        std::fprintf(stderr, "Quellcopy: %s: %s\n", target.c_str(), std::strerror(errno));
        ::close(in);
        return 1;
    }
    struct stat status {};
    ::fstat(in, &status);
    ::fchmod(out, status.st_mode & 07777);
    std::vector<char> chunk(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!WriteAll(out, chunk.data(), static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    const int error = errno;
    ok = ok && ::fsync(out) == 0;
    ::close(out);
    ::close(in);
    if (ok && ::rename(staged.c_str(), target.c_str()) == 0)
        return 0;
    std::fprintf(stderr, "Quellcopy: %s: %s\n", target.c_str(), std::strerror(ok ? errno : error));
    ::unlink(staged.c_str());
    return 1;
}

bool FolderWritable(const std::string& target) {
    std::filesystem::path folder = std::filesystem::path(target).parent_path();
    if (folder.empty())
        folder = ".";
    return ::access(folder.c_str(), W_OK) == 0;
}

// Runs this program again through pkexec, with the paths as plain arguments (no shell).
int RunElevated(const std::string& self, const std::string& source, const std::string& target) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const char* argv[] = {"pkexec", self.c_str(), kElevatedFlag, source.c_str(), target.c_str(), nullptr};
        ::execvp("pkexec", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) < 0)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool elevated = !args.empty() && args.front() == kElevatedFlag;
    if (elevated)
        args.erase(args.begin());
    if (args.size() != 2 || args[0].empty() || args[1].empty()) {
        std::fprintf(stderr, "usage: Quellcopy SOURCE TARGET\n");
        return 2;
    }
    const std::string source = std::filesystem::absolute(args[0]).string();
    const std::string target = std::filesystem::absolute(args[1]).string();
    if (!elevated && !FolderWritable(target)) {
        std::error_code ignored;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
        return RunElevated(self, source, target);
    }
    return Copy(source, target);
}
