/*
 * Tests bringing media into a document: the image and video layer builders and their size
 * arithmetic, bookmarks that find moved files, importing through a fake edit context, drop
 * filtering, relinking missing videos (including the relink run when a window opens), and
 * unreadable movies on every import route. ScriptedPrompts answers dialogs from queued lists and
 * records each question. Tests can therefore check both what ends up in the document and what the
 * user was asked.
 */
#include "editor/EditorState.h"
#include "media/MediaEntry.h"
#include "media/MediaImport.h"
#include "media/MediaImportOps.h"
#include "media/MediaPrompts.h"
#include "media_io/MediaFiles.h"
#include "model/DocumentFile.h"
#include "model/PreferenceStore.h"
#include "panels/LayerPanel.h"
#include "render/media/FileBookmark.h"
#include "support/FakeEditContext.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>

namespace knt {
namespace {

using test::TempDir;

// Prompts answered from a script; records what was asked.
class ScriptedPrompts : public MediaPrompts {
public:
    std::function<void()> whileAsking; // runs inside each alert (a dialog's own event loop)
    QStringList filesToChoose;
    std::vector<int> alertAnswers; // consumed in order; -1 when exhausted
    QStringList asked;
    QStringList informed;
    QStringList revealed;
    int notices = 0;

    QStringList chooseFiles(const QString& message, const QString&, bool) override
    {
        asked << message;
        if (filesToChoose.isEmpty())
            return {};
        // Each call hands out and removes one scripted file.
        return {filesToChoose.takeFirst()};
    }
    // Save prompts accept the suggested name.
    std::optional<QString> chooseSaveFile(const QString&, const QString& name, const QString&) override { return name; }
    int alert(const QString&, const QString& text, const QStringList&) override
    {
        asked << text;
        if (whileAsking)
            whileAsking();
        if (alertAnswers.empty())
            return -1;
        // Alert answers are used front first.
        const int answer = alertAnswers.front();
        alertAnswers.erase(alertAnswers.begin());
        return answer;
    }
    void inform(const QString&, const QString& text) override { informed << text; }
    void reveal(const QString& path) override { revealed << path; }
    void showVideoLinkedNoticeIfNeeded() override { ++notices; }
};

TweenDocument sceneDocument(double w, double h, double duration)
{
    TweenDocument doc;
    doc.scenes.front().width = w;
    doc.scenes.front().height = h;
    doc.scenes.front().duration = duration;
    return doc;
}

TEST(MediaImportBuilders, ImagesFitTheSceneWidthAndCentre)
{
    TempDir dir;
    struct Case {
        int w, h;
        Size size;
        Point origin;
    };
    // A 4000×3000 image is scaled to the 1920 width, which makes it 1440 tall and centred at y =
    // (1080 − 1440)/2 = −180. An 800×600 image keeps its size and is centred at (560, 240).
    const Case cases[] = {
        {4000, 3000, {1920, 1440}, {0, -180}},
        {800, 600, {800, 600}, {560, 240}},
    };
    for (const Case& c : cases) {
        const QString path = dir.file(QStringLiteral("Demo.final.png"));
        test::writePng(path, c.w, c.h);
        const auto result = MediaImport::imageLayer(path.toStdString(), 1920, 1080, 10);
        ASSERT_TRUE(result.layer) << result.error;
        EXPECT_EQ(result.layer->size, c.size);
        EXPECT_EQ(result.layer->transform.x, c.origin.x);
        EXPECT_EQ(result.layer->transform.y, c.origin.y);
        // Only the last extension is removed from "Demo.final.png".
        EXPECT_EQ(result.layer->name, "Demo.final");
        EXPECT_EQ(result.layer->kind, LayerKind::image);
        EXPECT_EQ(result.layer->fill, ColorRGBA::clear());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        ASSERT_TRUE(result.layer->imageData);
        // The layer keeps the file's bytes exactly as read.
        EXPECT_EQ(*result.layer->imageData, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
}

TEST(MediaImportBuilders, BrokenAndHugeImagesGiveAMessage)
{
    TempDir dir;
    QFile text(dir.file("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some words");
    text.close();

    test::writePng(dir.file("whole.png"), 64, 64);
    QFile whole(dir.file("whole.png"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray png = whole.readAll();
    QFile cut(dir.file("truncated.png"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The first 40 bytes of a valid PNG: a correct header with cut-off data.
    cut.write(png.left(40));
    cut.close();

    // A PNG header declaring 30000 × 30000 pixels and nothing after it.
    QByteArray huge = png.left(33);
    auto put32 = [&](int offset, quint32 v) {
        for (int i = 0; i < 4; ++i)
            huge[offset + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, 30000);
    put32(20, 30000);
    QFile big(dir.file("huge.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(huge);
    big.close();

    // A text file, a truncated image, an oversized header and a missing file each give no layer
    // and a message.
    for (const char* name : {"notes.png", "truncated.png", "huge.png", "missing.png"}) {
        const auto result = MediaImport::imageLayer(dir.file(name).toStdString(), 1920, 1080, 10);
        EXPECT_FALSE(result.layer) << name;
        EXPECT_FALSE(result.error.empty()) << name;
    }
}

TEST(MediaImportBuilders, VideosLinkTheFileAndHonourRotation)
{
    TempDir dir;
    const QString rotated = dir.file("turned clip.mp4");
    ASSERT_TRUE(test::writeMovie(rotated, 1920, 1080, 1.0, true));
    // The quarter turn swaps 1920×1080 to 1080×1920. Centring gives x = (1920 − 1080)/2 = 420 and
    // y = (1080 − 1920)/2 = −420.
    const Layer layer = MediaImport::videoLayer(rotated.toStdString(), 1920, 1080, 10);
    EXPECT_EQ(layer.kind, LayerKind::video);
    EXPECT_EQ(layer.size, (Size{1080, 1920}));
    EXPECT_EQ(layer.transform.x, 420);
    EXPECT_EQ(layer.transform.y, -420);
    EXPECT_EQ(layer.videoURL, rotated.toStdString()); // blanks kept, no escapes
    EXPECT_NEAR(layer.videoDuration, 1.0, 0.05);
    EXPECT_EQ(layer.videoClip.sceneStart, 0);
    EXPECT_DOUBLE_EQ(layer.videoClip.sceneEnd, layer.videoDuration);
    EXPECT_TRUE(layer.videoBookmark);
    EXPECT_EQ(layer.stroke, ColorRGBA::clear());
}

TEST(MediaImportBuilders, NonFilesOpenNothingAndNeverBlock)
{
    TempDir dir;
    const QString fifo = dir.file("clip.mp4");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    // None of these is opened. Each falls back to a 1280×720 layer centred at (320, 180) with a
    // duration of 0.001 s and no bookmark, and the 5 s limit catches a blocking FIFO open.
    for (const std::string& path : {std::string("http://example.invalid/a.mp4"), std::string("pipe:0"),
                                    fifo.toStdString(), dir.file("nothing.mp4").toStdString()}) {
        const Layer layer = MediaImport::videoLayer(path, 1920, 1080, 10);
        EXPECT_EQ(layer.size, (Size{1280, 720})) << path;
        EXPECT_EQ(layer.transform.x, 320);
        EXPECT_EQ(layer.transform.y, 180);
        EXPECT_DOUBLE_EQ(layer.videoDuration, 0.001);
        EXPECT_FALSE(layer.videoBookmark) << path;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(MediaImportBuilders, SizePreservingWidth)
{
    // 300 × 1080/1920 = 168.75, which rounds to 169. A zero source size gives a square, and a 0.5
    // width still gives 1×1.
    EXPECT_EQ(MediaImport::sizePreservingWidth(300, {1920, 1080}), (Size{300, 169}));
    EXPECT_EQ(MediaImport::sizePreservingWidth(300, {0, 0}), (Size{300, 300}));
    EXPECT_EQ(MediaImport::sizePreservingWidth(0.5, {100, 100}), (Size{1, 1}));
}

TEST(FileBookmarks, FindMovedRenamedAndDeletedFiles)
{
    TempDir dir;
    TempDir docFolder;
    const QString original = dir.file("clip.mp4");
    QFile f(original);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("movie bytes");
    f.close();
    const SharedBytes mark = media::makeBookmark(original.toStdString());
    ASSERT_TRUE(mark);

    bool stale = true;
    // stale is cleared when the file is still at its recorded path.
    auto found = media::resolveBookmark(mark, original.toStdString(), stale);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, original.toStdString());
    EXPECT_FALSE(stale);

    // Renamed in its folder: found by identity, stale.
    const QString renamed = dir.file("clip renamed.mp4");
    // A rename in the same folder is found through the bookmark and reported as stale.
    ASSERT_TRUE(QFile::rename(original, renamed));
    found = media::resolveBookmark(mark, original.toStdString(), stale);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, renamed.toStdString());
    EXPECT_TRUE(stale);

    // Moved beside the document (another folder): found there.
    const QString besideDoc = docFolder.file("clip.mp4");
    // The copy is a different file with the original name, and it is found through the extra
    // document-folder argument.
    ASSERT_TRUE(QFile::copy(renamed, besideDoc));
    ASSERT_TRUE(QFile::remove(renamed));
    found = media::resolveBookmark(mark, original.toStdString(), stale, docFolder.path().toStdString());
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, besideDoc.toStdString());

    // Deleted, or bytes that are not a bookmark: none.
    ASSERT_TRUE(QFile::remove(besideDoc));
    EXPECT_FALSE(media::resolveBookmark(mark, original.toStdString(), stale, docFolder.path().toStdString()));
    // A failed lookup also clears stale, and bytes that are not a bookmark resolve to nothing.
    EXPECT_FALSE(stale);
    EXPECT_FALSE(media::resolveBookmark(makeSharedBytes({1, 2, 3}), original.toStdString(), stale));
}

TEST(MediaImportOps, PlacesCascadesNamesAndSelects)
{
    TempDir dir;
    test::writePng(dir.file("a.png"), 400, 301);
    test::writePng(dir.file("B.PNG"), 100, 100);
    QFile notes(dir.file("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    test::FakeEditContext ctx(sceneDocument(1920, 1080, 10));
    ScriptedPrompts prompts;
    // The 400×301 image centred on (960, 540) gets x = 760 and y = 540 − 150.5 = 389.5.
    importMediaFiles(ctx, prompts, {dir.file("a.png")}, Point{960, 540}, 0);
    ASSERT_EQ(ctx.layers().size(), 1u);
    EXPECT_EQ(ctx.layers()[0].transform.x, 760);
    EXPECT_EQ(ctx.layers()[0].transform.y, 390); // 389.5 rounds away from zero
    EXPECT_EQ(ctx.undoTitle(), "Add Image");

    // A text file first: the images get k = 1 and 2; one step for both, both selected.
    const auto ids =
        importMediaFiles(ctx, prompts, {dir.file("notes.txt"), dir.file("a.png"), dir.file("B.PNG")}, std::nullopt, 0);
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_EQ(ctx.layers().size(), 3u);
    EXPECT_EQ(ctx.layers()[1].transform.x, 760 + 20);
    EXPECT_EQ(ctx.layers()[2].transform.x, 910 + 40);
    // Two layers added in one call make a single undo step with a counted title.
    EXPECT_EQ(ctx.undoTitle(), "Add 2 Items");
    EXPECT_EQ(ctx.selection.size(), 2u);
    EXPECT_EQ(prompts.notices, 0);

    // Nothing importable: no step, selection kept, and a broken image is named.
    QFile broken(dir.file("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("nope");
    broken.close();
    const int steps = ctx.stack.count();
    EXPECT_TRUE(
        importMediaFiles(ctx, prompts, {dir.file("notes.txt"), dir.file("broken.png")}, std::nullopt, 0).empty());
    EXPECT_EQ(ctx.stack.count(), steps);
    EXPECT_EQ(ctx.selection.size(), 2u);
    // The text file is skipped silently; only the broken image is reported.
    ASSERT_EQ(prompts.informed.size(), 1);
    EXPECT_TRUE(prompts.informed.front().contains("broken.png"));
}

TEST(MediaImportOps, DropsTakeLocalFilesOnly)
{
    // Only file URLs are kept, and the path's space appears decoded.
    const QStringList files = localFilesFromDrop(
        {QUrl::fromLocalFile("/tmp/a b.png"), QUrl("http://example.invalid/x.png"), QUrl("data:,hello")});
    EXPECT_EQ(files, QStringList{"/tmp/a b.png"});
}

TEST(MediaRelink, ClipArithmetic)
{
    struct Case {
        double duration;
        double sourceStart, sceneEnd;
    };
    // Clip 1–6 s from source 2.
    const Case cases[] = {{4, 2, 3}, {1.5, 0, 2.5}, {0, 0, 1.05}, {std::nan(""), 0, 1.05}};
    for (const Case& c : cases) {
        Layer layer;
        layer.kind = LayerKind::video;
        layer.videoClip = VideoClip(1, 6, 2);
        relinkLayerToFile(layer, "/nowhere/clip.mp4", c.duration);
        EXPECT_DOUBLE_EQ(layer.videoClip.sourceStart, c.sourceStart) << c.duration;
        EXPECT_NEAR(layer.videoClip.sceneEnd, c.sceneEnd, 1e-12) << c.duration;
        EXPECT_EQ(layer.videoURL, "/nowhere/clip.mp4");
        EXPECT_TRUE(std::isfinite(layer.videoDuration)) << c.duration;
    }
}

TEST(MediaRelink, SilentPassThenOneStepForChosenFiles)
{
    TempDir dir;
    const QString movie = dir.file("real.mp4");
    ASSERT_TRUE(test::writeMovie(movie, 64, 64, 1.0));
    const QString moved = dir.file("moved.mp4");
    ASSERT_TRUE(QFile::copy(movie, moved));

    TweenDocument doc = sceneDocument(1920, 1080, 10);
    auto video = [](const std::string& name, const std::string& path) {
        Layer l;
        l.kind = LayerKind::video;
        l.name = name;
        l.videoURL = path;
        l.videoClip = VideoClip(0, 5, 0);
        return l;
    };
    // One whose bookmark finds it again, two missing (one inside a group).
    Layer found = video("Found", dir.file("gone-before.mp4").toStdString());
    found.videoBookmark = media::makeBookmark(moved.toStdString());
    Layer group;
    group.kind = LayerKind::group;
    group.children.push_back(video("Inner", "/missing/inner.mp4"));
    doc.scenes.front().layers = {found, video("Outer", "/missing/outer.mp4"), group};

    test::FakeEditContext ctx(doc);
    ScriptedPrompts prompts;
    // Two alerts are answered 0 and two files chosen, one for Outer and one for the grouped Inner.
    prompts.alertAnswers = {0, 0};
    prompts.filesToChoose = {movie, movie};
    // The bookmark pass repairs Found without asking; only the two missing layers prompt.
    reconnectMissingVideos(ctx, prompts, {});
    EXPECT_EQ(ctx.layers()[0].videoURL, moved.toStdString());
    EXPECT_EQ(ctx.layers()[1].videoURL, movie.toStdString());
    EXPECT_EQ(ctx.layers()[2].children[0].videoURL, movie.toStdString());
    // The 5 s clip is cut to the 1 s movie.
    EXPECT_NEAR(ctx.layers()[1].videoClip.sceneEnd, 1.0, 0.05);
    EXPECT_EQ(ctx.undoTitle(), "Reconnect Video");
    const int steps = ctx.stack.count();
    // Undo restores the chosen files' old paths, while the silent bookmark repair stays.
    ctx.stack.undo();
    EXPECT_EQ(ctx.layers()[1].videoURL, "/missing/outer.mp4");
    EXPECT_EQ(ctx.layers()[0].videoURL, moved.toStdString()); // the silent repair stays

    // Skipping every alert records nothing; a scene without missing videos asks nothing.
    ctx.stack.redo();
    test::FakeEditContext idle(ctx.doc);
    ScriptedPrompts quiet;
    reconnectMissingVideos(idle, quiet, {});
    EXPECT_TRUE(quiet.asked.isEmpty());
    EXPECT_EQ(idle.stack.count(), 0);
    EXPECT_EQ(idle.mutateCount, 0); // an idle look writes nothing
    (void)steps;
}

TEST(MediaRelink, RelinkingOnOpenLeavesNothingToUndo)
{
    TempDir dir;
    const QString movie = dir.file("real.mp4");
    ASSERT_TRUE(test::writeMovie(movie, 64, 64, 1.0));
    TweenDocument doc = sceneDocument(1920, 1080, 10);
    Layer missing;
    missing.kind = LayerKind::video;
    missing.name = "Clip";
    missing.videoURL = "/missing/clip.mp4";
    missing.videoClip = VideoClip(0, 5, 0);
    doc.scenes.front().layers = {missing};

    // Answered at once, or only after the moment the history is cleared (the alert's own event loop
    // runs through it).
    for (const int answerAfterMs : {0, 250}) {
        MemoryPreferenceStore prefs;
        EditorState state(doc, prefs);
        MediaEntry entry(
            nullptr, state, [] { return std::string(); }, [] { return std::string("Doc"); });
        // The entry takes ownership of the prompts, so a reference is kept for the checks below.
        auto prompts = std::make_unique<ScriptedPrompts>();
        prompts->alertAnswers = {0};
        prompts->filesToChoose = {movie};
        if (answerAfterMs > 0)
            prompts->whileAsking = [answerAfterMs] { QTest::qWait(answerAfterMs); };
        ScriptedPrompts& asked = *prompts;
        entry.setPrompts(std::move(prompts));
        // Showing the window starts the open sequence, which asks about the missing video.
        entry.windowShown();
        QTRY_VERIFY_WITH_TIMEOUT(state.openSequenceDone(), 3000);
        EXPECT_EQ(asked.asked.size(), 2) << answerAfterMs; // the alert and the file panel
        EXPECT_EQ(state.activeScene().layers[0].videoURL, movie.toStdString()) << answerAfterMs;
        // The relink done while the document opens leaves no undo history, even when the answer
        // comes late.
        EXPECT_FALSE(state.undoStack().canUndo()) << answerAfterMs;
        state.mutate("Later", [](TweenDocument& d) { d.scenes.front().name = "Later"; });
        EXPECT_EQ(state.undoStack().count(), 1) << answerAfterMs; // undo records again afterwards
    }
}

// Movies that cannot be opened: none of them may leave a number the document writer refuses, on
// any way media comes in (drop, Insert ▸ Video, Replace Video…, Locate… when a video is missing).
TEST(MediaUnreadableMovies, NeverPutNonFiniteNumbersInTheDocument)
{
    TempDir dir;
    const QString whole = dir.file("whole.mp4");
    ASSERT_TRUE(test::writeMovie(whole, 64, 64, 1.0));
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray movie = source.readAll();
    // An empty file, the first half of a valid movie and 4096 repeated bytes.
    const std::pair<const char*, QByteArray> files[] = {
        {"empty.mp4", QByteArray()},
        {"truncated.mp4", movie.left(movie.size() / 2)}, // the index at the end is gone
        {"garbage.mp4", QByteArray(4096, '\x5a')},
    };
    // The document writer is expected to throw on non-finite numbers, so encoding must succeed for
    // every route.
    auto encodes = [](const TweenDocument& doc) { EXPECT_NO_THROW(encodeDocumentFile(doc)); };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const QString path = dir.file(name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        // Dropped, and inserted through the open dialog: a layer of 0.001 s.
        test::FakeEditContext dropped(sceneDocument(1280, 720, 5));
        ScriptedPrompts prompts;
        prompts.filesToChoose = {path};
        // Dropping and Insert ▸ Video both add a layer for the same unreadable file.
        importMediaFiles(dropped, prompts, {path}, std::nullopt, 0);
        insertVideoLayer(dropped, prompts, Point{640, 360});
        ASSERT_EQ(dropped.layers().size(), 2u);
        for (const Layer& layer : dropped.layers())
            EXPECT_DOUBLE_EQ(layer.videoDuration, 0.001);
        encodes(dropped.doc);

        // Replaced from the layer panel.
        TweenDocument doc = sceneDocument(1280, 720, 5);
        Layer video;
        video.kind = LayerKind::video;
        video.name = "Clip";
        video.size = {1280, 720};
        video.videoURL = whole.toStdString();
        video.videoDuration = 1;
        video.videoClip = VideoClip(0, 1, 0.5);
        doc.scenes.front().layers = {video};
        {
            MemoryPreferenceStore prefs;
            EditorState state(doc, prefs);
            LayerPanel panel(state);
            ScriptedPrompts replacing;
            replacing.filesToChoose = {path};
            panel.setMediaPrompts(&replacing);
            // Replacing keeps the layer but sets a duration of 0.001 s and resets the source start
            // from 0.5 to 0.
            panel.replaceVideoMedia(video.id);
            const Layer& replaced = state.activeScene().layers.front();
            EXPECT_EQ(replaced.videoURL, path.toStdString());
            EXPECT_DOUBLE_EQ(replaced.videoDuration, 0.001);
            EXPECT_DOUBLE_EQ(replaced.videoClip.sourceStart, 0);
            encodes(state.document());
        }

        // Located for a missing video: refused with a message, the layer stays as it was.
        doc.scenes.front().layers.front().videoURL = "/missing/clip.mp4";
        test::FakeEditContext missing(doc);
        ScriptedPrompts locating;
        locating.alertAnswers = {0};
        locating.filesToChoose = {path};
        // Locating refuses the unreadable file with a message and records no step.
        reconnectMissingVideos(missing, locating, {});
        ASSERT_EQ(locating.informed.size(), 1);
        EXPECT_TRUE(locating.informed[0].startsWith(QStringLiteral("“") + name + QStringLiteral("” is not a video")))
            << locating.informed[0].toStdString();
        EXPECT_EQ(missing.layers().front().videoURL, "/missing/clip.mp4");
        EXPECT_EQ(missing.stack.count(), 0);
        encodes(missing.doc);
    }
}

} // namespace
} // namespace knt
