// The aggregate rows inside a timeline panel, offscreen: which rows the sections get, where markers
// and bars sit, a click (selection and popover), a drag through the mouse, the popover's content
// and picks, and regrouping only when the document changes.

#include "AggregateFixture.h"

#include "editor/EditorState.h"
#include "timeline/EditorTimelineHost.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"
#include "timeline/TimelineTrackArea.h"
#include "timeline/tracks/LayerTrackRows.h"
#include "timeline/tracks/aggregate/AggregateRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::aggregate;
using namespace knt::aggtest;

namespace {

// The all-layers rows and a group's aggregate kinds are ours; the rest stay placeholders.
class Factory final : public TimelineRowFactory {
public:
    // makeGroupAggregateRow gives null for a kind or layer it has no aggregate row for; only then
    // does the base factory's placeholder row take the slot.
    std::shared_ptr<TimelineRow> makeLayerRow(SectionRow kind, const Uuid& layerID, TimelinePanel& panel) override
    {
        if (auto row = makeGroupAggregateRow(kind, layerID, panel))
            return row;
        return TimelineRowFactory::makeLayerRow(kind, layerID, panel);
    }
    // Every all-layers kind goes straight to the aggregate maker, with no fallback to the base
    // factory.
    std::shared_ptr<TimelineRow> makeAllLayersRow(AllLayersRow kind, TimelinePanel& panel) override
    {
        return makeAllLayersAggregateRow(kind, panel);
    }
};

// Builds a shown timeline panel over the Doc base's editor state. Tests check `exposed` before
// sending mouse events, since their points come from the laid-out rows view.
struct Window : Doc {
    // `layerRows`: the layer rows' own factory (which routes the aggregate kinds here) instead of
    // placeholders around the aggregate rows.
    explicit Window(std::vector<Layer> layers, double duration = 10, bool layerRows = false)
        : Doc(std::move(layers), duration)
    {
        // The host is made from the state and the panel from the host, each built on the one
        // before, so this order is fixed.
        host = std::make_unique<EditorTimelineHost>(*state);
        panel = std::make_unique<TimelinePanel>(*host);
        if (layerRows)
            panel->setRowFactory(std::make_shared<LayerTrackRowFactory>());
        else
            panel->setRowFactory(std::make_shared<Factory>());
        // The size fixes the axis the rows lay out on. The tests derive coordinates from it
        // through rowRect and contentAxis rather than assuming them.
        panel->resize(1000, 500);
        panel->show();
        exposed = QTest::qWaitForWindowExposed(panel.get());
    }
    // Tears down in reverse of construction: the panel before the host it was built on, and both
    // before the Doc base, whose state is destroyed after this body runs.
    ~Window()
    {
        panel.reset();
        host.reset();
    }
    TimelineRowsView& rows() { return *panel->rowsView(); }
    std::vector<const TimelineRowsView::Entry*> rowEntries()
    {
        std::vector<const TimelineRowsView::Entry*> out;
        for (const auto& e : rows().entries())
            if (e.row)
                out.push_back(&e);
        return out;
    }
    // Returns the first entry whose row is an AggregateRow of this kind. Rows of other classes
    // fail the cast and are passed over, and null means no such row is shown.
    const TimelineRowsView::Entry* entryOf(AggregateKind kind)
    {
        for (const auto* e : rowEntries())
            if (auto* a = dynamic_cast<AggregateRow*>(e->row.get()); a && a->kind() == kind)
                return e;
        return nullptr;
    }
    // Null both when the kind has no row and when its row is not of class Row.
    template <class Row>
    Row* row(AggregateKind kind)
    {
        const auto* e = entryOf(kind);
        return e ? dynamic_cast<Row*>(e->row.get()) : nullptr;
    }
    // The rows view's point at time t on the row of `kind`.
    QPoint point(AggregateKind kind, double t)
    {
        const auto* e = entryOf(kind);
        const QRectF r = rows().rowRect(*e);
        const QRectF content = e->row->contentRect(r);
        const TimeAxis axis = e->row->contentAxis(r, panel->context());
        return QPointF(content.left() + axis.x(t), content.center().y()).toPoint();
    }

    std::unique_ptr<EditorTimelineHost> host;
    std::unique_ptr<TimelinePanel> panel;
    // Set from qWaitForWindowExposed; false means the window never appeared, and the tests stop at
    // their ASSERT.
    bool exposed = false;
};

} // namespace

