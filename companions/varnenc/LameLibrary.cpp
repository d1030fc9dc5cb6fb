/*
 * Loads the MP3 encoder library at run time and shares one table of resolved functions per path. A
 * lookup tries the caller's folder, then the system, and remembers what it found for callers that
 * have no folder to name. One mutex guards both the cache and the remembered library. The cache
 * holds a reference of its own, so a complete library stays loaded after its users let go, until
 * the registry is destroyed.
 */
#include "LameLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace varnenc {
namespace {

constexpr const char* kLameFileName = "libmp3lame.so.0";

// Function-local, so that a lookup made while the hosting library loads finds it constructed.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const LameLibrary>> loadedByPath; // guarded by mutex
    std::shared_ptr<const LameLibrary> lastFound;                           // guarded by mutex
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Only the exact value "1" turns the system lookup off; "true" or an empty value leaves it on.
bool systemLookupDisabled() {
    const char* value = std::getenv("KR_NO_SYSTEM_LAME");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

template <typename Fn> bool resolve(void* handle, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    return slot != nullptr;
}

// Stops at the first missing symbol, leaving the later slots null, so a table is usable only when
// this returns true.
bool resolveAll(void* h, LameLibrary& lib) {
    return resolve(h, "lame_init", lib.init) && resolve(h, "lame_close", lib.close) &&
           resolve(h, "lame_set_num_channels", lib.setNumChannels) &&
           resolve(h, "lame_set_in_samplerate", lib.setInSampleRate) &&
           resolve(h, "lame_set_out_samplerate", lib.setOutSampleRate) &&
           resolve(h, "lame_set_brate", lib.setBitRate) && resolve(h, "lame_set_mode", lib.setMode) &&
           resolve(h, "lame_set_VBR", lib.setVbr) && resolve(h, "lame_set_bWriteVbrTag", lib.setWriteVbrTag) &&
           resolve(h, "lame_init_params", lib.initParams) && resolve(h, "lame_get_brate", lib.getBitRate) &&
           resolve(h, "lame_get_out_samplerate", lib.getOutSampleRate) &&
           resolve(h, "lame_encode_buffer", lib.encodeBuffer) &&
           resolve(h, "lame_encode_buffer_interleaved", lib.encodeInterleaved) &&
           resolve(h, "lame_encode_flush", lib.flush);
}

// Caller holds the registry's mutex.
LameLookupResult load(const std::string& path) {
    // Only complete libraries enter the cache. A failed path is tried again on the next call, so a
    // library installed meanwhile is found.
    auto& loadedByPath = registry().loadedByPath;
    if (auto known = loadedByPath.find(path); known != loadedByPath.end())
        return {LameLookup::Found, known->second};
    void* raw = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (raw == nullptr)
        return {LameLookup::NotFound, nullptr};
    auto lib = std::make_shared<LameLibrary>();
    // Ownership is taken before the symbols are resolved, so the early return for an incomplete
    // library also closes it.
    lib->handle = std::shared_ptr<void>(raw, [](void* h) { dlclose(h); });
    if (!resolveAll(raw, *lib))
        return {LameLookup::Incomplete, nullptr};
    loadedByPath.emplace(path, lib);
    return {LameLookup::Found, lib};
}

} // namespace

LameLookupResult findLame(const std::string& folder) {
    std::lock_guard lock(registry().mutex);
    LameLookupResult result;
    if (!folder.empty()) {
        std::string path = folder;
        if (path.back() != '/')
            path += '/';
        result = load(path + kLameFileName);
    }
    if (result.outcome != LameLookup::Found && !systemLookupDisabled()) {
        // A name without a slash sends dlopen through the loader's search path, while the folder
        // path above contains one and so names a single file.
        LameLookupResult system = load(kLameFileName);
        // An incomplete library in the folder remains the answer when the system has no complete
        // one; a folder without the library gives way to whatever the system lookup reports.
        if (system.outcome == LameLookup::Found || result.outcome == LameLookup::NotFound)
            result = system;
    }
    // A failed lookup leaves the previously remembered library in place.
    if (result.outcome == LameLookup::Found)
        registry().lastFound = result.library;
    return result;
}

std::shared_ptr<const LameLibrary> currentLame() {
    {
        // The lock must end with this block: findLame takes the same non-recursive mutex and would
        // deadlock if it were still held.
        std::lock_guard lock(registry().mutex);
        if (registry().lastFound)
            return registry().lastFound;
    }
    // The pointer is null when the system lookup fails or is disabled.
    return findLame({}).library;
}

} // namespace varnenc
