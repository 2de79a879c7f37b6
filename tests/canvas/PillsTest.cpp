/*
 * Tests the two canvas pills. The drag-mode pill's anchor is computed from the selection's bounds,
 * and its two segments write and follow a shared preference. The lock pill sits at the corner of a
 * fixed-size group. The pure placement functions take a SceneAt and a SceneFit (origin and scale)
 * and are checked against worked numbers. Widget behaviour is driven through a FakeCanvasModel or
 * EditorCanvasRig with real clicks, enter and leave events and waits, so the pills' timers run on
 * the event loop.
 */
#include "EditorCanvasRig.h"
#include "FakeCanvasModel.h"

#include "canvas/Pills.h"
#include "canvas/SceneCanvas.h"
#include "widgets/SchemeColors.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::canvas;
using knt::test::FakeCanvasModel;
using knt::test::group;
using knt::test::rect;

TEST(DragModePill, AnchorUnderAnimatedSelectionOnly)
{
    TweenScene scene;
    Layer still = rect("Still", 0, 0, 500, 500);
    still.keyframes.emplace_back(AnimatableProperty::opacity, 1.0, KeyValue::number(0.2));
    Layer yOnly = rect("Y", 100, 100, 200, 50);
    yOnly.keyframes.emplace_back(AnimatableProperty::y, 0.0, KeyValue::number(100));
    Layer nested = rect("N", 10, 10, 0, 0); // zero size counts as 1 × 1
    nested.keyframes.emplace_back(AnimatableProperty::x, 0.0, KeyValue::number(10));
    // G at (1000, 600) holds Inner at (5, 5), which holds N at (10, 10); the offsets add, so N
    // sits at scene x 1015, y 615.
    scene.layers = {still, yOnly, group("G", 1000, 600, {group("Inner", 5, 5, {nested})})};
    const LayerResolver resolve = pureResolver();
    const SceneAt at{scene, 0, resolve};
    const SceneFit fit{10, 20, 0.5};
    // No selection gives no anchor, and neither does a selection whose only keyframes are on
    // opacity.
    EXPECT_FALSE(dragModePillAnchor(at, {}, fit));
    EXPECT_FALSE(dragModePillAnchor(at, OrderedSet<Uuid>{still.id}, fit));
    const auto a = dragModePillAnchor(at, OrderedSet<Uuid>{yOnly.id, still.id}, fit);
    ASSERT_TRUE(a);
    // Still's 0–500 box is left out, so only Y's box counts (x 100–300, y 100–150). x is its
    // centre 200 mapped as 10 + 200 × 0.5 = 110; y is its bottom 150 mapped to 95, plus 22 widget
    // pixels, giving 117.
    EXPECT_DOUBLE_EQ(a->x, 10 + 200 * 0.5);
    EXPECT_DOUBLE_EQ(a->y, 20 + 150 * 0.5 + 22);
    const auto b = dragModePillAnchor(at, OrderedSet<Uuid>{nested.id}, fit);
    ASSERT_TRUE(b);
    // N's 1 × 1 box spans x 1015–1016 and ends at y 616. The centre 1015.5 maps to 517.75, and the
    // bottom maps to 328 + 22 = 350.
    EXPECT_DOUBLE_EQ(b->x, 10 + 1015.5 * 0.5);
    EXPECT_DOUBLE_EQ(b->y, 20 + 616 * 0.5 + 22);
}

TEST(DragModePill, ClickWritesThePreferenceTooltipAfterHalfASecond)
{
    FakeCanvasModel model;
    DragModePill pill(model, nullptr);
    pill.show();
    // The keyframe segment is active before any click.
    EXPECT_TRUE(pill.keyframeSegment()->isActive());
    QTest::mouseClick(pill.wholePathSegment(), Qt::LeftButton);
    // The click stores false under keyframeAtPlayhead, and the two segments swap active states.
    EXPECT_EQ(model.prefs.at(canvasprefs::keyframeAtPlayhead), false);
    EXPECT_TRUE(pill.wholePathSegment()->isActive());
    EXPECT_FALSE(pill.keyframeSegment()->isActive());

    PillButton* segment = pill.keyframeSegment();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(segment, &enter);
    QTest::qWait(400);
    // After 400 ms the pointer leaves, which drops the pending tooltip, so nothing appears 200 ms
    // later.
    QApplication::sendEvent(segment, &leave);
    QTest::qWait(200);
    EXPECT_FALSE(segment->tooltipShown());
    QApplication::sendEvent(segment, &enter);
    // A fresh enter restarts the wait; 560 ms passes the half-second delay with a margin.
    QTest::qWait(560);
    EXPECT_TRUE(segment->tooltipShown());
    EXPECT_EQ(segment->accessibleName(), segment->toolTip());
    QApplication::sendEvent(segment, &leave);
    // Leaving hides a shown tooltip at once.
    EXPECT_FALSE(segment->tooltipShown());
}

