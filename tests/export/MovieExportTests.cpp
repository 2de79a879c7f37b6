// Whole exports: movie format and timing, scene lists, progress and previews, cancellation,
// failures and the temporary file.

#include "support/ExportTestSupport.h"
#include "support/TestSupport.h"

#include "export/core/ExportError.h"
#include "export/core/Exporter.h"
#include "export/core/FramePipeline.h"

#include <QThreadPool>

#include "export/core/MovieWriter.h"
#include <atomic>

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using namespace knt;
using namespace knt::exporter;

namespace {

// Plants bytes at a path, so a test can later check whether an export left the destination alone.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Reads the whole file back for comparison with the planted bytes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

TEST(MovieExport, WritesH264AtTheScaledSizeFrameRateAndFrameCount)
{
    test::TempDir dir;
    // 1920×1080 at 30 fps for 2 s; with outputScale 0.5 the movie is 960×540 with 30 × 2 = 60
    // frames.
    TweenScene scene = test::solidScene(1920, 1080, 30, 2, Qt::white);
    scene.layers.push_back(test::movingSquare(200, 400, 0, 0, 1600, 2));
    test::SquareRenderer renderer;
    ExportOptions options;
    options.outputScale = 0.5;

    const QString whole = dir.file("whole.mp4");
    exportMP4(scene, whole.toStdString(), options, renderer);
    test::ProbeResult probe = test::probeMovie(whole);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(probe.width, 960);
    EXPECT_EQ(probe.height, 540);
    EXPECT_EQ(probe.frameRate, "30/1");
    EXPECT_EQ(probe.frames, 60);
    EXPECT_EQ(probe.pixFmt, "yuv420p");
    EXPECT_EQ(probe.colorSpace, "bt709");
    EXPECT_NEAR(probe.videoDuration, 2.0, 1e-6);
    // No audio options are set, so the movie has no audio stream.
    EXPECT_FALSE(probe.hasAudio);

    // Starting at 1.5 s leaves 0.5 s of the 2 s scene, which is 15 frames at 30 fps.
    options.startTime = 1.5;
    const QString tail = dir.file("tail.mp4");
    exportMP4(scene, tail.toStdString(), options, renderer);
    probe = test::probeMovie(tail);
    EXPECT_EQ(probe.frames, 15);
    EXPECT_NEAR(probe.videoDuration, 0.5, 1e-6);
    // After a successful export the writer's temporary file beside the destination must be gone.
    EXPECT_TRUE(test::leftoverTempFiles(dir.path()).isEmpty());
}

TEST(MovieExport, SceneListPlaysPausesAndTransitionAtTheFirstScenesFormat)
{
    test::TempDir dir;
    // Red 1 s + 0.5 s pause, fade 1 s, blue 1 s: 3.5 s at 10 fps.
    TweenScene a = test::solidScene(64, 32, 10, 1, Qt::red);
    a.endPause = 0.5;
    a.transition = SceneTransition{SceneTransitionKind::fade, 1.0};
    // The second scene's 128×64 at 25 fps is not used: the movie takes the first scene's size and
    // rate, and the preview images are 64×32 too.
    TweenScene b = test::solidScene(128, 64, 25, 1, Qt::blue);
    test::SquareRenderer renderer;
    std::vector<double> progress;
    int previews = 0;
    ExportCallbacks callbacks;
    callbacks.progress = [&](double p) { progress.push_back(p); };
    callbacks.preview = [&](const QImage& image) {
        ++previews;
        EXPECT_EQ(image.size(), QSize(64, 32));
    };

    const QString path = dir.file("list.mp4");
    exportMP4(std::vector<TweenScene>{a, b}, path.toStdString(), ExportOptions{}, renderer, callbacks);
    test::ProbeResult probe = test::probeMovie(path);
    EXPECT_EQ(probe.width, 64);
    EXPECT_EQ(probe.height, 32);
    EXPECT_EQ(probe.frameRate, "10/1");
    EXPECT_EQ(probe.frames, 35);

    // Progress: one report per frame, rising to exactly 1; previews at frames 0, 6, …, 30.
    ASSERT_EQ(progress.size(), 35u);
    // There are 35 reports and the first comes after frame 0 is done, so it is 1/35 rather than 0.
    EXPECT_DOUBLE_EQ(progress.front(), 1.0 / 35);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(previews, 6);

    // Frame 14 (t = 1.4) is the pause on red; frame 20 (t = 2.0) is mid-fade: half of blue over a
    // quarter of red; frame 30 is blue.
    auto colorOf = [&](int index) { return test::decodeFrame(path, index, QSize(64, 32)).pixelColor(32, 16); };
    QColor pause = colorOf(14);
    EXPECT_GT(pause.red(), 230);
    EXPECT_LT(pause.blue(), 25);
    QColor mid = colorOf(20);
    // Mid-fade, red ≈ 255 × 0.25 ≈ 64 and blue ≈ 255 × 0.5 ≈ 128, each with a tolerance of 12 for
    // encoding loss.
    EXPECT_NEAR(mid.red(), 64, 12);
    EXPECT_NEAR(mid.blue(), 128, 12);
    EXPECT_LT(mid.green(), 20);
    QColor end = colorOf(30);
    EXPECT_LT(end.red(), 25);
    EXPECT_GT(end.blue(), 230);
}

// An empty scene list throws ExportError before the destination is opened, so the planted bytes
// remain.
TEST(MovieExport, EmptySceneListFailsWithoutTouchingTheDestination)
{
    test::TempDir dir;
    const QString path = dir.file("keep.mp4");
    writeFile(path, "earlier movie");
    test::SquareRenderer renderer;
    try {
        exportMP4(std::vector<TweenScene>{}, path.toStdString(), ExportOptions{}, renderer);
        FAIL() << "expected an error";
    } catch (const ExportError& e) {
        EXPECT_EQ(e.description(), "Export failed: No scenes to export");
    }
    EXPECT_EQ(readFile(path), "earlier movie");
}

TEST(MovieExport, FailuresLeaveTheDestinationAndNoTemporaryFile)
{
    test::TempDir dir;
    const QString path = dir.file("keep.mp4");
    writeFile(path, "earlier movie");
    test::SquareRenderer renderer;

    // A side above the limit is refused before anything is written.
    TweenScene huge = test::solidScene(9000, 100, 30, 1, Qt::white);
    try {
        exportMP4(huge, path.toStdString(), ExportOptions{}, renderer);
        FAIL() << "expected an error";
    } catch (const ExportError& e) {
        // 9000 exceeds the 8192 limit; the failure is of kind writeFailed, and its description
        // names the limit.
        EXPECT_EQ(e.kind(), ExportError::Kind::writeFailed);
        EXPECT_NE(e.description().find("8192"), std::string::npos) << e.description();
    }
    // No frame was drawn, so the size check runs before rendering starts.
    EXPECT_EQ(renderer.calls, 0);

    // A renderer failing half-way.
    TweenScene scene = test::solidScene(64, 32, 10, 2, Qt::white);
    // Throwing only for t > 1.0 lets the frames up to 1 s through, so the failure comes after the
    // writer has started.
    renderer.onRender = [](double t) {
        if (t > 1.0)
            throw std::runtime_error("renderer broke");
    };
    try {
        exportMP4(scene, path.toStdString(), ExportOptions{}, renderer);
        FAIL() << "expected an error";
    } catch (const ExportError& e) {
        // The renderer's message is wrapped with "Export failed: ", and the destination still
        // holds the planted bytes.
        EXPECT_EQ(e.description(), "Export failed: renderer broke");
    }
    EXPECT_EQ(readFile(path), "earlier movie");
    EXPECT_TRUE(test::leftoverTempFiles(dir.path()).isEmpty());

    // A destination directory that does not exist: refused before any frame is drawn.
    renderer.calls = 0;
    try {
        exportMP4(scene, dir.file("missing/dir/out.mp4").toStdString(), ExportOptions{}, renderer);
        FAIL() << "expected an error";
    } catch (const ExportError& e) {
        // This description carries no "Export failed: " prefix, unlike the two above.
        EXPECT_EQ(e.description(), "Couldn't create the video writer.");
    }
    EXPECT_EQ(renderer.calls, 0);
}

TEST(MovieExport, CancellingKeepsAPlayablePartialMovieAndNoTemporaryFile)
{
    test::TempDir dir;
    const QString path = dir.file("partial.mp4");
    writeFile(path, "earlier movie");
    TweenScene scene = test::solidScene(64, 32, 10, 5, Qt::white);
    scene.layers.push_back(test::movingSquare(10, 10, 0, 0, 50, 5));
    test::SquareRenderer renderer;
    CancelToken cancel;
    ExportCallbacks callbacks;
    int reported = 0;
    // Cancels during the tenth progress report, after the tenth frame.
    callbacks.progress = [&](double) {
        if (++reported == 10)
            cancel.cancel();
    };
    try {
        exportMP4(scene, path.toStdString(), ExportOptions{}, renderer, callbacks, &cancel);
        FAIL() << "expected cancellation";
    } catch (const ExportError& e) {
        // Cancellation has its own kind, userCancelled, with the fixed message "Export
        // cancelled.".
        EXPECT_EQ(e.kind(), ExportError::Kind::userCancelled);
        EXPECT_EQ(std::string(e.what()), "Export cancelled.");
    }
    // No progress is reported after cancelling, and the destination now holds the 10 frames
    // written so far in place of the planted bytes.
    EXPECT_EQ(reported, 10);
    test::ProbeResult probe = test::probeMovie(path);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.frames, 10);
    EXPECT_TRUE(test::leftoverTempFiles(dir.path()).isEmpty());

