// ConvertWmaFileIntoWave: decodes a WMA file (or any file the library plays) into a 16-bit PCM
// WAVE file on the caller's thread.
#include "AudioDecoder.h"
#include "MediaInput.h"
#include "Mirvane.h"
#include "WaveFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>

namespace mirvane {
namespace {

// About a third of a second of CD audio: the cancel flag is looked at this often.
constexpr size_t kChunkFrames = 16384;

void Report(int32_t* progress, int percent) {
    if (progress != nullptr)
        std::atomic_ref<int32_t>(*progress).store(percent, std::memory_order_relaxed);
}

bool Cancelled(volatile uint32_t* cancel) {
    return cancel != nullptr && *cancel != 0;
}

// Writing over the input would destroy it before it is read.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int32_t Convert(const std::string& in, const std::string& out, volatile uint32_t* cancel, int32_t* progress) {
    Report(progress, 0);
    std::unique_ptr<AudioDecoder> decoder;
    if (const int32_t code = AudioDecoder::Open(in, decoder); code != MIRVANE_OK)
        return code;
    if (SameFile(decoder->input().probeName(), out))
        return MIRVANE_ERROR_CREATE_OUTPUT;
    WaveWriter writer; // deletes the output unless finished
    if (const int32_t code = writer.create(out, decoder->channels(), decoder->sampleRate());
        code != MIRVANE_OK)
        return code;
    std::vector<int16_t> pcm;
    pcm.reserve(kChunkFrames * static_cast<size_t>(decoder->channels()));
    while (!Cancelled(cancel)) {
        pcm.clear();
        size_t frames = 0;
        if (const int32_t code = decoder->read(pcm, kChunkFrames, frames); code != MIRVANE_OK)
            return code;
        if (frames == 0) {
            if (const int32_t code = writer.finish(); code != MIRVANE_OK)
                return code;
            Report(progress, 100);
            return MIRVANE_OK;
        }
        if (const int32_t code = writer.write(pcm.data(), pcm.size()); code != MIRVANE_OK)
            return code;
        Report(progress, std::min(decoder->progressPercent(), 99));
    }
    return MIRVANE_CANCELLED;
}

} // namespace
} // namespace mirvane

extern "C" MIRVANE_API int32_t ConvertWmaFileIntoWave(const char* in, const char* out,
                                                      volatile uint32_t* cancel, int32_t* progress,
                                                      int32_t* error) {
    int32_t code = MIRVANE_ERROR_OPEN_STREAM;
    if (in != nullptr && out == nullptr)
        code = MIRVANE_ERROR_CREATE_OUTPUT;
    else if (in != nullptr) {
        try {
            code = mirvane::Convert(in, out, cancel, progress);
        } catch (...) {
            code = MIRVANE_ERROR_DECODING;
        }
    }
    if (error != nullptr)
        *error = code;
    return code;
}
