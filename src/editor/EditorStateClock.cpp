// The play clock and the music: the playhead, play and pause, the 60 Hz tick with its end-of-scene
// rule (once, loop, every scene in turn), the music bed and the video layers' sound following the
// playhead. The document doors and the history are in EditorState.cpp.

#include "editor/EditorState.h"

#include "editor/DocumentAudioController.h"
#include "model/PreferenceStore.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace knt {

namespace {

constexpr double kTick = 1.0 / 60.0;
constexpr double kTickMs = 1000.0 / 60.0;
constexpr std::int64_t kMaxCatchUpTicks = 30; // ticks one timer fire may run to catch up

double monotonicMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double clamp01(double v)
{
    if (!(v > 0))
        return 0;
    return v > 1 ? 1 : v;
}

} // namespace

double globalPlayheadTime(const TweenDocument& document, double playhead)
{
    return playhead + document.sceneStartTime(document.activeSceneIndex);
}

double audioFadeVolume(const TweenDocument& document, double globalTime)
{
    const double remaining = document.totalDuration() - globalTime;
    double factor = 0;
    if (remaining >= 1)
        factor = 1;
    else if (remaining > 0)
        factor = remaining;
    const double volume = document.audio ? document.audio->volume : 1.0;
    return factor * volume;
}

// ---- time and playback ----

void EditorState::setPlayhead(double seconds)
{
    if (!std::isfinite(seconds) || seconds == m_playhead)
        return;
    m_playhead = seconds;
    if (m_isPlaying && !m_inTick)
        videoSoundFollowsPlayhead(); // a seek while playing
    Q_EMIT playheadChanged(seconds);
}

double EditorState::globalPlayheadTime() const
{
    return knt::globalPlayheadTime(m_document, m_playhead);
}

void EditorState::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    stopClock();
    if (playing) {
        m_runningMode = playMode();
        startClock();
    }
    musicFollowsPlayState();
    Q_EMIT playStateChanged(playing);
}

void EditorState::togglePlay()
{
    if (m_isPlaying) {
        setPlaying(false);
        return;
    }
    if (m_playhead >= activeScene().duration - 0.0005)
        setPlayhead(0);
    setPlaying(true);
}

PlayMode EditorState::playMode() const
{
    return readPlayMode(m_prefs);
}

void EditorState::setPlayMode(PlayMode mode)
{
    const std::string raw(toRaw(mode));
    if (m_prefs.stringValue(editorprefs::playMode, "once") == raw && m_prefs.contains(editorprefs::playMode))
        return;
    m_prefs.setValue(editorprefs::playMode, raw);
    Q_EMIT playModeChanged(mode);
}

void EditorState::stepFrame(int frames)
{
    const TweenScene& scene = activeScene();
    const double dt = double(frames) / double(std::max<std::int64_t>(scene.fps, 1));
    setPlayhead(std::max(std::min(m_playhead + dt, scene.duration), 0.0));
}

void EditorState::startClock()
{
    if (!m_playTimer) {
        m_playTimer = new QTimer(this);
        m_playTimer->setSingleShot(true);
        m_playTimer->setTimerType(Qt::PreciseTimer);
        connect(m_playTimer, &QTimer::timeout, this, &EditorState::onTimer);
    }
    m_clockStartMs = monotonicMs();
    m_clockTicks = 0;
    scheduleTick();
}

void EditorState::stopClock()
{
    // Stopped, never deleted: the end of a scene stops the clock from inside the timer's own signal.
    if (m_playTimer)
        m_playTimer->stop();
}

bool EditorState::hasPlayTimer() const
{
    return m_playTimer && m_playTimer->isActive();
}

void EditorState::scheduleTick()
{
    // Aim at start + k/60 s from one base, so rounding to whole milliseconds never accumulates.
    const double target = m_clockStartMs + double(m_clockTicks + 1) * kTickMs;
    const double delay = std::max(0.0, target - monotonicMs());
    m_playTimer->start(int(std::lround(delay)));
}

