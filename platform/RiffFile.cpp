#include "RiffFile.h"

namespace kr {

HMMIO mmioOpen(const char*, uint32_t, MMRESULT* error) {
    if (error)
        *error = MMIOERR_CANNOTOPEN;
    return nullptr;
}
MMRESULT mmioClose(HMMIO, uint32_t) { return MMIOERR_CANNOTCLOSE; }
int32_t mmioRead(HMMIO, void*, int32_t) { return -1; }
int32_t mmioWrite(HMMIO, const void*, int32_t) { return -1; }
int64_t mmioSeek(HMMIO, int64_t, int) { return -1; }
MMRESULT mmioFlush(HMMIO, uint32_t) { return MMIOERR_CANNOTWRITE; }
MMRESULT mmioSyncToDisk(HMMIO) { return MMIOERR_CANNOTWRITE; }
MMRESULT mmioCreateChunk(HMMIO, MMCKINFO*, uint32_t) { return MMIOERR_CANNOTWRITE; }
MMRESULT mmioDescend(HMMIO, MMCKINFO*, const MMCKINFO*, uint32_t) { return MMIOERR_CHUNKNOTFOUND; }
MMRESULT mmioAscend(HMMIO, MMCKINFO*, uint32_t) { return MMIOERR_CANNOTWRITE; }
MMRESULT mmioUpdateChunkSize(HMMIO, MMCKINFO*) { return MMIOERR_CANNOTWRITE; }
uint64_t mmioChunkDataBytes(HMMIO, const MMCKINFO*) { return 0; }

}  // namespace kr
