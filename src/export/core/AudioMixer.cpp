#include "export/core/AudioMixer.h"

#include "render/media/AudioFileReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace knt::exporter {

namespace {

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

// One audio source: the shared file reader and where the source sits in the mix.
class AudioMixer::Source {
public:
    bool open(const std::string& path) { return m_reader.open(path); }
    double duration() const { return m_reader.duration(); }
    // Positions the reader at `seconds` into the file.
    void start(double seconds) { m_reader.start(seconds); }
    // Reads `frames` stereo sample frames into `out` (silence past the end of the file).
    void read(float* out, int frames) { m_reader.read(out, frames); }

    Placement placement;

private:
    media::AudioFileReader m_reader;
};

AudioMixer::AudioMixer(const std::optional<ExportAudio>& soundtrack, const std::vector<VideoAudioClip>& clips,
                       double movieDuration)
{
    double v = std::max(finiteOr(movieDuration, 0.0), 0.0);

    if (soundtrack) {
        auto source = std::make_unique<Source>();
        if (source->open(soundtrack->path)) {
            double offset = finiteOr(soundtrack->startOffset, 0.0);
            double length =
                std::min({std::max(source->duration() - offset, 0.0), finiteOr(soundtrack->duration, 0.0), v});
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
        double length =
            std::min({std::max(source->duration() - sourceStart, 0.0), finiteOr(clip.duration, 0.0), v - outputStart});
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
