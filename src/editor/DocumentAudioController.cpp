#include "editor/DocumentAudioController.h"

#include "editor/SoundDrift.h"
#include "render/media/AudioFileReader.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace knt {

DocumentAudioController::DocumentAudioController(std::unique_ptr<AudioOutput> output, QObject* parent)
    : QObject(parent)
    , m_output(output ? std::move(output) : makeDefaultAudioOutput())
    , m_now([] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); })
{
    // The output plays at full level; the music's volume is applied where the two sounds are mixed.
    m_output->setVolume(1.0f);
    m_output->setSource([this](float* out, std::int64_t frames) { return pull(out, frames); });
}

DocumentAudioController::~DocumentAudioController()
{
    m_musicPlaying = false;
    m_videoPlaying = false;
    m_videoWanted = false;
    m_output->pause();
    m_output->setVolume(0);
    m_output->flush();
    m_output->setSource({});
}

void DocumentAudioController::setMusicPlaying(bool playing)
{
    m_musicPlaying = playing;
    followPlayState();
}

void DocumentAudioController::followPlayState()
{
    if (m_starting)
        return;
    const bool wanted = m_musicPlaying || m_videoPlaying;
    if (wanted && !m_output->isPlaying())
        m_output->play();
    else if (!wanted && m_output->isPlaying())
        m_output->pause();
}

void DocumentAudioController::forget()
{
    if (m_loadedPath) {
        m_musicPlaying = false;
        if (!m_videoPlaying) {
            m_output->pause();
            m_output->flush();
        }
    }
    {
        std::lock_guard lock(m_readerMutex);
        m_reader.reset();
    }
    m_loadedPath.reset();
    m_duration = 0;
    m_base = 0;
    m_consumed = 0;
    m_endPending = false;
    m_gain = 0.0f;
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
        m_gain = 1.0f; // a new player starts at full volume; the caller sets it next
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
    if (!m_loadedPath || !m_musicPlaying)
        return;
    setMusicPlaying(false);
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
    if (!m_musicPlaying) {
        setMusicPlaying(true);
        Q_EMIT playingChanged(true);
    }
}

void DocumentAudioController::seek(double time)
{
    if (!m_loadedPath)
        return;
    double t = std::isnan(time) ? 0.0 : std::max(std::min(time, m_duration), 0.0);
    const bool wasPlaying = m_musicPlaying;
    positionAt(t);
    if (!(wasPlaying && t < m_duration))
        pause();
}

void DocumentAudioController::setVolume(double volume)
{
    if (!m_loadedPath)
        return;
    const double v = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    m_gain = float(v);
}

double DocumentAudioController::volume() const
{
    return m_gain;
}

bool DocumentAudioController::isPlaying() const
{
    return m_loadedPath && m_musicPlaying;
}

double DocumentAudioController::currentTime() const
{
    if (!m_loadedPath)
        return 0;
    const double t = m_base + double(m_consumed.load()) / AudioOutput::kSampleRate - heldSeconds();
    return std::clamp(t, 0.0, m_duration);
}

double DocumentAudioController::heldSeconds() const
{
    return double(m_output->queuedFrames()) / AudioOutput::kSampleRate;
}

void DocumentAudioController::startPlayback(double musicTime, const TweenScene& scene, double sceneTime)
{
    m_starting = true;
    m_output->pause();
    play(musicTime);
    playVideoSound(scene, sceneTime);
    m_starting = false;
    followPlayState();
}

void DocumentAudioController::positionAt(double time)
{
    // A running stream keeps running and the video sound with it: the music jumps in what the
    // output takes next, ahead by what the device holds. A stream standing still drops what it holds.
    double start = time;
    if (m_output->isPlaying())
        start = std::min(SoundDrift::landing(time, heldSeconds()), m_duration);
    else
        m_output->flush();
    std::lock_guard lock(m_readerMutex);
    m_base = start;
    m_consumed = 0;
    m_endPending = false;
    if (!m_reader) {
        m_reader = std::make_unique<media::AudioFileReader>();
        if (!m_reader->open(*m_loadedPath)) {
            m_reader.reset(); // gone since it was loaded: plays silence and ends at once
            return;
        }
    }
    m_reader->start(start);
}

std::int64_t DocumentAudioController::pull(float* out, std::int64_t frames)
{
    if (frames <= 0)
        return 0;
    const bool music = m_musicPlaying;
    const bool video = m_videoPlaying;
    std::int64_t got = frames;
    bool ended = false;
    {
        std::lock_guard lock(m_readerMutex);
        if (music && m_reader) {
            got = m_reader->read(out, frames);
            const float gain = m_gain;
            if (gain != 1.0f)
                for (std::int64_t i = 0; i < frames * AudioOutput::kChannels; ++i)
                    out[i] *= gain;
        } else {
            std::fill(out, out + frames * AudioOutput::kChannels, 0.0f);
            if (music)
                got = 0;
        }
        if (music) {
            m_consumed += got;
            if (got < frames && !m_endPending) {
                m_endPending = true;
                ended = true;
            }
        }
    }
    if (video)
        m_video.mix(out, frames);
    // The end of the music pauses it, on the controller's thread.
    if (ended)
        QMetaObject::invokeMethod(
            this, [this] { reachedEnd(); }, Qt::QueuedConnection);
    // Fewer frames than asked tell the output that the sound has ended: only when nothing but the
    // music plays.
    return video ? frames : got;
}

void DocumentAudioController::reachedEnd()
{
    if (m_endPending)
        pause();
}

// ---- the video layers' sound ----

double DocumentAudioController::videoSoundTime() const
{
    return m_video.position() - heldSeconds();
}

void DocumentAudioController::moveVideoSound(double sceneTime)
{
    // As the music in positionAt(): a running stream keeps running, the music untouched.
    if (m_output->isPlaying()) {
        m_video.seek(SoundDrift::landing(sceneTime, heldSeconds()));
    } else {
        m_output->flush();
        m_video.seek(sceneTime);
    }
    m_videoMovedAt = m_now();
}

void DocumentAudioController::playVideoSound(const TweenScene& scene, double sceneTime)
{
    m_video.setScene(scene);
    moveVideoSound(sceneTime);
    m_videoWanted = true;
    // A scene without a video layer to hear leaves the output to the music.
    m_videoPlaying = m_video.voiceCount() > 0;
    followPlayState();
}

void DocumentAudioController::updateVideoSound(const TweenScene& scene, double sceneTime)
{
    if (!m_videoWanted)
        return;
    m_video.setScene(scene);
    if (!m_videoPlaying && m_video.voiceCount() > 0)
        playVideoSound(scene, sceneTime);
}

bool DocumentAudioController::keepVideoSoundAt(double sceneTime)
{
    if (!m_videoPlaying)
        return false;
    if (!SoundDrift::videoMoves(videoSoundTime(), sceneTime, m_now() - m_videoMovedAt))
        return false;
    moveVideoSound(sceneTime);
    return true;
}

void DocumentAudioController::stopVideoSound()
{
    m_videoWanted = false;
    if (!m_videoPlaying)
        return;
    m_videoPlaying = false;
    followPlayState();
    if (!m_musicPlaying)
        m_output->flush();
}

} // namespace knt
