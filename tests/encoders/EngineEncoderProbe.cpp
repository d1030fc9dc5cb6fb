// Loads an engine from a given path and reports its encoder table and what starting a session
// with each asked encoder answers. The missing-encoder tests run it with a library left out.
// Usage: engine_encoder_probe <engine path> <recording folder> [<type>:<encoder index>]...
#include "EngineLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    EngineLibrary engine;
    if (const std::string error = engine.load(argv[1]); !error.empty()) {
        std::printf("load-failed %s\n", error.c_str());
        return 1;
    }
    const int32_t count = engine.getMaxSupportedEncoders();
    std::printf("count %d\n", count);
    for (int32_t i = 0; i < count; ++i) {
        char name[OSTIN_MAX_PATH] = {};
        int32_t type = -1;
        const int32_t r = engine.getEncoderNameAndType(i, name, &type);
        std::printf("entry %d %d %d %d %s\n", i, r, type, engine.isEncoderAvailable(i), name);
    }
    std::printf("available-beyond %d\n", engine.isEncoderAvailable(count));
    const WAVEFORMATEX cd = PcmFormat(44100, 2, 16);
    for (int a = 3; a < argc; ++a) {
        const int32_t type = std::atoi(argv[a]);
        const int32_t index = std::atoi(std::string(argv[a]).substr(std::string(argv[a]).find(':') + 1).c_str());
        const SYSTEMTIME start = LocalTimeIn(0), stop = LocalTimeIn(5);
        const RecordingFileEntry file = FileEntry("probe.rec", start, stop);
        EncoderSettings encoder{sizeof(EncoderSettings), 0, index, {}};
        SilenceSettings silence{};
        void* session = nullptr;
        const int32_t r = engine.startTimedRecording(0, argv[2], &cd, type, &start, &stop, &encoder, &silence, &file,
                                                     1, &session, "probe.KR.HDR");
        std::printf("start %d %d %d\n", type, index, r);
        if (session != nullptr)
            engine.stopTimedRecording(session, 0);
    }
    return 0;
}
