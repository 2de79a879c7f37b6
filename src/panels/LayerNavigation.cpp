/*
 * Turns arrow, Tab and Return keys and row clicks into changes of a NavigationState: the
 * selection, the expanded groups, a range anchor (the fixed end of a Shift range) and a range
 * cursor (its moving end). Most handlers work on the listed rows from rowIDs, which depend on the
 * expanded set. They pick a current row from the anchor, then a visible selected row, then the
 * first row. navigate dispatches keys, and each key handler returns false while renaming so the
 * key passes on. followOutsideSelection realigns the range fields after the selection changes
 * elsewhere.
 */
#include "panels/LayerNavigation.h"

#include "model/LayerLookup.h"
#include "panels/LayerTree.h"

#include <algorithm>

namespace knt::layerlist {

namespace {

std::optional<std::size_t> indexOf(const std::vector<Uuid>& rows, const Uuid& id)
{
    auto it = std::find(rows.begin(), rows.end(), id);
    if (it == rows.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - rows.begin());
}

// Returns the first selected layer, in selection order, that has a listed row.
std::optional<Uuid> visibleSelectedRow(const NavigationState& s, const std::vector<Uuid>& rows)
{
    for (const Uuid& id : s.selection)
        if (indexOf(rows, id))
            return id;
    return std::nullopt;
}

// Anchor, else a visible selected row, else the first row.
Uuid currentPlainRow(const NavigationState& s, const std::vector<Uuid>& rows)
{
    if (s.rangeAnchor)
        return *s.rangeAnchor;
    if (auto v = visibleSelectedRow(s, rows))
        return *v;
    // Needs a non-empty list; every caller checks rows.empty() first.
    return rows.front();
}

void selectSingle(NavigationState& s, const Uuid& id)
{
    s.selection = OrderedSet<Uuid>{id};
}

} // namespace

bool handleArrow(NavigationState& s, int direction, bool shift)
{
    if (s.renaming)
        return false;
    const std::vector<Uuid> rows = rowIDs(*s.layers, s.expanded);
    if (rows.empty())
        return false;
    Uuid current;
    if (shift)
        current = s.rangeCursor ? *s.rangeCursor : currentPlainRow(s, rows);
    else
        current = currentPlainRow(s, rows);
    // A current row that isn't listed counts as the first row.
    const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(indexOf(rows, current).value_or(0));
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(rows.size()) - 1;
    // Clamped, not wrapped: Up on the first row stays there, since i=0 with direction -1 gives 0.
    const std::size_t next = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i + direction, 0, last));
    const Uuid target = rows[next];
    auto plain = [&] {
        selectSingle(s, target);
        s.rangeAnchor = target;
        s.rangeCursor = target;
        return true;
    };
    if (!shift)
        return plain();
    // Without an anchor, the starting row becomes the anchor. So the first Shift+Down from the
    // third row selects the third and fourth rows.
    const Uuid anchor = s.rangeAnchor ? *s.rangeAnchor : current;
    const auto anchorIndex = indexOf(rows, anchor);
    if (!anchorIndex)
        return plain();
    // Selects the listed rows between both ends inclusive, in list order; for example, anchor 5
    // and next 2 give rows 2 to 5.
    const std::size_t lo = std::min(*anchorIndex, next), hi = std::max(*anchorIndex, next);
    OrderedSet<Uuid> range;
    for (std::size_t k = lo; k <= hi; ++k)
        range.insert(rows[k]);
    s.selection = range;
    if (!s.rangeAnchor)
        s.rangeAnchor = anchor;
    s.rangeCursor = target;
    return true;
}

bool handleTab(NavigationState& s, bool forward)
{
    if (s.renaming)
        return false;
    const std::vector<Layer>& layers = *s.layers;
    // Tab starts from the anchor, then the first selected layer, then the first row. It steps
    // among that layer's siblings in the tree, not among the listed rows.
    std::optional<Uuid> current = s.rangeAnchor;
    if (!current && !s.selection.empty())
        current = s.selection.first();
    if (!current) {
        const std::vector<Uuid> rows = rowIDs(layers, s.expanded);
        if (!rows.empty())
            current = rows.front();
    }
    if (!current || layers.empty())
        return false;
    const Layer* parent = parentGroup(*current, layers);
    const std::vector<Layer>& siblings = parent ? parent->children : layers;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(siblings.size());
    if (n <= 1)
        return true;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const Layer& l) { return l.id == *current; });
    if (it == siblings.end())
        return true;
    const std::ptrdiff_t j = (it - siblings.begin()) + (forward ? 1 : -1);
    // Wraps both ways: with n=3, j=-1 gives ((-1 % 3) + 3) % 3 = 2, the last sibling, and j=3
    // gives 0.
    const Uuid target = siblings[static_cast<std::size_t>(((j % n) + n) % n)].id;
    selectSingle(s, target);
    s.rangeAnchor = target;
    s.rangeCursor = target;
    return true;
}

