#include "SongGrabber.h"

#include "EngineLog.h"
#include "LocalTime.h"
#include "RecordingFiles.h"
#include "RecordingSession.h"
#include "ResultTranslation.h"
#include "SaveConversionThread.h"

#include <cstdio>
#include <cstring>

namespace kr::engine {
namespace {

// Segment 0 while it is the plan's open file.
RecFileInfo* SegmentZero(RecordingSession& s) {
    RecFileInfo* planned = s.plannedFiles.front();
    return planned && planned->file ? planned : nullptr;
}

MmioFile* CurrentSegment(RecordingSession& s) {
    SongGrabberState& g = s.songGrabber;
    if (g.segmentZeroIsCurrent) {
        RecFileInfo* zero = SegmentZero(s);
        return zero ? zero->file.get() : nullptr;
    }
    return g.laterSegment.get();
}

// Segment 0 is completed as the WAVE file it is (the joiner reads past its header whatever its
// sizes say); later segments are raw PCM and simply closed.
void CloseCurrentSegment(RecordingSession& s) {
    SongGrabberState& g = s.songGrabber;
    if (g.segmentZeroIsCurrent) {
        if (RecFileInfo* zero = SegmentZero(s))
            CloseRecordingFile(s, *zero);
        g.segmentZeroIsCurrent = false;
    }
    g.laterSegment.reset();
}

// Makes room in the list of kept segments by deleting the oldest one.
int32_t DropOldestSegment(RecordingSession& s) {
    SongGrabberState& g = s.songGrabber;
    std::lock_guard lock(g.namesMutex);
    if (g.names.size() < g.fileCount)
        return VMRE_ERROR_NO_ERROR;
    if (DeleteRecordingFile(g.names.front()) != VMRE_ERROR_NO_ERROR)
        return VMRE_ERROR_UNABLE_TO_DELETE_FILE;
    g.names.erase(g.names.begin());
    return VMRE_ERROR_NO_ERROR;
}

int32_t OpenNextSegment(RecordingSession& s) {
    SongGrabberState& g = s.songGrabber;
    std::lock_guard lock(g.namesMutex);
    if (g.names.size() >= g.fileCount)
        return VMRE_EXCEPTION_CREATE_FILE;
    const std::string name = s.folder + g.filePrefix + std::to_string(g.counter);
    // The caller receives the names in buffers of OSTIN_MAX_PATH bytes: a longer one is never
    // opened under a name cut to fit, which could be a segment kept already.
    if (name.size() >= OSTIN_MAX_PATH)
        return VMRE_ERROR_UNABLE_TO_FIND_RECORDING_PATH;
    g.laterSegment.reset(mmioOpen(name.c_str(), MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF));
    if (!g.laterSegment)
        return VMRE_ERROR_UNABLE_TO_CREATE_FILE;
    g.names.emplace_back(name);
    ++g.counter;
    g.bytesInCurrent = 0;
    return VMRE_ERROR_NO_ERROR;
}

void RollOver(RecordingSession& s) {
    int32_t result = DropOldestSegment(s);
    CloseCurrentSegment(s);
    int32_t opened = OpenNextSegment(s);
    if (result == VMRE_ERROR_NO_ERROR)
        result = opened;
    // Without a segment the audio is dropped until the next buffer tries again.
    if (result != VMRE_ERROR_NO_ERROR) {
        Trace("RollingWrite : no segment to write, code %d", result);
        s.lastError = result;
    }
}

// Digits of the largest segment number.
constexpr size_t kCounterDigits = 10;

}  // namespace

bool LongestSegmentNameFits(const std::string& folder, const std::string& prefix) {
    const size_t slash = folder.empty() || folder.back() != '/' ? 1 : 0;
    return folder.size() + slash + prefix.size() + kCounterDigits < OSTIN_MAX_PATH;
}

int32_t RollingWrite(RecordingSession& s, const uint8_t* data, uint32_t bytes) {
    SongGrabberState& g = s.songGrabber;
    if (g.firstFile && !g.segmentZeroIsCurrent && !g.laterSegment) {
        g.firstFile = 0;
        g.segmentZeroIsCurrent = SegmentZero(s) != nullptr;
    }
    if (!g.recordAhead.load() && g.bytesInCurrent + bytes >= g.segmentLimit)
        RollOver(s);
    MmioFile* current = CurrentSegment(s);
    if (!current)
        return VMRE_ERROR_NO_ERROR;
    uint32_t written = 0;
    int32_t result = ConvertDataAndWriteToFile(s, current, data, bytes, &written);
    if (result != VMRE_ERROR_NO_ERROR)
        return result;
    g.bytesInCurrent += bytes;
    if (g.segmentZeroIsCurrent) {
        RecFileInfo* zero = SegmentZero(s);
        zero->bytesWritten += bytes;
        UpdateWaveFileSizesWhenDue(s, *zero);
    }
    return VMRE_ERROR_NO_ERROR;
}

int32_t CloseLaterSegment(RecordingSession& s) {
    MmioFile* segment = s.songGrabber.laterSegment.release();
    return segment ? TranslateMultimediaResult(mmioClose(segment, 0)) : VMRE_ERROR_NO_ERROR;
}

}  // namespace kr::engine

