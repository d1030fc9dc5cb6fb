// The engine's numbered list of encoders: every WMA encoder the WMA library reports, then one MP3
// entry "Lame Encoder" when Varnenc finds LAME. Built once, on the engine's first use of it, and
// kept until the engine unloads; the WMA library stays acquired as long.
#pragma once

#include "OstinEng.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kr::engine {

inline constexpr const char* kLameEncoderName = "Lame Encoder";

struct EncoderEntry {
    uint32_t index = 0;
    std::string name;
    int32_t type = 0;  // VMRE_ENCODING_WMA or VMRE_ENCODING_MP3
    int32_t available = 1;
};

const std::vector<EncoderEntry>& EncoderTable();
// The entry at `index`, or none.
const EncoderEntry* EncoderAt(int32_t index);

// Whether the encoder library of this type can be used now: 0, or an encoder layer code.
int32_t FindEncoder(int32_t type);

}  // namespace kr::engine
