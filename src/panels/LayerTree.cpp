/*
 * Turns the scene's layer tree into the list's rows and edits the tree for reordering, drag and
 * drop, and renaming. The top-level vector is ordered back to front, so rows are produced by
 * walking it in reverse, descending into groups only when they are expanded. ListedRows keeps no
 * row per top-level layer. It stores only blocks for expanded groups, with their positions, and
 * maps a row index to a layer arithmetically. locateLayers caches index paths so selected layers
 * are found again cheaply. The move helpers pluck layers from anywhere in the tree and reinsert
 * them. Drag text is newline-separated upper-case ids, parsed back without the drop target.
 */
#include "panels/LayerTree.h"

#include "model/Enums.h"
#include "model/LayerLookup.h"
#include "model/LayerNaming.h"

#include <algorithm>
#include <iterator>

namespace knt::layerlist {

// Fixed id marking a drop above the first row. It is built on the first call, and the reference
// stays valid for the program's life.
const Uuid& edgeTopSentinel()
{
    static const Uuid id = *Uuid::parse("00000000-0000-0000-0000-000000000001");
    return id;
}

// Fixed id marking a drop below the last row, built the same way as the top sentinel.
const Uuid& edgeBottomSentinel()
{
    static const Uuid id = *Uuid::parse("00000000-0000-0000-0000-000000000002");
    return id;
}

namespace {

// Appends rows front first by walking the vector in reverse, adding children one level deeper when
// a group is non-empty and expanded. For example, [A, B] with B expanded over [c1, c2] gives B(0),
// c2(1), c1(1), A(0). Rows point into the vector and are valid only while it is not changed.
template <class Expanded>
void flattenInto(const std::vector<Layer>& layers, const Expanded& expanded, int depth, std::vector<Row>& rows)
{
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        rows.push_back({&*it, depth});
        if (!it->children.empty() && expanded.contains(it->id))
            flattenInto(it->children, expanded, depth + 1, rows);
    }
}

bool holds(const std::set<Uuid>& set, const Uuid& id)
{
    return set.count(id) != 0;
}

// A std::set asked as an OrderedSet is.
template <class Set>
struct Holds {
    const Set& set;
    bool contains(const Uuid& id) const { return holds(set, id); }
};

// Pre-order in vector order, back to front, not list order. Selected children follow their parent.
void collectInTreeOrder(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selection, std::vector<Uuid>& out)
{
    for (const Layer& layer : layers) {
        if (selection.contains(layer.id))
            out.push_back(layer.id);
        collectInTreeOrder(layer.children, selection, out);
    }
}

} // namespace

std::vector<Row> flattenedLayers(const std::vector<Layer>& layers, const OrderedSet<Uuid>& expanded)
{
    std::vector<Row> rows;
    flattenInto(layers, expanded, 0, rows);
    return rows;
}

// Walks the top level from front to back. Each expanded group gets a block of its descendants'
// rows. start is the group's own row plus one: the top-level layers in front of it, plus earlier
// blocks' rows, plus one. Example with [A, B, C], C expanded with 2 rows and A with 1: C's block
// starts at 1, A's starts at 2 + 2 + 1 = 5, and the size is 6. Blocks are therefore in increasing
// start order.
template <class Expanded>
void ListedRows::buildWith(const std::vector<Layer>& layers, const Expanded& expanded)
{
    m_layers = &layers;
    m_blocks.clear();
    const std::size_t n = layers.size();
    std::size_t extra = 0;
    for (std::size_t t = n; t-- > 0;) {
        const Layer& layer = layers[t];
        if (layer.children.empty() || !expanded.contains(layer.id))
            continue;
        Block block;
        block.top = t;
        block.start = (n - 1 - t) + extra + 1;
        block.before = extra;
        flattenInto(layer.children, expanded, 1, block.rows);
        extra += block.rows.size();
        m_blocks.push_back(std::move(block));
    }
    m_size = n + extra;
}

void ListedRows::build(const std::vector<Layer>& layers, const std::set<Uuid>& expanded)
{
    buildWith(layers, Holds<std::set<Uuid>>{expanded});
}

void ListedRows::build(const std::vector<Layer>& layers, const OrderedSet<Uuid>& expanded)
{
    buildWith(layers, expanded);
}

// Drops the layers pointer and frees the block storage. indexOf then returns -1.
void ListedRows::clear()
{
    m_layers = nullptr;
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_size = 0;
}

