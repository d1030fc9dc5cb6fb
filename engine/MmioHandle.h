// An open RIFF/mmio file that closes itself.
#pragma once

#include "RiffFile.h"

#include <memory>

namespace kr::engine {

struct MmioCloser {
    void operator()(MmioFile* file) const { mmioClose(file, 0); }
};
using MmioHandle = std::unique_ptr<MmioFile, MmioCloser>;

}  // namespace kr::engine
