// Translation of the libraries' result codes into string-table messages.
#include "LibraryBindings.h"

namespace {
bool Within(int code, int low, int high) {
    return code >= low && code <= high;
}
} // namespace

int EngineResultToMessage(int code) {
    constexpr int kBase = 5000;
    // Two codes share each of these messages: 16 and 1043 both give 5016, 17 and 1044 both give
    // 5017.
    if (code == 16 || code == 1043)
        return kBase + 16;
    if (code == 17 || code == 1044)
        return kBase + 17;
    // The number is the base plus the code, so 201 gives 5201 and 1030 gives 6030.
    if (Within(code, 0, 15) || Within(code, 201, 228) || Within(code, 1000, 1002) ||
        Within(code, 1010, 1018) || Within(code, 1030, 1042))
        return kBase + code;
    return 0;
}

int PlaybackResultToMessage(int code) {
    constexpr int kUnknownPlaybackError = 126;
    // Codes 1 to 12 give 127 to 138; any other code, 0 included, gives 126.
    return Within(code, 1, 12) ? kUnknownPlaybackError + code : kUnknownPlaybackError;
}

int WmaConversionResultToMessage(int code) {
    switch (code) {
    case 2:
        return 143;
    case 3:
        return 147;
    case 4:
        return 148;
    case 5:
        return 146;
    case 6:
        return 144;
    case 7:
        return 145;
    default:
        return 142;
    }
}
