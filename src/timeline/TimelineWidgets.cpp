/*
 * Implements the scrubber, ruler and minimap: each paints from the panel's values and turns the
 * mouse into a playhead or viewport change through the panel. The scrubber and the ruler map the
 * pointer's x to an axis fraction and pass it to scrubTime, with snap settings read from the
 * panel's prefs, then set the panel's playhead. Both raise the shared PlayheadDragState flag on
 * every scrub and clear it on release. The minimap builds a MinimapGeometry from its width, the
 * duration and a quarter of the duration; a press and then a drag move the viewport start.
 * Playhead moves repaint only what they change: the scrubber unites its old and new dirty rects,
 * and the minimap repaints 5-point strips around the line's old and new x.
 */
#include "timeline/TimelineWidgets.h"

#include "commands/EditContext.h"
#include "timeline/MinimapMaths.h"
#include "timeline/PlayheadDragState.h"
#include "timeline/PlayheadMaths.h"
#include "timeline/RulerTicks.h"
#include "timeline/TimelineHost.h"
#include "timeline/TimelinePaint.h"
#include "timeline/TimelinePanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace knt {

namespace {

// Collects what scrubTime needs from the panel and from the axis the pointer was mapped on;
// holding Control is passed on as commandHeld. The keyframe times are passed by address, not
// copied.
ScrubSettings scrubSettings(const TimelinePanel& panel, const TimeAxis& axis, Qt::KeyboardModifiers modifiers)
{
    const TimelinePrefs prefs = panel.prefs();
    ScrubSettings s;
    s.windowStart = axis.windowStart;
    s.visibleDuration = axis.visibleDuration;
    s.axisWidth = axis.width;
    s.duration = panel.duration();
    s.snapInterval = interval(prefs.playheadSnap(), panel.fps());
    s.snapToKeyframes = prefs.snapToKeyframes;
    s.keyframeTimes = &panel.allKeyframeTimes();
    s.commandHeld = modifiers.testFlag(Qt::ControlModifier);
    return s;
}

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

} // namespace

// ---- Scrubber ---------------------------------------------------------------------------------

PlayheadScrubber::PlayheadScrubber(TimelinePanel& panel, QWidget* parent) : QWidget(parent), m_panel(panel)
{
    setFixedHeight(22);
    setAccessibleName(tr("Playhead"));
}

double PlayheadScrubber::trackWidth() const
{
    // Clamped at 0, so a widget narrower than 2 * kOverhang gives 0 rather than a negative width.
    // Example: a 216-point widget has a 200-point track.
    return std::max(0, width() - 2 * kOverhang);
}

TimeAxis PlayheadScrubber::trackAxis() const
{
    // The panel's axis moved by this widget's x plus kOverhang, so its positions are measured from
    // the track's left end, as knobX and the translated painter use them.
    return m_panel.axis().shifted(x() + kOverhang);
}

double PlayheadScrubber::knobX() const
{
    const TimeAxis a = trackAxis();
    return scrubberKnobX(m_panel.playhead(), a.left, a.width, a.windowStart, a.visibleDuration);
}

QRect PlayheadScrubber::dirtyRect() const
{
    // Everything left of the knob's right edge changes colour; the readout may sit left or right.
    const double k = knobX();
    // Not dragging: repaint from 0 to 8 points past the knob's centre, which covers the knob's
    // 6.5-point shadow. The clamp runs before ceil, so a knob far to the left gives an empty rect.
    // Example: a knob at 100 gives a width of ceil(116) = 116. While dragging, the readout bubble
    // can sit anywhere, so the whole widget is repainted.
    if (!m_dragging)
        return QRect(0, 0, static_cast<int>(std::ceil(std::clamp(k + kOverhang + 8, 0.0, 1e6))), height());
    return rect();
}

void PlayheadScrubber::playheadMoved()
{
    const QRect now = dirtyRect();
    // The union also repaints where the knob was drawn last, so its old image is erased.
    update(now.united(m_lastDirty));
    m_lastDirty = now;
}

