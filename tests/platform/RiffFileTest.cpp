/*
 * Tests the chunk-based functions that write and read WAVE files, byte by byte and against sox and
 * ffprobe. The fixture gives each test a temporary folder and helpers that start a file, write
 * samples and close the chunks from the inside out. A chunk's size is completed when it is
 * ascended from or updated, so some tests look at the header before that and others after. Most
 * offsets rest on a 46-byte header: 12 bytes of RIFF and form type, 8 + 18 of fmt, 8 of data
 * header. That puts the RIFF size at offset 4 and the data size at 42.
 */
#include "RiffFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kr::HMMIO;
using kr::MMCKINFO;
using kr::WAVEFORMATEX;

// A tool that is missing or prints nothing to standard output gives an empty string, so it shows
// up as a mismatch with the expected text. Trailing newlines and spaces are cut so that answers
// can be compared whole.
std::string run(const std::string& cmd) {
    std::array<char, 256> buf{};
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    while (p && fgets(buf.data(), buf.size(), p.get()))
        out += buf.data();
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Reads through a stream of its own, so for a file still open for writing it sees only what has
// left the writer's buffer. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian, as RIFF stores its numbers: 0x44 0xAC 0 0 is 68 + 172 * 256 = 44100. The bytes
// are widened before the shift because a byte of 0x80 or more shifted by 24 does not fit a signed
// int. The caller must make sure that at + 3 is inside the vector.
uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

// Derives the dependent fields so that they agree: 44100 Hz, 16 bits, 2 channels give a block of 2
// * 16 / 8 = 4 bytes and 176400 bytes per second. The last field, cbSize, is 0 as PCM has no extra
// bytes.
WAVEFORMATEX pcm(uint32_t rate, uint16_t bits, uint16_t channels) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return WAVEFORMATEX{kr::WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// A sine of `hz` in the given format, `frames` long.
std::vector<uint8_t> tone(const WAVEFORMATEX& f, uint32_t frames, double hz) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < frames; ++i) {
        // Half of full scale, which the peer test later expects as an RMS of 0.5 / sqrt(2), about
        // 0.354.
        const double v = 0.5 * std::sin(2 * M_PI * hz * i / f.nSamplesPerSec);
        for (int c = 0; c < f.nChannels; ++c) {
            if (f.wBitsPerSample == 8) {
                // 8-bit WAVE samples are unsigned around 128, so this tone swings between about 64
                // and 192.
                out.push_back(static_cast<uint8_t>(128 + std::lround(v * 127)));
            } else {
                const auto s = static_cast<int16_t>(std::lround(v * 32767));
                // Low byte first; a sample of -2 (0xFFFE) is stored as FE FF.
                out.push_back(static_cast<uint8_t>(s));
                out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
            }
        }
    }
    return out;
}

class RiffFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so it needs a writable string, and dir_ takes the
        // name only once the folder exists.
        std::string tmpl = (fs::temp_directory_path() / "kr-riff-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    // Runs after a failed ASSERT too, so a test that stops halfway leaves no files behind.
    void TearDown() override { fs::remove_all(dir_); }

    // The engine's way of starting a WAVE file: RIFF, fmt, and the data chunk left open.
    struct OpenWave {
        HMMIO file = nullptr;
        MMCKINFO riff{}, fmt{}, data{};
    };
    // Returns with the RIFF and data chunks still open and the position at the first sample byte.
    // The caller must keep the returned records, since finishWave needs them to complete the
    // sizes.
    OpenWave startWave(const fs::path& p, const WAVEFORMATEX& format) {
        OpenWave w;
        // Preset to a value other than success, so the check below proves that the open wrote its
        // result.
        kr::MMRESULT err = 99;
        w.file = kr::mmioOpen(p.c_str(), kr::MMIO_CREATE | kr::MMIO_WRITE | kr::MMIO_ALLOCBUF, &err);
        EXPECT_NE(w.file, nullptr);
        EXPECT_EQ(err, kr::MMSYSERR_NOERROR);
        w.riff.fccType = kr::mmioFOURCC('W', 'A', 'V', 'E');
        EXPECT_EQ(kr::mmioCreateChunk(w.file, &w.riff, kr::MMIO_CREATERIFF), kr::MMSYSERR_NOERROR);
        w.fmt.ckid = kr::mmioFOURCC('f', 'm', 't', ' ');
        EXPECT_EQ(kr::mmioCreateChunk(w.file, &w.fmt, 0), kr::MMSYSERR_NOERROR);
        // The struct goes to disk as it lies in memory, so it must be exactly 18 bytes; padding to
        // 20 would shift all that follows.
        EXPECT_EQ(kr::mmioWrite(w.file, &format, sizeof format), 18);
        EXPECT_EQ(kr::mmioAscend(w.file, &w.fmt, 0), kr::MMSYSERR_NOERROR);
        w.data.ckid = kr::mmioFOURCC('d', 'a', 't', 'a');
        EXPECT_EQ(kr::mmioCreateChunk(w.file, &w.data, 0), kr::MMSYSERR_NOERROR);
        return w;
    }
    // Data first, then RIFF: ending the data chunk may add a pad byte, which the RIFF size has to
    // include.
    static void finishWave(OpenWave& w) {
        EXPECT_EQ(kr::mmioAscend(w.file, &w.data, 0), kr::MMSYSERR_NOERROR);
        EXPECT_EQ(kr::mmioAscend(w.file, &w.riff, 0), kr::MMSYSERR_NOERROR);
        EXPECT_EQ(kr::mmioClose(w.file, 0), kr::MMSYSERR_NOERROR);
        w.file = nullptr;
    }
    fs::path writeWave(const std::string& name, const WAVEFORMATEX& format, const std::vector<uint8_t>& pcmBytes) {
        const fs::path p = dir_ / name;
        OpenWave w = startWave(p, format);
        // The length is passed as a signed 32-bit number, so this helper serves sample blocks
        // below 2 GiB only.
        EXPECT_EQ(kr::mmioWrite(w.file, pcmBytes.data(), static_cast<int32_t>(pcmBytes.size())),
                  static_cast<int32_t>(pcmBytes.size()));
        finishWave(w);
        return p;
    }

    fs::path dir_;
};

