/*
 * Holds the properties clipboard: a snapshot of one layer's look, kept in one process-wide store
 * that tells listeners when it changes. Copying and pasting run through a single field list. The
 * list pairs each snapshot field with the layer field it mirrors and tags it with a group. The
 * constructor copies every field, and apply writes a group only when the paste option or the kinds
 * of both the snapshot and the target allow it. Listeners are kept under integer tokens so they
 * can be removed.
 */
#include "commands/LayerStyleClipboard.h"

#include <vector>

namespace knt {

namespace {

// Which layers a field of the snapshot is written onto.
enum class StyleGroup { positionAndSize, everyLayer, text, cursor, line, group };

// Every field of the snapshot beside the layer's field it copies, in one list for copying and
// pasting alike.
template <class Snapshot, class L, class Visit>
void forEachStyleField(Snapshot& s, L& l, Visit&& visit)
{
    using G = StyleGroup;
    // Only x, y and size are in positionAndSize, so a plain paste never moves or resizes the
    // target.
    visit(G::positionAndSize, s.x, l.transform.x);
    visit(G::positionAndSize, s.y, l.transform.y);
    visit(G::positionAndSize, s.size, l.size);
    visit(G::everyLayer, s.rotation, l.transform.rotation);
    visit(G::everyLayer, s.scaleX, l.transform.scaleX);
    visit(G::everyLayer, s.scaleY, l.transform.scaleY);
    visit(G::everyLayer, s.anchorX, l.transform.anchorX);
    visit(G::everyLayer, s.anchorY, l.transform.anchorY);
    visit(G::everyLayer, s.opacity, l.opacity);
    visit(G::everyLayer, s.fill, l.fill);
    visit(G::everyLayer, s.stroke, l.stroke);
    visit(G::everyLayer, s.strokeWidth, l.strokeWidth);
    visit(G::everyLayer, s.cornerRadius, l.cornerRadius);
    visit(G::everyLayer, s.shadow, l.shadow);
    visit(G::everyLayer, s.blackKey, l.blackKey);
    visit(G::everyLayer, s.blackKeyInsetX, l.blackKeyInsetX);
    visit(G::everyLayer, s.blackKeyInsetY, l.blackKeyInsetY);
    // The hover override is in everyLayer, so it is written onto every kind, unlike the cursor
    // variant below.
    visit(G::everyLayer, s.cursorHoverOverride, l.cursorHoverOverride);
    visit(G::text, s.fontSize, l.fontSize);
    visit(G::text, s.fontName, l.fontName);
    visit(G::text, s.textColor, l.textColor);
    visit(G::text, s.textCursorBlinks, l.textCursorBlinks);
    visit(G::cursor, s.cursorVariant, l.cursorVariant);
    visit(G::line, s.lineShape, l.lineShape);
    visit(G::line, s.lineArcBend, l.lineArcBend);
    visit(G::line, s.lineArcReversed, l.lineArcReversed);
    visit(G::line, s.lineArrowStart, l.lineArrowStart);
    visit(G::line, s.lineArrowEnd, l.lineArrowEnd);
    visit(G::line, s.lineCurved, l.lineCurved);
    visit(G::group, s.groupLayout, l.groupLayout);
    visit(G::group, s.groupGap, l.groupGap);
    visit(G::group, s.groupAlignment, l.groupAlignment);
}

} // namespace

LayerStyleSnapshot::LayerStyleSnapshot(const Layer& l) : kind(l.kind)
{
    // The group argument is ignored here: every field is copied whatever the source kind, so a
    // rectangle's snapshot still carries that layer's stored text, line and group values.
    forEachStyleField(*this, l, [](StyleGroup, auto& mine, const auto& layers) { mine = layers; });
}

void LayerStyleSnapshot::apply(Layer& l, bool includePositionAndSize) const
{
    // The settings of a kind go only onto a layer of the kind they were copied from.
    const auto sameKind = [&](LayerKind k) { return kind == k && l.kind == k; };
    // Example: a text layer's snapshot pasted onto a rectangle writes the everyLayer fields (and
    // position and size if asked) but no text fields, because sameKind needs both kinds to be
    // text.
    const auto writes = [&](StyleGroup group) {
        switch (group) {
        case StyleGroup::positionAndSize:
            return includePositionAndSize;
        case StyleGroup::everyLayer:
            return true;
        case StyleGroup::text:
            return sameKind(LayerKind::text);
        case StyleGroup::cursor:
            return sameKind(LayerKind::cursor);
        case StyleGroup::line:
            return sameKind(LayerKind::line);
        case StyleGroup::group:
            return sameKind(LayerKind::group);
        }
        // Reached only for a value outside the enum; then nothing is written for that field.
        return false;
    };
    forEachStyleField(*this, l, [&](StyleGroup group, const auto& mine, auto& layers) {
        if (writes(group))
            layers = mine;
    });
    // Only when both are cursors was the variant written, and only then does the name stop
    // following it.
    if (sameKind(LayerKind::cursor))
        l.nameFollowsCursorVariant = false;
}

LayerStyleClipboard& LayerStyleClipboard::shared()
{
    // A function-local static, built on the first call and then returned every time.
    static LayerStyleClipboard clipboard;
    return clipboard;
}

void LayerStyleClipboard::setSnapshot(std::optional<LayerStyleSnapshot> snapshot)
{
    m_snapshot = std::move(snapshot);
    // A listener may remove itself (or another) while being told.
    std::vector<std::function<void()>> listeners;
    listeners.reserve(m_listeners.size());
    for (const auto& [token, listener] : m_listeners)
        listeners.push_back(listener);
    for (const auto& listener : listeners)
        listener();
}

int LayerStyleClipboard::addChangeListener(std::function<void()> listener)
{
    // Tokens start at 1 and only grow, so a removed token is not handed out again.
    const int token = m_nextToken++;
    m_listeners.emplace(token, std::move(listener));
    return token;
}

void LayerStyleClipboard::removeChangeListener(int token)
{
    // An unknown or already removed token is ignored.
    m_listeners.erase(token);
}

} // namespace knt
