/*
 * Builds sine PCM and WAVE files for tests and measures audio files by running ffprobe and ffmpeg
 * as separate programs. decodeMono calls probe first, because the raw samples ffmpeg returns carry
 * no sample rate, and its Decoded result is what dominantFrequency and rms work on. A tool that
 * exits with an error gives an empty optional, so callers have to check before they measure.
 */
#include "AudioCheck.h"


#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace krtest {

// Every channel gets the same sample. The amplitude must stay within 0 to 1, since a larger one
// would not fit the sample type.
std::vector<uint8_t> sinePcm(uint32_t rate, uint16_t channels, uint16_t bits, double frequency, double seconds,
                             double amplitude) {
    const auto frames = static_cast<size_t>(std::llround(rate * seconds));
    std::vector<uint8_t> pcm;
    pcm.reserve(frames * channels * bits / 8);
    for (size_t i = 0; i < frames; ++i) {
        // The phase comes from the frame index instead of a running sum, so rounding errors do not
        // build up over long tones.
        const double v = amplitude * std::sin(2 * M_PI * frequency * double(i) / rate);
        for (uint16_t c = 0; c < channels; ++c) {
            if (bits == 8) {
                // 8-bit WAVE samples are unsigned with silence at 128, so full amplitude spans 1
                // to 255.
                pcm.push_back(static_cast<uint8_t>(std::lround(128 + v * 127)));
            } else {
                const auto s = static_cast<int16_t>(std::lround(v * 32767));
                // Low byte first, as WAVE requires: 16384 (0x4000) becomes 00 40.
                pcm.push_back(static_cast<uint8_t>(s & 0xff));
                pcm.push_back(static_cast<uint8_t>((s >> 8) & 0xff));
            }
        }
    }
    return pcm;
}

namespace {
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void putTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }
} // namespace

void writeWave(const std::filesystem::path& path, uint32_t rate, uint16_t channels, uint16_t bits,
               const std::vector<uint8_t>& pcm) {
    std::vector<uint8_t> file;
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    putTag(file, "RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data chunk's header make 36.
    put32(file, static_cast<uint32_t>(36 + pcm.size()));
    putTag(file, "WAVE");
    putTag(file, "fmt ");
    put32(file, 16);
    put16(file, 1);
    put16(file, channels);
    put32(file, rate);
    put32(file, rate * align);
    put16(file, align);
    put16(file, bits);
    putTag(file, "data");
    put32(file, static_cast<uint32_t>(pcm.size()));
    file.insert(file.end(), pcm.begin(), pcm.end());
    writeAll(path, file);
}

// Fields that ffprobe does not print keep their defaults, so a successful result can still have a
// sample rate of 0.
std::optional<StreamInfo> probe(const std::filesystem::path& path) {
    const RunResult r = run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                             "stream=codec_name,sample_rate,channels:format=duration", "-of",
                             "default=noprint_wrappers=1", path.string()});
    if (r.status != 0)
        return std::nullopt;
    StreamInfo info;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name")
            info.codec = value;
        else if (key == "sample_rate")
            info.sampleRate = std::atoi(value.c_str());
        else if (key == "channels")
            info.channels = std::atoi(value.c_str());
        else if (key == "duration")
            info.containerSeconds = std::atof(value.c_str());
    }
    return info;
}

std::optional<Decoded> decodeMono(const std::filesystem::path& path) {
    const auto info = probe(path);
    if (!info || info->sampleRate == 0)
        return std::nullopt;
    // No output rate is requested, so the samples keep the stream's own rate and the one from
    // probe applies to them.
    const RunResult r = run({"ffmpeg", "-v", "error", "-i", path.string(), "-map", "0:a:0", "-ac", "1", "-f",
                             "s16le", "-acodec", "pcm_s16le", "-"});
    if (r.status != 0)
        return std::nullopt;
    Decoded d;
    d.sampleRate = info->sampleRate;
    // An odd last byte is dropped. The copy below needs a little-endian host, because the samples
    // arrive as s16le.
    d.samples.resize(r.out.size() / 2);
    std::memcpy(d.samples.data(), r.out.data(), d.samples.size() * 2);
    return d;
}

double dominantFrequency(const Decoded& audio) {
    const size_t n = audio.samples.size();
    if (n < 4 || audio.sampleRate == 0)
        return 0;
    // The middle half: away from encoder start-up and fade at the ends.
    const size_t begin = n / 4, end = n - n / 4;
    size_t crossings = 0;
    for (size_t i = begin + 1; i < end; ++i)
        if ((audio.samples[i - 1] < 0) != (audio.samples[i] < 0))
            ++crossings;
    // A sine changes sign twice per cycle. One second of 440 Hz at 44100 leaves 22050 samples, or
    // 0.5 s, with about 440 crossings: 440 / 2 / 0.5 = 440.
    return crossings / 2.0 / (double(end - begin) / audio.sampleRate);
}

double rms(const Decoded& audio) {
    if (audio.samples.empty())
        return 0;
    double sum = 0;
    for (int16_t s : audio.samples)
        sum += double(s) * s;
    // Relative to full scale: a sine of amplitude 0.5 gives about 0.354.
    return std::sqrt(sum / audio.samples.size()) / 32768.0;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kr-enc-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty vector, the same as an empty file.
std::vector<uint8_t> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace krtest