// Needs a built list and an index below the size. With the example above, index 3 finds C's block
// (start 1, 2 rows) as the last one starting before it. It is past that block, so before = 2, and
// top-level position 3 - 2 = 1 maps to vector index 3 - 1 - 1 = 1, which is B.
Row ListedRows::at(std::size_t index) const
{
    // The last block starting at or before the row.
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), index,
                               [](std::size_t i, const Block& b) { return i < b.start; });
    std::size_t before = 0;
    if (it != m_blocks.begin()) {
        const Block& b = *std::prev(it);
        if (index < b.start + b.rows.size())
            return b.rows[index - b.start];
        before = b.before + b.rows.size();
    }
    const std::size_t n = m_layers->size();
    return {&(*m_layers)[n - 1 - (index - before)], 0};
}

// Linear walk in list order, counting positions. It visits blocks in the same descending top order
// buildWith stored them in, so one forward iterator suffices.
long long ListedRows::indexOf(const Uuid& id) const
{
    if (!m_layers)
        return -1;
    const std::size_t n = m_layers->size();
    std::size_t position = 0;
    auto block = m_blocks.begin();
    for (std::size_t t = n; t-- > 0;) {
        if ((*m_layers)[t].id == id)
            return static_cast<long long>(position);
        ++position;
        if (block != m_blocks.end() && block->top == t) {
            for (const Row& row : block->rows) {
                if (row.layer->id == id)
                    return static_cast<long long>(position);
                ++position;
            }
            ++block;
        }
    }
    return -1;
}

namespace {

// Follows child indices from the top level. An out-of-range step gives nullptr, and so does an
// empty path.
const Layer* follow(const std::vector<Layer>& layers, const std::vector<std::uint32_t>& path)
{
    const std::vector<Layer>* level = &layers;
    const Layer* at = nullptr;
    for (std::uint32_t i : path) {
        if (i >= level->size())
            return nullptr;
        at = &(*level)[i];
        level = &at->children;
    }
    return at;
}

// Pre-order; false once every wanted id is found. `wanted` holds indices into `ids` still open.
bool locateWalk(const std::vector<Layer>& layers, const std::vector<Uuid>& ids, std::vector<std::size_t>& wanted,
                std::vector<std::uint32_t>& path, std::vector<const Layer*>& found,
                std::vector<std::vector<std::uint32_t>>& paths)
{
    for (std::size_t i = 0; i < layers.size(); ++i) {
        path.push_back(static_cast<std::uint32_t>(i));
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            if (ids[wanted[k]] != layers[i].id)
                continue;
            found[wanted[k]] = &layers[i];
            paths[wanted[k]] = path;
            wanted[k] = wanted.back();
            wanted.pop_back();
            --k; // the id moved into this slot is tried too (duplicated ids)
        }
        if (wanted.empty())
            return false;
        if (!layers[i].children.empty() && !locateWalk(layers[i].children, ids, wanted, path, found, paths))
            return false;
        path.pop_back();
    }
    return true;
}

} // namespace

// paths is an in-out cache. A stored path is kept when the layer at its end still has the wanted
// id. Otherwise it is cleared, and all such ids are found in a single tree walk that refreshes
// their paths. Ids not found stay nullptr with an empty path.
std::vector<const Layer*> locateLayers(const std::vector<Layer>& layers, const std::vector<Uuid>& ids,
                                       std::vector<std::vector<std::uint32_t>>& paths)
{
    paths.resize(ids.size());
    std::vector<const Layer*> found(ids.size(), nullptr);
    std::vector<std::size_t> wanted;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Layer* at = paths[i].empty() ? nullptr : follow(layers, paths[i]);
        if (at && at->id == ids[i]) {
            found[i] = at;
        } else {
            paths[i].clear();
            wanted.push_back(i);
        }
    }
    if (!wanted.empty()) {
        std::vector<std::uint32_t> path;
        locateWalk(layers, ids, wanted, path, found, paths);
    }
    return found;
}

// An empty path gives the defaults. Top-level layers may also jump to front or back, while nested
// layers only step. Forward means toward the end of the sibling vector. For example, index 2 of 3
// siblings can go backward but not forward.
knt::ZOrderAvailability zOrderAvailabilityAt(const std::vector<Layer>& layers, const std::vector<std::uint32_t>& path)
{
    knt::ZOrderAvailability a;
    if (path.empty())
        return a;
    const std::vector<Layer>* siblings = &layers;
    for (std::size_t k = 0; k + 1 < path.size(); ++k)
        siblings = &(*siblings)[path[k]].children;
    const std::size_t i = path.back();
    if (path.size() == 1) {
        a.bringForward = a.bringToFront = i + 1 < siblings->size();
        a.sendBackward = a.sendToBack = i > 0;
    } else {
        a.bringForward = i + 1 < siblings->size();
        a.sendBackward = i > 0;
    }
    return a;
}

