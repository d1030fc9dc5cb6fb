// One WMA stream: FFmpeg's encoder feeding FFmpeg's ASF muxer, whose output is caught in memory
// and split into the stream header, the data that follows it, and the final header the muxer
// writes over the stream header when it ends.
#pragma once

#include "FfmpegHandles.h"
#include "WmaCatalog.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace brekkon {

// The muxer's output device: positions inside the header go to the header, later positions to
// the data not yet handed out. Rewriting data already handed out is an error, since the caller
// has written it to its file.
class HeaderSplittingSink {
  public:
    int write(const uint8_t* data, int size);
    int64_t seek(int64_t offset, int whence);
    void sealHeader() { sealed_ = true, deliveredEnd_ = header_.size(); }
    const std::vector<uint8_t>& header() const { return header_; }
    size_t pendingSize() const { return pending_.size(); }
    size_t takePending(uint8_t* out, size_t capacity);
    bool failed() const { return failed_; }

  private:
    std::vector<uint8_t> header_;
    std::vector<uint8_t> pending_; // positions deliveredEnd_ onwards
    uint64_t deliveredEnd_ = 0;
    uint64_t position_ = 0;
    uint64_t size_ = 0;
    bool sealed_ = false;
    bool failed_ = false;
};

class WmaStream {
  public:
    // A stream with its header written, or a Brekkon code.
    static int32_t open(const WmaEncoderInfo& encoder, const WAVEFORMATEX& format, uint32_t kbps,
                        std::unique_ptr<WmaStream>& stream);

    const std::vector<uint8_t>& streamHeader() const { return streamHeader_; }
    // Encodes whole sample frames; the encoded bytes wait in takePending.
    int32_t encode(const uint8_t* pcm, size_t bytes);
    // Encodes what is left, ends the container and makes the final header.
    int32_t finish();
    bool endWritingCalled() const { return endWriting_; }
    const std::vector<uint8_t>& finalHeader() const { return finalHeader_; }
    size_t takePending(uint8_t* out, size_t capacity) { return sink_.takePending(out, capacity); }
    size_t pendingSize() const { return sink_.pendingSize(); }

    WmaStream(const WAVEFORMATEX& format) : format_(format) {}

  private:
    int32_t sendFrame();
    int32_t writePackets();

    WAVEFORMATEX format_;
    HeaderSplittingSink sink_; // outlives the I/O context and the muxer that write into it
    IoContextPtr io_;
    FormatContextPtr muxer_;
    CodecContextPtr codec_;
    FramePtr frame_;
    PacketPtr packet_;
    AVStream* avStream_ = nullptr;
    int filled_ = 0;         // samples in frame_
    int64_t samplesSent_ = 0;
    std::vector<uint8_t> streamHeader_;
    std::vector<uint8_t> finalHeader_;
    bool endWriting_ = false;
    bool finished_ = false;
};

} // namespace brekkon
