#include "MmClock.h"

#include <ctime>

namespace kr {

uint32_t timeGetTime() {
    timespec ts{};
    // CLOCK_MONOTONIC starts near boot and never jumps with the wall clock.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps at 2^32 ms by design
}

}  // namespace kr