// Materialises every row, unlike ListedRows.
std::vector<Uuid> rowIDs(const std::vector<Layer>& layers, const OrderedSet<Uuid>& expanded)
{
    std::vector<Uuid> ids;
    for (const Row& row : flattenedLayers(layers, expanded))
        ids.push_back(row.layer->id);
    return ids;
}

// Checks the current level first, then recurses into each child list in order. The first match is
// removed and returned.
std::optional<Layer> pluckLayer(const Uuid& id, std::vector<Layer>& layers)
{
    for (auto it = layers.begin(); it != layers.end(); ++it) {
        if (it->id == id) {
            Layer found = std::move(*it);
            layers.erase(it);
            return found;
        }
    }
    for (Layer& layer : layers)
        if (auto found = pluckLayer(id, layer.children))
            return found;
    return std::nullopt;
}

// Returns nullptr for a top-level layer or an unknown id.
const Layer* parentGroup(const Uuid& id, const std::vector<Layer>& layers)
{
    for (const Layer& layer : layers) {
        for (const Layer& child : layer.children)
            if (child.id == id)
                return &layer;
        if (const Layer* found = parentGroup(id, layer.children))
            return found;
    }
    return nullptr;
}

// True only when every id sits in one sibling list. Counting assumes the ids are distinct. If a
// level holds some but not all of them, the answer is false without looking deeper. An empty set
// gives false.
bool allSiblings(const OrderedSet<Uuid>& ids, const std::vector<Layer>& layers)
{
    if (ids.empty() || layers.empty())
        return false;
    std::size_t count = 0;
    for (const Layer& layer : layers)
        if (ids.contains(layer.id))
            ++count;
    if (count == ids.size())
        return true;
    if (count > 0)
        return false;
    return std::any_of(layers.begin(), layers.end(),
                       [&](const Layer& layer) { return allSiblings(ids, layer.children); });
}

// Inserts at i + 1, just after the target in the vector, which is directly above it in the
// front-first list. If the target is nested, this recurses into the child list of the first parent
// whose subtree findLayerPtr reports it in.
bool insertLayerBefore(Layer layer, const Uuid& beforeID, std::vector<Layer>& layers)
{
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].id == beforeID) {
            layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(layer));
            return true;
        }
    }
    for (Layer& parent : layers)
        if (findLayerPtr(parent.children, beforeID))
            return insertLayerBefore(std::move(layer), beforeID, parent.children);
    return false;
}

