/*
 * Serves reads by offset from up to two sources joined end to end: a header held in memory and the
 * rest of a file on disk. Opening settles the layout once, as the header bytes, a descriptor, and
 * the offset and size of the tail. The playback set path loads the header first and then goes
 * through the same file opening as a plain name, which leaves the header empty. Reads use pread
 * and change no member, so they depend on no earlier read.
 */
#include "MediaInput.h"

#include "Mirvane.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace mirvane {
namespace {

// A set lists two paths; a header holds at most 16 KiB. Anything far larger is not ours.
constexpr uint64_t kMaxSetFileBytes = 64 * 1024;
constexpr uint64_t kMaxHeaderBytes = 1024 * 1024;

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    // Leaves -1 behind, so the destructor no longer closes the descriptor the caller now owns.
    int release() { return std::exchange(fd, -1); }
};

// Opens a regular file for reading; a FIFO or device could block or never end.
int32_t OpenRegularFile(const std::string& path, Fd& file, uint64_t& size) {
    // O_NONBLOCK lets the open of a FIFO return at once, so the fstat check below gets to reject
    // it.
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0)
        return MIRVANE_ERROR_OPEN_STREAM;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return MIRVANE_ERROR_OPEN_STREAM;
    size = static_cast<uint64_t>(st.st_size);
    return MIRVANE_OK;
}

bool ReadWhole(int fd, uint64_t size, std::vector<uint8_t>& bytes) {
    bytes.resize(size);
    uint64_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero here means the file ended before the size measured at opening, so a partial text or
        // header is never accepted.
        if (n <= 0)
            return false;
        done += static_cast<uint64_t>(n);
    }
    return true;
}

std::vector<std::string> SplitLines(const std::vector<uint8_t>& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const uint8_t c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(std::move(line));
            // A moved-from string has unspecified contents, so it is emptied before the next line
            // is collected.
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

// A relative path is taken from the set's own folder: "a.wma" listed in "/rec/x.plst" gives
// "/rec/a.wma".
std::string ResolveBeside(const std::string& path, const std::string& setPath) {
    const std::filesystem::path p(path);
    if (p.is_absolute())
        return path;
    return (std::filesystem::path(setPath).parent_path() / p).string();
}

} // namespace

int32_t MediaInput::Open(const std::string& name, std::unique_ptr<MediaInput>& out) {
    std::unique_ptr<MediaInput> input(new MediaInput);
    const int32_t code =
        !name.empty() && name.front() == '@' ? input->openPlaybackSet(name.substr(1)) : input->openFile(name);
    // On failure `out` stays untouched and the half-built input is destroyed here.
    if (code == MIRVANE_OK)
        out = std::move(input);
    return code;
}

MediaInput::~MediaInput() {
    if (fd_ >= 0)
        ::close(fd_);
}

int32_t MediaInput::openFile(const std::string& path) {
    Fd file;
    uint64_t fileSize = 0;
    if (const int32_t code = OpenRegularFile(path, file, fileSize); code != MIRVANE_OK)
        return code;
    // An empty header makes the whole file the tail. A file shorter than the header gives a tail
    // of 0 bytes instead of a wrapped size.
    tailOffset_ = std::min<uint64_t>(header_.size(), fileSize);
    tailSize_ = fileSize - tailOffset_;
    fd_ = file.release();
    path_ = path;
    return MIRVANE_OK;
}

// The set's first line names the recording's final header, the next line the recording. When
// the header file is gone the recording is read as it stands.
int32_t MediaInput::openPlaybackSet(const std::string& setPath) {
    Fd setFile;
    uint64_t setSize = 0;
    if (const int32_t code = OpenRegularFile(setPath, setFile, setSize); code != MIRVANE_OK)
        return code;
    std::vector<uint8_t> text;
    if (setSize > kMaxSetFileBytes || !ReadWhole(setFile.fd, setSize, text))
        return MIRVANE_ERROR_INVALID_FORMAT;
    std::vector<std::string> lines = SplitLines(text);
    // Blank lines don't count, so the two paths may have gaps between them.
    std::erase_if(lines, [](const std::string& l) { return l.empty(); });
    if (lines.size() < 2)
        return MIRVANE_ERROR_INVALID_FORMAT;
    const std::string headerPath = ResolveBeside(lines[0], setPath);
    const std::string recordingPath = ResolveBeside(lines[1], setPath);

    std::error_code noHeader;
    if (std::filesystem::exists(headerPath, noHeader)) {
        Fd headerFile;
        uint64_t headerSize = 0;
        if (const int32_t code = OpenRegularFile(headerPath, headerFile, headerSize); code != MIRVANE_OK)
            return code;
        if (headerSize > kMaxHeaderBytes || !ReadWhole(headerFile.fd, headerSize, header_))
            return MIRVANE_ERROR_INVALID_FORMAT;
    }
    // Must come after the header is loaded, because openFile derives the tail from the header's
    // length.
    return openFile(recordingPath);
}

int64_t MediaInput::readAt(uint64_t offset, uint8_t* buffer, size_t size) const {
    size_t done = 0;
    if (offset < header_.size()) {
        done = static_cast<size_t>(std::min<uint64_t>(size, header_.size() - offset));
        std::memcpy(buffer, header_.data() + offset, done);
    }
    // With a 5000-byte header, 3000 bytes at offset 4000 take 1000 from the header; tailPos is
    // then 0 and 2000 come from file offset 5000. If the header alone fills the request, this
    // subtraction can wrap, so `done < size` is tested before tailPos is used.
    const uint64_t tailPos = offset + done - header_.size();
    if (done < size && tailPos < tailSize_) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, tailSize_ - tailPos));
        ssize_t n;
        do {
            n = ::pread(fd_, buffer + done, want, static_cast<off_t>(tailOffset_ + tailPos));
        } while (n < 0 && errno == EINTR);
        // A failed tail read fails the whole call, even when header bytes were already copied.
        if (n < 0)
            return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

} // namespace mirvane
