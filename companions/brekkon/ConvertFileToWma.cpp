// WAVE to WMA conversion of a whole file, on the caller's thread.
#include "Brekkon.h"
#include "BrekkonGuard.h"
#include "WaveReader.h"
#include "WmaCatalog.h"
#include "WmaStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

using namespace brekkon;

namespace {

// Counted in sample frames, so the byte size follows the format: 16-bit stereo reads 16384 * 4 =
// 65536 bytes at a time.
constexpr size_t kReadChunkFrames = 16384;

// Writes at an explicit offset and leaves the descriptor's own position alone, which lets the
// header be replaced later without seeking. A size of 0 succeeds without a write.
bool writeAll(int fd, const uint8_t* data, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too; retrying it could loop forever.
        if (n <= 0)
            return false;
        // pwrite may accept only part of the data, so the loop goes on with the rest.
        data += n, size -= static_cast<size_t>(n), offset += n;
    }
    return true;
}

// The output file: removed again unless the conversion completes (only a regular file, never a
// device the caller named).
class OutputFile {
  public:
    // Opening empties an existing file at once. If fstat fails, regular_ stays false and the
    // destructor leaves the path alone.
    explicit OutputFile(const char* path)
        : path_(path), fd_(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        struct stat info {};
        regular_ = fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    }
    ~OutputFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!kept_ && regular_)
            ::unlink(path_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // end_ moves only after a complete write, so it marks the end of the data known to be written.
    bool append(const uint8_t* data, size_t size) {
        if (!writeAll(fd_, data, size, end_))
            return false;
        end_ += static_cast<off_t>(size);
        return true;
    }
    // Leaves end_ unchanged. The bytes must be exactly as long as the stream header, or they would
    // run into the packets behind it.
    bool overwriteStart(const std::vector<uint8_t>& bytes) { return writeAll(fd_, bytes.data(), bytes.size(), 0); }
    // fd_ is cleared first so that the destructor cannot close the descriptor a second time. A
    // failing close can report a late write error, so the file then counts as not kept and is
    // removed.
    bool keep() {
        const int fd = fd_;
        fd_ = -1;
        kept_ = ::close(fd) == 0;
        return kept_;
    }

  private:
    // Borrowed from the caller; it must stay valid until the destructor has run, which may unlink
    // it.
    const char* path_;
    int fd_;
    off_t end_ = 0;
    bool regular_ = false;
    bool kept_ = false;
};

// The buffer only sets the size of each transfer and must not be empty, or the loop could make no
// progress.
bool drainTo(WmaStream& stream, OutputFile& out, std::vector<uint8_t>& buffer) {
    while (stream.pendingSize() > 0) {
        const size_t n = stream.takePending(buffer.data(), buffer.size());
        if (!out.append(buffer.data(), n))
            return false;
    }
    return true;
}

// The input, its format and the format index are checked before the output is opened, so a bad
// request does not truncate an existing file. From then on, every early return lets OutputFile
// remove the partial result.
int32_t convert(const char* inputPath, const char* outputPath, int32_t formatIndex, const char* encoderName,
                int32_t* progress, volatile uint32_t* cancel) {
    WaveReader input;
    if (!input.open(inputPath))
        return BREKKON_INIT_FAILED;
    const WAVEFORMATEX format = input.format();
    if (!isUsablePcm(format))
        return BREKKON_NO_FORMAT;
    const WmaEncoderInfo* encoder = nullptr;
    uint32_t kbps = 0;
    if (const int32_t code = bitRateOfFormat(encoderName, &format, formatIndex, encoder, kbps); code != BREKKON_OK)
        return code;
    OutputFile output(outputPath);
    if (!output.isOpen())
        return BREKKON_CANNOT_CREATE_FILE;
    std::unique_ptr<WmaStream> stream;
    if (const int32_t code = WmaStream::open(*encoder, format, kbps, stream); code != BREKKON_OK)
        return code;
    if (!output.append(stream->streamHeader().data(), stream->streamHeader().size()))
        return BREKKON_CANNOT_WRITE_FILE;

    std::vector<uint8_t> pcm(kReadChunkFrames * format.nBlockAlign), encoded(1 << 16);
    uint64_t done = 0;
    while (done < input.dataBytes()) {
        // Checked once per chunk, so at 44100 Hz a cancel is noticed within about 0.37 seconds of
        // audio.
        if (cancel != nullptr && *cancel != 0)
            return BREKKON_CANCELLED;
        // Whole sample frames only; a torn last frame is dropped.
        const size_t got = input.read(pcm.data(), pcm.size()) / format.nBlockAlign * format.nBlockAlign;
        // Also ends the loop when a torn frame keeps done below dataBytes. With 10 data bytes and
        // 4-byte frames, the first pass encodes 8 and the next read returns 0.
        if (got == 0)
            break;
        if (const int32_t code = stream->encode(pcm.data(), got); code != BREKKON_OK)
            return code;
        if (!drainTo(*stream, output, encoded))
            return BREKKON_CANNOT_WRITE_FILE;
        done += got;
        if (progress != nullptr)
            *progress = static_cast<int32_t>(done * 100 / input.dataBytes());
    }
    // A read error ends the loop just as the end of the data does; without this test a shortened
    // recording would pass as complete.
    if (input.failed())
        return BREKKON_INIT_FAILED;
    if (const int32_t code = stream->finish(); code != BREKKON_OK)
        return code;
    // The order matters: the last packets are appended, then the true header goes over the
    // provisional one, and keep comes last because it closes the file.
    if (!drainTo(*stream, output, encoded) || !output.overwriteStart(stream->finalHeader()) || !output.keep())
        return BREKKON_CANNOT_WRITE_FILE;
    if (progress != nullptr)
        *progress = 100;
    return BREKKON_OK;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t
ConvertFileToWMA(const char* inputPath, const char* outputPath, int32_t formatIndex, const char* encoderName,
                 int32_t* progress, int32_t*, volatile uint32_t* cancel, int32_t* error) {
    const int32_t code = guarded([&]() -> int32_t {
        if (progress != nullptr)
            *progress = 0;
        if (inputPath == nullptr || outputPath == nullptr || encoderName == nullptr)
            return BREKKON_UNKNOWN_ERROR;
        return convert(inputPath, outputPath, formatIndex, encoderName, progress, cancel);
    });
    // Set outside the guarded body so that codes made from exceptions arrive here too. A cancelled
    // run shows only in the return value, while *error holds BREKKON_OK.
    if (error != nullptr)
        *error = code == BREKKON_CANCELLED ? BREKKON_OK : code;
    return code;
}
