/*
 * Applies typed, stepped or dragged times from the retime table to the active scene. commitStart
 * and commitDuration clamp the value, capture the row order the table shows, open the live session
 * once, snapshot the scene for in-sheet undo, write the change and any ripple through the session,
 * then freeze the row order and restart the release timer. The write helpers find a layer by id
 * and apply one RetimeSource, and applyRipple indexes the layers once and moves the leaves around
 * the edited row. undo and redo move whole-scene snapshots between two stacks and write them with
 * liveWrite, outside the session, while finalizeUndo commits the session once.
 */
#include "commands/retime/RetimeEditor.h"

#include "commands/EditContext.h"
#include "model/Interpolation.h"
#include "model/Layer.h"
#include "model/LayerLookup.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace knt {

namespace {

Keyframe* findKeyframe(Layer& layer, const Uuid& id)
{
    for (Keyframe& kf : layer.keyframes)
        if (kf.id == id)
            return &kf;
    return nullptr;
}

bool contains(const std::vector<RetimeSource>& list, const RetimeSource& s)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}

void indexLayers(std::vector<Layer>& layers, std::unordered_map<Uuid, Layer*>& out)
{
    for (Layer& l : layers) {
        out.try_emplace(l.id, &l); // the first in pre-order wins, as the lookup's walk does
        indexLayers(l.children, out);
    }
}

} // namespace

void writeRetimeStart(TweenScene& scene, const RetimeSource& source, double value)
{
    writeRetimeStartIn(findLayerPtr(scene.layers, source.layerID), source, value);
}

// A null layer, or an item id the layer does not hold, writes nothing.
void writeRetimeStartIn(Layer* layer, const RetimeSource& source, double value)
{
    if (!layer)
        return;
    switch (source.kind) {
    case RetimeSource::Case::span:
        for (TimeSpan& s : layer->spans)
            if (s.id == source.itemID) {
                // Spans and clips move rigidly: a span 2..5 moved to 7 becomes 7..10.
                const double len = s.end - s.start;
                s.start = value;
                s.end = value + len;
                return;
            }
        return;
    case RetimeSource::Case::pulse:
        for (Pulse& p : layer->pulses)
            if (p.id == source.itemID) {
                p.time = value;
                return;
            }
        return;
    case RetimeSource::Case::keyframe:
    // A wait row carries its keyframe's id, so moving the wait's start moves the keyframe itself.
    case RetimeSource::Case::wait:
        if (Keyframe* kf = findKeyframe(*layer, source.itemID))
            kf->time = value;
        return;
    // The clip is the layer's only clip, so the source's item id is not read here.
    case RetimeSource::Case::videoClip: {
        VideoClip& c = layer->videoClip;
        const double len = c.sceneEnd - c.sceneStart;
        c.sceneStart = value;
        c.sceneEnd = value + len;
        return;
    }
    }
}

void writeRetimeDuration(TweenScene& scene, const RetimeSource& source, double value)
{
    Layer* layer = findLayerPtr(scene.layers, source.layerID);
    if (!layer)
        return;
    switch (source.kind) {
    case RetimeSource::Case::span:
        for (TimeSpan& s : layer->spans)
            if (s.id == source.itemID) {
                s.end = s.start + value;
                return;
            }
        return;
    // Pulses and keyframes have no duration to write; a keyframe's wait is set through its wait
    // row.
    case RetimeSource::Case::pulse:
    case RetimeSource::Case::keyframe:
        return;
    case RetimeSource::Case::wait:
        if (Keyframe* kf = findKeyframe(*layer, source.itemID))
            kf->wait = value;
        return;
    case RetimeSource::Case::videoClip:
        // The end follows the current start: a duration of 3 on a clip starting at 4 ends it at 7.
        layer->videoClip.sceneEnd = layer->videoClip.sceneStart + value;
        return;
    }
}

RetimeEditor::RetimeEditor(EditContext& ctx, OpenLiveSceneEdit openEdit, std::optional<std::set<Uuid>> scope,
                           Clock clock, Timer timer)
    : m_ctx(ctx)
    , m_openEdit(std::move(openEdit))
    , m_scope(std::move(scope))
    , m_clock(std::move(clock))
    , m_timer(std::move(timer))
{ }

RetimeEditor::~RetimeEditor() = default;

TweenScene RetimeEditor::currentScene() const
{
    return m_ctx.document().scene();
}

std::vector<RetimeRow> RetimeEditor::rows() const
{
    const TweenDocument& doc = m_ctx.document();
    if (doc.scenes.empty())
        return {};
    // A document without scenes gives an empty table before any index is read.
    return retimeRows(doc.scenes[doc.clampedActiveIndex()], m_stableRowOrder);
}

std::vector<RetimeSource> RetimeEditor::rowSourceIDs(const RetimeRow& row)
{
    // A group row edits every member that has a source; a row with an empty child list uses its
    // own source.
    std::vector<RetimeSource> out;
    if (row.children && !row.children->empty()) {
        for (const RetimeRow& c : *row.children)
            if (c.source)
                out.push_back(*c.source);
    } else if (row.source) {
        out.push_back(*row.source);
    }
    return out;
}

