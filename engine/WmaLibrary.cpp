/*
 * Loads the WMA library on first demand and shares it by a reference count. The first acquire
 * opens it and looks up the entry points, further acquires just raise the count, and the last
 * release closes it and blanks the table. The mutex covers loading and unloading; WmaLibrary takes
 * no lock, so a reader relies on the reference it holds to keep the table filled.
 */
#include "WmaLibrary.h"


#include <dlfcn.h>

#include <filesystem>
#include <mutex>

namespace kr::engine {
namespace {

constexpr const char* kWmaLibraryFile = "libBrekkon.so";

std::mutex bindingMutex;
void* libraryHandle = nullptr;  // guarded by bindingMutex
int32_t referenceCount = 0;     // guarded by bindingMutex
WmaEntryPoints entryPoints;     // written under bindingMutex while the count goes from 0 to 1

template <typename Fn> bool resolve(void* handle, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    return slot != nullptr;
}

// Stops at the first name not found, which can leave e partly filled.
bool resolveAll(void* h, WmaEntryPoints& e) {
    return resolve(h, "GetNumEncodersSupported", e.getNumEncodersSupported) &&
           resolve(h, "GetEncoderDetail", e.getEncoderDetail) &&
           resolve(h, "GetNumDestFormatsSupported", e.getNumDestFormatsSupported) &&
           resolve(h, "GetDestFormatDetail", e.getDestFormatDetail) &&
           resolve(h, "GetBitRateFromFormatIndex", e.getBitRateFromFormatIndex) &&
           resolve(h, "GetSuggestedLengthOfBuffers", e.getSuggestedLengthOfBuffers) &&
           resolve(h, "InitEncode", e.initEncode) && resolve(h, "GetHeader", e.getHeader) &&
           resolve(h, "Encode", e.encode) && resolve(h, "FlushBuffers", e.flushBuffers) &&
           resolve(h, "IsEndWritingCalled", e.isEndWritingCalled) && resolve(h, "FinishEncode", e.finishEncode);
}

std::string folderOfThisLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&folderOfThisLibrary), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::error_code error;
    // Resolves symbolic links, so the folder is that of the real file.
    const auto path = std::filesystem::canonical(info.dli_fname, error);
    if (error)
        return {};
    std::string folder = path.parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

const std::string& EngineFolder() {
    // Worked out once, on the first call; an empty answer is kept as well.
    static const std::string folder = folderOfThisLibrary();
    return folder;
}

int32_t AcquireWmaLibrary() {
    std::lock_guard lock(bindingMutex);
    if (referenceCount == 0) {
        // Only the copy beside the engine: the system's search path could offer any other.
        const std::string path = EngineFolder() + kWmaLibraryFile;
        // With an empty folder the path would be a bare file name, which dlopen looks up in the
        // search path.
        void* handle = EngineFolder().empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return 1;
        // Resolved into a local first, so a missing entry point leaves the shared table untouched.
        WmaEntryPoints resolved;
        if (!resolveAll(handle, resolved)) {
            dlclose(handle);
            return 2;
        }
        libraryHandle = handle;
        entryPoints = resolved;
    }
    ++referenceCount;
    return 0;
}

int32_t ReleaseWmaLibrary() {
    std::lock_guard lock(bindingMutex);
    if (referenceCount == 0)
        return 0;
    int32_t result = 0;
    if (referenceCount == 1) {
        // A failed close is only reported: the binding is cleared all the same, and the next
        // acquire loads again.
        if (dlclose(libraryHandle) != 0)
            result = 18;
        libraryHandle = nullptr;
        entryPoints = WmaEntryPoints{};
    }
    --referenceCount;
    return result;
}

const WmaEntryPoints& WmaLibrary() { return entryPoints; }

}  // namespace kr::engine
