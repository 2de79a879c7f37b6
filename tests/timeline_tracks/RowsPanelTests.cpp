// The rows inside a real timeline panel offscreen: the factory's rows replace the placeholders, a
// QTest drag on a span bar moves it as one undo step, a click selects, "+" adds a span.

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "timeline/EditorTimelineHost.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"
#include "timeline/TimelineTrackArea.h"
#include "timeline/tracks/LayerTrackRows.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace knt;

namespace {

// Holds a one-scene document at 30 fps with the given layers, shown in a timeline panel whose rows
// come from the layer rows' factory. Memory-backed preferences are made shared for the test's
// lifetime.
struct Fixture {
    explicit Fixture(std::vector<Layer> layers, int width = 1000, double duration = 10)
        : prefs(std::make_unique<MemoryPreferenceStore>())
    {
        // setShared returns the pointer it replaces, and the destructor puts it back.
        previous = Preferences::setShared(&prefs);
        TweenDocument doc;
        doc.scenes[0].duration = duration;
        doc.scenes[0].fps = 30;
        doc.scenes[0].layers = std::move(layers);
        state = std::make_unique<EditorState>(doc, prefs.store());
        host = std::make_unique<EditorTimelineHost>(*state);
        panel = std::make_unique<TimelinePanel>(*host);
        panel->setRowFactory(std::make_shared<LayerTrackRowFactory>());
        panel->resize(width, 600);
        panel->show();
        exposed = QTest::qWaitForWindowExposed(panel.get());
    }
    // Destroys the panel, then the host, then the state, each before what it was built on. The
    // shared pointer is restored before prefs, the first member, is destroyed.
    ~Fixture()
    {
        panel.reset();
        host.reset();
        state.reset();
        Preferences::setShared(previous);
    }
    TimelineRowsView& rows() { return *panel->rowsView(); }
    const std::vector<Layer>& layers() { return state->document().scenes[0].layers; }
    // The rectangle of a layer's row in the rows view.
    QRectF rowRect(const Uuid& id, SectionRow kind)
    {
        auto row = panel->tracks()->rowFor(id, kind);
        for (const auto& e : rows().entries())
            if (e.row == row)
                return rows().rowRect(e);
        return {};
    }
    // The x is the time's point on the row's content axis. The y is 9 points below the row's top,
    // which on a keyframe row falls in its first lane.
    QPoint at(const Uuid& id, SectionRow kind, double t)
    {
        const QRectF r = rowRect(id, kind);
        auto row = panel->tracks()->rowFor(id, kind);
        const QRectF content = row->contentRect(r);
        const TimeAxis axis = row->contentAxis(r, panel->context());
        return QPoint(qRound(content.left() + axis.x(t)), qRound(r.top() + 9));
    }

    Preferences prefs;
    Preferences* previous = nullptr;
    bool exposed = false;
    std::unique_ptr<EditorState> state;
    std::unique_ptr<EditorTimelineHost> host;
    std::unique_ptr<TimelinePanel> panel;
};

Layer spanLayer(const char* name, double s, double e)
{
    Layer l;
    l.name = name;
    l.spans = {TimeSpan(s, e)};
    return l;
}

} // namespace

