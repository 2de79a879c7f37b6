/*
 * Shared painting and geometry helpers for the timeline's track rows: translated text, palette
 * colours, paint-safe x, the gutter's plus button, pulse marks, labels, title gutters, lane fills
 * and keyframe diamonds. The costly pieces (plus button, marks, label layouts, info-icon offsets)
 * are built once. They are kept in function-local static hashes keyed by what changes their look,
 * such as colour, mark kind, device pixel ratio, font and text. A hash that outgrows its limit is
 * emptied entirely rather than trimmed.
 */
#include "timeline/tracks/LayerTrackPaint.h"

#include "commands/EditContext.h"
#include "commands/timeline/TimelineIndex.h"
#include "model/Document.h"
#include "model/LayerLookup.h"
#include "timeline/AddAtPlayhead.h"
#include "timeline/TimelinePaint.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"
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

namespace knt::trackpaint {

QString trText(const char* s)
{
    // Strings are looked up under the LayerTracks context, so their translations must be filed
    // under that name.
    return QCoreApplication::translate("LayerTracks", s);
}

QColor accent()
{
    return timelinePalette().color(QPalette::Highlight);
}

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(static_cast<float>(a));
    return c;
}

const TweenScene* sceneOf(const TimelineContext& ctx)
{
    // Null when there is no edit context or the document has no scenes; otherwise the scene at the
    // clamped active index.
    if (!ctx.edit || ctx.edit->document().scenes.empty())
        return nullptr;
    return &ctx.edit->document().scenes[ctx.edit->document().clampedActiveIndex()];
}

double px(double x)
{
    // An x that paintableX rejects is drawn at 0 instead.
    return paintableX(x).value_or(0);
}

// The "+" button at the gutter's right end.
QRectF plusRect(double gutterWidth, double rowTop)
{
    return QRectF(gutterWidth - 18, rowTop, 18, 18);
}

namespace {

void drawPlus(QPainter& p, const QRectF& r, const QColor& fg)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.fillPath(path, withAlpha(fg, 0.06));
    p.setPen(QPen(withAlpha(fg, 0.2), 0.5));
    p.drawPath(path);
    p.setPen(QPen(fg, 1.5));
    const QPointF c = r.center();
    p.drawLine(QPointF(c.x() - 3.5, c.y()), QPointF(c.x() + 3.5, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 3.5), QPointF(c.x(), c.y() + 3.5));
}

} // namespace

// The "+" button, drawn once per colour and scale into a pixmap (every row header shows one).
void paintPlus(QPainter& p, const QRectF& r, bool enabled)
{
    const QColor fg = timelinePalette().color(QPalette::WindowText);
    // A painter with no device is treated as having a ratio of 1.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    static QHash<QString, QPixmap> cache;
    // The key holds the text colour and the device pixel ratio, so a palette change or a different
    // ratio builds a new pixmap.
    const QString key = fg.name(QColor::HexArgb) + QString::number(dpr);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Sized in device pixels and tagged with the ratio, so it draws at r's size in points.
        QPixmap pm(QSize(qCeil(r.width() * dpr), qCeil(r.height() * dpr)));
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter pp(&pm);
        drawPlus(pp, QRectF(QPointF(0, 0), r.size()), fg);
        pp.end();
        // Past 16 entries, the whole cache is dropped rather than one entry being evicted.
        if (cache.size() > 16)
            cache.clear();
        it = cache.insert(key, pm);
    }
    // The opacity is scaled to 35% for a disabled button and restored afterwards, so later drawing
    // is unaffected.
    const qreal opacity = p.opacity();
    p.setOpacity(opacity * (enabled ? 1.0 : 0.35));
    p.drawPixmap(r.topLeft(), *it);
    p.setOpacity(opacity);
}

namespace {

void drawMark(QPainter& p, QPointF c, MarkKind kind, const QColor& acc)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case MarkKind::dot:
        p.setPen(QPen(acc, 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(c, 3, 3);
        break;
    case MarkKind::pulseSelected:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 140), 3.5));
        p.drawEllipse(c, 9, 9);
        p.setPen(QPen(QColor(255, 204, 0), 2));
        p.drawEllipse(c, 9, 9);
        // A selected pulse draws its two selection rings, then falls through to paint the ordinary
        // pulse on top.
        [[fallthrough]];
    case MarkKind::pulse:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(acc, 0.55), 1.25));
        p.drawEllipse(c, 7, 7);
        p.setPen(Qt::NoPen);
        p.setBrush(acc);
        p.drawEllipse(c, 4, 4);
        break;
    }
}

} // namespace

void drawCachedMark(QPainter& p, const QPointF& c, MarkKind kind, const QColor& acc)
{
    // The 24-point square leaves room around the largest ring, radius 9 with a 3.5-point pen.
    constexpr double half = 12;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    static QHash<QString, QPixmap> cache;
    // Keyed by accent colour, mark kind and device pixel ratio; past 32 entries the cache is
    // emptied.
    const QString key = acc.name(QColor::HexArgb) + QString::number(static_cast<int>(kind)) + QString::number(dpr);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QPixmap pm(QSize(qCeil(2 * half * dpr), qCeil(2 * half * dpr)));
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter pp(&pm);
        drawMark(pp, QPointF(half, half), kind, acc);
        pp.end();
        if (cache.size() > 32)
            cache.clear();
        it = cache.insert(key, pm);
    }
    p.drawPixmap(QPointF(c.x() - half, c.y() - half), *it);
}

