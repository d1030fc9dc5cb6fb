// libBrekkon.so loaded from the program's folder with dlopen, as its callers load it.
#pragma once

#include "Brekkon.h"

#include <string>

struct BrekkonLibrary {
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
    ConvertFileToWMAFn convertFileToWma = nullptr;

    // The loaded library; fails the calling test when it or an entry point is missing.
    static const BrekkonLibrary& get();
    // The name of encoder 0.
    std::string firstEncoder() const;
};

WAVEFORMATEX pcmFormat(uint32_t rate, uint16_t channels, uint16_t bits);
