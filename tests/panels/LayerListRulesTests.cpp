// The layer list's Qt-free rules: rows, tree drops, drag payload, keys, clicks and the row menu.

#include "Fixtures.h"
#include "panels/LayerMenu.h"
#include "panels/LayerNavigation.h"
#include "panels/LayerTree.h"

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::layerlist;
using namespace knt::paneltest;

namespace {

// Each visible row becomes its name behind one dot per depth level, so an expected list shows
// nesting, for example "..n1" for a layer two groups deep.
std::vector<std::string> rowNames(const std::vector<Layer>& layers, const OrderedSet<Uuid>& expanded)
{
    std::vector<std::string> out;
    for (const Row& r : flattenedLayers(layers, expanded))
        out.push_back(std::string(r.depth, '.') + r.layer->name);
    return out;
}

// The set keeps the order the names are given in. A name with no layer adds idOf's default Uuid.
OrderedSet<Uuid> ids(const std::vector<Layer>& layers, std::initializer_list<const char*> ns)
{
    OrderedSet<Uuid> out;
    for (const char* n : ns)
        out.insert(idOf(layers, n));
    return out;
}

} // namespace

TEST(LayerListRows, FrontFirstAndOnlyExpandedLayersDescend)
{
    // G holds (back to front) c1, N; N holds n1. A non-group with children expands too.
    std::vector<Layer> layers{named("A"), group("G", {named("c1"), group("N", {named("n1")})}),
                              named("P", LayerKind::rectangle, {named("p1")})};
    // With nothing expanded only the top level shows, front first. That reverses the back-to-front
    // array A, G, P.
    EXPECT_EQ(rowNames(layers, {}), (std::vector<std::string>{"P", "G", "A"}));
    // Opening G lists its children front first beneath it at depth 1. N stays shut, so n1 is
    // absent.
    EXPECT_EQ(rowNames(layers, ids(layers, {"G"})), (std::vector<std::string>{"P", "G", ".N", ".c1", "A"}));
    EXPECT_EQ(rowNames(layers, ids(layers, {"G", "N", "P"})),
              (std::vector<std::string>{"P", ".p1", "G", ".N", "..n1", ".c1", "A"}));
    // A nested group stays hidden while its parent is collapsed.
    EXPECT_EQ(rowNames(layers, ids(layers, {"N"})), (std::vector<std::string>{"P", "G", "A"}));
    EXPECT_TRUE(flattenedLayers({}, {}).empty());
}

TEST(LayerListRows, ListedRowsMatchTheFlattenedRows)
{
    // Open groups at the front, the back and in the middle, a nested open group, a closed group, an
    // open id without children and a stale open id: every position, count and lookup must agree
    // with the rows made one per layer.
    std::vector<Layer> layers{group("B", {named("b1"), named("b2")}),
                              named("x"),
                              group("M", {named("m1"), group("MN", {named("mn1"), named("mn2")}), named("m2")}),
                              group("C", {named("c1")}),
                              named("y"),
                              group("F", {named("f1")})};
    // x has no children and the random id matches no layer, so neither open id may add or move a
    // row.
    OrderedSet<Uuid> open = ids(layers, {"B", "M", "MN", "F", "x"});
    open.insert(Uuid::random());
    // Four expansion states are checked: none, the full open set, only the nested MN while its
    // parent M is closed, and only the backmost group B.
    for (const OrderedSet<Uuid>& expanded : {OrderedSet<Uuid>{}, open, ids(layers, {"MN"}), ids(layers, {"B"})}) {
        const std::vector<Row> flat = flattenedLayers(layers, expanded);
        ListedRows listed;
        // ListedRows::build takes a std::set rather than an OrderedSet, so the expanded ids are
        // copied into one.
        listed.build(layers, std::set<Uuid>(expanded.begin(), expanded.end()));
        ASSERT_EQ(listed.size(), flat.size());
        for (std::size_t i = 0; i < flat.size(); ++i) {
            EXPECT_EQ(listed[i].layer, flat[i].layer) << i;
            EXPECT_EQ(listed[i].depth, flat[i].depth) << i;
            // indexOf returns a signed position, and -1 when the id is not listed, hence the cast
            // of i.
            EXPECT_EQ(listed.indexOf(flat[i].layer->id), static_cast<long long>(i));
        }
        // A layer inside a closed group is not listed.
        if (!expanded.contains(idOf(layers, "C"))) {
            EXPECT_EQ(listed.indexOf(idOf(layers, "c1")), -1);
        }
    }
    const std::vector<Layer> noLayers;
    ListedRows none;
    // An empty build gives an empty list, and every lookup in it returns -1.
    none.build(noLayers, std::set<Uuid>{});
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.indexOf(Uuid::random()), -1);
}

