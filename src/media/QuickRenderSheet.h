#pragma once

// The quick-render sheet: preview and progress while rendering, the movie playing in a loop when
// ready, the failure otherwise.

#include "media/QuickRender.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

class QLabel;
class QProgressBar;
class QStackedWidget;

namespace knt {

namespace media {
class VideoDecoder;
}

// Plays a movie's pictures in a loop, from its start again at its end.
class LoopingMoviePlayer : public QWidget {
    Q_OBJECT
public:
    explicit LoopingMoviePlayer(QWidget* parent = nullptr);
    ~LoopingMoviePlayer() override;

    void setMovie(const std::string& path);
    // Seconds into the movie shown now.
    double position() const { return m_shownTime; }
    double duration() const { return m_duration; }
    // Shows the picture at `seconds` modulo the length (tests step it without a clock).
    void showTime(double seconds);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void tick();

    std::unique_ptr<media::VideoDecoder> m_decoder;
    QImage m_frame;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_duration = 0;
    double m_shownTime = 0;
};

class QuickRenderSheet : public QDialog {
    Q_OBJECT
public:
    explicit QuickRenderSheet(QWidget* parent = nullptr);

    void show(const QuickRenderState& state);
    Uuid stateID() const { return m_id; }
    QString progressText() const;
    LoopingMoviePlayer* player() const { return m_player; }

signals:
    void closeRequested();

protected:
    void reject() override;

private:
    Uuid m_id;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_preview = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_progressText = nullptr;
    LoopingMoviePlayer* m_player = nullptr;
    QLabel* m_errorText = nullptr;
};

} // namespace knt
