// Buffered file I/O with RIFF chunk navigation, in the manner of the classic mmio functions, so that
// the engine writes WAVE files byte for byte in the 46-byte layout:
//   "RIFF" <file size - 8> "WAVE" "fmt " 18 <WAVEFORMATEX, 18 bytes> "data" <data size> <PCM...>
// written as
//   HMMIO f = mmioOpen(path, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF, &err);
//   riff.fccType = mmioFOURCC('W','A','V','E'); mmioCreateChunk(f, &riff, MMIO_CREATERIFF);
//   fmt.ckid = mmioFOURCC('f','m','t',' ');      mmioCreateChunk(f, &fmt, 0);
//   mmioWrite(f, &format, 18);                   mmioAscend(f, &fmt, 0);
//   data.ckid = mmioFOURCC('d','a','t','a');     mmioCreateChunk(f, &data, 0);
//   ... mmioWrite(f, pcm, n) ...
//   mmioAscend(f, &data, 0); mmioAscend(f, &riff, 0); mmioClose(f, 0);
// Ascending out of a chunk that was created here writes its real size into its header (with the
// pad byte RIFF asks for after an odd-sized chunk); ascending out of a chunk found by mmioDescend
// skips to its end.
//
// Recordings outlive crashes and grow past 4 GiB, so beyond the classic calls:
// - mmioUpdateChunkSize writes the size a still-open chunk has reached into its header without
//   leaving it, and mmioFlush / mmioSyncToDisk push that to the file and the disk: a file cut off
//   after such an update reads correctly up to that point.
// - A 32-bit size field is never wrapped: a chunk that holds more than 0xFFFFFFFF bytes gets
//   0xFFFFFFFF (kRiffMaxChunkSize), the largest size the field carries and the value readers take
//   as "up to the end of the file"; mmioChunkDataBytes tells the caller the true 64-bit size, so it
//   can see the clamp coming and decide (end the file and go on in a new one, or accept it).
// Positions are 64-bit throughout; a chunk can only start below 4 GiB (its offset is a 32-bit
// field), so creating one further out fails with MMIOERR_CANNOTEXPAND.
#pragma once

#include "MmSystem.h"

#include <cstddef>
#include <cstdint>

namespace kr {

using FOURCC = uint32_t;
constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
inline constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
inline constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

inline constexpr uint32_t kRiffMaxChunkSize = 0xFFFFFFFFu;

// The classic chunk record (20 bytes). dwDataOffset is where the chunk's data starts (for RIFF
// and LIST chunks: where the form type starts).
#pragma pack(push, 1)
struct MMCKINFO {
    FOURCC ckid;
    uint32_t cksize;
    FOURCC fccType;
    uint32_t dwDataOffset;
    uint32_t dwFlags;
};
#pragma pack(pop)
static_assert(sizeof(MMCKINFO) == 20);
static_assert(offsetof(MMCKINFO, ckid) == 0);
static_assert(offsetof(MMCKINFO, cksize) == 4);
static_assert(offsetof(MMCKINFO, fccType) == 8);
static_assert(offsetof(MMCKINFO, dwDataOffset) == 12);
static_assert(offsetof(MMCKINFO, dwFlags) == 16);

// mmioOpen flags.
inline constexpr uint32_t MMIO_READ = 0x0000;
inline constexpr uint32_t MMIO_WRITE = 0x0001;
inline constexpr uint32_t MMIO_READWRITE = 0x0002;
inline constexpr uint32_t MMIO_CREATE = 0x1000;     // create, or truncate an existing file
inline constexpr uint32_t MMIO_ALLOCBUF = 0x10000;  // accepted; every file is buffered here
// Chunk flags.
inline constexpr uint32_t MMIO_FINDCHUNK = 0x0010;
inline constexpr uint32_t MMIO_FINDRIFF = 0x0020;
inline constexpr uint32_t MMIO_FINDLIST = 0x0040;
inline constexpr uint32_t MMIO_CREATERIFF = 0x0020;
inline constexpr uint32_t MMIO_CREATELIST = 0x0040;
inline constexpr uint32_t MMIO_DIRTY = 0x10000000;  // in MMCKINFO::dwFlags: created here, size to write

struct MmioFile;  // opaque
using HMMIO = MmioFile*;

// Null on failure, with the reason in *error when given: MMIOERR_FILENOTFOUND (reading a missing
// file), MMIOERR_PATHNOTFOUND (its folder is missing), MMIOERR_ACCESSDENIED,
// MMIOERR_TOOMANYOPENFILES, MMIOERR_CANNOTOPEN.
HMMIO mmioOpen(const char* path, uint32_t flags, MMRESULT* error = nullptr);
// Writes out the buffer and closes; MMIOERR_CANNOTWRITE / MMIOERR_CANNOTCLOSE when that fails
// (the handle is freed either way).
MMRESULT mmioClose(HMMIO file, uint32_t flags);

// Bytes read or written, -1 on failure (a short read is the end of the file).
int32_t mmioRead(HMMIO file, void* buffer, int32_t bytes);
int32_t mmioWrite(HMMIO file, const void* buffer, int32_t bytes);
// origin SEEK_SET / SEEK_CUR / SEEK_END; the new position or -1.
int64_t mmioSeek(HMMIO file, int64_t offset, int origin);
// Hands the buffer to the system (MMIOERR_CANNOTWRITE on failure).
MMRESULT mmioFlush(HMMIO file, uint32_t flags);
// mmioFlush, then waits until the data is on the disk (fdatasync).
MMRESULT mmioSyncToDisk(HMMIO file);

// Writes a chunk header at the current position: ckid (or "RIFF"/"LIST" with MMIO_CREATERIFF /
// MMIO_CREATELIST, then fccType) and cksize as given; fills dwDataOffset and marks it MMIO_DIRTY.
MMRESULT mmioCreateChunk(HMMIO file, MMCKINFO* chunk, uint32_t flags);
// Reads chunk headers from the current position up to the end of `parent` (or of the file): the
// next chunk, or with MMIO_FINDCHUNK the one with chunk->ckid, with MMIO_FINDRIFF / MMIO_FINDLIST
// the RIFF / LIST chunk of form chunk->fccType. Leaves the position at the chunk's data (after the
// form type for RIFF and LIST). MMIOERR_CHUNKNOTFOUND when there is none.
MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, uint32_t flags);
// Leaves a chunk: a created one gets its size (current position − dwDataOffset, clamped to
// kRiffMaxChunkSize) written into its header and a pad byte when odd; then the position moves
// past the chunk's end.
MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, uint32_t flags);

// Ours: writes the size an open created chunk has reached (current position − dwDataOffset,
// clamped) into its header and stores it in chunk->cksize, keeping the position, so writing goes
// on. No pad byte is written.
MMRESULT mmioUpdateChunkSize(HMMIO file, MMCKINFO* chunk);
// Ours: the chunk's data bytes as far as written (current position − dwDataOffset), 64-bit and never
// clamped; for a chunk being read, its declared size, where kRiffMaxChunkSize means up to the end
// of the file (so a clamped recording still reads whole).
uint64_t mmioChunkDataBytes(HMMIO file, const MMCKINFO* chunk);

}  // namespace kr