TEST(LayerListTree, LocateLayersWhereTheyWereFoundLast)
{
    std::vector<Layer> layers{named("A"), group("G", {named("c1"), group("N", {named("n1")})}), named("B")};
    // The wanted list holds a nested layer, a top-level layer and an id that is nowhere in the
    // tree. Results and paths come back in the same order, with nullptr and an empty path for the
    // missing id.
    const std::vector<Uuid> wanted{idOf(layers, "n1"), idOf(layers, "B"), Uuid::random()};
    std::vector<std::vector<std::uint32_t>> paths;
    auto found = locateLayers(layers, wanted, paths);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0]->name, "n1");
    // A path holds array indices from the top level down: G is at 1, N is at 1 within G, and n1 is
    // at 0 within N.
    EXPECT_EQ(paths[0], (std::vector<std::uint32_t>{1, 1, 0}));
    EXPECT_EQ(found[1]->name, "B");
    EXPECT_EQ(found[2], nullptr);
    EXPECT_TRUE(paths[2].empty());

    // Layers moved: a stale path is not trusted, the layer is found again where it is now.
    std::swap(layers[0], layers[2]);
    layers[1].children.insert(layers[1].children.begin(), named("c0"));
    // The paths vector from the first call is passed back in. The results must follow the layers
    // to their new places, and paths must be rewritten with those places.
    found = locateLayers(layers, wanted, paths);
    EXPECT_EQ(found[0]->name, "n1");
    EXPECT_EQ(paths[0], (std::vector<std::uint32_t>{1, 2, 0}));
    EXPECT_EQ(found[1]->name, "B");
    EXPECT_EQ(paths[1], (std::vector<std::uint32_t>{0}));

    // The stacking moves at a path agree with the search by id, at the top level and inside a group.
    for (const char* name : {"A", "B", "c0", "c1", "N", "n1"}) {
        const Uuid id = idOf(layers, name);
        std::vector<std::vector<std::uint32_t>> one;
        ASSERT_NE(locateLayers(layers, {id}, one).front(), nullptr);
        EXPECT_EQ(zOrderAvailabilityAt(layers, one.front()), knt::zOrderAvailability(std::optional<Uuid>(id), layers))
            << name;
    }
}

TEST(LayerListTree, LookupsAndSiblings)
{
    std::vector<Layer> layers{named("A"), group("G", {named("c1"), group("N", {named("n1")})})};
    // parentGroup returns nullptr for a top-level layer and the enclosing group for a nested one.
    EXPECT_EQ(parentGroup(idOf(layers, "A"), layers), nullptr);
    EXPECT_EQ(parentGroup(idOf(layers, "n1"), layers)->name, "N");
    EXPECT_EQ(parentGroup(idOf(layers, "c1"), layers)->name, "G");
    EXPECT_TRUE(allSiblings(ids(layers, {"c1", "N"}), layers));
    EXPECT_FALSE(allSiblings(ids(layers, {"A", "c1"}), layers));
    // An empty selection does not count as siblings. Neither does a selection checked against an
    // array that lacks its ids. pluckLayer on an empty array reports failure.
    EXPECT_FALSE(allSiblings({}, layers));
    std::vector<Layer> none;
    EXPECT_FALSE(pluckLayer(Uuid::random(), none));
    EXPECT_FALSE(allSiblings(ids(layers, {"A"}), none));

    // Inserting before a group's first child makes the new layer its second child.
    Layer x = named("X");
    ASSERT_TRUE(insertLayerBefore(x, idOf(layers, "c1"), layers));
    EXPECT_EQ(names(layers[1].children), (std::vector<std::string>{"c1", "X", "N"}));
    // insertLayerBefore reports success, and X lands at index 1 of G's back-to-front children,
    // after c1. With an id that is not in the tree it returns false.
    EXPECT_FALSE(insertLayerBefore(named("Y"), Uuid::random(), layers));
}

