/*
 * Reads the format, data range and duration of a RIFF/WAVE file, and writes 16-bit PCM files
 * behind a fixed 46-byte header. Reading keeps no state: the chunk walk fills a WaveInfo, and the
 * duration is computed from it last. Writing goes create, write, finish on one writer: samples
 * gather in a memory buffer that begins with a provisional header, the buffer goes to the file as
 * it fills, and finish rewrites the header in place once the data size is known. Until finish
 * succeeds, a set path_ marks the output as one to delete, which is how discard and the destructor
 * remove partial files.
 */
#include "WaveFile.h"

#include "MediaInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

namespace mirvane {
namespace {

// Header fields and samples move between memory and file without byte swapping, so a big-endian
// build would read and write wrong values.
static_assert(std::endian::native == std::endian::little, "WAVE files are little-endian");

constexpr size_t kWriteBufferBytes = 1 << 20;
// The size our recorder (and other writers) put in a chunk that grew past 4 GiB: the largest the
// field holds, meaning "up to the end of the file".
constexpr uint32_t kSizeToTheEnd = 0xFFFFFFFF;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatALaw = 6;
constexpr uint16_t kFormatMuLaw = 7;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// A short read counts as a failure too, so callers don't parse a partly filled buffer.
bool ReadExactly(const MediaInput& file, uint64_t offset, void* buffer, size_t size) {
    return file.readAt(offset, static_cast<uint8_t*>(buffer), size) == static_cast<int64_t>(size);
}

uint32_t Le32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Formats in which one block is one sample frame, so that blocks divided by the sample rate give
// the time. Other tags are timed by their average byte rate.
bool FramesCountTime(uint16_t tag) {
    return tag == kFormatPcm || tag == kFormatFloat || tag == kFormatALaw || tag == kFormatMuLaw ||
           tag == kFormatExtensible;
}

int32_t ComputeLength(WaveInfo& info) {
    const MirvaneWaveFormat& f = info.format;
    if (f.nChannels == 0 || f.nSamplesPerSec == 0 || f.nBlockAlign == 0)
        return MIRVANE_ERROR_INVALID_FORMAT;
    if (FramesCountTime(f.wFormatTag)) {
        // The division drops a trailing partial block. With 4-byte blocks at 44100 Hz, 176402
        // bytes are 44100 frames, so 1000 ms.
        const uint64_t frames = info.dataBytes / f.nBlockAlign;
        info.lengthMs = DivideRoundingHalfEven(frames * 1000, f.nSamplesPerSec);
    } else {
        if (f.nAvgBytesPerSec == 0)
            return MIRVANE_ERROR_INVALID_FORMAT;
        info.lengthMs = DivideRoundingHalfEven(info.dataBytes * 1000, f.nAvgBytesPerSec);
    }
    return MIRVANE_OK;
}

} // namespace

// The denominator must not be zero; ComputeLength checks its divisors first. 5 / 2 has quotient 2
// and twice the remainder equal to 2, a tie, and stays at the even 2; 7 / 2 ties at the odd 3 and
// goes up to 4.
uint64_t DivideRoundingHalfEven(uint64_t numerator, uint64_t denominator) {
    const uint64_t quotient = numerator / denominator;
    const uint64_t remainder = numerator % denominator;
    const uint64_t twice = remainder * 2;
    if (twice > denominator || (twice == denominator && (quotient & 1) != 0))
        return quotient + 1;
    return quotient;
}

// Walks the chunks. A data size of 0 or one running past the end of the file (a recording
// still being written, or cut short by a crash) means: up to the end of the file; so does
// 0xFFFFFFFF, the size of a data chunk past 4 GiB.
int32_t ReadWaveInfo(const std::string& path, WaveInfo& info) {
    std::unique_ptr<MediaInput> input;
    if (const int32_t code = MediaInput::Open(path, input); code != MIRVANE_OK)
        return code;
    const MediaInput& file = *input;
    const uint64_t fileSize = file.size();

    std::array<uint8_t, 12> riff{};
    if (!ReadExactly(file, 0, riff.data(), riff.size()) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        return MIRVANE_ERROR_INVALID_FORMAT;

    bool haveFormat = false;
    bool haveData = false;
    uint64_t offset = 12;
    // Chunks may come in either order; the walk ends once both are known or no complete 8-byte
    // chunk header is left.
    while (offset + 8 <= fileSize && !(haveFormat && haveData)) {
        std::array<uint8_t, 8> chunk{};
        if (!ReadExactly(file, offset, chunk.data(), chunk.size()))
            return MIRVANE_ERROR_INVALID_FORMAT;
        const uint32_t size = Le32(chunk.data() + 4);
        const uint64_t body = offset + 8;
        if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
            if (size < 16)
                return MIRVANE_ERROR_INVALID_FORMAT;
            // A chunk of 16 or 17 bytes fills only the first 16 bytes of the struct, so clearing
            // it first leaves the last two at zero.
            info.format = {};
            if (!ReadExactly(file, body, &info.format, size < 18 ? 16 : 18))
                return MIRVANE_ERROR_INVALID_FORMAT;
            haveFormat = true;
        } else if (std::memcmp(chunk.data(), "data", 4) == 0) {
            const uint64_t available = fileSize - body;
            info.dataOffset = body;
            // A header claiming 5000 bytes in a 1000-byte file with the body at 46 yields 954.
            info.dataBytes = size == 0 || size == kSizeToTheEnd || size > available ? available : size;
            haveData = true;
            if (info.dataBytes != size)
                break; // nothing can follow a data chunk that runs to the end
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a body at 20
        // with size 5 puts the next chunk at 26.
        offset = body + size + (size & 1);
    }
    if (!haveFormat || !haveData)
        return MIRVANE_ERROR_INVALID_FORMAT;
    return ComputeLength(info);
}

WaveWriter::~WaveWriter() {
    discard();
}

int32_t WaveWriter::create(const std::string& path, int channels, int sampleRate) {
    // Reusing a writer that was not finished deletes its earlier file.
    discard();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return MIRVANE_ERROR_CREATE_OUTPUT;
    // Set only after the open succeeded, so a failed create leaves discard nothing to delete.
    path_ = path;
    format_ = {};
    format_.wFormatTag = kFormatPcm;
    format_.nChannels = static_cast<uint16_t>(channels);
    format_.nSamplesPerSec = static_cast<uint32_t>(sampleRate);
    format_.wBitsPerSample = 16;
    format_.nBlockAlign = static_cast<uint16_t>(channels * 2);
    format_.nAvgBytesPerSec = format_.nSamplesPerSec * format_.nBlockAlign;
    dataBytes_ = 0;
    buffer_.reserve(kWriteBufferBytes);
    const auto header = headerBytes();
    buffer_.assign(header.begin(), header.end()); // sizes 0 until finish()
    return MIRVANE_OK;
}

int32_t WaveWriter::write(const int16_t* samples, size_t count) {
    const size_t bytes = count * sizeof(int16_t);
    // Checked before anything is buffered: a refused write leaves the buffer and the count as they
    // were, and finish can still complete the file.
    if (kWaveHeaderBytes + dataBytes_ + bytes > kMaxWaveFileBytes)
        return MIRVANE_ERROR_WAVE_TOO_LARGE;
    const auto* p = reinterpret_cast<const uint8_t*>(samples);
    buffer_.insert(buffer_.end(), p, p + bytes);
    dataBytes_ += bytes;
    if (buffer_.size() >= kWriteBufferBytes && !flush())
        return MIRVANE_ERROR_CREATE_OUTPUT;
    return MIRVANE_OK;
}

int32_t WaveWriter::finish() {
    if (fd_ < 0 || !flush())
        return MIRVANE_ERROR_CREATE_OUTPUT;
    const auto header = headerBytes();
    // Overwrites the provisional header at offset 0 with the final sizes. Until then the data size
    // on disk is 0, which ReadWaveInfo takes as running to the end of the file.
    if (::pwrite(fd_, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
        return MIRVANE_ERROR_CREATE_OUTPUT;
    // fd_ is given up before the result is looked at, so discard won't close it twice; path_ is
    // still set, so a failed close still gets the file deleted.
    const int result = ::close(std::exchange(fd_, -1));
    if (result != 0)
        return MIRVANE_ERROR_CREATE_OUTPUT;
    path_.clear(); // complete: keep it
    return MIRVANE_OK;
}

// After a successful finish, or when called again, this finds no descriptor and no path and
// touches no file.
void WaveWriter::discard() {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
    buffer_.clear();
}

// RIFF size, "WAVE", an 18-byte format chunk, then the data chunk: the layout of our recordings.
std::array<uint8_t, 46> WaveWriter::headerBytes() const {
    // For 1000 data bytes the RIFF size is 1038, everything after its own field, and the data size
    // is 1000. The format struct has to be 18 bytes long to end where "data" begins, at 38.
    std::array<uint8_t, kWaveHeaderBytes> h{};
    const auto put32 = [&h](size_t at, uint32_t v) { std::memcpy(h.data() + at, &v, 4); };
    std::memcpy(h.data(), "RIFF", 4);
    put32(4, static_cast<uint32_t>(kWaveHeaderBytes - 8 + dataBytes_));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, sizeof(MirvaneWaveFormat));
    std::memcpy(h.data() + 20, &format_, sizeof(MirvaneWaveFormat));
    std::memcpy(h.data() + 38, "data", 4);
    put32(42, static_cast<uint32_t>(dataBytes_));
    return h;
}

// The buffer is emptied even when writing fails, so the bytes of a failed flush are not kept for a
// retry.
bool WaveWriter::flush() {
    const bool ok = writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
}

// The system may accept fewer bytes than offered, so the loop goes on from where it stopped. An
// interrupted call is repeated; a return of zero counts as failure, as it would otherwise loop
// without progress.
bool WaveWriter::writeAll(const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace mirvane
