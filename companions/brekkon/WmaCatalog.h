// The WMA encoders Brekkon offers and, for a PCM format, the output formats of each.
#pragma once

#include "Brekkon.h"
#include "FfmpegHandles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brekkon {

struct WmaEncoderInfo {
    const char* name; // what GetEncoderDetail reports and the other calls take
    AVCodecID codec;
};

// The encoders this FFmpeg build can run, in a fixed order.
std::vector<WmaEncoderInfo> availableEncoders();
// The encoder with this name (compared exactly), or none.
const WmaEncoderInfo* findEncoder(const char* name);

// PCM as the recorder captures it: 8- or 16-bit, mono or stereo, consistent sizes.
bool isUsablePcm(const WAVEFORMATEX& format);

// The encoder opened for this PCM layout and bit rate, or none when FFmpeg refuses it.
CodecContextPtr openEncoder(const WmaEncoderInfo& encoder, const WAVEFORMATEX& format, uint32_t kbps);

// The bit rates (kbps, ascending) offered for `format`: the format indexes of the other calls.
std::vector<uint32_t> offeredBitRates(const WmaEncoderInfo& encoder, const WAVEFORMATEX& format);

// "128 kbps, 44 kHz, stereo CBR"
std::string formatText(uint32_t kbps, const WAVEFORMATEX& format);

// The bit rate of one format, with the library's codes for an unknown encoder, an unusable PCM
// format or an index out of range.
int32_t bitRateOfFormat(const char* encoderName, const WAVEFORMATEX* format, int32_t formatIndex,
                        const WmaEncoderInfo*& encoder, uint32_t& kbps);

} // namespace brekkon
