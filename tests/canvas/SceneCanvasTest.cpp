/*
 * Drives SceneCanvas through real Qt events and checks what it hands back. CanvasRig wraps a
 * FakeCanvasModel and records the host callbacks (nudges, inserts, posted commands), so keys and
 * drops can be asserted as calls. EditorCanvasRig puts the canvas over a real EditorState, so
 * drags become undo steps and edits repaint. Each test shows the canvas and waits briefly before
 * reading its fit. The geometry is worked from a 1920 × 1080 scene on a 1000 × 600 widget.
 */
#include "EditorCanvasRig.h"
#include "FakeCanvasModel.h"

#include "canvas/EditorCanvasModel.h"
#include "canvas/SceneCanvas.h"
#include "canvas/ViewportCenterPublisher.h"
#include "core/CommandHub.h"
#include "core/CommandNames.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace knt;
using knt::test::EditorCanvasRig;
using knt::test::FakeCanvasModel;
using knt::test::rect;

namespace {

// Records each host callback in call order; these vectors are what the key and drop tests assert
// on.
struct CanvasRig {
    FakeCanvasModel model;
    // Declared after model so the model exists when the canvas is constructed over it.
    SceneCanvas canvas{model};
    std::vector<std::pair<double, double>> nudges;
    std::vector<std::pair<LayerKind, Point>> inserts;
    std::vector<QString> posts;

    CanvasRig()
    {
        SceneCanvas::Callbacks cb;
        cb.onNudge = [this](double dx, double dy) { nudges.emplace_back(dx, dy); };
        cb.onInsertLayer = [this](LayerKind k, Point p) { inserts.emplace_back(k, p); };
        canvas.setCallbacks(cb);
        canvas.setPostCommand([this](const QString& name) { posts.push_back(name); });
        canvas.resize(1000, 600);
    }
    void showAndSettle()
    {
        canvas.show();
        // Gives the first show 20 ms to lay out and fit before a test reads the viewport.
        QTest::qWait(20);
    }
    void drop(const QString& text, QPointF at)
    {
        QMimeData data;
        data.setText(text);
        // A drop follows the drag's entry, as on screen.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &enter);
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }
};

} // namespace

TEST(SceneCanvas, FirstShowFitsAndFlashesTheReadout)
{
    CanvasRig rig;
    QElapsedTimer shown;
    shown.start();
    rig.showAndSettle();
    // 0.81 is the first fit's zoom for the 1000 × 600 widget, and the readout shows it rounded as
    // 81%.
    EXPECT_NEAR(rig.canvas.viewport().zoom, 0.81, 1e-9);
    EXPECT_TRUE(rig.canvas.zoomReadoutVisible());
    EXPECT_EQ(rig.canvas.zoomReadoutText(), "81%");
    // It stays up for about a second and a half, then goes (later on a busy machine).
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.canvas.zoomReadoutVisible(); }, 10000));
    EXPECT_GE(shown.elapsed(), 1400); // a coarse timer may fire 5 % early
}

TEST(SceneCanvas, KeysCallTheHostAndSelectAllPostsOncePerPress)
{
    CanvasRig rig;
    rig.showAndSettle();
    // Shift makes the nudge 10 instead of 1; up is negative y, left is negative x.
    QTest::keyClick(&rig.canvas, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&rig.canvas, Qt::Key_Up);
    QTest::keyClick(&rig.canvas, Qt::Key_Left);
    ASSERT_EQ(rig.nudges.size(), 3u);
    EXPECT_EQ(rig.nudges[0], std::make_pair(0.0, -10.0));
    EXPECT_EQ(rig.nudges[1], std::make_pair(0.0, -1.0));
    EXPECT_EQ(rig.nudges[2], std::make_pair(-1.0, 0.0));
    QTest::keyClick(&rig.canvas, Qt::Key_A, Qt::ControlModifier);
    // A press flagged as auto-repeat, as a held key sends.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a", true);
    QApplication::sendEvent(&rig.canvas, &repeat);
    QTest::keyClick(&rig.canvas, Qt::Key_A);
    // Three presses of A in all, one of them flagged auto-repeat, must leave exactly two selectAll
    // posts.
    EXPECT_EQ(rig.posts, (std::vector<QString>{cmd::selectAll, cmd::selectAll}));
}

