// Fennor (libFennor.so): whether MP3 files can be decoded here, asked of the system's FFmpeg.
#pragma once

#include <cstdint>

#define FENNOR_API __attribute__((visibility("default")))

extern "C" {

// Non-zero when FFmpeg offers an MP3 decoder (AV_CODEC_ID_MP3); 0 otherwise.
FENNOR_API int32_t IsMP3CodecFound(void);

} // extern "C"
