// The library as the program sees it: its exported names, the answers to bad arguments, the
// encoder and format queries of a system without encoders, and the MP3 file probes.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace kr::enginetest;

// KR_BIN_DIR must be set in the environment, because a std::string cannot be built from the null
// that getenv returns otherwise.
std::string LibraryPath() { return std::string(std::getenv("KR_BIN_DIR")) + "/libOstinEng.so"; }

// Compared as a whole set, so the order here is free, but adding, renaming or removing an exported
// function means changing this list too.
const std::set<std::string> kExports = {
    "VMStartTimedRecording", "VMStartTimedRecordingEx", "VMStopTimedRecording", "VMQueueRecordingFile",
    "VMGetRecordingInformation", "VMGetRecordingLevel", "VMSetSilenceParameters",
    "VMSetContinueRecordingAfterEndTime", "VMGetMaxSupportedEncoders", "VMGetEncoderNameAndType",
    "VMIsEncoderAvailable", "VMGetNumDestFormatSupported", "VMGetDestFormatDetails",
    "VMGetMP3BitRateFromFormatIndex", "VMGetMP3RecordingQuality", "VMGetMP3BitRate", "VMGetFreeDiskSpaceForFormat",
    "VMCalculateSpaceRequiredForFormat", "SoundGrabberStartRecording", "SoundGrabberStartRecordingAhead",
    "SoundGrabberGetNumberOfFilesRecorded", "SoundGrabberStopRecording"};

// The symbol table is compared in both directions, so an extra export fails just as a missing one
// does. Loading the library afterwards shows that the names can also be resolved at run time.
TEST(EngineLibrary, ExportsExactlyTheTwentyTwoEntryPointsByName) {
    // With --defined-only the symbols have an address, which gives the three columns that the
    // reading loop relies on. Undefined symbols have no address and would shift the columns.
    CommandResult nm = RunProgram({"nm", "-D", "--defined-only", LibraryPath()});
    ASSERT_EQ(nm.status, 0);
    std::set<std::string> exported;
    std::istringstream lines(nm.out);
    std::string address, type, name;
    while (lines >> address >> type >> name)
        exported.insert(name);
    EXPECT_EQ(exported, kExports);

    // RTLD_NOW resolves undefined functions during the load, so a missing dependency fails here
    // with a dlerror text instead of at a later call.
    void* lib = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const std::string& e : kExports)
        EXPECT_NE(dlsym(lib, e.c_str()), nullptr) << e;
    dlclose(lib);
}

// Trace lines go where OSTINENG_TRACE says, each "<program>: <step>".
TEST(EngineLibrary, TraceLinesNameTheProgramAndTheStep) {
    TempFolder folder;
    const fs::path trace = folder.path() / "trace.log";
    // The helper is looked up beside the running test binary, so the test does not depend on the
    // current directory.
    const fs::path helper = fs::read_symlink("/proc/self/exe").parent_path() / "engine_record_helper";
    const std::string missing = (folder.path() / "missing").string();
    // Set before the helper starts, so that the child process can see it, and removed right after
    // the run so that later tests in this process do not trace into a folder that is gone.
    ASSERT_EQ(setenv("OSTINENG_TRACE", trace.c_str(), 1), 0);
    // The folder argument does not exist, so the start fails before any recording and the trace
    // stays short and predictable.
    CommandResult run = RunProgram({helper.string(), missing, "x.wav", "1"});
    unsetenv("OSTINENG_TRACE");
    EXPECT_EQ(run.out, "start failed 6");
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::string prefix = helper.string() + ": ";
    // The order and number of lines matter, since the vectors are compared whole. The steps nest:
    // VMStartTimedRecordingEx encloses the thread function, which encloses VMStartTimedRecording.
    // That innermost step closes with its Error line and has no End line, while the two outer ones
    // still log their End.
    const std::vector<std::string> expected = {
        prefix + "Start : VMStartTimedRecordingEx", prefix + "Start : StartTimedRecThreadFunction",
        prefix + "Start : VMStartTimedRecording",
        prefix + "Error : VMStartTimedRecording VMRE_ERROR_UNABLE_TO_FIND_RECORDING_PATH",
        prefix + "End : StartTimedRecThreadFunction", prefix + "End : VMStartTimedRecordingEx"};
    EXPECT_EQ(lines, expected);
}

