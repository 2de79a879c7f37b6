/*
 * Drives a real EditorWindow through its media routes and sheets: inserting image and video
 * layers, showing decoded pictures on the canvas, file drops on each panel, Return and Escape on
 * every sheet, the export command's enablement, and the heights of the layers and inspector
 * panels. Each test opens a window through the WindowTest fixture and usually activates it. The
 * media tests swap the window's prompts for a ScriptedPrompts, so no real file dialog appears and
 * each question is recorded. Effects that arrive later are awaited with QTest::qWait loops bounded
 * by a count, so a missing effect fails the test instead of hanging it.
 */
#include "WindowFixture.h"

#include "commands/LayerCommands.h"
#include "core/CommandHub.h"
#include "core/CommandInfo.h"
#include "export/core/ExportError.h"
#include "media/ExportSheets.h"
#include "media/MediaEntry.h"
#include "media/MediaPrompts.h"
#include "panels/LayerPanel.h"
#include "panels/SceneStrip.h"
#include "render/media/MediaBodies.h"
#include "sheets/layer/ReplaceFontSheet.h"
#include "window/AppMenus.h"
#include "window/FloatingPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace knt {
namespace {

// Prompts answered from a script; records what was asked.
class ScriptedPrompts : public MediaPrompts {
public:
    // Returned by every chooseFiles call; an empty list acts as a cancelled choice, which adds no
    // layer.
    QStringList filesToChoose;
    // Each prompt message, in the order it was asked, from both chooseFiles and chooseSaveFile.
    QStringList asked;

    QStringList chooseFiles(const QString& message, const QString&, bool) override
    {
        asked << message;
        return filesToChoose;
    }
    std::optional<QString> chooseSaveFile(const QString& message, const QString&, const QString&) override
    {
        asked << message;
        // Always declines, as if the save dialog had been cancelled.
        return std::nullopt;
    }
    // Alerts answer -1 and the remaining prompts do nothing, so none of them shows anything during
    // a test.
    int alert(const QString&, const QString&, const QStringList&) override { return -1; }
    void inform(const QString&, const QString&) override { }
    void reveal(const QString&) override { }
    void showVideoLinkedNoticeIfNeeded() override { }
};

// Encodes a solid w×h image, 40×30 by default, as PNG into a shared immutable byte vector, the
// form a layer's imageData holds.
media::ImageBytes pngBytes(QColor color, int w = 40, int h = 30)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

class WindowMediaTest : public WindowTest {
protected:
    // Hands a new ScriptedPrompts to the window's media entry, which takes ownership; the returned
    // raw pointer lets the test script answers and read what was asked.
    ScriptedPrompts* scriptPrompts(EditorWindow* w)
    {
        auto prompts = std::make_unique<ScriptedPrompts>();
        ScriptedPrompts* raw = prompts.get();
        w->mediaEntry()->setPrompts(std::move(prompts));
        return raw;
    }
};

TEST_F(WindowMediaTest, InsertLayerImageAndVideoAskForFilesFromEveryRoute)
{
    EditorWindow* w = open();
    activate(w);
    QTest::qWait(350); // the open sequence turns undo recording on
    ScriptedPrompts* prompts = scriptPrompts(w);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("shot.png"));
    {
        QImage image(64, 32, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(png));
    }

