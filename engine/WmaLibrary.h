// The engine's binding to libBrekkon.so, the WMA library, found beside the engine itself.
//
// The library is acquired once when the engine loads and released when it unloads; queries and
// sessions acquire it around their calls as well, so that it stays loaded while any of them uses
// it. Acquire answers 0, or 1 when the library cannot be loaded and 2 when an entry point is
// missing; Release answers 18 when the library could not be unloaded.
#pragma once

#include "Brekkon.h"

#include <cstdint>
#include <string>

namespace kr::engine {

struct WmaEntryPoints {
    GetNumEncodersSupportedFn getNumEncodersSupported = nullptr;
    GetEncoderDetailFn getEncoderDetail = nullptr;
    GetNumDestFormatsSupportedFn getNumDestFormatsSupported = nullptr;
    GetDestFormatDetailFn getDestFormatDetail = nullptr;
    GetBitRateFromFormatIndexFn getBitRateFromFormatIndex = nullptr;
    GetSuggestedLengthOfBuffersFn getSuggestedLengthOfBuffers = nullptr;
    InitEncodeFn initEncode = nullptr;
    GetHeaderFn getHeader = nullptr;
    EncodeFn encode = nullptr;
    FlushBuffersFn flushBuffers = nullptr;
    IsEndWritingCalledFn isEndWritingCalled = nullptr;
    FinishEncodeFn finishEncode = nullptr;
};

int32_t AcquireWmaLibrary();
int32_t ReleaseWmaLibrary();
// The entry points; valid only between an acquire that succeeded and its release.
const WmaEntryPoints& WmaLibrary();

// Holds the library for a scope; `result` is the acquire's answer.
class ScopedWmaLibrary {
  public:
    ScopedWmaLibrary() : result(AcquireWmaLibrary()) {}
    ~ScopedWmaLibrary() {
        if (result == 0)
            ReleaseWmaLibrary();
    }
    ScopedWmaLibrary(const ScopedWmaLibrary&) = delete;
    ScopedWmaLibrary& operator=(const ScopedWmaLibrary&) = delete;
    const int32_t result;
};

// The folder libOstinEng.so was loaded from, with a trailing '/'; empty when unknown.
const std::string& EngineFolder();

}  // namespace kr::engine
