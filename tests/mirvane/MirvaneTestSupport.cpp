/*
 * Drives ffmpeg and ffprobe as child processes to make and judge sound files, and builds by hand
 * the byte layouts of recordings whose headers are not final. The tool calls go through
 * RunProgram, and callers check its exit status with gtest macros, so a failing tool shows up as a
 * test failure. The WMA helpers fit together: MakeWmaRecording writes the kind of file pair
 * MakePlaybackSet takes, and both use AsfHeaderLength to find where the packets begin.
 */
#include "MirvaneTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace mirvane_test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirvane-test-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so the real path can be stored
    // only after the call.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the test process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

int RunProgram(const std::vector<std::string>& args, std::string* out) {
    int pipeFds[2] = {-1, -1};
    // O_CLOEXEC closes both original pipe ends at exec, while the copy dup2 puts on standard
    // output stays open.
    if (out != nullptr && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (out != nullptr)
            ::dup2(pipeFds[1], STDOUT_FILENO);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        if (out == nullptr)
            ::dup2(devNull, STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent must close its write end, or read would never see end of file. Draining comes
    // before waitpid because a child with more output than the pipe holds would block and never
    // exit.
    if (out != nullptr) {
        ::close(pipeFds[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            out->append(buffer, static_cast<size_t>(n));
        ::close(pipeFds[0]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program that cannot be started gives 127 from the child; one killed by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MakeFromLavfi(const std::string& source, const std::vector<std::string>& outputOptions,
                   const std::string& path) {
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source};
    args.insert(args.end(), outputOptions.begin(), outputOptions.end());
    args.insert(args.end(), {"-fflags", "+bitexact", path});
    // ASSERT_EQ returns from this function only, so the caller runs on after a failure.
    ASSERT_EQ(RunProgram(args), 0) << "ffmpeg could not make " << path;
}

double FfprobeLengthMs(const std::string& path) {
    std::string out;
    EXPECT_EQ(
        RunProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
                   &out),
        0);
    // csv=p=0 leaves the bare seconds, so "3.000000" becomes 3000.0; text that is no number gives
    // 0.
    return std::atof(out.c_str()) * 1000.0;
}

std::vector<int16_t> FfmpegDecode(const std::string& path) {
    std::string out;
    EXPECT_EQ(RunProgram({"ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-"}, &out), 0);
    // Counts samples across channels: one second of 44100 Hz stereo is 176400 bytes, hence 88200
    // entries.
    std::vector<int16_t> samples(out.size() / 2);
    std::memcpy(samples.data(), out.data(), samples.size() * 2);
    return samples;
}

std::vector<uint8_t> RecordingHeader(uint32_t riffSize, uint32_t dataSize, const MirvaneWaveFormat& format) {
    std::vector<uint8_t> h(46);
    std::memcpy(h.data(), "RIFF", 4);
    std::memcpy(h.data() + 4, &riffSize, 4);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    // 16 bytes of format fields plus the 2-byte extra size, which puts the data tag at 20 + 18 =
    // 38 and the first sample at 46.
    const uint32_t formatSize = 18;
    std::memcpy(h.data() + 16, &formatSize, 4);
    std::memcpy(h.data() + 20, &format, 18);
    std::memcpy(h.data() + 38, "data", 4);
    std::memcpy(h.data() + 42, &dataSize, 4);
    return h;
}

void WriteRecordingInProgress(const std::string& wav, const std::string& path) {
    const std::vector<int16_t> pcm = FfmpegDecode(wav);
    std::vector<uint8_t> bytes = RecordingHeader(0, 0, MirvaneWaveFormat{1, 2, 44100, 176400, 4, 16, 0});
    const auto* data = reinterpret_cast<const uint8_t*>(pcm.data());
    bytes.insert(bytes.end(), data, data + pcm.size() * 2);
    WriteBytes(path, bytes);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void MakeWmaRecording(const std::string& source, const std::string& complete, const std::string& recording) {
    const std::vector<std::string> encode = {"-ac", "2", "-c:a", "wmav2", "-b:a", "128k"};
    MakeFromLavfi(source, encode, complete);
    std::string piped;
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", source};
    args.insert(args.end(), encode.begin(), encode.end());
    args.insert(args.end(), {"-fflags", "+bitexact", "-f", "asf", "pipe:1"});
    ASSERT_EQ(RunProgram(args, &piped), 0);
    const std::vector<uint8_t> bytes(piped.begin(), piped.end());
    WriteBytes(recording, bytes);
    // A header of another length would shift the packets behind it once it replaces the start of
    // the recording.
    ASSERT_EQ(AsfHeaderLength(ReadBytes(complete)), AsfHeaderLength(bytes))
        << "the final header must fit in place of the provisional one";
}

size_t AsfHeaderLength(const std::vector<uint8_t>& file) {
    uint64_t headerObject = 0;
    // An ASF object opens with a 16-byte GUID and a 64-bit size, so the file needs at least 24
    // bytes. A header object of 500 bytes gives 550.
    std::memcpy(&headerObject, file.data() + 16, 8);
    return static_cast<size_t>(headerObject) + 50; // the data object's own header is 50 bytes
}

std::string MakePlaybackSet(const std::string& complete, const std::string& recording) {
    const std::filesystem::path rec(recording);
    const std::string stem = (rec.parent_path() / rec.stem()).string();
    const std::vector<uint8_t> completeBytes = ReadBytes(complete);
    const size_t headerLength = AsfHeaderLength(completeBytes);
    WriteBytes(
        stem + ".KR.HDR",
        std::vector<uint8_t>(completeBytes.begin(), completeBytes.begin() + static_cast<long>(headerLength)));
    const std::string set = stem + ".plst";
    // The temporary stream closes at the end of this statement, so the list is written out before
    // its name is returned.
    std::ofstream(set, std::ios::binary) << stem << ".KR.HDR\r\n" << recording << "\r\n";
    return "@" + set;
}

} // namespace mirvane_test