TEST(RowsInPanel, FactoryBuildsTheLayersRows)
{
    Layer l = spanLayer("Card", 1, 3);
    // Three keyframes on different properties, given in the order x, opacity, cornerRadius.
    l.keyframes = {Keyframe(AnimatableProperty::x, 1, KeyValue::number(0)),
                   Keyframe(AnimatableProperty::opacity, 2, KeyValue::number(1)),
                   Keyframe(AnimatableProperty::cornerRadius, 2, KeyValue::number(4))};
    l.pulses = {Pulse(1.5)};
    Fixture f({l});
    ASSERT_TRUE(f.exposed);
    f.state->setSelectedLayerIDs({l.id});
    ASSERT_TRUE(std::dynamic_pointer_cast<SpansTrack>(f.panel->tracks()->rowFor(l.id, SectionRow::spans)));
    ASSERT_TRUE(std::dynamic_pointer_cast<PulsesTrack>(f.panel->tracks()->rowFor(l.id, SectionRow::pulses)));
    auto kf = std::dynamic_pointer_cast<KeyframeTracks>(f.panel->tracks()->rowFor(l.id, SectionRow::keyframes));
    ASSERT_TRUE(kf);
    // properties returns one entry per animated property, in an order different from the keyframe
    // list's.
    const auto props = kf->properties(f.panel->context());
    ASSERT_EQ(props.size(), 3u);
    EXPECT_EQ(props[0], AnimatableProperty::cornerRadius);
    EXPECT_EQ(props[1], AnimatableProperty::opacity);
    EXPECT_EQ(props[2], AnimatableProperty::x);
    // Three lanes of 18 points with a 4-point gap between neighbours: 54 + 8 = 62.
    EXPECT_DOUBLE_EQ(kf->rowHeight(), 3 * 18 + 2 * 4);

    // The heights the factory tells without making a row (the layout of many sections) are the
    // ones its rows report.
    LayerTrackRowFactory factory;
    // Video is asked too, though the layer is not a video layer; the two heights must still match.
    for (SectionRow kind : {SectionRow::spans, SectionRow::pulses, SectionRow::keyframes, SectionRow::video})
        EXPECT_EQ(factory.layerRowHeight(kind, l), factory.makeLayerRow(kind, l.id, *f.panel)->rowHeight())
            << static_cast<int>(kind);
}

TEST(RowsInPanel, DragMovesSpanOneStepAndClickSelects)
{
    Layer l = spanLayer("Card", 1, 3);
    Fixture f({l}, 1000);
    ASSERT_TRUE(f.exposed);
    f.state->setSelectedLayerIDs({l.id});
    auto row = f.panel->tracks()->rowFor(l.id, SectionRow::spans);
    const QRectF r = f.rowRect(l.id, SectionRow::spans);
    const double width = row->contentRect(r).width();
    const QPoint from = f.at(l.id, SectionRow::spans, 2.0);
    // The axis shows the scene's 10 s, so a tenth of the content width is one second.
    const int dx = qRound(width / 10.0); // 1 s
    QTest::mousePress(&f.rows(), Qt::LeftButton, Qt::ControlModifier, from);
    // The first 5-point move only starts the drag: the expectation counts dx, not the dx + 5 the
    // pointer travels in all.
    QTest::mouseMove(&f.rows(), from + QPoint(5, 0));
    QTest::mouseMove(&f.rows(), from + QPoint(dx + 5, 0));
    QTest::mouseRelease(&f.rows(), Qt::LeftButton, Qt::ControlModifier, from + QPoint(dx + 5, 0));
    // The release carries Ctrl, and the start lands within 1e-6 of the pointer's time, with no
    // rounding to frames.
    EXPECT_NEAR(f.layers()[0].spans[0].start, 1 + dx / width * 10, 1e-6);
    EXPECT_EQ(f.state->undoStack().count(), 1);
    EXPECT_EQ(f.state->undoStack().undoText(), "Move Span");

    // A plain click selects the span.
    QTest::mouseClick(&f.rows(), Qt::LeftButton, {}, f.at(l.id, SectionRow::spans, 2.5));
    EXPECT_EQ(f.state->selectedSpanID(), l.spans[0].id);
    EXPECT_EQ(f.state->undoStack().count(), 1);
}

