/*
 * Turns PCM into a WMA stream held in memory. open sets up the encoder and the muxer, writes the
 * container header and seals it; then encode may be called repeatedly and finish ends the stream.
 * Samples gather in frame_, sendFrame hands a full frame to the encoder, and writePackets moves
 * finished packets into the muxer, whose I/O callbacks store the bytes in sink_. The caller drains
 * them with takePending, also after finish, which still adds data.
 */
#include "WmaStream.h"

#include <algorithm>
#include <cstring>

namespace brekkon {
namespace {

constexpr int kIoBufferSize = 32768;

int writeToSink(void* opaque, uint8_t* data, int size) {
    return static_cast<HeaderSplittingSink*>(opaque)->write(data, size);
}

int64_t seekInSink(void* opaque, int64_t offset, int whence) {
    return static_cast<HeaderSplittingSink*>(opaque)->seek(offset, whence);
}

} // namespace

int HeaderSplittingSink::write(const uint8_t* data, int size) {
    // A failure is sticky: once failed_ is set every later write is refused. The stream checks
    // failed() after its flushes, because avio_flush returns no result.
    if (size < 0 || failed_)
        return AVERROR(EIO);
    const auto count = static_cast<uint64_t>(size);
    if (!sealed_) {
        if (position_ + count > header_.size())
            header_.resize(position_ + count);
        std::memcpy(header_.data() + position_, data, count);
    } else if (position_ < header_.size()) {
        // The final header: it must fit exactly where the stream header was.
        if (position_ + count > header_.size()) {
            failed_ = true;
            return AVERROR(EIO);
        }
        std::memcpy(header_.data() + position_, data, count);
    } else {
        if (position_ < deliveredEnd_) {
            failed_ = true;
            return AVERROR(EIO);
        }
        // pending_ starts at stream position deliveredEnd_. With a 5000-byte header and 1000 data
        // bytes taken, deliveredEnd_ is 6000, so a write at position 6500 lands at index 500, and
        // the resize fills any gap with zeros.
        const uint64_t offset = position_ - deliveredEnd_;
        if (offset + count > pending_.size())
            pending_.resize(offset + count);
        std::memcpy(pending_.data() + offset, data, count);
    }
    position_ += count;
    size_ = std::max(size_, position_);
    return size;
}

int64_t HeaderSplittingSink::seek(int64_t offset, int whence) {
    int64_t target = 0;
    // AVSEEK_FORCE is a flag that may be combined with whence, so it is masked off before the
    // comparison. AVSEEK_SIZE asks for the size and must not move the position.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return static_cast<int64_t>(size_);
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = static_cast<int64_t>(position_) + offset;
        break;
    case SEEK_END:
        target = static_cast<int64_t>(size_) + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    position_ = static_cast<uint64_t>(target);
    return target;
}

size_t HeaderSplittingSink::takePending(uint8_t* out, size_t capacity) {
    const size_t n = std::min(capacity, pending_.size());
    std::memcpy(out, pending_.data(), n);
    // Removing n bytes and advancing deliveredEnd_ by the same n must go together, or later writes
    // would land at the wrong index in pending_.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    deliveredEnd_ += n;
    return n;
}

int32_t WmaStream::open(const WmaEncoderInfo& encoder, const WAVEFORMATEX& format, uint32_t kbps,
                        std::unique_ptr<WmaStream>& stream) {
    // The stream stays local until everything has succeeded, so an early return releases what was
    // built and leaves the caller's pointer untouched.
    auto s = std::make_unique<WmaStream>(format);
    s->codec_ = openEncoder(encoder, format, kbps);
    s->frame_.reset(av_frame_alloc());
    s->packet_.reset(av_packet_alloc());
    if (!s->codec_ || !s->frame_ || !s->packet_)
        return BREKKON_INIT_FAILED;
    // av_frame_get_buffer sizes the planes from the format, sample count and layout, so these must
    // be set first.
    s->frame_->format = s->codec_->sample_fmt;
    s->frame_->nb_samples = s->codec_->frame_size;
    s->frame_->sample_rate = s->codec_->sample_rate;
    if (av_channel_layout_copy(&s->frame_->ch_layout, &s->codec_->ch_layout) < 0 ||
        av_frame_get_buffer(s->frame_.get(), 0) < 0)
        return BREKKON_NO_MEMORY;

    AVFormatContext* muxer = nullptr;
    if (avformat_alloc_output_context2(&muxer, nullptr, "asf", nullptr) < 0)
        return BREKKON_INIT_FAILED;
    s->muxer_.reset(muxer);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr)
        return BREKKON_NO_MEMORY;
    // The callbacks get the address of sink_, which stays valid because the object lives on the
    // heap and only its unique_ptr is moved.
    s->io_.reset(avio_alloc_context(buffer, kIoBufferSize, 1, &s->sink_, nullptr, writeToSink, seekInSink));
    if (!s->io_) {
        // The context owns the buffer only once it exists, so here it must be freed by hand.
        av_free(buffer);
        return BREKKON_NO_MEMORY;
    }
    muxer->pb = s->io_.get();
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    s->avStream_ = avformat_new_stream(muxer, nullptr);
    if (s->avStream_ == nullptr || avcodec_parameters_from_context(s->avStream_->codecpar, s->codec_.get()) < 0)
        return BREKKON_INIT_FAILED;
    s->avStream_->time_base = s->codec_->time_base;
    if (avformat_write_header(muxer, nullptr) < 0)
        return BREKKON_INIT_FAILED;
    // The header may still sit in the I/O buffer; it must reach the sink before its size is
    // checked and sealHeader fixes its end.
    avio_flush(muxer->pb);
    if (s->sink_.failed() || s->sink_.header().empty() || s->sink_.header().size() > BREKKON_MAX_HEADER_LENGTH)
        return BREKKON_INIT_FAILED;
    s->sink_.sealHeader();
    s->streamHeader_ = s->sink_.header();
    stream = std::move(s);
    return BREKKON_OK;
}

