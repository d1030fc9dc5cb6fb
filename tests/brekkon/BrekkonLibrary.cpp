/*
 * Loads libBrekkon.so at run time and gives the tests one shared table of its entry points. The
 * first call to get() opens the library from the folder in KR_BIN_DIR and looks up every function
 * by name; any failure throws, so no test sees a half-filled table. Two small helpers fetch the
 * first encoder's name and build PCM formats.
 */
#include "BrekkonLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// Fn is deduced from the slot, so the cast takes whatever signature the table declares; nothing
// checks that against the library.
template <typename Fn> void resolve(void* handle, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    if (slot == nullptr)
        throw std::runtime_error(std::string("libBrekkon.so lacks ") + name);
}

BrekkonLibrary load() {
    const char* bin = std::getenv("KR_BIN_DIR");
    if (bin == nullptr)
        throw std::runtime_error("KR_BIN_DIR is not set");
    // RTLD_NOW makes unresolved functions fail here, not in the middle of a test. The handle is
    // not closed, which keeps the pointers valid.
    void* handle = dlopen((std::string(bin) + "/libBrekkon.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw std::runtime_error(dlerror());
    BrekkonLibrary lib;
    resolve(handle, "GetNumEncodersSupported", lib.getNumEncodersSupported);
    resolve(handle, "GetEncoderDetail", lib.getEncoderDetail);
    resolve(handle, "GetNumDestFormatsSupported", lib.getNumDestFormatsSupported);
    resolve(handle, "GetDestFormatDetail", lib.getDestFormatDetail);
    resolve(handle, "GetBitRateFromFormatIndex", lib.getBitRateFromFormatIndex);
    resolve(handle, "GetSuggestedLengthOfBuffers", lib.getSuggestedLengthOfBuffers);
    resolve(handle, "InitEncode", lib.initEncode);
    resolve(handle, "GetHeader", lib.getHeader);
    resolve(handle, "Encode", lib.encode);
    resolve(handle, "FlushBuffers", lib.flushBuffers);
    resolve(handle, "IsEndWritingCalled", lib.isEndWritingCalled);
    resolve(handle, "FinishEncode", lib.finishEncode);
    resolve(handle, "ConvertFileToWMA", lib.convertFileToWma);
    return lib;
}

} // namespace

const BrekkonLibrary& BrekkonLibrary::get() {
    // Initialised once, even with several threads; if load() throws, the next call tries again.
    static const BrekkonLibrary lib = load();
    return lib;
}

std::string BrekkonLibrary::firstEncoder() const {
    // Zeroed because a failed EXPECT does not return: the name is then still a valid string.
    char name[BREKKON_NAME_LENGTH] = {};
    EXPECT_EQ(getEncoderDetail(0, name), BREKKON_OK);
    return name;
}

WAVEFORMATEX pcmFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
    // Bytes per frame: 2 channels of 16 bits give 4, and 176400 bytes per second at 44100 Hz.
    const auto align = static_cast<uint16_t>(channels * bits / 8);
    return WAVEFORMATEX{1, channels, rate, rate * align, align, bits, 0};
}