// Pressed in a bar's edge zone and moved 86 points in one event, the edge goes 86 points along.
TEST(RowsInPanel, EdgeResizeTakesItsFirstMovement)
{
    Layer l = spanLayer("Card", 1, 3);
    Fixture f({l}, 1000);
    ASSERT_TRUE(f.exposed);
    f.state->setSelectedLayerIDs({l.id});
    auto row = f.panel->tracks()->rowFor(l.id, SectionRow::spans);
    const double width = row->contentRect(f.rowRect(l.id, SectionRow::spans)).width();
    // 3 points left of the 3-s end is inside the bar's right edge zone.
    const QPoint from = f.at(l.id, SectionRow::spans, 3.0) - QPoint(3, 0);
    QTest::mousePress(&f.rows(), Qt::LeftButton, Qt::ControlModifier, from);
    QTest::mouseMove(&f.rows(), from + QPoint(86, 0)); // a move carries no keys: the edge snaps to frames
    const double frame = 1 / 30.0;
    // Half a 1/30-s frame is the most that frame snapping can put the end away from the pointer's
    // time.
    EXPECT_NEAR(f.layers()[0].spans[0].end, 3 + 86 / width * 10, frame / 2 + 1e-9);
    QTest::mouseRelease(&f.rows(), Qt::LeftButton, Qt::ControlModifier, from + QPoint(86, 0));
    // After the release, which carries Ctrl, the end matches the pointer's time exactly; the start
    // is untouched, and the resize is one step.
    EXPECT_NEAR(f.layers()[0].spans[0].end, 3 + 86 / width * 10, 1e-6);
    EXPECT_DOUBLE_EQ(f.layers()[0].spans[0].start, 1);
    EXPECT_EQ(f.state->undoStack().count(), 1);
    EXPECT_EQ(f.state->undoStack().undoText(), "Resize Span");
}

// A keyframe selected on the third property lane gets its pills on that lane, beside it; a pill
// over a neighbouring diamond takes the press.
TEST(RowsInPanel, KeyframePillsSitOnTheirOwnLane)
{
    Layer l;
    l.name = "Card";
    // The lanes are opacity, rotation and y, with y third. The 3.7-s y keyframe is the neighbour
    // moved under the pill.
    l.keyframes = {Keyframe(AnimatableProperty::opacity, 4, KeyValue::number(1)),
                   Keyframe(AnimatableProperty::rotation, 1, KeyValue::number(0)),
                   Keyframe(AnimatableProperty::y, 4, KeyValue::number(0)),
                   Keyframe(AnimatableProperty::y, 3.7, KeyValue::number(5))};
    Fixture f({l}, 1000);
    ASSERT_TRUE(f.exposed);
    f.state->setSelectedLayerIDs({l.id});
    auto row = f.panel->tracks()->rowFor(l.id, SectionRow::keyframes);
    const QRectF r = f.rowRect(l.id, SectionRow::keyframes);
    const QRectF content = row->contentRect(r);
    const TimeAxis axis = row->contentAxis(r, f.panel->context());
    // Put the neighbour under the push-before pill, 25 points left of 4.0 s.
    f.state->mutate("Move",
                    [&](TweenDocument& doc) { doc.scenes[0].layers[0].keyframes[3].time = 4 - 25 / axis.width * 10; });
    // The set-up move is itself an undo step, and it is the one counted at the end.
    const auto y4 = TimelineItemRef::keyframe(l.id, l.keyframes[2].id);
    f.state->setTimelineSelection({y4});
    // The pills' centres for a selection at 4 s on a 10-s axis of this content width; null would
    // mean no pills and fails the assert.
    const auto centres = ripplePillCentres(TimeRange{4, 4}, 0, 10, axis.width, 16);
    ASSERT_TRUE(centres);
    // Two lanes and their gaps down from the row's top, then 9 points into the third lane, y's.
    const double laneY = r.top() + 2 * (KeyframeTracks::kRowHeight + KeyframeTracks::kSpacing) + 9;
    const QPointF before(content.left() + centres->before, laneY), after(content.left() + centres->after, laneY);
    // Same x as the before pill, but in the first lane, opacity's, where no pill sits and no
    // tooltip is given.
    const QPointF onOpacity(content.left() + centres->before, r.top() + 9);
    const TimelineContext ctx = f.panel->context();
    EXPECT_EQ(row->toolTipAt(before, r, ctx), "Push items before the selection when dragging");
    EXPECT_EQ(row->toolTipAt(after, r, ctx), "Push items after the selection when dragging");
    EXPECT_EQ(row->toolTipAt(onOpacity, r, ctx), "");

    // The before pill lies over the moved neighbour but takes the press. It sets the push-before
    // preference, the selection stays on the one keyframe, and no undo step is added.
    QTest::mouseClick(&f.rows(), Qt::LeftButton, {}, before.toPoint());
    EXPECT_TRUE(f.prefs.boolValue("kntRipplePushBefore"));
    EXPECT_EQ(f.state->timelineSelection(), (OrderedSet<TimelineItemRef>{y4}));
    EXPECT_EQ(f.state->undoStack().count(), 1); // the set-up move only
}

