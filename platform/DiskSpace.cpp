#include "DiskSpace.h"

namespace kr {

bool FreeBytesAvailable(const char*, uint64_t* bytes) {
    if (bytes)
        *bytes = 0;
    return false;
}

}  // namespace kr