TEST(LayerListTree, DropsOnRowsAndEdges)
{
    struct Case {
        const char* what;
        std::vector<Layer> layers;
        std::vector<const char*> dropped;
        const char* target; // nullptr: top zone; "" : bottom zone
        std::vector<std::string> top;
        std::vector<std::string> insideG;
    };
    // In the first case a, b and c end up right after T in the back-to-front array, so they sit
    // just in front of it in the order dropped, and Z keeps its place. Dropping G onto its own
    // child c1 cannot nest G in itself, so G goes to the front instead. When G and c1 are dropped
    // together they move as G alone.
    const std::vector<Case> cases{
        {"a run in dropped order in front of T",
         {named("a"), named("T"), named("b"), named("c"), named("Z")},
         {"a", "b", "c"},
         "T",
         {"T", "a", "b", "c", "Z"},
         {}},
        {"a group onto its descendant goes to the front",
         {group("G", {named("c1")}), named("Z")},
         {"G"},
         "c1",
         {"Z", "G"},
         {"c1"}},
        {"a group and its child move as the group",
         {group("G", {named("c1")}), named("T")},
         {"G", "c1"},
         "T",
         {"T", "G"},
         {"c1"}},
        {"a drop onto a child moves into the group",
         {group("G", {named("c1")}), named("Z")},
         {"Z"},
         "c1",
         {"G"},
         {"c1", "Z"}},
        {"the target among the dropped stays",
         {named("a"), named("T"), named("b")},
         {"a", "T", "b"},
         "T",
         {"T", "a", "b"},
         {}},
        {"top zone keeps x above y",
         {named("y"), named("m"), named("x"), named("n")},
         {"y", "x"},
         nullptr,
         {"m", "n", "y", "x"},
         {}},
        {"bottom zone keeps x above y",
         {named("m"), named("y"), named("n"), named("x")},
         {"y", "x"},
         "",
         {"y", "x", "m", "n"},
         {}},
        {"bottom zone lifts a child to the top level back",
         {group("G", {named("c1"), named("c2")})},
         {"c2"},
         "",
         {"c2", "G"},
         {"c1"}},
    };
    for (const Case& c : cases) {
        std::vector<Layer> layers = c.layers;
        std::vector<Uuid> dropped;
        // As the drop reads its payload: the target's own id never reaches the reorder.
        const Uuid target = c.target && *c.target ? idOf(layers, c.target) : Uuid::random();
        for (const char* n : c.dropped)
            if (idOf(layers, n) != target)
                dropped.push_back(idOf(layers, n));
        // A null target picks the top zone and an empty string picks the bottom zone. In the
        // cases, the top zone moves the dropped layers to the end of the array and the bottom zone
        // moves them to its start, keeping their order. A child dropped this way leaves its group.
        if (!c.target)
            moveLayersToEdge(dropped, true, layers);
        else if (std::string(c.target).empty())
            moveLayersToEdge(dropped, false, layers);
        else
            moveLayersBefore(dropped, target, layers);
        EXPECT_EQ(names(layers), c.top) << c.what;
        // Only cases whose result still holds a group named G have its children compared.
        const Layer* g = findLayerPtr(layers, idOf(layers, "G"));
        if (g && g->kind == LayerKind::group) {
            EXPECT_EQ(names(g->children), c.insideG) << c.what;
        }
    }
}