// Trimming the left edge of a clip that ends at the scene's end grows the scene (to whole seconds,
// half a second past the clip), but the axis keeps the scene length of the press until the release:
// the edge lands on the time under the pointer.
TEST(RowsInPanel, ClipTrimKeepsTheAxisOfThePressUntilRelease)
{
    Layer v;
    v.name = "Clip";
    v.kind = LayerKind::video;
    v.videoDuration = 10;
    v.videoClip = VideoClip(0, 6, 1);
    // The scene is 6 s long, and the clip ends at its end.
    Fixture f({v}, 1000, 6);
    ASSERT_TRUE(f.exposed);
    f.state->setSelectedLayerIDs({v.id});
    const double width = f.panel->axis().width;
    // 2 points right of the clip's start is in its left edge zone. The target has the same offset,
    // so the pointer travels 2 s.
    const QPoint from = f.at(v.id, SectionRow::video, 0.0) + QPoint(2, 0); // the left edge zone
    const QPoint to = f.at(v.id, SectionRow::video, 2.0) + QPoint(2, 0);
    QTest::mousePress(&f.rows(), Qt::LeftButton, Qt::ControlModifier, from);
    QTest::mouseMove(&f.rows(), (from + to) / 2);
    // By the first move, halfway, the scene has already grown to 7 s.
    EXPECT_DOUBLE_EQ(f.state->activeScene().duration, 7);
    QTest::mouseMove(&f.rows(), to);
    // 6 / width is one point on the press's 6-s axis, the rounding the pointer can add.
    EXPECT_NEAR(f.layers()[0].videoClip.sceneStart, 2, 6 / width);
    // The axis still shows the 6 s it had at the press, though the scene is now 7 s.
    EXPECT_DOUBLE_EQ(f.panel->axis().visibleDuration, 6);
    QTest::mouseRelease(&f.rows(), Qt::LeftButton, Qt::ControlModifier, to);
    EXPECT_NEAR(f.layers()[0].videoClip.sceneStart, 2, 6 / width);
    EXPECT_NEAR(f.layers()[0].videoClip.sourceStart, 3, 6 / width);
    EXPECT_DOUBLE_EQ(f.state->activeScene().duration, 7);
    EXPECT_EQ(f.state->undoStack().undoText(), "Trim Clip");
    EXPECT_DOUBLE_EQ(f.panel->axis().visibleDuration, 7); // the axis follows the scene again
    // One undo takes back the trim and the scene growth together.
    f.state->undoStack().undo();
    EXPECT_DOUBLE_EQ(f.state->activeScene().duration, 6);
}

