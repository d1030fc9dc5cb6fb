/*
 * Pulls compressed audio from a MediaInput through FFmpeg and hands out 16-bit PCM on demand. Open
 * builds the chain of input, demuxer and codec. When read runs out of converted samples,
 * decodeMore feeds packets to the codec, receiveFrames collects frames, and takeFrame converts
 * each into State::pending. seek moves the demuxer and leaves a target in dropUntil, which
 * takeFrame uses to skip samples decoded before it. These methods share State without locking, so
 * one decoder must not be used from two threads at once.
 */
#include "AudioDecoder.h"

#include "MediaInput.h"
#include "Mirvane.h"
#include "WaveFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <optional>

namespace mirvane {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// Damaged packets are skipped as players do; a file that keeps failing is given up on.
constexpr int kMaxConsecutiveErrors = 64;
// Only the containers the program plays. This also keeps playlist-like demuxers, which open
// further files or addresses named inside the file, away from user files.
constexpr const char* kAllowedFormats = "wav,mp3,asf,asf_o";

// FFmpeg's free functions take the address of a pointer and null it; the deleters give them their
// own parameter.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct IoFree {
    // avio_context_free leaves the buffer alone, and FFmpeg may have replaced the one first passed
    // in, so the current io->buffer is freed here.
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// The read position lives here and not in the MediaInput, which is read by absolute offset. Two
// demuxers can therefore work on one input without disturbing each other, as lengthMs does.
struct Cursor {
    const MediaInput* input = nullptr;
    uint64_t position = 0;
};

int ReadInput(void* opaque, uint8_t* buffer, int size) {
    auto* cursor = static_cast<Cursor*>(opaque);
    const int64_t n = cursor->input->readAt(cursor->position, buffer, static_cast<size_t>(size));
    if (n < 0)
        return AVERROR(EIO);
    // FFmpeg expects AVERROR_EOF at the end of the input, not a count of 0.
    if (n == 0)
        return AVERROR_EOF;
    cursor->position += static_cast<uint64_t>(n);
    return static_cast<int>(n);
}

// The target may lie beyond the end of the input; only negative targets are refused. AVSEEK_SIZE
// returns the size and leaves the cursor in place.
int64_t SeekInput(void* opaque, int64_t offset, int whence) {
    auto* cursor = static_cast<Cursor*>(opaque);
    const auto size = static_cast<int64_t>(cursor->input->size());
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += static_cast<int64_t>(cursor->position);
        break;
    case SEEK_END:
        offset += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    cursor->position = static_cast<uint64_t>(offset);
    return offset;
}

// Installed as io_open, so a demuxer that tries to open another resource gets an error and the
// MediaInput stays its only source.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// One demuxer over a MediaInput, reading through our own I/O so that a file name is never
// taken for an FFmpeg protocol or address.
struct Demuxer {
    // Members are destroyed in reverse order, so the format context goes before the I/O context it
    // reads through, and that before the cursor. The I/O context keeps the address of cursor, so a
    // Demuxer must not be moved or copied after open.
    Cursor cursor;
    std::unique_ptr<AVIOContext, IoFree> io;
    std::unique_ptr<AVFormatContext, FormatCloser> format;

    int32_t open(const MediaInput& input) {
        cursor.input = &input;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
        if (buffer == nullptr)
            return MIRVANE_ERROR_OPEN_STREAM;
        io.reset(avio_alloc_context(buffer, kIoBufferBytes, 0, &cursor, ReadInput, nullptr, SeekInput));
        if (!io) {
            av_free(buffer);
            return MIRVANE_ERROR_OPEN_STREAM;
        }
        AVFormatContext* context = avformat_alloc_context();
        if (context == nullptr)
            return MIRVANE_ERROR_OPEN_STREAM;
        context->pb = io.get();
        // Tells FFmpeg that the I/O context is the caller's, so closing the input leaves it to the
        // io member.
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        context->io_open = RefuseNestedOpen;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "format_whitelist", kAllowedFormats, 0);
        // With pb already set, the name serves only as a hint for format detection and nothing is
        // opened by it.
        const int result = avformat_open_input(&context, input.probeName().c_str(), nullptr, &options);
        av_dict_free(&options);
        // An I/O error is reported as a stream that cannot be opened, other failures as a wrong
        // format.
        if (result < 0) // the context is freed on failure
            return result == AVERROR(EIO) ? MIRVANE_ERROR_OPEN_STREAM : MIRVANE_ERROR_INVALID_FORMAT;
        // Ownership passes here, before the stream scan can fail and return.
        format.reset(context);
        if (avformat_find_stream_info(context, nullptr) < 0)
            return MIRVANE_ERROR_INVALID_FORMAT;
        return MIRVANE_OK;
    }
};