// The defaults describe a plain WAVE start with folder, format and times present, so a row names
// just what it spoils. The rows are filled by position: inserting or moving a field here changes
// the meaning of the rows below.
struct StartCase {
    const char* what;
    int32_t expected;
    bool folderExists = true;
    bool withFormat = true;
    bool withTimes = true;
    int32_t encodingType = VMRE_ENCODING_WAVE;
    bool withEncoder = false;
    // Reaches the engine only when withEncoder is set; otherwise the start gets a null encoder
    // pointer.
    int32_t encoderIndex = -1;
    const char* fileName = "never.wav";
};

class FailedStart : public ::testing::TestWithParam<StartCase> {};

// Each failing start answers its code, creates nothing in the folder and leaves no thread or
// descriptor behind, from either entry point.
TEST_P(FailedStart, AnswersItsCodeAndLeavesNothingBehind) {
    const StartCase& c = GetParam();
    // The recording folder lies one level down, so that a name climbing out of it stays in the
    // test's own folder.
    TempFolder outer;
    const fs::path folder = outer.path() / "recordings";
    if (c.folderExists)
        fs::create_directory(folder);
    // The "missing" folder is named but never created.
    const std::string where = c.folderExists ? folder.string() : (outer.path() / "missing").string();
    const WAVEFORMATEX format = CdStereo();
    const SYSTEMTIME start = LocalTimeIn(0), stop = LocalTimeIn(5000);
    EncoderSettings encoder{32, 0, c.encoderIndex, {}};
    RecordingFileEntry entry{};
    entry.size = sizeof entry;
    // An absolute name points into the test's own folder too.
    const std::string name = c.fileName[0] == '/' ? outer.str() + c.fileName : c.fileName;
    // snprintf cuts an overlong name instead of writing past the fixed-size field.
    std::snprintf(entry.name, sizeof entry.name, "%s", name.c_str());
    entry.start = start;
    entry.stop = stop;

    // Counted once before both entry points run and compared after both, so a thread or descriptor
    // left by either one shows up.
    const size_t threads = ThreadCount(), fds = OpenDescriptorCount();
    // The two functions have the same signature, which lets one loop drive them with identical
    // arguments.
    for (auto startFn : {&VMStartTimedRecording, &VMStartTimedRecordingEx}) {
        // A non-null starting value, so the null expected below must have been written by the
        // engine. It is reset on each pass, so the first call cannot influence the second.
        void* session = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(startFn(0, where.c_str(), c.withFormat ? &format : nullptr, c.encodingType,
                          c.withTimes ? &start : nullptr, c.withTimes ? &stop : nullptr,
                          c.withEncoder ? &encoder : nullptr, nullptr, &entry, 1, &session, ""),
                  c.expected)
            << c.what;
        // The null handle is checked for the Ex function alone; for VMStartTimedRecording the test
        // makes no claim about the handle after a failure.
        if (startFn == &VMStartTimedRecordingEx) {
            EXPECT_EQ(session, nullptr) << "the handle of a failed start is null";
        }
    }
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(OpenDescriptorCount(), fds);
    // fs::is_empty throws for a path that does not exist, so the missing-folder case has to skip
    // it.
    if (c.folderExists) {
        EXPECT_TRUE(fs::is_empty(folder));
    }
    // All three escaping names lead to this one path. From outer/recordings, "../escaped.wav"
    // climbs one level, "sub/../../escaped.wav" enters sub and climbs two, and the absolute name
    // points here directly.
    EXPECT_FALSE(fs::exists(outer.path() / "escaped.wav"));
}

