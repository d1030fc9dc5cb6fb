// The save-and-conversion thread: takes the captured buffers from the recorded-data list in order,
// drops audio from before the planned start, guards the free disk space, and writes (or, with an
// encoder, encodes and writes) each buffer into the planned files, moving on to the next file when
// one has its budget.
#pragma once

#include "RecordingSession.h"

#include <cstdint>

namespace kr::engine {

int32_t InitSaveConversionThreadSettings(const SessionPtr& session);
// Wakes the save thread for the last time and waits for it a while; false when it had to be
// abandoned (it still runs, writing).
bool UnInitSaveConversionThreadSettings(RecordingSession& session);

// Leaves the files, the queued audio and the encoder to a save thread that is still running: it
// writes what is queued (when draining), then completes the files itself. False when the thread
// has already finished, so that the caller completes the files.
bool HandFilesToSaveThread(RecordingSession& session);

// Writes one captured buffer into the plan (the audio of its first frame was heard at
// firstFrameTime); a non-zero result keeps the buffer queued for a retry.
int32_t ConvertAndSaveQueueData(RecordingSession& session, const uint8_t* data, uint32_t bytes,
                                uint64_t firstFrameTime);

// Encodes when the session has an encoder and writes into one open file; *written is the number
// of bytes handed to the file.
int32_t ConvertDataAndWriteToFile(RecordingSession& session, MmioFile* file, const uint8_t* data, uint32_t bytes,
                                  uint32_t* written);

}  // namespace kr::engine