bool RetimeEditor::commitStart(double value, const RetimeRow& row)
{
    // A non-finite row start would make the delta non-finite, so both are refused before anything
    // is written.
    if (!std::isfinite(value) || !std::isfinite(row.start))
        return false;
    const TweenDocument& doc = m_ctx.document();
    const double duration = doc.scenes.empty() ? 0.0 : doc.scenes[doc.clampedActiveIndex()].duration;
    // The start is clamped to [0, scene duration]: in a 10 s scene 12 becomes 10 and -3 becomes 0;
    // min runs first, so a negative scene duration yields 0.
    const double newStart = std::max(std::min(value, duration), 0.0);
    const double delta = newStart - row.start;
    if (std::abs(delta) <= 0.0001)
        return false;
    // The order is read before the write, so the frozen order is the one the user saw.
    const std::vector<std::string> shownOrder = currentOrderIfLoose();
    beginSessionIfNeeded();
    // The key names the row and the field, so repeated edits of one cell inside the burst window
    // share one snapshot.
    pushUndoStep(row.id + ":start");
    const std::vector<RetimeSource> sources = rowSourceIDs(row);
    writeSession([&](TweenScene& scene) {
        if (row.children && !row.children->empty()) {
            // Each member moves by the same delta from its own start, so members whose starts
            // differ by under a millisecond keep their offsets.
            for (const RetimeRow& child : *row.children)
                if (child.source)
                    writeRetimeStart(scene, *child.source, child.start + delta);
        } else if (row.source) {
            writeRetimeStart(scene, *row.source, newStart);
        }
        // The ripple anchors at the row's old start and skips the sources just written.
        if (m_ripple != RetimeRipple::off)
            applyRipple(scene, delta, row.start, sources, false);
    });
    Interpolation::invalidate();
    scheduleResort(shownOrder);
    if (onChanged)
        onChanged();
    return true;
}

bool RetimeEditor::commitDuration(double value, const RetimeRow& row)
{
    if (!std::isfinite(value))
        return false;
    // A row without a duration (pulse, keyframe) counts as old duration 0, so the delta is the
    // whole new value.
    const double newDuration = std::max(value, 0.0);
    const double oldDuration = row.duration.value_or(0.0);
    const double delta = newDuration - oldDuration;
    if (!std::isfinite(delta) || std::abs(delta) <= 0.0001)
        return false;
    const std::vector<std::string> shownOrder = currentOrderIfLoose();
    beginSessionIfNeeded();
    pushUndoStep(row.id + ":duration");
    const std::vector<RetimeSource> sources = rowSourceIDs(row);
    writeSession([&](TweenScene& scene) {
        if (row.children && !row.children->empty()) {
            for (const RetimeRow& child : *row.children)
                if (child.source)
                    writeRetimeDuration(scene, *child.source, newDuration);
        } else if (row.source) {
            writeRetimeDuration(scene, *row.source, newDuration);
        }
        // The anchor is the old end: lengthening a span 2..5 to 4 s gives delta 1 and anchor 5, so
        // under "after" a leaf starting at 5 moves to 6.
        if (m_ripple != RetimeRipple::off)
            applyRipple(scene, delta, row.start + oldDuration, sources, true);
    });
    Interpolation::invalidate();
    scheduleResort(shownOrder);
    if (onChanged)
        onChanged();
    return true;
}

void RetimeEditor::applyRipple(TweenScene& scene, double delta, double anchorStart,
                               const std::vector<RetimeSource>& edited, bool durationEdit) const
{
    // The keyframe an edit moved is never pushed again through its other row.
    std::vector<RetimeSource> excluded = edited;
    // A keyframe and its wait share one item id, so excluding one also excludes its counterpart.
    for (const RetimeSource& s : edited) {
        if (s.kind == RetimeSource::Case::keyframe)
            excluded.push_back(RetimeSource::wait(s.layerID, s.itemID));
        else if (s.kind == RetimeSource::Case::wait)
            excluded.push_back(RetimeSource::keyframe(s.layerID, s.itemID));
    }
    // The leaves in walk order: within one item (a keyframe and its wait) the same order as the
    // table's, and items never interact otherwise, so grouping and sorting are not needed here.
    const std::vector<RetimeRow> leaves = retimeLeafRows(scene);
    std::vector<Hit> hits;
    hits.reserve(leaves.size());
    for (const RetimeRow& leaf : leaves) {
        if (!leaf.source || contains(excluded, *leaf.source))
            continue;
        // With a scope set, leaves of layers outside it are not pushed.
        if (m_scope && !m_scope->count(leaf.source->layerID))
            continue;
        hits.push_back({*leaf.source, leaf.start, leaf.duration});
    }
    std::unordered_map<Uuid, Layer*> layerIndex;
    layerIndex.reserve(hits.size() / 4 + 8);
    // Layers are indexed once, so each push is a hash lookup instead of a search of the layer tree
    // per hit.
    indexLayers(scene.layers, layerIndex);
    const double d = scene.duration;
    // The 0.0001 s tolerance admits leaves at the anchor itself: with anchor 5, a leaf starting at
    // 5 counts as after it and not as before it.
    const double threshold = anchorStart - 0.0001;
    for (const Hit& hit : hits) {
        double moved = 0;
        switch (m_ripple) {
        case RetimeRipple::off:
            return;
        case RetimeRipple::after:
            // The negated comparisons also skip a leaf whose start is NaN.
            if (durationEdit ? !(hit.start >= threshold) : !(hit.start > threshold))
                continue;
            moved = hit.start + delta;
            break;
        case RetimeRipple::before:
            if (!(hit.start < threshold))
                continue;
            // Leaves before the anchor move the opposite way: a +1 s edit moves a leaf at 3 to 2.
            moved = hit.start - delta;
            break;
        case RetimeRipple::both:
            // Every pushed leaf moves by delta, on either side of the anchor.
            moved = hit.start + delta;
            break;
        }
        // Each pushed item stays inside the scene: in a 10 s scene a 3 s span pushed to 9 starts
        // at 7; an item longer than the scene starts at 0.
        const double newStart = std::max(0.0, std::min(moved, d - hit.duration.value_or(0.0)));
        const auto layer = layerIndex.find(hit.source.layerID);
        // A layer missing from the index passes null, which writes nothing.
        writeRetimeStartIn(layer == layerIndex.end() ? nullptr : layer->second, hit.source, newStart);
    }
}

