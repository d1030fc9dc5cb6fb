/*
 * Answers which WMA encoders can run and which bit rates each offers for a given PCM format. A
 * fixed encoder table is filtered by what FFmpeg provides, and a fixed list of candidate rates is
 * filtered by opening an encoder for each. The surviving rates keep their order, and a position in
 * that list is the format index callers pass around. bitRateOfFormat ties the steps together: name
 * to encoder, format to rates, index to rate. Probe results are kept in a process-wide cache under
 * a mutex.
 */
#include "WmaCatalog.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace brekkon {
namespace {

// findEncoder returns pointers into this table, so they stay valid for the life of the library.
constexpr WmaEncoderInfo kKnownEncoders[] = {{"Windows Media Audio 2", AV_CODEC_ID_WMAV2}};

// Must stay ascending, since format indexes follow this order. Adding or removing a rate shifts
// the indexes behind it, which matters to callers that store them.
constexpr uint32_t kCandidateKbps[] = {24, 32, 40, 48, 56, 64, 80, 96, 128, 160, 192, 256, 320};

// Opening an encoder for every candidate costs a few milliseconds; callers ask the same
// question for every quality preset again and again.
std::mutex cacheMutex;
// The key holds every input that affects the result. Entries are never dropped, and an empty list
// is cached like any other.
std::map<std::tuple<int, uint32_t, uint16_t, uint16_t>, std::vector<uint32_t>> offeredCache;

} // namespace

std::vector<WmaEncoderInfo> availableEncoders() {
    std::vector<WmaEncoderInfo> result;
    for (const auto& e : kKnownEncoders)
        if (avcodec_find_encoder(e.codec) != nullptr)
            result.push_back(e);
    return result;
}

const WmaEncoderInfo* findEncoder(const char* name) {
    if (name == nullptr)
        return nullptr;
    for (const auto& e : kKnownEncoders)
        if (std::strcmp(e.name, name) == 0)
            return avcodec_find_encoder(e.codec) != nullptr ? &e : nullptr;
    return nullptr;
}

// The later arithmetic relies on these limits: a non-zero sample rate and block size are used as
// divisors. 16-bit stereo must have a block size of 2 * 16 / 8 = 4.
bool isUsablePcm(const WAVEFORMATEX& f) {
    return f.wFormatTag == 1 && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 && f.nSamplesPerSec >= 8000 &&
           f.nSamplesPerSec <= 48000;
}

CodecContextPtr openEncoder(const WmaEncoderInfo& encoder, const WAVEFORMATEX& format, uint32_t kbps) {
    const AVCodec* codec = avcodec_find_encoder(encoder.codec);
    if (codec == nullptr)
        return nullptr;
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx)
        return nullptr;
    // The encoder takes planar float, not the caller's integer PCM, so samples must be converted
    // before they are sent to it.
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->sample_rate = static_cast<int>(format.nSamplesPerSec);
    av_channel_layout_default(&ctx->ch_layout, format.nChannels);
    ctx->bit_rate = static_cast<int64_t>(kbps) * 1000;
    // Timestamps therefore count samples.
    ctx->time_base = AVRational{1, ctx->sample_rate};
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // ASF keeps the codec setup in its header
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    return ctx;
}

std::vector<uint32_t> offeredBitRates(const WmaEncoderInfo& encoder, const WAVEFORMATEX& format) {
    if (!isUsablePcm(format))
        return {};
    const auto key = std::make_tuple(int(encoder.codec), format.nSamplesPerSec, format.nChannels, format.wBitsPerSample);
    // Held while probing as well, so simultaneous callers with the same format wait for one result
    // and do not each open every encoder.
    std::lock_guard lock(cacheMutex);
    if (auto known = offeredCache.find(key); known != offeredCache.end())
        return known->second;
    // Beyond half the bit rate of 16-bit PCM an encoded copy would only be larger, not better.
    const uint32_t pcm16Kbps = format.nSamplesPerSec * format.nChannels * 16 / 1000;
    // At 8000 Hz mono, PCM is 128 kbps, so only rates up to 64 are tried; at 44100 Hz stereo it is
    // 1411, and the whole list is.
    std::vector<uint32_t> rates;
    for (uint32_t kbps : kCandidateKbps)
        if (kbps <= pcm16Kbps / 2 && openEncoder(encoder, format, kbps))
            rates.push_back(kbps);
    offeredCache.emplace(key, rates);
    return rates;
}

std::string formatText(uint32_t kbps, const WAVEFORMATEX& format) {
    char text[BREKKON_NAME_LENGTH];
    // Whole kHz, rounded down: 44100 shows as 44 and 22050 as 22.
    std::snprintf(text, sizeof text, "%u kbps, %u kHz, %s CBR", kbps, format.nSamplesPerSec / 1000,
                  format.nChannels == 1 ? "mono" : "stereo");
    return text;
}

// kbps is set only on success, but encoder may already be set when BREKKON_NO_FORMAT is returned.
// Unusable PCM yields an empty rate list, so every index fails with that same code.
int32_t bitRateOfFormat(const char* encoderName, const WAVEFORMATEX* format, int32_t formatIndex,
                        const WmaEncoderInfo*& encoder, uint32_t& kbps) {
    if (encoderName == nullptr || format == nullptr)
        return BREKKON_UNKNOWN_ERROR;
    encoder = findEncoder(encoderName);
    if (encoder == nullptr)
        return BREKKON_NO_CODEC;
    const auto rates = offeredBitRates(*encoder, *format);
    if (formatIndex < 0 || static_cast<size_t>(formatIndex) >= rates.size())
        return BREKKON_NO_FORMAT;
    kbps = rates[static_cast<size_t>(formatIndex)];
    return BREKKON_OK;
}

} // namespace brekkon
