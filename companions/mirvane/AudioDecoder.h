// Decodes the audio of a file name (WAVE, MP3, WMA or a playback set) into interleaved 16-bit
// PCM at the file's own sample rate, mono or stereo (wider layouts are mixed down to stereo).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecParameters;

namespace mirvane {

class MediaInput;

class AudioDecoder {
  public:
    // Returns 0 or a MIRVANE_* code: 10 when the file cannot be read, 12 when it holds no audio
    // stream we can decode.
    static int32_t Open(const std::string& name, std::unique_ptr<AudioDecoder>& out);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    int sampleRate() const;
    int channels() const; // of the PCM that read() returns: 1 or 2
    // Length of the file in milliseconds, 0 when the file does not tell and has no packets.
    uint64_t lengthMs();
    // Makes the next read() start `ms` into the file (exactly, by dropping decoded samples).
    void seek(uint64_t ms);
    // Appends up to `maxFrames` frames to `pcm` and sets `frames`; 0 frames means the end.
    // Returns 0 or MIRVANE_ERROR_DECODING.
    int32_t read(std::vector<int16_t>& pcm, size_t maxFrames, size_t& frames);
    // Share of the input consumed so far, 0-100.
    int progressPercent() const;

    const AVFormatContext* format() const;
    const AVCodecParameters* codecParameters() const;
    const MediaInput& input() const;

  private:
    struct State;
    explicit AudioDecoder(std::unique_ptr<State> state);
    int32_t decodeMore();
    int32_t receiveFrames();
    bool takeFrame();

    std::unique_ptr<State> s_;
};

} // namespace mirvane
