/*
 * Creates the planned files of a recording on the disk, keeps their WAVE headers truthful while
 * audio arrives, and ends them at the stop. Preparation turns each entry into an open file with a
 * byte budget and queues it in the session; the file at the front of that queue is the one being
 * written. At the stop the encoder is drained first, then the files are closed and empty ones
 * removed. The file lock keeps this ending apart from the save thread's writing, and failures met
 * on the way gather in the session's end error, where the first one wins.
 */
#include "RecordingFiles.h"

#include "DiskSpace.h"
#include "EngineLog.h"
#include "LocalTime.h"
#include "MmClock.h"
#include "ResultTranslation.h"
#include "SongGrabber.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <utility>

namespace kr::engine {
namespace {

// Bounds how long ending the files waits for the file lock before they are left to the save
// thread.
constexpr auto kFileLockWait = std::chrono::milliseconds(2000);

uint64_t FileTimeOf(const SYSTEMTIME& st) {
    FILETIME ft{};
    return SystemTimeToFileTime(&st, &ft) ? FileTimeToU64(ft) : 0;
}

// The length is bounded by the array, so a name that fills it without a terminating zero is still
// read within its bounds.
std::string EntryName(const RecordingFileEntry& entry) {
    return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

// The encoder's presence decides, not encodingType. It must therefore be in place before files are
// created and stay until they are closed; otherwise closing would ascend from chunks that were
// never begun.
bool IsWave(const RecordingSession& s) { return !s.encoder; }

// Lays out RIFF and form type (12 bytes), the fmt chunk header (8), WAVEFORMATEX (18) and the data
// chunk header (8), which makes 46 bytes. The fmt chunk is ascended at once, but RIFF and data
// stay open: audio is appended to data, and CloseRecordingFile ascends from both.
int32_t WriteWaveHeader(RecordingSession& s, RecFileInfo& info) {
    MmioFile* f = info.file.get();
    info.riffChunk = MMCKINFO{};
    info.formatChunk = MMCKINFO{};
    info.dataChunk = MMCKINFO{};
    info.riffChunk.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (MMRESULT r = mmioCreateChunk(f, &info.riffChunk, MMIO_CREATERIFF))
        return TranslateMultimediaResult(r);
    info.formatChunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (MMRESULT r = mmioCreateChunk(f, &info.formatChunk, 0))
        return TranslateMultimediaResult(r);
    if (mmioWrite(f, &s.format, sizeof(WAVEFORMATEX)) != static_cast<int32_t>(sizeof(WAVEFORMATEX)))
        return VMRE_ERROR_CANNOT_WRITE;
    if (MMRESULT r = mmioAscend(f, &info.formatChunk, 0))
        return TranslateMultimediaResult(r);
    info.dataChunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (MMRESULT r = mmioCreateChunk(f, &info.dataChunk, 0))
        return TranslateMultimediaResult(r);
    // The header goes to the disk now, already describing an empty but valid file.
    return UpdateWaveFileSizes(info);
}

}  // namespace

// Compares whole components between slashes, so "a/../b" is refused while "a..b" passes. An empty
// name passes too.
bool NameStaysInFolder(const std::string& name) {
    if (!name.empty() && name.front() == '/')
        return false;
    size_t begin = 0;
    // The bound includes size() so that the empty component after a trailing slash is handled;
    // begin then moves past the end and the loop stops.
    while (begin <= name.size()) {
        size_t end = name.find('/', begin);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(begin, end - begin, "..") == 0)
            return false;
        begin = end + 1;
    }
    return true;
}

// A start calls this before it creates a session or file, so one bad name refuses the whole list.
// With a count of 0 the entries are not touched and may be null.
bool EntryNamesStayInFolder(const RecordingFileEntry* entries, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!NameStaysInFolder(EntryName(entries[i])))
            return false;
    return true;
}

uint64_t ByteBudget(const WAVEFORMATEX& format, uint64_t start, uint64_t stop) {
    // The cast makes the product 64-bit. At 4 bytes per frame and 44100 frames per second, 10.9
    // seconds count as 10 and give 1764000 bytes; in 32 bits the product would overflow after less
    // than seven hours.
    return static_cast<uint64_t>(format.nBlockAlign) * format.nSamplesPerSec * WholeSecondsBetween(start, stop);
}

int32_t CreateRecordingFile(RecordingSession& s, RecFileInfo& info) {
    try {
        MMRESULT openError = MMSYSERR_NOERROR;
        info.file.reset(mmioOpen(info.path.c_str(), MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF, &openError));
        if (!info.file)
            return VMRE_ERROR_UNABLE_TO_CREATE_FILE;
        if (IsWave(s)) {
            if (int32_t r = WriteWaveHeader(s, info)) {
                info.file.reset();
                return r;
            }
        } else if (int32_t r = s.encoder->compressionRatio(&info.compressionRatio)) {
            return r;
        }
        // The ratio is unsigned, so this only turns 0 into 1.
        if (info.compressionRatio < 1)
            info.compressionRatio = 1;
        info.bytesToSave = ByteBudget(s.format, info.start, info.stop);
        info.bytesWritten = 0;
        return VMRE_ERROR_NO_ERROR;
    } catch (...) {
        LogException("CreateRecordingFile : Exception while initialize recording files list !!!\n");
        return VMRE_EXCEPTION_CREATE_FILE;
    }
}

