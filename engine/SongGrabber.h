// The Song Grabber's rolling capture: the session records without end into segment files of a
// fixed length and keeps only the newest few; "record ahead" stops the rolling and lets the current
// segment grow until the stop.
//
// Segment 0 is the session's planned WAVE file; segments 1, 2, ... hold the raw PCM that follows,
// without a header, so that joining them in order gives the recording.
#pragma once

#include "MmioHandle.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kr::engine {

struct RecordingSession;

struct SongGrabberState {
    uint32_t mode = 0;       // 1 for Song Grabber sessions
    uint32_t fileCount = 0;  // segments kept
    mutable std::mutex namesMutex;
    std::vector<std::string> names;  // full paths of the kept segments, oldest first
    std::string filePrefix;
    std::atomic<uint32_t> recordAhead{0};
    bool segmentZeroIsCurrent = false;  // segment 0 is written through the plan
    MmioHandle laterSegment;            // the current segment from 1 on
    uint32_t counter = 0;
    uint64_t bytesInCurrent = 0;
    uint32_t firstFile = 0;
    uint64_t segmentLimit = 0;  // bytes per segment
};

// Whether every segment name (folder, prefix and the largest segment number) fits the
// OSTIN_MAX_PATH-byte buffers in which the caller receives them.
bool LongestSegmentNameFits(const std::string& folder, const std::string& prefix);

// The rolling write of one captured buffer (the save thread's write step for these sessions).
int32_t RollingWrite(RecordingSession& session, const uint8_t* data, uint32_t bytes);

// Closes the current segment from 1 on at the end of the session (segment 0 ends with the plan).
int32_t CloseLaterSegment(RecordingSession& session);

}  // namespace kr::engine