    // Cancelled before the first frame: nothing to keep, the earlier file stays.
    writeFile(path, "earlier movie");
    // With a token cancelled before the export starts, no frame is written, so no partial movie
    // replaces the planted file.
    CancelToken early;
    early.cancel();
    EXPECT_THROW(exportMP4(scene, path.toStdString(), ExportOptions{}, renderer, {}, &early), ExportError);
    EXPECT_EQ(readFile(path), "earlier movie");
    EXPECT_TRUE(test::leftoverTempFiles(dir.path()).isEmpty());
}

TEST(MovieWriter, WritesBesideTheDestinationAndReplacesItOnlyAtTheEnd)
{
    test::TempDir dir;
    const QString path = dir.file("writer.mp4");
    writeFile(path, "earlier movie");
    MovieSettings settings;
    settings.size = QSize(32, 16);
    settings.fps = 0; // taken as 1
    settings.frameCount = 3;
    {
        MovieWriter writer;
        // open makes the temporary file in the destination's directory, with the kinetrope-export-
        // prefix.
        writer.open(path.toStdString(), settings);
        QString temp = QString::fromStdString(writer.temporaryPath());
        EXPECT_EQ(QFileInfo(temp).absolutePath(), QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFileInfo(temp).fileName().startsWith("kinetrope-export-"));
        QImage frame(32, 16, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::green);
        writer.append(frame);
        writer.append(frame.scaled(64, 32)); // other sizes are scaled
        writer.append(QImage());             // nothing drawn: black
        // Until finish, the destination still holds the planted bytes.
        EXPECT_EQ(readFile(path), "earlier movie");
        writer.finish();
        // finish puts the finished movie at the destination and leaves nothing at the temporary
        // path.
        EXPECT_FALSE(QFile::exists(temp));
    }
    test::ProbeResult probe = test::probeMovie(path);
    EXPECT_EQ(probe.frames, 3);
    // fps 0 was taken as 1, so the stream reports 1/1.
    EXPECT_EQ(probe.frameRate, "1/1");
    // Colours survive the BT.709 conversion as tagged: pure green stays pure green; black stays black.
    QColor green = test::decodeFrame(path, 0, QSize(32, 16)).pixelColor(16, 8);
    // The tolerances of 6 for green and 4 for black absorb encoding loss around pure values.
    EXPECT_LE(green.red(), 6);
    EXPECT_GE(green.green(), 249);
    EXPECT_LE(green.blue(), 6);
    QColor black = test::decodeFrame(path, 2, QSize(32, 16)).pixelColor(16, 8);
    EXPECT_LE(std::max({black.red(), black.green(), black.blue()}), 4);

    // Dropped without finishing: the destination stays, the temporary file goes.
    {
        MovieWriter writer;
        writer.open(path.toStdString(), settings);
        QImage frame(32, 16, QImage::Format_RGB32);
        frame.fill(Qt::red);
        writer.append(frame);
    }
    // The dropped writer left the earlier 3-frame movie in place.
    EXPECT_EQ(test::probeMovie(path).frames, 3);
    EXPECT_TRUE(test::leftoverTempFiles(dir.path()).isEmpty());

    settings.size = QSize(31, 16);
    MovieWriter odd;
    // An odd width of 31 is refused by open with an ExportError; yuv420p, the format these movies
    // use, halves chroma resolution in each direction.
    EXPECT_THROW(odd.open(path.toStdString(), settings), ExportError);
    // Two calls give two different names.
    EXPECT_NE(MovieWriter::makeTempName(), MovieWriter::makeTempName());
}

