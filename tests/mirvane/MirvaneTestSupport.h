// Fixtures for the libMirvane tests: a temporary folder, sound files made by the peer tools
// (ffmpeg, lame), and their judgement of lengths and samples.
#pragma once

#include "Mirvane.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mirvane_test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Runs a program (no shell) and returns its exit status; its output goes to `out` when given.
int RunProgram(const std::vector<std::string>& args, std::string* out = nullptr);

// ffmpeg with a lavfi source, e.g. MakeFromLavfi("sine=f=440:d=3", {"-ac", "2"}, "x.wav").
void MakeFromLavfi(const std::string& source, const std::vector<std::string>& outputOptions,
                   const std::string& path);
// The length ffprobe states for a file, in ms.
double FfprobeLengthMs(const std::string& path);
// ffmpeg's decode of a file as interleaved 16-bit samples.
std::vector<int16_t> FfmpegDecode(const std::string& path);

// The 46-byte WAVE header of our recordings, with the sizes as given.
std::vector<uint8_t> RecordingHeader(uint32_t riffSize, uint32_t dataSize, const MirvaneWaveFormat& format);
// The sound of a 16-bit stereo 44100 Hz WAVE file as our engine leaves a recording that is still
// running: its header with both sizes 0.
void WriteRecordingInProgress(const std::string& wav, const std::string& path);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The same 128 kbps stereo WMA stream twice: `complete` with its final header, `recording`
// with the provisional header the encoder wrote first (ffmpeg writing into a pipe cannot go
// back to it), as a WMA recording stands on disk before its header file replaces its start.
void MakeWmaRecording(const std::string& source, const std::string& complete, const std::string& recording);
// Builds the playback set of a WMA recording whose header is stale: `complete` is the file as
// it should read, `recording` the same stream with the provisional header. Writes X.KR.HDR
// (the final header: the first bytes of `complete` up to its first data packet) and X.plst
// beside `recording`, and returns the "@" name.
std::string MakePlaybackSet(const std::string& complete, const std::string& recording);
// Bytes before the first data packet of an ASF file: header object plus data object header.
size_t AsfHeaderLength(const std::vector<uint8_t>& file);

} // namespace mirvane_test
