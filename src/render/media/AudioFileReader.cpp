/*
 * Decodes the first audio stream of a media file with FFmpeg and hands it out as interleaved 48
 * kHz stereo float frames, starting from a chosen position. Impl::open builds the demuxer, decoder
 * and resampler; start seeks and resets the per-run state; read copies from a float buffer that
 * decodeMore refills one decoded frame at a time through appendFrame and resample. On the first
 * frame after each start, appendFrame lines the output up with the start position. Samples are
 * dropped when the seek landed early, and silence is padded when the stream begins late.
 * AudioFileReader forwards to a fresh Impl that is replaced on every open.
 */
#include "render/media/AudioFileReader.h"

#include "render/media/FfmpegHandles.h"
#include "render/media/FfmpegOpen.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace knt::media {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Turns seconds into whole output frames, rounding to nearest: 0.5 s gives 24000. +infinity maps
// to a large finite count, while -infinity and NaN give 0.
std::int64_t toSamples(double seconds)
{
    if (!std::isfinite(seconds))
        return seconds > 0 ? std::numeric_limits<std::int64_t>::max() / 4 : 0;
    return static_cast<std::int64_t>(std::llround(seconds * AudioFileReader::kSampleRate));
}

} // namespace

// The state for one opened file. The fields from positioned through readIndex belong to one run
// and are reset by start().
struct AudioFileReader::Impl {
    bool open(const std::string& path)
    {
        format.reset(openLocalInput(path));
        if (!format)
            return false;
        if (avformat_find_stream_info(format.get(), nullptr) < 0)
            return false;
        const AVCodec* codec = nullptr;
        // Picks FFmpeg's preferred audio stream and its decoder in one call. A file with video but
        // no audio fails here.
        stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream < 0 || !codec)
            return false;
        AVStream* s = format->streams[stream];
        decoder.reset(avcodec_alloc_context3(codec));
        if (!decoder || avcodec_parameters_to_context(decoder.get(), s->codecpar) < 0)
            return false;
        // Gives the decoder the stream's time base, so frame timestamps are in the same units
        // appendFrame converts with av_q2d.
        decoder->pkt_timebase = s->time_base;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
            return false;
        // Some sources report only a channel count. The resampler needs a real layout, so the
        // default layout for that count is used, with at least one channel.
        if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&decoder->ch_layout, std::max(decoder->ch_layout.nb_channels, 1));
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* resampler = nullptr;
        // Converts any input format, rate and layout to interleaved float stereo at kSampleRate.
        // The context is handed to swr before the result check, so it is released even when setup
        // fails.
        const int made = swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLT, kSampleRate, &decoder->ch_layout,
                                             decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
        swr.reset(resampler);
        if (made < 0)
            return false;
        // A mono source plays at full level on both sides (not 3 dB down).
        if (decoder->ch_layout.nb_channels == 1) {
            // Matrix with stride 1: output channel 0 and output channel 1 each take input channel
            // 0 at gain 1.
            const double both[2] = {1.0, 1.0}; // [output channel][input channel]
            swr_set_matrix(swr.get(), both, 1);
        }
        if (swr_init(swr.get()) < 0)
            return false;
        frame.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
        if (!frame || !packet)
            return false;

        // Prefers the stream's own length in its time base, for example 441000 at 1/44100 giving
        // 10 s. It falls back to the container length in AV_TIME_BASE units, then to infinity.
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            duration = s->duration * av_q2d(s->time_base);
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            duration = format->duration / double(AV_TIME_BASE);
        else
            duration = kInfinity;
        opened = true;
        return true;
    }

    void start(double seconds)
    {
        startSeconds = std::max(std::isfinite(seconds) ? seconds : 0.0, 0.0);
        if (!opened)
            return;
        // A fresh file read from 0 is already at its start. A used reader, or any later start,
        // must seek. AVSEEK_FLAG_BACKWARD lands on a keyframe at or before the target, and
        // appendFrame trims the excess. If the seek fails, decoding goes on from wherever the
        // demuxer stands.
        if (startSeconds > 0.0 || used) {
            auto ts = static_cast<std::int64_t>(startSeconds * AV_TIME_BASE);
            if (av_seek_frame(format.get(), -1, ts, AVSEEK_FLAG_BACKWARD) >= 0)
                avcodec_flush_buffers(decoder.get());
        }
        if (used)
            swr_init(swr.get()); // drops samples the resampler still held
        positioned = false;
        inputEnded = false;
        finished = false;
        drop = 0;
        buffer.clear();
        readIndex = 0;
    }

    // Loops until `frames` frames are copied. When the buffer is used up it is emptied and
    // refilled. When decoding can give no more, the rest of `out` is zeroed and the short count is
    // returned.
    std::int64_t read(float* out, std::int64_t frames)
    {
        used = true;
        std::int64_t done = 0;
        while (done < frames) {
            if (readIndex >= buffer.size()) {
                buffer.clear();
                readIndex = 0;
                if (!opened || !decodeMore()) {
                    std::fill(out + done * kChannels, out + frames * kChannels, 0.0f);
                    return done;
                }
                continue;
            }
            // readIndex counts floats, not frames, so the remaining frames are the remaining
            // floats divided by kChannels.
            std::size_t available = (buffer.size() - readIndex) / kChannels;
            auto take = static_cast<std::int64_t>(std::min<std::size_t>(available, std::size_t(frames - done)));
            std::copy_n(buffer.begin() + std::ptrdiff_t(readIndex), take * kChannels, out + done * kChannels);
            readIndex += std::size_t(take) * kChannels;
            done += take;
        }
        return done;
    }

    // Appends resampled samples to the buffer; false at the end of the stream.
    bool decodeMore()
    {
        while (buffer.empty()) {
            if (finished)
                return false;
            int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got == 0) {
                appendFrame(frame.get());
                av_frame_unref(frame.get());
                continue;
            }
            if (got == AVERROR_EOF) {
                flushResampler();
                finished = true;
                continue;
            }
            if (got != AVERROR(EAGAIN) || inputEnded) {
                finished = true;
                continue;
            }
            int r = av_read_frame(format.get(), packet.get());
            if (r < 0) {
                inputEnded = true;
                avcodec_send_packet(decoder.get(), nullptr);
                continue;
            }
            if (packet->stream_index == stream)
                avcodec_send_packet(decoder.get(), packet.get()); // a bad packet is skipped
            av_packet_unref(packet.get());
        }
        return true;
    }

    void appendFrame(AVFrame* f)
    {
        // Runs once per start(). Example: start 10.0 s and first frame at 9.98 s gives an offset
        // of 960 frames to drop. Start 0 with a stream beginning at 0.5 s gives 24000 frames of
        // leading silence.
        if (!positioned) {
            // Line the first decoded samples up with the start position: drop what lies before it
            // (the seek lands on an earlier packet) or pad a late-starting stream with silence.
            positioned = true;
            std::int64_t pts = f->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE) {
                double at = pts * av_q2d(format->streams[stream]->time_base);
                std::int64_t offset = toSamples(startSeconds - at);
                if (offset > 0)
                    drop = offset;
                else if (offset < 0)
                    buffer.resize(std::size_t(-offset) * kChannels, 0.0f);
            } else {
                // Without a timestamp the decoded output is treated as beginning at time zero, so
                // the whole start offset is dropped.
                drop = toSamples(startSeconds);
            }
        }
        // An upper bound on the output this input can produce, including samples the resampler
        // still holds.
        int capacity = swr_get_out_samples(swr.get(), f->nb_samples);
        if (capacity <= 0)
            return;
        resample(const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples, capacity);
    }

    void flushResampler()
    {
        // Zero input asks for what the resampler still buffers, so the last few output samples are
        // not lost at EOF.
        int capacity = swr_get_out_samples(swr.get(), 0);
        if (capacity > 0)
            resample(nullptr, 0, capacity);
    }

    // Grows the buffer by the capacity, converts straight into it, and then shrinks it to what
    // swr_convert actually produced. Any pending drop is removed only from this call's fresh
    // output, so padding added earlier stays. A drop larger than one call carries over to the
    // next.
    void resample(const std::uint8_t** input, int inputSamples, int capacity)
    {
        std::size_t old = buffer.size();
        buffer.resize(old + std::size_t(capacity) * kChannels);
        auto* target = reinterpret_cast<std::uint8_t*>(buffer.data() + old);
        int produced = swr_convert(swr.get(), &target, capacity, input, inputSamples);
        buffer.resize(old + std::size_t(std::max(produced, 0)) * kChannels);
        if (drop > 0) {
            std::int64_t fresh = std::max(produced, 0);
            std::int64_t d = std::min(drop, fresh);
            buffer.erase(buffer.begin() + std::ptrdiff_t(old), buffer.begin() + std::ptrdiff_t(old + d * kChannels));
            drop -= d;
        }
    }

    InputFormat format;
    CodecContext decoder;
    Resampler swr;
    FrameHolder frame;
    PacketHolder packet;
    int stream = -1;
    bool opened = false;
    // Tells start() that a seek and a resampler reset are needed even for position 0.
    bool used = false; // something was read since opening
    double duration = 0.0;
    double startSeconds = 0.0;
    bool positioned = false;
    bool inputEnded = false;
    bool finished = false;
    // Output frames still to discard before samples count as read.
    std::int64_t drop = 0;
    std::vector<float> buffer;
    std::size_t readIndex = 0;
};

AudioFileReader::AudioFileReader() : m(std::make_unique<Impl>())
{ }
AudioFileReader::~AudioFileReader() = default;

bool AudioFileReader::open(const std::string& path)
{
    // A fresh Impl per open clears any earlier file. After a failure another fresh one leaves
    // duration 0 and atEnd true.
    m = std::make_unique<Impl>();
    if (m->open(path))
        return true;
    m = std::make_unique<Impl>();
    return false;
}

double AudioFileReader::duration() const
{
    return m->duration;
}

void AudioFileReader::start(double seconds)
{
    m->start(seconds);
}

std::int64_t AudioFileReader::read(float* out, std::int64_t frames)
{
    if (frames <= 0)
        return 0;
    return m->read(out, frames);
}

bool AudioFileReader::atEnd() const
{
    // An unopened reader counts as at its end. Otherwise it is at its end only when decoding has
    // finished and every buffered frame has been read.
    return !m->opened || (m->finished && m->readIndex >= m->buffer.size());
}

std::optional<double> probeAudioDuration(const std::string& path)
{
    // Opens a throwaway reader only for its duration; nothing is decoded.
    AudioFileReader reader;
    if (!reader.open(path))
        return std::nullopt;
    return reader.duration();
}

} // namespace knt::media
