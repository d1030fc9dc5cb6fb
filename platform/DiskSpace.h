// Free space of the volume that holds a path.
#pragma once

#include <cstdint>

namespace kr {

// Bytes the calling user may still write on the file system holding `path` (statvfs: f_bavail ×
// f_frsize; the root's reserve is not counted). False when the path cannot be queried (missing,
// no permission); *bytes is then 0.
bool FreeBytesAvailable(const char* path, uint64_t* bytes);

}  // namespace kr
