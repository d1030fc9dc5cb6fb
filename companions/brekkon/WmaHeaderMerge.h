// The merge of a WMA recording with its header file (".KR.HDR"): the engine writes the recording
// with a provisional header at its start and the final header, of the same length, into the header
// file. The merged copy is the header file followed by the recording from that length on.
#pragma once

#include <filesystem>

// Writes the merged copy to `tempPath` (created or truncated). False when a file cannot be read
// or written, when the header file is empty or longer than any header the engine writes, or when
// a recording that is not empty is shorter than its header; `tempPath` is then removed.
bool MergeHeader(const std::filesystem::path& headerPath, const std::filesystem::path& recordingPath,
                 const std::filesystem::path& tempPath);
