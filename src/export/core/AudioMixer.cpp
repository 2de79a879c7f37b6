#include "export/core/AudioMixer.h"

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

namespace knt::exporter {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::int64_t toSamples(double seconds)
{
    if (!std::isfinite(seconds))
        return seconds > 0 ? std::numeric_limits<std::int64_t>::max() / 4 : 0;
    return static_cast<std::int64_t>(std::llround(seconds * AudioMixer::kSampleRate));
}

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

// One audio source: a file's first audio stream decoded front to back from a start position,
// resampled to the mix format.
class AudioMixer::Source {
public:
    Source() = default;
    ~Source()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        swr_free(&m_swr);
        avcodec_free_context(&m_decoder);
        avformat_close_input(&m_format);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // Opens the file; false when it cannot be read or has no audio stream.
    bool open(const std::string& path)
    {
        m_format = media::openLocalInput(path);
        if (!m_format)
            return false;
        if (avformat_find_stream_info(m_format, nullptr) < 0)
            return false;
        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec)
            return false;
        AVStream* stream = m_format->streams[m_stream];
        m_decoder = avcodec_alloc_context3(codec);
        if (!m_decoder || avcodec_parameters_to_context(m_decoder, stream->codecpar) < 0)
            return false;
        m_decoder->pkt_timebase = stream->time_base;
        if (avcodec_open2(m_decoder, codec, nullptr) < 0)
            return false;
        if (m_decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&m_decoder->ch_layout, std::max(m_decoder->ch_layout.nb_channels, 1));
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&m_swr, &stereo, AV_SAMPLE_FMT_FLT, kSampleRate, &m_decoder->ch_layout,
                                m_decoder->sample_fmt, m_decoder->sample_rate, 0, nullptr) < 0)
            return false;
        // A mono source plays at full level on both sides (not 3 dB down).
        if (m_decoder->ch_layout.nb_channels == 1) {
            const double both[2] = {1.0, 1.0};  // [output channel][input channel]
            swr_set_matrix(m_swr, both, 1);
        }
        if (swr_init(m_swr) < 0)
            return false;
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_frame || !m_packet)
            return false;

        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            m_duration = stream->duration * av_q2d(stream->time_base);
        else if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
            m_duration = m_format->duration / double(AV_TIME_BASE);
        else
            m_duration = kInfinity;
        return true;
    }

    double duration() const { return m_duration; }

    // Positions the reader at `seconds` into the file.
    void start(double seconds)
    {
        m_startSeconds = std::max(seconds, 0.0);
        if (m_startSeconds > 0.0) {
            auto ts = static_cast<std::int64_t>(m_startSeconds * AV_TIME_BASE);
            if (av_seek_frame(m_format, -1, ts, AVSEEK_FLAG_BACKWARD) >= 0)
                avcodec_flush_buffers(m_decoder);
        }
    }

    // Reads `frames` stereo sample frames into `out` (silence past the end of the file).
    void read(float* out, int frames)
    {
        int done = 0;
        while (done < frames) {
            if (m_readIndex >= m_buffer.size()) {
                m_buffer.clear();
                m_readIndex = 0;
                if (!decodeMore()) {
                    std::fill(out + done * kChannels, out + frames * kChannels, 0.0f);
                    return;
                }
                continue;
            }
            std::size_t available = (m_buffer.size() - m_readIndex) / kChannels;
            int take = static_cast<int>(std::min<std::size_t>(available, std::size_t(frames - done)));
            std::copy_n(m_buffer.begin() + std::ptrdiff_t(m_readIndex), take * kChannels, out + done * kChannels);
            m_readIndex += std::size_t(take) * kChannels;
            done += take;
        }
    }

    Placement placement;

private:
    // Appends resampled samples to the buffer; false at the end of the stream.
    bool decodeMore()
    {
        while (m_buffer.empty()) {
            if (m_finished)
                return false;
            int got = avcodec_receive_frame(m_decoder, m_frame);
            if (got == 0) {
                appendFrame(m_frame);
                av_frame_unref(m_frame);
                continue;
            }
            if (got == AVERROR_EOF) {
                flushResampler();
                m_finished = true;
                continue;
            }
            if (got != AVERROR(EAGAIN)) {
                m_finished = true;
                continue;
            }
            if (m_inputEnded) {
                m_finished = true;
                continue;
            }
            int read = av_read_frame(m_format, m_packet);
            if (read < 0) {
                m_inputEnded = true;
                avcodec_send_packet(m_decoder, nullptr);
                continue;
            }
            if (m_packet->stream_index == m_stream)
                avcodec_send_packet(m_decoder, m_packet); // a bad packet is skipped
            av_packet_unref(m_packet);
        }
        return true;
    }

    void appendFrame(AVFrame* frame)
    {
        if (!m_positioned) {
            // Line the first decoded samples up with the start position: drop what lies before it
            // (the seek lands on an earlier packet) or pad a late-starting stream with silence.
            m_positioned = true;
            std::int64_t pts = frame->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE) {
                double at = pts * av_q2d(m_format->streams[m_stream]->time_base);
                std::int64_t offset = toSamples(m_startSeconds - at);
                if (offset > 0)
                    m_drop = offset;
                else if (offset < 0)
                    m_buffer.resize(std::size_t(-offset) * kChannels, 0.0f);
            } else {
                m_drop = toSamples(m_startSeconds);
            }
        }
        int capacity = swr_get_out_samples(m_swr, frame->nb_samples);
        if (capacity <= 0)
            return;
        resample(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples, capacity);
    }

    void flushResampler()
    {
        int capacity = swr_get_out_samples(m_swr, 0);
        if (capacity > 0)
            resample(nullptr, 0, capacity);
    }

    void resample(const std::uint8_t** input, int inputSamples, int capacity)
    {
        std::size_t old = m_buffer.size();
        m_buffer.resize(old + std::size_t(capacity) * kChannels);
        auto* target = reinterpret_cast<std::uint8_t*>(m_buffer.data() + old);
        int produced = swr_convert(m_swr, &target, capacity, input, inputSamples);
        m_buffer.resize(old + std::size_t(std::max(produced, 0)) * kChannels);
        if (m_drop > 0) {
            std::int64_t fresh = std::max(produced, 0);
            std::int64_t drop = std::min(m_drop, fresh);
            m_buffer.erase(m_buffer.begin() + std::ptrdiff_t(old), m_buffer.begin() + std::ptrdiff_t(old + drop * kChannels));
            m_drop -= drop;
        }
    }

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_decoder = nullptr;
    SwrContext* m_swr = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_stream = -1;
    double m_duration = 0.0;
    double m_startSeconds = 0.0;
    bool m_positioned = false;
    bool m_inputEnded = false;
    bool m_finished = false;
    std::int64_t m_drop = 0;
    std::vector<float> m_buffer;
    std::size_t m_readIndex = 0;
};

