/*
 * Implements chunked reading and writing on a stdio stream whose position is the one cursor: chunk
 * calls act wherever the last read, write or seek left it. A created chunk starts with a
 * provisional size and the MMIO_DIRTY mark; while marked, its length is measured from the cursor,
 * so size updates and ascents belong at the end of the written data. Nested chunks are ascended
 * innermost first, so that the outer size takes in the inner pad byte. Chunks found by descending
 * are unmarked and rely on the size in their header.
 */
#include "RiffFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace kr {

struct MmioFile {
    std::unique_ptr<FILE, int (*)(FILE*)> fp{nullptr, fclose};
};

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
// The largest data offset that MMCKINFO's 32-bit dwDataOffset can hold.
constexpr uint64_t kMaxChunkOffset = 0xFFFFFFFFull;

// Without MMIO_CREATE both writing modes use "r+", which keeps the contents and fails on a missing
// file, where "w" would truncate. The "e" sets close-on-exec, so child programs do not inherit the
// file.
const char* fopenMode(uint32_t flags) {
    const bool create = flags & MMIO_CREATE;
    switch (flags & 0x3) {
        case MMIO_WRITE:
            return create ? "wbe" : "r+be";
        case MMIO_READWRITE:
            return create ? "w+be" : "r+be";
        default:
            return "rbe";
    }
}

// ENOENT while creating points at the folder, because a missing file would simply have been made.
MMRESULT openError(int err, bool creating) {
    switch (err) {
        case ENOENT:
            return creating ? MMIOERR_PATHNOTFOUND : MMIOERR_FILENOTFOUND;
        case ENOTDIR:
            return MMIOERR_PATHNOTFOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return MMIOERR_ACCESSDENIED;
        case EMFILE:
        case ENFILE:
            return MMIOERR_TOOMANYOPENFILES;
        case ENOMEM:
            return MMIOERR_OUTOFMEMORY;
        default:
            return MMIOERR_CANNOTOPEN;
    }
}

int64_t tell(HMMIO f) { return ftello(f->fp.get()); }

bool seekTo(HMMIO f, uint64_t pos) { return fseeko(f->fp.get(), static_cast<off_t>(pos), SEEK_SET) == 0; }

bool writeAll(HMMIO f, const void* data, size_t bytes) { return fwrite(data, 1, bytes, f->fp.get()) == bytes; }

bool readAll(HMMIO f, void* data, size_t bytes) { return fread(data, 1, bytes, f->fp.get()) == bytes; }

// Bytes go out lowest first whatever the host's order: FOURCC_RIFF, 0x46464952, is written as 52
// 49 46 46, which reads "RIFF".
bool writeU32(HMMIO f, uint32_t v) {
    const uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                           static_cast<uint8_t>(v >> 24)};
    return writeAll(f, le, sizeof le);
}

bool readU32(HMMIO f, uint32_t& v) {
    uint8_t le[4];
    if (!readAll(f, le, sizeof le))
        return false;
    // Widening before the shift matters: a byte promotes to int, and a high byte shifted by 24
    // could run into the sign bit.
    v = le[0] | (uint32_t{le[1]} << 8) | (uint32_t{le[2]} << 16) | (uint32_t{le[3]} << 24);
    return true;
}

uint32_t clampedSize(uint64_t bytes) { return bytes > kRiffMaxChunkSize ? kRiffMaxChunkSize : static_cast<uint32_t>(bytes); }

bool isListForm(FOURCC id) { return id == FOURCC_RIFF || id == FOURCC_LIST; }