// ---- pipeline --------------------------------------------------------------------------------

TEST(FramePipeline, DeliversInOrderWithBoundedFramesInFlight)
{
    // 200 frames run on 4 workers with at most 6 in flight. produce sleeps 0–2 ms at random (fixed
    // seed 7) so frames finish out of order, yet consume must see them in index order.
    std::mutex mutex;
    std::int64_t produced = 0;
    std::int64_t consumed = 0;
    std::int64_t worstInFlight = 0;
    std::vector<std::int64_t> order;
    std::mt19937 random(7);
    FramePipelineFunctions<std::int64_t> f;
    f.produce = [&](std::int64_t index, int) {
        int sleep;
        {
            std::lock_guard lock(mutex);
            ++produced;
            // In flight means produced but not yet consumed; that number must never exceed
            // maxInFlight.
            worstInFlight = std::max(worstInFlight, produced - consumed);
            sleep = int(random() % 3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
        // The value is index × 10, so consume can check that each value reached its own index.
        return index * 10;
    };
    f.consume = [&](std::int64_t index, std::int64_t& value) {
        EXPECT_EQ(value, index * 10);
        order.push_back(index);
        std::lock_guard lock(mutex);
        ++consumed;
    };
    FramePipelineOptions options;
    options.workers = 4;
    options.maxInFlight = 6;
    // runFramePipeline returns the number of frames delivered, here all 200.
    EXPECT_EQ(runFramePipeline<std::int64_t>(200, options, f, nullptr), 200);
    ASSERT_EQ(order.size(), 200u);
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], std::int64_t(i));
    EXPECT_LE(worstInFlight, 6);
}

