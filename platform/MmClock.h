// The multimedia millisecond clock.
//
// Steady (never follows wall-clock changes), counts milliseconds since the system started and
// wraps at 2^32 ms (about 49.7 days) like the classic timeGetTime, so that the engine's bounded waits
// written as "timeGetTime() - start < limit" in unsigned 32-bit arithmetic stay right across a wrap.
#pragma once

#include <cstdint>

namespace kr {

uint32_t timeGetTime();

}  // namespace kr
