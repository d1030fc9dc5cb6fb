#include "EncoderResults.h"

#include "OstinEng.h"

namespace kr::engine {

int32_t TranslateVarnencResult(int32_t result) {
    switch (result) {
    case 1: return 1;
    case 3: return 3;
    case 5:
    case 6: return 5;
    case 10: return 10;
    case 11: return 52;
    case 12: return 12;
    case 13: return 13;
    case 14: return 16;
    case 15: return 63;
    default: return 0;
    }
}

int32_t TranslateWmaStep(WmaStep step) {
    switch (static_cast<int32_t>(step)) {
    case 1:
    case 2: return 5;
    case 3: return 62;
    case 5: return 13;
    case 6: return 16;
    case 7: return 10;
    case 8: return 12;
    case 10: return 58;
    case 11: return 14;
    case 12: return 15;
    case 13: return 63;
    case 14: return 52;
    case 15: return 64;
    case 16: return 65;
    case 17: return 66;
    default: return 0;
    }
}

int32_t TranslateSessionEncoderResult(int32_t code) {
    switch (code) {
    case 1: return VMRE_ERROR_INVALID_PARAMETERS;
    case 3: return VMRE_ERROR_UNABLE_TO_ALLOCATE_MEMORY;
    case 4: return VMRE_ERROR_UNKNOWN;
    case 5:
    case 60:
    case 61: return VMRE_ERROR_UNABLE_TO_FIND_ENCODER;
    case 10: return VMRE_ERROR_ENCODER_INIT_FAILED;
    case 11: return VMRE_ERROR_ENCODING_FAILED;
    case 12: return VMRE_ERROR_ENCODER_UNINIT_FAILED;
    case 14: return VMRE_ERROR_FORMAT_COUNT_FAILED;
    case 15: return VMRE_ERROR_FORMAT_DETAIL_FAILED;
    case 50: return VMRE_EXCEPTION_ENCODER_INIT;
    case 51: return VMRE_EXCEPTION_ENCODER_UNINIT;
    case 58: return 18;
    case 62: return VMRE_ERROR_INSUFFICIENT_DISK_SPACE;
    case 69: return VMRE_EXCEPTION_CONVERT_AND_WRITE;
    // A failed encode, flush, header or end-of-writing query would otherwise read as success and
    // the recording would go on writing a broken file.
    case 52:
    case 64:
    case 65:
    case 66: return VMRE_ERROR_ENCODING_FAILED;
    // Buffer sizes that could not be had leave the encoder unusable: its start failed.
    case 63: return VMRE_ERROR_ENCODER_INIT_FAILED;
    default: return VMRE_ERROR_NO_ERROR;
    }
}

}  // namespace kr::engine
