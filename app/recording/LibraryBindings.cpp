/*
 * Loads the three run-time libraries and fills their tables of entry points. The loaders share one
 * template: it unloads what the table held, opens the file, resolves the names, and then either
 * pins the library in memory or clears the table again and shows a message. Unloading assigns a
 * fresh table, so the entries go back to null and the handle's deleter closes the library in the
 * same step.
 */
#include "LibraryBindings.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "SettingsStore.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

void LibraryCloser::operator()(void* handle) const {
    dlclose(handle);
}

bool EngineLibrary::HasSongGrabber() const {
    // These entries are optional at load time, so a loaded engine may have some of them null; one
    // missing entry turns the whole feature off.
    return SoundGrabberStartRecording && SoundGrabberStartRecordingAhead &&
           SoundGrabberGetNumberOfFilesRecorded && SoundGrabberStopRecording;
}

namespace {

// A name the library does not export leaves the entry null, which is how the callers detect it.
template <typename Function> void Resolve(void* handle, const char* name, Function& entry) {
    entry = reinterpret_cast<Function>(dlsym(handle, name));
}

void ShowLoaderMessage(int failureCode, const QString& fileName) {
    ShowResourceMessage(failureCode, {fileName}, mb::ResultOk, true, kr::kApplicationTitle,
                        mb::Ok | mb::IconError);
}

// Opens `fileName` from `folder` only: the loader never takes a copy found elsewhere on the
// library path. Answers 0 or the failure code.
int OpenLibrary(const QString& folder, const QString& fileName, LibraryHandle& handle) {
    const QString path = WithTrailingSlash(folder) + fileName;
    // Checked before dlopen so that an absent file gives 124 and not the 122 of a file that will
    // not load.
    if (!QFileInfo(path).isFile())
        return LoaderLibraryMissing;
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the library's symbols out of the lookups of libraries loaded later.
    handle.reset(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL));
    if (!handle) {
        qWarning("Cannot load %s: %s", qPrintable(path), dlerror());
        return LoaderLibraryNotLoadable;
    }
    return 0;
}

// A library that loaded completely stays in memory until the process ends, also after its
// handle is closed: threads it started (a recording being abandoned, a playback, a conversion)
// may still run its code while the program exits, and unmapping it under them would crash.
// Libraries that failed to load are released as before.
void KeepMapped(const QString& folder, const QString& fileName) {
    const QString path = WithTrailingSlash(folder) + fileName;
    // RTLD_NOLOAD finds the library only while it is already loaded, so the caller's handle must
    // still be open. Closing the extra handle drops its reference, but the RTLD_NODELETE mark
    // stays.
    if (void* pinned = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        dlclose(pinned);
}

int ResolveEngine(EngineLibrary& library) {
    void* handle = library.handle.get();
// One name serves as both the exported symbol and the table field, so the two must match exactly.
#define KR_RESOLVE(name, required) Resolve(handle, #name, library.name);
    KR_ENGINE_ENTRY_POINTS(KR_RESOLVE)
#undef KR_RESOLVE
    bool complete = true;
// An optional entry passes even when null: for (false) the first half of the test is already true.
#define KR_CHECK(name, required) complete = complete && (!(required) || library.name != nullptr);
    KR_ENGINE_ENTRY_POINTS(KR_CHECK)
#undef KR_CHECK
    return complete ? 0 : LoaderEntryPointMissing;
}

int ResolvePlayback(PlaybackLibrary& library) {
    void* handle = library.handle.get();
    bool complete = true;
    // Stops at the first entry point that is missing.
#define KR_RESOLVE(name)                                                                                     \
    if (complete) {                                                                                          \
        Resolve(handle, #name, library.name);                                                                \
        complete = library.name != nullptr;                                                                  \
    }
    KR_PLAYBACK_ENTRY_POINTS(KR_RESOLVE)
#undef KR_RESOLVE
    return complete ? 0 : LoaderEntryPointMissing;
}

int ResolveWma(WmaLibrary& library) {
    void* handle = library.handle.get();
    bool complete = true;
// Resolving goes on after a missing name, unlike for playback; the outcome is the same, because
// the failed load clears the table.
#define KR_RESOLVE(name)                                                                                     \
    Resolve(handle, #name, library.name);                                                                    \
    complete = complete && library.name != nullptr;
    KR_WMA_ENTRY_POINTS(KR_RESOLVE)
#undef KR_RESOLVE
    return complete ? 0 : LoaderEntryPointMissing;
}

template <typename Library>
bool LoadAndResolve(Library& library, int& failureCode, const QString& folder, const QString& fileName,
                    int (*resolve)(Library&), bool (*unload)(Library&)) {
    failureCode = 0;
    // Also works on a table that was never loaded, where there is no handle to close.
    unload(library);
    failureCode = OpenLibrary(folder, fileName, library.handle);
    if (failureCode == 0)
        failureCode = resolve(library);
    if (failureCode == 0) {
        KeepMapped(folder, fileName);
        return true;
    }
    // Drops a library that opened but lacks a required entry, before the message appears.
    unload(library);
    ShowLoaderMessage(failureCode, fileName);
    return false;
}

} // namespace

bool LoadEngineLibrary(EngineLibrary& library, int& failureCode, const QString& folder) {
    return LoadAndResolve(library, failureCode, folder, kEngineLibraryFile, ResolveEngine,
                          UnloadEngineLibrary);
}

bool LoadPlaybackLibrary(PlaybackLibrary& library, int& failureCode, const QString& folder) {
    return LoadAndResolve(library, failureCode, folder, kPlaybackLibraryFile, ResolvePlayback,
                          UnloadPlaybackLibrary);
}

bool LoadWmaLibrary(WmaLibrary& library, int& failureCode, const QString& folder) {
    return LoadAndResolve(library, failureCode, folder, kWmaLibraryFile, ResolveWma, UnloadWmaLibrary);
}

bool UnloadEngineLibrary(EngineLibrary& library) {
    library = EngineLibrary{};
    return true;
}

bool UnloadPlaybackLibrary(PlaybackLibrary& library) {
    library = PlaybackLibrary{};
    return true;
}

bool UnloadWmaLibrary(WmaLibrary& library) {
    library = WmaLibrary{};
    return true;
}
