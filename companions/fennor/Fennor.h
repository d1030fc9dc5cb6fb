/* Fennor (libFennor.so): whether MP3 files can be decoded here, asked of the system's FFmpeg. */
#ifndef KR_FENNOR_H
#define KR_FENNOR_H

#include <stdint.h>

#define FENNOR_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero when FFmpeg offers an MP3 decoder (AV_CODEC_ID_MP3); 0 otherwise. */
FENNOR_API int32_t IsMP3CodecFound(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