TEST(LayerListDrag, PayloadWriteAndRead)
{
    std::vector<Layer> layers{named("A"), group("G", {named("X")}), named("B")};
    const Uuid a = idOf(layers, "A"), g = idOf(layers, "G"), x = idOf(layers, "X"), b = idOf(layers, "B");
    // Tree order, whether the group is expanded or not.
    EXPECT_EQ(orderedSelectionForDrag(layers, OrderedSet<Uuid>{x, b, g}), (std::vector<Uuid>{g, x, b}));
    EXPECT_EQ(dragIDs(a, layers, OrderedSet<Uuid>{b, g}), (std::vector<Uuid>{a})); // unselected row: alone
    EXPECT_EQ(dragIDs(b, layers, OrderedSet<Uuid>{b}), (std::vector<Uuid>{b}));
    // Dragging a selected row takes the whole selection in tree order, so a comes before b even
    // though b was selected first.
    EXPECT_EQ(dragIDs(b, layers, OrderedSet<Uuid>{b, a}), (std::vector<Uuid>{a, b}));

    // The payload has one id string per line, separated by LF, with no trailing newline.
    const std::string text = dragPayload({a, b});
    EXPECT_EQ(text, a.toString() + "\n" + b.toString());
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos); // upper-case hex

    // t is passed to the parser as the drop target, and parsing leaves it out of the result.
    const Uuid t = Uuid::random();
    std::string lower = a.toString();
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    struct Case {
        std::string text;
        std::vector<Uuid> expected;
    };
    // A trailing LF is tolerated. CRLF endings leave every piece unreadable as an id. A payload
    // holding only the target yields nothing. Empty lines and other text are skipped, a lower-case
    // id is accepted, and the target is removed. The top-edge sentinel alone yields nothing.
    const std::vector<Case> cases{
        {a.toString() + "\n" + b.toString() + "\n", {a, b}},
        {a.toString() + "\r\n" + b.toString() + "\r\n", {}}, // split on LF only: CR spoils each piece
        {t.toString(), {}},                                  // only the target
        {"\n\nnot an id\n" + lower + "\n" + t.toString(), {a}},
        {edgeTopSentinel().toString(), {}},
    };
    for (const Case& c : cases) {
        // The sentinel case passes the sentinel itself as the target, so that is the id it
        // removes; every other case uses t.
        const Uuid target = c.text.find(edgeTopSentinel().toString()) != std::string::npos ? edgeTopSentinel() : t;
        EXPECT_EQ(parseDropPayload(c.text, target), c.expected) << c.text;
    }
    // The action title is singular for one layer and plural for more.
    EXPECT_EQ(reorderActionName(1), "Reorder Layer");
    EXPECT_EQ(reorderActionName(3), "Reorder Layers");
}

TEST(LayerListNames, RenameAndReset)
{
    Layer rect = named("Blue Rectangle");
    // A manual rename stops the name from following the shape. The reset turns following back on,
    // and the name reads "Blue Rectangle" again.
    applyRename(rect, "Hero");
    EXPECT_EQ(rect.name, "Hero");
    EXPECT_FALSE(rect.nameFollowsShape);
    applyNameReset(rect);
    EXPECT_TRUE(rect.nameFollowsShape);
    EXPECT_EQ(rect.name, "Blue Rectangle");

    Layer text = named("T", LayerKind::text);
    text.text = "  Hello\nworld";
    applyRename(text, "Title");
    EXPECT_FALSE(text.nameFollowsText);
    // For a text layer the reset name is taken from the text: leading spaces are dropped and only
    // the first line is kept, which gives "Hello".
    applyNameReset(text);
    EXPECT_EQ(text.name, "Hello");

    Layer image = named("Pic", LayerKind::image);
    // An image layer keeps its name through a reset.
    applyNameReset(image);
    EXPECT_EQ(image.name, "Pic");

    // trimmed strips spaces, tabs and newlines at both ends, and input made only of whitespace
    // gives an empty string.
    EXPECT_EQ(trimmed("  New \n"), "New");
    EXPECT_EQ(trimmed(" \t\n "), "");
}

// ---- keys ----

namespace {

struct KeyCase {
    const char* what;
    std::vector<const char*> selection;
    // Sets rangeAnchor before the keys are pressed; nullptr leaves it unset, and so does
    // rangeCursor for cursor.
    const char* anchor;
    const char* cursor;
    std::vector<const char*> expanded;
    // Keys are pressed in order, each with its Shift state. Only the return value of the last key
    // is checked.
    std::vector<std::pair<NavKey, bool>> keys;
    bool handled;
    std::vector<const char*> expectSelection;
    const char* expectAnchor; // nullptr: empty
    const char* expectCursor;
    std::vector<const char*> expectExpanded;
};

} // namespace

