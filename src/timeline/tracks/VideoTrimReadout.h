#pragma once

// The floating readout shown while an edge of a video clip is trimmed: a thumbnail of the source
// frame now at the dragged edge and the source time over the source's length. The window keeps one
// above everything, centred on the point the clip row gives, and fades it in and out.

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <string>

namespace knt {

namespace media {
class VideoFrameView;
} // namespace media

// The source time shown: srcSeconds limited to 0 … totalSrc (0 when the length is not positive or
// either value is not a number).
double trimReadoutTime(double srcSeconds, double totalSrc);
// "3.25s / 12.00s" when the length is known, else the time alone ("0.00s"); two decimals with a
// point whatever the locale.
QString trimReadoutText(double srcSeconds, double totalSrc);

class VideoTrimReadoutBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumbWidth = 160;
    static constexpr int kThumbHeight = 90;

    explicit VideoTrimReadoutBubble(QWidget* parent = nullptr);
    ~VideoTrimReadoutBubble() override;

    // Shows the readout for a source time of the file at `videoPath`, centred on `centre` (parent
    // coordinates); fades in when it was hidden. The thumbnail is decoded off the main thread and
    // the newest request wins: the bubble shows the latest frame it has meanwhile.
    void showReadout(double srcSeconds, double totalSrc, const std::string& videoPath, QPointF centre);
    // Fades out, then hides.
    void dismiss();

    QString text() const { return m_text; }
    // The source time the thumbnail was asked for.
    double thumbnailTime() const { return m_thumbTime; }
    const std::string& videoPath() const { return m_path; }
    // The thumbnail on show (null while there is none).
    QImage thumbnail() const;
    // 0 … 1 while fading, 1 when shown.
    double fade() const { return m_fade; }
    bool isShowing() const { return m_showing; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect bubbleRect() const;
    void relayout(QPointF centre);
    void fadeTo(double target);

    std::unique_ptr<media::VideoFrameView> m_frames;
    QString m_text;
    std::string m_path;
    double m_thumbTime = 0;
    double m_fade = 0;
    bool m_showing = false;
    QVariantAnimation m_fader;
    QImage m_shadow; // for the current size
};

} // namespace knt
