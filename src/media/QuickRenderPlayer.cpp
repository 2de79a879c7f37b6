/*
 * A looping movie player widget with a picture surface, a play button, a scrubber and a time
 * label. Playback time is `m_base` plus the elapsed `m_clock`, and a precise timer calls `tick`,
 * which asks the decoder for the frame at that time. The sound track, when the file has one, is
 * pulled by an audio output through `pullAudio`; `m_readerMutex` guards `m_reader` between that
 * pull and `unload` or a restart. `setMovie` unloads the previous movie, opens the new one and
 * starts playing from 0.
 */
#include "media/QuickRenderPlayer.h"

#include "editor/AudioOutput.h"
#include "render/media/AudioFileReader.h"
#include "render/media/VideoDecoder.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

QRect sixteenByNine(const QRect& r)
{
    // This centres the largest 16:9 rectangle that fits. Example: 800×600 gives 800×450 at y
    // offset 75.
    const QSize s = QSize(16, 9).scaled(r.size(), Qt::KeepAspectRatio);
    return QRect(r.x() + (r.width() - s.width()) / 2, r.y() + (r.height() - s.height()) / 2, s.width(), s.height());
}

QString clockText(double seconds)
{
    // The small epsilon keeps floating error from dropping a tenth. Example: 75.36 s is 753
    // tenths, shown as "1:15.3".
    const int tenths = int(std::floor(std::max(seconds, 0.0) * 10 + 1e-6));
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600)
        .arg((tenths / 10) % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

// A click on the groove moves the knob there at once (and the drag goes on from there), instead of
// stepping toward the click.
class ScrubSlider final : public QSlider {
public:
    ScrubSlider() : QSlider(Qt::Horizontal) { }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && maximum() > minimum()) {
            QStyleOptionSlider option;
            initStyleOption(&option);
            const QRect knob = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
            if (!knob.contains(event->position().toPoint())) {
                const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
                // `span` is how far the knob can travel. Subtracting half the knob width centres
                // the knob on the click, and `max(span, 1)` keeps the span positive.
                const int span = groove.width() - knob.width();
                const int x = int(event->position().x()) - groove.x() - knob.width() / 2;
                setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x, std::max(span, 1)));
            }
        }
        // The base handler still runs, so the press starts a drag from the new position.
        QSlider::mousePressEvent(event);
    }
};

} // namespace

// The picture, fitted into a 16:9 area on black.
class QuickRenderPlayer::Surface : public QWidget {
public:
    explicit Surface(QuickRenderPlayer& player) : m_player(player) { setMinimumSize(480, 270); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect area = sixteenByNine(rect());
        QPainterPath clip;
        clip.addRoundedRect(QRectF(area), 6, 6);
        p.setClipPath(clip);
        p.fillRect(area, Qt::black);
        const QImage& frame = m_player.frame();
        if (frame.isNull())
            return;
        // The frame keeps its aspect ratio and is centred inside the 16:9 area, so any remaining
        // margins show black.
        const QSizeF fitted = QSizeF(frame.size()).scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
        const QRectF target(
            QPointF(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2),
            fitted);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, frame);
    }
    void mousePressEvent(QMouseEvent*) override
    {
        // A click on the picture plays or pauses, as in most players.
        m_player.isPlaying() ? m_player.pause() : m_player.play();
    }

private:
    QuickRenderPlayer& m_player;
};

QuickRenderPlayer::QuickRenderPlayer(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(6);
    m_surface = new Surface(*this);
    root->addWidget(m_surface, 1);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    m_playButton = new QToolButton;
    m_playButton->setAutoRaise(true);
    m_playButton->setIconSize(QSize(18, 18));
    m_playButton->setFocusPolicy(Qt::NoFocus);
    connect(m_playButton, &QToolButton::clicked, this, [this] { m_playing ? pause() : play(); });
    m_scrubber = new ScrubSlider;
    m_scrubber->setFocusPolicy(Qt::NoFocus);
    m_scrubber->setAccessibleName(QStringLiteral("Position"));
    // A press remembers whether the player was playing and pauses. The release seeks to the final
    // value and resumes only in that case.
    connect(m_scrubber, &QSlider::sliderPressed, this, [this] {
        m_scrubbing = true;
        m_playAfterScrub = m_playing;
        pause();
    });
    // Only the user moves it: the player's own updates are silent.
    connect(m_scrubber, &QSlider::valueChanged, this, [this](int value) { seek(double(value) / kScrubberScale); });
    connect(m_scrubber, &QSlider::sliderReleased, this, [this] {
        m_scrubbing = false;
        seek(double(m_scrubber->value()) / kScrubberScale);
        if (m_playAfterScrub)
            play();
    });
    m_time = new QLabel;
    m_time->setTextFormat(Qt::PlainText);
    QFont mono = m_time->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    m_time->setFont(mono);
    controls->addWidget(m_playButton);
    controls->addWidget(m_scrubber, 1);
    controls->addWidget(m_time);
    root->addLayout(controls);

    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &QuickRenderPlayer::tick);
    updateControls();
}

QuickRenderPlayer::~QuickRenderPlayer()
{
    unload();
}

// The timer stops and the output is paused with its source cleared before the reader is destroyed
// under the lock, so no pull reaches a reader that is gone.
void QuickRenderPlayer::unload()
{
    m_timer.stop();
    m_playing = false;
    if (m_audio) {
        m_audio->pause();
        m_audio->setSource({});
    }
    m_audio.reset();
    {
        std::lock_guard lock(m_readerMutex);
        m_reader.reset();
    }
    m_decoder.reset();
    m_hasAudio = false;
    m_duration = 0;
    m_base = m_shown = 0;
    updateControls();
}

