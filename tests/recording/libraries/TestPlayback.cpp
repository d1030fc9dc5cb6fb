// A stand-in playback library for the loader's tests: the playback entry points by name with the
// library's C signatures. KR_OMIT_GetFileInfo leaves that one out.
#include <cstdint>

// Unmangled, visible names are what the loader looks up and what the test reads back from each
// address.
#define KR_EXPORT extern "C" __attribute__((visibility("default")))

struct WAVEFORMATEX;

namespace {
constexpr std::int32_t kFailed = 1;
} // namespace

// Never starts playing; the handle is cleared so that the caller holds null after the failure.
KR_EXPORT std::int32_t StartPlayBack(void** handle, std::int32_t, const char*, std::uint64_t, std::uint64_t) {
    if (handle)
        *handle = nullptr;
    return kFailed;
}
// Any handle other than null counts as good and is never followed. The other calls that take a
// handle do the same.
KR_EXPORT std::int32_t StopPlayBack(void* handle) {
    return handle ? 0 : kFailed;
}
KR_EXPORT std::int32_t PausePlayBack(void* handle) {
    return handle ? 0 : kFailed;
}
KR_EXPORT std::int32_t ResumePlayBack(void* handle) {
    return handle ? 0 : kFailed;
}
// The position is not written, even on success.
KR_EXPORT std::int32_t GetPlayBackPosition(void* handle, std::uint32_t*) {
    return handle ? 0 : kFailed;
}
#ifndef KR_OMIT_GetFileInfo
// The untyped pointer is checked for null only, and nothing is filled in.
KR_EXPORT std::int32_t GetFileInfo(void* info) {
    return info ? 0 : kFailed;
}
#endif
KR_EXPORT std::int32_t GetWaveFileInfo(const char*, std::uint32_t*, WAVEFORMATEX*) {
    return kFailed;
}
KR_EXPORT std::int32_t ConvertWmaFileIntoWave(const char*, const char*, volatile std::uint32_t*,
                                              std::int32_t*, std::int32_t*) {
    return kFailed;
}
KR_EXPORT std::int32_t GetPlaybackPositionRelativeToDuration(void* handle, std::uint32_t*, std::uint32_t*) {
    return handle ? 0 : kFailed;
}
KR_EXPORT std::int32_t GetPlaybackOutputLevels(void* handle, std::uint32_t*, std::uint32_t*) {
    return handle ? 0 : kFailed;
}
