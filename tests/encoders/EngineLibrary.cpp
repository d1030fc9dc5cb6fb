/*
 * Binds the engine's exported functions to the pointers the tests call, and builds the argument
 * structures those calls take. Loading opens the library and then looks up its entry points by
 * name; it succeeds only if all are found. The shared engine is loaded on first use from the
 * build's folder, and failure there is an exception instead of a returned text.
 */
#include "EngineLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {
template <typename Fn> bool resolve(void* handle, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    return slot != nullptr;
}
} // namespace

std::string EngineLibrary::load(const std::string& path) {
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call, and RTLD_LOCAL
    // keeps the engine's symbols from resolving those of libraries loaded afterwards.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return dlerror();
    // The chain stops at the first missing name and leaves the later pointers null, so the
    // functions may be called only after an empty result.
    const bool complete =
        resolve(handle, "VMStartTimedRecording", startTimedRecording) &&
        resolve(handle, "VMStartTimedRecordingEx", startTimedRecordingEx) &&
        resolve(handle, "VMStopTimedRecording", stopTimedRecording) &&
        resolve(handle, "VMGetRecordingInformation", getRecordingInformation) &&
        resolve(handle, "VMGetMaxSupportedEncoders", getMaxSupportedEncoders) &&
        resolve(handle, "VMGetEncoderNameAndType", getEncoderNameAndType) &&
        resolve(handle, "VMIsEncoderAvailable", isEncoderAvailable) &&
        resolve(handle, "VMGetNumDestFormatSupported", getNumDestFormatSupported) &&
        resolve(handle, "VMGetDestFormatDetails", getDestFormatDetails) &&
        resolve(handle, "VMGetMP3BitRateFromFormatIndex", getMp3BitRateFromFormatIndex) &&
        resolve(handle, "VMGetMP3RecordingQuality", getMp3RecordingQuality) &&
        resolve(handle, "VMGetMP3BitRate", getMp3BitRate) &&
        resolve(handle, "VMGetFreeDiskSpaceForFormat", getFreeDiskSpaceForFormat) &&
        resolve(handle, "VMCalculateSpaceRequiredForFormat", calculateSpaceRequiredForFormat);
    return complete ? std::string() : "an entry point is missing";
}

const EngineLibrary& EngineLibrary::build() {
    // Initialised once, even with concurrent callers. If the lambda throws, the next call tries
    // again.
    static const EngineLibrary engine = [] {
        EngineLibrary e;
        const char* bin = std::getenv("KR_BIN_DIR");
        if (bin == nullptr)
            throw std::runtime_error("KR_BIN_DIR is not set");
        if (const std::string error = e.load(std::string(bin) + "/libOstinEng.so"); !error.empty())
            throw std::runtime_error(error);
        return e;
    }();
    return engine;
}

WAVEFORMATEX PcmFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
    // Bytes per frame: 2 channels of 16 bits give 4.
    const auto align = static_cast<uint16_t>(channels * bits / 8);
    return WAVEFORMATEX{1, channels, rate, rate * align, align, bits, 0};
}

SYSTEMTIME LocalTimeIn(double secondsFromNow) {
    SYSTEMTIME now{};
    kr::GetLocalTime(&now);
    kr::FILETIME ft{};
    kr::SystemTimeToFileTime(&now, &ft);
    // Adding in file time ticks carries over minutes, midnight and month ends. The signed sum also
    // allows a negative offset.
    const auto shifted = static_cast<int64_t>(kr::FileTimeToU64(ft)) +
                         static_cast<int64_t>(secondsFromNow * kr::kFileTimeTicksPerSecond);
    const kr::FILETIME later = kr::U64ToFileTime(static_cast<uint64_t>(shifted));
    SYSTEMTIME result{};
    kr::FileTimeToSystemTime(&later, &result);
    return result;
}

RecordingFileEntry FileEntry(const std::string& name, const SYSTEMTIME& start, const SYSTEMTIME& stop) {
    RecordingFileEntry entry{};
    entry.size = sizeof entry;
    // Copies at most one byte less than the array, so the zeroed last byte still ends a name that
    // is cut.
    std::strncpy(entry.name, name.c_str(), sizeof entry.name - 1);
    entry.start = start;
    entry.stop = stop;
    return entry;
}