TEST(RowsInPanel, PlusAddsSpanAndMenuEntries)
{
    Layer l = spanLayer("Card", 1, 3);
    Fixture f({l});
    ASSERT_TRUE(f.exposed);
    f.state->setSelectedLayerIDs({l.id});
    auto spans = std::dynamic_pointer_cast<SpansTrack>(f.panel->tracks()->rowFor(l.id, SectionRow::spans));
    // At 1 s the playhead is on the span's start, and the help counts it as inside.
    f.state->setPlayhead(1);
    EXPECT_EQ(spans->addButtonHelp(f.panel->context()), "Playhead is already inside a visibility span on this layer");
    f.state->setPlayhead(5);
    EXPECT_EQ(spans->addButtonHelp(f.panel->context()), "Add visibility span at playhead");
    const QRectF r = f.rowRect(l.id, SectionRow::spans);
    // The add button is clicked 9 points in from the right of the gutter and 9 below the row's
    // top.
    QTest::mouseClick(&f.rows(), Qt::LeftButton, {},
                      QPoint(qRound(spans->gutterRect(r).right() - 9), qRound(r.top() + 9)));
    ASSERT_EQ(f.layers()[0].spans.size(), 2u);
    EXPECT_DOUBLE_EQ(f.layers()[0].spans[1].start, 5);
    EXPECT_EQ(f.state->undoStack().undoText(), "Add Span");
    EXPECT_EQ(f.state->selectedSpanID(), f.layers()[0].spans[1].id);

    // Built for the first span with no parent, so the unique_ptr owns the menu. With one span
    // selected it holds only the copy and paste entries.
    std::unique_ptr<QMenu> menu(spans->buildMenu(f.panel->context(), l.spans[0].id, nullptr));
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Copy Effects and Timing");
    EXPECT_EQ(actions[1]->text(), "Paste Effects and Timing");
}

TEST(RowsInPanel, LostGrabMidDragEndsItAsOneStep)
{
    Layer l = spanLayer("Card", 1, 3);
    Fixture f({l});
    ASSERT_TRUE(f.exposed);
    f.state->setSelectedLayerIDs({l.id});
    const QPoint from = f.at(l.id, SectionRow::spans, 2.0);
    // Press, then two moves: the drag is under way, but nothing is written to the undo stack yet.
    QTest::mousePress(&f.rows(), Qt::LeftButton, Qt::ControlModifier, from);
    QTest::mouseMove(&f.rows(), from + QPoint(10, 0));
    QTest::mouseMove(&f.rows(), from + QPoint(60, 0));
    ASSERT_EQ(f.state->undoStack().count(), 0);
    // Deactivating the window ends the drag at once as one step.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(f.panel.get(), &deactivate);
    EXPECT_EQ(f.state->undoStack().count(), 1);
    EXPECT_EQ(f.state->undoStack().undoText(), "Move Span");
    const double moved = f.layers()[0].spans[0].start;
    EXPECT_GT(moved, 1.0);
    // What arrives afterwards changes nothing.
    QTest::mouseMove(&f.rows(), from + QPoint(200, 0));
    QTest::mouseRelease(&f.rows(), Qt::LeftButton, Qt::ControlModifier, from + QPoint(200, 0));
    EXPECT_EQ(f.state->undoStack().count(), 1);
    EXPECT_DOUBLE_EQ(f.layers()[0].spans[0].start, moved);
    // The snap state holds no time once the drag has ended.
    EXPECT_FALSE(f.panel->snapState().time());
}

TEST(RowsInPanel, HoverHelpOfMarkersAndButtons)
{
    Layer l = spanLayer("Card", 1, 3);
    l.pulses = {Pulse(1.5)};
    l.keyframes = {Keyframe(AnimatableProperty::opacity, 2, KeyValue::number(1))};
    Fixture f({l});
    ASSERT_TRUE(f.exposed);
    f.state->setSelectedLayerIDs({l.id});
    const TimelineContext ctx = f.panel->context();
    auto pulses = std::dynamic_pointer_cast<PulsesTrack>(f.panel->tracks()->rowFor(l.id, SectionRow::pulses));
    // The tooltip gives the pulse's time with two decimals, an em dash, and what can be done with
    // it.
    EXPECT_EQ(
        pulses->trackToolTip(QPointF(f.at(l.id, SectionRow::pulses, 1.5)), f.rowRect(l.id, SectionRow::pulses), ctx),
        QString::fromUtf8("1.50s \u2014 drag to retime, Delete to remove"));
    auto kf = std::dynamic_pointer_cast<KeyframeTracks>(f.panel->tracks()->rowFor(l.id, SectionRow::keyframes));
    const QRectF r = f.rowRect(l.id, SectionRow::keyframes);
    // The point 9 in from the gutter's right is the add button for the row's only lane, opacity; 5
    // in from its left gives no tooltip.
    EXPECT_EQ(kf->trackToolTip(QPointF(kf->gutterRect(r).right() - 9, r.top() + 9), r, ctx),
              "Add Opacity keyframe at playhead");
    EXPECT_TRUE(kf->trackToolTip(QPointF(kf->gutterRect(r).left() + 5, r.top() + 9), r, ctx).isEmpty());
}

