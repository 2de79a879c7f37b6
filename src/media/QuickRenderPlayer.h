#pragma once

// The quick render's movie player: the pictures in a 16:9 area, the sound through the editor's
// audio output, a play/pause button and a scrubber. The movie loops: at its end it starts again
// from the beginning without pausing. Without an audio device (or without a sound track) it plays
// in silence; nothing is reported.

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <mutex>
#include <string>

class QLabel;
class QSlider;
class QToolButton;

namespace knt {

class AudioOutput;

namespace media {
class AudioFileReader;
class VideoDecoder;
} // namespace media

class QuickRenderPlayer : public QWidget {
    Q_OBJECT
public:
    explicit QuickRenderPlayer(QWidget* parent = nullptr);
    ~QuickRenderPlayer() override;

    // Opens the movie and plays it from the start.
    void setMovie(const std::string& path);
    // Stops playing and lets go of the movie and the audio output.
    void unload();

    void play();
    void pause();
    bool isPlaying() const { return m_playing; }
    // Jumps to `seconds` (wrapped into the movie's length); the sound follows.
    void seek(double seconds);

    // Seconds into the movie shown now.
    double position() const;
    double duration() const { return m_duration; }
    bool hasAudio() const { return m_hasAudio; }
    bool isLoaded() const { return bool(m_decoder); }
    // The picture on show (null before the first frame).
    const QImage& frame() const { return m_frame; }

    QToolButton* playButton() const { return m_playButton; }
    QSlider* scrubber() const { return m_scrubber; }
    QLabel* timeLabel() const { return m_time; }

    // Moves the picture, the scrubber and the time on to the clock's position, starting again from
    // the beginning past the end (the timer calls it; tests may too).
    void tick();

    // Scrubber steps per second.
    static constexpr int kScrubberScale = 1000;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showAt(double seconds);
    void restartAudioAt(double seconds);
    void updateControls();
    std::int64_t pullAudio(float* out, std::int64_t frames);

    class Surface;
    Surface* m_surface = nullptr;
    QToolButton* m_playButton = nullptr;
    QSlider* m_scrubber = nullptr;
    QLabel* m_time = nullptr;

    std::unique_ptr<media::VideoDecoder> m_decoder;
    std::unique_ptr<AudioOutput> m_audio;
    std::mutex m_readerMutex; // the output may pull on a thread of its own
    std::unique_ptr<media::AudioFileReader> m_reader;
    bool m_hasAudio = false;

    QImage m_frame;
    QTimer m_timer;
    QElapsedTimer m_clock; // running while playing
    double m_base = 0;     // position when the clock was (re)started
    double m_shown = 0;
    double m_duration = 0;
    bool m_playing = false;
    bool m_scrubbing = false;
    bool m_playAfterScrub = false;
};

} // namespace knt