TEST(LayerListKeys, Table)
{
    // Rows front first: E, D, C, G (c2, c1 when open), B, A. (The array is back to front.)
    const std::vector<Layer> layers{named("A"), named("B"), group("G", {named("c1"), named("c2")}),
                                    named("C"), named("D"), named("E")};
    using K = NavKey;
    // In "Left then Shift-Down from the parent", Left selects G but leaves the cursor on c1, as
    // the double-Left case shows by keeping c2 as its cursor. Shift-Down then moves the cursor
    // from c1 to B, and the range from G to B takes in the open group's children: G, c2, c1, B. In
    // "Right opens…", the second Right selects c2 while the cursor stays on G.
    const std::vector<KeyCase> cases{
        {"Down with nothing selected starts at the first row",
         {},
         nullptr,
         nullptr,
         {},
         {{K::down, false}},
         true,
         {"D"},
         "D",
         "D",
         {}},
        {"Up on the first row stays there", {"E"}, nullptr, nullptr, {}, {{K::up, false}}, true, {"E"}, "E", "E", {}},
        {"Shift-Down twice then Shift-Up then Down",
         {"D"},
         nullptr,
         nullptr,
         {},
         {{K::down, true}, {K::down, true}, {K::up, true}, {K::down, false}},
         true,
         {"C"},
         "C",
         "C",
         {}},
        {"Shift-Down at the last row keeps the range",
         {"B"},
         nullptr,
         nullptr,
         {},
         {{K::down, true}, {K::down, true}},
         true,
         {"B", "A"},
         "B",
         "A",
         {}},
        {"anchor hidden in a closed group falls back to index 0",
         {"c1"},
         "c1",
         "c1",
         {},
         {{K::down, false}},
         true,
         {"D"},
         "D",
         "D",
         {}},
        {"Tab on the frontmost wraps to the backmost",
         {"E"},
         "E",
         "E",
         {},
         {{K::tab, false}},
         true,
         {"A"},
         "A",
         "A",
         {}},
        {"Shift-Tab on the backmost goes to the frontmost",
         {"A"},
         "A",
         "A",
         {},
         {{K::tab, true}},
         true,
         {"E"},
         "E",
         "E",
         {}},
        {"Tab among a group's children", {"c1"}, "c1", "c1", {}, {{K::tab, false}}, true, {"c2"}, "c2", "c2", {}},
        {"Right opens, Right again steps into the frontmost child",
         {"G"},
         "G",
         "G",
         {},
         {{K::right, false}, {K::right, false}},
         true,
         {"c2"},
         "c2",
         "G",
         {"G"}},
        {"Right on a non-group does nothing", {"A"}, "A", "A", {}, {{K::right, false}}, true, {"A"}, "A", "A", {}},
        {"Left on a child selects the parent; again closes it",
         {"c2"},
         "c2",
         "c2",
         {"G"},
         {{K::left, false}, {K::left, false}},
         true,
         {"G"},
         "G",
         "c2",
         {}},
        {"Left then Shift-Down from the parent",
         {"c1"},
         "c1",
         "c1",
         {"G"},
         {{K::left, false}, {K::down, true}},
         true,
         {"G", "c2", "c1", "B"},
         "G",
         "B",
         {"G"}},
        {"Return opens the group and selects its children",
         {"G"},
         nullptr,
         nullptr,
         {},
         {{K::returnKey, false}},
         true,
         {"c1", "c2"},
         "c1",
         "c1",
         {"G"}},
        {"Return on a non-group is ignored",
         {"A"},
         nullptr,
         nullptr,
         {},
         {{K::returnKey, false}},
         false,
         {"A"},
         nullptr,
         nullptr,
         {}},
    };
    for (const KeyCase& c : cases) {
        NavigationState s;
        s.layers = &layers;
        for (const char* n : c.selection)
            s.selection.insert(idOf(layers, n));
        if (c.anchor)
            s.rangeAnchor = idOf(layers, c.anchor);
        if (c.cursor)
            s.rangeCursor = idOf(layers, c.cursor);
        for (const char* n : c.expanded)
            s.expanded.insert(idOf(layers, n));
        // handled starts as true and is overwritten by each key, so a case with several keys
        // checks only the last result.
        bool handled = true;
        for (auto [key, shift] : c.keys)
            handled = navigate(s, key, shift);
        EXPECT_EQ(handled, c.handled) << c.what;
        OrderedSet<Uuid> expect;
        for (const char* n : c.expectSelection)
            expect.insert(idOf(layers, n));
        EXPECT_EQ(s.selection, expect) << c.what;
        // std::optional(…) deduces optional<Uuid>, which lets both branches of the conditional
        // meet nullopt as one type.
        EXPECT_EQ(s.rangeAnchor, c.expectAnchor ? std::optional(idOf(layers, c.expectAnchor)) : std::nullopt) << c.what;
        EXPECT_EQ(s.rangeCursor, c.expectCursor ? std::optional(idOf(layers, c.expectCursor)) : std::nullopt) << c.what;
        OrderedSet<Uuid> expanded;
        for (const char* n : c.expectExpanded)
            expanded.insert(idOf(layers, n));
        EXPECT_EQ(s.expanded, expanded) << c.what;
    }
}