// A negative encoder index counts as a bad argument, while an index past the table is a failed
// lookup with its own code. The rows using 99 need a table with fewer than 100 encoders.
INSTANTIATE_TEST_SUITE_P(
    Arguments, FailedStart,
    ::testing::Values(StartCase{"folder missing", VMRE_ERROR_UNABLE_TO_FIND_RECORDING_PATH, false},
                      StartCase{"no format", VMRE_ERROR_INVALID_PARAMETERS, true, false},
                      StartCase{"no start or stop", VMRE_ERROR_INVALID_PARAMETERS, true, true, false},
                      StartCase{"MP3 without encoder settings", VMRE_ERROR_INVALID_PARAMETERS, true, true,
                                true, VMRE_ENCODING_MP3, false},
                      StartCase{"MP3 with a negative encoder index", VMRE_ERROR_INVALID_PARAMETERS, true,
                                true, true, VMRE_ENCODING_MP3, true, -1},
                      StartCase{"MP3 with an encoder not in the table", VMRE_ERROR_UNABLE_TO_FIND_ENCODER,
                                true, true, true, VMRE_ENCODING_MP3, true, 99},
                      StartCase{"WMA with an encoder not in the table", VMRE_ERROR_UNABLE_TO_FIND_ENCODER,
                                true, true, true, VMRE_ENCODING_WMA, true, 99},
                      StartCase{"file name climbing out of the folder",
                                VMRE_ERROR_UNABLE_TO_FIND_RECORDING_PATH, true, true, true,
                                VMRE_ENCODING_WAVE, false, -1, "../escaped.wav"},
                      StartCase{"file name climbing out through a subfolder",
                                VMRE_ERROR_UNABLE_TO_FIND_RECORDING_PATH, true, true, true,
                                VMRE_ENCODING_WAVE, false, -1, "sub/../../escaped.wav"},
                      StartCase{"absolute file name", VMRE_ERROR_UNABLE_TO_FIND_RECORDING_PATH, true, true,
                                true, VMRE_ENCODING_WAVE, false, -1, "/escaped.wav"}));

// The made-up address was never handed out by a start and points to nothing, so the engine has to
// recognise its own sessions without reading through the handle.
TEST(EngineLibrary, EntryPointsAnswerOneForMissingOrUnknownSessions) {
    void* unknown = reinterpret_cast<void*>(0x1234);
    int32_t left = 7, right = 7, count = 7;
    RecordingInformation info{};
    SilenceSettings silence{};
    RecordingFileEntry entry{};
    char names[1][OSTIN_MAX_PATH];
    for (void* handle : {static_cast<void*>(nullptr), unknown}) {
        EXPECT_EQ(VMStopTimedRecording(handle, 1), VMRE_ERROR_INVALID_PARAMETERS);
        EXPECT_EQ(VMQueueRecordingFile(handle, &entry, 1), VMRE_ERROR_INVALID_PARAMETERS);
        EXPECT_EQ(VMGetRecordingInformation(handle, &info), VMRE_ERROR_INVALID_PARAMETERS);
        EXPECT_EQ(VMGetRecordingLevel(handle, &left, &right), VMRE_ERROR_INVALID_PARAMETERS);
        EXPECT_EQ(VMSetSilenceParameters(handle, &silence), VMRE_ERROR_INVALID_PARAMETERS);
        EXPECT_EQ(VMSetContinueRecordingAfterEndTime(handle, 1), VMRE_ERROR_INVALID_PARAMETERS);
        EXPECT_EQ(SoundGrabberGetNumberOfFilesRecorded(handle, &count), VMRE_ERROR_INVALID_PARAMETERS);
        EXPECT_EQ(SoundGrabberStopRecording(handle, 0, names), VMRE_ERROR_INVALID_PARAMETERS);
        // Its result is not checked; the call just has to return for a null and an unknown handle.
        SoundGrabberStartRecordingAhead(handle);
    }
}