using namespace kr::engine;

OSTIN_API int32_t SoundGrabberStartRecording(int32_t deviceId, const char* folder, const WAVEFORMATEX* format,
                                             int32_t /*encodingType: segments are always PCM*/,
                                             const EncoderSettings* encoder, const SilenceSettings* silence,
                                             void** session, int32_t fileCount, int32_t minutesPerFile,
                                             const char* headerFileName, const char* filePrefix) {
    if (!session || minutesPerFile <= 0 || fileCount <= 0 || !filePrefix || !*filePrefix)
        return VMRE_ERROR_INVALID_PARAMETERS;
    if (folder && !LongestSegmentNameFits(folder, filePrefix))
        return VMRE_ERROR_UNABLE_TO_FIND_RECORDING_PATH;
    try {
        SYSTEMTIME start{}, stop{};
        kr::GetLocalTime(&start);
        kr::FILETIME now{};
        kr::SystemTimeToFileTime(&start, &now);
        const kr::FILETIME later = kr::U64ToFileTime(kr::FileTimeToU64(now) + 60 * kr::kFileTimeTicksPerSecond);
        kr::FileTimeToSystemTime(&later, &stop);

        RecordingFileEntry first{};
        first.size = sizeof first;
        std::snprintf(first.name, sizeof first.name, "%s%d", filePrefix, 0);

        const std::string prefix = filePrefix;
        auto setup = [&](RecordingSession& s) {
            std::lock_guard lock(s.continueMutex);
            s.continueAfterEnd = 1;
            SongGrabberState& g = s.songGrabber;
            g.firstFile = 1;
            g.segmentLimit = static_cast<uint64_t>(s.format.nBlockAlign) * s.format.nSamplesPerSec *
                             static_cast<uint64_t>(minutesPerFile) * 60;
            g.mode = 1;
            g.recordAhead = 0;
            g.fileCount = static_cast<uint32_t>(fileCount);
            g.names.reserve(g.fileCount);
            g.names.push_back(s.folder + first.name);
            g.counter = 1;
            g.filePrefix = prefix;
        };
        void* handle = nullptr;
        int32_t result = RunOnStartThread([&] {
            return StartTimedRecording(deviceId, folder, format, VMRE_ENCODING_WAVE, &start, &stop, encoder, silence,
                                       &first, 1, headerFileName, setup, &handle);
        });
        if (result == VMRE_ERROR_NO_ERROR)
            *session = handle;
        return result;
    } catch (...) {
        LogException("SoundGrabberStartRecording : Exception while starting recording !!!\n");
        return VMRE_EXCEPTION_START;
    }
}

OSTIN_API void SoundGrabberStartRecordingAhead(void* session) {
    if (SessionPtr s = FindSession(session))
        s->songGrabber.recordAhead = 1;
}

OSTIN_API int32_t SoundGrabberGetNumberOfFilesRecorded(void* session, int32_t* count) {
    SessionPtr s = FindSession(session);
    if (!s || !count)
        return VMRE_ERROR_INVALID_PARAMETERS;
    std::lock_guard lock(s->songGrabber.namesMutex);
    *count = static_cast<int32_t>(s->songGrabber.names.size());
    return VMRE_ERROR_NO_ERROR;
}

OSTIN_API int32_t SoundGrabberStopRecording(void* session, int32_t drain, char (*names)[OSTIN_MAX_PATH]) {
    // Held past the stop, which only forgets the handle: the names stay readable here.
    SessionPtr s = FindSession(session);
    if (!s)
        return VMRE_ERROR_INVALID_PARAMETERS;
    const int32_t result = VMStopTimedRecording(session, drain);
    // Copied once the session no longer writes: the stop's last buffers may still have rolled over
    // to a new segment and deleted the oldest one. Without a list there is nothing to copy, but
    // the session ended all the same.
    if (names && s->songGrabber.mode) {
        SongGrabberState& g = s->songGrabber;
        std::lock_guard lock(g.namesMutex);
        for (size_t i = 0; i < g.names.size() && i < g.fileCount; ++i) {
            std::strncpy(names[i], g.names[i].c_str(), OSTIN_MAX_PATH - 1);
            names[i][OSTIN_MAX_PATH - 1] = '\0';
        }
    }
    return result;
}