TEST(FramePipeline, StopsOnCancellationAndRethrowsFailures)
{
    CancelToken cancel;
    FramePipelineFunctions<int> f;
    f.produce = [](std::int64_t, int) { return 1; };
    f.consume = [&](std::int64_t index, int&) {
        if (index == 4)
            cancel.cancel();
    };
    // Cancelling inside consume of frame 4 stops the run after it: frames 0–4, five in all, are
    // delivered.
    EXPECT_EQ(runFramePipeline<int>(100, FramePipelineOptions{3, 0}, f, &cancel), 5);

    f.produce = [](std::int64_t index, int) {
        if (index == 7)
            throw std::runtime_error("frame 7");
        return 1;
    };
    f.consume = [](std::int64_t, int&) {};
    // The exception thrown by produce at frame 7 comes out of runFramePipeline with its type kept.
    EXPECT_THROW(runFramePipeline<int>(100, FramePipelineOptions{3, 0}, f, nullptr), std::runtime_error);

    // One worker: every frame is produced on the same thread.
    std::set<std::thread::id> threads;
    f.produce = [&](std::int64_t, int) {
        threads.insert(std::this_thread::get_id());
        return 1;
    };
    runFramePipeline<int>(20, FramePipelineOptions{1, 0}, f, nullptr);
    // With one worker, every frame comes from a single thread.
    EXPECT_EQ(threads.size(), 1u);
    // That thread is not the one calling runFramePipeline.
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// A frame an idle worker does not finish is produced again by the first worker: the run completes,
// in order, although the idle workers' first frames only return after its last frame is in.
TEST(FramePipeline, IdleWorkersCannotHoldTheRunUp)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::map<std::int64_t, int> copies;
    std::set<int> heldBack;
    std::set<std::int64_t> heldFrames;
    FramePipelineFunctions<std::int64_t> f;
    // Workers 1 and 2 each hold their first frame until frame 39 is consumed. Worker 0 waits, up
    // to 10 s, until a frame is held, so held frames exist before it races ahead.
    f.produce = [&](std::int64_t index, int worker) {
        std::unique_lock lock(mutex);
        ++copies[index];
        // The insert succeeds only on a worker's first call, so each idle worker holds exactly one
        // frame.
        if (worker > 0 && heldBack.insert(worker).second) {
            heldFrames.insert(index);
            released.notify_all();
            // The 30 s bound only keeps a stuck run from hanging the suite.
            released.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        } else if (worker == 0) {
            // The first worker waits until an idle one holds a frame (on a busy machine idle
            // threads may take a while to get the processor at all).
            released.wait_for(lock, std::chrono::seconds(10), [&] { return !heldFrames.empty(); });
        }
        // The ones digit records which worker made the value (workers are 0–2), and value / 10
        // gives back the index.
        return index * 10 + worker;
    };
    std::vector<std::int64_t> order;
    std::vector<int> producer(40, -1);
    f.consume = [&](std::int64_t index, std::int64_t& value) {
        EXPECT_EQ(value / 10, index);
        order.push_back(index);
        // Records the worker of the copy that was actually consumed.
        producer[std::size_t(index)] = int(value % 10);
        if (index == 39) {
            std::lock_guard lock(mutex);
            // Releasing only after the last frame means the held copies return after the run
            // already has every frame.
            release = true;
            released.notify_all();
        }
    };
    FramePipelineOptions options;
    options.workers = 3;
    options.idleWorkers = true;
    // After 20 ms without a result from an idle worker, its frame is produced again by the first
    // worker.
    options.idlePatience = std::chrono::milliseconds(20);
    EXPECT_EQ(runFramePipeline<std::int64_t>(40, options, f, nullptr), 40);
    ASSERT_EQ(order.size(), 40u);
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], std::int64_t(i));
    EXPECT_FALSE(heldFrames.empty());
    for (std::int64_t index : heldFrames) {
        // Each held frame was made twice, once by its idle worker and once by worker 0, and the
        // consumed copy came from worker 0.
        EXPECT_EQ(copies[index], 2) << index;
        EXPECT_EQ(producer[std::size_t(index)], 0) << "frame " << index << " came from the first worker";
    }
}