void PlayheadScrubber::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = timelinePalette();
    p.translate(kOverhang, 0);
    const double cy = height() / 2.0;
    const double k = knobX();
    // The track runs along the axis (the gutter's buttons may push the widget's start a little).
    const TimeAxis a = trackAxis();
    // Not left of -kOverhang, which after the translate is the widget's own left edge.
    const double left = std::max(a.left, -double(kOverhang));
    QPainterPath track;
    track.addRoundedRect(QRectF(left, cy - 2, std::max(0.0, a.right() - left), 4), 2, 2);
    p.fillPath(track, withAlpha(pal.color(QPalette::PlaceholderText), 0.22));
    // The progress fill is drawn only when the knob is right of the track's start; otherwise its
    // width would be zero or negative.
    if (k > left) {
        QPainterPath progress;
        progress.addRoundedRect(QRectF(left, cy - 2, k - left, 4), 2, 2);
        p.fillPath(progress, pal.color(QPalette::Highlight));
    }
    // A translucent shadow 6.5 points in radius, half a point lower, then the white knob of radius
    // 5 with a 2-point highlight ring.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 38));
    p.drawEllipse(QPointF(k, cy + 0.5), 6.5, 6.5);
    p.setBrush(Qt::white);
    p.setPen(QPen(pal.color(QPalette::Highlight), 2));
    p.drawEllipse(QPointF(k, cy), 5, 5);
    if (m_dragging) {
        // The timecode bubble shows only during a drag, centred vertically and placed by
        // scrubberReadoutX from the knob and the track width.
        const QSizeF size = timecodeBubbleSize(m_panel.playhead(), m_panel.fps());
        timecodeBubble(p, QPointF(scrubberReadoutX(k, trackWidth()), cy - size.height() / 2), m_panel.playhead(),
                       m_panel.fps());
    }
    // Records what this paint covered, so the next playheadMoved also repaints it.
    m_lastDirty = dirtyRect();
}

void PlayheadScrubber::scrub(double pointerX, Qt::KeyboardModifiers modifiers)
{
    m_dragging = true;
    PlayheadDragState::shared().setDragging(true);
    const double w = trackWidth();
    // The pointer becomes a fraction of the track, clamped to [0, 1]; max(w, 1) avoids dividing by
    // 0 when the track is empty. Example: a 216-point widget with the pointer at 108 gives (108 -
    // 8) / 200 = 0.5, so the point is 100 points along the track, and scrubberAxisFraction maps it
    // onto the axis.
    const double f = std::clamp((pointerX - kOverhang) / std::max(w, 1.0), 0.0, 1.0);
    const TimeAxis a = trackAxis();
    const double fraction = scrubberAxisFraction(f * w, a.left, a.width);
    m_panel.setPlayhead(scrubTime(fraction, scrubSettings(m_panel, a, modifiers)));
    update();
}

void PlayheadScrubber::mousePressEvent(QMouseEvent* e)
{
    // A press scrubs at once, so a click jumps the playhead and also starts the drag.
    if (e->button() == Qt::LeftButton)
        scrub(e->position().x(), e->modifiers());
}

void PlayheadScrubber::mouseMoveEvent(QMouseEvent* e)
{
    // Moves count only after a press started the drag and while the left button is still held.
    if (m_dragging && (e->buttons() & Qt::LeftButton))
        scrub(e->position().x(), e->modifiers());
}

