// Painting helpers shared by the per-layer timeline rows (LayerTrackRows.h): colours, the "+"
// button, cached marks and labels, the lane background and the keyframe diamond.
#pragma once

#include "timeline/TimelineContext.h"
#include "timeline/TimelineRow.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace knt {

struct TweenScene;

namespace trackpaint {

QString trText(const char* s);
QColor accent();
QColor withAlpha(QColor c, double a);
const TweenScene* sceneOf(const TimelineContext& ctx);
double px(double x);

// The "+" button at the gutter's right end.
QRectF plusRect(double gutterWidth, double rowTop = 0);
// The "+" button, drawn once per colour and scale into a pixmap (every row header shows one).
void paintPlus(QPainter& p, const QRectF& r, bool enabled);

// Small round marks, drawn once per kind, colour and scale into pixmaps and centred on `c`.
enum class MarkKind { dot, pulse, pulseSelected };
void drawCachedMark(QPainter& p, const QPointF& c, MarkKind kind, const QColor& acc);

// Labels are laid out once per text and font (a row repaints at 60 Hz during playback).
void paintLabel(QPainter& p, const QRectF& r, const QString& text);
// The row's title and info icon, as the frame draws them, through the label cache.
void paintTitleGutter(QPainter& p, const QRectF& gutter, const TimelineRow& row);
// The track tint composed over the panel's window colour once, so the lane is an opaque fill.
void paintTrackBackground(QPainter& p, double width, double top, double height, double alpha);
// Gutter x of an event (content-relative position + gutter + gaps).
double gutterX(const TimelineRow& row, const TimelineRowEvent& e);
// The painter is antialiased by the caller; pen and brush are left as they come out.
void paintDiamond(QPainter& p, const QPointF& c, bool selected, bool highlighted, const QColor& acc);

} // namespace trackpaint
} // namespace knt
