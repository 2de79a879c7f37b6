// The "Video" row: the clip bar with its hatched tail, its trim drags and the trim readout.
#include "timeline/tracks/LayerTrackRows.h"

#include "commands/EditContext.h"
#include "commands/timeline/TimelineIndex.h"
#include "model/Document.h"
#include "model/LayerLookup.h"
#include "timeline/AddAtPlayhead.h"
#include "timeline/TimelinePaint.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"
#include "timeline/tracks/LayerTrackPaint.h"
#include "timeline/tracks/SceneSummaryRow.h"
#include "timeline/tracks/SpanClipboard.h"
#include "timeline/tracks/aggregate/AggregateRows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QHash>
#include <QHelpEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStaticText>
#include <QToolTip>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <map>

namespace knt {

using namespace trackpaint;

// ---- video clip ----

// Where the trim readout sits, in the coordinates of the key window's content (below its menu
// bar): under the pointer horizontally, 260 points above the content's bottom but never less than
// 140 below its top.
static QPointF trimReadoutPoint()
{
    // QApplication::activeWindow() is null when none of the application's windows is active; the
    // readout then falls back to x 0 and the 140-point floor.
    QWidget* content = QApplication::activeWindow();
    if (!content)
        return QPointF(0, 140);
    // For a main window the central widget is measured instead, so the point's origin lies below
    // the menu bar; any other active window is used as it is.
    if (auto* main = qobject_cast<QMainWindow*>(content); main && main->centralWidget())
        content = main->centralWidget();
    const QPoint local = content->mapFromGlobal(QCursor::pos());
    // The vertical place is the content's height less 260, held at 140 or more: a 500-point-high
    // content gives 240, a 300-point-high one gives 140 rather than 40.
    return QPointF(local.x(), std::max(content->height() - 260, 140));
}

// The symbol on the hatched tail of a clip: two arrows chasing round a circle for a loop, a
// snowflake for a frozen last frame; white at 0.95, semibold strokes, in a 9-point box.
static void paintClipTailSymbol(QPainter& p, const QRectF& box, VideoEndBehavior behavior)
{
    // A clip whose footage simply ends has no symbol, and a box without width draws nothing.
    if (behavior == VideoEndBehavior::end || box.width() <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(255, 255, 255, 242);
    const QPointF c = box.center();
    // The radius is pulled in by 0.6 so the strokes stay inside the box: a 9-point box gives r =
    // 3.9.
    const double r = box.width() / 2 - 0.6;
    if (behavior == VideoEndBehavior::loop) {
        p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // The ring is inset a further 0.6 on each side, so its radius rr (set below) is r − 0.6,
        // which is 3.3 for a 9-point box.
        const QRectF ring(c.x() - r + 0.6, c.y() - r + 0.6, 2 * r - 1.2, 2 * r - 1.2);
        // Two arcs with a gap at the upper right and the lower left, each ending in an arrowhead.
        p.drawArc(ring, 30 * 16, 140 * 16);
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. The
        // arcs span 30°–170° and 210°–350°, leaving two 40° gaps.
        p.drawArc(ring, 210 * 16, 140 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        const double rr = ring.width() / 2;
        // One arrowhead sits at the end angle of each arc, 170° and 350°, on the ring's radius.
        for (double endDeg : {170.0, 350.0}) {
            const double a = qDegreesToRadians(endDeg);
            // The sine is subtracted because screen y grows downward; this keeps the angle
            // counter-clockwise as seen on screen, matching drawArc.
            const QPointF tip(c.x() + rr * std::cos(a), c.y() - rr * std::sin(a));
            // Pointing along the direction of travel (counter-clockwise on screen).
            const QPointF dir(-std::sin(a), -std::cos(a));
            // side is dir turned a quarter turn; it spans the base of the arrowhead.
            const QPointF side(dir.y(), -dir.x());
            QPainterPath head;
            // The triangle's point is 2.2 ahead of the arc's end and its base is 0.4 behind it.
            // The base is 3.8 wide.
            head.moveTo(tip + dir * 2.2);
            head.lineTo(tip + side * 1.9 - dir * 0.4);
            head.lineTo(tip - side * 1.9 - dir * 0.4);
            head.closeSubpath();
            p.drawPath(head);
        }
    } else {
        p.setPen(QPen(ink, 1.1, Qt::SolidLine, Qt::RoundCap));
        // Three lines through the centre at 90°, 150° and 210° make the six spokes of the
        // snowflake.
        for (int i = 0; i < 3; ++i) {
            const double a = qDegreesToRadians(90.0 + 60.0 * i);
            const QPointF d(std::cos(a) * r, -std::sin(a) * r);
            p.drawLine(c - d, c + d);
            // Small branches near both ends of each arm.
            for (double sign : {1.0, -1.0}) {
                // The branches start at 0.6 of each half-arm from the centre, once on each side of
                // it.
                const QPointF at = c + d * (0.6 * sign);
                for (double turn : {35.0, -35.0}) {
                    // On the far half the branch angle is turned by π, so on both halves the ±35°
                    // branches point outward toward the arm's tip; each branch is 0.38 r long.
                    const double b = a + qDegreesToRadians(turn) + (sign < 0 ? M_PI : 0.0);
                    p.drawLine(at, at + QPointF(std::cos(b), -std::sin(b)) * (r * 0.38));
                }
            }
        }
    }
    p.restore();
}

VideoClipTrack::VideoClipTrack(const Uuid& layerID) : LayerTrackRow(layerID, kRowHeight, 0)
{ }

QString VideoClipTrack::title() const
{
    return trText("Video");
}

QString VideoClipTrack::infoTipText() const
{
    return trText("Video clip placement on the scene timeline. Drag the body to move it; drag an edge to trim. "
                  "Trimming the left edge reveals later frames from the source.");
}

std::optional<QRectF> VideoClipTrack::clipRect(const TimeAxis& axis, const TimelineContext& ctx) const
{
    // Without the layer there is no bar, and paint, press and cursor all bail out on this nullopt.
    const Layer* l = layer(ctx);
    if (!l)
        return std::nullopt;
    const VideoClip& c = l->videoClip;
    // When the axis maps no times, both edges fall at 0 and the bar shrinks to its 2-point minimum
    // at the left.
    const double xs = axis.maps() ? axis.x(c.sceneStart) : 0;
    const double xe = axis.maps() ? axis.x(c.sceneEnd) : 0;
    // The width is at least 2 points, so a zero-length clip stays visible and clickable. It is
    // capped at 2,000,000 points. The bar always fills the row's height.
    return QRectF(px(xs), 0, std::min(std::max(2.0, xe - xs), 2e6), kRowHeight);
}

void VideoClipTrack::paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx)
{
    paintTrackBackground(p, size.width(), 0, kRowHeight, 0.08);
    const auto r = clipRect(axis, ctx);
    if (!r)
        return;
    // The layer holds one clip, so the layer ID alone names the clip in the selection.
    const bool selected = ctx.selection().contains(TimelineItemRef::videoClip(m_layerID));
    const QColor purple(175, 82, 222);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(*r, 4, 4);
    // A selected bar is filled more strongly (0.85 against 0.55) and gets a 2-point white outline
    // instead of a thin purple one.
    p.fillPath(path, withAlpha(purple, selected ? 0.85 : 0.55));
    p.setPen(selected ? QPen(Qt::white, 2) : QPen(withAlpha(purple, 0.85), 0.5));
    p.drawPath(path);
    // A small play glyph at the leading edge.
    QPainterPath play;
    // The glyph is a triangle 6 points wide, spanning y 5 to 13 with its point at 9.
    play.moveTo(r->left() + 6, 5);
    play.lineTo(r->left() + 12, 9);
    play.lineTo(r->left() + 6, 13);
    play.closeSubpath();
    p.fillPath(play, QColor(255, 255, 255, 217));
    // Past the footage a looping or frozen clip shows a hatched tail.
    const Layer* l = layer(ctx);
    // l is not null here: clipRect returned a rectangle, and it does that only when the layer
    // exists.
    const VideoClip& c = l->videoClip;
    if (const auto tail = clipTailStart(c, l->videoDuration); tail && axis.maps()) {
        // contentW is the bar's width from the clip's start to where the tail begins. A tail start
        // before sceneStart counts as sceneStart. Example: 10 points per second, a clip starting
        // at 2 s and a tail at 5 s give contentW 30; a 50-point bar then leaves tailW 20.
        const double contentW = std::max(0.0, axis.x(std::max(c.sceneStart, *tail)) - axis.x(c.sceneStart));
        const double tailW = std::max(0.0, r->width() - contentW);
        if (tailW > 0) {
            p.save();
            // Clipping to the rounded bar keeps the stripes inside its corners. The translation
            // then puts the tail's own origin at its left edge.
            p.setClipPath(path, Qt::IntersectClip);
            p.translate(r->left() + contentW, 0);
            // The stripes and the clip are limited to 4000 points of tail, so a tail zoomed far
            // wider paints only its first 4000 points.
            p.setClipRect(QRectF(0, 0, std::min(tailW, 4e3), kRowHeight), Qt::IntersectClip);
            p.fillPath(diagonalStripes(std::min(tailW, 4e3), kRowHeight), QColor(255, 255, 255, 77));
            // The end behaviour's symbol, 4 points in from the tail's trailing edge.
            const double right = std::min(tailW, 4e3) - 4;
            paintClipTailSymbol(p, QRectF(right - 9, 4.5, 9, 9), c.endBehavior);
            p.restore();
        }
    }
    // The snap guide is painted last, so it lies over the bar and its tail.
    paintSnapGuide(p, axis, ctx, -2, 22);
}

bool VideoClipTrack::pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    // Any drag still held from an earlier press is ended before the new press is examined.
    m_drag.release(ctx, e.modifiers, false);
    if (e.button != Qt::LeftButton)
        return false;
    const auto r = clipRect(axis, ctx);
    if (!r || !r->contains(e.pos))
        return false;
    // The press position is kept in section coordinates. Moves and the release measure their
    // travel against it, so scrolling the content does not count as travel.
    m_pressX = e.sectionPos.x();
    // dragModeAt chooses between moving and trimming either edge, from the press offset within the
    // bar and the edge handle width. Presses outside the bar return false above and start nothing.
    return startWatch(m_drag.press(ctx, m_layerID, dragModeAt(e.pos.x() - r->left(), r->width(), kEdgeHandleWidth)),
                      ctx);
}

void VideoClipTrack::moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    keepContext(ctx);
    // Each move passes the horizontal travel since the press and the readout's point under the
    // pointer to the drag.
    if (m_drag.active())
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.modifiers, axis.width, trimReadoutPoint());
}

