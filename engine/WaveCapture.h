// Wave capture and the recorded-data queue: a capture thread receives the device's notifications,
// measures each filled buffer for the level meters, queues a copy for the save thread and hands the
// buffer back to the device. It never writes files, so that the 8 queued buffers of a quarter
// second each ride out two seconds of disk or encoder stalls.
#pragma once

#include "RecordingSession.h"

#include <cstdint>

namespace kr::engine {

// Capture thread, device open in the session's format, up to 8 buffers prepared and queued.
int32_t InitWaveInSettings(const SessionPtr& session);
// Ends the capture thread (abandoning it after bounded waits), returns and frees the buffers and
// closes the device.
void UnInitWaveInSettings(RecordingSession& session);

int32_t WaveInAudioStart(RecordingSession& session);
int32_t WaveInAudioReset(RecordingSession& session);

int32_t InitRecordingLinkList(RecordingSession& session);
void UnInitRecordingLinkList(RecordingSession& session);

// Peak levels 0-100 of one buffer (16-bit stereo looks at every second frame).
int32_t CalculateWaveLevels(const WAVEFORMATEX& format, const uint8_t* data, uint32_t bytes, int32_t* left,
                            int32_t* right);

}  // namespace kr::engine
