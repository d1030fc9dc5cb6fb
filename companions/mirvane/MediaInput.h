// The bytes a file name stands for: a plain file, or for a playback set ("@" + ".plst" path) the
// header file followed by the recording from the header's length on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mirvane {

class MediaInput {
  public:
    // Returns 0 or a MIRVANE_* code.
    static int32_t Open(const std::string& name, std::unique_ptr<MediaInput>& out);
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // Reads up to `size` bytes at `offset`; returns the count (0 at the end) or -1 on an error.
    int64_t readAt(uint64_t offset, uint8_t* buffer, size_t size) const;
    uint64_t size() const { return header_.size() + tailSize_; }
    // The path of the file read (for a playback set, the recording): its extension helps
    // to tell the format.
    const std::string& probeName() const { return path_; }

  private:
    MediaInput() = default;
    int32_t openFile(const std::string& path);
    int32_t openPlaybackSet(const std::string& setPath);

    std::string path_;
    std::vector<uint8_t> header_; // replaces the start of the file for a playback set
    int fd_ = -1;
    uint64_t tailOffset_ = 0; // first byte of the file that follows the header
    uint64_t tailSize_ = 0;
};

} // namespace mirvane
