/*
 * Builds a complete file from a separately stored header and a recording whose first bytes are a
 * provisional header of the same length. The result goes to a temporary path: first the whole
 * header file, then the recording from that length onwards. Both inputs are only read, and putting
 * the result in place is left to the caller. Any failure, exceptions included, ends in false and
 * the removal of the temporary file.
 */
#include "WmaHeaderMerge.h"

#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace {

constexpr size_t kChunkBytes = 102400;
// The same limit as BREKKON_MAX_HEADER_LENGTH; a larger file is not taken for a header.
constexpr std::uintmax_t kMaxHeaderBytes = 16384;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Copies `count` bytes; any short read or write fails the copy.
bool copyBytes(std::FILE* from, std::FILE* to, std::uintmax_t count, std::vector<char>& buffer) {
    while (count > 0) {
        // The last block is cut to what remains: 250000 bytes go as 102400, 102400 and 45200. The
        // buffer must not be empty, or the loop would never end.
        const size_t n = count < buffer.size() ? static_cast<size_t>(count) : buffer.size();
        if (std::fread(buffer.data(), 1, n, from) != n || std::fwrite(buffer.data(), 1, n, to) != n)
            return false;
        count -= n;
    }
    return true;
}

bool merge(const std::filesystem::path& headerPath, const std::filesystem::path& recordingPath,
           const std::filesystem::path& tempPath) {
    std::error_code error;
    const std::uintmax_t headerBytes = std::filesystem::file_size(headerPath, error);
    if (error || headerBytes == 0 || headerBytes > kMaxHeaderBytes)
        return false;
    const std::uintmax_t recordingBytes = std::filesystem::file_size(recordingPath, error);
    // An empty recording is accepted and yields just the header. One shorter than the header
    // cannot contain the part to be replaced.
    if (error || (recordingBytes > 0 && recordingBytes < headerBytes))
        return false;
    File header(std::fopen(headerPath.c_str(), "rb"));
    File recording(std::fopen(recordingPath.c_str(), "rb"));
    File merged(std::fopen(tempPath.c_str(), "wb"));
    if (!header || !recording || !merged)
        return false;
    // Small files get a small buffer. headerBytes is above 0 here, so the size is at least 1.
    std::vector<char> buffer(static_cast<size_t>(std::min<std::uintmax_t>(kChunkBytes, std::max(recordingBytes, headerBytes))));
    if (!copyBytes(header.get(), merged.get(), headerBytes, buffer))
        return false;
    if (recordingBytes > 0) {
        if (std::fseek(recording.get(), static_cast<long>(headerBytes), SEEK_SET) != 0 ||
            !copyBytes(recording.get(), merged.get(), recordingBytes - headerBytes, buffer))
            return false;
    }
    // Closed by hand because fclose flushes the last buffered bytes and may fail doing so;
    // FileCloser would discard that result.
    return std::fclose(merged.release()) == 0;
}

} // namespace

bool MergeHeader(const std::filesystem::path& headerPath, const std::filesystem::path& recordingPath,
                 const std::filesystem::path& tempPath) {
    bool merged = false;
    try {
        merged = merge(headerPath, recordingPath, tempPath);
    } catch (...) {
        merged = false;
    }
    // merge has returned by now, so its file handles are closed before the removal. A failed
    // removal does not change the result.
    if (!merged) {
        std::error_code ignored;
        std::filesystem::remove(tempPath, ignored);
    }
    return merged;
}