// Seeking to the end also counts bytes still in the write buffer. The old position is restored
// because callers go on from it; a failure yields 0.
uint64_t fileSize(HMMIO f) {
    const int64_t here = tell(f);
    if (here < 0 || fseeko(f->fp.get(), 0, SEEK_END) != 0)
        return 0;
    const int64_t end = tell(f);
    seekTo(f, static_cast<uint64_t>(here));
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

// Bytes the chunk's data has reached: how far writing got for a created chunk, the declared size
// for a chunk being read, where the largest size means "up to the end of the file".
uint64_t dataBytes(HMMIO f, const MMCKINFO& ck) {
    // With the data chunk at offset 46 and the position at 1046 this gives 1000; for the enclosing
    // RIFF at offset 8 it gives 1038, the file size less 8. A failed tell is -1 and ends as 0
    // through the signed comparison.
    if (ck.dwFlags & MMIO_DIRTY) {
        const int64_t pos = tell(f);
        return pos > static_cast<int64_t>(ck.dwDataOffset) ? static_cast<uint64_t>(pos) - ck.dwDataOffset : 0;
    }
    if (ck.cksize == kRiffMaxChunkSize) {
        const uint64_t size = fileSize(f);
        return size > ck.dwDataOffset ? size - ck.dwDataOffset : 0;
    }
    return ck.cksize;
}

// Writes `size` into the chunk's size field and comes back to `resumeAt`.
MMRESULT writeSizeField(HMMIO f, const MMCKINFO& ck, uint32_t size, uint64_t resumeAt) {
    // The size field is the four bytes just before the data.
    if (!seekTo(f, ck.dwDataOffset - 4u))
        return MMIOERR_CANNOTSEEK;
    if (!writeU32(f, size))
        return MMIOERR_CANNOTWRITE;
    return seekTo(f, resumeAt) ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
}

// Without a find flag the next chunk matches, whatever it is. For chunks other than RIFF and LIST,
// type is 0.
bool matches(const MMCKINFO& wanted, FOURCC id, FOURCC type, uint32_t flags) {
    if (flags & MMIO_FINDCHUNK)
        return id == wanted.ckid;
    if (flags & MMIO_FINDRIFF)
        return id == FOURCC_RIFF && type == wanted.fccType;
    if (flags & MMIO_FINDLIST)
        return id == FOURCC_LIST && type == wanted.fccType;
    return true;
}

}  // namespace

HMMIO mmioOpen(const char* path, uint32_t flags, MMRESULT* error) {
    MMRESULT dummy;
    MMRESULT& err = error ? *error : dummy;
    if (!path) {
        err = MMIOERR_CANNOTOPEN;
        return nullptr;
    }
    auto file = std::make_unique<MmioFile>();
    file->fp.reset(fopen(path, fopenMode(flags)));
    if (!file->fp) {
        err = openError(errno, flags & MMIO_CREATE);
        return nullptr;
    }
    // One system write per 64 KiB: a quarter second of CD audio goes out in one piece.
    setvbuf(file->fp.get(), nullptr, _IOFBF, kBufferBytes);
    err = MMSYSERR_NOERROR;
    return file.release();
}

MMRESULT mmioClose(HMMIO file, uint32_t) {
    if (!file)
        return MMSYSERR_INVALHANDLE;
    std::unique_ptr<MmioFile> owned(file);
    // Flushed separately so that lost data is reported as a write error rather than a close error.
    const bool flushed = fflush(owned->fp.get()) == 0;
    // Releasing the pointer first keeps its deleter from closing the stream a second time.
    const bool closed = fclose(owned->fp.release()) == 0;
    if (!flushed)
        return MMIOERR_CANNOTWRITE;
    return closed ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
}

int32_t mmioRead(HMMIO file, void* buffer, int32_t bytes) {
    if (!file || !buffer || bytes < 0)
        return -1;
    const size_t got = fread(buffer, 1, static_cast<size_t>(bytes), file->fp.get());
    if (got < static_cast<size_t>(bytes) && ferror(file->fp.get()))
        return -1;
    return static_cast<int32_t>(got);
}

// Success means the bytes reached the buffer; a full disk may only show at a later write, flush or
// close. A partial write counts as failure, although the position may have moved.
int32_t mmioWrite(HMMIO file, const void* buffer, int32_t bytes) {
    if (!file || (!buffer && bytes != 0) || bytes < 0)
        return -1;
    return writeAll(file, buffer, static_cast<size_t>(bytes)) ? bytes : -1;
}

// Moving back inside a chunk being written shrinks its measured length, so return to its end
// before updating or ascending.
int64_t mmioSeek(HMMIO file, int64_t offset, int origin) {
    if (!file || fseeko(file->fp.get(), static_cast<off_t>(offset), origin) != 0)
        return -1;
    return tell(file);
}