// Labels are laid out once per text and font (a row repaints at 60 Hz during playback).
void paintLabel(QPainter& p, const QRectF& r, const QString& text)
{
    QFont f = p.font();
    f.setPointSizeF(10);
    f.setWeight(QFont::Normal); // the callout style; the info icon is placed by its metrics
    p.setFont(f);
    p.setPen(timelinePalette().color(QPalette::WindowText));
    static QHash<QString, QStaticText> cache;
    // QFont::key describes the whole font, so the same text in another font gets its own prepared
    // layout.
    const QString key = f.key() + QLatin1Char('|') + text;
    auto it = cache.find(key);
    if (it == cache.end()) {
        QStaticText st(text);
        st.setTextFormat(Qt::PlainText);
        st.prepare(QTransform(), f);
        if (cache.size() > 512)
            cache.clear();
        it = cache.insert(key, st);
    }
    const QSizeF sz = it->size();
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    // The clip keeps long text inside r, the text is centred vertically in it, and restore removes
    // the clip again.
    p.drawStaticText(QPointF(r.left(), r.top() + (r.height() - sz.height()) / 2), *it);
    p.restore();
}

// The row's title and info icon, as the frame draws them, through the label cache.
void paintTitleGutter(QPainter& p, const QRectF& gutter, const TimelineRow& row)
{
    const QString title = row.title();
    paintLabel(p, QRectF(gutter.left(), gutter.top(), gutter.width() - 22, row.rowHeight()), title);
    // The icon's place depends only on the title (measuring it shapes the text): kept per title.
    static QHash<QString, std::optional<QPointF>> iconOffsets;
    auto it = iconOffsets.find(title);
    if (it == iconOffsets.end()) {
        std::optional<QPointF> offset;
        // The icon rect is measured in a gutter placed at the origin, then shifted by the real
        // gutter's top-left. A title without an icon stores an empty offset, so it is not measured
        // again.
        if (auto icon = row.infoIconRect(QRectF(QPointF(0, 0), QSizeF(gutter.width(), row.rowHeight()))))
            offset = icon->topLeft();
        it = iconOffsets.insert(title, offset);
    }
    if (*it)
        paintInfoIcon(p, QRectF(gutter.topLeft() + **it, QSizeF(14, 14)), timelinePalette());
}

// The track tint composed over the panel's window colour once, so the lane is an opaque fill (the
// rows sit on the panel's background; an opaque fill costs a fraction of a blended one).
void paintTrackBackground(QPainter& p, double width, double top, double height, double alpha)
{
    const QPalette pal = timelinePalette();
    const QColor bg = pal.color(QPalette::Window), fg = pal.color(QPalette::PlaceholderText);
    // Example: alpha 0.12 over a placeholder colour with alpha 0.5 gives a = 0.06, so each channel
    // is 94% window colour and 6% placeholder colour.
    const double a = alpha * fg.alphaF();
    const QColor lane = QColor::fromRgbF(static_cast<float>(bg.redF() * (1 - a) + fg.redF() * a),
                                         static_cast<float>(bg.greenF() * (1 - a) + fg.greenF() * a),
                                         static_cast<float>(bg.blueF() * (1 - a) + fg.blueF() * a));
    p.fillRect(QRectF(0, top, width, height), lane);
}

// Gutter x of an event (content-relative position + gutter + gaps).
double gutterX(const TimelineRow& row, const TimelineRowEvent& e)
{
    // The timecode column's width is added as well.
    return e.pos.x() + row.leftGutter() + 2 * TimelineRow::kGap + row.timecodeWidth();
}

// The painter is antialiased by the caller; pen and brush are left as they come out.
void paintDiamond(QPainter& p, const QPointF& c, bool selected, bool highlighted, const QColor& acc)
{
    // Selection draws a dark 3.5-point ring, then a yellow 2-point ring, both at radius 9, the
    // same rings that selected pulses get.
    if (selected) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 140), 3.5));
        p.drawEllipse(c, 9, 9);
        p.setPen(QPen(QColor(255, 204, 0), 2));
        p.drawEllipse(c, 9, 9);
    }
    if (highlighted) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 204, 0, 90));
        p.drawEllipse(c, 8, 8);
    }
    // The vertices lie 6 points above and below the centre and 5 to each side.
    const QPointF d[4] = {{c.x(), c.y() - 6}, {c.x() + 5, c.y()}, {c.x(), c.y() + 6}, {c.x() - 5, c.y()}};
    // A highlighted diamond is filled yellow, with an accent outline, over a translucent yellow
    // halo; otherwise it is a plain accent fill.
    p.setPen(highlighted ? QPen(acc, 1) : QPen(Qt::NoPen));
    p.setBrush(highlighted ? QColor(255, 204, 0) : acc);
    p.drawConvexPolygon(d, 4);
}

} // namespace knt::trackpaint
