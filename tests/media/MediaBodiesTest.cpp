/*
 * Tests for the layer body painters and the settings they derive from a Layer. Each test builds a
 * Layer, paints it through paintBody into a transparent canvas the size of the layer, then counts
 * or samples pixels with opaquePixels, darkPixels or barIndex. The exporting flag picks the path.
 * True paints synchronously, as for an export. False is the canvas path: there, KeyedImageBaker
 * and the video decode queue work in the background, so a test waits for them and drains pending
 * events before the result shows. Image data travels as PNG bytes from pngOf, and the video tests
 * use the generated bar movies and skip when ffmpeg is missing.
 */
#include "render/media/MediaBodies.h"

#include "media/MediaClips.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

namespace knt::media {
namespace {

using test::barIndex;
using test::MediaClips;

// Paints one body into a transparent canvas the size of the layer's box (one pixel per unit).
QImage paintBody(const Layer& layer, const std::function<void(QPainter&, const BodyContext&)>& body,
                 bool exporting = true, QSize canvas = {})
{
    // The layer size is truncated to whole pixels, so a 40.7 × 30.2 layer gets a 40 × 30 canvas.
    if (canvas.isEmpty())
        canvas = QSize(int(layer.size.width), int(layer.size.height));
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    BodyContext context;
    // Playing always follows exporting here, so a canvas paint is also a paused one.
    context.exporting = exporting;
    context.playing = exporting;
    body(painter, context);
    // The painter must end before the image is returned, so that everything drawn is in the pixels
    // the caller reads.
    painter.end();
    return image;
}

// Counts the pixels in the area with any alpha at all, so faint antialiased edges count as drawn.
int opaquePixels(const QImage& image, const QRect& area)
{
    int count = 0;
    // QRect's bottom and right are inclusive, so QRect(0, 0, 200, 25) covers rows 0 to 24 and no
    // more.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

// Encodes the picture as PNG in memory, giving the encoded bytes a layer stores rather than raw
// pixels.
SharedBytes pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return makeSharedBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Builds an image layer whose box is width × height units, with the picture stored as PNG bytes.
Layer imageLayer(const QImage& picture, double width, double height)
{
    Layer layer;
    layer.kind = LayerKind::image;
    layer.size = {width, height};
    layer.imageData = pngOf(picture);
    return layer;
}

TEST(MediaSettingsTest, LayersPassTheirKeyAndCrop)
{
    Layer layer;
    layer.cornerRadius = 9;
    layer.blackKeyInsetX = 3;
    layer.blackKeyInsetY = 4;
    layer.cropRect = {0.25, 0.1, 0.5, 0.8};
    struct Case {
        bool blackKey;
        CropMode mode;
        double radius;
        bool crop;
    };
    // The five cases show the rules: the corner radius passes only with the black key and a mode
    // other than manual; a manual crop passes only in manual mode, with or without the key; the
    // insets always pass.
    for (const Case& c : {Case{true, CropMode::automatic, 9, false}, Case{true, CropMode::none, 9, false},
                          Case{true, CropMode::manual, 0, true}, Case{false, CropMode::automatic, 0, false},
                          Case{false, CropMode::manual, 0, true}}) {
        layer.blackKey = c.blackKey;
        layer.cropMode = c.mode;
        const KeySettings settings = layerKeySettings(layer);
        EXPECT_EQ(settings.enabled, c.blackKey);
        EXPECT_EQ(settings.cornerRadius, c.radius);
        EXPECT_EQ(settings.insetX, 3);
        EXPECT_EQ(settings.manualCrop.has_value(), c.crop);
        if (c.crop) {
            EXPECT_EQ(*settings.manualCrop, QRectF(0.25, 0.1, 0.5, 0.8));
        }
    }
}

TEST(MediaSettingsTest, SourceTimeFollowsTheClipAndNeverGoesBelowZero)
{
    Layer layer;
    layer.kind = LayerKind::video;
    layer.videoDuration = 10;
    layer.videoClip = VideoClip(1, 9, 2, VideoEndBehavior::loop);
    layer.videoClip.sourceTrimLength = 3;
    // The expected values fit source time = time − 1 + 2: 1.5 gives 2.5. For 4.5 the sum is 5.5,
    // and looping over a trim length of 3 brings it back to 2.5.
    EXPECT_DOUBLE_EQ(videoSourceTime(layer, 1.5), 2.5);
    EXPECT_DOUBLE_EQ(videoSourceTime(layer, 4.5), 2.5);
    layer.videoClip.endBehavior = VideoEndBehavior::freezeFrame;
    // With a freeze frame, time 6 would give 7, but it is held just short of the trimmed end at 2
    // + 3, giving 4.999.
    EXPECT_DOUBLE_EQ(videoSourceTime(layer, 6), 4.999);
    layer.videoClip = VideoClip(1, 9, 0);
    // 0.5 − 1 + 0 is −0.5, which is clamped to zero.
    EXPECT_DOUBLE_EQ(videoSourceTime(layer, 0.5), 0.0);
}

TEST(ImageBodyTest, DrawsNothingWithoutImageData)
{
    Layer layer;
    layer.kind = LayerKind::image;
    layer.size = {40, 30};
    layer.strokeWidth = 4;
    // A stroke width alone draws nothing; without image data the whole body stays transparent.
    const QImage out = paintBody(layer, [&](QPainter& p, const BodyContext& c) { paintImageBody(p, layer, c); });
    EXPECT_EQ(opaquePixels(out, out.rect()), 0);
}

TEST(ImageBodyTest, ManualCropShowsOnlyItsRectangleWithTheStrokeAroundIt)
{
    QImage picture(200, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0, 200, 0));
    Layer layer = imageLayer(picture, 200, 100);
    layer.cropMode = CropMode::manual;
    layer.cropRect = {0.25, 0.25, 0.5, 0.5};
    layer.strokeWidth = 4;
    layer.stroke = {1, 0, 0, 1};
    // The crop fractions of the 200 × 100 box give the visible rectangle (50, 25, 100, 50).
    const QImage out = paintBody(layer, [&](QPainter& p, const BodyContext& c) { paintImageBody(p, layer, c); });
    // Visible rectangle (50, 25, 100, 50): the picture inside, the stroke on its inner edge.
    EXPECT_EQ(out.pixelColor(100, 50), QColor(0, 200, 0));
    // x = 51 lies within the 4-unit stroke inside the left edge at 50, and y = 73 within it above
    // the bottom edge at 75; the stroke colour {1, 0, 0, 1} shows as pure red.
    EXPECT_EQ(out.pixelColor(51, 50), QColor(255, 0, 0));
    EXPECT_EQ(out.pixelColor(100, 73), QColor(255, 0, 0));
    // The four bands around the visible rectangle must stay fully transparent, so neither the
    // picture nor the stroke spills outside the crop.
    EXPECT_EQ(opaquePixels(out, QRect(0, 0, 200, 25)), 0);
    EXPECT_EQ(opaquePixels(out, QRect(0, 0, 50, 100)), 0);
    EXPECT_EQ(opaquePixels(out, QRect(150, 0, 50, 100)), 0);
    EXPECT_EQ(opaquePixels(out, QRect(0, 75, 200, 25)), 0);
}

TEST(ImageBodyTest, BlackKeyedScreenshotLosesItsSurround)
{
    QImage shot(160, 120, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::black);
    QPainter(&shot).fillRect(QRect(40, 30, 80, 60), QColor(230, 230, 230));
    Layer layer = imageLayer(shot, 160, 120);
    layer.blackKey = true;
    layer.cropMode = CropMode::automatic;
    const QImage out = paintBody(layer, [&](QPainter& p, const BodyContext& c) { paintImageBody(p, layer, c); });
    // These bands stop one pixel short of the light rectangle, which starts at row 30 and column
    // 40.
    EXPECT_EQ(opaquePixels(out, QRect(0, 0, 160, 29)), 0);
    EXPECT_EQ(opaquePixels(out, QRect(0, 0, 39, 120)), 0);
    EXPECT_EQ(out.pixelColor(80, 60), QColor(230, 230, 230));
    // Without the key the surround shows.
    layer.blackKey = false;
    const QImage plain = paintBody(layer, [&](QPainter& p, const BodyContext& c) { paintImageBody(p, layer, c); });
    EXPECT_EQ(plain.pixelColor(5, 5), QColor(0, 0, 0));
}

TEST(ImageBodyTest, CanvasBakesInTheBackgroundAndKeepsTheLastPicture)
{
    QImage red(20, 20, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    QImage blue = red;
    blue.fill(Qt::blue);
    Layer layer = imageLayer(red, 20, 20);
    int ready = 0;
    // The shared baker calls this when a bake finishes; ready counts those calls across the whole
    // test.
    KeyedImageBaker::shared().setOnReady([&] { ++ready; });
    auto canvasPaint = [&] {
        return paintBody(
            layer, [&](QPainter& p, const BodyContext& c) { paintImageBody(p, layer, c); }, false);
    };
    // Waits for the background bakes, then runs pending events, before ready and the next paint
    // are checked.
    auto settle = [] {
        KeyedImageBaker::shared().waitForBakes();
        QCoreApplication::processEvents();
    };

    // The canvas path does not bake on the painting thread, so the first paint of new data is
    // empty.
    EXPECT_EQ(opaquePixels(canvasPaint(), QRect(0, 0, 20, 20)), 0); // nothing until the first bake ends
    settle();
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(canvasPaint().pixelColor(10, 10), QColor(Qt::red));

    // New data: the red picture stays until the blue one is baked.
    layer.imageData = pngOf(blue);
    // Until the new bake ends, the canvas keeps showing the last baked picture rather than going
    // blank.
    EXPECT_EQ(canvasPaint().pixelColor(10, 10), QColor(Qt::red));
    settle();
    EXPECT_EQ(canvasPaint().pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_EQ(ready, 2);
    // The baker is shared, and the callback captures the local ready by reference, so it is
    // cleared before the test returns.
    KeyedImageBaker::shared().setOnReady(nullptr);
}

TEST(ImageBodyTest, PicturesAreAskedForFromSeveralPaintingThreadsAtOnce)
{
    // The canvas paints the bands of one picture on several threads: each asks the baker for the
    // same layers' pictures at once, more layers than it keeps (so some are let go meanwhile).
    QImage red(8, 8, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    const ImageBytes bytes = pngOf(red);
    std::vector<std::thread> threads;
    // Four threads each ask three times for kMaxSlots + 40 keys, so the baker must let some slots
    // go while other threads still ask for them.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < KeyedImageBaker::kMaxSlots + 40; ++i)
                    KeyedImageBaker::shared().imageFor("band-layer-" + std::to_string(i), bytes, KeySettings{});
        });
    for (std::thread& thread : threads)
        thread.join();
    KeyedImageBaker::shared().waitForBakes();
    QCoreApplication::processEvents();
    const std::string last = "band-layer-" + std::to_string(KeyedImageBaker::kMaxSlots + 39);
    // After every thread has joined and all bakes have ended, the last key asked for must still
    // give the baked picture.
    EXPECT_EQ(KeyedImageBaker::shared().imageFor(last, bytes, KeySettings{}).pixelColor(4, 4), QColor(Qt::red));
}

TEST(CursorBodyTest, PictureIsFittedAndCentredWaitSpins)
{
    Layer layer;
    layer.kind = LayerKind::cursor;
    layer.size = {100, 100};
    layer.cursorVariant = CursorVariant::arrow; // a tall picture (21 × 30)
    const QImage arrow = paintBody(layer, [&](QPainter& p, const BodyContext& c) { paintCursorBody(p, layer, c); });
    // The 21 × 30 arrow is scaled to 100 units high, which makes it 70 wide; centred, it spans x
    // 15 to 85, leaving columns 0–13 and 86–99 empty.
    EXPECT_EQ(opaquePixels(arrow, QRect(0, 0, 14, 100)), 0);
    EXPECT_EQ(opaquePixels(arrow, QRect(86, 0, 14, 100)), 0);
    EXPECT_GT(opaquePixels(arrow, QRect(15, 0, 70, 100)), 1000);

    layer.cursorVariant = CursorVariant::wait;
    const QImage spinner = paintBody(layer, [&](QPainter& p, const BodyContext& c) { paintCursorBody(p, layer, c); });
    EXPECT_GT(opaquePixels(spinner, spinner.rect()), 100);
    EXPECT_EQ(opaquePixels(spinner, QRect(45, 45, 10, 10)), 0); // spokes leave the centre free
}

// Counts fully opaque pixels whose three channels are all under 60, which the light grey
// placeholder panel never matches.
int darkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.alpha() == 255 && c.red() < 60 && c.green() < 60 && c.blue() < 60;
        }
    return count;
}

TEST(VideoBodyTest, MissingOrUnsafeVideosDrawThePlaceholder)
{
    test::TempDir dir;
    const QString fifo = dir.file("clip.mp4");
    // A named pipe at a .mp4 path: the name looks like a movie, but the file is not a regular one.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    Layer layer;
    layer.kind = LayerKind::video;
    // A remote URL, an FFmpeg protocol, the pipe and a missing file must each give the
    // placeholder.
    for (const std::string& reference : {std::string("http://x/clip.mp4"), std::string("pipe:0"), fifo.toStdString(),
                                         dir.file("none.mp4").toStdString()}) {
        layer.videoURL = reference;
        ExportVideoFrames frames;
        // Large enough for the words "Video missing" (dark text under the accent symbol).
        layer.size = {400, 300};
        const QImage big = paintBody(
            layer, [&](QPainter& p, const BodyContext& c) { paintVideoBody(p, layer, &frames, c); }, false);
        // A pixel near the left edge at mid-height must be the panel grey (217, 217, 217).
        EXPECT_EQ(big.pixel(3, 150), qRgb(217, 217, 217)) << reference; // the light grey panel
        EXPECT_GT(darkPixels(big), 50) << reference;
        // Too small for the words: only the symbol.
        layer.size = {60, 200};
        const QImage small = paintBody(
            layer, [&](QPainter& p, const BodyContext& c) { paintVideoBody(p, layer, &frames, c); }, false);
        // At 60 × 200 the words do not fit, so no dark pixels may appear.
        EXPECT_EQ(darkPixels(small), 0) << reference;
        // A movie shows no placeholder.
        const QImage movie = paintBody(
            layer, [&](QPainter& p, const BodyContext& c) { paintVideoBody(p, layer, &frames, c); }, true);
        EXPECT_EQ(opaquePixels(movie, movie.rect()), 0) << reference;
        // Refused references must never open a decoder, in either mode.
        EXPECT_EQ(frames.openedDecoders(), 0) << reference;
    }
    // With a manual crop the placeholder shows only in the visible rectangle.
    layer.size = {400, 300};
    layer.cropMode = CropMode::manual;
    layer.cropRect = {0.5, 0, 0.5, 1};
    // An empty picture is passed instead of a frame source; the placeholder is still drawn, but
    // clipped to the right half the crop shows.
    const QImage cropped = paintBody(
        layer, [&](QPainter& p, const BodyContext& c) { paintVideoBody(p, layer, QImage(), c); }, false);
    // Columns 199 and 200, at the crop edge, are left out of both counts.
    EXPECT_EQ(opaquePixels(cropped, QRect(0, 0, 199, 300)), 0);
    EXPECT_GT(opaquePixels(cropped, QRect(201, 0, 199, 300)), 0);
}

TEST(VideoBodyTest, ExportFramesFollowTheClipWithOneDecoder)
{
    if (!MediaClips::get().available())
        GTEST_SKIP() << "ffmpeg is not available to make test movies";
    Layer layer;
    layer.kind = LayerKind::video;
    layer.size = {128, 64};
    layer.videoURL = MediaClips::get().plain.toStdString();
    layer.videoDuration = 3;
    // The expectation below fits frame = (t − 1 + 0.5) × 10 at 10 fps: t = 2.35 gives 18.5, which
    // becomes frame 18.
    layer.videoClip = VideoClip(1, 4, 0.5);
    ExportVideoFrames frames;
    for (double t : {1.0, 1.25, 1.5, 2.35}) {
        const QImage out = paintBody(layer, [&](QPainter& p, const BodyContext& c) {
            BodyContext at = c;
            at.time = t;
            paintVideoBody(p, layer, &frames, at);
        });
        // The 1e-9 stops a product such as 14.999… from truncating one frame too low.
        EXPECT_EQ(barIndex(out), int((t - 1 + 0.5) * 10 + 1e-9)) << t;
    }
    // All four times must be served by the one decoder this ExportVideoFrames keeps for the layer.
    EXPECT_EQ(frames.openedDecoders(), 1);
}

TEST(VideoBodyTest, CanvasFramesArriveFromTheBackground)
{
    if (!MediaClips::get().available())
        GTEST_SKIP() << "ffmpeg is not available to make test movies";
    Layer layer;
    layer.kind = LayerKind::video;
    layer.size = {128, 64};
    layer.videoURL = MediaClips::get().plain.toStdString();
    layer.videoClip = VideoClip(0, 3, 0);
    CanvasVideoFrames frames;
    int changes = 0;
    frames.setOnChange([&] { ++changes; });
    auto paintAt = [&](double t) {
        return paintBody(
            layer,
            [&](QPainter& p, const BodyContext& c) {
                BodyContext at = c;
                at.time = t;
                paintVideoBody(p, layer, &frames, at);
            },
            false);
    };
    // On the canvas the frame is decoded in the background, so the first paint at 0.75 s is empty.
    EXPECT_EQ(opaquePixels(paintAt(0.75), QRect(0, 0, 128, 64)), 0);
    // Waiting for the decode queue and then running events lets the change notice arrive before
    // the repaint.
    videoFrameDecodeQueue().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_GE(changes, 1);
    // 0.75 s at 10 fps lies within frame 7.
    EXPECT_EQ(barIndex(paintAt(0.75)), 7);
}

} // namespace
} // namespace knt::media