// The comparison gives 0 for equal layouts, 1 for different ones and a negative value on error, so
// an error counts as different.
bool SameLayout(const AVChannelLayout& a, const AVChannelLayout& b) {
    return av_channel_layout_compare(&a, &b) == 0;
}

} // namespace

// Everything one decoder holds between calls. input is declared before demuxer so that it outlives
// the cursor pointing to it, and stream is borrowed from the demuxer's context. nextSample and
// dropUntil count sample frames, while pendingOffset counts single int16 values, two per frame in
// stereo.
struct AudioDecoder::State {
    std::unique_ptr<MediaInput> input;
    Demuxer demuxer;
    AVStream* stream = nullptr;
    std::unique_ptr<AVCodecContext, CodecFree> codec;
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
    std::unique_ptr<SwrContext, SwrFree> swr;
    AVChannelLayout swrInputLayout{};
    // -1 matches no real sample format, so the first frame differs from it.
    int swrInputFormat = -1;
    AVChannelLayout outputLayout{};
    int sampleRate = 0;
    int64_t startPts = 0;

    std::vector<int16_t> pending; // converted samples not yet handed out
    size_t pendingOffset = 0;
    int64_t nextSample = 0; // index in the file of the next decoded sample
    int64_t dropUntil = 0;  // samples before this index are skipped (after a seek)
    bool syncToPts = false; // take the next frame's timestamp as its position
    bool demuxDone = false;
    bool drained = false;
    int consecutiveErrors = 0;
    std::optional<uint64_t> lengthMs;

    ~State() {
        av_channel_layout_uninit(&swrInputLayout);
        av_channel_layout_uninit(&outputLayout);
    }
};

int32_t AudioDecoder::Open(const std::string& name, std::unique_ptr<AudioDecoder>& out) {
    auto s = std::make_unique<State>();
    if (!s->packet || !s->frame)
        return MIRVANE_ERROR_OPEN_STREAM;
    if (const int32_t code = MediaInput::Open(name, s->input); code != MIRVANE_OK)
        return code;
    if (s->input->size() == 0)
        return MIRVANE_ERROR_INVALID_FORMAT;
    if (const int32_t code = s->demuxer.open(*s->input); code != MIRVANE_OK)
        return code;

    AVFormatContext* format = s->demuxer.format.get();
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || decoder == nullptr)
        return MIRVANE_ERROR_INVALID_FORMAT;
    // Other streams, such as a cover picture in an MP3, are discarded so that the demuxer need not
    // return their packets.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    s->stream = format->streams[index];

    s->codec.reset(avcodec_alloc_context3(decoder));
    if (!s->codec || avcodec_parameters_to_context(s->codec.get(), s->stream->codecpar) < 0 ||
        avcodec_open2(s->codec.get(), decoder, nullptr) < 0)
        return MIRVANE_ERROR_DECODING;
    const int channels = s->codec->ch_layout.nb_channels;
    s->sampleRate = s->codec->sample_rate;
    if (s->sampleRate <= 0 || channels <= 0)
        return MIRVANE_ERROR_INVALID_FORMAT;
    // Mono stays mono; with six channels the minimum is 2 and the converter mixes down to stereo.
    av_channel_layout_default(&s->outputLayout, std::min(channels, 2));
    // A stream may begin at a timestamp other than zero. Subtracting this value makes positions
    // count from the start of the audio.
    s->startPts = s->stream->start_time == AV_NOPTS_VALUE ? 0 : s->stream->start_time;
    out.reset(new AudioDecoder(std::move(s)));
    return MIRVANE_OK;
}

AudioDecoder::AudioDecoder(std::unique_ptr<State> state) : s_(std::move(state)) {}
// Defined here because the unique_ptr needs the complete State to delete it.
AudioDecoder::~AudioDecoder() = default;

int AudioDecoder::sampleRate() const {
    return s_->sampleRate;
}
int AudioDecoder::channels() const {
    return s_->outputLayout.nb_channels;
}
const AVFormatContext* AudioDecoder::format() const {
    return s_->demuxer.format.get();
}
const AVCodecParameters* AudioDecoder::codecParameters() const {
    return s_->stream->codecpar;
}
const MediaInput& AudioDecoder::input() const {
    return *s_->input;
}

// Measures bytes fetched, which run ahead of the samples handed out because of buffering. The
// cursor can be moved past the end, so it is capped at the size; an empty input counts as 100.
int AudioDecoder::progressPercent() const {
    const uint64_t size = s_->input->size();
    const uint64_t consumed = std::min(s_->demuxer.cursor.position, size);
    return size == 0 ? 100 : static_cast<int>(consumed * 100 / size);
}

