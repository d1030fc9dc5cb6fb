/*
 * Encodes a PCM WAVE file as overlapping segments, one thread each, and splices their MP3 frames
 * into one stream held in memory until it is written out. ReadWaveFileInfo locates the samples,
 * PlanSegments sets the ranges, and EncodeSegment fills its segment's own buffer while sharing the
 * input descriptor, the cancel flag and the sample counter. Once the threads have ended, the
 * frames are parsed, a join is picked in each overlap, and the reservoir bytes a later segment
 * needs are copied behind the earlier one's data. If a join cannot be found, the conversion runs
 * again as a single segment.
 */
#include "WaveToMp3.h"

#include "AppConstants.h"
#include "FileJobs.h"
#include "Mp3Frames.h"
#include "Varnenc.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Frames each segment's encoder runs before its own (to settle), the window in which the join
// is chosen, and the frames past the window that LAME needs to hand out the window complete.
constexpr std::int64_t kLeadFrames = 12;
constexpr std::int64_t kJoinWindowFrames = 24;
constexpr std::int64_t kTailFrames = 8;
// Shorter segments are not worth an encoder of their own.
constexpr std::int64_t kMinimumSegmentSeconds = 6;

// Owns the file descriptor; copying is barred because two owners would close it twice. A failed
// open leaves a negative value, which callers test through get().
class Descriptor {
  public:
    explicit Descriptor(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Reads exactly `size` bytes or fails, so a file that ends midway counts as a failure. pread
    // takes the offset as an argument and leaves the file position alone, which lets the segment
    // threads read through one descriptor at once.
    bool ReadAt(void* buffer, std::size_t size, qint64 offset) const {
        auto* at = static_cast<char*>(buffer);
        while (size > 0) {
            const ssize_t got = ::pread(fd_, at, size, offset);
            // An interrupted call has read nothing, so the same range is asked for again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            at += got;
            size -= static_cast<std::size_t>(got);
            offset += got;
        }
        return true;
    }

  private:
    int fd_;
};

std::uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

// One encoder's share: its input range in sample frames and the MP3 frames it made.
struct Segment {
    // The range runs up to but not including `endSample`, and it overlaps the neighbours' ranges.
    std::int64_t firstSample = 0;
    std::int64_t endSample = 0;
    bool last = false;
    std::vector<std::uint8_t> mp3;
    // Filled by ParseMp3Frames after encoding, and only when there are several segments; the
    // offsets point into `mp3`.
    Mp3Stream frames;
    // Atomic because the progress thread reads it while the encoder runs. It also makes a Segment
    // impossible to copy or move, so the vector has to be created at its final size.
    std::atomic<int> failure{0}; // message number
    std::int64_t FirstFrame(int samplesPerFrame) const { return firstSample / samplesPerFrame; }
};

// Holds references, so the objects behind them must outlive the threads. `samplesDone` counts the
// input of the segments together, with overlapping samples counted once per segment.
struct Shared {
    const Descriptor& input;
    const WaveFileInfo& wave;
    const Mp3Conversion& job;
    const std::atomic<std::uint32_t>& cancel;
    std::atomic<std::int64_t> samplesDone{0};
};

void EncodeSegment(Shared& shared, Segment& segment) {
    const kr::WAVEFORMATEX& format = shared.wave.format;
    const VarnencBitRate rate{static_cast<std::uint32_t>(shared.job.kbps), {0, 0}};
    std::uint32_t outputLength = 0;
    std::uint32_t inputLength = 0;
    VarnencStream stream = nullptr;
    const QByteArray folder = QFile::encodeName(shared.job.lameFolder);
    if (GetSuggestedLengthOfBuffersForLame(&rate, &format, &outputLength, &inputLength) != VARNENC_OK ||
        InitLAMEWaveMP3Conversion(folder.constData(), &format, &rate, &stream) != VARNENC_OK) {
        // Leaves without counting any samples, so the progress thread cannot rely on the counter
        // alone and also looks at `failure`.
        segment.failure = 118;
        return;
    }
    std::vector<std::uint8_t> pcm(inputLength);
    std::vector<std::uint8_t> out(outputLength);
    const std::int64_t block = format.nBlockAlign;
    // Whole sample frames only: 4610 bytes with 4-byte blocks give 1152 samples, so 4608 bytes are
    // read at a time.
    const std::int64_t chunkSamples = inputLength / block;
    std::int64_t at = segment.firstSample;
    while (at < segment.endSample && segment.failure == 0) {
        // Cancelling records no failure; ConvertWaveToMp3File tests the flag itself once the
        // threads have ended.
        if (shared.cancel.load())
            break;
        const std::int64_t samples = std::min(chunkSamples, segment.endSample - at);
        const auto bytes = static_cast<std::size_t>(samples * block);
        std::uint32_t made = 0;
        if (!shared.input.ReadAt(pcm.data(), bytes, shared.wave.dataOffset + at * block))
            segment.failure = 116;
        else if (LAMEConvertWaveMP3(stream, pcm.data(), out.data(), static_cast<std::uint32_t>(bytes),
                                    &made) != VARNENC_OK)
            segment.failure = 115;
        else
            segment.mp3.insert(segment.mp3.end(), out.begin(), out.begin() + made);
        at += samples;
        shared.samplesDone += samples;
    }
    // Only the last segment drains its encoder, with an empty call. The others have run past their
    // join window, so the frames still inside their encoders are not needed.
    if (segment.last && segment.failure == 0 && !shared.cancel.load()) {
        std::uint32_t made = 0;
        if (LAMEConvertWaveMP3(stream, nullptr, out.data(), 0, &made) != VARNENC_OK)
            segment.failure = 115;
        else
            segment.mp3.insert(segment.mp3.end(), out.begin(), out.begin() + made);
    }
    UnInitLAMEWaveMP3Conversion(stream);
}

// Writes `bytes` backwards into the main-data areas that end where output frame `frame` begins
// its own area, across the headers in between.
void PatchMainDataBefore(std::vector<std::uint8_t>& out, const Mp3Stream& layout, std::size_t frame,
                         const std::uint8_t* bytes, std::size_t count) {
    std::size_t index = frame;
    std::size_t remaining = count;
    while (remaining > 0 && index > 0) {
        // The decrement comes first, so writing starts in the frame before `frame`. With 300 bytes
        // and areas of 200, the last 200 bytes fill that frame and the first 100 go to the end of
        // the one before it.
        const Mp3Frame& f = layout.frames[--index];
        const std::size_t take = std::min(remaining, f.AreaSize());
        const std::size_t areaEnd = f.offset + f.size;
        std::memcpy(out.data() + areaEnd - take, bytes + remaining - take, take);
        remaining -= take;
    }
}

// The main-data bytes of `stream` in [from, to) of its main-data positions.
std::vector<std::uint8_t> MainDataRange(const Segment& segment, std::size_t from, std::size_t to) {
    std::vector<std::uint8_t> bytes;
    for (const Mp3Frame& f : segment.frames.frames) {
        const std::size_t areaEnd = f.areaStart + f.AreaSize();
        if (areaEnd <= from || f.areaStart >= to)
            continue;
        const std::size_t begin = std::max(from, f.areaStart);
        const std::size_t end = std::min(to, areaEnd);
        // Main-data positions skip the headers, so they are turned into file bytes area by area.
        // For the range 450 to 600 and 100-byte areas starting at 400 and 500, the first gives its
        // last 50 bytes and the second all 100.
        const std::uint8_t* area = segment.mp3.data() + f.offset + f.headerSize;
        bytes.insert(bytes.end(), area + (begin - f.areaStart), area + (end - f.areaStart));
    }
    return bytes;
}

// The first global frame in the window where `before`'s stream can hand over to `after`'s: the
// window shapes join, and the main data that `after`'s frame keeps in its reservoir fits into
// the room `before` left free behind its previous frame's data.
std::optional<std::int64_t> ChooseJoin(const Segment& before, const Segment& after, std::int64_t windowStart,
                                       int samplesPerFrame) {
    const std::int64_t beforeFirst = before.FirstFrame(samplesPerFrame);
    const std::int64_t afterFirst = after.FirstFrame(samplesPerFrame);
    const auto& a = before.frames.frames;
    const auto& b = after.frames.frames;
    for (std::int64_t g = windowStart; g < windowStart + kJoinWindowFrames; ++g) {
        // `g` counts frames of the whole file, the indices count from each segment's own first
        // frame. With first frames 0 and 275, frame 287 is index 287 in `before` and 12 in
        // `after`.
        const std::int64_t ia = g - beforeFirst;
        const std::int64_t ib = g - afterFirst;
        if (ia < 2 || ib < 2 || ia >= static_cast<std::int64_t>(a.size()) ||
            ib >= static_cast<std::int64_t>(b.size()))
            continue;
        const Mp3Frame& last = a[static_cast<std::size_t>(ia - 1)];
        const Mp3Frame& next = b[static_cast<std::size_t>(ib)];
        const Mp3Frame& room = a[static_cast<std::size_t>(ia)];
        if (!WindowsJoin(last, next))
            continue;
        const std::size_t reservoir = static_cast<std::size_t>(next.mainDataBegin);
        // `room` is the frame of `before` that `next` replaces. If its area starts at 5000 and
        // `next` reaches back 200 bytes, the data of `last` must end by 4800. The first test keeps
        // the unsigned subtraction from wrapping.
        if (reservoir > room.areaStart || last.DataEnd() > room.areaStart - reservoir)
            continue;
        // JoinSegments subtracts these two to find where the reservoir bytes start, so the
        // difference must not go below zero.
        if (reservoir > next.areaStart)
            continue;
        return g;
    }
    return std::nullopt;
}

// Joins the segments' frames into `out`; false when some neighbours found no join.
bool JoinSegments(const std::vector<Segment>& segments, int samplesPerFrame, std::vector<std::uint8_t>& out) {
    // Entry k is the file-wide number of the first frame taken from segment k.
    std::vector<std::int64_t> joins{0};
    for (std::size_t k = 1; k < segments.size(); ++k) {
        // Adding the lead frames back gives the segment's planned start frame, where its join
        // window opens.
        const std::int64_t nominal = segments[k].FirstFrame(samplesPerFrame) + kLeadFrames;
        const auto join = ChooseJoin(segments[k - 1], segments[k], nominal, samplesPerFrame);
        if (!join)
            return false;
        joins.push_back(*join);
    }
    out.clear();
    Mp3Stream layout;
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> patches;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const Segment& segment = segments[k];
        const std::int64_t first = segment.FirstFrame(samplesPerFrame);
        const auto& frames = segment.frames.frames;
        const auto from = static_cast<std::size_t>(joins[k] - first);
        // A segment stops where the next one takes over; the last runs to the end of its frames.
        const std::size_t to =
            k + 1 < segments.size() ? static_cast<std::size_t>(joins[k + 1] - first) : frames.size();
        if (k > 0) {
            const Mp3Frame& next = frames[from];
            // The layout does not hold `next` yet, so its size is the index `next` is about to
            // get, as PatchMainDataBefore expects.
            patches.emplace_back(layout.frames.size(),
                                 MainDataRange(segment, next.areaStart - next.mainDataBegin, next.areaStart));
        }
        for (std::size_t i = from; i < to; ++i) {
            Mp3Frame placed = frames[i];
            // From here the offset refers to `out`, which is where the patches are written.
            // `areaStart` still counts within the segment, so it must not be compared across a
            // join in `layout`.
            placed.offset = out.size();
            layout.frames.push_back(placed);
            out.insert(out.end(), segment.mp3.begin() + static_cast<std::ptrdiff_t>(frames[i].offset),
                       segment.mp3.begin() + static_cast<std::ptrdiff_t>(frames[i].offset + frames[i].size));
        }
    }
    for (const auto& [frame, bytes] : patches)
        PatchMainDataBefore(out, layout, frame, bytes.data(), bytes.size());
    return true;
}