TEST_F(RiffFileTest, WaveFileHasTheExact46ByteLayout) {
    const std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const fs::path p = writeWave("cd.wav", pcm(44100, 16, 2), samples);

    // The RIFF size is 54 = 4 (form type) + 26 (fmt with its header) + 24 (data with its header),
    // 8 less than the 62 bytes of the file.
    const std::vector<uint8_t> expected = {
        'R', 'I', 'F', 'F', 54, 0, 0, 0, 'W', 'A', 'V', 'E',                      // RIFF, file size - 8
        'f', 'm', 't', ' ', 18, 0, 0, 0,                                          // fmt chunk of 18 bytes
        1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0,        // PCM 2 ch 44100 176400 4 16 cbSize 0
        'd', 'a', 't', 'a', 16, 0, 0, 0,                                          // data size
        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(fileBytes(p), expected);
}

TEST_F(RiffFileTest, HeaderIsOnDiskBeforeTheFileIsClosed) {
    const fs::path p = dir_ / "open.wav";
    OpenWave w = startWave(p, pcm(22050, 16, 1));
    // Without the flush the header could still sit in the buffer that MMIO_ALLOCBUF asked for, and
    // the separate read below would miss it.
    ASSERT_EQ(kr::mmioFlush(w.file, 0), kr::MMSYSERR_NOERROR);
    const std::vector<uint8_t> onDisk = fileBytes(p);
    ASSERT_EQ(onDisk.size(), 46u);
    EXPECT_EQ(u32At(onDisk, 38), kr::mmioFOURCC('d', 'a', 't', 'a'));
    EXPECT_EQ(u32At(onDisk, 42), 0u);  // sizes as created: completed later
    // dwDataOffset points just past the 8-byte chunk header: 38 + 8 for data, 0 + 8 for RIFF,
    // whose form type therefore counts as part of its data.
    EXPECT_EQ(w.data.dwDataOffset, 46u);
    EXPECT_EQ(w.riff.dwDataOffset, 8u);
    finishWave(w);
}

struct PeerCase {
    uint32_t rate;
    uint16_t bits;
    uint16_t channels;
    uint32_t frames;
};

class RiffPeerRead : public RiffFileTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(RiffPeerRead, SoxAndFfprobeReadWhatWasWritten) {
    const PeerCase c = GetParam();
    const WAVEFORMATEX f = pcm(c.rate, c.bits, c.channels);
    const std::vector<uint8_t> pcmBytes = tone(f, c.frames, 1000);
    const fs::path p = writeWave("peer.wav", f, pcmBytes);

    const std::vector<uint8_t> b = fileBytes(p);
    // Chunks are padded to an even length, but the data size leaves the pad out. With 11025 bytes
    // of samples the file has 46 + 11025 + 1 = 11072 bytes, the RIFF size is 11064 and the data
    // size stays 11025.
    const size_t pad = pcmBytes.size() & 1u;
    ASSERT_EQ(b.size(), 46 + pcmBytes.size() + pad);
    EXPECT_EQ(u32At(b, 4), b.size() - 8);
    EXPECT_EQ(u32At(b, 42), pcmBytes.size());
    EXPECT_TRUE(std::equal(pcmBytes.begin(), pcmBytes.end(), b.begin() + 46));
    if (pad) {
        EXPECT_EQ(b.back(), 0);
    }

    const std::string q = "'" + p.string() + "'";
    EXPECT_EQ(run("soxi -r " + q), std::to_string(c.rate));
    EXPECT_EQ(run("soxi -c " + q), std::to_string(c.channels));
    EXPECT_EQ(run("soxi -b " + q), std::to_string(c.bits));
    EXPECT_EQ(run("soxi -s " + q), std::to_string(c.frames));
    // ffprobe prints the fields in its own order, so the codec comes first although it is asked
    // for last.
    EXPECT_EQ(run("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels,codec_name "
                   "-of csv=p=0 " + q),
              (c.bits == 8 ? "pcm_u8," : "pcm_s16le,") + std::to_string(c.rate) + "," + std::to_string(c.channels));
    // The audio itself: sox hears the 1 kHz tone at the amplitude written (RMS of a 0.5 sine).
    const std::string stat = run("sox " + q + " -n stat 2>&1 | grep 'RMS     amplitude' | awk '{print $3}'");
    // sox prints its statistics to stderr, hence the redirection in the command. If it prints
    // none, atof yields 0 and the check fails.
    EXPECT_NEAR(std::atof(stat.c_str()), 0.5 / std::sqrt(2.0), 0.01) << stat;
}

INSTANTIATE_TEST_SUITE_P(Presets, RiffPeerRead,
                         ::testing::Values(PeerCase{44100, 16, 2, 44100}, PeerCase{22050, 16, 1, 22050},
                                           PeerCase{11025, 8, 1, 11025},  // odd data size: pad byte
                                           PeerCase{11025, 8, 2, 5000}));

TEST_F(RiffFileTest, DescendFindsChunksPastOthersAndAscendSkipsThem) {
    const fs::path p = dir_ / "list.wav";
    const WAVEFORMATEX f = pcm(11025, 8, 1);
    {
        OpenWave w = startWave(p, f);
        // Replace the open data chunk by a LIST chunk with an odd-sized entry, then the data.
        ASSERT_EQ(kr::mmioSeek(w.file, w.data.dwDataOffset - 8, SEEK_SET), 38);
        MMCKINFO list{};
        list.fccType = kr::mmioFOURCC('I', 'N', 'F', 'O');
        ASSERT_EQ(kr::mmioCreateChunk(w.file, &list, kr::MMIO_CREATELIST), kr::MMSYSERR_NOERROR);
        MMCKINFO name{};
        name.ckid = kr::mmioFOURCC('I', 'N', 'A', 'M');
        ASSERT_EQ(kr::mmioCreateChunk(w.file, &name, 0), kr::MMSYSERR_NOERROR);
        // Three bytes, so the ascend below has to add a pad; without it the chunks that follow
        // would start at an odd offset.
        ASSERT_EQ(kr::mmioWrite(w.file, "abc", 3), 3);
        ASSERT_EQ(kr::mmioAscend(w.file, &name, 0), kr::MMSYSERR_NOERROR);
        ASSERT_EQ(kr::mmioAscend(w.file, &list, 0), kr::MMSYSERR_NOERROR);
        EXPECT_EQ(list.cksize, 4u + 8u + 4u);  // form type, entry header, 3 bytes + pad
        // Reusing w.data gives the record its new place, which finishWave relies on. The LIST
        // takes 8 + 16 bytes from offset 38, so this header starts at 62 and the samples at 70.
        ASSERT_EQ(kr::mmioCreateChunk(w.file, &w.data, 0), kr::MMSYSERR_NOERROR);
        ASSERT_EQ(kr::mmioWrite(w.file, "\x80\x81\x82\x83\x84", 5), 5);
        finishWave(w);
    }

    HMMIO f2 = kr::mmioOpen(p.c_str(), kr::MMIO_READ);
    ASSERT_NE(f2, nullptr);
    MMCKINFO riff{}, fmt{}, data{}, missing{};
    riff.fccType = kr::mmioFOURCC('W', 'A', 'V', 'E');
    // The RIFF chunk is the outermost one, so it has no parent; the searches below pass it as
    // theirs.
    ASSERT_EQ(kr::mmioDescend(f2, &riff, nullptr, kr::MMIO_FINDRIFF), kr::MMSYSERR_NOERROR);
    EXPECT_EQ(riff.cksize, fs::file_size(p) - 8);
    EXPECT_EQ(kr::mmioSeek(f2, 0, SEEK_CUR), 12);  // after the form type
    fmt.ckid = kr::mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(kr::mmioDescend(f2, &fmt, &riff, kr::MMIO_FINDCHUNK), kr::MMSYSERR_NOERROR);
    WAVEFORMATEX back{};
    ASSERT_EQ(kr::mmioRead(f2, &back, sizeof back), 18);
    EXPECT_EQ(0, std::memcmp(&back, &f, sizeof f));
    ASSERT_EQ(kr::mmioAscend(f2, &fmt, 0), kr::MMSYSERR_NOERROR);
    data.ckid = kr::mmioFOURCC('d', 'a', 't', 'a');
    // The search starts after fmt and has to step over the whole LIST chunk, padded entry
    // included, to reach the data.
    ASSERT_EQ(kr::mmioDescend(f2, &data, &riff, kr::MMIO_FINDCHUNK), kr::MMSYSERR_NOERROR);
    EXPECT_EQ(data.cksize, 5u);
    EXPECT_EQ(kr::mmioChunkDataBytes(f2, &data), 5u);
    // Zeroed and longer than the five bytes read, so it can be compared as a terminated string.
    char pcmBack[8] = {};
    EXPECT_EQ(kr::mmioRead(f2, pcmBack, 5), 5);
    EXPECT_EQ(std::string(pcmBack), "\x80\x81\x82\x83\x84");
    // The samples end at 75 and the file at 76, so a read of 8 returns the one byte left rather
    // than an error.
    EXPECT_EQ(kr::mmioRead(f2, pcmBack, 8), 1);  // only the pad byte follows

    // Back to the first chunk inside RIFF, because the reads above left the position at the end of
    // the file and the search must pass all the chunks.
    ASSERT_EQ(kr::mmioSeek(f2, 12, SEEK_SET), 12);
    missing.ckid = kr::mmioFOURCC('c', 'u', 'e', ' ');
    EXPECT_EQ(kr::mmioDescend(f2, &missing, &riff, kr::MMIO_FINDCHUNK), kr::MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(kr::mmioClose(f2, 0), kr::MMSYSERR_NOERROR);
}

TEST_F(RiffFileTest, UpdatedSizesLeaveAnUnclosedFileReadableAndWritingGoesOn) {
    const fs::path p = dir_ / "crash.wav";
    const fs::path snapshot = dir_ / "snapshot.wav";
    const WAVEFORMATEX f = pcm(22050, 16, 1);
    const std::vector<uint8_t> second = tone(f, 22050, 440);
    OpenWave w = startWave(p, f);
    ASSERT_EQ(kr::mmioWrite(w.file, second.data(), static_cast<int32_t>(second.size())), 44100);
    // Writes the size reached so far without ending the chunk. Both sizes go in before the sync,
    // so that what reaches the disk is a consistent header.
    ASSERT_EQ(kr::mmioUpdateChunkSize(w.file, &w.data), kr::MMSYSERR_NOERROR);
    ASSERT_EQ(kr::mmioUpdateChunkSize(w.file, &w.riff), kr::MMSYSERR_NOERROR);
    ASSERT_EQ(kr::mmioSyncToDisk(w.file), kr::MMSYSERR_NOERROR);
    EXPECT_EQ(w.data.cksize, 44100u);
    // The 38 bytes are the form type (4), the fmt chunk (26) and the data header (8).
    EXPECT_EQ(w.riff.cksize, 44100u + 38u);

    // What a crash right now would leave behind.
    fs::copy_file(p, snapshot);
    EXPECT_EQ(run("soxi -s '" + snapshot.string() + "'"), "22050");
    EXPECT_EQ(run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + snapshot.string() + "'"),
              "1.000000");

    // The update kept the position: the next write continues the data.
    ASSERT_EQ(kr::mmioWrite(w.file, second.data(), static_cast<int32_t>(second.size())), 44100);
    finishWave(w);
    const std::vector<uint8_t> b = fileBytes(p);
    ASSERT_EQ(b.size(), 46u + 88200u);
    EXPECT_EQ(u32At(b, 42), 88200u);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), b.begin() + 46 + 44100));
}

