#include "LocalTime.h"

namespace kr {

bool SystemTimeToFileTime(const SYSTEMTIME*, FILETIME*) { return false; }
bool FileTimeToSystemTime(const FILETIME*, SYSTEMTIME*) { return false; }
void GetLocalTime(SYSTEMTIME* st) { *st = {}; }
uint64_t LocalNowAsFileTime() { return 0; }

}  // namespace kr
