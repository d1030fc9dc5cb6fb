// A recording process for the tests that must watch a recording from outside: one that is killed
// mid-way, one that records onto a tiny file system of its own.
//
//   engine_record_helper [--tmpfs KB] [--device N] FOLDER FILE SECONDS
//
// Records device N (default 0) into FOLDER/FILE for SECONDS with the timed-recording entry points,
// printing "started" once the recording runs and, at the end, one line
//   result <stop code> state <state> error <last error> riff <RIFF size> data <data size> size <bytes>
// about the file as it was left. With --tmpfs, FOLDER is first covered by a file system of KB
// kilobytes; the process must then run in a user and mount namespace of its own (unshare -Urm).
#include "LocalTime.h"
#include "MmSystem.h"
#include "OstinEng.h"

#include <sys/mount.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

SYSTEMTIME LocalTimePlus(int64_t milliseconds) {
    SYSTEMTIME st{};
    const kr::FILETIME ft =
        kr::U64ToFileTime(static_cast<uint64_t>(static_cast<int64_t>(kr::LocalNowAsFileTime()) + milliseconds * 10000));
    kr::FileTimeToSystemTime(&ft, &st);
    return st;
}

uint32_t U32At(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int Usage() {
    std::fprintf(stderr, "usage: engine_record_helper [--tmpfs KB] [--device N] FOLDER FILE SECONDS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int device = 0;
    std::string tmpfsKb;
    int arg = 1;
    for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
        if (std::strcmp(argv[arg], "--tmpfs") == 0)
            tmpfsKb = argv[arg + 1];
        else if (std::strcmp(argv[arg], "--device") == 0)
            device = std::atoi(argv[arg + 1]);
        else
            return Usage();
    }
    if (argc - arg != 3)
        return Usage();
    const std::string folder = argv[arg], name = argv[arg + 1];
    const int seconds = std::atoi(argv[arg + 2]);

    if (!tmpfsKb.empty()) {
        const std::string options = "size=" + tmpfsKb + "k";
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            std::perror("mount");
            return 3;
        }
    }

    const WAVEFORMATEX format{kr::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    const SYSTEMTIME start = LocalTimePlus(0), stop = LocalTimePlus(seconds * 1000);
    RecordingFileEntry entry{};
    entry.size = sizeof entry;
    std::snprintf(entry.name, sizeof entry.name, "%s", name.c_str());
    entry.start = start;
    entry.stop = stop;
    void* session = nullptr;
    int32_t code = VMStartTimedRecordingEx(device, folder.c_str(), &format, VMRE_ENCODING_WAVE, &start, &stop, nullptr,
                                           nullptr, &entry, 1, &session, "");
    if (code != VMRE_ERROR_NO_ERROR) {
        std::printf("start failed %d\n", code);
        return 1;
    }
    std::printf("started\n");
    std::fflush(stdout);

    RecordingInformation info{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        VMGetRecordingInformation(session, &info);
        if (info.lastError == VMRE_ERROR_INSUFFICIENT_DISK_SPACE)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A recording that ran out of disk ends by itself; give it a moment to do so.
    for (int i = 0;
         i < 60 && info.lastError == VMRE_ERROR_INSUFFICIENT_DISK_SPACE && info.state != RECORDING_FINISHED;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        VMGetRecordingInformation(session, &info);
    }
    VMGetRecordingInformation(session, &info);
    const int32_t stopped = VMStopTimedRecording(session, 1);

    const std::string path = folder + "/" + name;
    char header[46] = {};
    std::ifstream(path, std::ios::binary).read(header, sizeof header);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::printf("result %d state %d error %d riff %u data %u size %llu\n", stopped, info.state, info.lastError,
                U32At(header + 4), U32At(header + 42), static_cast<unsigned long long>(ec ? 0 : size));
    return 0;
}