int32_t UpdateWaveFileSizes(RecFileInfo& info) {
    MmioFile* f = info.file.get();
    if (!f)
        return VMRE_ERROR_NO_ERROR;
    // Stamped before the work, so an update that fails is tried again after a full interval and
    // not at the very next write.
    info.lastSizeUpdateMs = timeGetTime();
    // The audio first, then the sizes that claim it: a header never promises what is not there.
    if (MMRESULT r = mmioSyncToDisk(f))
        return TranslateMultimediaResult(r);
    if (MMRESULT r = mmioUpdateChunkSize(f, &info.dataChunk))
        return TranslateMultimediaResult(r);
    if (MMRESULT r = mmioUpdateChunkSize(f, &info.riffChunk))
        return TranslateMultimediaResult(r);
    return TranslateMultimediaResult(mmioFlush(f, 0));
}

void UpdateWaveFileSizesWhenDue(RecordingSession& s, RecFileInfo& info) {
    // Unsigned subtraction stays right when the millisecond clock wraps: from 4294967000 to 704 it
    // gives 1000, which is due.
    if (IsWave(s) && info.file && timeGetTime() - info.lastSizeUpdateMs >= kWaveSizeUpdateIntervalMs) {
        // The audio itself was written; a failed update is told when the file ends, not by
        // writing the buffer again.
        if (int32_t r = UpdateWaveFileSizes(info); r && !info.sizeUpdateError)
            info.sizeUpdateError = r;
    }
}

int32_t CloseRecordingFile(RecordingSession& s, RecFileInfo& info) {
    try {
        if (!info.file)
            return VMRE_ERROR_NO_ERROR;
        // Each step runs even after a failure, so that the file is closed in any case; the first
        // failure is the answer.
        MMRESULT r = mmioFlush(info.file.get(), 0);
        if (IsWave(s)) {
            // The inner chunk is ended before the RIFF chunk that encloses it. If data fails, RIFF
            // is left alone.
            MMRESULT sized = mmioAscend(info.file.get(), &info.dataChunk, 0);
            if (sized == MMSYSERR_NOERROR)
                sized = mmioAscend(info.file.get(), &info.riffChunk, 0);
            if (r == MMSYSERR_NOERROR)
                r = sized;
        }
        // On the disk, or the failure is known now: a full or lost network folder often answers
        // only here.
        if (MMRESULT synced = mmioSyncToDisk(info.file.get()); r == MMSYSERR_NOERROR)
            r = synced;
        // release() gives up ownership first, so the handle cannot close the file a second time; a
        // repeated call then finds no file and succeeds.
        MMRESULT closed = mmioClose(info.file.release(), 0);
        if (r == MMSYSERR_NOERROR)
            r = closed;
        if (int32_t code = TranslateMultimediaResult(r))
            return code;
        // An earlier failed size update is told only when the closing itself succeeded, and
        // exchange clears it so that it is told once.
        return std::exchange(info.sizeUpdateError, 0);
    } catch (...) {
        LogException("CloseRecordingFile : Exception while closing wave file !!!\n");
        return VMRE_EXCEPTION_CLOSE_FILE;
    }
}

// Flushes mmio's own buffer only; unlike a size update or a close, it does not call
// mmioSyncToDisk.
int32_t FlushRecordingFile(RecFileInfo& info) {
    try {
        if (!info.file)
            return VMRE_ERROR_NO_ERROR;
        return TranslateMultimediaResult(mmioFlush(info.file.get(), 0));
    } catch (...) {
        LogException("FlushRecordingFile : Exception while flushing wave file !!!\n");
        return VMRE_EXCEPTION_FLUSH_FILE;
    }
}

// A path that does not exist counts as a failure, as unlink reports it.
int32_t DeleteRecordingFile(const std::string& path) {
    try {
        return ::unlink(path.c_str()) == 0 ? VMRE_ERROR_NO_ERROR : VMRE_ERROR_UNABLE_TO_DELETE_FILE;
    } catch (...) {
        LogException("DeleteRecordingFile : Exception while deleting wave file !!!\n");
        return VMRE_EXCEPTION_DELETE_FILE;
    }
}