int32_t WmaStream::encode(const uint8_t* pcm, size_t bytes) {
    if (finished_ || bytes % format_.nBlockAlign != 0)
        return BREKKON_UNKNOWN_ERROR;
    const size_t frames = bytes / format_.nBlockAlign;
    const int channels = format_.nChannels;
    const bool eightBit = format_.wBitsPerSample == 8;
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            float value;
            if (eightBit) {
                // Unsigned 8-bit PCM has its silence at 128: 0 becomes -1.0, 128 becomes 0.0 and
                // 255 about 0.992.
                value = (static_cast<float>(*pcm) - 128.0f) / 128.0f;
                pcm += 1;
            } else {
                int16_t sample;
                std::memcpy(&sample, pcm, sizeof sample);
                value = static_cast<float>(sample) / 32768.0f;
                pcm += 2;
            }
            // Samples are stored as planar float, one plane per channel. A partly filled frame
            // stays in frame_ for the next call.
            reinterpret_cast<float*>(frame_->data[c])[filled_] = value;
        }
        if (++filled_ == codec_->frame_size)
            if (const int32_t code = sendFrame(); code != BREKKON_OK)
                return code;
    }
    return BREKKON_OK;
}

int32_t WmaStream::sendFrame() {
    frame_->nb_samples = filled_;
    // The timestamp is the number of samples sent before this frame: with frames of 2048 samples,
    // 0, 2048, 4096.
    frame_->pts = samplesSent_;
    samplesSent_ += filled_;
    filled_ = 0;
    if (avcodec_send_frame(codec_.get(), frame_.get()) < 0)
        return BREKKON_UNKNOWN_ERROR;
    const int32_t code = writePackets();
    // The full size is restored first, because making the frame writable may allocate a copy sized
    // by nb_samples. The copy is needed when the encoder still holds a reference to these samples.
    frame_->nb_samples = codec_->frame_size;
    if (av_frame_make_writable(frame_.get()) < 0)
        return BREKKON_NO_MEMORY;
    return code;
}

int32_t WmaStream::writePackets() {
    for (;;) {
        const int received = avcodec_receive_packet(codec_.get(), packet_.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0)
            return BREKKON_UNKNOWN_ERROR;
        packet_->stream_index = avStream_->index;
        // The muxer may have changed its stream's time base while writing the header. From 1/44100
        // to 1/1000, a timestamp of 2048 becomes 46.
        av_packet_rescale_ts(packet_.get(), codec_->time_base, avStream_->time_base);
        const int written = av_write_frame(muxer_.get(), packet_.get());
        av_packet_unref(packet_.get());
        if (written < 0)
            return BREKKON_UNKNOWN_ERROR;
    }
    avio_flush(muxer_->pb);
    return sink_.failed() ? BREKKON_UNKNOWN_ERROR : BREKKON_OK;
}

int32_t WmaStream::finish() {
    if (finished_)
        return BREKKON_OK;
    endWriting_ = true;
    finished_ = true;
    // The encoder pads a short last frame with silence.
    if (filled_ > 0)
        if (const int32_t code = sendFrame(); code != BREKKON_OK)
            return code;
    // A null frame starts draining, so writePackets then runs until the encoder reports its end.
    if (avcodec_send_frame(codec_.get(), nullptr) < 0)
        return BREKKON_UNKNOWN_ERROR;
    if (const int32_t code = writePackets(); code != BREKKON_OK)
        return code;
    if (av_write_trailer(muxer_.get()) < 0)
        return BREKKON_UNKNOWN_ERROR;
    avio_flush(muxer_->pb);
    if (sink_.failed() || sink_.header().size() != streamHeader_.size())
        return BREKKON_UNKNOWN_ERROR;
    finalHeader_ = sink_.header();
    return BREKKON_OK;
}

} // namespace brekkon
