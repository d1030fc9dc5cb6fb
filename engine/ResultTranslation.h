// The one table that turns multimedia results (wave-in and RIFF file calls) into engine codes.
#pragma once

#include "MmSystem.h"

#include <cstdint>

namespace kr::engine {

// Success and every number without an entry give 0.
int32_t TranslateMultimediaResult(MMRESULT result);

}  // namespace kr::engine
