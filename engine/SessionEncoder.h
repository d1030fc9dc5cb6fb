// What a recording session needs from an encoder when it records MP3 or WMA instead of WAVE.
//
// A WAVE session has no encoder: captured PCM goes into the file as it is. An encoding session
// owns one SessionEncoder, made by InitRecordingSpecificSettings (EncoderFormats.cpp) for the
// session's encoder index, format index and wave format, and used only from the session's start
// thread and save thread. Every call answers an engine result code (0 success).
#pragma once

#include <cstdint>
#include <vector>

namespace kr::engine {

class SessionEncoder {
  public:
    virtual ~SessionEncoder() = default;

    // PCM bytes per capture buffer that suit the encoder; 0 leaves the engine's default.
    virtual uint32_t suggestedInputBytes() const = 0;
    // Captured PCM bytes per encoded byte for the disk-space estimate of a file (at least 1).
    virtual int32_t compressionRatio(uint64_t* ratio) const = 0;
    // Bytes that open every file ahead of its audio (a stream header); none for a raw stream.
    virtual int32_t fileHeader(std::vector<uint8_t>* header) = 0;
    // Encodes one captured buffer; *out points at the encoded bytes, valid until the next call.
    virtual int32_t encode(const uint8_t* pcm, uint32_t bytes, const uint8_t** out, uint32_t* outBytes) = 0;
    // The current file ends: the bytes that complete it (the last frames of a raw stream).
    virtual int32_t endFile(std::vector<uint8_t>* tail) = 0;
    // The session ends: encoded bytes still held for the current file, and the final stream header
    // for the session's header file (none when the format has no such header).
    virtual int32_t finish(std::vector<uint8_t>* remaining, std::vector<uint8_t>* finalHeader) = 0;
};

struct RecordingSession;

// Capture buffer size and, for MP3 and WMA, the session's encoder.
int32_t InitRecordingSpecificSettings(RecordingSession& session);
void UnInitRecordingSpecificSettings(RecordingSession& session);

// The entry behind VMIsEncoderAvailable, for the start sequence.
bool IsEncoderAvailable(int32_t encoderIndex);

}  // namespace kr::engine
