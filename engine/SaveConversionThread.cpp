#include "SaveConversionThread.h"

#include "EngineLog.h"
#include "LocalTime.h"
#include "RecordingFiles.h"
#include "WaveCapture.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace kr::engine {
namespace {

constexpr uint32_t kSaveThreadGraceMs = 2000;

bool FinishedOrFailed(const RecordingSession& s) {
    int32_t state = s.state.load();
    return state == RECORDING_FINISHED || state == RECORDING_ERROR_STARTING;
}

// Bytes at the front of a buffer that were heard before the session's start, whole frames.
uint32_t BytesBeforeStart(const RecordingSession& s, uint32_t bytes, uint64_t firstFrameTime) {
    if (firstFrameTime >= s.startTime || s.format.nBlockAlign == 0)
        return 0;
    const uint64_t early = s.startTime - firstFrameTime;
    const uint64_t frames = (early * s.format.nSamplesPerSec + kFileTimeTicksPerSecond - 1) / kFileTimeTicksPerSecond;
    const uint64_t skip = frames * s.format.nBlockAlign;
    return skip >= bytes ? bytes : static_cast<uint32_t>(skip);
}

// Counts silent frames; true when the silent run reached the threshold within this buffer.
bool CountSilence(RecordingSession& s, const uint8_t* data, uint32_t bytes) {
    std::lock_guard lock(s.settingsMutex);
    const WAVEFORMATEX& f = s.format;
    const uint32_t frame = f.nBlockAlign;
    if (frame == 0)
        return false;
    const double level = s.silence.level;
    const double limit16 = level * 32767.0 / 100.0;
    const double limit8 = level * 128.0 / 100.0;
    for (uint32_t offset = 0; offset + frame <= bytes; offset += frame) {
        if (s.silentRunFrames >= s.silenceThresholdFrames) {
            s.silentRunFrames = 0;
            return true;
        }
        bool silent = true;
        for (uint32_t ch = 0; ch < f.nChannels && silent; ++ch) {
            if (f.wBitsPerSample == 16) {
                int16_t v;
                std::memcpy(&v, data + offset + ch * 2, 2);
                silent = std::abs(static_cast<double>(v)) < limit16;
            } else {
                silent = std::abs(static_cast<double>(data[offset + ch]) - 128.0) < limit8;
            }
        }
        s.silentRunFrames = silent ? s.silentRunFrames + 1 : 0;
    }
    return false;
}

int32_t WriteBytes(MmioFile* file, const uint8_t* data, uint32_t bytes) {
    if (bytes == 0)
        return VMRE_ERROR_NO_ERROR;
    int32_t n = mmioWrite(file, data, static_cast<int32_t>(bytes));
    return n == static_cast<int32_t>(bytes) ? VMRE_ERROR_NO_ERROR : VMRE_ERROR_CANNOT_WRITE;
}

// The file being written ends: an encoder completes its stream in it first.
int32_t EndEncoderFile(RecordingSession& s, RecFileInfo& info) {
    if (!s.encoder || !info.file)
        return VMRE_ERROR_NO_ERROR;
    std::vector<uint8_t> tail;
    if (int32_t r = s.encoder->endFile(&tail))
        return r;
    return WriteBytes(info.file.get(), tail.data(), static_cast<uint32_t>(tail.size()));
}

// The current file leaves the plan; the next planned file, if any, takes the following audio.
int32_t RetireFile(RecordingSession& s, RecFileInfo& info) {
    int32_t result = FlushRecordingFile(info);
    int32_t closed = CloseRecordingFile(s, info);
    // A file planned with no time at all (its start is its stop) never receives audio.
    if (info.bytesWritten == 0 && s.songGrabber.mode == 0)
        DeleteRecordingFile(info.path);
    s.plannedFiles.unlink(&info);
    return result != VMRE_ERROR_NO_ERROR ? result : closed;
}

int32_t WriteIntoFile(RecordingSession& s, RecFileInfo& info, const uint8_t* data, uint32_t bytes) {
    uint32_t written = 0;
    int32_t result = ConvertDataAndWriteToFile(s, info.file.get(), data, bytes, &written);
    if (result == VMRE_ERROR_NO_ERROR) {
        info.bytesWritten += bytes;
        UpdateWaveFileSizesWhenDue(s, info);
    }
    return result;
}

int32_t WriteStreamHeaderOnce(RecordingSession& s, RecFileInfo& info) {
    if (!s.encoder || info.bytesWritten != 0)
        return VMRE_ERROR_NO_ERROR;
    std::vector<uint8_t> header;
    if (int32_t r = s.encoder->fileHeader(&header))
        return r;
    if (header.empty())
        return VMRE_ERROR_NO_ERROR;
    int32_t r = WriteBytes(info.file.get(), header.data(), static_cast<uint32_t>(header.size()));
    Trace("mmioWrite Called in ConvertAndSaveQueueData data written %d", static_cast<int>(header.size()));
    if (r == VMRE_ERROR_NO_ERROR)
        info.bytesWritten += header.size();
    return r;
}

uint64_t RoomOf(const RecFileInfo& f) {
    return f.bytesToSave > f.bytesWritten ? f.bytesToSave - f.bytesWritten : 0;
}

// Fills `file` up to its budget, in whole frames, and closes it as soon as the budget is used, so
// that every file ends on its planned stop; what is left of the buffer starts the next planned
// file, and is dropped when there is none.
int32_t WriteAcrossPlannedFiles(RecordingSession& s, RecFileInfo* file, const uint8_t* data, uint32_t bytes) {
    const uint64_t frame = s.format.nBlockAlign ? s.format.nBlockAlign : 1;
    while (file) {
        const uint64_t room = RoomOf(*file) - RoomOf(*file) % frame;
        const uint32_t take = room < bytes ? static_cast<uint32_t>(room) : bytes;
        if (take > 0) {
            if (int32_t r = WriteIntoFile(s, *file, data, take))
                return r;
            data += take;
            bytes -= take;
        }
        if (RoomOf(*file) >= frame)
            return VMRE_ERROR_NO_ERROR;
        // The full file ends whatever its end gives: its audio is written, so a failure here is
        // shown as the last error and kept for the stop, never answered by writing the buffer
        // again (into the next file, twice).
        if (int32_t r = EndEncoderFile(s, *file)) {
            Trace("ConvertAndSaveQueueData : return(statusCode) statusCode != VMRE_ERROR_NO_ERROR");
            s.lastError = NoteEndError(s, r);
        }
        Trace("ConvertAndSaveQueueData : Will Flush & Close Recording File.");
        if (int32_t r = RetireFile(s, *file)) {
            Trace("ConvertAndSaveQueueData : return(statusCode) statusCode != VMRE_ERROR_NO_ERROR 2");
            s.lastError = NoteEndError(s, r);
        } else {
            Trace("ConvertAndSaveQueueData : Will Flush & Close Recording File. VMRE_ERROR_NO_ERROR");
        }
        if (bytes == 0)
            return VMRE_ERROR_NO_ERROR;
        file = s.plannedFiles.front();
        if (file && file->file) {
            if (int32_t r = WriteStreamHeaderOnce(s, *file))
                return r;
        }
    }
    Trace("ConvertAndSaveQueueData : return(statusCode) pRecFileInfo == NULL");
    return VMRE_ERROR_NO_ERROR;
}

// The disk is full: the recording ends as one whose device went away does, so that nothing keeps
// growing (neither the queue nor the retries). Capture stops, what is queued cannot be written and
// is let go, the files are completed with what they hold, and the session finishes with 9 as its
// last error.
void EndOnFullDisk(RecordingSession& s) {
    Trace("SaveAndConversionThread : disk full, the recording ends");
    s.diskFull = true;
    s.lastError = VMRE_ERROR_INSUFFICIENT_DISK_SPACE;
    int32_t running = RECORDING_IN_PROGRESS;
    if (s.state.compare_exchange_strong(running, RECORDING_STOP_IN_PROGRESS))
        WaveInAudioReset(s);
    s.recordedData.clear();
}

void SaveAndConversionThread(const SessionPtr& session) {
    RecordingSession& s = *session;
    Trace("Inside SaveAndConversionThread");
    int32_t result = VMRE_ERROR_NO_ERROR;
    try {
        for (;;) {
            s.saveThreadStatus = THREAD_STATUS_RUNNING;
            s.dataAvailable.wait();
            if (!s.drain.load() && FinishedOrFailed(s)) {
                Trace("SaveAndConversionThread : Outer Loop Terminated RECORDING_FINISHED or RECORDING_ERROR_STARTING");
                break;
            }
            while (CapturedBuffer* node = s.recordedData.front()) {
                if (!s.drain.load() && FinishedOrFailed(s)) {
                    Trace("SaveAndConversionThread : Inner Loop Terminated RECORDING_FINISHED or "
                          "RECORDING_ERROR_STARTING");
                    break;
                }
                Trace("pCurrentListNode->pNodeData %p, pCurrentListNode->nodeDataBytes %d",
                      static_cast<void*>(node->data.get()), node->bytes);
                if (node->data) {
                    Trace("SaveAndConversionThread : Calling ConvertAndSaveQueueData");
                    std::lock_guard lock(s.fileMutex);
                    result = ConvertAndSaveQueueData(s, node->data.get(), node->bytes, node->firstFrameTime);
                }
                if (result != VMRE_ERROR_NO_ERROR) {
                    s.lastError = result;
                    Trace("SaveAndConversionThread : Inner Loop Break VMRE_ERROR_NO_ERROR");
                    break;
                }
                s.recordedData.popFront();
            }
            if (result == VMRE_ERROR_INSUFFICIENT_DISK_SPACE) {
                EndOnFullDisk(s);
                break;
            }
            if (s.state.load() == RECORDING_IN_PROGRESS)
                continue;
            {
                std::lock_guard lock(s.fileMutex);
                if (RecFileInfo* current = s.plannedFiles.front())
                    NoteEndError(s, EndEncoderFile(s, *current));
            }
            Trace("SaveAndConversionThread : Outer Loop Break RECORDING_STOP_IN_PROGRESS");
            break;
        }
    } catch (...) {
        LogException("SaveAndConversionThread : Exception while extracting data from link list and doing conversion "
                     "!!!\n");
        Trace("SaveAndConversionThread : Exception while extracting data from");
        result = VMRE_EXCEPTION_SAVE_THREAD;
    }
    // A recording that ended without a stop (its device went away, its disk filled up), or a stop
    // that could not wait for this thread, leaves the files to it: they are completed as soon as
    // the audio is written.
    bool closeFiles;
    {
        std::lock_guard lock(s.handOverMutex);
        s.saveThreadDone = true;
        closeFiles = s.deviceLost.load() || s.diskFull.load() || s.saveThreadClosesFiles.load();
    }
    if (closeFiles)
        UnPrepareFilesForRecording(s);
    s.dataAvailable.set();
    s.state = RECORDING_FINISHED;
    s.saveThreadStatus = THREAD_STATUS_CLOSED;
    Trace("SaveAndConversionThread : End THREAD_STATUS_CLOSED");
}

}  // namespace

