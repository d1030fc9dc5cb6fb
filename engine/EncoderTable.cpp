/*
 * Lists the usable encoders once, on first use, with the WMA library's encoders first and LAME
 * last. The other lookups read that list by index, while FindEncoder tests for a library afresh.
 * FindEncoder also runs while the list is being built, so it must not call EncoderTable itself.
 */
#include "EncoderTable.h"

#include "EncoderResults.h"
#include "EngineLog.h"
#include "Varnenc.h"
#include "WmaLibrary.h"

namespace kr::engine {
namespace {

// Appends the WMA library's encoders; false when a name could not be read, which ends the build.
bool addWmaEncoders(std::vector<EncoderEntry>& table) {
    // A missing WMA library is no error: the table simply gets no WMA entries and the build goes
    // on to MP3.
    if (FindEncoder(VMRE_ENCODING_WMA) != 0)
        return true;
    ScopedWmaLibrary library;
    if (library.result != 0)
        return true;
    uint32_t count = 0;
    if (WmaLibrary().getNumEncodersSupported(&count) != BREKKON_OK)
        count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        char name[BREKKON_NAME_LENGTH] = {};
        if (WmaLibrary().getEncoderDetail(static_cast<int32_t>(i), name) != BREKKON_OK) {
            Trace("Encoder table: WMA encoder %u has no name (%d); table left incomplete", i,
                  kEncoderTableIncomplete);
            return false;
        }
        table.push_back({i, name, VMRE_ENCODING_WMA, 1});
    }
    return true;
}

// The table and the engine-long hold on the WMA library, released when the engine unloads.
struct Encoders {
    // Initialised before the constructor body runs, so the hold is already in place while the WMA
    // encoders are read.
    bool holdsWmaLibrary = AcquireWmaLibrary() == 0;
    std::vector<EncoderEntry> table;

    Encoders() {
        // An unreadable WMA name also leaves out the MP3 entry. Otherwise its index follows the
        // WMA ones: after three of them it is 3.
        if (addWmaEncoders(table) && FindEncoder(VMRE_ENCODING_MP3) == 0)
            table.push_back({static_cast<uint32_t>(table.size()), kLameEncoderName, VMRE_ENCODING_MP3, 1});
    }
    ~Encoders() {
        if (holdsWmaLibrary)
            ReleaseWmaLibrary();
    }
    Encoders(const Encoders&) = delete;
    Encoders& operator=(const Encoders&) = delete;
};

}  // namespace

const std::vector<EncoderEntry>& EncoderTable() {
    // The table never changes after this, so pointers from EncoderAt stay valid until the engine
    // unloads.
    static const Encoders encoders;
    return encoders.table;
}

const EncoderEntry* EncoderAt(int32_t index) {
    const auto& table = EncoderTable();
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        return nullptr;
    return &table[static_cast<size_t>(index)];
}

// Returns 0 when found, otherwise an encoder-layer number, not a VMRE code. An unknown type gives
// 5, the same as a library that cannot be loaded.
int32_t FindEncoder(int32_t type) {
    try {
        if (type == VMRE_ENCODING_WMA) {
            ScopedWmaLibrary library;
            if (library.result != 0)
                return TranslateWmaStep(WmaStep::Library);
            Trace("FindWMAEncoderWrap : WMA encoder found");
            Trace("VMFindEncoder : Finding WMA encoder");
            return 0;
        }
        if (type == VMRE_ENCODING_MP3)
            return TranslateVarnencResult(FindLAMEEncoder(EngineFolder().c_str()));
        return TranslateWmaStep(WmaStep::Library);
    } catch (...) {
        LogException("VMFindEncoder : Exception finding encoder !!!\n");
        return kFindEncoderException;
    }
}

}  // namespace kr::engine
