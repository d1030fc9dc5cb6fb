// Captured audio waiting for a buffer: a fixed-size FIFO that takes the server's pieces whole or
// not at all, and keeps count of what it could not take.
//
// A piece that does not fit is dropped whole: keeping the part that fits would leave a sliver of a
// few frames between two jumps in time, which sounds worse than one clean break and hides how much
// was lost. For the same reason, once dropping, a small piece that happens to fit the little room
// left is dropped too: taking pieces again waits until a tenth of the backlog is free, so the audio
// between two breaks is never a sliver. The losses are counted in whole pieces and bytes; an
// episode is a run of drops with no piece kept between them, so one stall gives one break and one
// episode however many pieces it cost.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kr {

struct CaptureLoss {
    uint64_t pieces = 0;   // pieces dropped whole
    uint64_t bytes = 0;    // their bytes
    uint64_t episodes = 0; // runs of drops
};

class CaptureBacklog {
  public:
    void reserve(size_t capacity) {
        bytes_.assign(capacity, 0);
        clear();
    }
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    // Forgets the audio, not the losses: those stay counted for the device's life.
    void clear() { head_ = size_ = 0; }
    const CaptureLoss& loss() const { return loss_; }
    // True while the last piece offered was dropped.
    bool dropping() const { return dropping_; }

    // Appends the whole piece (null data: a hole in the stream, kept as silence), or drops it whole
    // when it does not fit; false when dropped.
    bool push(const uint8_t* data, size_t n, uint8_t silence) {
        const size_t room = bytes_.size() - size_;
        if (n > room || (dropping_ && room < bytes_.size() / 10)) {
            if (!dropping_)
                ++loss_.episodes;
            dropping_ = true;
            ++loss_.pieces;
            loss_.bytes += n;
            return false;
        }
        dropping_ = false;
        size_t tail = (head_ + size_) % std::max<size_t>(bytes_.size(), 1);
        while (n > 0) {
            const size_t part = std::min(n, bytes_.size() - tail);
            if (data) {
                std::memcpy(&bytes_[tail], data, part);
                data += part;
            } else {
                std::memset(&bytes_[tail], silence, part);
            }
            size_ += part;
            n -= part;
            tail = (tail + part) % bytes_.size();
        }
        return true;
    }

    size_t pop(uint8_t* out, size_t n) {
        n = std::min(n, size_);
        size_t done = 0;
        while (done < n) {
            const size_t part = std::min(n - done, bytes_.size() - head_);
            std::memcpy(out + done, &bytes_[head_], part);
            head_ = (head_ + part) % bytes_.size();
            size_ -= part;
            done += part;
        }
        return n;
    }

  private:
    std::vector<uint8_t> bytes_;
    size_t head_ = 0;
    size_t size_ = 0;
    CaptureLoss loss_;
    bool dropping_ = false;
};

} // namespace kr
