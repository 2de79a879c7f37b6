/*
 * GUI tests of the crop editor dialog and its overlay on image, plain and video layers. Each test
 * builds a CropFixture, which puts the layer inside a group in the first scene, shows and
 * activates a host window, and opens the dialog through presentCropEditor. Tests drive the overlay
 * with synthetic mouse and key events. They check the crop in unit coordinates (0 to 1 of the
 * picture), the undo stack, and the scene JSON taken before and after. The video test makes its
 * clip with ffmpeg and is skipped when ffmpeg is absent.
 */
#include "Fixtures.h"

#include "model/LayerLookup.h"
#include "sheets/layer/CropEditorDialog.h"
#include "sheets/layer/CropOverlay.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>

using namespace knt;
using namespace knt::test;

namespace {

std::shared_ptr<const std::vector<std::uint8_t>> pngBytes(const QImage& image)
{
    // Encodes the image as PNG in memory and returns the bytes as the shared buffer a layer's
    // imageData holds.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
}

// 1000 × 500: a grey window on black, inset 100 px left and right and 50 px top and bottom.
QImage windowOnBlack()
{
    QImage image(1000, 500, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    // The grey rect spans 100 to 900 of 1000 across and 50 to 450 of 500 down, which is 0.1 to 0.9
    // on both axes. The Auto test looks for exactly this.
    p.fillRect(QRect(100, 50, 800, 400), QColor(200, 200, 200));
    return image;
}

Layer imageLayer(const QImage& picture)
{
    Layer l = layerOf("picture", LayerKind::image);
    l.imageData = pngBytes(picture);
    return l;
}

struct CropFixture : StateFixture {
    Uuid id;
    QWidget window;
    // make runs before the body, so the id is read from the layer copy passed in. The window is
    // activated because a shown but inactive window gets nullptr in a later test.
    explicit CropFixture(Layer layer, std::vector<Layer> more = {}) : StateFixture(make(layer, std::move(more)))
    {
        id = layer.id;
        window.resize(900, 700);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    static TweenDocument make(const Layer& layer, std::vector<Layer> more)
    {
        TweenDocument doc;
        // The layer is nested in group G, so lookups must search children; extra layers sit beside
        // the group at the top level.
        doc.scenes.front().layers = {group("G", {layer})};
        for (Layer& l : more)
            doc.scenes.front().layers.push_back(std::move(l));
        return doc;
    }
    // The lookup result is dereferenced unchecked, so the layer must still be in the active scene.
    const Layer& layer() const { return *findLayerPtr(state->activeScene().layers, id); }
    // The whole scene as text, compared entire to show that an action left nothing behind.
    std::string json() const { return sceneJson(state->activeScene()); }
    CropEditorDialog* open(bool fresh = false)
    {
        // fresh is passed through. The tests show it switches cropMode to manual at once without
        // an undo step, and that every close except Done puts it back.
        CropEditorDialog* d = presentCropEditor(*state, id, &window, fresh);
        if (d)
            d->overlay()->resize(d->overlay()->size()); // laid out by open()
        return d;
    }
};

void expectRect(const Rect& r, double x, double y, double w, double h)
{
    // Each side must match within 1e-9, so only exact unit values pass, not values that are merely
    // close on screen.
    EXPECT_NEAR(r.x, x, 1e-9);
    EXPECT_NEAR(r.y, y, 1e-9);
    EXPECT_NEAR(r.width, w, 1e-9);
    EXPECT_NEAR(r.height, h, 1e-9);
}

QPoint viewPoint(CropOverlay* o, CropHandle h)
{
    // Maps a handle's unit point in the crop to widget pixels through the shown image rect. With
    // img.x 50, width 800 and u.x 0.7, x is 50 + 560 = 610, rounded to the nearest pixel.
    const Rect img = o->imageRect();
    const Point u = cropHandlePoint(h, o->crop());
    return QPoint(static_cast<int>(std::lround(img.x + u.x * img.width)),
                  static_cast<int>(std::lround(img.y + u.y * img.height)));
}

void drag(CropOverlay* o, QPoint from, QPoint by)
{
    // Press, one move halfway, one move to the end, then release there, so the overlay sees motion
    // before the release.
    QTest::mousePress(o, Qt::LeftButton, {}, from);
    QTest::mouseMove(o, from + QPoint(by.x() / 2, by.y() / 2));
    QTest::mouseMove(o, from + by);
    QTest::mouseRelease(o, Qt::LeftButton, {}, from + by);
}

} // namespace

TEST(CropEditor, EditingAnExistingCropAndCancellingChangesNothing)
{
    Layer l = imageLayer(windowOnBlack());
    l.cropMode = CropMode::manual;
    l.cropRect = {0.1, 0.1, 0.5, 0.5};
    CropFixture f(l);
    const std::string before = f.json();
    CropEditorDialog* d = f.open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(f.state->cropEditorLayerID(), f.id);
    // setCrop changes only the dialog's working crop. Escape must discard it, leave the undo stack
    // empty and clear the editor's layer id.
    d->overlay()->setCrop({0.2, 0.2, 0.3, 0.3});
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(f.json(), before);
    EXPECT_EQ(f.state->undoStack().count(), 0);
    EXPECT_FALSE(f.state->cropEditorLayerID());
}

TEST(CropEditor, AFreshToggleIsPutBackByEveryCloseButDone)
{
    Layer l = imageLayer(windowOnBlack());
    l.blackKey = true;
    // Each way of closing runs in a new fixture, since the dialog is gone after each close.
    const std::vector<std::string> closes{"cancel", "escape", "title bar", "window gone"};
    for (const std::string& how : closes) {
        CropFixture f(l);
        const std::string before = f.json();
        // QPointer tracks the dialog's deletion, so closing paths that destroy it do not leave a
        // dangling raw pointer.
        QPointer<CropEditorDialog> d = f.open(true);
        ASSERT_TRUE(d) << how;
        EXPECT_EQ(f.layer().cropMode, CropMode::manual); // switched on at once, without a step
        EXPECT_EQ(f.state->undoStack().count(), 0);
        d->overlay()->setCrop({0.2, 0.2, 0.3, 0.3});
        if (how == "cancel")
            QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
        if (how == "escape")
            QTest::keyClick(d, Qt::Key_Escape);
        if (how == "title bar")
            d->close();
        // Deleting the dialog outright stands for the host tearing it down without any button or
        // key.
        if (how == "window gone")
            delete d.data();
        EXPECT_EQ(f.json(), before) << how;
        EXPECT_EQ(f.state->undoStack().count(), 0) << how;
        EXPECT_FALSE(f.state->cropEditorLayerID()) << how;
    }
}

TEST(CropEditor, DoneAfterAFreshToggleIsOneStepThatUndoesTheToggleToo)
{
    Layer l = imageLayer(windowOnBlack());
    l.blackKey = true;
    CropFixture f(l);
    const std::string before = f.json();
    CropEditorDialog* d = f.open(true);
    ASSERT_NE(d, nullptr);
    d->overlay()->setCrop({0.25, 0.2, 0.5, 0.6});
    // Return triggers Done. The toggle and the crop land as one step named Edit Crop, and blackKey
    // ends false.
    QTest::keyClick(d, Qt::Key_Return);
    EXPECT_EQ(f.state->undoStack().count(), 1);
    EXPECT_EQ(f.state->undoStack().undoText(), QStringLiteral("Edit Crop"));
    EXPECT_EQ(f.layer().cropMode, CropMode::manual);
    EXPECT_FALSE(f.layer().blackKey);
    expectRect(f.layer().cropRect, 0.25, 0.2, 0.5, 0.6);
    const std::string after = f.json();
    // Undo restores the JSON from before the fresh toggle, which shows the toggle sits inside the
    // same step.
    f.state->undo();
    EXPECT_EQ(f.json(), before);
    f.state->redo();
    EXPECT_EQ(f.json(), after);
}

TEST(CropEditor, OpensOnlyForALayerOfTheActiveSceneInTheActiveWindow)
{
    CropFixture f(imageLayer(windowOnBlack()));
    TweenDocument doc = f.state->document();
    TweenScene second;
    second.layers = {layerOf("elsewhere", LayerKind::image)};
    const Uuid elsewhere = second.layers.front().id;
    // The second scene is added but not made active, so its layer must stay out of reach.
    f.state->mutate("Add", [&](TweenDocument& d) { d.scenes.push_back(second); });
    const std::string before = f.json();
    EXPECT_EQ(presentCropEditor(*f.state, elsewhere, &f.window, true), nullptr);
    // An argument that is a map holding the id as text, not a Uuid, is refused as well.
    QVariantMap notUuid{{"layerID", QString::fromStdString(f.id.toString())}};
    EXPECT_EQ(presentCropEditor(*f.state, notUuid, &f.window), nullptr);
    QWidget other;
    other.show();
    // other is shown but never activated, so it is not the active window.
    EXPECT_EQ(presentCropEditor(*f.state, f.id, &other, true), nullptr);
    EXPECT_EQ(f.json(), before);
    EXPECT_FALSE(f.state->cropEditorLayerID());
}

TEST(CropEditor, AStoredCropOpensSanitizedAndResetClearsTheSelection)
{
    Layer l = imageLayer(windowOnBlack());
    l.cropMode = CropMode::manual;
    // The stored rect overruns the picture, since 0.5 + 0.7 = 1.2 tall. Opening sanitizes the
    // working crop, trimming the height to the 0.5 left below y.
    l.cropRect = {0.99, 0.5, 0.5, 0.7};
    CropFixture f(l);
    CropEditorDialog* d = f.open();
    ASSERT_NE(d, nullptr);
    expectRect(d->crop(), 0.99, 0.5, 0.02, 0.5);
    d->overlay()->setSelectedHandle(CropHandle::se);
    // Reset returns the full frame and also drops the handle selection.
    QTest::mouseClick(d->resetButton(), Qt::LeftButton);
    expectRect(d->crop(), 0, 0, 1, 1);
    EXPECT_FALSE(d->overlay()->selectedHandle());
    d->reject();
}

TEST(CropEditor, HandleDragsSnapAndTapsSelect)
{
    CropFixture f(imageLayer(windowOnBlack()));
    CropEditorDialog* d = f.open();
    ASSERT_NE(d, nullptr);
    CropOverlay* o = d->overlay();
    const Rect img = o->imageRect();
    // The drag arithmetic below needs the picture shown at a usable width.
    ASSERT_GT(img.width, 100);
    o->setCrop({0.2, 0.2, 0.5, 0.5});

    // Less than 10 points: no drag, no change; it counts as a tap on the handle.
    drag(o, viewPoint(o, CropHandle::e), {8, 0});
    expectRect(o->crop(), 0.2, 0.2, 0.5, 0.5);
    EXPECT_EQ(o->selectedHandle(), CropHandle::e);

    // Dragging e 50 points: the right edge moves by 50 / shown width, on the 1/1000 grid.
    const double expected = std::round((0.7 + 50.0 / img.width) * 1000) / 1000;
    const QPoint from = viewPoint(o, CropHandle::e);
    drag(o, from, {50, 0});
    const double right = o->crop().x + o->crop().width;
    EXPECT_NEAR(right, expected, 0.0015);
    EXPECT_NEAR(right * 1000, std::round(right * 1000), 1e-6);
    EXPECT_EQ(o->selectedHandle(), CropHandle::e); // the dragged handle ends selected

    // Dragging w past the right edge stops 0.02 before it.
    drag(o, viewPoint(o, CropHandle::w), {static_cast<int>(img.width), 0});
    EXPECT_NEAR(o->crop().width, 0.02, 1e-9);

    // A tap on se selects it and shows the loupe; a tap inside the crop clears both.
    o->setCrop({0.2, 0.2, 0.5, 0.5});
    QTest::mouseClick(o, Qt::LeftButton, {}, viewPoint(o, CropHandle::se));
    EXPECT_EQ(o->selectedHandle(), CropHandle::se);
    EXPECT_TRUE(o->loupePoint().has_value());
    QTest::mouseClick(o, Qt::LeftButton, {}, viewPoint(o, CropHandle::body));
    EXPECT_FALSE(o->selectedHandle());
    EXPECT_FALSE(o->loupePoint().has_value());

    // The body keeps its size, stops at the edges and ends selected, without a loupe.
    drag(o, viewPoint(o, CropHandle::body), {static_cast<int>(img.width), 0});
    // From x 0.2 with width 0.5, the body can move right only 0.3, so x stops at 0.5 and the size
    // holds.
    expectRect(o->crop(), 0.5, 0.2, 0.5, 0.5);
    EXPECT_EQ(o->selectedHandle(), CropHandle::body);
    EXPECT_FALSE(o->loupePoint().has_value());
    d->reject();
}

TEST(CropEditor, ArrowsNudgeTheSelectedHandleByPreviewPixels)
{
    CropFixture f(imageLayer(windowOnBlack()));
    CropEditorDialog* d = f.open();
    ASSERT_NE(d, nullptr);
    CropOverlay* o = d->overlay();
    o->setCrop({0.2, 0.2, 0.5, 0.5});
    QTest::keyClick(d, Qt::Key_Right); // nothing selected: nothing moves
    expectRect(o->crop(), 0.2, 0.2, 0.5, 0.5);
    o->setSelectedHandle(CropHandle::e);
    QTest::keyClick(d, Qt::Key_Right);
    // One arrow press moves the e edge by 1/1000, one pixel of the 1000 px wide picture. Shift
    // moves it ten pixels.
    expectRect(o->crop(), 0.2, 0.2, 0.501, 0.5);
    QTest::keyClick(d, Qt::Key_Right, Qt::ShiftModifier);
    expectRect(o->crop(), 0.2, 0.2, 0.511, 0.5);
    o->setSelectedHandle(CropHandle::s);
    // Typed at a button (which would move the focus with it): the handle moves.
    d->doneButton()->setFocus();
    QTest::keyClick(d->doneButton(), Qt::Key_Down);
    // Down moves s by 0.002, because the picture is 500 px tall and one pixel is 1/500.
    expectRect(o->crop(), 0.2, 0.2, 0.511, 0.502);
    // The dialog is still open after the key went to Done.
    EXPECT_TRUE(d->isVisible());
    d->reject();
}

TEST(CropEditor, AutoFindsTheWindowAndBeepsWithoutOne)
{
    CropFixture f(imageLayer(windowOnBlack()));
    CropEditorDialog* d = f.open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->autoButton()->isEnabled());
    // A handle is selected first, to check that Auto keeps the selection.
    d->overlay()->setSelectedHandle(CropHandle::n);
    QTest::mouseClick(d->autoButton(), Qt::LeftButton);
    const Rect r = d->crop();
    // The tolerances are loose; the detector need only land near the grey rect at 0.1, 0.1, 0.8,
    // 0.8.
    EXPECT_NEAR(r.x, 0.1, 0.01);
    EXPECT_NEAR(r.y, 0.1, 0.02);
    EXPECT_NEAR(r.width, 0.8, 0.02);
    EXPECT_NEAR(r.height, 0.8, 0.04);
    EXPECT_EQ(d->overlay()->selectedHandle(), CropHandle::n);
    d->reject();

    QImage plain(200, 100, QImage::Format_RGB32);
    plain.fill(Qt::black); // nothing lit: no window
    CropFixture g(imageLayer(plain));
    CropEditorDialog* e = g.open();
    ASSERT_NE(e, nullptr);
    QTest::mouseClick(e->autoButton(), Qt::LeftButton);
    // When Auto finds no window, it beeps once through the fixture's handler and leaves the full
    // frame.
    EXPECT_EQ(g.beeps, 1);
    expectRect(e->crop(), 0, 0, 1, 1);
    e->reject();
}

TEST(CropEditor, WithoutAPictureThePreviewIsUnavailableButDoneStillCommits)
{
    // A rectangle layer carries no picture data, so there is nothing to preview.
    CropFixture f(layerOf("box"));
    CropEditorDialog* d = f.open(true);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->loading());
    EXPECT_TRUE(d->unavailableLabel()->isVisibleTo(d));
    EXPECT_FALSE(d->autoButton()->isEnabled());
    // Done still commits one step, with the default full-frame crop.
    QTest::keyClick(d, Qt::Key_Return);
    EXPECT_EQ(f.state->undoStack().count(), 1);
    expectRect(f.layer().cropRect, 0, 0, 1, 1);
}