TEST(AggregateRows, AllLayersHasTheFourRowsAndAGroupOnlyItsKindsWithoutVideo)
{
    // The group's only child has keyframes and spans but no pulses.
    Layer group = layer("G", LayerKind::group), child = layer("Child");
    child.keyframes = {keyframe(1.0)};
    child.spans = {TimeSpan(1, 2)};
    group.children = {child};
    Window w({group, videoLayer("V", 0, 2, 0, 4)});
    ASSERT_TRUE(w.exposed);
    // With no layer selected the section is the all-layers one. Its four rows come in this fixed
    // order, and none is tied to a group.
    std::vector<QString> titles;
    for (const auto* e : w.rowEntries())
        titles.push_back(e->row->title());
    EXPECT_EQ(titles, (std::vector<QString>{"Visibility", "Video", "Keyframes", "Pulses"}));
    for (const auto* e : w.rowEntries())
        EXPECT_FALSE(dynamic_cast<AggregateRow*>(e->row.get())->groupID());

    // Selecting the group switches the section; events are processed before the rows are read
    // again.
    w.state->setSelectedLayerIDs(OrderedSet<Uuid>{group.id});
    QApplication::processEvents();
    std::vector<AggregateKind> kinds;
    for (const auto* e : w.rowEntries())
        if (auto* a = dynamic_cast<AggregateRow*>(e->row.get())) {
            kinds.push_back(a->kind());
            EXPECT_EQ(a->groupID(), group.id);
        }
    // Spans come before keyframes, and no pulses row appears, matching a child that has no pulses.
    EXPECT_EQ(kinds, (std::vector<AggregateKind>{AggregateKind::spans, AggregateKind::keyframes}));
    // The video kind, asked for directly on the group, gives no row.
    EXPECT_EQ(makeAggregateRow(AggregateKind::video, group.id, *w.panel), nullptr);
}

TEST(AggregateRows, MarkersAndBarsSitOnTheRowsAxis)
{
    Layer a = layer("A");
    a.keyframes = {keyframe(3.0), keyframe(1.0)};
    a.spans = {TimeSpan(4, 6), TimeSpan(7, 7.001)};
    Window w({a});
    const TimelineContext ctx = w.panel->context();
    // The layout is given its own axis, so the expected points do not depend on the panel's size.
    // The keyframes are listed out of time order. At 200 points a second, the 1-s diamond would
    // sit at x −200, outside the 400 points.
    auto* kf = w.row<AggregatePointRow>(AggregateKind::keyframes);
    ASSERT_TRUE(kf);
    // Viewport [2, 4] on 400 points: the 3-s diamond's leading edge at 190; the 1-s one is clipped.
    const auto drawn = kf->layout(TimeAxis{0, 400, 2, 2}, ctx);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_DOUBLE_EQ(drawn[0].rect.left(), 190);
    EXPECT_DOUBLE_EQ(drawn[0].rect.width(), 20);

    // Viewport start 5, 10 s over 1,000 points: 4–6 s is 200 points from x −100; 0.001 s is 2 wide.
    EXPECT_DOUBLE_EQ(placeAggregateBar(4, 6, TimeAxis{0, 1000, 5, 10}).x, -100);
    EXPECT_DOUBLE_EQ(placeAggregateBar(4, 6, TimeAxis{0, 1000, 5, 10}).w, 200);
    // 800 points over 10 s is 80 a second, so 0.001 s would be 0.08 points; the expected width of
    // 2 is a floor the bar keeps.
    EXPECT_DOUBLE_EQ(placeAggregateBar(7, 7.001, TimeAxis{0, 800, 0, 10}).w, 2);
    // A window of no length: a span bar covers the whole row.
    EXPECT_DOUBLE_EQ(placeAggregateBar(7, 8, TimeAxis{0, 800, 0, 0}).x, 0);
    EXPECT_DOUBLE_EQ(placeAggregateBar(7, 8, TimeAxis{0, 800, 0, 0}).w, 800);
}