std::vector<Segment> PlanSegments(const WaveFileInfo& wave, int wanted, int samplesPerFrame) {
    const std::int64_t totalSamples = wave.dataSize / wave.format.nBlockAlign;
    const std::int64_t totalFrames = (totalSamples + samplesPerFrame - 1) / samplesPerFrame;
    // The second bound keeps the join windows apart when six seconds hold few frames: at 8000 Hz
    // with 576 samples a frame they hold 83, so 176 applies.
    const std::int64_t minimumFrames =
        std::max<std::int64_t>(kMinimumSegmentSeconds * wave.format.nSamplesPerSec / samplesPerFrame,
                               4 * (kLeadFrames + kJoinWindowFrames + kTailFrames));
    // Even an empty data chunk gets one segment, which then only drains the encoder.
    const auto count =
        static_cast<int>(std::clamp<std::int64_t>(totalFrames / minimumFrames, 1, std::max(wanted, 1)));
    std::vector<Segment> segments(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        // One minute at 44100 Hz has 2297 frames of 1152 samples. With 8 segments, the second
        // starts at frame 287 but is fed from frame 275, while the first is fed up to frame 331,
        // so both cover the join window 287 to 310.
        const std::int64_t startFrame = totalFrames * k / count;
        const std::int64_t endFrame = totalFrames * (k + 1) / count;
        Segment& s = segments[static_cast<std::size_t>(k)];
        s.last = k == count - 1;
        // The encoder starts early enough that its lead frames come before the join window.
        s.firstSample = k == 0 ? 0 : (startFrame - kLeadFrames) * samplesPerFrame;
        s.endSample =
            s.last ? totalSamples
                   : std::min(totalSamples, (endFrame + kLeadFrames + kJoinWindowFrames + kTailFrames) *
                                                std::int64_t(samplesPerFrame));
    }
    return segments;
}

