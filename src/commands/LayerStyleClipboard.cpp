#include "commands/LayerStyleClipboard.h"

#include <vector>

namespace knt {

LayerStyleSnapshot::LayerStyleSnapshot(const Layer& l)
    : kind(l.kind),
      x(l.transform.x),
      y(l.transform.y),
      size(l.size),
      rotation(l.transform.rotation),
      scaleX(l.transform.scaleX),
      scaleY(l.transform.scaleY),
      anchorX(l.transform.anchorX),
      anchorY(l.transform.anchorY),
      opacity(l.opacity),
      fill(l.fill),
      stroke(l.stroke),
      strokeWidth(l.strokeWidth),
      cornerRadius(l.cornerRadius),
      shadow(l.shadow),
      blackKey(l.blackKey),
      blackKeyInsetX(l.blackKeyInsetX),
      blackKeyInsetY(l.blackKeyInsetY),
      fontSize(l.fontSize),
      fontName(l.fontName),
      textColor(l.textColor),
      textCursorBlinks(l.textCursorBlinks),
      cursorVariant(l.cursorVariant),
      cursorHoverOverride(l.cursorHoverOverride),
      lineShape(l.lineShape),
      lineArcBend(l.lineArcBend),
      lineArcReversed(l.lineArcReversed),
      lineArrowStart(l.lineArrowStart),
      lineArrowEnd(l.lineArrowEnd),
      lineCurved(l.lineCurved),
      groupLayout(l.groupLayout),
      groupGap(l.groupGap),
      groupAlignment(l.groupAlignment)
{
}

void LayerStyleSnapshot::apply(Layer& l, bool includePositionAndSize) const
{
    if (includePositionAndSize) {
        l.transform.x = x;
        l.transform.y = y;
        l.size = size;
    }
    l.transform.rotation = rotation;
    l.transform.scaleX = scaleX;
    l.transform.scaleY = scaleY;
    l.transform.anchorX = anchorX;
    l.transform.anchorY = anchorY;
    l.opacity = opacity;
    l.fill = fill;
    l.stroke = stroke;
    l.strokeWidth = strokeWidth;
    l.cornerRadius = cornerRadius;
    l.shadow = shadow;
    l.blackKey = blackKey;
    l.blackKeyInsetX = blackKeyInsetX;
    l.blackKeyInsetY = blackKeyInsetY;
    if (kind == LayerKind::text && l.kind == LayerKind::text) {
        l.fontSize = fontSize;
        l.fontName = fontName;
        l.textColor = textColor;
        l.textCursorBlinks = textCursorBlinks;
    }
    if (kind == LayerKind::cursor && l.kind == LayerKind::cursor) {
        l.cursorVariant = cursorVariant;
        l.nameFollowsCursorVariant = false;
    }
    l.cursorHoverOverride = cursorHoverOverride;
    if (kind == LayerKind::line && l.kind == LayerKind::line) {
        l.lineShape = lineShape;
        l.lineArcBend = lineArcBend;
        l.lineArcReversed = lineArcReversed;
        l.lineArrowStart = lineArrowStart;
        l.lineArrowEnd = lineArrowEnd;
        l.lineCurved = lineCurved;
    }
    if (kind == LayerKind::group && l.kind == LayerKind::group) {
        l.groupLayout = groupLayout;
        l.groupGap = groupGap;
        l.groupAlignment = groupAlignment;
    }
}

LayerStyleClipboard& LayerStyleClipboard::shared()
{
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
    const int token = m_nextToken++;
    m_listeners.emplace(token, std::move(listener));
    return token;
}

void LayerStyleClipboard::removeChangeListener(int token)
{
    m_listeners.erase(token);
}

} // namespace knt