// The container's length where it states one (as ffprobe reports it); lengths guessed from the
// bit rate hold only for constant-rate PCM, otherwise the packets are counted.
uint64_t AudioDecoder::lengthMs() {
    // The length is worked out once and kept, since the fallback below reads through the whole
    // file.
    if (s_->lengthMs)
        return *s_->lengthMs;
    const AVFormatContext* format = s_->demuxer.format.get();
    const bool guessed = format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    const bool constantRate = av_get_bits_per_sample(s_->stream->codecpar->codec_id) > 0;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0 && (!guessed || constantRate)) {
        // FFmpeg states the duration in microseconds: 3000000 becomes 3000 ms.
        s_->lengthMs = DivideRoundingHalfEven(static_cast<uint64_t>(format->duration), 1000);
        return *s_->lengthMs;
    }
    // A separate demuxer, so that this one stays where it is.
    Demuxer scan;
    int64_t end = 0;
    if (scan.open(*s_->input) == MIRVANE_OK) {
        AVStream* stream = scan.format->streams[s_->stream->index];
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        while (packet && av_read_frame(scan.format.get(), packet.get()) >= 0) {
            if (packet->stream_index == stream->index && packet->pts != AV_NOPTS_VALUE) {
                // The end of a packet is its start relative to the stream's start plus its
                // duration: pts 4000, start 1000 and duration 100 in a 1/1000 time base give 3100
                // ms. The largest end wins, so packets out of order cannot shorten the result. If
                // the scan cannot be opened, the length stays 0.
                const int64_t packetEnd = packet->pts - s_->startPts + packet->duration;
                end = std::max(end, av_rescale_q(packetEnd, stream->time_base, AVRational{1, 1000}));
            }
            av_packet_unref(packet.get());
        }
    }
    s_->lengthMs = static_cast<uint64_t>(end);
    return *s_->lengthMs;
}