TEST(RowsInPanel, HoverCursorsAndOrderEntryWithTwoLayers)
{
    Layer a = spanLayer("A", 1, 3), b = spanLayer("B", 4, 6);
    Fixture f({a, b});
    ASSERT_TRUE(f.exposed);
    f.state->setSelectedLayerIDs({a.id});
    // 2 points right of A's start is its left edge zone, while the bar's middle at 2 s gets the
    // open hand.
    const QPoint edge = f.at(a.id, SectionRow::spans, 1.0) + QPoint(2, 0);
    QTest::mouseMove(&f.rows(), edge);
    EXPECT_EQ(f.rows().cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(&f.rows(), f.at(a.id, SectionRow::spans, 2.0));
    EXPECT_EQ(f.rows().cursor().shape(), Qt::OpenHandCursor);

    auto spans = std::dynamic_pointer_cast<SpansTrack>(f.panel->tracks()->rowFor(a.id, SectionRow::spans));
    // With spans of two layers selected, the menu has four entries: the third a separator and the
    // fourth ordering layers by start time.
    f.state->setTimelineSelection(
        {TimelineItemRef::span(a.id, a.spans[0].id), TimelineItemRef::span(b.id, b.spans[0].id)});
    std::unique_ptr<QMenu> menu(spans->buildMenu(f.panel->context(), a.spans[0].id, nullptr));
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), "Order Layers by Start Time");
}

// The hatched tail past a clip's footage carries its end behaviour's symbol: a loop or a snowflake,
// drawn near-white over the hatch at the tail's trailing end; a clip that simply ends has neither.
TEST(RowsInPanel, VideoTailCarriesItsLoopOrFreezeSymbol)
{
    // Each case builds its own fixture: 2 s of footage, and a clip from 0 to clipEnd with the
    // given end behaviour. With clipEnd 6 the tail runs from 2 to 6 s; the plain clip ends with
    // its footage, so it has none.
    const auto symbolArea = [](VideoEndBehavior behavior, double clipEnd) {
        Layer l;
        l.name = "Clip";
        l.kind = LayerKind::video;
        l.videoDuration = 2;
        l.videoClip.sceneStart = 0;
        l.videoClip.sceneEnd = clipEnd;
        l.videoClip.endBehavior = behavior;
        Fixture f({l});
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void
        // and this lambda returns an image.
        EXPECT_TRUE(f.exposed);
        f.state->setSelectedLayerIDs({l.id});
        QCoreApplication::processEvents();
        const QPoint end = f.at(l.id, SectionRow::video, clipEnd);
        // A 12 by 12 box ending 2 points before the clip's end and 3 points below the row's top,
        // grabbed from the painted view.
        const QRect box(end.x() - 14, int(f.rowRect(l.id, SectionRow::video).top()) + 3, 12, 12);
        return f.rows().grab(box).toImage();
    };
    // Counts the pixels whose three channels all exceed 225.
    const auto nearWhite = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 225 && c.green() > 225 && c.blue() > 225;
            }
        return count;
    };
    const QImage loop = symbolArea(VideoEndBehavior::loop, 6);
    const QImage freeze = symbolArea(VideoEndBehavior::freezeFrame, 6);
    const QImage plain = symbolArea(VideoEndBehavior::end, 2);
    // Loop and freeze each draw more than 6 such pixels, and their images differ; the plain clip
    // shows none.
    EXPECT_GT(nearWhite(loop), 6);
    EXPECT_GT(nearWhite(freeze), 6);
    EXPECT_NE(loop, freeze);
    EXPECT_EQ(nearWhite(plain), 0);
}