void PlayheadScrubber::mouseReleaseEvent(QMouseEvent* e)
{
    // Only a left release that ends a drag this widget started clears the shared drag flag.
    if (e->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    PlayheadDragState::shared().setDragging(false);
    update();
}

// ---- Ruler ------------------------------------------------------------------------------------

TimeRuler::TimeRuler(TimelinePanel& panel, QWidget* parent) : QWidget(parent), m_panel(panel)
{
    setFixedHeight(16);
    setAccessibleName(tr("Time ruler"));
}

QRect TimeRuler::readoutRect() const
{
    // The gutter: starts at kPadding, is kLeftGutter wide and spans the full height.
    return QRect(static_cast<int>(TimelinePanel::kPadding), 0, static_cast<int>(TimelinePanel::kLeftGutter), height());
}

void TimeRuler::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QPalette pal = timelinePalette();
    const QFont caption = timelineCaptionFont(9);
    p.setFont(caption);
    // The playhead readout in the gutter.
    if (event->rect().intersects(readoutRect())) {
        p.setPen(pal.color(QPalette::PlaceholderText));
        p.drawText(readoutRect(), Qt::AlignLeft | Qt::AlignVCenter,
                   playheadReadout(m_panel.playhead(), m_panel.duration(), m_panel.fps()));
    }
    const TimeAxis a = m_panel.axis().shifted(x());
    // Ticks and labels are skipped when the dirty rect misses the axis widened by 20 points on
    // each side, as on a readout-only repaint.
    if (QRectF(a.left - 20, 0, a.width + 40, height()).intersects(event->rect()) == false)
        return;
    // The clip reaches 8 points past each end, so a label drawn 8 points left of the first tick is
    // not cut.
    p.setClipRect(QRectF(a.left - 8, 0, a.width + 16, height()));
    p.fillRect(QRectF(a.left, 0, std::max(0.0, a.width), 1), withAlpha(QColor(Qt::gray), 0.2));
    // A visible duration of 0 counts as 0.001 s for spacing and placing ticks.
    TimeAxis tickAxis = a;
    tickAxis.visibleDuration = std::max(a.visibleDuration, 0.001);
    const RulerTicks ticks = rulerTicks(a.windowStart, a.visibleDuration, a.width);
    p.setPen(QPen(withAlpha(QColor(Qt::gray), 0.6), 1));
    for (std::size_t i = 0; i < ticks.seconds.size(); ++i) {
        // paintableX gives no value for an x that can't be painted; that tick is skipped.
        const auto x = paintableX(tickAxis.x(static_cast<double>(ticks.seconds[i])));
        if (!x)
            continue;
        p.drawLine(QPointF(*x, 0), QPointF(*x, 6));
    }
    p.setPen(pal.color(QPalette::WindowText));
    const double baseline = rulerLabelBaseline(QFontMetricsF(caption).ascent(), height());
    for (std::size_t i = 0; i < ticks.seconds.size(); ++i) {
        const auto x = paintableX(tickAxis.x(static_cast<double>(ticks.seconds[i])));
        if (!x)
            continue;
        // The last label is dropped when it lies within 16 points of the axis's right end, where
        // it would run past the clip.
        if (i + 1 == ticks.seconds.size() && *x > a.left + a.width - 16)
            continue;
        p.drawText(QPointF(*x - 8, baseline), QString::number(ticks.seconds[i]) + QLatin1Char('s'));
    }
}

void TimeRuler::scrub(double pointerX, Qt::KeyboardModifiers modifiers)
{
    // Unlike the scrubber, the ruler sets no dragging state of its own to paint; it only raises
    // the shared flag and moves the playhead.
    PlayheadDragState::shared().setDragging(true);
    const TimeAxis a = m_panel.axis().shifted(x());
    const double fraction = rulerAxisFraction(pointerX, a.left, a.width);
    m_panel.setPlayhead(scrubTime(fraction, scrubSettings(m_panel, a, modifiers)));
}

void TimeRuler::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    scrub(e->position().x(), e->modifiers());
}

void TimeRuler::mouseMoveEvent(QMouseEvent* e)
{
    if (m_pressed && (e->buttons() & Qt::LeftButton))
        scrub(e->position().x(), e->modifiers());
}

void TimeRuler::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    PlayheadDragState::shared().setDragging(false);
}

// ---- Minimap ----------------------------------------------------------------------------------

TimelineMinimap::TimelineMinimap(TimelinePanel& panel, QWidget* parent) : QWidget(parent), m_panel(panel)
{
    setFixedHeight(static_cast<int>(MinimapGeometry::height));
    setAccessibleName(tr("Timeline overview"));
}

void TimelineMinimap::playheadMoved()
{
    // The same geometry as paintEvent. Comparing floored x values means a sub-point move repaints
    // nothing. Example: 40.3 to 40.8 floors to 40 both times and returns. A value of -1 means no
    // line is painted.
    const MinimapGeometry g(width(), m_panel.duration(), m_panel.duration() * 0.25);
    const auto x = paintableX(g.x(m_panel.playhead()));
    const int now = x ? static_cast<int>(std::floor(*x)) : -1;
    if (now == m_lastPlayheadX)
        return;
    // The window's outline passes under the line: repaint a narrow strip around both positions.
    if (m_lastPlayheadX >= 0)
        update(QRect(m_lastPlayheadX - 2, 0, 5, height()));
    if (now >= 0)
        update(QRect(now - 2, 0, 5, height()));
    m_lastPlayheadX = now;
}

