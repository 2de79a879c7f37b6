#include "editor/DocumentAudioController.h"

#include "render/media/AudioFileReader.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace knt {

DocumentAudioController::DocumentAudioController(std::unique_ptr<AudioOutput> output, QObject* parent)
    : QObject(parent), m_output(output ? std::move(output) : makeDefaultAudioOutput())
{
    m_output->setSource([this](float* out, std::int64_t frames) { return pull(out, frames); });
}

DocumentAudioController::~DocumentAudioController()
{
    silence();
    m_output->setSource({});
}

void DocumentAudioController::silence()
{
    m_output->pause();
    m_output->setVolume(0);
    m_output->flush();
}

void DocumentAudioController::forget()
{
    if (m_loadedPath)
        silence();
    {
        std::lock_guard lock(m_readerMutex);
        m_reader.reset();
    }
    m_loadedPath.reset();
    m_duration = 0;
    m_base = 0;
    m_consumed = 0;
    m_endPending = false;
}

bool DocumentAudioController::load(const std::string& path)
{
    if (m_loadedPath && *m_loadedPath == path)
        return true;
    const bool wasPlaying = isPlaying();
    // The old music stops even when the new file then fails.
    forget();

    const std::optional<double> length = media::probeAudioDuration(path);
    if (length && !std::isnan(*length) && *length >= 0) {
        m_loadedPath = path;
        m_duration = *length;
        m_output->setVolume(1.0f); // a new player starts at full volume; the caller sets it next
    }
    Q_EMIT loadedChanged();
    if (wasPlaying)
        Q_EMIT playingChanged(false);
    return isLoaded();
}

void DocumentAudioController::unload()
{
    if (!m_loadedPath)
        return;
    const bool wasPlaying = isPlaying();
    forget();
    Q_EMIT loadedChanged();
    if (wasPlaying)
        Q_EMIT playingChanged(false);
}

void DocumentAudioController::pause()
{
    if (!m_loadedPath || !m_output->isPlaying())
        return;
    m_output->pause();
    Q_EMIT playingChanged(false);
}

void DocumentAudioController::play(double time)
{
    if (!m_loadedPath)
        return;
    double t = time < m_duration - 0.01 ? time : m_duration - 0.01;
    t = t >= 0 ? t : 0;
    if (!(t < m_duration)) {
        pause();
        return;
    }
    positionAt(t);
    if (!m_output->isPlaying()) {
        m_output->play();
        Q_EMIT playingChanged(true);
    }
}

void DocumentAudioController::seek(double time)
{
    if (!m_loadedPath)
        return;
    double t = std::isnan(time) ? 0.0 : std::max(std::min(time, m_duration), 0.0);
    const bool wasPlaying = m_output->isPlaying();
    positionAt(t);
    if (!(wasPlaying && t < m_duration))
        pause();
}

void DocumentAudioController::setVolume(double volume)
{
    if (!m_loadedPath)
        return;
    const double v = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    m_output->setVolume(float(v));
}

double DocumentAudioController::volume() const
{
    return m_output->volume();
}

bool DocumentAudioController::isPlaying() const
{
    return m_loadedPath && m_output->isPlaying();
}

double DocumentAudioController::currentTime() const
{
    if (!m_loadedPath)
        return 0;
    const double t = m_base + double(m_consumed.load()) / AudioOutput::kSampleRate;
    return std::min(t, m_duration);
}

void DocumentAudioController::positionAt(double time)
{
    m_output->flush();
    std::lock_guard lock(m_readerMutex);
    m_base = time;
    m_consumed = 0;
    m_endPending = false;
    if (!m_reader) {
        m_reader = std::make_unique<media::AudioFileReader>();
        if (!m_reader->open(*m_loadedPath)) {
            m_reader.reset(); // gone since it was loaded: plays silence and ends at once
            return;
        }
    }
    m_reader->start(time);
}

std::int64_t DocumentAudioController::pull(float* out, std::int64_t frames)
{
    if (frames <= 0)
        return 0;
    std::int64_t got = 0;
    {
        std::lock_guard lock(m_readerMutex);
        if (m_reader)
            got = m_reader->read(out, frames);
        else
            std::fill(out, out + frames * AudioOutput::kChannels, 0.0f);
        m_consumed += got;
        if (got < frames && !m_endPending)
            m_endPending = true;
        else
            return got;
    }
    // The end of the file pauses, on the controller's thread.
    QMetaObject::invokeMethod(
        this, [this] { reachedEnd(); }, Qt::QueuedConnection);
    return got;
}

void DocumentAudioController::reachedEnd()
{
    if (m_endPending)
        pause();
}

} // namespace knt
