// GetFileInfo and GetWaveFileInfo: lengths and formats of the files the program plays.
#include "AudioDecoder.h"
#include "MediaInput.h"
#include "Mirvane.h"
#include "WaveFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

namespace mirvane {
namespace {

constexpr std::array<uint8_t, 16> kAsfHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::array<uint8_t, 16> kAsfFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                        0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr size_t kAsfHeaderScanBytes = 64 * 1024;

// memcpy lets the value lie at any alignment. The bytes are taken in host order, which matches the
// file's little-endian order on a little-endian machine.
uint64_t Le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The play duration written in an ASF header's file properties. A WMA recording's header file
// holds only the header, where the demuxer, seeing no data, states no length.
uint64_t AsfHeaderLengthMs(const MediaInput& input) {
    std::vector<uint8_t> head(std::min<uint64_t>(input.size(), kAsfHeaderScanBytes));
    const int64_t got = input.readAt(0, head.data(), head.size());
    // The ASF header object has 30 fixed bytes before its first child object, so the walk below
    // starts there. A failed read gives a negative count and also ends here.
    if (got < 30 || std::memcmp(head.data(), kAsfHeaderObject.data(), 16) != 0)
        return 0;
    head.resize(static_cast<size_t>(got));
    // Each child starts with a 16-byte identifier and an 8-byte size that includes these 24 bytes.
    for (size_t at = 30; at + 24 <= head.size();) {
        const uint64_t size = Le64(head.data() + at + 16);
        // A size below 24 could not cover the object's own start, and a size of 0 would keep the
        // loop in place forever.
        if (size < 24)
            return 0;
        if (std::memcmp(head.data() + at, kAsfFileProperties.data(), 16) == 0) {
            if (at + 92 > head.size() || (head[at + 88] & 1) != 0) // broadcast: no length
                return 0;
            // The play duration is in units of 100 ns and includes the preroll, which is in
            // milliseconds. A value of 631000000 gives 63100 ms; less a preroll of 3100 that
            // leaves 60000.
            const uint64_t playMs = Le64(head.data() + at + 64) / 10000;
            const uint64_t prerollMs = Le64(head.data() + at + 80);
            return playMs > prerollMs ? playMs - prerollMs : 0;
        }
        // Comparing with the bytes left avoids the overflow that at + size could have with a huge
        // size.
        if (size > head.size() - at)
            return 0;
        at += static_cast<size_t>(size);
    }
    return 0;
}

uint64_t LengthOf(AudioDecoder& decoder) {
    const uint64_t length = decoder.lengthMs();
    const AVFormatContext* format = decoder.format();
    // Comparing three characters matches both "asf" and "asf_o". Other formats keep their length
    // of 0.
    if (length == 0 && std::strncmp(format->iformat->name, "asf", 3) == 0)
        return AsfHeaderLengthMs(decoder.input());
    return length;
}

void Describe(const AVFormatContext* format, const AVCodecParameters* codec, MirvaneFileInfo& info) {
    // The audio stream's own bit rate is preferred; the container's, which may cover other streams
    // too, is the fallback.
    const int64_t bitRate = codec->bit_rate > 0 ? codec->bit_rate : format->bit_rate;
    info.bitRate = bitRate > 0 ? static_cast<uint32_t>(std::min<int64_t>(bitRate, UINT32_MAX)) : 0;
    info.sampleRate = static_cast<uint32_t>(std::max(codec->sample_rate, 0));
    info.channels = static_cast<uint16_t>(std::max(codec->ch_layout.nb_channels, 0));
    // This is 0 for codecs without a fixed sample size, such as MP3 and WMA.
    info.bitsPerSample = static_cast<uint16_t>(av_get_bits_per_sample(codec->codec_id));
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->codec_id);
    // snprintf cuts a long name to the field and still terminates it.
    std::snprintf(info.codec, sizeof info.codec, "%s",
                  descriptor != nullptr && descriptor->long_name != nullptr ? descriptor->long_name : "");
    const char* layout = info.channels == 1 ? "mono" : info.channels == 2 ? "stereo" : "multichannel";
    if (info.bitRate > 0)
        std::snprintf(info.formatDescription, sizeof info.formatDescription, "%u kbps, %u Hz, %s",
                      info.bitRate / 1000, info.sampleRate, layout);
    else
        std::snprintf(info.formatDescription, sizeof info.formatDescription, "%u Hz, %s", info.sampleRate,
                      layout);
}

// The format fields and length are written only after every check has passed, so a failure leaves
// info as it was.
int32_t FillFileInfo(const std::string& name, MirvaneFileInfo& info) {
    std::unique_ptr<AudioDecoder> decoder;
    if (const int32_t code = AudioDecoder::Open(name, decoder); code != MIRVANE_OK)
        return code;
    const uint64_t length = LengthOf(*decoder);
    if (length == 0) {
        // No length stated anywhere: only audio that decodes makes it a sound file of length 0.
        std::vector<int16_t> pcm;
        size_t frames = 0;
        // One frame is enough to prove that the audio decodes. An error and an immediate end are
        // treated alike.
        if (decoder->read(pcm, 1, frames) != MIRVANE_OK || frames == 0)
            return MIRVANE_ERROR_INVALID_FORMAT;
    }
    info.lengthMs = length;
    Describe(decoder->format(), decoder->codecParameters(), info);
    return MIRVANE_OK;
}

} // namespace
} // namespace mirvane

extern "C" MIRVANE_API int32_t GetFileInfo(MirvaneFileInfo* info) {
    if (info == nullptr)
        return MIRVANE_ERROR_FILE_INFO;
    // The name must end within its array; the search is bounded, so an unterminated name is
    // refused and not read past the field. An empty name is refused too.
    const auto* end = static_cast<const char*>(std::memchr(info->fileName, '\0', sizeof info->fileName));
    if (end == nullptr || end == info->fileName)
        return MIRVANE_ERROR_FILE_INFO;
    // C++ exceptions, such as a failed allocation, must not leave a function with a C interface,
    // so they become an error code.
    try {
        return mirvane::FillFileInfo(std::string(static_cast<const char*>(info->fileName), end), *info);
    } catch (...) {
        return MIRVANE_ERROR_FILE_INFO;
    }
}

extern "C" MIRVANE_API int32_t GetWaveFileInfo(const char* path, uint32_t* ms, MirvaneWaveFormat* format) {
    if (path == nullptr || ms == nullptr)
        return MIRVANE_ERROR_FILE_INFO;
    *ms = 0;
    try {
        mirvane::WaveInfo info;
        // On failure the length stays at the 0 set above and format is not touched. A length
        // beyond 32 bits is capped at the largest uint32_t.
        if (const int32_t code = mirvane::ReadWaveInfo(path, info); code != MIRVANE_OK)
            return code;
        *ms = static_cast<uint32_t>(std::min<uint64_t>(info.lengthMs, std::numeric_limits<uint32_t>::max()));
        // The format is optional; a null pointer asks for the length alone.
        if (format != nullptr)
            *format = info.format;
        return MIRVANE_OK;
    } catch (...) {
        return MIRVANE_ERROR_FILE_INFO;
    }
}