QString KiloBytes(qint64 bytes) {
    // Rounds up, so 1025 bytes show as 2 KB.
    return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
}

} // namespace

int ReadWaveFileInfo(const QString& path, WaveFileInfo& info) {
    Descriptor file(path);
    if (file.get() < 0)
        return 149;
    struct stat status {};
    ::fstat(file.get(), &status);
    const qint64 fileSize = status.st_size;
    unsigned char riff[12];
    if (!file.ReadAt(riff, sizeof riff, 0) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return 150;
    bool haveFormat = false;
    qint64 at = 12;
    while (at + 8 <= fileSize) {
        unsigned char chunk[8];
        if (!file.ReadAt(chunk, sizeof chunk, at))
            break;
        // Held in 64 bits, so stepping over a chunk near 4 GB cannot overflow the position.
        const qint64 size = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char format[40] = {};
            const auto length = static_cast<std::size_t>(std::min<qint64>(size, 40));
            if (length < 16 || !file.ReadAt(format, length, at + 8))
                return 150;
            std::memcpy(&info.format, format, sizeof info.format);
            // The extensible layout (more than 16 bits or 2 channels) carries PCM as its sub-format.
            constexpr std::uint16_t kExtensible = 0xFFFE;
            // Bytes 24 and 25 begin the sub-format; the length test makes sure they were read and
            // are not just the zero fill.
            if (info.format.wFormatTag == kExtensible && length >= 26 && format[24] == 1 && format[25] == 0)
                info.format.wFormatTag = 1;
            // Only the basic format is kept, so it must not announce extra bytes behind it.
            info.format.cbSize = 0;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format has to come first, because the block size is needed to trim the data.
            if (!haveFormat)
                return 150;
            info.dataOffset = at + 8;
            const qint64 available = fileSize - info.dataOffset;
            info.dataSize = size == 0 || size > available ? available : size;
            const kr::WAVEFORMATEX& f = info.format;
            if (f.wFormatTag != 1)
                return 151;
            // Passing this leaves a block size of 1 to 4, so the remainder below cannot divide by
            // zero.
            if (f.nChannels < 1 || f.nChannels > 2 || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) ||
                f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8)
                return 152;
            // Drops a partial sample frame at the end: 10 bytes of 16-bit stereo become 8.
            info.dataSize -= info.dataSize % f.nBlockAlign;
            return 0;
        }
        // Chunks are padded to an even length, and the size does not count the pad byte: a size of
        // 5 moves on by 14.
        at += 8 + size + (size & 1);
    }
    return haveFormat ? 153 : 150;
}