TEST(AggregateRows, AClickSelectsOpensThePopoverAndWritesNothing)
{
    Layer a = layer("A"), b = layer("B");
    a.keyframes = {keyframe(2.0)};
    b.keyframes = {keyframe(2.0)};
    Window w({a, b});
    ASSERT_TRUE(w.exposed);
    // The scene's JSON before the click is compared afterwards, so any write fails the test, even
    // one that leaves no undo step.
    const Json before = w.scene().toJson();
    auto* row = w.row<AggregatePointRow>(AggregateKind::keyframes);
    const QPoint p = w.point(AggregateKind::keyframes, 2.0);
    // Press, a move of 3 right and 20 down, then release: the test expects this to stay a click,
    // not a drag.
    QTest::mousePress(&w.rows(), Qt::LeftButton, {}, p);
    QTest::mouseMove(&w.rows(), p + QPoint(3, 20));
    QTest::mouseRelease(&w.rows(), Qt::LeftButton, {}, p + QPoint(3, 20));
    EXPECT_EQ(w.scene().toJson(), before);
    EXPECT_EQ(w.undo().count(), 0);
    // Both layers' keyframes at 2 s share one diamond, so the click selects two items.
    EXPECT_EQ(w.state->timelineSelection().size(), 2u);
    ASSERT_TRUE(row->layerPopover());
    // The open popover is tracked by the stable id of the group under the click, here the row's
    // first group.
    EXPECT_EQ(row->layerPopover()->id, row->groups(w.panel->context())[0].stableID());
    ASSERT_TRUE(row->popover());
    EXPECT_TRUE(row->popover()->isVisible());
    EXPECT_EQ(row->popover()->title(), "Contributing Layers");
    // One row button for each contributing layer, A and B.
    EXPECT_EQ(row->popover()->rowButtons().size(), 2u);

    // Dismissing it empties the row's slot.
    row->popover()->close();
    EXPECT_FALSE(row->layerPopover());
}

TEST(AggregateRows, ADragThroughTheMouseMovesEveryItemAsOneStep)
{
    Layer a = layer("A"), b = layer("B");
    a.keyframes = {keyframe(2.0)};
    b.keyframes = {keyframe(2.0)};
    a.spans = {TimeSpan(1, 3)};
    b.spans = {TimeSpan(1, 3)};
    Window w({a, b});
    ASSERT_TRUE(w.exposed);
    // Both points lie on the keyframes row, 3 s apart on the axis.
    const QPoint from = w.point(AggregateKind::keyframes, 2.0);
    const QPoint to = w.point(AggregateKind::keyframes, 5.0);
    // Ctrl is held on press and release; the moves in between carry no modifier.
    QTest::mousePress(&w.rows(), Qt::LeftButton, Qt::ControlModifier, from);
    QTest::mouseMove(&w.rows(), (from + to) / 2);
    QTest::mouseMove(&w.rows(), to);
    QTest::mouseRelease(&w.rows(), Qt::LeftButton, Qt::ControlModifier, to);
    // The 0.02 tolerance allows for pointer positions rounded to whole points. The two layers must
    // still agree exactly, as both move by the same amount in one step.
    EXPECT_NEAR(w.at(0).keyframes[0].time, 5.0, 0.02);
    EXPECT_EQ(w.at(0).keyframes[0].time, w.at(1).keyframes[0].time);
    EXPECT_EQ(w.undo().count(), 1);
    EXPECT_EQ(w.undo().undoText(), "Move Keyframes");

    // The span bar, grabbed in its middle.
    const QPoint s0 = w.point(AggregateKind::spans, 2.0), s1 = w.point(AggregateKind::spans, 4.0);
    QTest::mousePress(&w.rows(), Qt::LeftButton, Qt::ControlModifier, s0);
    QTest::mouseMove(&w.rows(), s0 + QPoint(10, 0));
    QTest::mouseMove(&w.rows(), s1 + QPoint(10, 0));
    QTest::mouseRelease(&w.rows(), Qt::LeftButton, Qt::ControlModifier, s1 + QPoint(10, 0));
    EXPECT_NEAR(w.at(0).spans[0].start, 3.0, 0.02);
    EXPECT_EQ(w.at(1).spans[0].start, w.at(0).spans[0].start);
    EXPECT_EQ(w.undo().undoText(), "Move Spans");
    // One undo brings the bar back to 1 s, so the span move was a single step.
    w.undo().undo();
    EXPECT_DOUBLE_EQ(w.at(0).spans[0].start, 1.0);
}

