// The keyframe block: one row of diamonds per animated property, with wait tails and drags.
#include "timeline/tracks/LayerTrackRows.h"

#include "commands/EditContext.h"
#include "commands/timeline/TimelineIndex.h"
#include "model/Document.h"
#include "model/LayerLookup.h"
#include "timeline/AddAtPlayhead.h"
#include "timeline/TimelineHost.h"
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
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>

namespace knt {

using namespace trackpaint;

// ---- keyframes ----

KeyframeTracks::KeyframeTracks(const Uuid& layerID, TimelinePanel* panel)
    : LayerTrackRow(layerID, kRowHeight, 10), m_panel(panel)
{ }

// Rows follow the order of each property's raw name, not the order of first appearance. A property
// keyed several times gets one row, because emplace keeps only the first. Storing the count in
// m_rowCount lets rowHeight answer from it when the row has no panel to read the document through.
std::vector<AnimatableProperty> KeyframeTracks::properties(const TimelineContext& ctx) const
{
    std::map<std::string_view, AnimatableProperty> byRaw;
    if (const Layer* l = layer(ctx))
        for (const Keyframe& k : l->keyframes)
            byRaw.emplace(toRaw(k.property), k.property);
    std::vector<AnimatableProperty> out;
    for (const auto& [raw, prop] : byRaw)
        out.push_back(prop);
    m_rowCount = out.size();
    return out;
}

std::size_t KeyframeTracks::propertyCount(const Layer& layer)
{
    // Asked for every shown section on each layout pass: one bit per property, no allocation.
    std::uint64_t seen = 0;
    std::vector<AnimatableProperty> others; // properties past the mask (none today)
    for (const Keyframe& k : layer.keyframes) {
        const auto bit = static_cast<unsigned>(k.property);
        // Example: keyframes on properties 0, 0 and 3 set bits 0 and 3, so popcount gives 2; a
        // repeated property never counts twice.
        if (bit < 64)
            seen |= std::uint64_t(1) << bit;
        else if (std::find(others.begin(), others.end(), k.property) == others.end())
            others.push_back(k.property);
    }
    return static_cast<std::size_t>(std::popcount(seen)) + others.size();
}

// Rows are stacked with kSpacing between them and none after the last; three properties give 3 ×
// (kRowHeight + kSpacing) − kSpacing.
double KeyframeTracks::heightFor(std::size_t propertyCount)
{
    if (propertyCount == 0)
        return 0;
    return static_cast<double>(propertyCount) * (kRowHeight + kSpacing) - kSpacing;
}

double KeyframeTracks::rowHeight() const
{
    // Asked for every shown section on each layout pass: counts the properties without building a
    // timeline context (which reads the preferences) or a sorted map.
    if (m_panel) {
        const EditContext& edit = m_panel->host().edit();
        const TweenScene* s =
            edit.document().scenes.empty() ? nullptr : &edit.document().scenes[edit.document().clampedActiveIndex()];
        // With no scenes, or no own layer in the active scene, the section reports zero rows and
        // so zero height.
        const Layer* l = s ? findOwnLayer(s->layers) : nullptr;
        m_rowCount = l ? propertyCount(*l) : 0;
    }
    // Without a panel, m_rowCount keeps the count that the last properties call stored.
    return heightFor(m_rowCount);
}

std::vector<TrackItemRect> KeyframeTracks::layoutDiamonds(const TimeAxis& axis, const TimelineContext& ctx) const
{
    std::vector<TrackItemRect> out;
    const Layer* l = layer(ctx);
    if (!l)
        return out;
    // Each row's diamonds come from a scan of all the layer's keyframes for that property, so the
    // cost grows with rows × keyframes.
    const auto props = properties(ctx);
    for (std::size_t i = 0; i < props.size(); ++i) {
        const double top = static_cast<double>(i) * (kRowHeight + kSpacing);
        for (const Keyframe& k : l->keyframes)
            if (k.property == props[i]) {
                // When the axis maps no time, diamonds are stacked at x 0 instead of being
                // dropped.
                const double x = axis.maps() ? px(axis.x(k.time)) : 0;
                // Each rect is 20 points square and centred on the row's mid-height. It carries
                // its row index, so hit tests know which property it belongs to.
                out.push_back({QRectF(x - 10, top + kRowHeight / 2 - 10, 20, 20), k.id, static_cast<int>(i)});
            }
    }
    return out;
}

std::vector<KeyframeTracks::WaitTailShape> KeyframeTracks::layoutWaitTails(const TimeAxis& axis,
                                                                           const TimelineContext& ctx) const
{
    std::vector<WaitTailShape> out;
    const Layer* l = layer(ctx);
    if (!l || !axis.maps())
        return out;
    const auto props = properties(ctx);
    for (std::size_t i = 0; i < props.size(); ++i) {
        const double top = static_cast<double>(i) * (kRowHeight + kSpacing);
        for (const Keyframe& k : l->keyframes) {
            // Waits of 0.001 s or less draw no tail.
            if (k.property != props[i] || !(k.wait > 0.001))
                continue;
            const double x0 = axis.x(k.time);
            const double t = axis.x(k.time + k.wait) - x0;
            // A tail that spans one point or less on screen is skipped; at 100 points per second,
            // a 0.005 s wait gives 0.5 points.
            if (t <= 1)
                continue;
            WaitTailShape w{k.id, top, px(x0), px(x0 + t), std::nullopt};
            // The draggable end handle exists only when the tail ends left of the axis's right
            // edge, so a tail running off screen has no handle to grab.
            if (x0 + t < axis.width)
                w.handle = QRectF(x0 + t - 7, top + kRowHeight / 2 - 7, 14, 14);
            out.push_back(w);
        }
    }
    return out;
}

void KeyframeTracks::paintGutter(QPainter& p, const QRectF& gutter, const TimelineContext& ctx)
{
    const auto props = properties(ctx);
    for (std::size_t i = 0; i < props.size(); ++i) {
        const double top = gutter.top() + static_cast<double>(i) * (kRowHeight + kSpacing);
        // Each label leaves 22 points at the right for the plus button drawn at that end.
        paintLabel(p, QRectF(gutter.left(), top, gutter.width() - 22, kRowHeight),
                   trText(std::string(displayName(props[i])).c_str()));
        paintPlus(p, plusRect(gutter.width(), top).translated(gutter.left(), 0), true);
    }
}

void KeyframeTracks::paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx)
{
    const Layer* l = layer(ctx);
    if (!l)
        return;
    const auto props = properties(ctx);
    const QColor fg = timelinePalette().color(QPalette::WindowText);
    for (std::size_t i = 0; i < props.size(); ++i) {
        const double top = static_cast<double>(i) * (kRowHeight + kSpacing);
        // Backgrounds and outlines for every row are painted first, so tails and diamonds are
        // drawn over them.
        paintTrackBackground(p, size.width(), top, kRowHeight, 0.12);
        p.setPen(QPen(withAlpha(fg, 0.05), 0.5));
        p.drawRect(QRectF(0, top, size.width(), kRowHeight));
    }
    const auto sel = ctx.selection();
    const std::optional<Uuid> primary = ctx.edit ? ctx.edit->selectedKeyframeID() : std::nullopt;
    const double playhead = ctx.edit ? ctx.edit->playhead() : 0;
    // Half a frame in seconds, with fps floored at 1 so it never divides by zero. At 24 fps this
    // is 1/48 ≈ 0.0208 s, and a keyframe that close to the playhead is highlighted.
    const double halfFrame = 0.5 / static_cast<double>(std::max<std::int64_t>(ctx.sceneFps(), 1));
    // Wait tails under the diamonds.
    for (const WaitTailShape& w : layoutWaitTails(axis, ctx)) {
        const double y = w.top + kRowHeight / 2;
        p.setPen(QPen(QColor(255, 255, 255, 217), 1.5, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(w.x0, y), QPointF(w.x1, y));
        if (!w.handle)
            continue;
        const QPointF c = w.handle->center();
        // A selected tail's handle gets a dark underlay and then a yellow square, the same
        // two-pass outline the diamonds use for their rings.
        if (sel.contains(TimelineItemRef::waitTail(m_layerID, w.kfID))) {
            p.setPen(QPen(QColor(0, 0, 0, 140), 3.5));
            p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
            p.setPen(QPen(QColor(255, 204, 0), 2));
            p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
        }
        p.setPen(QPen(accent(), 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(c.x() - 3, c.y() - 3, 6, 6));
        p.setBrush(Qt::NoBrush);
    }
    const QColor acc = accent();
    p.setRenderHint(QPainter::Antialiasing);
    for (const TrackItemRect& d : layoutDiamonds(axis, ctx)) {
        // Diamonds lying more than 20 points outside the content are not painted.
        if (d.rect.right() < -20 || d.rect.left() > size.width() + 20)
            continue;
        const Keyframe* k = firstWithId(l->keyframes, d.itemID);
        if (!k)
            continue;
        // The edit context's primary keyframe counts as selected even when the timeline selection
        // lacks it.
        const bool selected = sel.contains(TimelineItemRef::keyframe(m_layerID, k->id)) || primary == k->id;
        const bool highlighted = m_drag.snapEngagedID() == k->id || std::abs(k->time - playhead) < halfFrame;
        paintDiamond(p, d.rect.center(), selected, highlighted, acc);
    }
    paintSnapGuide(p, axis, ctx, 0, size.height());
    // During a drag, a timecode bubble floats 30 points above the dragged keyframe's row centre.
    // The keyframe is on this layer, so its property is among props and the found index is its
    // row.
    if (m_drag.active() && m_drag.itemID())
        if (const Keyframe* k = firstWithId(l->keyframes, *m_drag.itemID())) {
            const auto it = std::find(props.begin(), props.end(), k->property);
            const double top = static_cast<double>(it - props.begin()) * (kRowHeight + kSpacing);
            const double x = axis.maps() ? px(axis.x(k->time)) : 0;
            timecodeBubble(p, QPointF(x, top + kRowHeight / 2 - 22 - 8), k->time, ctx.sceneFps());
        }
    // The wait bubble shows the tail's end time (time + wait), not the keyframe's own time.
    if (m_wait.active() && m_wait.keyframeID())
        if (const Keyframe* k = firstWithId(l->keyframes, *m_wait.keyframeID())) {
            const auto it = std::find(props.begin(), props.end(), k->property);
            const double top = static_cast<double>(it - props.begin()) * (kRowHeight + kSpacing);
            const double t = k->time + k->wait;
            const double x = axis.maps() ? px(axis.x(t)) : 0;
            timecodeBubble(p, QPointF(x, top + kRowHeight / 2 - 22 - 8), t, ctx.sceneFps());
        }
}

bool KeyframeTracks::pressGutter(const TimelineRowEvent& e, const TimelineContext& ctx)
{
    if (e.button != Qt::LeftButton || !ctx.edit)
        return false;
    const auto props = properties(ctx);
    // Event positions are content-relative, so gutterX shifts them into gutter coordinates before
    // each row's plus button is tested.
    const double gx = gutterX(*this, e);
    for (std::size_t i = 0; i < props.size(); ++i)
        if (plusRect(leftGutter(), static_cast<double>(i) * (kRowHeight + kSpacing)).contains(QPointF(gx, e.pos.y()))) {
            addKeyframeAtPlayhead(*ctx.edit, m_layerID, props[i]);
            return true;
        }
    return false;
}

bool KeyframeTracks::pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    // Any drag left over from an earlier press is ended before this press is handled, whatever the
    // button.
    m_drag.release(ctx, e.modifiers, false);
    if (e.button != Qt::LeftButton)
        return false;
    m_wait.release(ctx, e.modifiers, false);
    // The press is kept in section coordinates; later moves pass their offset from it, so drags
    // are relative to the press.
    m_pressX = e.sectionPos.x();
    m_pressY = e.sectionPos.y();
    const auto diamonds = layoutDiamonds(axis, ctx);
    // Searching backwards tries the last-laid-out, topmost diamond first. Diamonds take precedence
    // over any wait handles they overlap.
    for (auto it = diamonds.rbegin(); it != diamonds.rend(); ++it)
        if (it->rect.contains(e.pos))
            return startWatch(m_drag.press(ctx, PointDragController::Kind::keyframe, m_layerID, it->itemID), ctx);
    const auto tails = layoutWaitTails(axis, ctx);
    for (auto it = tails.rbegin(); it != tails.rend(); ++it)
        if (it->handle && it->handle->contains(e.pos))
            return startWatch(m_wait.press(ctx, m_layerID, it->kfID), ctx);
    return false;
}

void KeyframeTracks::moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    keepContext(ctx);
    // The keyframe drag takes both offsets, the vertical one included; the wait drag uses only the
    // horizontal one.
    if (m_drag.active())
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.sectionPos.y() - m_pressY, e.modifiers, axis.width);
    if (m_wait.active())
        m_wait.move(ctx, e.sectionPos.x() - m_pressX, e.modifiers, axis.width);
}

