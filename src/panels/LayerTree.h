#pragma once

// Rules of the layer list, free of Qt: the rows shown for a layer tree, the tree edits behind a
// drop, the drag payload and the name edits of the rows. A layer array is ordered back to front;
// the list shows it front first.

#include "commands/LayerTree.h"
#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace knt::layerlist {

// One row of the list: a layer of the tree and its depth (0 at the top level).
struct Row {
    const Layer* layer = nullptr;
    int depth = 0;
};

// Drop targets above the first row and below the last row; they never match a layer.
const Uuid& edgeTopSentinel();
const Uuid& edgeBottomSentinel();

// The rows in display order: each array walked from its frontmost layer; a layer with children
// is followed by their rows only while its id is in `expanded` (whatever its kind).
std::vector<Row> flattenedLayers(const std::vector<Layer>& layers, const OrderedSet<Uuid>& expanded);
// The ids of those rows.
std::vector<Uuid> rowIDs(const std::vector<Layer>& layers, const OrderedSet<Uuid>& expanded);

// The rows of flattenedLayers() without a row made per layer: the top level is read in place when a
// row is asked for, and only the rows below open groups are listed. Building walks the top level
// once (an id is looked up only for a layer with children); a row, the count and a position cost
// no walk. The rows point into the layer tree: build again after any change of it.
class ListedRows {
public:
    void build(const std::vector<Layer>& layers, const std::set<Uuid>& expanded);
    void build(const std::vector<Layer>& layers, const OrderedSet<Uuid>& expanded);
    void clear();

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // The row at a position (front first); `index` < size().
    Row at(std::size_t index) const;
    Row operator[](std::size_t index) const { return at(index); }
    // The position of the first row showing `id`, or -1 (a walk of the rows).
    long long indexOf(const Uuid& id) const;

private:
    // The rows under one open top-level layer.
    struct Block {
        std::size_t top = 0;    // the layer's index in the top level
        std::size_t start = 0;  // the position of the first row under it
        std::size_t before = 0; // the rows of the blocks in front of it
        std::vector<Row> rows;
    };
    template <class Expanded>
    void buildWith(const std::vector<Layer>& layers, const Expanded& expanded);

    const std::vector<Layer>* m_layers = nullptr;
    std::vector<Block> m_blocks; // front first
    std::size_t m_size = 0;
};

// Finding a few layers again where they were found last: `paths[i]` holds the child indices from
// the top to `ids[i]` as this left them last (resized to the ids). Layers still in place cost no
// walk; the others are looked for together in one pre-order walk (the first found wins), which
// records their new paths. A null entry (and an empty path) for an id no layer has.
std::vector<const Layer*> locateLayers(const std::vector<Layer>& layers, const std::vector<Uuid>& ids,
                                       std::vector<std::vector<std::uint32_t>>& paths);
// The stacking moves open to the layer at `path` (child indices from the top): the same answer as
// zOrderAvailability() for that layer's id, without looking for it.
knt::ZOrderAvailability zOrderAvailabilityAt(const std::vector<Layer>& layers, const std::vector<std::uint32_t>& path);

// Removes and returns the first layer with `id`, searching each array entirely before its
// children; nullopt and nothing changed when absent.
std::optional<Layer> pluckLayer(const Uuid& id, std::vector<Layer>& layers);
// The layer whose direct children hold `id`; nullptr for a top-level or absent id.
const Layer* parentGroup(const Uuid& id, const std::vector<Layer>& layers);
// True when one array of the tree holds every id of the (non-empty) set.
bool allSiblings(const OrderedSet<Uuid>& ids, const std::vector<Layer>& layers);
// Inserts `layer` directly in front of the layer with `beforeID`, in that layer's own array;
// false (tree unchanged) when no layer has that id.
bool insertLayerBefore(Layer layer, const Uuid& beforeID, std::vector<Layer>& layers);
// Moves the dropped layers, as one run in dropped order, directly in front of the target; ids not
// found are skipped; when the target left the tree they go to the front of the top level.
void moveLayersBefore(const std::vector<Uuid>& droppedIDs, const Uuid& targetID, std::vector<Layer>& layers);
// The edge zones: the found layers go to the front (top zone) or the back (bottom zone) of the
// top level, keeping their dropped order.
void moveLayersToEdge(const std::vector<Uuid>& droppedIDs, bool toTop, std::vector<Layer>& layers);

// The selected ids in tree order: top level from the back, each layer followed by all its
// descendants (expanded or not).
std::vector<Uuid> orderedSelectionForDrag(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selection);
// The ids a row drag carries: the ordered selection when the row is selected and at least two
// layers are; else the row alone.
std::vector<Uuid> dragIDs(const Uuid& rowID, const std::vector<Layer>& layers, const OrderedSet<Uuid>& selection);
// Upper-case ids joined by single line feeds, none after the last.
std::string dragPayload(const std::vector<Uuid>& ids);
// Dropped text: split at line feeds (empty pieces dropped), pieces that parse as ids in order,
// every id equal to `targetID` removed.
std::vector<Uuid> parseDropPayload(std::string_view text, const Uuid& targetID);
// "Reorder Layer" for one received id, "Reorder Layers" for more.
std::string reorderActionName(std::size_t droppedCount);

// Trims blanks and line breaks at both ends.
std::string trimmed(std::string_view text);
// Whether the kind has a name that follows its content (rectangle, ellipse, text, cursor, line).
bool hasContentName(LayerKind kind);
// Sets the name and clears the kind's name-follow flag.
void applyRename(Layer& layer, const std::string& name);
// Turns the kind's name-follow flag on again and derives the name from the content.
void applyNameReset(Layer& layer);
// The targets of a name reset: ids whose layer exists and has a content name, in order.
std::vector<Uuid> resettableIDs(const std::vector<Uuid>& ids, const std::vector<Layer>& layers);

} // namespace knt::layerlist
