// Every WAVE reader of the project reads the files the engine's RIFF writer leaves: closed ones,
// ones cut off while being written (sizes as last updated), and ones past 4 GiB, whose 32-bit
// sizes are clamped to 0xFFFFFFFF, meaning "to the end of the file". Playback needs the test
// sound server.
#include "Mirvane.h"
#include "MmSystem.h"
#include "RiffFile.h"
#include "WaveReader.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

WAVEFORMATEX Pcm(uint32_t rate, uint16_t bits, uint16_t channels) {
    const auto align = static_cast<uint16_t>(channels * bits / 8);
    return WAVEFORMATEX{kr::WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// Music-like enough for a length test: a tone, whole frames of it.
std::vector<uint8_t> Tone(const WAVEFORMATEX& f, uint64_t frames) {
    std::vector<uint8_t> out;
    out.reserve(frames * f.nBlockAlign);
    for (uint64_t i = 0; i < frames; ++i) {
        const double v = 0.4 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / f.nSamplesPerSec);
        for (int c = 0; c < f.nChannels; ++c) {
            if (f.wBitsPerSample == 8) {
                out.push_back(static_cast<uint8_t>(128 + std::lround(v * 127)));
            } else {
                const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767)));
                out.push_back(static_cast<uint8_t>(s));
                out.push_back(static_cast<uint8_t>(s >> 8));
            }
        }
    }
    return out;
}

enum class Ending {
    Closed, // ascended out of the data and RIFF chunks
    CutOff, // sizes updated while recording, then never closed (a crash, a power cut)
};

struct WaveCase {
    const char* name;
    WAVEFORMATEX format;
    uint64_t seconds; // sparse (holes) before the tone
    uint64_t toneFrames;
    Ending ending;
};

// Writes the file as the engine does, through the RIFF layer; answers its data bytes.
uint64_t WriteLikeTheEngine(const fs::path& path, const WaveCase& c) {
    kr::HMMIO file = kr::mmioOpen(path.c_str(), kr::MMIO_CREATE | kr::MMIO_WRITE | kr::MMIO_ALLOCBUF);
    EXPECT_NE(file, nullptr);
    kr::MMCKINFO riff{}, fmt{}, data{};
    riff.fccType = kr::mmioFOURCC('W', 'A', 'V', 'E');
    EXPECT_EQ(kr::mmioCreateChunk(file, &riff, kr::MMIO_CREATERIFF), kr::MMSYSERR_NOERROR);
    fmt.ckid = kr::mmioFOURCC('f', 'm', 't', ' ');
    EXPECT_EQ(kr::mmioCreateChunk(file, &fmt, 0), kr::MMSYSERR_NOERROR);
    EXPECT_EQ(kr::mmioWrite(file, &c.format, sizeof c.format), 18);
    EXPECT_EQ(kr::mmioAscend(file, &fmt, 0), kr::MMSYSERR_NOERROR);
    data.ckid = kr::mmioFOURCC('d', 'a', 't', 'a');
    EXPECT_EQ(kr::mmioCreateChunk(file, &data, 0), kr::MMSYSERR_NOERROR);
    const uint64_t holeBytes = c.seconds * c.format.nAvgBytesPerSec;
    if (holeBytes > 0)
        kr::mmioSeek(file, static_cast<int64_t>(data.dwDataOffset + holeBytes), SEEK_SET);
    const std::vector<uint8_t> tone = Tone(c.format, c.toneFrames);
    EXPECT_EQ(kr::mmioWrite(file, tone.data(), static_cast<int32_t>(tone.size())),
              static_cast<int32_t>(tone.size()));
    const uint64_t dataBytes = kr::mmioChunkDataBytes(file, &data);
    if (c.ending == Ending::Closed) {
        EXPECT_EQ(kr::mmioAscend(file, &data, 0), kr::MMSYSERR_NOERROR);
        EXPECT_EQ(kr::mmioAscend(file, &riff, 0), kr::MMSYSERR_NOERROR);
    } else {
        EXPECT_EQ(kr::mmioUpdateChunkSize(file, &data), kr::MMSYSERR_NOERROR);
        EXPECT_EQ(kr::mmioUpdateChunkSize(file, &riff), kr::MMSYSERR_NOERROR);
    }
    EXPECT_EQ(kr::mmioClose(file, 0), kr::MMSYSERR_NOERROR);
    return dataBytes;
}

// Each reader answers the length it reads in milliseconds, or -1 when it cannot read the file.
using Reader = std::function<int64_t(const std::string& path, const WAVEFORMATEX& format)>;

int64_t Milliseconds(uint64_t dataBytes, const WAVEFORMATEX& f) {
    return static_cast<int64_t>(
        std::llround(static_cast<double>(dataBytes / f.nBlockAlign) * 1000.0 / f.nSamplesPerSec));
}

int64_t RiffReader(const std::string& path, const WAVEFORMATEX& expected) {
    kr::HMMIO file = kr::mmioOpen(path.c_str(), kr::MMIO_READ);
    if (file == nullptr)
        return -1;
    kr::MMCKINFO riff{}, fmt{}, data{};
    WAVEFORMATEX format{};
    riff.fccType = kr::mmioFOURCC('W', 'A', 'V', 'E');
    fmt.ckid = kr::mmioFOURCC('f', 'm', 't', ' ');
    data.ckid = kr::mmioFOURCC('d', 'a', 't', 'a');
    int64_t ms = -1;
    if (kr::mmioDescend(file, &riff, nullptr, kr::MMIO_FINDRIFF) == kr::MMSYSERR_NOERROR &&
        kr::mmioDescend(file, &fmt, &riff, kr::MMIO_FINDCHUNK) == kr::MMSYSERR_NOERROR &&
        kr::mmioRead(file, &format, sizeof format) == 18 &&
        kr::mmioAscend(file, &fmt, 0) == kr::MMSYSERR_NOERROR &&
        kr::mmioDescend(file, &data, &riff, kr::MMIO_FINDCHUNK) == kr::MMSYSERR_NOERROR &&
        std::memcmp(&format, &expected, sizeof format) == 0)
        ms = Milliseconds(kr::mmioChunkDataBytes(file, &data), format);
    kr::mmioClose(file, 0);
    return ms;
}