TEST(EngineLibrary, SongGrabberStartChecksItsArguments) {
    TempFolder folder;
    const WAVEFORMATEX format = CdStereo();
    void* session = nullptr;
    struct Row {
        void** handle;
        int32_t files, minutes;
        const char* prefix;
    };
    // Each row breaks one argument and leaves the others usable: the handle pointer, the number of
    // files, the minutes, then a null and an empty segment prefix. An accepted row would start a
    // real recording.
    for (const Row& r : {Row{nullptr, 6, 1, "_VMKR2_sg_"}, Row{&session, 0, 1, "_VMKR2_sg_"},
                         Row{&session, 6, 0, "_VMKR2_sg_"}, Row{&session, 6, 1, nullptr}, Row{&session, 6, 1, ""}})
        EXPECT_EQ(SoundGrabberStartRecording(0, folder.str().c_str(), &format, 0, nullptr, nullptr, r.handle, r.files,
                                             r.minutes, "_VMKR2_hdr", r.prefix),
                  VMRE_ERROR_INVALID_PARAMETERS);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// Segment names reach the caller in 260-byte buffers: a folder too long for the longest of them is
// refused at the start, rather than names being cut so that one segment overwrites another or
// lands in the parent folder.
TEST(EngineLibrary, SongGrabberRefusesAFolderTooLongForItsSegmentNames) {
    TempFolder base;
    const WAVEFORMATEX format = CdStereo();
    // With a separator and the 10-character prefix, a folder of 239 reaches 250. The first
    // segment's name would still fit, but a ten-digit number would make 260 and leave no room for
    // the terminating null. At 252 even "_VMKR2_sg_0" gives 264, and 300 is too long by itself.
    for (size_t length : {239u, 252u, 300u}) {
        fs::path folder = base.path();
        // Each pass adds a separator and up to 60 letters, which keeps the single names short
        // while the whole path hits the target exactly. From a base of 20 the sizes go 81, 142,
        // 203, and the last part takes 239 - 203 - 1 = 35 letters. A base one short of the target
        // would end the loop early, which the assertion below catches.
        while (folder.string().size() + 1 < length)
            folder /= std::string(std::min<size_t>(60, length - folder.string().size() - 1), 'd');
        ASSERT_EQ(folder.string().size(), length);
        fs::create_directories(folder);
        void* session = nullptr;
        EXPECT_EQ(SoundGrabberStartRecording(0, folder.c_str(), &format, 0, nullptr, nullptr, &session, 6, 1,
                                             "_VMKR2_hdr", "_VMKR2_sg_"),
                  VMRE_ERROR_UNABLE_TO_FIND_RECORDING_PATH)
            << length;
        EXPECT_EQ(session, nullptr);
        EXPECT_TRUE(fs::is_empty(folder)) << length;
        EXPECT_FALSE(fs::exists(folder.parent_path() / "_VMKR2_sg_0")) << length;
    }
}

// The encoder table itself, and an engine without encoder libraries, are tested in tests/encoders.
TEST(EncoderQueries, AnEncoderBeyondTheTableOffersNothing) {
    const WAVEFORMATEX format = CdStereo();
    // Indexes start at 0, so the count is the first index outside the table.
    const int32_t beyond = VMGetMaxSupportedEncoders();
    EXPECT_EQ(VMIsEncoderAvailable(beyond), 0);
    // The preset name and type show that a query without a result leaves the caller's buffers
    // alone.
    char name[OSTIN_MAX_PATH] = "untouched";
    int32_t type = 99;
    // An empty table makes the index 0, and that query succeeds without filling anything in. With
    // encoders present, the same call is out of range and is refused.
    EXPECT_EQ(VMGetEncoderNameAndType(beyond, name, &type),
              beyond == 0 ? VMRE_ERROR_NO_ERROR : VMRE_ERROR_INVALID_PARAMETERS);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(type, 99);
    // A null name buffer is refused even for index 0, whether or not the table has an entry there.
    EXPECT_EQ(VMGetEncoderNameAndType(0, nullptr, &type), VMRE_ERROR_INVALID_PARAMETERS);
    char text[OSTIN_MAX_PATH] = {};
    EXPECT_EQ(VMGetDestFormatDetails(beyond, VMRE_ENCODING_MP3, &format, 2, text), VMRE_ERROR_FORMAT_DETAIL_FAILED);
    // The same query with a null text gets a different code, so the missing buffer is reported
    // ahead of the missing encoder.
    EXPECT_EQ(VMGetDestFormatDetails(beyond, VMRE_ENCODING_MP3, &format, 2, nullptr), VMRE_ERROR_INVALID_PARAMETERS);
    int32_t kbps = 77;
    // Success does not mean that a bit rate was found. A caller has to preset the variable to
    // notice that nothing was written.
    EXPECT_EQ(VMGetMP3BitRateFromFormatIndex(beyond, VMRE_ENCODING_MP3, &format, 0, &kbps), VMRE_ERROR_NO_ERROR);
    EXPECT_EQ(kbps, 77);
}

TEST(EncoderQueries, SpaceForWaveFollowsItsByteRate) {
    uint64_t perSecond = 1;
    const WAVEFORMATEX cd = CdStereo();
    VMCalculateSpaceRequiredForFormat(-1, VMRE_ENCODING_WAVE, &cd, 0, &perSecond);
    // 44100 frames of 2 channels with 2 bytes each make 176400 bytes per second. The 8-bit mono
    // format below needs one byte per frame, hence 11025.
    EXPECT_EQ(perSecond, 176400u);
    const WAVEFORMATEX am = Pcm(11025, 8, 1);
    VMCalculateSpaceRequiredForFormat(-1, VMRE_ENCODING_WAVE, &am, 0, &perSecond);
    EXPECT_EQ(perSecond, 11025u);
    // The variable still holds 11025 from the call before, so the expected 0 must be written by
    // the engine.
    VMCalculateSpaceRequiredForFormat(VMGetMaxSupportedEncoders(), VMRE_ENCODING_MP3, &cd, 0, &perSecond);
    EXPECT_EQ(perSecond, 0u) << "no bit rate without an encoder";

    TempFolder folder;
    uint64_t freeBytes = 0;
    int32_t hours = -1, minutes = -1, seconds = -1;
    // Unit 1 asks for bytes and unit 2, used further down, for MiB. The playing time is expected
    // to follow the WAVE byte rate in this call.
    VMGetFreeDiskSpaceForFormat(folder.str().c_str(), 1, -1, VMRE_ENCODING_WAVE, &cd, 0, &freeBytes, &hours, &minutes,
                                &seconds);
    const fs::space_info space = fs::space(folder.path());
    // The two readings are taken at different moments and other programs may write to the disk in
    // between, so 64 MiB of difference is allowed.
    EXPECT_NEAR(static_cast<double>(freeBytes), static_cast<double>(space.available), 64.0 * 1024 * 1024);
    // Derived from the engine's own figure rather than from the second reading, so the times can
    // be compared exactly. A total of 3725 seconds would be 1 hour, 2 minutes and 5 seconds.
    const uint64_t total = freeBytes / 176400;
    EXPECT_EQ(hours, static_cast<int32_t>(total / 3600));
    EXPECT_EQ(minutes, static_cast<int32_t>(total / 60 % 60));
    EXPECT_EQ(seconds, static_cast<int32_t>(total % 60));

    uint64_t inMiB = 0;
    VMGetFreeDiskSpaceForFormat(folder.str().c_str(), 2, -1, VMRE_ENCODING_WAVE, &cd, 0, &inMiB, &hours,
                                &minutes, &seconds);
    EXPECT_NEAR(static_cast<double>(inMiB), static_cast<double>(space.available / 1048576), 64.0);
}

// A question that has no answer gives zeros, never what the caller's variables held before nor a
// time computed from a rate of 0.
TEST(EncoderQueries, FreeSpaceWithoutAnAnswerIsAllZeros) {
    TempFolder folder;
    const WAVEFORMATEX cd = CdStereo(), none{};
    struct Case {
        const char* what;
        std::string path;
        int32_t unit;
        // The first two rows pass a valid format, so a zero there comes from the path or the unit.
        // The last has a usable path and unit, but its byte rate is 0 and would be a divisor.
        const WAVEFORMATEX* format;
    } cases[] = {{"a path that does not exist", folder.str() + "/missing/deeper", 1, &cd},
                 {"an unknown unit", folder.str(), 9, &cd},
                 {"an all-zero format", folder.str(), 1, &none}};
    for (const Case& c : cases) {
        // Non-zero starting values, set again for each case, so a variable the engine leaves
        // untouched fails the checks.
        uint64_t freeBytes = 42;
        int32_t hours = -1, minutes = -1, seconds = -1;
        VMGetFreeDiskSpaceForFormat(c.path.c_str(), c.unit, -1, VMRE_ENCODING_WAVE, c.format, 0, &freeBytes,
                                    &hours, &minutes, &seconds);
        EXPECT_EQ(freeBytes, 0u) << c.what;
        EXPECT_EQ(hours, 0) << c.what;
        EXPECT_EQ(minutes, 0) << c.what;
        EXPECT_EQ(seconds, 0) << c.what;
    }
}

// The folder belongs to the fixture object, so each test gets its own and the files disappear with
// it.
class Mp3Probe : public ::testing::Test {
  protected:
    // An MP3 file made by the LAME command-line encoder from a generated tone.
    fs::path Encode(const std::vector<std::string>& lameOptions, uint32_t rate) {
        // The names are fixed, so a second call in the same test overwrites the first MP3. Finish
        // the checks on one file before encoding the next.
        const fs::path wav = folder.path() / "tone.wav", mp3 = folder.path() / "tone.mp3";
        EXPECT_EQ(RunProgram({"sox", "-n", "-r", std::to_string(rate), "-c", "2", "-b", "16", wav.string(), "synth",
                              "1", "sine", "440"})
                      .status,
                  0);
        std::vector<std::string> argv = {"lame", "--quiet"};
        argv.insert(argv.end(), lameOptions.begin(), lameOptions.end());
        argv.push_back(wav.string());
        argv.push_back(mp3.string());
        EXPECT_EQ(RunProgram(argv).status, 0);
        return mp3;
    }
    fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path p = folder.path() / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // flushed before the path is handed to a probe.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p;
    }
    TempFolder folder;
};