void EditorState::onTimer()
{
    if (!m_isPlaying || !m_playTimer)
        return;
    // Every tick that is due by now runs, one 1/60 s step each, so the playhead keeps to the wall
    // clock when the main thread was held up (a slow paint, a busy machine). After a long stall
    // (half a second and more: a suspended machine, a modal loop) the count starts again from now
    // rather than racing through the time lost.
    const double now = monotonicMs();
    std::int64_t due = std::int64_t(std::floor((now - m_clockStartMs) / kTickMs));
    if (due <= m_clockTicks)
        due = m_clockTicks + 1; // woken a little early: still one step
    if (due - m_clockTicks > kMaxCatchUpTicks) {
        m_clockStartMs = now - double(m_clockTicks + 1) * kTickMs;
        due = m_clockTicks + 1;
    }
    while (m_clockTicks < due && m_isPlaying) {
        ++m_clockTicks;
        tick();
    }
    if (m_isPlaying && m_playTimer)
        scheduleTick();
}

void EditorState::tick()
{
    if (!m_isPlaying)
        return; // a tick that arrives after a pause does nothing
    m_inTick = true;
    struct TickEnds {
        bool& flag;
        ~TickEnds() { flag = false; }
    } tickEnds{m_inTick};
    const double next = m_playhead + kTick;
    const TweenScene& scene = activeScene();
    if (scene.duration > next) {
        setPlayhead(next);
        m_audio->keepVideoSoundAt(m_playhead);
    } else {
        const std::int64_t index = activeSceneIndex();
        const std::int64_t count = std::int64_t(m_document.scenes.size());
        switch (m_runningMode) {
        case PlayMode::loop:
            setPlayhead(0);
            if (m_audio->isLoaded())
                m_audio->play(m_document.sceneStartTime(index));
            videoSoundFollowsPlayhead();
            break;
        case PlayMode::allScenes:
            if (index < count - 1) {
                setPlayhead(0);
                switchSceneNoStep(index + 1);
                break;
            }
            [[fallthrough]];
        case PlayMode::once:
            setPlayhead(scene.duration);
            setPlaying(false);
            break;
        }
    }
    applyMusicVolume();
}

void EditorState::tearDownAudioAndPlayback()
{
    stopClock();
    if (m_isPlaying) {
        m_isPlaying = false;
        Q_EMIT playStateChanged(false);
    }
    if (m_audio) {
        m_audio->stopVideoSound();
        m_audio->unload();
    }
}

// ---- music ----

void EditorState::setMusicResolver(MusicResolver resolver)
{
    m_musicResolver = std::move(resolver);
}

void EditorState::syncDocumentAudio()
{
    m_syncedAudio = m_document.audio;
    if (!m_document.audio) {
        m_audio->unload();
        return;
    }
    std::optional<std::string> path;
    if (m_musicResolver)
        path = m_musicResolver(*m_document.audio);
    else if (!m_document.audio->urlString.empty())
        path = m_document.audio->urlString;
    if (!path) {
        m_audio->unload();
        return;
    }
    if (m_audio->load(*path))
        applyMusicVolume();
}

void EditorState::applyMusicVolume()
{
    if (m_audio->isLoaded())
        m_audio->setVolume(clamp01(audioFadeVolume(m_document, globalPlayheadTime())));
}

void EditorState::musicFollowsPlayState()
{
    if (!m_isPlaying) {
        m_audio->pause();
        m_audio->stopVideoSound();
        return;
    }
    applyMusicVolume();
    m_audio->startPlayback(globalPlayheadTime(), activeScene(), std::max(m_playhead, 0.0));
}

void EditorState::musicFollowsScene()
{
    applyMusicVolume();
    if (m_isPlaying) {
        m_audio->play(globalPlayheadTime());
        videoSoundFollowsPlayhead();
    } else {
        m_audio->seek(globalPlayheadTime());
    }
}

void EditorState::videoSoundFollowsPlayhead()
{
    m_audio->playVideoSound(activeScene(), std::max(m_playhead, 0.0));
}

} // namespace knt
