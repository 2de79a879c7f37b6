#pragma once

// Hover help of the timeline. An info tip opens 350 ms after the pointer rests on a row header's
// info icon and closes when it leaves; an instant tooltip opens after 80 ms unless its text is
// empty or it is suppressed. Both show a frame with a painted arrow pointing at the anchor.

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

namespace knt {

class TimelineTipFrame : public QWidget {
    Q_OBJECT
public:
    TimelineTipFrame(const QString& text, int width, int padding, bool fixedWidth);
    QString text() const { return m_text; }
    // Places the frame above `anchorGlobal`, its arrow on the centre of the anchor's top edge.
    void showAbove(const QRect& anchorGlobal);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    int m_padding;
    int m_arrowX = 0;
    QRect m_textRect;
};

class TimelineInfoTip : public QObject {
    Q_OBJECT
public:
    enum class Kind { info, instant };
    explicit TimelineInfoTip(Kind kind = Kind::info, QObject* parent = nullptr);
    ~TimelineInfoTip() override;

    // The pointer entered an anchor (a rectangle of `host`, in its coordinates) with this text.
    // Entering again restarts the delay.
    void enter(QWidget* host, const QRect& anchor, const QString& text);
    void leave();
    // Instant tooltips only: turning true closes an open tip; turning false opens nothing.
    void setSuppressed(bool suppressed);

    bool isOpen() const { return m_frame && m_frame->isVisible(); }
    QString shownText() const { return isOpen() ? m_frame->text() : QString(); }
    int delayMs() const { return m_delay.interval(); }

private:
    void open();

    Kind m_kind;
    QTimer m_delay;
    QPointer<QWidget> m_host;
    QRect m_anchor;
    QString m_text;
    bool m_suppressed = false;
    QPointer<TimelineTipFrame> m_frame;
};

} // namespace knt
