// Nothing may escape the C entry points: a failure inside becomes one of the library's codes.
#pragma once

#include "Brekkon.h"

#include <new>

namespace brekkon {

template <typename Body> int32_t guarded(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return BREKKON_NO_MEMORY;
    } catch (...) {
        return BREKKON_UNKNOWN_ERROR;
    }
}

} // namespace brekkon