ConversionOutcome ConvertWaveToMp3File(const Mp3Conversion& job, const std::atomic<std::uint32_t>& cancel,
                                       std::atomic<int>& progress) {
    progress = 0;
    if (!QFileInfo(job.input).isFile())
        return {116, {job.input}};
    if (SameFile(job.input, job.output))
        return {290, {job.output}};
    WaveFileInfo wave;
    // The exact reason from ReadWaveFileInfo is not passed on; each of its codes becomes 119.
    if (ReadWaveFileInfo(job.input, wave) != 0)
        return {119, {job.input}};
    Descriptor input(job.input);
    if (input.get() < 0)
        return {116, {job.input}};
    // MPEG-1 Layer III, used from 32000 Hz up, has 1152 samples a frame; the lower rates of MPEG-2
    // have 576.
    const int samplesPerFrame = wave.format.nSamplesPerSec >= 32000 ? 1152 : 576;
    const int wanted =
        job.segments > 0 ? job.segments : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    Shared shared{input, wave, job, cancel};
    std::vector<Segment> segments = PlanSegments(wave, wanted, samplesPerFrame);
    // Sums the ranges with their overlaps, to match what the threads add to `samplesDone`.
    std::int64_t planned = 0;
    for (const Segment& s : segments)
        planned += s.endSample - s.firstSample;
    {
        std::vector<std::thread> helpers;
        for (std::size_t k = 1; k < segments.size(); ++k)
            helpers.emplace_back(EncodeSegment, std::ref(shared), std::ref(segments[k]));
        std::thread progressReporter([&] {
            while (shared.samplesDone < planned && !cancel.load()) {
                // Stops at 99; 100 is set only after the output has been committed.
                progress = planned > 0 ? static_cast<int>(shared.samplesDone * 99 / planned) : 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                bool failed = false;
                for (const Segment& s : segments)
                    failed = failed || s.failure != 0;
                if (failed)
                    break;
            }
        });
        // The calling thread takes the first segment, so there is one helper fewer than segments.
        EncodeSegment(shared, segments[0]);
        for (std::thread& helper : helpers)
            helper.join();
        // Ends the reporter's loop even if an encoder stopped early; without it the join could
        // wait on a count that is not reached.
        shared.samplesDone = planned;
        progressReporter.join();
    }
    // Tested before the failures and before any output exists. Past this point only the
    // single-segment fallback looks at the flag again.
    if (cancel.load())
        return {159, {}};
    for (const Segment& s : segments)
        if (s.failure != 0)
            return {s.failure, {job.input}};

    std::vector<std::uint8_t> joined;
    bool joinedWell = segments.size() == 1;
    if (joinedWell) {
        joined = std::move(segments[0].mp3);
    } else {
        for (Segment& s : segments)
            ParseMp3Frames(s.mp3.data(), s.mp3.size(), s.frames);
        joinedWell = JoinSegments(segments, samplesPerFrame, joined);
    }
    if (!joinedWell) {
        // No clean join (rare): the whole file in one piece is always right.
        Mp3Conversion single = job;
        // One segment needs no join, so this calls itself only once. Progress starts again from 0.
        single.segments = 1;
        return ConvertWaveToMp3File(single, cancel, progress);
    }

    StagedFile output(job.output);
    if (!output.Create())
        return {90, {kr::kApplicationName, SystemErrorText(output.Error())}};
    if (!output.Write(joined.data(), joined.size()) || !output.Commit()) {
        // A full disk or an exhausted quota gets its own message, with the size of the whole MP3.
        if (output.Error() == ENOSPC || output.Error() == EDQUOT)
            return {66, {KiloBytes(static_cast<qint64>(joined.size()))}};
        return {90, {kr::kApplicationName, SystemErrorText(output.Error())}};
    }
    progress = 100;
    return {};
}