namespace {

// Red for two seconds, then blue: a 64 × 48 clip of four seconds.
QString redThenBlue(const QTemporaryDir& dir)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // An empty path means ffmpeg is missing or the encode failed, and the caller then skips.
    if (ffmpeg.isEmpty())
        return {};
    const QString out = dir.filePath(QStringLiteral("red-blue.mp4"));
    QProcess p;
    p.start(ffmpeg,
            {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x48:r=10:d=2", "-f",
             "lavfi", "-i", "color=c=blue:s=64x48:r=10:d=2", "-filter_complex", "[0:v][1:v]concat=n=2:v=1[v]", "-map",
             "[v]", "-pix_fmt", "yuv420p", out});
    // The wait is up to 60 s; a timeout or a nonzero exit counts as failure.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return out;
}

} // namespace

TEST(CropEditor, AVideoShowsItsFrameAtTheClipsSourceStartAndClosingWhileDecodingIsClean)
{
    QTemporaryDir dir;
    const QString path = redThenBlue(dir);
    if (path.isEmpty())
        GTEST_SKIP() << "ffmpeg not available";
    Layer video = layerOf("clip", LayerKind::video);
    video.videoURL = path.toStdString();
    // sourceStart 3 s falls in the blue half (2 to 4 s), so the preview is expected blue, not red.
    video.videoClip.sourceStart = 3;
    {
        CropFixture f(video);
        CropEditorDialog* d = f.open();
        ASSERT_NE(d, nullptr);
        QSignalSpy settled(d, &CropEditorDialog::previewSettled);
        // The frame may arrive later, so the test waits for previewSettled only while the dialog
        // still reports loading.
        if (d->loading()) {
            ASSERT_TRUE(settled.wait(10000));
        }
        ASSERT_TRUE(d->overlay()->hasPreview());
        EXPECT_EQ(d->overlay()->preview().size(), QSize(64, 48));
        const QColor c = d->overlay()->preview().pixelColor(32, 24);
        EXPECT_GT(c.blue(), 180);
        EXPECT_LT(c.red(), 80);
        d->reject();
    }
    {
        // Closed at once: the frame that arrives later is dropped.
        CropFixture f(video);
        CropEditorDialog* d = f.open(true);
        ASSERT_NE(d, nullptr);
        d->reject();
        // This flushes the dialog's deferred delete, lets pool work finish and then delivers
        // queued events. Any late frame therefore arrives after the dialog is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThreadPool::globalInstance()->waitForDone(10000);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.state->undoStack().count(), 0);
        // reject undid the fresh toggle, so cropMode is back to none and no step was recorded.
        EXPECT_EQ(f.layer().cropMode, CropMode::none);
    }
}