int32_t ConvertDataAndWriteToFile(RecordingSession& s, MmioFile* file, const uint8_t* data, uint32_t bytes,
                                  uint32_t* written) {
    *written = 0;
    try {
        const uint8_t* out = data;
        uint32_t outBytes = bytes;
        if (s.encoder) {
            if (int32_t r = s.encoder->encode(data, bytes, &out, &outBytes))
                return r;
        }
        if (outBytes == 0)
            return VMRE_ERROR_NO_ERROR;
        int32_t r = WriteBytes(file, out, outBytes);
        Trace("mmioWrite Called in ConvertDataAndWriteToFile data written %u", outBytes);
        if (r == VMRE_ERROR_NO_ERROR)
            *written = outBytes;
        return r;
    } catch (...) {
        LogException("ConvertDataAndWriteToFile : Exception while converting and writing data to file !!!\n");
        return VMRE_EXCEPTION_CONVERT_AND_WRITE;
    }
}

int32_t ConvertAndSaveQueueData(RecordingSession& s, const uint8_t* data, uint32_t bytes, uint64_t firstFrameTime) {
    Trace("ConvertAndSaveQueueData : Start No of Bytes to Write %u", bytes);
    // Capture starts a little ahead of the planned start; what was heard before it is no part of
    // the recording, also when it shares a buffer with what follows.
    if (!s.startReached) {
        const uint32_t early = BytesBeforeStart(s, bytes, firstFrameTime);
        if (LocalNowAsFileTime() < s.startTime || early == bytes) {
            Trace("ConvertAndSaveQueueData : Error 1");
            return VMRE_ERROR_NO_ERROR;
        }
        data += early;
        bytes -= early;
        s.startReached = true;
    }

    const uint64_t freeBytes = FreeSpaceOfPath(s.folder, 1);
    RecFileInfo* file = s.plannedFiles.front();
    if (!file) {
        if (s.lastError.load() == VMRE_ERROR_INSUFFICIENT_DISK_SPACE || freeBytes == 0) {
            Trace("ConvertAndSaveQueueData : VMRE_ERROR_INSUFFICIENT_DISK_SPACE");
            return VMRE_ERROR_INSUFFICIENT_DISK_SPACE;
        }
        Trace("ConvertAndSaveQueueData : No File present");
        return VMRE_ERROR_NO_ERROR;
    }

    if (file->file) {
        if (int32_t r = WriteStreamHeaderOnce(s, *file))
            return r;
    }

    const uint64_t need = s.encoder ? bytes / file->compressionRatio : bytes;
    if (freeBytes < need) {
        NoteEndError(s, EndEncoderFile(s, *file));
        NoteEndError(s, RetireFile(s, *file));
        Trace("ConvertAndSaveQueueData : VMRE_ERROR_INSUFFICIENT_DISK_SPACE");
        return VMRE_ERROR_INSUFFICIENT_DISK_SPACE;
    }

    const bool silenceReached = CountSilence(s, data, bytes);

    uint32_t continueAfterEnd;
    {
        std::lock_guard lock(s.continueMutex);
        continueAfterEnd = s.continueAfterEnd;
    }
    int32_t result;
    if (continueAfterEnd) {
        result = s.songGrabber.mode ? RollingWrite(s, data, bytes) : WriteIntoFile(s, *file, data, bytes);
    } else {
        result = WriteAcrossPlannedFiles(s, file, data, bytes);
    }
    if (silenceReached)
        s.notification = VMRE_NOTIFY_SILENCE;
    Trace("ConvertAndSaveQueueData : End");
    return result;
}