MMRESULT mmioFlush(HMMIO file, uint32_t) {
    if (!file)
        return MMSYSERR_INVALHANDLE;
    return fflush(file->fp.get()) == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

MMRESULT mmioSyncToDisk(HMMIO file) {
    // fdatasync covers only what the system already has, so the stdio buffer must go out first.
    if (MMRESULT r = mmioFlush(file, 0); r != MMSYSERR_NOERROR)
        return r;
    return fdatasync(fileno(file->fp.get())) == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

MMRESULT mmioCreateChunk(HMMIO file, MMCKINFO* chunk, uint32_t flags) {
    if (!file)
        return MMSYSERR_INVALHANDLE;
    if (!chunk)
        return MMSYSERR_INVALPARAM;
    const int64_t pos = tell(file);
    if (pos < 0)
        return MMIOERR_CANNOTSEEK;
    if (static_cast<uint64_t>(pos) + 8 > kMaxChunkOffset)
        return MMIOERR_CANNOTEXPAND;
    if (flags & MMIO_CREATERIFF)
        chunk->ckid = FOURCC_RIFF;
    else if (flags & MMIO_CREATELIST)
        chunk->ckid = FOURCC_LIST;
    // The caller's cksize stands in the file until an update or ascent replaces it, so it should
    // be initialised.
    if (!writeU32(file, chunk->ckid) || !writeU32(file, chunk->cksize))
        return MMIOERR_CANNOTWRITE;
    if (isListForm(chunk->ckid) && !writeU32(file, chunk->fccType))
        return MMIOERR_CANNOTWRITE;
    // The offset precedes the form type, so those four bytes count towards a RIFF or LIST size.
    chunk->dwDataOffset = static_cast<uint32_t>(pos + 8);
    chunk->dwFlags = MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

// The search runs forward from the current position and steps over RIFF and LIST chunks whole,
// without looking inside. To find an earlier chunk, seek back first; a failed search leaves chunk
// unchanged but not the position.
MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, uint32_t flags) {
    if (!file)
        return MMSYSERR_INVALHANDLE;
    if (!chunk)
        return MMSYSERR_INVALPARAM;
    const uint64_t end = parent ? parent->dwDataOffset + dataBytes(file, *parent) : UINT64_MAX;
    for (;;) {
        const int64_t pos = tell(file);
        if (pos < 0 || static_cast<uint64_t>(pos) + 8 > end || static_cast<uint64_t>(pos) + 8 > kMaxChunkOffset)
            return MMIOERR_CHUNKNOTFOUND;
        FOURCC id = 0, type = 0;
        uint32_t size = 0;
        if (!readU32(file, id) || !readU32(file, size))
            return MMIOERR_CHUNKNOTFOUND;
        // Read before matching, since the form type is part of what MMIO_FINDRIFF and
        // MMIO_FINDLIST compare.
        if (isListForm(id) && !readU32(file, type))
            return MMIOERR_CHUNKNOTFOUND;
        const uint64_t dataOffset = static_cast<uint64_t>(pos) + 8;
        if (matches(*chunk, id, type, flags)) {
            *chunk = MMCKINFO{id, size, type, static_cast<uint32_t>(dataOffset), 0};
            return MMSYSERR_NOERROR;
        }
        // Sizes leave out the pad byte: 5 bytes of data at offset 20 put the next header at 26.
        // The sum is 64-bit and cannot wrap.
        if (size == kRiffMaxChunkSize || !seekTo(file, dataOffset + size + (size & 1u)))
            return MMIOERR_CHUNKNOTFOUND;  // a chunk running to the end of the file hides the rest
    }
}

MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, uint32_t) {
    if (!file)
        return MMSYSERR_INVALHANDLE;
    if (!chunk)
        return MMSYSERR_INVALPARAM;
    // Measured before the pad byte is written, which would otherwise be counted as data.
    const uint64_t bytes = dataBytes(file, *chunk);
    const uint64_t end = chunk->dwDataOffset + bytes;
    if (chunk->dwFlags & MMIO_DIRTY) {
        // RIFF keeps chunks at even offsets: an odd chunk is followed by one zero byte.
        if ((bytes & 1u) && (!seekTo(file, end) || !writeAll(file, "", 1)))
            return MMIOERR_CANNOTWRITE;
        // Padding follows the true length, not the clamped size, which is itself odd.
        chunk->cksize = clampedSize(bytes);
        if (MMRESULT r = writeSizeField(file, *chunk, chunk->cksize, end + (bytes & 1u)); r != MMSYSERR_NOERROR)
            return r;
        // From here on the chunk is treated like one that was read, with its size taken from
        // cksize.
        chunk->dwFlags &= ~MMIO_DIRTY;
        return MMSYSERR_NOERROR;
    }
    return seekTo(file, end + (bytes & 1u)) ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
}

// Updates this one header only, so a file that must read correctly after a cut needs the call for
// the data chunk and for its enclosing RIFF.
MMRESULT mmioUpdateChunkSize(HMMIO file, MMCKINFO* chunk) {
    if (!file)
        return MMSYSERR_INVALHANDLE;
    if (!chunk || !(chunk->dwFlags & MMIO_DIRTY))
        return MMSYSERR_INVALPARAM;
    const int64_t pos = tell(file);
    if (pos < 0)
        return MMIOERR_CANNOTSEEK;
    chunk->cksize = clampedSize(dataBytes(file, *chunk));
    return writeSizeField(file, *chunk, chunk->cksize, static_cast<uint64_t>(pos));
}

uint64_t mmioChunkDataBytes(HMMIO file, const MMCKINFO* chunk) {
    if (!file || !chunk)
        return 0;
    return dataBytes(file, *chunk);
}

}  // namespace kr