TEST(AggregateRows, PickingALayerOfADiamondSelectsItsKeyframesOneTurnLater)
{
    Layer a = layer("A"), b = layer("B");
    // A has two keyframes at 2 s on different properties and B has one; all three share the
    // diamond.
    a.keyframes = {keyframe(2.0), keyframe(2.0, AnimatableProperty::y)};
    b.keyframes = {keyframe(2.0)};
    Window w({a, b});
    ASSERT_TRUE(w.exposed);
    auto* row = w.row<AggregatePointRow>(AggregateKind::keyframes);
    const QPoint p = w.point(AggregateKind::keyframes, 2.0);
    QTest::mouseClick(&w.rows(), Qt::LeftButton, {}, p);
    ASSERT_TRUE(row->popover());
    // A QPointer becomes null if the popover is deleted, so the checks after the pick stay valid
    // whether it is closed or destroyed.
    QPointer<AggregateLayerPopover> popover = row->popover();
    ASSERT_EQ(popover->rowButtons().size(), 2u); // layer A listed once
    QAbstractButton* rowA = popover->rowButtons()[0];
    EXPECT_EQ(rowA->text(), "A");
    const auto selectionBefore = w.state->timelineSelection();
    // Clicking A's row makes A the only selected layer at once and clears the row's popover slot.
    rowA->click();
    EXPECT_EQ(w.state->selectedLayerIDs(), OrderedSet<Uuid>{a.id});
    // Selecting the layer empties the timeline selection; the keyframes come a turn later.
    EXPECT_NE(w.state->timelineSelection(), selectionBefore);
    EXPECT_FALSE(w.state->timelineSelection().contains(TimelineItemRef::keyframe(a.id, a.keyframes[0].id)));
    EXPECT_FALSE(row->layerPopover());
    // Running the queued events delivers the deferred selection: both of A's keyframes and none of
    // B's, with A's first as the current keyframe.
    QApplication::processEvents();
    EXPECT_EQ(w.state->timelineSelection(),
              (OrderedSet<TimelineItemRef>{TimelineItemRef::keyframe(a.id, a.keyframes[0].id),
                                           TimelineItemRef::keyframe(a.id, a.keyframes[1].id)}));
    EXPECT_EQ(w.state->selectedKeyframeID(), a.keyframes[0].id);
    EXPECT_TRUE(!popover || !popover->isVisible());
}

TEST(AggregateRows, GroupsAreFoldedOncePerDocumentChange)
{
    Layer a = layer("A");
    a.keyframes = {keyframe(2.0)};
    Window w({a});
    ASSERT_TRUE(w.exposed);
    auto* row = w.row<AggregatePointRow>(AggregateKind::keyframes);
    // A first repaint folds the groups, so the baseline count already includes the initial fold.
    w.rows().repaint();
    const std::size_t folds = row->foldCount();
    // Playhead moves leave the document unchanged, so three repaints must not fold again.
    for (double t : {0.5, 1.0, 1.5}) {
        w.state->setPlayhead(t);
        w.rows().repaint();
    }
    EXPECT_EQ(row->foldCount(), folds);
    // A scene edit is a document change: the next paint folds once more, and the group takes the
    // new time.
    w.state->mutateScene("Edit", [](TweenScene& s) { s.layers[0].keyframes[0].time = 3.0; });
    w.rows().repaint();
    EXPECT_EQ(row->foldCount(), folds + 1);
    EXPECT_DOUBLE_EQ(row->groups(w.panel->context())[0].time, 3.0);
}

// ---- the popover on its own ----

TEST(AggregatePopover, FlatListSortsNamesOnceAndDropsUnknownLayers)
{
    // The names mix case and numbers, and Deep sits two groups down, under G and Inner.
    Layer l10 = layer("Layer 10"), l2 = layer("layer 2"), l1 = layer("Layer 1"), group = layer("G", LayerKind::group);
    Layer deep = layer("Deep");
    Layer inner = layer("Inner", LayerKind::group);
    inner.children = {deep};
    group.children = {inner};
    const std::vector<Layer> layers{l10, l2, l1, group};
    int picks = 0;
    Uuid picked;
    // The id list repeats Layer 10, holds an id matching no layer, and names a nested layer. The
    // callback counts and records picks, and an empty overlap list gives the flat form.
    AggregateLayerPopover popover(
        {l10.id, l2.id, l10.id, Uuid::random(), l1.id, deep.id}, layers,
        [&](const Uuid& id) {
            ++picks;
            picked = id;
        },
        std::vector<OverlapGroup>{});
    EXPECT_EQ(popover.title(), "Contributing Layers");
    EXPECT_FALSE(popover.grouped());
    std::vector<QString> names;
    for (QAbstractButton* b : popover.rowButtons())
        names.push_back(b->text());
    // Each layer appears once and the unknown id is dropped. Case is ignored and numbers are
    // compared by value: 1, 2, 10 rather than 1, 10, 2.
    EXPECT_EQ(names, (std::vector<QString>{"Deep", "Layer 1", "layer 2", "Layer 10"}));
    popover.show();
    // Index 2 is "layer 2" in the sorted list. One click calls the callback once with its id and
    // hides the popover.
    popover.rowButtons()[2]->click();
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(picked, l2.id);
    EXPECT_FALSE(popover.isVisible());
}

