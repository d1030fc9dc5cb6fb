#include "WaveReader.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace brekkon {
namespace {

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The size a data chunk past 4 GiB carries: the largest the field holds, meaning "up to the end
// of the file".
constexpr uint32_t kSizeToTheEnd = 0xFFFFFFFF;

} // namespace

bool WaveReader::open(const char* path) {
    file_.reset(std::fopen(path, "rb"));
    if (!file_)
        return false;
    struct stat info {};
    if (fstat(fileno(file_.get()), &info) != 0)
        return false;
    const auto fileSize = static_cast<uint64_t>(info.st_size);
    uint8_t riff[12];
    if (std::fread(riff, 1, sizeof riff, file_.get()) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    uint64_t position = sizeof riff;
    uint8_t chunk[8];
    while (std::fread(chunk, 1, sizeof chunk, file_.get()) == sizeof chunk) {
        position += sizeof chunk;
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t raw[sizeof(WAVEFORMATEX)] = {};
            const size_t wanted = std::min<size_t>(size, sizeof raw);
            if (size < 16 || std::fread(raw, 1, wanted, file_.get()) != wanted)
                return false;
            std::memcpy(&format_, raw, sizeof format_);
            haveFormat = true;
            position += wanted;
            const uint64_t skip = size - wanted + (size & 1);
            if (std::fseek(file_.get(), static_cast<long>(skip), SEEK_CUR) != 0)
                return false;
            position += skip;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return false;
            // A recording cut short (a crash, a rolling segment) keeps a size of 0 or one past
            // the end, one past 4 GiB 0xFFFFFFFF: take what the file holds.
            const uint64_t available = fileSize - position;
            dataBytes_ = (size == 0 || size == kSizeToTheEnd || size > available) ? available : size;
            remaining_ = dataBytes_;
            return true;
        } else {
            const uint64_t skip = uint64_t(size) + (size & 1);
            if (std::fseek(file_.get(), static_cast<long>(skip), SEEK_CUR) != 0)
                return false;
            position += skip;
        }
    }
    return false;
}

size_t WaveReader::read(uint8_t* out, size_t capacity) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(capacity, remaining_));
    const size_t got = std::fread(out, 1, wanted, file_.get());
    if (got != wanted)
        failed_ = true;
    remaining_ -= got;
    return got;
}

} // namespace brekkon
