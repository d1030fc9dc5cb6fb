// The playback entry points. Handles are checked against the live sessions, so a stale or
// foreign handle answers an error code instead of touching freed memory.
#include "Mirvane.h"
#include "PlaybackSession.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace mirvane {
namespace {

// The live sessions. The lock guards the map only: a call takes its session out under it and
// runs without it, so one session's wait on the server holds up no other session.
std::mutex gSessionsMutex;
std::map<void*, std::shared_ptr<PlaybackSession>> gSessions;

uint32_t Clamp32(uint64_t v) {
    return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
}

std::shared_ptr<PlaybackSession> FindSession(void* handle) {
    std::lock_guard guard(gSessionsMutex);
    const auto it = gSessions.find(handle);
    return it == gSessions.end() ? nullptr : it->second;
}

// Runs `call` on the live session behind `handle`. The session stays alive until the call
// returns, also when StopPlayBack takes it out of the registry meanwhile (the last one to let go
// of it releases it). Unknown handles and exceptions answer `failure`.
template <typename Call> int32_t WithSession(void* handle, int32_t failure, Call call) {
    try {
        const std::shared_ptr<PlaybackSession> session = FindSession(handle);
        return session ? call(*session) : failure;
    } catch (...) {
        return failure;
    }
}

} // namespace
} // namespace mirvane

using mirvane::WithSession;

extern "C" MIRVANE_API int32_t StartPlayBack(void** handle, int32_t outputDevice, const char* fileName,
                                             uint64_t startMs, uint64_t endMs) {
    if (handle == nullptr || fileName == nullptr || fileName[0] == '\0')
        return MIRVANE_ERROR_START;
    *handle = nullptr;
    try {
        std::unique_ptr<mirvane::PlaybackSession> session;
        const int32_t code = mirvane::PlaybackSession::Start(outputDevice, fileName, startMs, endMs, session);
        if (code != MIRVANE_OK)
            return code;
        void* key = session.get();
        std::lock_guard guard(mirvane::gSessionsMutex);
        mirvane::gSessions.emplace(key, std::move(session));
        *handle = key;
        return MIRVANE_OK;
    } catch (...) {
        return MIRVANE_ERROR_START;
    }
}

extern "C" MIRVANE_API int32_t StopPlayBack(void* handle) {
    std::shared_ptr<mirvane::PlaybackSession> session;
    try {
        std::lock_guard guard(mirvane::gSessionsMutex);
        const auto it = mirvane::gSessions.find(handle);
        if (it == mirvane::gSessions.end())
            return MIRVANE_ERROR_STOP;
        session = std::move(it->second);
        mirvane::gSessions.erase(it);
    } catch (...) {
        return MIRVANE_ERROR_STOP;
    }
    session.reset(); // outside the registry lock: joining the threads takes a moment
    return MIRVANE_OK;
}

extern "C" MIRVANE_API int32_t PausePlayBack(void* handle) {
    return WithSession(handle, MIRVANE_ERROR_PAUSE, [](mirvane::PlaybackSession& s) { return s.pause(); });
}

extern "C" MIRVANE_API int32_t ResumePlayBack(void* handle) {
    return WithSession(handle, MIRVANE_ERROR_RESUME, [](mirvane::PlaybackSession& s) { return s.resume(); });
}

extern "C" MIRVANE_API int32_t GetPlayBackPosition(void* handle, uint32_t* ms) {
    if (ms == nullptr)
        return MIRVANE_ERROR_POSITION;
    return WithSession(handle, MIRVANE_ERROR_POSITION, [ms](mirvane::PlaybackSession& s) {
        uint64_t position = 0;
        const int32_t code = s.position(position);
        *ms = mirvane::Clamp32(position - s.startMs());
        return code;
    });
}

extern "C" MIRVANE_API int32_t GetPlaybackPositionRelativeToDuration(void* handle, uint32_t* ms,
                                                                     uint32_t* lengthMs) {
    if (ms == nullptr)
        return MIRVANE_ERROR_POSITION;
    return WithSession(handle, MIRVANE_ERROR_POSITION, [ms, lengthMs](mirvane::PlaybackSession& s) {
        uint64_t position = 0;
        const int32_t code = s.position(position);
        *ms = mirvane::Clamp32(position);
        if (lengthMs != nullptr)
            *lengthMs = mirvane::Clamp32(s.lengthMs());
        return code;
    });
}

extern "C" MIRVANE_API int32_t GetPlaybackOutputLevels(void* handle, uint32_t* left, uint32_t* right) {
    if (left == nullptr || right == nullptr)
        return MIRVANE_ERROR_POSITION;
    *left = *right = 0;
    return WithSession(handle, MIRVANE_ERROR_POSITION, [left, right](mirvane::PlaybackSession& s) {
        s.levels(*left, *right);
        return MIRVANE_OK;
    });
}