TEST(AggregatePopover, GroupedFormListsEachRangeWithItsLayers)
{
    Layer a = layer("A"), b = layer("B");
    // The first range repeats B, and the second has an id matching no layer.
    const std::vector<OverlapGroup> groups{{0.5, 2.25, {b.id, a.id, b.id}}, {1, 3, {a.id, Uuid::random()}}};
    AggregateLayerPopover popover(
        {a.id}, {a, b}, [](const Uuid&) {}, groups);
    EXPECT_EQ(popover.title(), "Spans Near This Time");
    // Each header prints both ends with two decimals, joined by an en dash.
    EXPECT_EQ(popover.headers(),
              (QStringList{QString::fromUtf8("0.50s \u2013 2.25s"), QString::fromUtf8("1.00s \u2013 3.00s")}));
    std::vector<QString> names;
    for (QAbstractButton* button : popover.rowButtons())
        names.push_back(button->text());
    // Within each range, every layer appears once, sorted: the first range gives A, B and the
    // second only A.
    EXPECT_EQ(names, (std::vector<QString>{"A", "B", "A"}));
}

TEST(AggregateRows, BarsSetThePointerOverTheirEdgesAndBodies)
{
    {
        Window w({videoLayer("V", 2, 3, 0, 5)});
        ASSERT_TRUE(w.exposed);
        auto* video = w.row<AggregateVideoRow>(AggregateKind::video);
        const TimelineContext ctx = w.panel->context();
        // A 60-point bar at x 120 (600 points over 10 s): 10-point zones.
        const TimeAxis axis{0, 600, 0, 10};
        const struct {
            double x;
            Qt::CursorShape shape;
        } cases[] = {{130, Qt::SizeHorCursor}, {130.5, Qt::OpenHandCursor}, {170, Qt::SizeHorCursor}};
        for (const auto& c : cases)
            EXPECT_EQ(video->hoverCursor(QPointF(c.x, 9), axis, ctx), c.shape) << c.x;
        // Off the bar, at x 50 (under 1 s), no cursor is given at all.
        EXPECT_FALSE(video->hoverCursor(QPointF(50, 9), axis, ctx));
    }

    // Through the mouse, with the layer rows' factory and its own hover watch on the same view:
    // over the bar's middle, then off it.
    for (const bool layerRows : {false, true}) {
        // Each pass builds a fresh window, once with the aggregate factory and once with the layer
        // rows' factory, whose own hover handling shares the view.
        Window m({videoLayer("V", 2, 3, 0, 5)}, 10, layerRows);
        ASSERT_TRUE(m.exposed);
        QTest::mouseMove(&m.rows(), m.point(AggregateKind::video, 2.5));
        QApplication::processEvents();
        // Over the bar's middle the view shows the open hand, and off the bar at 6 s it goes back
        // to the arrow, with either factory.
        EXPECT_EQ(m.rows().cursor().shape(), Qt::OpenHandCursor) << layerRows;
        QTest::mouseMove(&m.rows(), m.point(AggregateKind::video, 6.0));
        QApplication::processEvents();
        EXPECT_EQ(m.rows().cursor().shape(), Qt::ArrowCursor) << layerRows;
    }
}

TEST(AggregateRows, APopoverClosesWhenItsGroupChanges)
{
    Layer a = layer("A"), b = layer("B");
    a.keyframes = {keyframe(2.0)};
    b.keyframes = {keyframe(2.0)};
    Window w({a, b});
    ASSERT_TRUE(w.exposed);
    auto* row = w.row<AggregatePointRow>(AggregateKind::keyframes);
    // Clicking the shared diamond at 2 s opens the popover for the group of both layers.
    QTest::mouseClick(&w.rows(), Qt::LeftButton, {}, w.point(AggregateKind::keyframes, 2.0));
    ASSERT_TRUE(row->popover());
    // Moving B's keyframe away splits the group: the popover named by both ids closes.
    w.state->mutateScene("Edit", [](TweenScene& s) { s.layers[1].keyframes[0].time = 4.0; });
    // The repaint refolds the groups after the edit, and the queued events let the row act on the
    // change.
    w.rows().repaint();
    QApplication::processEvents();
    EXPECT_FALSE(row->layerPopover());
    EXPECT_FALSE(row->popover() && row->popover()->isVisible());
}
