// One playback: a decoding thread feeding a PulseAudio playback stream, with the position and
// the peak levels of what is being heard now.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace mirvane {

class PlaybackSession {
  public:
    // outputDevice: the server's sinks in index order, -1 the default sink. endMs 0: to the end.
    // Returns 0 or a MIRVANE_* code; on success the sound stream is open and playing.
    static int32_t Start(int32_t outputDevice, const std::string& name, uint64_t startMs, uint64_t endMs,
                         std::unique_ptr<PlaybackSession>& out);
    ~PlaybackSession(); // stops and releases the threads, the stream and the file
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    int32_t pause();
    int32_t resume();
    // Position heard now in ms from the start of the file. Returns 0 while playing or paused,
    // MIRVANE_PLAYBACK_ENDED after the end, or the code of the failure that stopped it.
    int32_t position(uint64_t& ms);
    uint64_t startMs() const;
    uint64_t lengthMs() const;
    void levels(uint32_t& left, uint32_t& right);

    struct State; // opaque; public so the server's C callbacks can reach it

  private:
    explicit PlaybackSession(std::unique_ptr<State> state);
    int32_t connect(int32_t outputDevice);
    void run();
    int32_t feed();
    void drain();
    int32_t cork(bool paused);

    std::unique_ptr<State> s_;
};

} // namespace mirvane