int64_t MirvaneWaveFileInfo(const std::string& path, const WAVEFORMATEX& expected) {
    uint32_t ms = 0;
    MirvaneWaveFormat format{};
    if (GetWaveFileInfo(path.c_str(), &ms, &format) != MIRVANE_OK ||
        std::memcmp(&format, &expected, sizeof format) != 0)
        return -1;
    return ms;
}

int64_t MirvaneFileInfo(const std::string& path, const WAVEFORMATEX& expected) {
    ::MirvaneFileInfo info{};
    std::snprintf(info.fileName, sizeof info.fileName, "%s", path.c_str());
    if (GetFileInfo(&info) != MIRVANE_OK || info.sampleRate != expected.nSamplesPerSec ||
        info.channels != expected.nChannels)
        return -1;
    return static_cast<int64_t>(info.lengthMs);
}

// The length a playback reports, started a moment before the end of the file.
int64_t MirvanePlaybackLength(const std::string& path, const WAVEFORMATEX&) {
    uint32_t probed = 0;
    if (GetWaveFileInfo(path.c_str(), &probed, nullptr) != MIRVANE_OK)
        return -1;
    void* handle = nullptr;
    if (StartPlayBack(&handle, -1, path.c_str(), probed > 300 ? probed - 300 : 0, 0) != MIRVANE_OK)
        return -1;
    uint32_t position = 0, length = 0;
    const int32_t code = GetPlaybackPositionRelativeToDuration(handle, &position, &length);
    StopPlayBack(handle);
    return code == MIRVANE_OK || code == MIRVANE_PLAYBACK_ENDED ? static_cast<int64_t>(length) : -1;
}

int64_t BrekkonReader(const std::string& path, const WAVEFORMATEX& expected) {
    brekkon::WaveReader reader;
    if (!reader.open(path.c_str()) || std::memcmp(&reader.format(), &expected, sizeof expected) != 0)
        return -1;
    return Milliseconds(reader.dataBytes(), reader.format());
}

struct NamedReader {
    const char* name;
    Reader read;
};

const NamedReader kReaders[] = {
    {"RIFF reader", RiffReader},
    {"Mirvane GetWaveFileInfo", MirvaneWaveFileInfo},
    {"Mirvane GetFileInfo", MirvaneFileInfo},
    {"Mirvane playback length", MirvanePlaybackLength},
    {"Brekkon WAVE reader", BrekkonReader},
};

const WaveCase kCases[] = {
    {"cd-closed", Pcm(44100, 16, 2), 0, 88200, Ending::Closed},
    {"mono-8bit-closed", Pcm(8000, 8, 1), 0, 12345, Ending::Closed},
    {"cut-off", Pcm(22050, 16, 2), 0, 33075, Ending::CutOff},
    // 8 h 27 min of CD audio: 5.37 GB of data, clamped to 0xFFFFFFFF in both size fields.
    {"cd-past-4GiB", Pcm(44100, 16, 2), 8 * 3600 + 27 * 60, 44100, Ending::Closed},
    {"past-4GiB-cut-off", Pcm(48000, 16, 2), 7 * 3600, 4800, Ending::CutOff},
};

class WaveReadersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kr-wave-readers-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(WaveReadersTest, EveryReaderReadsTheWholeLengthTheWriterLeft) {
    for (const WaveCase& c : kCases) {
        const fs::path path = dir_ / (std::string(c.name) + ".wav");
        const uint64_t dataBytes = WriteLikeTheEngine(path, c);
        const int64_t expected = Milliseconds(dataBytes, c.format);
        for (const NamedReader& reader : kReaders) {
            SCOPED_TRACE(std::string(c.name) + " read by " + reader.name);
            const int64_t ms = reader.read(path.string(), c.format);
            ASSERT_GE(ms, 0) << "the reader refused the file";
            EXPECT_NEAR(static_cast<double>(ms), static_cast<double>(expected), 2.0);
        }
        fs::remove(path);
    }
}

// The 32-bit size fields really are clamped in the files past 4 GiB, so the readers above
// had to take 0xFFFFFFFF as "to the end of the file".
TEST_F(WaveReadersTest, SizesPast4GiBAreClampedInTheFile) {
    const WaveCase& c = kCases[3];
    const fs::path path = dir_ / "clamped.wav";
    const uint64_t dataBytes = WriteLikeTheEngine(path, c);
    ASSERT_GT(dataBytes, 0xFFFFFFFFull);
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    uint8_t head[46] = {};
    ASSERT_EQ(std::fread(head, 1, sizeof head, file), sizeof head);
    std::fclose(file);
    uint32_t riffSize = 0, dataSize = 0;
    std::memcpy(&riffSize, head + 4, 4);
    std::memcpy(&dataSize, head + 42, 4);
    EXPECT_EQ(riffSize, 0xFFFFFFFFu);
    EXPECT_EQ(dataSize, 0xFFFFFFFFu);
}

} // namespace