int32_t InitSaveConversionThreadSettings(const SessionPtr& session) {
    try {
        if (!session->saveThread.start("kr-save", [session] { SaveAndConversionThread(session); })) {
            UnInitSaveConversionThreadSettings(*session);
            return VMRE_ERROR_UNABLE_TO_ALLOCATE_MEMORY;
        }
        return VMRE_ERROR_NO_ERROR;
    } catch (...) {
        LogException("InitSaveConversionThreadSettings : Exception while initialize save and conversion thread stuff "
                     "!!!\n");
        return VMRE_ERROR_UNABLE_TO_ALLOCATE_MEMORY;
    }
}

bool UnInitSaveConversionThreadSettings(RecordingSession& s) {
    bool ended = true;
    try {
        if (!s.saveThread.exists())
            return true;
        s.dataAvailable.set();
        if (!s.saveThread.waitForEnd(kSaveThreadGraceMs)) {
            Trace("UnInitSaveConversionThreadSettings : save thread abandoned");
            s.saveThread.abandon();
            ended = false;
        }
        s.saveThreadStatus = THREAD_STATUS_CLOSED;
    } catch (...) {
        LogException(
            "UnInitSaveConversionThreadSettings : Exception while un-initialize save and conversion thread "
            "stuff !!!\n");
    }
    return ended;
}

bool HandFilesToSaveThread(RecordingSession& s) {
    std::lock_guard lock(s.handOverMutex);
    if (s.saveThreadDone)
        return false;
    s.saveThreadClosesFiles = true;
    return true;
}

}  // namespace kr::engine