void QuickRenderPlayer::setMovie(const std::string& path)
{
    unload();
    m_decoder = std::make_unique<media::VideoDecoder>(path);
    // If the file fails to open, the duration is 0. The scrubber is then disabled and `showAt`
    // always shows time 0.
    m_duration = m_decoder->open() ? m_decoder->duration() : 0;
    const double rate = m_decoder->frameRate();
    // The tick interval follows the frame rate, clamped to 8–40 ms. Example: 30 fps gives 33 ms,
    // 200 fps gives 8 ms, and an unknown rate gives 33 ms.
    m_timer.setInterval(rate > 0 ? std::clamp(int(1000 / rate), 8, 40) : 33);

    // The sound track, when there is one, through an output of its own (the music bed keeps its).
    auto reader = std::make_unique<media::AudioFileReader>();
    // The reader is stored only after it opens successfully. A file without sound leaves `m_audio`
    // null, and playback then runs on the clock alone.
    if (reader->open(path)) {
        {
            std::lock_guard lock(m_readerMutex);
            m_reader = std::move(reader);
        }
        m_hasAudio = true;
        m_audio = makeDefaultAudioOutput();
        m_audio->setSource([this](float* out, std::int64_t frames) { return pullAudio(out, frames); });
    }
    // The range is in scrubber units and is rounded. A zero duration gives the range 0–0.
    m_scrubber->setRange(0, std::max(0, int(std::lround(m_duration * kScrubberScale))));
    showAt(0);
    play();
}

std::int64_t QuickRenderPlayer::pullAudio(float* out, std::int64_t frames)
{
    std::lock_guard lock(m_readerMutex);
    if (!m_reader) {
        // With no reader, every channel of the requested frames is filled with silence.
        std::fill_n(out, std::size_t(frames) * AudioOutput::kChannels, 0.0f);
        return frames;
    }
    // Past the sound's end the output gets silence until the loop starts the sound again.
    m_reader->read(out, frames);
    return frames;
}

void QuickRenderPlayer::restartAudioAt(double seconds)
{
    if (!m_audio)
        return;
    {
        std::lock_guard lock(m_readerMutex);
        if (m_reader)
            m_reader->start(seconds);
    }
    // Flushing drops samples already buffered, so sound from the old position does not play after
    // the jump.
    m_audio->flush();
}

double QuickRenderPlayer::position() const
{
    return m_shown;
}

void QuickRenderPlayer::play()
{
    if (m_playing || !m_decoder)
        return;
    m_playing = true;
    // The clock restarts at the position now shown, so resuming continues from where the player
    // paused or seeked.
    m_base = m_shown;
    m_clock.start();
    restartAudioAt(m_base);
    if (m_audio)
        m_audio->play();
    m_timer.start();
    updateControls();
}

void QuickRenderPlayer::pause()
{
    if (!m_playing)
        return;
    // Ticking before stopping stores the elapsed time in `m_shown`, so a pause freezes at the
    // current frame rather than the last timed one.
    tick();
    m_playing = false;
    m_timer.stop();
    if (m_audio)
        m_audio->pause();
    updateControls();
}

void QuickRenderPlayer::seek(double seconds)
{
    if (!m_decoder)
        return;
    showAt(seconds);
    // While paused a seek only changes the frame shown. While playing, the clock and sound are
    // also rebased.
    if (m_playing) {
        m_base = m_shown;
        m_clock.start();
        restartAudioAt(m_base);
    }
}

void QuickRenderPlayer::tick()
{
    if (!m_playing || !m_decoder)
        return;
    const double t = m_base + m_clock.nsecsElapsed() / 1e9;
    // `showAt` wraps the time with `fmod`. Example: duration 10 and t 10.03 shows 0.03, and the
    // clock and sound then restart from 0.03.
    if (m_duration > 0 && t >= m_duration) {
        // The end: from the start again, without a pause.
        showAt(t);
        m_base = m_shown;
        m_clock.start();
        restartAudioAt(m_base);
        return;
    }
    showAt(t);
}

void QuickRenderPlayer::showAt(double seconds)
{
    // A NaN, infinite or negative time becomes 0, and the time is then wrapped into [0, duration).
    // With no duration the time is always 0.
    double t = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    if (m_duration > 0)
        t = std::fmod(t, m_duration);
    else
        t = 0;
    if (m_decoder) {
        // If no frame comes back, the previous frame stays on screen.
        if (auto frame = m_decoder->frameAt(t, 0.5, 0.5))
            m_frame = frame->image;
    }
    m_shown = t;
    updateControls();
    m_surface->update();
}

void QuickRenderPlayer::updateControls()
{
    m_playButton->setIcon(
        QIcon::fromTheme(m_playing ? QStringLiteral("media-playback-pause") : QStringLiteral("media-playback-start")));
    const QString help = m_playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    m_playButton->setToolTip(help);
    m_playButton->setAccessibleName(help);
    m_playButton->setEnabled(bool(m_decoder));
    m_scrubber->setEnabled(bool(m_decoder) && m_duration > 0);
    if (!m_scrubbing) {
        // Blocking signals keeps this update from calling `seek` through `valueChanged`. The
        // update is skipped entirely while the user drags, so the knob is not pulled away from
        // under the mouse.
        const QSignalBlocker block(m_scrubber);
        m_scrubber->setValue(int(std::lround(m_shown * kScrubberScale)));
    }
    m_time->setText(clockText(m_shown) + QStringLiteral(" / ") + clockText(m_duration));
}

void QuickRenderPlayer::keyPressEvent(QKeyEvent* event)
{
    // Space toggles playback only when a movie is loaded. Other keys go to the base class.
    if (event->key() == Qt::Key_Space && m_decoder) {
        m_playing ? pause() : play();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace knt