void TimelineMinimap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette pal = timelinePalette();
    const QColor accent = pal.color(QPalette::Highlight);
    const TweenDocument& doc = m_panel.host().edit().document();
    const double duration = m_panel.duration();
    const MinimapGeometry g(width(), duration, duration * 0.25);
    p.fillRect(rect(), withAlpha(pal.color(QPalette::PlaceholderText), 0.08));
    p.setPen(QPen(withAlpha(pal.color(QPalette::WindowText), 0.12), 0.5));
    p.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
    // Marks are drawn only when the document has a scene; they come from the active scene (clamped
    // index), with the selected layers passed on.
    if (!doc.scenes.empty()) {
        const MinimapMarks marks =
            collectMinimapMarks(doc.scenes[doc.clampedActiveIndex()].layers, m_panel.host().edit().selectedLayerIDs());
        // Rows: 0 spans, 1 clips, 2 keyframes, 3 pulses. A bar is at least 1 point wide and is
        // skipped when either end can't be painted.
        auto bar = [&](const MinimapMarks::Bar& b, int row, const QColor& c) {
            const auto x0 = paintableX(g.x(b.start));
            const auto x1 = paintableX(g.x(b.end));
            if (x0 && x1)
                p.fillRect(QRectF(*x0, MinimapGeometry::rowTop(row), std::max(*x1 - *x0, 1.0), MinimapGeometry::rowH),
                           c);
        };
        for (const auto& b : marks.spans)
            bar(b, 0, withAlpha(accent, 0.55));
        for (const auto& b : marks.clips)
            bar(b, 1, withAlpha(QColor(175, 82, 222), 0.6));
        for (double t : marks.keyframes)
            if (auto x = paintableX(g.x(t)))
                p.fillRect(QRectF(*x, MinimapGeometry::rowTop(2), 1.5, MinimapGeometry::rowH), accent);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        for (double t : marks.pulses)
            if (auto x = paintableX(g.x(t)))
                p.drawEllipse(QRectF(*x - MinimapGeometry::rowH / 2, MinimapGeometry::rowTop(3), MinimapGeometry::rowH,
                                     MinimapGeometry::rowH));
    }
    if (auto x = paintableX(g.x(m_panel.playhead()))) {
        p.fillRect(QRectF(*x, 0, 1, height()), accent);
        // Records the line's painted x, so playheadMoved erases this position next time.
        m_lastPlayheadX = static_cast<int>(std::floor(*x));
    }
    if (auto x = paintableX(g.x(m_panel.viewportStart()))) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath window;
        // Inset by 0.6 so the 1.25-point outline stays inside the widget.
        window.addRoundedRect(QRectF(*x, 0, g.windowWidth(), height()).adjusted(0.6, 0.6, -0.6, -0.6), 3, 3);
        p.fillPath(window, withAlpha(accent, 0.18));
        p.setPen(QPen(accent, 1.25));
        p.setBrush(Qt::NoBrush);
        p.drawPath(window);
    }
}

void TimelineMinimap::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const double duration = m_panel.duration();
    const MinimapGeometry g(width(), duration, duration * 0.25);
    // The press may first move the window with startAfterPress. The press x and the resulting
    // start then become the origin that a drag offsets by the pointer's movement.
    m_pressX = e->position().x();
    m_panel.setViewportStart(g.startAfterPress(m_pressX, m_panel.viewportStart()));
    m_dragOriginStart = m_panel.viewportStart();
}

void TimelineMinimap::mouseMoveEvent(QMouseEvent* e)
{
    // A move with no press recorded (the origin is reset on release) or without the left button is
    // ignored.
    if (!m_dragOriginStart || !(e->buttons() & Qt::LeftButton))
        return;
    const double duration = m_panel.duration();
    const MinimapGeometry g(width(), duration, duration * 0.25);
    m_panel.setViewportStart(g.startAfterDrag(*m_dragOriginStart, e->position().x() - m_pressX));
}

void TimelineMinimap::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_dragOriginStart.reset();
}

} // namespace knt
