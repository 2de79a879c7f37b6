/*
 * Mixes the sound of a scene's video layers into an interleaved float buffer, by scene time.
 * setScene walks the layer tree and collects each video layer whose file exists, along with the
 * scene-time stretches where it is shown. It reuses a voice whose layer id and path match and
 * which already opened a reader or failed to. seek sets the base time and makes every reader jump.
 * mix adds each voice's samples for the next frames, so position is the base plus the mixed frames
 * over the sample rate; one mutex guards all of this.
 */
#include "editor/VideoSound.h"

#include "render/eval/PipViewport.h"
#include "render/media/AudioFileReader.h"
#include "render/media/FfmpegOpen.h"
#include "render/media/VideoFrameView.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace knt {

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();
// A reader already lies this close to the wanted file time: it reads on instead of jumping.
constexpr double kReaderSlack = 0.002;

using Stretches = VideoSoundMixer::Stretches;

// Both inputs must be sorted and non-overlapping; the walk advances whichever stretch ends first.
// Example: a = [0,5],[8,10] and b = [3,9] give [3,5], then a advances (5 < 9), giving [8,9], then
// b advances. Stretches that only touch (lo == hi) give a zero-length stretch.
Stretches intersect(const Stretches& a, const Stretches& b)
{
    Stretches out;
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const double lo = std::max(a[i].first, b[j].first);
        const double hi = std::min(a[i].second, b[j].second);
        if (lo <= hi)
            out.emplace_back(lo, hi);
        if (a[i].second < b[j].second)
            ++i;
        else
            ++j;
    }
    return out;
}

// A child is intersected with its parent's shown stretches, so a layer that is never shown also
// drops its whole subtree. The walk descends only into groups and pip-zoom layers.
void collect(const std::vector<Layer>& layers, const Stretches& around,
             std::vector<std::pair<const Layer*, Stretches>>& out)
{
    for (const Layer& layer : layers) {
        Stretches shown = intersect(around, shownStretches(layer));
        if (shown.empty())
            continue;
        if (layer.kind == LayerKind::video && media::videoFileExists(layer.videoURL))
            out.emplace_back(&layer, shown);
        if (!layer.children.empty() && (layer.kind == LayerKind::group || isPipZoom(layer)))
            collect(layer.children, shown, out);
    }
}

} // namespace

// Spans with start after end are dropped, and the rest are sorted and merged when they overlap or
// touch. Example: [2,4],[1,3],[6,5] becomes [1,4]. A video layer is then cut to its clip's scene
// range, and an empty or inverted range silences it.
Stretches shownStretches(const Layer& layer)
{
    if (layer.isHidden)
        return {};
    Stretches spans;
    if (layer.spans.empty()) {
        spans.emplace_back(-kForever, kForever);
    } else {
        for (const TimeSpan& span : layer.spans)
            if (span.start <= span.end)
                spans.emplace_back(span.start, span.end);
        std::sort(spans.begin(), spans.end());
        Stretches merged;
        for (const auto& s : spans) {
            if (!merged.empty() && s.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, s.second);
            else
                merged.push_back(s);
        }
        spans = std::move(merged);
    }
    if (layer.kind != LayerKind::video)
        return spans;
    const VideoClip& clip = layer.videoClip;
    if (!(clip.sceneStart < clip.sceneEnd))
        return {};
    return intersect(spans, {{clip.sceneStart, clip.sceneEnd}});
}

VideoSoundMixer::VideoSoundMixer() = default;
VideoSoundMixer::~VideoSoundMixer() = default;

void VideoSoundMixer::setScene(const TweenScene& scene)
{
    // The tree walk and the file checks run before the lock is taken, so mix is not held up by
    // them.
    std::vector<std::pair<const Layer*, Stretches>> found;
    collect(scene.layers, {{-kForever, kForever}}, found);
    std::lock_guard lock(m_mutex);
    std::vector<Voice> voices;
    voices.reserve(found.size());
    for (auto& [layer, heard] : found) {
        Voice voice;
        // A voice that has neither a reader nor the unreadable mark is rebuilt rather than moved.
        auto old = std::find_if(m_voices.begin(), m_voices.end(), [&](const Voice& v) {
            return v.layerID == layer->id && v.path == layer->videoURL && (v.reader || v.unreadable);
        });
        if (old != m_voices.end()) {
            voice = std::move(*old);
        } else {
            voice.layerID = layer->id;
            voice.path = layer->videoURL;
        }
        voice.clip = layer->videoClip;
        voice.videoDuration = layer->videoDuration;
        voice.heard = std::move(heard);
        voices.push_back(std::move(voice));
    }
    m_voices = std::move(voices);
}

void VideoSoundMixer::seek(double sceneTime)
{
    std::lock_guard lock(m_mutex);
    // A non-finite time falls back to 0. Clearing `reading` makes each reader restart at the new
    // place on the next mix.
    m_base = std::isfinite(sceneTime) ? sceneTime : 0.0;
    m_mixed = 0;
    for (Voice& voice : m_voices)
        voice.reading = false;
}