    // Edit ▸ Insert Layer ▸ Image… in the menu bar.
    QAction* image = AppMenus::shared().actionPosting(QStringLiteral("KNTInsertLayerOfKind"),
                                                      cmd::insertLayerInfo(LayerKind::image));
    QAction* video = AppMenus::shared().actionPosting(QStringLiteral("KNTInsertLayerOfKind"),
                                                      cmd::insertLayerInfo(LayerKind::video));
    ASSERT_TRUE(image && video);
    prompts->filesToChoose = {png};
    image->trigger();
    // Exactly one question so far: the image route asked once and took the one PNG.
    ASSERT_EQ(prompts->asked, QStringList{QStringLiteral("Choose images to add to the scene.")});
    const auto& layers = w->state().activeScene().layers;
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers.back().kind, LayerKind::image);
    // The inserted layer becomes the first selected ID, and its insertion is one undo step named
    // Add Image.
    EXPECT_EQ(w->state().selectedLayerIDs().first(), layers.back().id);
    EXPECT_EQ(w->state().undoStack().undoText(), QStringLiteral("Add Image"));

    // Video…, cancelled: asked, nothing added.
    prompts->filesToChoose.clear();
    video->trigger();
    // The video route's question is the second entry of asked; value(1) gives an empty string
    // instead of failing if it was never asked.
    EXPECT_EQ(prompts->asked.value(1), QStringLiteral("Choose a video to add to the scene."));
    EXPECT_EQ(w->state().activeScene().layers.size(), 4u);

    // The canvas's Insert ▸ Image… calls the window's insert with the pointer's scene point.
    prompts->filesToChoose = {png};
    // This is the third question, and the placed layer's center (its transform plus half its size)
    // must land exactly on the point 300,200.
    insertLayer(w->state(), LayerKind::image, Point{300, 200});
    EXPECT_EQ(prompts->asked.size(), 3);
    ASSERT_EQ(w->state().activeScene().layers.size(), 5u);
    const Layer& placed = w->state().activeScene().layers.back();
    EXPECT_EQ(placed.transform.x + placed.size.width / 2, 300);
    EXPECT_EQ(placed.transform.y + placed.size.height / 2, 200);
}

TEST_F(WindowMediaTest, CanvasShowsAnImageOnceItsPictureIsReady)
{
    EditorWindow* w = open();
    activate(w);
    QTest::qWait(350);
    // Pure blue pixels on the canvas: the image below is the only blue thing in the document.
    const auto bluePixels = [&] {
        const QImage shot = w->canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                count += qBlue(p) > 200 && qRed(p) < 40 && qGreen(p) < 40;
            }
        return count;
    };
    const int before = bluePixels();

    Layer picture;
    picture.kind = LayerKind::image;
    picture.size = {200, 150};
    picture.imageData = pngBytes(Qt::blue);
    // Adds the picture straight into the active scene's model as one edit named Paste, bypassing
    // the media prompts.
    w->state().mutate(QStringLiteral("Paste"), [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& s) { s.layers.push_back(picture); });
    });
    // No further edit, key or pointer event: the picture shows once it has been decoded.
    int after = before;
    // Polls up to 100 times at 20 ms, about two seconds, stopping as soon as more blue pixels
    // appear than before.
    for (int i = 0; i < 100 && after <= before; ++i) {
        QTest::qWait(20);
        after = bluePixels();
    }
    EXPECT_GT(after, before);
}