// Several workers draw on threads of Qt's global pool (so QPainter does not split their fills
// across that pool); the pool's thread limit is given back after every run, also after a failure
// and when two exports run at once.
TEST(FramePipeline, SeveralWorkersRunOnQtsPoolAndGiveItsLimitBack)
{
    // The pool's limit is recorded so every run can be checked for restoring it.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int limit = pool->maxThreadCount();

    // While the workers run, the pool counts them among its active threads.
    std::atomic<int> mostActive{0};
    FramePipelineFunctions<int> f;
    f.produce = [&](std::int64_t, int) {
        int active = pool->activeThreadCount();
        int seen = mostActive.load();
        // compare_exchange_weak reloads seen on failure, so the loop raises mostActive to active
        // unless another thread already stored a larger value.
        while (active > seen && !mostActive.compare_exchange_weak(seen, active)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    };
    f.consume = [](std::int64_t, int&) {};
    EXPECT_EQ(runFramePipeline<int>(40, FramePipelineOptions{3, 0}, f, nullptr), 40);
    // With 3 workers, at least 3 pool threads were active at once.
    EXPECT_GE(mostActive.load(), 3);
    EXPECT_EQ(pool->maxThreadCount(), limit);

    FramePipelineFunctions<int> failing;
    failing.produce = [](std::int64_t index, int) {
        if (index == 5)
            throw std::runtime_error("frame 5");
        return 1;
    };
    failing.consume = [](std::int64_t, int&) {};
    // A failing run, with produce throwing at frame 5, must also give back the pool's limit.
    EXPECT_THROW(runFramePipeline<int>(40, FramePipelineOptions{3, 0}, failing, nullptr), std::runtime_error);
    EXPECT_EQ(pool->maxThreadCount(), limit);

    f.produce = [](std::int64_t, int) { return 1; };
    std::vector<std::thread> exports;
    // Four pipelines of 2 workers each run at once from plain threads; after all of them join, the
    // limit is still the original.
    for (int i = 0; i < 4; ++i)
        exports.emplace_back([&] { runFramePipeline<int>(200, FramePipelineOptions{2, 0}, f, nullptr); });
    for (std::thread& t : exports)
        t.join();
    EXPECT_EQ(pool->maxThreadCount(), limit);
}