TEST(LayerListKeys, IgnoredWhileRenamingAndOnAnEmptyList)
{
    const std::vector<Layer> layers{named("A"), named("B")};
    NavigationState s;
    s.layers = &layers;
    s.renaming = true;
    // While renaming, every key is refused and the selection stays empty. A list with no layers
    // also refuses every key.
    for (NavKey k : {NavKey::up, NavKey::down, NavKey::left, NavKey::right, NavKey::tab, NavKey::returnKey})
        EXPECT_FALSE(navigate(s, k, false));
    EXPECT_TRUE(s.selection.empty());
    const std::vector<Layer> none;
    NavigationState e;
    e.layers = &none;
    for (NavKey k : {NavKey::up, NavKey::down, NavKey::left, NavKey::right, NavKey::tab, NavKey::returnKey})
        EXPECT_FALSE(navigate(e, k, false));
}

TEST(LayerListClicks, Table)
{
    // Rows: E, D, C, G (c2, c1 while open), B, A.
    const std::vector<Layer> layers{named("A"), named("B"), group("G", {named("c1"), named("c2")}),
                                    named("C"), named("D"), named("E")};
    struct Click {
        const char* row;
        bool shift;
        // toggle is the Ctrl modifier, as the case titles use it, and shift extends a range.
        bool toggle;
    };
    struct Case {
        const char* what;
        std::vector<const char*> expanded;
        std::vector<Click> clicks;
        std::vector<const char*> selection;
        const char* anchor;
        const char* cursor;
    };
    // In the Ctrl case, Ctrl-clicking D adds it and anchors there. The second Ctrl-click removes D
    // but leaves the anchor on it. The Shift-click on B then replaces the whole selection with D,
    // C, G, B; G is closed, so its children are not included, and E drops out.
    const std::vector<Case> cases{
        {"plain, Shift range, Shift again from the same anchor",
         {},
         {{"E", 0, 0}, {"C", 1, 0}, {"D", 1, 0}},
         {"E", "D"},
         "E",
         "D"},
        {"Ctrl toggles and moves the anchor even when deselecting",
         {},
         {{"E", 0, 0}, {"D", 0, 1}, {"D", 0, 1}, {"B", 1, 0}},
         {"D", "C", "G", "B"},
         "D",
         "B"},
        {"Shift with Ctrl ranges", {}, {{"D", 0, 0}, {"B", 1, 1}}, {"D", "C", "G", "B"}, "D", "B"},
        {"Shift without an anchor is a plain click", {}, {{"C", 1, 0}}, {"C"}, "C", "C"},
        {"a range over a closed group skips its children", {}, {{"C", 0, 0}, {"B", 1, 0}}, {"C", "G", "B"}, "C", "B"},
        {"a range over an open group takes them",
         {"G"},
         {{"C", 0, 0}, {"B", 1, 0}},
         {"C", "G", "c2", "c1", "B"},
         "C",
         "B"},
    };
    for (const Case& c : cases) {
        NavigationState s;
        s.layers = &layers;
        for (const char* n : c.expanded)
            s.expanded.insert(idOf(layers, n));
        for (const Click& k : c.clicks)
            applyRowClick(s, idOf(layers, k.row), k.shift, k.toggle);
        OrderedSet<Uuid> expect;
        for (const char* n : c.selection)
            expect.insert(idOf(layers, n));
        EXPECT_EQ(s.selection, expect) << c.what;
        EXPECT_EQ(s.rangeAnchor, idOf(layers, c.anchor)) << c.what;
        EXPECT_EQ(s.rangeCursor, idOf(layers, c.cursor)) << c.what;
    }
    // An anchor inside a group that closed: Shift-click selects the row alone and moves the anchor.
    NavigationState s;
    s.layers = &layers;
    s.rangeAnchor = idOf(layers, "c1");
    applyRowClick(s, idOf(layers, "A"), true, false);
    EXPECT_EQ(s.selection, (OrderedSet<Uuid>{idOf(layers, "A")}));
    EXPECT_EQ(s.rangeAnchor, idOf(layers, "A"));
    // applySceneRowClick clears the selection and both range ends.
    applySceneRowClick(s);
    EXPECT_TRUE(s.selection.empty());
    EXPECT_FALSE(s.rangeAnchor);
    EXPECT_FALSE(s.rangeCursor);
}

