/*
 * Asks the file system how much room is left for a path, clearing the output before anything can
 * fail.
 */
#include "DiskSpace.h"

#include <sys/statvfs.h>

namespace kr {

bool FreeBytesAvailable(const char* path, uint64_t* bytes) {
    if (!bytes)
        return false;
    *bytes = 0;
    struct statvfs st {};
    if (!path || statvfs(path, &st) != 0)
        return false;
    *bytes = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
    return true;
}

}  // namespace kr