TEST(LockPill, PlacedOffTheCornerAtEveryZoomClickFlipsWithoutAStep)
{
    FakeCanvasModel model;
    Layer g = group("G", 200, 100, {rect("C", 0, 0, 10, 10)});
    g.groupSizeMode = GroupSizeMode::fixed;
    g.size = {400, 300};
    g.groupFixedLocked = true;
    model.add(g);
    model.selection = {g.id};
    const LayerResolver resolve = pureResolver();
    // The offset is 18 widget pixels at both zooms. The group's right edge (200 + 400 = 600) and
    // top (100) are mapped, then moved 18 left and 18 up; at scale 0.25 this gives (137, 14).
    for (double scale : {0.25, 4.0}) {
        const SceneFit fit{5, 7, scale};
        const auto c = lockPillCenter(SceneAt{model.scene, 0, resolve}, model.selection, fit);
        ASSERT_TRUE(c);
        EXPECT_DOUBLE_EQ(c->x, 5 + 600 * scale - 18);
        EXPECT_DOUBLE_EQ(c->y, 7 + 100 * scale - 18);
    }
    // A dynamically sized group gets no lock pill; the mode is set back to fixed before the canvas
    // is built.
    model.scene.layers[0].groupSizeMode = GroupSizeMode::dynamic;
    EXPECT_FALSE(lockPillCenter(SceneAt{model.scene, 0, resolve}, model.selection, SceneFit{}));
    model.scene.layers[0].groupSizeMode = GroupSizeMode::fixed;

    SceneCanvas canvas(model);
    canvas.resize(1000, 600);
    canvas.show();
    // Lets the first show settle before layoutPills places the pills.
    QTest::qWait(20);
    canvas.layoutPills();
    ASSERT_TRUE(canvas.lockPill()->isVisible());
    EXPECT_EQ(canvas.lockPill()->toolTip(), "Locked: moving this group's rect also moves its contents.");
    const int writes = model.liveWrites;
    // liveWrites is read first so the click can be counted as exactly one write.
    QTest::mouseClick(canvas.lockPill(), Qt::LeftButton);
    EXPECT_FALSE(model.scene.layers[0].groupFixedLocked);
    EXPECT_EQ(model.liveWrites, writes + 1); // a change of the document (marks it modified)
    // The toggle is a live write only; it records no undo step.
    EXPECT_TRUE(model.steps.empty());
    canvas.layoutPills();
    EXPECT_EQ(canvas.lockPill()->toolTip(), "Unlocked: moving the rect leaves contents in place.");
    // With no keyframes anywhere in this scene, the drag-mode pill stays hidden.
    EXPECT_FALSE(canvas.dragModePill()->isVisible());
}

namespace {

// The colour the drag-mode pill shows between its symbols, painted over mid-grey.
QColor pillBackground(DragModePill* pill)
{
    // The image is filled with mid-grey so the pill's translucent tint shows over a known
    // backdrop. The sample is taken 4 px inside the whole-path segment's right edge, at its
    // vertical centre.
    QImage image(pill->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    pill->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRect segment = pill->wholePathSegment()->geometry();
    return image.pixelColor(segment.right() - 4, segment.center().y());
}

} // namespace

// The mode is one preference of the application: switched on the pill of one window, the pill of
// every window shows it at once. The pill takes the dark scheme's tint.
TEST(DragModePill, EveryWindowFollowsTheModeAndTheScheme)
{
    // Both rigs share this in-memory store, which is how a click in one window reaches the other.
    ScopedMemoryPreferences prefs;
    auto document = [] {
        TweenDocument doc;
        doc.scenes = {TweenScene{}};
        Layer moving = rect("Moving", 300, 200, 200, 100);
        moving.keyframes.emplace_back(AnimatableProperty::x, 0.0, KeyValue::number(300));
        doc.scenes[0].layers.push_back(moving);
        return doc;
    };
    knt::test::EditorCanvasRig a(document(), QSize(800, 500), &prefs);
    knt::test::EditorCanvasRig b(document(), QSize(800, 500), &prefs);
    std::vector<DragModePill*> pills;
    for (knt::test::EditorCanvasRig* rig : {&a, &b}) {
        // Selecting the layer with an x keyframe makes each window's drag-mode pill visible.
        rig->state.setSelectedLayerIDs(OrderedSet<Uuid>{rig->state.activeScene().layers[0].id});
        rig->canvas.show();
        rig->canvas.layoutPills();
        ASSERT_TRUE(rig->canvas.dragModePill()->isVisible());
        pills.push_back(rig->canvas.dragModePill());
    }
    QTest::mouseClick(pills[0]->wholePathSegment(), Qt::LeftButton);
    EXPECT_FALSE(prefs.prefs().boolValue(QString::fromLatin1(canvasprefs::keyframeAtPlayhead)));
    for (DragModePill* pill : pills) {
        EXPECT_TRUE(pill->wholePathSegment()->isActive());
        EXPECT_FALSE(pill->keyframeSegment()->isActive());
    }
    QTest::mouseClick(pills[1]->keyframeSegment(), Qt::LeftButton);
    for (DragModePill* pill : pills)
        EXPECT_TRUE(pill->keyframeSegment()->isActive());

    // The palette is application-wide, so it is set back to this light one at the end for the
    // tests that follow.
    const QPalette light = QApplication::palette();
    EXPECT_GT(pillBackground(pills[0]).lightnessF(), 0.8);
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    // Under the dark palette the same pill samples below 0.2 lightness.
    EXPECT_LT(pillBackground(pills[0]).lightnessF(), 0.2);
    // materialTint gives 55 % opaque near-black for a dark palette and 55 % opaque white for a
    // light one.
    EXPECT_EQ(materialTint(dark), QColor::fromRgbF(0.1, 0.1, 0.1, 0.55));
    EXPECT_EQ(materialTint(light), QColor::fromRgbF(1, 1, 1, 0.55));
    QApplication::setPalette(light);
}
