// One loaded libmp3lame and the LAME entry points Varnenc uses.
#pragma once

#include <lame/lame.h>

#include <memory>
#include <string>

namespace varnenc {

struct LameLibrary {
    decltype(&lame_init) init = nullptr;
    decltype(&lame_close) close = nullptr;
    decltype(&lame_set_num_channels) setNumChannels = nullptr;
    decltype(&lame_set_in_samplerate) setInSampleRate = nullptr;
    decltype(&lame_set_out_samplerate) setOutSampleRate = nullptr;
    decltype(&lame_set_brate) setBitRate = nullptr;
    decltype(&lame_set_mode) setMode = nullptr;
    decltype(&lame_set_VBR) setVbr = nullptr;
    decltype(&lame_set_bWriteVbrTag) setWriteVbrTag = nullptr;
    decltype(&lame_init_params) initParams = nullptr;
    decltype(&lame_get_brate) getBitRate = nullptr;
    decltype(&lame_get_out_samplerate) getOutSampleRate = nullptr;
    decltype(&lame_encode_buffer) encodeBuffer = nullptr;
    decltype(&lame_encode_buffer_interleaved) encodeInterleaved = nullptr;
    decltype(&lame_encode_flush) flush = nullptr;

    std::shared_ptr<void> handle; // dlclose'd when the last user lets go
};

enum class LameLookup { Found, NotFound, Incomplete };

struct LameLookupResult {
    LameLookup outcome = LameLookup::NotFound;
    std::shared_ptr<const LameLibrary> library;
};

// Looks for "libmp3lame.so.0" in `folder` (skipped when empty), then in the system (unless
// KR_NO_SYSTEM_LAME=1). A library found is remembered as the one that folder-less operations use.
LameLookupResult findLame(const std::string& folder);

// The library of the last successful lookup, or a fresh system lookup when there was none.
std::shared_ptr<const LameLibrary> currentLame();

} // namespace varnenc