void AudioDecoder::seek(uint64_t ms) {
    // Milliseconds become a sample frame index: 1500 ms at 44100 Hz is 66150.
    const int64_t target = av_rescale(static_cast<int64_t>(ms), s_->sampleRate, 1000);
    s_->dropUntil = target;
    if (target <= s_->nextSample)
        return;
    // The backward flag asks for a point at or before the target. Landing after it would lose
    // samples, whereas those before it can be decoded and dropped.
    const int64_t timestamp =
        s_->startPts + av_rescale_q(static_cast<int64_t>(ms), AVRational{1, 1000}, s_->stream->time_base);
    if (av_seek_frame(s_->demuxer.format.get(), s_->stream->index, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
        return; // decode from here and drop up to the target
    // The codec still holds data from the old position. Flushing also ends its draining state, so
    // it accepts packets again after the end had been reached.
    avcodec_flush_buffers(s_->codec.get());
    s_->pending.clear();
    s_->pendingOffset = 0;
    s_->nextSample = target; // until a timestamp tells otherwise
    s_->syncToPts = true;
    s_->demuxDone = false;
    s_->drained = false;
}

// Frames appended before a decoding error remain in pcm and are counted in frames. Fewer than
// maxFrames with MIRVANE_OK means that the decoder is drained.
int32_t AudioDecoder::read(std::vector<int16_t>& pcm, size_t maxFrames, size_t& frames) {
    frames = 0;
    const auto channelCount = static_cast<size_t>(channels());
    while (frames < maxFrames) {
        if (s_->pendingOffset >= s_->pending.size()) {
            if (s_->drained)
                break;
            if (const int32_t code = decodeMore(); code != MIRVANE_OK)
                return code;
            continue;
        }
        // pending holds whole frames, so dividing by the channel count leaves no remainder.
        const size_t available = (s_->pending.size() - s_->pendingOffset) / channelCount;
        const size_t take = std::min(available, maxFrames - frames);
        const auto first = s_->pending.begin() + static_cast<std::ptrdiff_t>(s_->pendingOffset);
        pcm.insert(pcm.end(), first, first + static_cast<std::ptrdiff_t>(take * channelCount));
        s_->pendingOffset += take * channelCount;
        frames += take;
    }
    return MIRVANE_OK;
}

// Decodes until samples are pending or the decoder is drained.
int32_t AudioDecoder::decodeMore() {
    // Frames are taken before a packet is sent, so the codec has room for input by then. A frame
    // dropped whole leaves pendingOffset equal to pending.size(), and the loop goes on to the next
    // one.
    while (s_->pendingOffset >= s_->pending.size() && !s_->drained) {
        const int32_t code = receiveFrames();
        if (code != MIRVANE_OK)
            return code;
        if (s_->pendingOffset < s_->pending.size() || s_->drained)
            break;
        if (s_->demuxDone)
            continue;
        AVPacket* packet = s_->packet.get();
        if (av_read_frame(s_->demuxer.format.get(), packet) < 0) {
            // As players do, a read error ends the input like its end does.
            s_->demuxDone = true;
            // A null packet makes the codec release the frames it still holds; after them it
            // reports AVERROR_EOF, which sets drained.
            avcodec_send_packet(s_->codec.get(), nullptr);
            continue;
        }
        if (packet->stream_index == s_->stream->index) {
            const int result = avcodec_send_packet(s_->codec.get(), packet);
            // Errors from sending and receiving share one counter that a decoded frame resets: 64
            // in a row are tolerated, the 65th ends decoding.
            if (result < 0 && result != AVERROR(EAGAIN) && ++s_->consecutiveErrors > kMaxConsecutiveErrors)
                return MIRVANE_ERROR_DECODING;
        }
        av_packet_unref(packet);
    }
    return MIRVANE_OK;
}

// Takes decoded frames until the decoder wants input, has produced samples, or is drained.
int32_t AudioDecoder::receiveFrames() {
    while (s_->pendingOffset >= s_->pending.size()) {
        const int result = avcodec_receive_frame(s_->codec.get(), s_->frame.get());
        if (result == AVERROR(EAGAIN))
            return MIRVANE_OK;
        if (result == AVERROR_EOF) {
            s_->drained = true;
            return MIRVANE_OK;
        }
        if (result < 0) {
            if (++s_->consecutiveErrors > kMaxConsecutiveErrors)
                return MIRVANE_ERROR_DECODING;
            continue;
        }
        s_->consecutiveErrors = 0;
        if (!takeFrame())
            return MIRVANE_ERROR_DECODING;
    }
    return MIRVANE_OK;
}

bool AudioDecoder::takeFrame() {
    AVFrame* frame = s_->frame.get();
    // After a seek, nextSample is only an estimate until a frame carries a timestamp. A frame
    // without one keeps the estimate and leaves the flag set for the next.
    if (s_->syncToPts && frame->pts != AV_NOPTS_VALUE) {
        s_->nextSample =
            av_rescale_q(frame->pts - s_->startPts, s_->stream->time_base, AVRational{1, s_->sampleRate});
        s_->syncToPts = false;
    }
    // The converter is built for the first frame and again when the sample format or layout
    // changes within the stream.
    if (!s_->swr || frame->format != s_->swrInputFormat ||
        !SameLayout(frame->ch_layout, s_->swrInputLayout)) {
        SwrContext* swr = nullptr;
        av_channel_layout_uninit(&s_->swrInputLayout);
        // An unspecified layout carries only a channel count; the default layout for that count
        // gives the mixer speaker positions to work with.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&s_->swrInputLayout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&s_->swrInputLayout, &frame->ch_layout);
        s_->swrInputFormat = frame->format;
        // Input and output rates are the same, so only the sample format and channels are
        // converted.
        if (swr_alloc_set_opts2(&swr, &s_->outputLayout, AV_SAMPLE_FMT_S16, s_->sampleRate,
                                &s_->swrInputLayout, static_cast<AVSampleFormat>(frame->format),
                                s_->sampleRate, 0, nullptr) < 0 ||
            swr_init(swr) < 0) {
            swr_free(&swr);
            // Dropping the old converter makes a later frame build a new one instead of using one
            // made for another format.
            s_->swr.reset();
            av_frame_unref(frame);
            return false;
        }
        s_->swr.reset(swr);
    }
    const auto channelCount = static_cast<size_t>(channels());
    // Room is made for the whole frame first, then cut down to what the converter delivered. A
    // failed conversion counts as no samples.
    s_->pending.resize(static_cast<size_t>(frame->nb_samples) * channelCount);
    s_->pendingOffset = 0;
    uint8_t* output[1] = {reinterpret_cast<uint8_t*>(s_->pending.data())};
    int converted = swr_convert(s_->swr.get(), output, frame->nb_samples,
                                const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    converted = std::max(converted, 0);
    s_->pending.resize(static_cast<size_t>(converted) * channelCount);
    // With dropUntil at 66150, a frame of 1152 starting at 65664 has 486 frames to skip, so in
    // stereo pendingOffset becomes 972. A frame ending before the target is skipped whole, because
    // the count is capped at its length.
    const int64_t first = s_->nextSample;
    s_->nextSample += converted;
    if (first < s_->dropUntil)
        s_->pendingOffset =
            static_cast<size_t>(std::min<int64_t>(converted, s_->dropUntil - first)) * channelCount;
    av_frame_unref(frame);
    return true;
}

} // namespace mirvane