// A file dragged from a file manager carries its URL and its path as text. Wherever it lands in the
// window, it becomes one new layer in one undo step, and the drop is taken as a copy.
TEST_F(WindowMediaTest, DroppedImageFileImportsOnEveryPartOfTheWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("shot.png"));
    {
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(Qt::green);
        ASSERT_TRUE(image.save(file, "PNG"));
    }
    EditorWindow* w = open();
    activate(w);
    // Once the window has settled (edits record steps) and with the canvas focused (no numeric field
    // holds its undo gate open), each import is a step.
    QTest::qWait(400);
    w->canvas()->setFocus();
    ASSERT_FALSE(w->state().gateOpen());
    // The layer list and the scene chip row are looked up as children of their panels; the other
    // targets are the panel widgets themselves.
    const std::vector<std::pair<const char*, QWidget*>> targets = {
        {"canvas", w->canvas()},
        {"layer list", w->layersPanel()->findChild<LayerListView*>()},
        {"timeline", w->timelinePanel()},
        {"inspector", w->inspectorPanel()},
        {"scene strip", w->sceneStrip()->findChild<SceneChipRow*>()},
    };
    for (const auto& [name, part] : targets) {
        SCOPED_TRACE(name);
        ASSERT_NE(part, nullptr);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        mime.setText(file);
        // The drag arrives at the innermost widget under the pointer, as on screen.
        QWidget* under = part->childAt(part->rect().center());
        QWidget* target = under ? under : part;
        // The pointer position is the part's center, expressed in the target's own coordinates.
        const QPoint at = target->mapFrom(part, part->rect().center());
        // Layer and undo counts before the drop, so the test can check that exactly one layer and
        // one step are added.
        const std::size_t layers = w->state().activeScene().layers.size();
        const int steps = w->state().undoStack().count();

        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // The drag entry offers copy or move and must be accepted as a copy.
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        // A move comes accepted with the action the entry took, unless a widget refuses it.
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        move.setDropAction(enter.dropAction());
        move.accept();
        QCoreApplication::sendEvent(target, &move);
        EXPECT_TRUE(move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
        // The loop lets the import land after the drop event returns, waiting at most 50 times 10
        // ms.
        for (int i = 0; i < 50 && w->state().activeScene().layers.size() == layers; ++i)
            QTest::qWait(10);

        const TweenScene& scene = w->state().activeScene();
        ASSERT_EQ(scene.layers.size(), layers + 1);
        EXPECT_EQ(scene.layers.back().kind, LayerKind::image);
        EXPECT_EQ(w->state().undoStack().count(), steps + 1);
    }
}

// ---- Return and Escape in the sheets -------------------------------------------------------------

// Opens a sheet through `open`, presses `key` in its first text field (else on the sheet), and gives
// the sheet's result: Accepted, Rejected, or -1 when no sheet came or the key left it open.
int pressInSheet(const std::function<void()>& open, Qt::Key key, const std::function<void(QDialog*)>& prepare)
{
    // Stays -1 until the sheet's finished signal stores its code.
    int result = -1;
    // Guards the poll so that only the first modal sheet seen gets a key.
    bool pressed = false;
    // The QPointer turns null if the sheet is deleted while closing, so the later check does not
    // touch a dead dialog.
    QPointer<QDialog> shown;
    QTimer poll;
    poll.setInterval(10);
    // open() may run the sheet modally and block, so the key is pressed from this timer, which
    // also fires inside the sheet's own event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!sheet || pressed)
            return;
        pressed = true;
        shown = sheet;
        QObject::connect(sheet, &QDialog::finished, [&result](int r) { result = r; });
        QApplication::setActiveWindow(sheet);
        if (prepare)
            prepare(sheet);
        QWidget* target = sheet;
        // The first visible, enabled, editable line edit takes the key; if there is none, the
        // sheet itself takes it.
        for (QLineEdit* field : sheet->findChildren<QLineEdit*>())
            if (field->isVisible() && field->isEnabled() && !field->isReadOnly()) {
                target = field;
                break;
            }
        target->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(target, key);
        // A sheet the key did not close is closed here, so a blocking one returns.
        if (shown && shown->isVisible() && result == -1) {
            // Disconnecting first keeps this forced reject from being recorded, so result stays -1
            // and the caller sees that the key left the sheet open.
            QObject::disconnect(sheet, &QDialog::finished, nullptr, nullptr);
            shown->reject();
        }
    });
    poll.start();
    open();
    // Waits up to 100 times 10 ms for a sheet to appear; by then open() may already have returned
    // after a blocking sheet closed.
    for (int i = 0; i < 100 && !pressed; ++i)
        QTest::qWait(10);
    poll.stop();
    // One more short wait lets the closed sheet finish closing before the result is returned.
    QTest::qWait(10);
    return result;
}