bool handleHorizontal(NavigationState& s, bool open)
{
    if (s.renaming)
        return false;
    const std::vector<Uuid> rows = rowIDs(*s.layers, s.expanded);
    if (rows.empty())
        return false;
    const Uuid current = currentPlainRow(s, rows);
    const Layer* layer = findLayerPtr(*s.layers, current);
    if (!layer)
        return false;
    // Right expands a collapsed group first, and moves to the last child only on a group that is
    // already expanded.
    if (open) {
        if (layer->kind != LayerKind::group)
            return true;
        if (!s.expanded.contains(layer->id)) {
            s.expanded.insert(layer->id);
            return true;
        }
        if (layer->children.empty())
            return true;
        const Uuid child = layer->children.back().id;
        selectSingle(s, child);
        s.rangeAnchor = child;
        return true;
    }
    // Left collapses an expanded group. Otherwise it selects the parent group, and at top level it
    // only consumes the key.
    if (layer->kind == LayerKind::group && s.expanded.contains(layer->id)) {
        s.expanded.erase(layer->id);
        return true;
    }
    const Layer* parent = parentGroup(layer->id, *s.layers);
    if (!parent)
        return true;
    const Uuid parentID = parent->id;
    selectSingle(s, parentID);
    s.rangeAnchor = parentID;
    return true;
}

bool handleReturn(NavigationState& s)
{
    if (s.renaming)
        return false;
    const std::vector<Uuid> rows = rowIDs(*s.layers, s.expanded);
    if (rows.empty())
        return false;
    std::vector<const Layer*> groups;
    for (const Uuid& id : s.selection)
        if (const Layer* layer = findLayerPtr(*s.layers, id); layer && layer->kind == LayerKind::group)
            groups.push_back(layer);
    // With no selected group, Return falls back to the current row and passes the key on when that
    // row isn't a group.
    if (groups.empty()) {
        const Layer* layer = findLayerPtr(*s.layers, currentPlainRow(s, rows));
        if (!layer || layer->kind != LayerKind::group)
            return false;
        groups.push_back(layer);
    }
    OrderedSet<Uuid> children;
    std::optional<Uuid> firstChild;
    // Every group is expanded, even an empty one. The new selection joins all their children and
    // is anchored on the first child of the first non-empty group.
    for (const Layer* group : groups) {
        s.expanded.insert(group->id);
        for (const Layer& child : group->children)
            children.insert(child.id);
        if (!firstChild && !group->children.empty())
            firstChild = group->children.front().id;
    }
    // When every group is empty, the groups open but the selection stays.
    if (!firstChild)
        return true;
    s.selection = children;
    s.rangeAnchor = firstChild;
    s.rangeCursor = firstChild;
    return true;
}

bool navigate(NavigationState& s, NavKey key, bool shift)
{
    switch (key) {
    case NavKey::up:
        return handleArrow(s, -1, shift);
    case NavKey::down:
        return handleArrow(s, +1, shift);
    case NavKey::left:
        return handleHorizontal(s, false);
    case NavKey::right:
        return handleHorizontal(s, true);
    case NavKey::tab:
        return handleTab(s, !shift);
    case NavKey::returnKey:
        return handleReturn(s);
    }
    return false;
}

void applyRowClick(NavigationState& s, const Uuid& rowID, bool shift, bool toggle)
{
    // Shift with both ends listed keeps the anchor and selects the range; with an unlisted end it
    // acts as a plain click. Shift without an anchor is handled like a plain or Ctrl click.
    if (shift && s.rangeAnchor) {
        const std::vector<Uuid> rows = rowIDs(*s.layers, s.expanded);
        const auto a = indexOf(rows, *s.rangeAnchor);
        const auto b = indexOf(rows, rowID);
        if (a && b) {
            OrderedSet<Uuid> range;
            for (std::size_t k = std::min(*a, *b); k <= std::max(*a, *b); ++k)
                range.insert(rows[k]);
            s.selection = range;
            s.rangeCursor = rowID;
            return;
        }
        selectSingle(s, rowID);
        s.rangeAnchor = rowID;
        s.rangeCursor = rowID;
        return;
    }
    if (toggle)
        s.selection.toggle(rowID);
    else
        selectSingle(s, rowID);
    // The row becomes anchor and cursor even when Ctrl has just removed it from the selection.
    s.rangeAnchor = rowID;
    s.rangeCursor = rowID;
}

void applySceneRowClick(NavigationState& s)
{
    s.selection.clear();
    s.rangeAnchor.reset();
    s.rangeCursor.reset();
}

void followOutsideSelection(NavigationState& s, const OrderedSet<Uuid>& before)
{
    std::optional<Uuid> last;
    // Keeps the last newly added layer in selection order: before {A} and now {A, B, C} gives C.
    for (const Uuid& id : s.selection)
        if (!before.contains(id))
            last = id;
    // If nothing was added and the anchor is still selected, the range continues unchanged.
    if (!last && s.rangeAnchor && s.selection.contains(*s.rangeAnchor))
        return;
    if (!last && !s.selection.empty())
        last = s.selection.items().back();
    // An empty selection leaves last unset, which clears both range fields.
    s.rangeAnchor = last;
    s.rangeCursor = last;
}

} // namespace knt::layerlist