TEST_F(RiffFileTest, SizesPast4GiBAreClampedNotWrapped) {
    const fs::path p = dir_ / "huge.wav";
    const WAVEFORMATEX f = pcm(44100, 16, 2);
    const uint64_t dataBytes = (5ull << 30) + 4;  // 5 GiB: its low 32 bits would claim 4 bytes
    OpenWave w = startWave(p, f);
    // Sparse: jump to the end and write the last frame only.
    ASSERT_EQ(kr::mmioSeek(w.file, static_cast<int64_t>(46 + dataBytes - 4), SEEK_SET),
              static_cast<int64_t>(46 + dataBytes - 4));
    ASSERT_EQ(kr::mmioWrite(w.file, "\1\2\3\4", 4), 4);
    // The true length comes from the file, not from the 32-bit size field, which is clamped two
    // lines further down.
    EXPECT_EQ(kr::mmioChunkDataBytes(w.file, &w.data), dataBytes);
    ASSERT_EQ(kr::mmioUpdateChunkSize(w.file, &w.data), kr::MMSYSERR_NOERROR);
    EXPECT_EQ(w.data.cksize, kr::kRiffMaxChunkSize);
    // No chunk can start past 4 GiB: its offset would not fit the record.
    MMCKINFO late{};
    late.ckid = kr::mmioFOURCC('j', 'u', 'n', 'k');
    EXPECT_EQ(kr::mmioCreateChunk(w.file, &late, 0), kr::MMIOERR_CANNOTEXPAND);
    finishWave(w);

    // Only the header is read: fileBytes would pull more than 5 GiB into memory.
    std::vector<uint8_t> head(46);
    {
        std::ifstream in(p, std::ios::binary);
        in.read(reinterpret_cast<char*>(head.data()), 46);
    }
    EXPECT_EQ(u32At(head, 4), 0xFFFFFFFFu);
    EXPECT_EQ(u32At(head, 42), 0xFFFFFFFFu);
    // Also shows that the refused chunk left nothing in the file, and that an even data length
    // gets no pad.
    EXPECT_EQ(fs::file_size(p), 46 + dataBytes);

    // Read back: the clamped size means "to the end of the file".
    HMMIO r = kr::mmioOpen(p.c_str(), kr::MMIO_READ);
    ASSERT_NE(r, nullptr);
    MMCKINFO riff{}, data{};
    riff.fccType = kr::mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(kr::mmioDescend(r, &riff, nullptr, kr::MMIO_FINDRIFF), kr::MMSYSERR_NOERROR);
    data.ckid = kr::mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(kr::mmioDescend(r, &data, &riff, kr::MMIO_FINDCHUNK), kr::MMSYSERR_NOERROR);
    EXPECT_EQ(kr::mmioChunkDataBytes(r, &data), dataBytes);
    kr::mmioClose(r, 0);

    // The peer tool reads the whole length too.
    const double seconds = std::atof(
        run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + p.string() + "'").c_str());
    // The full length is about 30435 seconds; taking the clamped size literally would give about
    // 24348.
    EXPECT_NEAR(seconds, static_cast<double>(dataBytes) / f.nAvgBytesPerSec, 1.0);
}