TEST_F(WindowMediaTest, ReturnConfirmsAndEscapeCancelsEverySheet)
{
    TweenDocument doc;
    Layer a = rect(0, 0), b = rect(300, 0);
    a.spans = {TimeSpan(0.5, 1.5)};
    b.spans = {TimeSpan(1, 2)};
    Layer text;
    text.kind = LayerKind::text;
    text.text = "Hello";
    text.fontName = "Inter";
    Layer picture;
    picture.kind = LayerKind::image;
    picture.size = {40, 30};
    picture.imageData = pngBytes(Qt::green);
    doc.scenes.front().layers = {a, b, text, picture};
    EditorWindow* w = open(doc);
    activate(w);
    QTest::qWait(350);
    scriptPrompts(w);
    EditorState& s = w->state();
    // Builds a closure that posts a named command through the shared CommandHub with the given
    // info.
    const auto post = [](const char* name, QVariantMap info = {}) {
        return [name, info] { CommandHub::shared()->post(QString::fromLatin1(name), info); };
    };
    // Selects the first span of a and of b on the timeline, the selection the span sheets open
    // with.
    const auto spans = [&] {
        s.setTimelineSelection(
            {TimelineItemRef::span(a.id, a.spans[0].id), TimelineItemRef::span(b.id, b.spans[0].id)});
    };
    const auto twoLayers = [&] { s.setSelectedLayerIDs({a.id, b.id}); };
    QVariantMap crop;
    // Crop opens for the picture layer named by this layerID.
    crop.insert(QStringLiteral("layerID"), QVariant::fromValue(picture.id));

    struct Sheet {
        const char* name;
        std::function<void()> select;
        std::function<void()> open;
        std::function<void(QDialog*)> prepare = {}; // what makes its default button able to act
    };
    const auto typeInField = [](const char* text) {
        return [text](QDialog* sheet) {
            QLineEdit* field = sheet->findChild<QLineEdit*>();
            field->selectAll();
            QTest::keyClicks(field, QString::fromLatin1(text));
        };
    };
    // Each row holds a label, the selection to set first, the command that opens the sheet, and an
    // optional preparation: Dilate gets 1.50 typed into its field, and Replace Font gets a target
    // set before the key is pressed.
    const Sheet sheets[] = {
        {"Move", spans, post("KNTShowMoveModal")},
        {"Dilate", spans, post("KNTShowDilateModal"), typeInField("1.50")},
        {"Retime", spans, post("KNTShowRetime")},
        {"Distribute Spans", spans, post("KNTDistributeSpans")},
        {"Stagger Spans", spans, post("KNTStaggerSpans")},
        {"Mix & Match", twoLayers, post("KNTMixAndMatch")},
        {"Replace Font", [] {}, post("KNTReplaceFont"),
         [](QDialog* sheet) { static_cast<ReplaceFontSheet*>(sheet)->setTarget("Helvetica", 13); }},
        {"Crop", [] {}, post("KNTShowCropEditor", crop)},
        {"Export", [] {}, [] { AppMenus::shared().specialAction(MenuSpecial::exportMP4)->trigger(); }},
    };
    for (const Sheet& sheet : sheets) {
        // Escape, then Return, for every sheet: Escape must reject, Return must accept, and no
        // modal may remain afterwards.
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
            // Re-activates w before each round, since pressInSheet made the previous sheet the
            // active window.
            activate(w);
            sheet.select();
            // Recomputes the menu state now, after the selection change and before the sheet's
            // command posts.
            MenuStateHub::shared().recomputeNow();
            const int result = pressInSheet(sheet.open, key, sheet.prepare);
            EXPECT_EQ(result, key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected)
                << sheet.name << (key == Qt::Key_Return ? ": Return" : ": Escape");
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << sheet.name;
        }
    }
}

// ---- export ----------------------------------------------------------------------------------------