void VideoClipTrack::releaseContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    stopWatch();
    // The last position is applied before releasing, so the clip lands where the pointer let go
    // even if no move event came at that spot.
    if (m_drag.active())
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.modifiers, axis.width, trimReadoutPoint());
    m_drag.release(ctx, e.modifiers);
}

std::optional<TimeRange> VideoClipTrack::selectedBounds(const TimelineContext& ctx) const
{
    const Layer* l = layer(ctx);
    // Bounds exist only while this layer's clip is in the timeline selection; they are the clip's
    // scene start and end.
    if (!l || !ctx.selection().contains(TimelineItemRef::videoClip(m_layerID)))
        return std::nullopt;
    return TimeRange{l->videoClip.sceneStart, l->videoClip.sceneEnd};
}

std::optional<Qt::CursorShape> VideoClipTrack::trackCursor(const QPointF& pos, const QRectF& row,
                                                           const TimelineContext& ctx) const
{
    // The cursor uses the same rectangle and edge zones as pressContent, so it shows what a press
    // at that point would do: an open hand to move, a horizontal resize cursor to trim.
    const QPointF local = pos - contentRect(row).topLeft();
    const auto r = clipRect(contentAxis(row, ctx), ctx);
    if (!r || !r->contains(local))
        return std::nullopt;
    return dragModeAt(local.x() - r->left(), r->width(), kEdgeHandleWidth) == SpanDragMode::move ? Qt::OpenHandCursor
                                                                                                 : Qt::SizeHorCursor;
}

} // namespace knt
