#include "export/cpu/ExportFrameReader.h"

#include "render/media/BlackKey.h"
#include "render/media/FfmpegOpen.h"
#include "render/media/VideoFrameView.h"

#include <algorithm>
#include <cmath>

namespace knt::cpu {

namespace {

constexpr double kTimeEpsilon = 1e-6;
// How far past a frame's end the reader asks for the next one: well inside the next frame.
constexpr double kStepNudge = 1e-4;

double frameEnd(const media::VideoFrame& f)
{
    return f.time + std::max(f.duration, 0.0);
}

std::int64_t frameBytes(const media::VideoFrame& f)
{
    return std::int64_t(f.image.sizeInBytes());
}

// A time within kTimeEpsilon of a frame's start belongs to that frame, not to the one before.
bool shows(const media::VideoFrame& f, double t)
{
    return f.time <= t + kTimeEpsilon && t + kTimeEpsilon < frameEnd(f);
}

} // namespace

// ---- SequentialFrameReader ---------------------------------------------------------------------

SequentialFrameReader::SequentialFrameReader(std::string path, double tolerance, std::int64_t keptBytes)
    : m_path(std::move(path)), m_tolerance(tolerance), m_keptLimit(keptBytes), m_decoder(m_path)
{ }

std::optional<media::VideoFrame> SequentialFrameReader::fromKept(double t) const
{
    if (m_kept.empty() || t + kTimeEpsilon < m_kept.front().time || !(t + kTimeEpsilon < frameEnd(m_kept.back())))
        return std::nullopt;
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it)
        if (it->time <= t + kTimeEpsilon)
            return shows(*it, t) ? std::optional(*it) : std::nullopt;
    return std::nullopt;
}

void SequentialFrameReader::keep(const media::VideoFrame& frame)
{
    m_kept.push_back(frame);
    m_keptBytes += frameBytes(frame);
    while (m_kept.size() > 2 && m_keptBytes > m_keptLimit) {
        m_keptBytes -= frameBytes(m_kept.front());
        m_kept.pop_front();
    }
}

std::optional<media::VideoFrame> SequentialFrameReader::frameAt(double seconds)
{
    const double t = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    std::lock_guard lock(m_mutex);
    if (auto kept = fromKept(t))
        return kept;

    // Just ahead of the newest frame: step forward one frame at a time, keeping each, so requests
    // that arrive later for the frames in between find them.
    if (!m_kept.empty() && t + kTimeEpsilon >= frameEnd(m_kept.back()) && t - frameEnd(m_kept.back()) <= kStepLimit &&
        m_kept.back().duration > 0) {
        for (;;) {
            const media::VideoFrame& last = m_kept.back();
            const auto next = m_decoder.frameAt(frameEnd(last) + kStepNudge, 0, 0);
            if (!next || next->time <= last.time + kTimeEpsilon || !(next->duration > 0))
                break; // the end of the movie, or frames that do not follow on: ask directly
            keep(*next);
            if (auto kept = fromKept(t))
                return kept;
            if (t + kTimeEpsilon < next->time)
                break; // a gap in the stream: the tolerance decides
        }
    }

    auto frame = m_decoder.frameAt(t, m_tolerance, m_tolerance);
    if (!frame)
        return std::nullopt;
    const bool follows = !m_kept.empty() && std::abs(frame->time - frameEnd(m_kept.back())) <= kTimeEpsilon * 10;
    const bool same = !m_kept.empty() && std::abs(frame->time - m_kept.back().time) <= kTimeEpsilon;
    if (!follows && !same) {
        m_kept.clear();
        m_keptBytes = 0;
    }
    if (!same)
        keep(*frame);
    return frame;
}

int SequentialFrameReader::seekCount() const
{
    std::lock_guard lock(m_mutex);
    return m_decoder.seekCount();
}

std::int64_t SequentialFrameReader::decodedFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_decoder.decodedFrameCount();
}

// ---- ExportFrameReader -------------------------------------------------------------------------

ExportFrameReader::ExportFrameReader(double tolerance) : m_tolerance(tolerance)
{ }

ExportFrameReader::~ExportFrameReader() = default;

std::shared_ptr<ExportFrameReader::Stream> ExportFrameReader::streamFor(const std::string& key, const std::string& path)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_readers.begin(), m_readers.end(), [&](const Entry& e) { return e.key == key; });
    if (it != m_readers.end()) {
        m_readers.splice(m_readers.begin(), m_readers, it);
        return m_readers.front().stream;
    }
    m_readers.push_front(Entry{key, std::make_shared<Stream>(path, m_tolerance)});
    auto stream = m_readers.front().stream;
    // Close idle readers beyond the bound, least recently used first (one in use stays open).
    for (auto r = m_readers.end(); m_readers.size() > kMaxReaders && r != m_readers.begin();) {
        --r;
        if (r->stream.use_count() == 1)
            r = m_readers.erase(r);
    }
    return stream;
}

QImage ExportFrameReader::frameFor(const Layer& layer, double sourceTime)
{
    const std::string path = media::localPathFromReference(layer.videoURL);
    if (path.empty() || !media::videoFileExists(path))
        return {};
    const auto stream = streamFor(layer.id.toString() + "|" + path, path);
    const auto frame = stream->reader.frameAt(sourceTime);
    if (!frame || frame->image.isNull())
        return {};
    const media::KeySettings settings = media::layerKeySettings(layer);
    if (!settings.active())
        return frame->image;
    {
        std::lock_guard lock(stream->keyedMutex);
        if (!stream->keyed.isNull() && stream->keyedTime == frame->time && stream->keyedSettings == settings)
            return stream->keyed;
    }
    QImage keyed = media::keyVideoFrame(frame->image, path, settings);
    std::lock_guard lock(stream->keyedMutex);
    stream->keyedTime = frame->time;
    stream->keyedSettings = settings;
    stream->keyed = keyed;
    return keyed;
}

ExportFrameReader::Stats ExportFrameReader::stats() const
{
    std::lock_guard lock(m_mutex);
    Stats s;
    for (const Entry& e : m_readers) {
        ++s.readers;
        s.seeks += e.stream->reader.seekCount();
        s.decoded += e.stream->reader.decodedFrameCount();
    }
    return s;
}

} // namespace knt::cpu
