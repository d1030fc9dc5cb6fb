// Texts handed out into callers' fixed buffers (also used by the device-list library).
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace kr::companions {

// Copies `text` into `dest` of `capacity` bytes, zero-terminated; a text that does not fit is cut
// before the UTF-8 character that would not fit whole, so the caller never sees half a character.
inline void CopyText(std::string_view text, char* dest, size_t capacity) {
    if (capacity == 0)
        return;
    size_t length = text.size();
    if (length >= capacity) {
        length = capacity - 1;
        // Continuation bytes look like 10xxxxxx: step back to the start of the cut character.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(dest, text.data(), length);
    dest[length] = '\0';
}

} // namespace kr::companions