AudioMixer::AudioMixer(const std::optional<ExportAudio>& soundtrack, const std::vector<VideoAudioClip>& clips,
                       double movieDuration)
{
    double v = std::max(finiteOr(movieDuration, 0.0), 0.0);

    if (soundtrack) {
        auto source = std::make_unique<Source>();
        if (source->open(soundtrack->path)) {
            double offset = finiteOr(soundtrack->startOffset, 0.0);
            double length = std::min({std::max(source->duration() - offset, 0.0),
                                      finiteOr(soundtrack->duration, 0.0), v});
            if (length > 0.01) {
                source->start(offset);
                Placement& p = source->placement;
                p.start = 0;
                p.length = toSamples(length);
                p.volume = std::isfinite(soundtrack->volume) ? soundtrack->volume : 1.0f;
                double fade = finiteOr(soundtrack->fadeOutLast, 0.0);
                if (fade > 0.0 && fade < length)
                    p.fadeStart = toSamples(length - fade);
                m_sources.push_back(std::move(source));
            }
        }
    }

    for (const VideoAudioClip& clip : clips) {
        auto source = std::make_unique<Source>();
        if (!source->open(clip.path))
            continue;
        double sourceStart = finiteOr(clip.sourceStart, 0.0);
        double outputStart = finiteOr(clip.outputStart, 0.0);
        double length = std::min({std::max(source->duration() - sourceStart, 0.0), finiteOr(clip.duration, 0.0),
                                  v - outputStart});
        if (!(length >= 0.01))
            continue;
        // Audio before the movie's start is cut off; the file position moves along with it.
        double lead = std::max(-outputStart, 0.0);
        source->start(sourceStart + lead);
        Placement& p = source->placement;
        p.start = toSamples(outputStart + lead);
        p.length = std::max<std::int64_t>(toSamples(length - lead), 0);
        p.volume = std::isfinite(clip.volume) ? clip.volume : 1.0f;
        if (p.length > 0)
            m_sources.push_back(std::move(source));
    }
}

AudioMixer::~AudioMixer() = default;

int AudioMixer::activeSourceCount() const
{
    return static_cast<int>(m_sources.size());
}

std::vector<AudioMixer::Placement> AudioMixer::placements() const
{
    std::vector<Placement> out;
    for (const auto& source : m_sources)
        out.push_back(source->placement);
    return out;
}

void AudioMixer::mix(float* out, int frames)
{
    if (frames <= 0)
        return;
    std::fill(out, out + std::size_t(frames) * kChannels, 0.0f);
    std::vector<float> scratch;
    const std::int64_t begin = m_position;
    const std::int64_t end = m_position + frames;
    for (const auto& source : m_sources) {
        const Placement& p = source->placement;
        std::int64_t from = std::max(begin, p.start);
        std::int64_t to = std::min(end, p.start + p.length);
        if (from >= to)
            continue;
        int count = static_cast<int>(to - from);
        scratch.resize(std::size_t(count) * kChannels);
        source->read(scratch.data(), count);
        const std::int64_t stop = p.start + p.length;
        for (int i = 0; i < count; ++i) {
            std::int64_t sample = from + i;
            float gain = p.volume;
            if (p.fadeStart >= 0 && sample >= p.fadeStart) {
                double span = double(stop - p.fadeStart);
                gain = float(p.volume * (1.0 - double(sample - p.fadeStart) / span));
            }
            float* target = out + (sample - begin) * kChannels;
            target[0] += scratch[std::size_t(i) * 2] * gain;
            target[1] += scratch[std::size_t(i) * 2 + 1] * gain;
        }
    }
    for (std::size_t i = 0; i < std::size_t(frames) * kChannels; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    m_position = end;
}

std::optional<double> audioSourceDuration(const std::string& path)
{
    AudioMixer::Source source;
    if (!source.open(path))
        return std::nullopt;
    return source.duration();
}

} // namespace knt::exporter