// A selection made elsewhere (an add, a paste, the canvas, a command) moves the range's fixed end
// to the layer selected last, so the next Shift-click ranges from it.
TEST(LayerListClicks, SelectionFromElsewhereMovesTheAnchor)
{
    // Rows: E, D, C, G, B, A.
    const std::vector<Layer> layers{named("A"), named("B"), group("G", {named("c1")}),
                                    named("C"), named("D"), named("E")};
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, bool>> clicks; // row, Shift
        std::vector<const char*> outside;                 // the selection set from elsewhere
        const char* shiftClick;
        std::vector<const char*> selection; // after the Shift-click
    };
    // In "the anchor taken out", the clicks anchor E and select E through C. The outside selection
    // {D, C} drops E, so the anchor moves to C, the last layer still selected, and a Shift-click
    // on A gives C, G, B, A. When B is added to {D}, the anchor moves to B, so a Shift-click on A
    // selects B and A.
    const std::vector<Case> cases{
        {"a new selection (an inserted layer)", {{"D", false}}, {"E"}, "B", {"E", "D", "C", "G", "B"}},
        {"a layer added to the selection", {{"D", false}}, {"D", "B"}, "A", {"B", "A"}},
        {"layers taken out, the anchor still selected",
         {{"E", false}, {"C", true}},
         {"E", "D"},
         "B",
         {"E", "D", "C", "G", "B"}},
        {"the anchor taken out: the last still selected",
         {{"E", false}, {"C", true}},
         {"D", "C"},
         "A",
         {"C", "G", "B", "A"}},
        {"nothing selected: no range", {{"E", false}}, {}, "B", {"B"}},
    };
    auto set = [&](const std::vector<const char*>& names) {
        OrderedSet<Uuid> out;
        for (const char* n : names)
            out.insert(idOf(layers, n));
        return out;
    };
    for (const Case& c : cases) {
        NavigationState s;
        s.layers = &layers;
        for (const auto& [row, shift] : c.clicks)
            applyRowClick(s, idOf(layers, row), shift, false);
        // before keeps the selection the list made itself. followOutsideSelection receives it
        // together with the new selection already stored in s.
        const OrderedSet<Uuid> before = s.selection;
        s.selection = set(c.outside);
        // The anchor has to be moved here, before the Shift-click, or the range would start from
        // the stale anchor set by the clicks.
        followOutsideSelection(s, before);
        applyRowClick(s, idOf(layers, c.shiftClick), true, false);
        EXPECT_EQ(s.selection, set(c.selection)) << c.what;
    }
}

// ---- row menu ----