TEST(SceneCanvas, PaletteDropsInsertAtTheScenePoint)
{
    CanvasRig rig;
    rig.showAndSettle();
    Viewport v;
    v.zoom = 1;
    rig.canvas.setViewport(v); // origin (0, 18.75), scale 0.5208…
    rig.drop("knt-palette:text", {500, 300});
    rig.drop("knt-palette:banana", {500, 300});
    rig.drop("text", {500, 300});
    // Only the first drop inserts. An unknown kind, text without the knt-palette: prefix and empty
    // text insert nothing.
    rig.drop("", {500, 300});
    ASSERT_EQ(rig.inserts.size(), 1u);
    EXPECT_EQ(rig.inserts[0].first, LayerKind::text);
    // (500, 300) maps back to 500 / 0.5208… = 960 and (300 − 18.75) / 0.5208… = 540, the scene
    // centre.
    EXPECT_NEAR(rig.inserts[0].second.x, 960, 1e-9);
    EXPECT_NEAR(rig.inserts[0].second.y, 540, 1e-9);
}

TEST(SceneCanvas, WheelPansExactlyCtrlWheelZooms)
{
    CanvasRig rig;
    rig.showAndSettle();
    const Point before = rig.canvas.viewport().pan;
    // A plain wheel pans by exactly (12, −30), with no scaling by zoom.
    QWheelEvent wheel({500, 300}, rig.canvas.mapToGlobal(QPointF(500, 300)), QPoint(12, -30), QPoint(96, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&rig.canvas, &wheel);
    EXPECT_NEAR(rig.canvas.viewport().pan.x, before.x + 12, 1e-9);
    EXPECT_NEAR(rig.canvas.viewport().pan.y, before.y - 30, 1e-9);
    const double zoom = rig.canvas.viewport().zoom;
    QWheelEvent notch({500, 300}, rig.canvas.mapToGlobal(QPointF(500, 300)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&rig.canvas, &notch);
    // Ctrl with one 120-unit notch multiplies the zoom by 1.25.
    EXPECT_NEAR(rig.canvas.viewport().zoom, zoom * 1.25, 1e-9);
}

TEST(SceneCanvas, MouseDragOneStepEscapeNoneLostFocusEndsLikeARelease)
{
    CanvasRig rig;
    // A 200 × 100 rect at (860, 490) is centred on the scene centre (960, 540); that point is
    // mapped to widget pixels below and truncated to ints.
    const Layer a = rig.model.add(rect("A", 860, 490, 200, 100));
    rig.showAndSettle();
    Viewport v;
    v.zoom = 1;
    rig.canvas.setViewport(v);
    const SceneFit fit = rig.canvas.currentFit();
    const QPoint centre(static_cast<int>(fit.originX + 960 * fit.scale),
                        static_cast<int>(fit.originY + 540 * fit.scale));
    // A press selects; a drag then moves and makes one step.
    QTest::mousePress(&rig.canvas, Qt::LeftButton, {}, centre);
    QTest::mouseMove(&rig.canvas, centre + QPoint(50, 0));
    // Press, a 50 px move and release select A and record one step named Move.
    QTest::mouseRelease(&rig.canvas, Qt::LeftButton, {}, centre + QPoint(50, 0));
    EXPECT_EQ(rig.model.selection, OrderedSet<Uuid>{a.id});
    ASSERT_EQ(rig.model.steps.size(), 1u);
    EXPECT_EQ(rig.model.steps[0].name, "Move");
    const double movedX = rig.model.scene.layers[0].transform.x;
    EXPECT_GT(movedX, 860);

    // Escape mid-drag.
    QTest::mousePress(&rig.canvas, Qt::LeftButton, {}, centre + QPoint(50, 0));
    QTest::mouseMove(&rig.canvas, centre + QPoint(120, 40));
    // Escape mid-drag puts the layer back, and the later release commits nothing, so x and the
    // step count stay as they were.
    QTest::keyClick(&rig.canvas, Qt::Key_Escape);
    QTest::mouseRelease(&rig.canvas, Qt::LeftButton, {}, centre + QPoint(120, 40));
    EXPECT_EQ(rig.model.scene.layers[0].transform.x, movedX);
    EXPECT_EQ(rig.model.steps.size(), 1u);

    // Focus lost mid-drag: one step.
    QTest::mousePress(&rig.canvas, Qt::LeftButton, {}, centre + QPoint(50, 0));
    QTest::mouseMove(&rig.canvas, centre + QPoint(150, 0));
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // Losing focus ends the drag as a release would: the overlay stops dragging and a second step
    // is recorded.
    QApplication::sendEvent(&rig.canvas, &out);
    EXPECT_FALSE(rig.canvas.overlay().isDragging());
    EXPECT_EQ(rig.model.steps.size(), 2u);
}

TEST(SceneCanvas, OverAnEditorStateADragIsOneUndoableStep)
{
    TweenDocument doc;
    doc.scenes = {TweenScene{}};
    Layer a = rect("A", 860, 490, 200, 100);
    doc.scenes[0].layers.push_back(a);
    EditorCanvasRig rig(doc, QSize(1000, 600));
    EditorState& state = rig.state;
    SceneCanvas& canvas = rig.canvas;
    canvas.show();
    QTest::qWait(20);
    const SceneFit fit = canvas.currentFit();
    const QPoint centre(static_cast<int>(fit.originX + 960 * fit.scale),
                        static_cast<int>(fit.originY + 540 * fit.scale));
    QTest::mousePress(&canvas, Qt::LeftButton, {}, centre);
    // Twenty 3 px moves make one 60 px drag.
    for (int i = 1; i <= 20; ++i)
        QTest::mouseMove(&canvas, centre + QPoint(3 * i, 0));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, centre + QPoint(60, 0));
    // closeGroup ends the open undo group, so all twenty moves count as one entry.
    state.undoCoordinator().closeGroup();
    ASSERT_EQ(state.undoStack().count(), 1);
    EXPECT_EQ(state.undoStack().undoText(), "Move");
    EXPECT_NE(state.activeScene().layers[0].transform.x, 860);
    // Undo restores the original x of 860.
    state.undo();
    EXPECT_EQ(state.activeScene().layers[0].transform.x, 860);
}

TEST(SceneCanvas, HoverPointOutlivesLeavingAndTheCentreIsPublished)
{
    CanvasRig rig;
    rig.showAndSettle();
    Viewport v;
    v.zoom = 1;
    v.pan = {100, 0};
    rig.canvas.setViewport(v);
    rig.canvas.grab(); // one paint publishes the centre
    // With zoom 1 and pan (100, 0), the widget centre 500 lies over scene x (500 − 100) × 1.92 =
    // 768; y stays 540.
    const auto centre = ViewportCenterPublisher::shared().sceneCenter;
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 768, 1e-9);
    EXPECT_NEAR(centre->y, 540, 1e-9);

    QTest::mouseMove(&rig.canvas, QPoint(500, 300));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&rig.canvas, &leave);
    // The last hovered scene point survives the leave event: (500 − 100) × 1.92 = 768.
    ASSERT_TRUE(rig.canvas.lastHoverScene());
    EXPECT_NEAR(rig.canvas.lastHoverScene()->x, (500 - 100) * 1920.0 / 1000, 1e-9);
}

