/*
 * Looks the decoder up in libavcodec's list without opening it.
 */
#include "Fennor.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

int32_t IsMP3CodecFound(void) {
    return avcodec_find_decoder(AV_CODEC_ID_MP3) != nullptr ? 1 : 0;
}
