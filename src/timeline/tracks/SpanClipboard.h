#pragma once

// The span clipboard of the bar menus: one process-wide, in-memory snapshot of a span's length,
// effects and zoom transitions (never the system clipboard), and the two span menu edits that are
// not drags: pasting a snapshot and ordering layers by start time.

#include "model/TimedItems.h"
#include "model/Uuid.h"

#include <optional>
#include <vector>

namespace knt {

class EditContext;

struct SpanSnapshot {
    double length = 0;
    std::vector<SpanEffect> effects;
    ZoomTransition zoomStart = ZoomTransition::zoom;
    ZoomTransition zoomEnd = ZoomTransition::zoom;

    static SpanSnapshot of(const TimeSpan& span);
};

// Pastes onto the clicked span, or onto every selected span when the selection holds the clicked
// one among two or more items: each keeps its start (pulled into the scene), takes the copied
// length cut at the scene's end, the effects (ids kept) and zoom transitions. One "Paste Span" /
// "Paste Spans" step. False when no target was found.
bool pasteSpanSnapshot(EditContext& edit, const SpanSnapshot& snapshot, const Uuid& layerID, const Uuid& spanID);

// Orders the layers of the timeline selection by their earliest selected start; one "Order Layers
// by Start Time" step only when the order changes.
bool orderSelectedLayersByStartTime(EditContext& edit);

class SpanClipboard {
public:
    static SpanClipboard& shared();
    const std::optional<SpanSnapshot>& snapshot() const { return m_snapshot; }
    bool hasSnapshot() const { return m_snapshot.has_value(); }
    void setSnapshot(std::optional<SpanSnapshot> s) { m_snapshot = std::move(s); }
    // Copies the span (first match in the tree); false when it is not found.
    bool copyFrom(const EditContext& edit, const Uuid& layerID, const Uuid& spanID);
    bool pasteOnto(EditContext& edit, const Uuid& layerID, const Uuid& spanID);

private:
    std::optional<SpanSnapshot> m_snapshot;
};

} // namespace knt