int32_t AddFilesToQueueForRecording(RecordingSession& s, const RecordingFileEntry* entries, int32_t count) {
    try {
        int32_t result = VMRE_ERROR_NO_ERROR;
        int32_t added = 0;
        // The counter lives outside the loop because a break skips its increment: if the second of
        // three entries fails, it is 1, the number really queued. Files queued before the failure
        // stay there for the caller to end.
        for (; added < count; ++added) {
            const RecordingFileEntry& entry = entries[added];
            RecFileInfo info;
            info.path = s.folder + EntryName(entry);
            info.start = FileTimeOf(entry.start);
            info.stop = FileTimeOf(entry.stop);
            result = CreateRecordingFile(s, info);
            if (result != VMRE_ERROR_NO_ERROR)
                break;
            if (!s.plannedFiles.pushBack(std::move(info))) {
                result = VMRE_ERROR_UNABLE_TO_QUEUE_FILE;
                break;
            }
        }
        s.plannedFileCount += static_cast<uint32_t>(added);
        return result;
    } catch (...) {
        LogException("AddFilesToQueueForRecording : Exception while adding recording files to queue !!!\n");
        return VMRE_ERROR_UNABLE_TO_QUEUE_FILE;
    }
}

int32_t PrepareFilesForRecording(RecordingSession& s, const RecordingFileEntry* entries, int32_t count) {
    try {
        s.plannedFiles.clear();
        s.plannedFileCount = 0;
        int32_t result = AddFilesToQueueForRecording(s, entries, count);
        // The files already created are closed and, outside Song Grabber mode, deleted again. The
        // answer remains the reason the preparation failed, not what the cleanup met.
        if (result != VMRE_ERROR_NO_ERROR)
            UnPrepareFilesForRecording(s);
        return result;
    } catch (...) {
        LogException("PrepareFilesForRecording : Exception while preparing recording files list !!!\n");
        return VMRE_ERROR_UNABLE_TO_QUEUE_FILE;
    }
}

namespace {

int32_t WriteFinalHeaderFile(const RecordingSession& s, const std::vector<uint8_t>& header) {
    if (header.empty() || s.headerFileName.empty())
        return VMRE_ERROR_NO_ERROR;
    std::ofstream out(s.headerFileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    // Closing before the check brings out errors of buffered data. The one check also covers a
    // failed open, since writing to an unopened stream fails as well.
    out.close();
    return out.fail() ? VMRE_ERROR_CANNOT_WRITE : VMRE_ERROR_NO_ERROR;
}

// An encoder keeps the last of the audio until it is told the session ends; that goes into the
// file being written, and its final stream header into the session's header file.
int32_t FinishEncoder(RecordingSession& s) {
    if (!s.encoder)
        return VMRE_ERROR_NO_ERROR;
    std::vector<uint8_t> remaining, finalHeader;
    if (int32_t r = s.encoder->finish(&remaining, &finalHeader))
        return r;
    // A failed header file does not stop the last audio from being written; its code is kept over
    // a later write failure.
    int32_t result = WriteFinalHeaderFile(s, finalHeader);
    RecFileInfo* current = s.plannedFiles.front();
    if (current && current->file && !remaining.empty()) {
        const auto bytes = static_cast<int32_t>(remaining.size());
        if (mmioWrite(current->file.get(), remaining.data(), bytes) != bytes && result == VMRE_ERROR_NO_ERROR)
            result = VMRE_ERROR_CANNOT_WRITE;
    }
    return result;
}

}  // namespace

int32_t UnPrepareFilesForRecording(RecordingSession& s) {
    try {
        // The save thread writes under this lock; one that was abandoned while writing keeps its
        // files rather than have them closed under it.
        auto lock = LockWithin(s.fileMutex, kFileLockWait);
        if (!lock.owns_lock()) {
            // Asked before the last try, so that a save thread letting go just now still sees it.
            s.saveThreadClosesFiles = true;
            if (!lock.try_lock()) {
                Trace("UnPrepareFilesForRecording : files left to the save thread");
                return VMRE_ERROR_NO_ERROR;
            }
        }
        // Must come before the files are taken from the queue, because the encoder's remaining
        // audio goes into the file at its front.
        NoteEndError(s, FinishEncoder(s));
        NoteEndError(s, CloseLaterSegment(s));
        for (RecFileInfo& info : s.plannedFiles.takeAll()) {
            NoteEndError(s, CloseRecordingFile(s, info));
            // In Song Grabber mode files without audio are kept. Otherwise they go, and a failed
            // deletion does not change the answer of the stop.
            if (s.songGrabber.mode == 0 && info.bytesWritten == 0)
                DeleteRecordingFile(info.path);
        }
        s.plannedFileCount = 0;
    } catch (...) {
        LogException("UnPrepareFilesForRecording : Exception while un-initialize file stuff !!!\n");
        NoteEndError(s, VMRE_EXCEPTION_CLOSE_FILE);
    }
    // Answers the session's first noted failure, which may be older than this call; NoteEndError
    // never replaces it.
    return s.endError.load();
}

// The divisions round down: 1.5 GiB free gives 1536 in unit 3 but 1 in unit 4. A result of 0 can
// thus mean less than one whole unit as well as a failed query.
uint64_t FreeSpaceOfPath(const std::string& path, int32_t unit) {
    uint64_t bytes = 0;
    if (!FreeBytesAvailable(path.c_str(), &bytes))
        return 0;
    switch (unit) {
    case 1: return bytes;
    case 2:
    case 3: return bytes / 1048576;
    case 4: return bytes / 1073741824;
    default: return 0;
    }
}

}  // namespace kr::engine