// While an export runs, and while a stopped one still finishes, File > Export MP4... is off and the
// progress sheet in front shows the export; its end closes the sheet and offers the command again.
TEST_F(WindowMediaTest, ExportCommandIsOffUntilTheExportEnds)
{
    EditorWindow* w = open();
    activate(w);
    scriptPrompts(w);
    ExportController& exports = w->mediaEntry()->exporter();
    std::atomic<bool> release{false};
    // This runner replaces the real export: it reports half progress, then blocks until release is
    // set, and throws the cancelled error if its token reports a cancel.
    exports.setRunner(
        [&release](const ExportJobSpec&, const exporter::ExportCallbacks& cb, const exporter::CancelToken& cancel) {
            cb.progress(0.5);
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (cancel.isCancelled())
                throw exporter::ExportError::cancelled();
        });
    QAction* command = AppMenus::shared().specialAction(MenuSpecial::exportMP4);
    MenuStateHub::shared().recomputeNow();
    ASSERT_TRUE(command->isEnabled());
    // The output path is never written, since the runner above ignores it.
    exports.runPipeline(w->state().document().scenes, 0, ExportTarget::currentScene(), 1, false, 1,
                        "/nonexistent/out.mp4");
    QTest::qWait(30);
    EXPECT_FALSE(command->isEnabled());
    // After stop() the runner is still held by release, so the export has not ended; the command
    // must stay off and the progress sheet must keep showing.
    exports.stop();
    QTest::qWait(30);
    ASSERT_NE(exports.progressSheet(), nullptr);
    EXPECT_TRUE(exports.progressSheet()->isVisible());
    EXPECT_FALSE(command->isEnabled());
    // Releasing lets the runner return or throw; the loop waits up to 200 times 10 ms for
    // isExporting to clear.
    release = true;
    for (int i = 0; i < 200 && exports.isExporting(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(exports.isExporting());
    QTest::qWait(30);
    EXPECT_FALSE(exports.progressSheet() && exports.progressSheet()->isVisible());
    EXPECT_TRUE(command->isEnabled());
}

// ---- panel heights -----------------------------------------------------------------------------

TEST_F(WindowMediaTest, LayersPanelIsAsTallAsItsRows)
{
    // Tries one, three and twelve rows; each window is dropped before the next opens, window
    // before state, matching the fixture's ownership order.
    for (std::size_t count : {std::size_t(1), std::size_t(3), std::size_t(12)}) {
        TweenDocument doc;
        for (std::size_t i = 0; i < count; ++i)
            doc.scenes.front().layers.push_back(rect(10.0 * double(i), 0));
        EditorWindow* w = open(doc);
        auto* list = w->layersPanel()->findChild<LayerListView*>();
        ASSERT_TRUE(list);
        // Every row and the scene row show, without a scroll and without a spare row below.
        EXPECT_EQ(list->scrollBar()->maximum(), 0) << count;
        EXPECT_FALSE(list->scrollBar()->isVisible()) << count;
        EXPECT_GE(list->height(), list->contentHeight()) << count;
        // The slack below the rows must be less than one row height, so no spare row's worth of
        // space shows.
        EXPECT_LT(list->height() - list->contentHeight(), LayerListView::kRowHeight) << count;
        windows.pop_back();
        states.pop_back();
    }
}

TEST_F(WindowMediaTest, InspectorIsAsTallAsItsContentOnEveryScene)
{
    TweenDocument doc = threeLayers();
    // The second scene copies the first scene's layers under a fresh random id and a default
    // transition.
    TweenScene second = doc.scenes.front();
    second.id = Uuid::random();
    second.transition = SceneTransition{};
    doc.scenes.push_back(second);
    EditorWindow* w = open(doc);
    for (std::int64_t index : {std::int64_t(0), std::int64_t(1)}) {
        w->state().setActiveSceneIndex(index);
        // Gives the inspector 30 ms to respond to the scene change before it is measured.
        QTest::qWait(30);
        auto* scroll = w->inspectorPanel()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // The content's preferred height must fit within the viewport, leaving the vertical scroll
        // bar no range.
        const int content = scroll->widget()->sizeHint().height();
        EXPECT_GE(scroll->viewport()->height(), content) << "scene " << index;
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "scene " << index;
    }
}

} // namespace
} // namespace knt
