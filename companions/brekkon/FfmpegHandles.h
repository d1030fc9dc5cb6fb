// Owning handles for the FFmpeg objects Brekkon uses.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <memory>

namespace brekkon {

// FFmpeg's free functions for contexts, frames and packets take the address of a pointer and null
// it. Here that is the local parameter, so the handle's own pointer is not touched.
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// Does not free a custom AVIOContext attached as pb; that needs its own IoContextPtr.
struct FormatContextDeleter {
    void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};
// avio_context_free releases only the context itself, so the buffer has to go first.
struct IoContextDeleter {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer); // avio may have replaced the buffer we gave it
        avio_context_free(&io);
    }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;

} // namespace brekkon
