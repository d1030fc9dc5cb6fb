#include "MmClock.h"

namespace kr {

uint32_t timeGetTime() { return 0; }

}  // namespace kr