void KeyframeTracks::releaseContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    // The final pointer position is applied before release, so the release point counts even
    // without a last move event.
    stopWatch();
    if (m_drag.active())
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.sectionPos.y() - m_pressY, e.modifiers, axis.width);
    if (m_wait.active())
        m_wait.move(ctx, e.sectionPos.x() - m_pressX, e.modifiers, axis.width);
    m_drag.release(ctx, e.modifiers);
    m_wait.release(ctx, e.modifiers);
}

std::vector<TimelineRow::PillLane> KeyframeTracks::pillLanes(const TimelineContext& ctx) const
{
    // Each property's lane carries the pills of its own selected keyframes (and wait tails).
    std::vector<PillLane> lanes;
    const Layer* l = layer(ctx);
    if (!l)
        return lanes;
    const auto props = properties(ctx);
    const auto sel = ctx.selection();
    const std::optional<Uuid> primary = ctx.edit ? ctx.edit->selectedKeyframeID() : std::nullopt;
    for (std::size_t i = 0; i < props.size(); ++i) {
        // A lane is pushed for every property, with empty bounds when nothing in it is selected,
        // so lane i stays aligned with row i.
        PillLane lane{static_cast<double>(i) * (kRowHeight + kSpacing), std::nullopt};
        for (const Keyframe& k : l->keyframes) {
            if (k.property != props[i])
                continue;
            const bool self = sel.contains(TimelineItemRef::keyframe(l->id, k.id)) || primary == k.id;
            const bool tail = sel.contains(TimelineItemRef::waitTail(l->id, k.id));
            if (!self && !tail)
                continue;
            // A selected tail stretches the bounds to the wait's end. Example: a selected keyframe
            // at 2 s and a keyframe at 5 s whose 1 s tail is selected give bounds from 2 to 6.
            const TimeRange r{k.time, tail ? k.time + k.wait : k.time};
            lane.bounds =
                lane.bounds ? TimeRange{std::min(lane.bounds->start, r.start), std::max(lane.bounds->end, r.end)} : r;
        }
        lanes.push_back(lane);
    }
    return lanes;
}

QString KeyframeTracks::trackToolTip(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const
{
    const QRectF g = gutterRect(row);
    const auto props = properties(ctx);
    for (std::size_t i = 0; i < props.size(); ++i)
        if (plusRect(g.width(), static_cast<double>(i) * (kRowHeight + kSpacing)).translated(g.topLeft()).contains(pos))
            return trText("Add ") + trText(std::string(displayName(props[i])).c_str()) +
                trText(" keyframe at playhead");
    return {};
}

} // namespace knt