double VideoSoundMixer::position() const
{
    std::lock_guard lock(m_mutex);
    return m_base + double(m_mixed) / kSampleRate;
}

std::size_t VideoSoundMixer::voiceCount() const
{
    std::lock_guard lock(m_mutex);
    return m_voices.size();
}

std::size_t VideoSoundMixer::openReaderCount() const
{
    std::lock_guard lock(m_mutex);
    return std::size_t(
        std::count_if(m_voices.begin(), m_voices.end(), [](const Voice& v) { return v.reader != nullptr; }));
}

void VideoSoundMixer::mix(float* out, std::int64_t frames)
{
    if (frames <= 0)
        return;
    std::lock_guard lock(m_mutex);
    const double start = m_base + double(m_mixed) / kSampleRate;
    for (Voice& voice : m_voices)
        mixVoice(voice, out, frames, start);
    m_mixed += frames;
}

// A reader is opened once per voice. A failure is remembered, so the file is not retried while the
// voice lives.
bool VideoSoundMixer::readerReady(Voice& voice)
{
    if (voice.reader)
        return true;
    if (voice.unreadable)
        return false;
    auto reader = std::make_unique<media::AudioFileReader>();
    // A layer may name its file as a file:// reference, as the canvas reads it.
    if (!reader->open(media::localPathFromReference(voice.path))) {
        voice.unreadable = true; // no sound in the file (or it cannot be read): silent
        return false;
    }
    voice.reader = std::move(reader);
    voice.reading = false;
    return true;
}

void VideoSoundMixer::mixVoice(Voice& voice, float* out, std::int64_t frames, double start)
{
    const VideoClip& clip = voice.clip;
    // The part of the file the clip plays before it loops or freezes (none: it plays straight on).
    double section = -1;
    // The section exists only when the clip loops or freezes and the file length is known. It is
    // the trim length (or the scene range), capped by what the file holds after sourceStart.
    // Example: duration 10, sourceStart 7, scene range 5 give a section of 3.
    if (clip.endBehavior != VideoEndBehavior::end && voice.videoDuration > 0) {
        const double length =
            clip.sourceTrimLength ? *clip.sourceTrimLength : std::max(clip.sceneEnd - clip.sceneStart, 0.0);
        if (length >= 0)
            section = std::min(length, std::max(voice.videoDuration - clip.sourceStart, 0.0));
    }

    std::int64_t done = 0;
    // The buffer is split into runs over which the voice's state stays the same.
    while (done < frames) {
        const double t = start + double(done) / kSampleRate;
        // Where the voice is at t and until when that holds.
        bool audible = false;
        double source = 0;
        double until = kForever;
        // This finds the first stretch that has not ended by t.
        auto stretch =
            std::find_if(voice.heard.begin(), voice.heard.end(), [&](const auto& s) { return t <= s.second; });
        if (stretch == voice.heard.end()) {
            until = kForever;
        } else if (t < stretch->first) {
            until = stretch->first;
        } else {
            until = stretch->second;
            const double local = t - clip.sceneStart;
            if (section <= 0 || local < section) {
                audible = true;
                source = clip.sourceStart + local;
                if (section > 0)
                    until = std::min(until, clip.sceneStart + section);
            } else if (clip.endBehavior == VideoEndBehavior::loop) {
                // Example: with section 3 and local 7, phase = fmod(4,3) = 1, so the source is
                // sourceStart+1 and the run ends 2 s later.
                const double phase = std::fmod(local - section, section);
                audible = true;
                source = clip.sourceStart + phase;
                until = std::min(until, t + (section - phase));
            } // a frozen picture has no sound
        }
        std::int64_t n = frames - done;
        if (std::isfinite(until)) {
            // The run is rounded up to at least one frame, so the loop always advances.
            const double span = std::ceil((until - t) * kSampleRate);
            n = std::clamp<std::int64_t>(span > 0 ? std::int64_t(span) : 1, 1, frames - done);
        }
        if (audible && readerReady(voice)) {
            source = std::max(source, 0.0);
            // The reader jumps only when it is idle or its expected position is off by more than
            // kReaderSlack; otherwise it reads on without a gap.
            if (!voice.reading || std::abs(voice.nextSource - source) > kReaderSlack) {
                voice.reader->start(source);
                voice.reading = true;
                voice.nextSource = source;
            }
            m_scratch.resize(std::size_t(n) * kChannels);
            voice.reader->read(m_scratch.data(), n);
            float* target = out + done * kChannels;
            // Samples are added to what `out` already holds, so voices sum together.
            for (std::size_t i = 0; i < m_scratch.size(); ++i)
                target[i] += m_scratch[i];
            voice.nextSource += double(n) / kSampleRate;
        }
        done += n;
    }
}

} // namespace knt
