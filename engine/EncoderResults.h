// The three tables that turn encoder library results into engine codes.
//
// Varnenc results and the failed steps of the WMA library first become the encoder layer's own
// numbers; where a session step (encoder start, each encode, encoder stop) hands such a number to
// the caller, the session table turns it into a VMRE_ERROR_* code.
#pragma once

#include <cstdint>

namespace kr::engine {

// The WMA library steps whose failure is reported.
enum class WmaStep : int32_t {
    Library = 1,         // not loadable
    LibraryIncomplete = 2,
    EncodeStatus = 3,    // Encode's status flag above 0
    Init = 7,
    Finish = 8,
    BitRate = 10,
    FormatCount = 11,
    FormatDetail = 12,
    BufferLengths = 13,
    Encode = 14,
    Flush = 15,
    Header = 16,
    EndWritingQuery = 17,
    EncoderCount = 19,
    EncoderDetail = 20,
};

// Codes of the encoder layer that have no library behind them.
inline constexpr int32_t kEncoderTableIncomplete = 60; // a WMA encoder's name could not be read
inline constexpr int32_t kNoCurrentDirectory = 16;     // the engine's folder is unknown
inline constexpr int32_t kEncoderInitException = 50;
inline constexpr int32_t kEncoderUninitException = 51;
inline constexpr int32_t kFormatCountException = 54;
inline constexpr int32_t kFormatDetailException = 55;
inline constexpr int32_t kFindEncoderException = 56;
inline constexpr int32_t kBitRateException = 68;
inline constexpr int32_t kBufferLengthsException = 67;
inline constexpr int32_t kLibraryReleaseFailed = 18;

int32_t TranslateVarnencResult(int32_t result);
int32_t TranslateWmaStep(WmaStep step);
int32_t TranslateSessionEncoderResult(int32_t code);

}  // namespace kr::engine