TEST_F(Mp3Probe, ReadsRateAndBitRateOfTheFirstFrame) {
    const fs::path mp1 = Encode({"-b", "128", "--cbr"}, 44100);
    EXPECT_EQ(VMGetMP3RecordingQuality(mp1.c_str()), 44100);
    EXPECT_EQ(VMGetMP3BitRate(mp1.c_str()), 128);
    // lame takes the rate in kHz. Naming the input's own rate keeps the encoder from choosing
    // another, and 22050 Hz makes the frames MPEG-2, which have a different bit-rate table from
    // the 44100 Hz file.
    const fs::path mp2 = Encode({"-b", "64", "--cbr", "--resample", "22.05"}, 22050);
    EXPECT_EQ(VMGetMP3RecordingQuality(mp2.c_str()), 22050);
    EXPECT_EQ(VMGetMP3BitRate(mp2.c_str()), 64);
}

TEST_F(Mp3Probe, SkipsWhatIsNoFrameHeaderAndAnswersZeroWithoutOne) {
    // Junk, a header with the forbidden bit-rate index 15, then MPEG-2.5 Layer III 8 kbps 8000 Hz.
    const fs::path found = Write("junk.mp3", {0x00, 0xFF, 0x12, 0xFF, 0xFB, 0xF0, 0x00, 0xFF, 0xE3, 0x18, 0x00, 0x00});
    EXPECT_EQ(VMGetMP3RecordingQuality(found.c_str()), 8000);
    EXPECT_EQ(VMGetMP3BitRate(found.c_str()), 8);
    // These bytes begin like a valid header, but a header takes four bytes, so the file ends too
    // early to hold one.
    const fs::path tiny = Write("tiny.mp3", {0xFF, 0xFB, 0x90});
    EXPECT_EQ(VMGetMP3RecordingQuality(tiny.c_str()), 0);
    EXPECT_EQ(VMGetMP3BitRate(tiny.c_str()), 0);
    // A missing file and a null path give the same 0 as a file without a frame, so callers cannot
    // tell these cases apart by the result.
    EXPECT_EQ(VMGetMP3BitRate((folder.path() / "absent.mp3").c_str()), 0);
    EXPECT_EQ(VMGetMP3BitRate(nullptr), 0);
}

}  // namespace
