// A stand-in WMA library for the loader's tests. KR_OMIT_GetEncoderDetail leaves that one out.
#include <cstdint>

// The exported names have to match the binding table letter for letter.
#define KR_EXPORT extern "C" __attribute__((visibility("default")))

struct WAVEFORMATEX;

// Fails every conversion and reports 1 both as the result and through the error pointer.
KR_EXPORT std::int32_t ConvertFileToWMA(const char*, const char*, std::int32_t, const char*, std::int32_t*,
                                        std::int32_t*, volatile std::uint32_t*, std::int32_t* error) {
    if (error)
        *error = 1;
    return 1;
}
KR_EXPORT std::int32_t GetNumDestFormatsSupported(const char*, const WAVEFORMATEX*, std::uint32_t* count) {
    if (count)
        *count = 0;
    return 0;
}
KR_EXPORT std::int32_t GetDestFormatDetail(const char*, const WAVEFORMATEX*, std::int32_t, char*) {
    return 1;
}
// Succeeds with a count of zero. The binding test starts from 99 to see that this write arrives.
KR_EXPORT std::int32_t GetNumEncodersSupported(std::uint32_t* count) {
    if (count)
        *count = 0;
    return 0;
}
#ifndef KR_OMIT_GetEncoderDetail
// Refuses every index, in keeping with the count of zero.
KR_EXPORT std::int32_t GetEncoderDetail(std::int32_t, char*) {
    return 1;
}
#endif