TEST(SceneCanvas, OverAnEditorStateEveryEditShowsAndASelectionRepaintsOnlyTheChrome)
{
    TweenDocument doc;
    doc.scenes = {TweenScene{}};
    doc.scenes[0].layers.push_back(rect("A", 300, 200, 400, 300));
    doc.scenes[0].layers.push_back(rect("B", 1200, 500, 300, 300));
    EditorCanvasRig rig(doc, QSize(1000, 600));
    EditorState& state = rig.state;
    SceneCanvas& canvas = rig.canvas;
    const auto paint = [&] { return rig.paint(); };
    const QImage first = paint();
    // Counts full scene paints so that chrome-only repaints can be told apart.
    const std::int64_t painted = canvas.scenePicturesPainted();

    // A selection change repaints the chrome over the picture as painted.
    state.setSelectedLayerIDs(OrderedSet<Uuid>{state.activeScene().layers[0].id});
    EXPECT_EQ(paint(), first);
    // The count is unchanged, so only the chrome was redrawn.
    EXPECT_EQ(canvas.scenePicturesPainted(), painted);

    // An edit, its undo and its redo each show at once.
    state.mutate("Move", [](TweenDocument& d) { d.scenes[0].layers[0].transform.x += 200; });
    const QImage moved = paint();
    EXPECT_NE(moved, first);
    state.undo();
    EXPECT_EQ(paint(), first);
    state.redo();
    EXPECT_EQ(paint(), moved);
    // The edit, the undo and the redo each paint the scene once: three more than before.
    EXPECT_EQ(canvas.scenePicturesPainted(), painted + 3);
}