// All dropped layers are plucked first, so the target's position reflects the tree without them.
// If the target is gone, for example because it was itself dropped, they go to the front of the
// top level. Inserting in reverse keeps their order: kept [X, Y] before T gives [T, X, Y].
void moveLayersBefore(const std::vector<Uuid>& droppedIDs, const Uuid& targetID, std::vector<Layer>& layers)
{
    std::vector<Layer> kept;
    for (const Uuid& id : droppedIDs)
        if (auto layer = pluckLayer(id, layers))
            kept.push_back(std::move(*layer));
    if (kept.empty())
        return;
    if (!findLayerPtr(layers, targetID)) {
        for (Layer& layer : kept)
            layers.push_back(std::move(layer));
        return;
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        insertLayerBefore(std::move(*it), targetID, layers);
}

// The top edge is the end of the top-level vector, the front. The bottom edge is its beginning.
// Dropped order is kept either way.
void moveLayersToEdge(const std::vector<Uuid>& droppedIDs, bool toTop, std::vector<Layer>& layers)
{
    std::vector<Layer> kept;
    for (const Uuid& id : droppedIDs)
        if (auto layer = pluckLayer(id, layers))
            kept.push_back(std::move(*layer));
    if (toTop)
        layers.insert(layers.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    else
        layers.insert(layers.begin(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
}

std::vector<Uuid> orderedSelectionForDrag(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selection)
{
    std::vector<Uuid> out;
    collectInTreeOrder(layers, selection, out);
    return out;
}

// Dragging a row that belongs to a selection of two or more drags the whole selection in tree
// order. Otherwise only that row is dragged, even when other layers are selected.
std::vector<Uuid> dragIDs(const Uuid& rowID, const std::vector<Layer>& layers, const OrderedSet<Uuid>& selection)
{
    if (selection.contains(rowID) && selection.size() >= 2)
        return orderedSelectionForDrag(layers, selection);
    return {rowID};
}

// One upper-cased id per line, with no trailing newline.
std::string dragPayload(const std::vector<Uuid>& ids)
{
    std::string text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += '\n';
        std::string id = ids[i].toString();
        std::transform(id.begin(), id.end(), id.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        text += id;
    }
    return text;
}

// Splits on newlines, skipping empty and unparsable pieces and any id equal to the target, so a
// layer is not placed relative to itself. The condition start <= size lets the last piece be read,
// including for empty text.
std::vector<Uuid> parseDropPayload(std::string_view text, const Uuid& targetID)
{
    std::vector<Uuid> ids;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (!piece.empty())
            if (auto id = Uuid::parse(piece); id && *id != targetID)
                ids.push_back(*id);
        start = end + 1;
    }
    return ids;
}

// Undo step name for a drop, by count.
std::string reorderActionName(std::size_t droppedCount)
{
    return droppedCount > 1 ? "Reorder Layers" : "Reorder Layer";
}

// Trims ASCII whitespace, then the listed multi-byte marks. The loop repeats, so alternating runs
// of blanks and marks at either end are all removed.
std::string trimmed(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    std::size_t b = 0, e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    // Also strip a no-break space (U+00A0) and the line/paragraph separators at either end.
    auto stripUtf8 = [&](bool front) {
        static const std::string_view marks[] = {"\xC2\xA0", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xC2\x85"};
        bool changed = true;
        while (changed && b < e) {
            changed = false;
            for (std::string_view m : marks) {
                std::string_view rest = text.substr(b, e - b);
                if (front && rest.starts_with(m)) {
                    b += m.size();
                    changed = true;
                } else if (!front && rest.ends_with(m)) {
                    e -= m.size();
                    changed = true;
                }
            }
            while (b < e && blank(text[b]))
                ++b;
            while (e > b && blank(text[e - 1]))
                --e;
        }
    };
    stripUtf8(true);
    stripUtf8(false);
    return std::string(text.substr(b, e - b));
}

// Same kinds as the cases of applyRename and applyNameReset: those whose name can follow their
// content.
bool hasContentName(LayerKind kind)
{
    switch (kind) {
    case LayerKind::rectangle:
    case LayerKind::ellipse:
    case LayerKind::text:
    case LayerKind::cursor:
    case LayerKind::line:
        return true;
    default:
        return false;
    }
}

// Clears the kind's follow flag so the typed name is kept. Other kinds only take the new name.
void applyRename(Layer& layer, const std::string& name)
{
    layer.name = name;
    switch (layer.kind) {
    case LayerKind::rectangle:
    case LayerKind::ellipse:
        layer.nameFollowsShape = false;
        break;
    case LayerKind::text:
        layer.nameFollowsText = false;
        break;
    case LayerKind::cursor:
        layer.nameFollowsCursorVariant = false;
        break;
    case LayerKind::line:
        layer.nameFollowsLineShape = false;
        break;
    default:
        break;
    }
}

// Other kinds return unchanged. The flag is set again, and if contentLayerName gives no name the
// current name is kept.
void applyNameReset(Layer& layer)
{
    switch (layer.kind) {
    case LayerKind::rectangle:
    case LayerKind::ellipse:
        layer.nameFollowsShape = true;
        break;
    case LayerKind::text:
        layer.nameFollowsText = true;
        break;
    case LayerKind::cursor:
        layer.nameFollowsCursorVariant = true;
        break;
    case LayerKind::line:
        layer.nameFollowsLineShape = true;
        break;
    default:
        return;
    }
    if (auto name = contentLayerName(layer))
        layer.name = *name;
}

// Keeps the given order and skips ids not in the tree.
std::vector<Uuid> resettableIDs(const std::vector<Uuid>& ids, const std::vector<Layer>& layers)
{
    std::vector<Uuid> out;
    for (const Uuid& id : ids)
        if (const Layer* layer = findLayerPtr(layers, id); layer && hasContentName(layer->kind))
            out.push_back(id);
    return out;
}

} // namespace knt::layerlist