TEST(LayerListMenu, TitlesTargetsAndStates)
{
    Layer hidden = named("H");
    hidden.isHidden = true;
    const std::vector<Layer> layers{named("A"), hidden, named("T", LayerKind::text),
                                    group("G", {named("c1"), named("img", LayerKind::image)}),
                                    named("V", LayerKind::video)};
    const auto idA = idOf(layers, "A"), idH = idOf(layers, "H"), idT = idOf(layers, "T"), idG = idOf(layers, "G"),
               idC = idOf(layers, "c1"), idI = idOf(layers, "img"), idV = idOf(layers, "V");
    // menu builds the model for a right-click on row with selection sel and passes clip as the
    // last argument. Paste Properties is enabled in the case that passes true and disabled in the
    // one that passes false.
    auto menu = [&](const Uuid& row, OrderedSet<Uuid> sel, bool clip = false) {
        return buildLayerMenu(row, *findLayerPtr(layers, row), layers, sel, clip);
    };
    // title gives "-" for an absent item, so an absent item compares unequal to any real title.
    // enabled is false for an absent item.
    auto title = [](const LayerMenuModel& m, MenuAction a) { return m.item(a) ? m.item(a)->title : std::string("-"); };
    auto enabled = [](const LayerMenuModel& m, MenuAction a) { return m.item(a) && m.item(a)->enabled; };

    // An unselected row acts alone.
    auto m = menu(idA, {idT, idV, idG});
    EXPECT_EQ(m.targets, (std::vector<Uuid>{idA}));
    EXPECT_EQ(title(m, MenuAction::hideOrShow), "Hide");
    EXPECT_TRUE(enabled(m, MenuAction::rename));
    EXPECT_TRUE(enabled(m, MenuAction::copyProperties));
    EXPECT_FALSE(enabled(m, MenuAction::pasteProperties));
    EXPECT_EQ(m.items.back().title, "Paste Properties + Position & Size");

    // One of three selected rows acts on all three.
    m = menu(idA, {idA, idT, idV}, true);
    EXPECT_EQ(title(m, MenuAction::hideOrShow), "Hide 3 Layers");
    EXPECT_EQ(title(m, MenuAction::lockOrUnlock), "Lock 3 Layers");
    EXPECT_EQ(title(m, MenuAction::resetTimeline), "Reset Timeline for 3 Layers");
    EXPECT_FALSE(enabled(m, MenuAction::rename));
    EXPECT_FALSE(enabled(m, MenuAction::copyProperties));
    EXPECT_TRUE(enabled(m, MenuAction::pasteProperties));
    EXPECT_TRUE(enabled(m, MenuAction::group));
    // Reset Name targets the selected A and T but not the video V.
    EXPECT_EQ(m.resetNameTargets, (std::vector<Uuid>{idA, idT}));

    // Hide/Show follows the right-clicked row.
    EXPECT_EQ(title(menu(idH, {idH, idA}), MenuAction::hideOrShow), "Show 2 Layers");
    EXPECT_EQ(title(menu(idA, {idH, idA}), MenuAction::hideOrShow), "Hide 2 Layers");
    // When the right-clicked row is hidden, hide is false, so the action shows the layers instead
    // of hiding them.
    EXPECT_FALSE(menu(idH, {idH}).hide);

    // Group across arrays is disabled; Ungroup only on a group's row; Reset Name only with a content name.
    EXPECT_FALSE(enabled(menu(idA, {idA, idC}), MenuAction::group));
    // c1 and img share G's children array, so Group is enabled; A and c1 do not share an array, so
    // it is not.
    EXPECT_TRUE(enabled(menu(idC, {idC, idI}), MenuAction::group));
    EXPECT_EQ(menu(idG, {idG}).item(MenuAction::ungroup)->title, "Ungroup");
    EXPECT_EQ(menu(idA, {idG, idA}).item(MenuAction::ungroup), nullptr);
    EXPECT_EQ(menu(idI, {idI, idG, idV}).item(MenuAction::resetName), nullptr);

    // Media rows end with their replace item after a separator.
    EXPECT_EQ(menu(idI, {}).items.back().title, "Replace Image\u2026");
    EXPECT_TRUE(menu(idI, {}).items.back().separatorBefore);
    EXPECT_EQ(menu(idV, {}).items.back().title, "Replace Video\u2026");

    // Z-order as the Arrange menu has it: forward and backward within any sibling list, front and
    // back for top-level layers only (a nested row's front and back would move nothing).
    struct ZCase {
        Uuid row;
        bool front, forward, backward, back;
    };
    // The top-level array from back to front is A, H, T, G, V, and G holds c1 at the back and img
    // at the front. T is at neither end, so all four moves are on. c1 can only go forward and img
    // only backward, and front and back stay off for both because they are nested.
    const std::vector<ZCase> zCases{
        {idV, false, false, true, true},                                    // frontmost top-level
        {idA, true, true, false, false},                                    // backmost top-level
        {idT, true, true, true, true},    {idC, false, true, false, false}, // back child of G
        {idI, false, false, true, false},                                   // front child of G
    };
    for (const ZCase& c : zCases) {
        const auto zm = menu(c.row, {});
        EXPECT_EQ(enabled(zm, MenuAction::bringToFront), c.front) << findLayerPtr(layers, c.row)->name;
        EXPECT_EQ(enabled(zm, MenuAction::bringForward), c.forward) << findLayerPtr(layers, c.row)->name;
        EXPECT_EQ(enabled(zm, MenuAction::sendBackward), c.backward) << findLayerPtr(layers, c.row)->name;
        EXPECT_EQ(enabled(zm, MenuAction::sendToBack), c.back) << findLayerPtr(layers, c.row)->name;
    }
}
