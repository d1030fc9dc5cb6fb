// The planned files of a session: created (WAVE files with their 46-byte header) when they are
// planned, filled by the save thread up to their byte budget, completed and closed at the stop,
// and deleted when they never received audio.
//
// A WAVE file's RIFF and data sizes are brought up to date about once a second while it grows, so
// that a crash or a power cut leaves a file that reads up to that point. A size that no longer
// fits the 32-bit fields is written as 0xFFFFFFFF ("up to the end of the file"), which keeps the
// 46-byte layout and is what common readers take for a file of unknown length.
#pragma once

#include "RecordingSession.h"

#include <cstdint>
#include <string>

namespace kr::engine {

inline constexpr uint32_t kWaveSizeUpdateIntervalMs = 1000;

int32_t PrepareFilesForRecording(RecordingSession& session, const RecordingFileEntry* entries, int32_t count);
int32_t AddFilesToQueueForRecording(RecordingSession& session, const RecordingFileEntry* entries, int32_t count);
// Completes and closes every planned file (deleting those that never received audio); the first
// failure of ending the recording (the encoder's last frames, the final header file, the flush,
// the sizes, the sync to disk), also one met earlier while the files ended.
int32_t UnPrepareFilesForRecording(RecordingSession& session);

int32_t CreateRecordingFile(RecordingSession& session, RecFileInfo& file);
int32_t CloseRecordingFile(RecordingSession& session, RecFileInfo& file);
int32_t FlushRecordingFile(RecFileInfo& file);
int32_t DeleteRecordingFile(const std::string& path);

// Writes the sizes the WAVE file has reached into its header, after the audio they cover is on
// the disk; the file stays open for writing.
int32_t UpdateWaveFileSizes(RecFileInfo& file);
// UpdateWaveFileSizes when the last update is kWaveSizeUpdateIntervalMs old.
void UpdateWaveFileSizesWhenDue(RecordingSession& session, RecFileInfo& file);

// Free space of the volume holding `path` in a unit: 1 bytes, 2 or 3 MiB, 4 GiB; 0 for any other
// unit or when the path cannot be queried.
uint64_t FreeSpaceOfPath(const std::string& path, int32_t unit);

// Whether a planned file's name, taken relative to the recording folder, stays inside it: no
// leading '/' and no ".." component. Names may still name a file in a subfolder.
bool NameStaysInFolder(const std::string& name);
bool EntryNamesStayInFolder(const RecordingFileEntry* entries, int32_t count);

// The byte budget of a file: captured PCM bytes for the whole seconds between its start and stop.
uint64_t ByteBudget(const WAVEFORMATEX& format, uint64_t start, uint64_t stop);

}  // namespace kr::engine