TEST_F(RiffFileTest, OpenFailuresCarryTheirReason) {
    fs::path plainFile = dir_ / "plain";
    // The temporary stream is closed at the end of this statement, so the file exists when a case
    // below uses it as if it were a folder.
    std::ofstream(plainFile) << "x";
    struct Case {
        fs::path path;
        uint32_t flags;
        kr::MMRESULT expected;
    };
    const uint32_t create = kr::MMIO_CREATE | kr::MMIO_WRITE;
    for (const Case& c : {Case{dir_ / "missing.wav", kr::MMIO_READ, kr::MMIOERR_FILENOTFOUND},
                          Case{dir_ / "no" / "such" / "folder.wav", create, kr::MMIOERR_PATHNOTFOUND},
                          Case{plainFile / "below-a-file.wav", create, kr::MMIOERR_PATHNOTFOUND},
                          Case{dir_, create, kr::MMIOERR_CANNOTOPEN}}) {
        // Set to success before each open, so a failure that forgot to store its reason would be
        // caught.
        kr::MMRESULT err = kr::MMSYSERR_NOERROR;
        EXPECT_EQ(kr::mmioOpen(c.path.c_str(), c.flags, &err), nullptr) << c.path;
        EXPECT_EQ(err, c.expected) << c.path;
    }
    // A null handle is answered, not dereferenced.
    MMCKINFO ck{};
    EXPECT_EQ(kr::mmioCreateChunk(nullptr, &ck, 0), kr::MMSYSERR_INVALHANDLE);
    EXPECT_EQ(kr::mmioAscend(nullptr, &ck, 0), kr::MMSYSERR_INVALHANDLE);
    // A write returns a byte count, so it reports failure as -1 and not as an error code.
    EXPECT_EQ(kr::mmioWrite(nullptr, "x", 1), -1);
    EXPECT_EQ(kr::mmioClose(nullptr, 0), kr::MMSYSERR_INVALHANDLE);
}

}  // namespace