void RetimeEditor::beginSessionIfNeeded()
{
    // The session opens at the first commit only; without an opener none exists and writeSession
    // writes nothing.
    if (!m_session && m_openEdit)
        m_session = m_openEdit("Retime");
}

void RetimeEditor::writeSession(const std::function<void(TweenScene&)>& edit)
{
    if (m_session)
        m_session->write(edit);
}

void RetimeEditor::pushUndoStep(const std::string& key)
{
    // Without a clock every edit reads time 0, so repeated edits of one cell always share a step.
    const double now = m_clock ? m_clock() : 0.0;
    // The window runs from the previous edit of the same key, so a scrub with gaps under a second
    // stays one step: edits at 0, 0.6 and 1.2 s give one snapshot.
    const bool burst = m_lastEditKey && *m_lastEditKey == key && m_lastEditAt && (now - *m_lastEditAt) < burstWindow;
    if (!burst) {
        m_undoStack.push_back(currentScene());
        // The snapshot is the scene before this edit, since the write comes after it; a new step
        // empties the redo stack.
        m_redoStack.clear();
    }
    m_lastEditKey = key;
    m_lastEditAt = now;
}

std::vector<std::string> RetimeEditor::currentOrderIfLoose() const
{
    std::vector<std::string> ids;
    // Once an order is frozen this returns nothing, and scheduleResort keeps the frozen order.
    if (!m_stableRowOrder)
        for (const RetimeRow& r : rows())
            ids.push_back(r.id);
    return ids;
}

void RetimeEditor::scheduleResort(std::vector<std::string> shownOrder)
{
    // The order is held as the table showed it before the edit, so the first edit does not move
    // its row either.
    if (!m_stableRowOrder)
        m_stableRowOrder = std::move(shownOrder);
    // Each edit takes a new token, so only the timer of the last edit releases the order: edits at
    // 0 and 0.5 s release it at 1.5 s.
    const int token = ++m_resortCounter;
    // Without a timer the order stays frozen until an undo or redo.
    if (!m_timer)
        return;
    m_timer(resortDelayMs, [this, token] {
        // A later edit, or an undo that already dropped the order, turns this firing into nothing.
        if (m_resortCounter != token || !m_stableRowOrder)
            return;
        m_stableRowOrder.reset();
        if (onOrderReleased)
            onOrderReleased();
    });
}

void RetimeEditor::restore(std::vector<TweenScene>& from, std::vector<TweenScene>& to)
{
    if (from.empty())
        return;
    // The snapshot leaves one stack and the scene it replaces goes onto the other, so undo and
    // redo mirror each other.
    TweenScene target = std::move(from.back());
    from.pop_back();
    to.push_back(currentScene());
    // The snapshot replaces the scene findScene returns for its id, else it is written through
    // modifyScene.
    m_ctx.liveWrite([&](TweenDocument& doc) {
        if (TweenScene* same = doc.findScene(target.id))
            *same = std::move(target);
        else
            doc.modifyScene([&](TweenScene& scene) { scene = std::move(target); });
    });
    // The next edit starts a step of its own, even within the burst window.
    m_lastEditKey.reset();
    m_lastEditAt.reset();
    // Undo and redo release the frozen order at once and report it, so the table re-sorts.
    m_stableRowOrder.reset();
    Interpolation::invalidate();
    if (onOrderReleased)
        onOrderReleased();
    if (onChanged)
        onChanged();
}

void RetimeEditor::undo()
{
    restore(m_undoStack, m_redoStack);
}

void RetimeEditor::redo()
{
    restore(m_redoStack, m_undoStack);
}

void RetimeEditor::finalizeUndo()
{
    // Moving the session out leaves none for a second call, so it is committed once.
    if (const std::unique_ptr<LiveSceneEdit> session = std::move(m_session))
        session->commit();
}

} // namespace knt
