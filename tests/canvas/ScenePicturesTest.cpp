// The canvas's scene pictures painted on the workers (now, or ahead while playing) against the plain
// single-threaded painting, and the playing canvas built on them.

#include "FakeCanvasModel.h"

#include "canvas/SceneCanvas.h"
#include "canvas/ScenePictures.h"
#include "commands/LayerTree.h"
#include "media/MediaClips.h"
#include "model/Document.h"
#include "render/eval/SceneEvaluator.h"
#include "render/media/MediaBodies.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace knt;
using knt::test::FakeCanvasModel;

namespace {

std::optional<TweenScene> showcaseScene()
{
    QFile file(knt::test::sourceDir() + QStringLiteral("/examples/showcase.knt"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    TweenDocument doc = TweenDocument::decode(std::string_view(bytes.constData(), std::size_t(bytes.size()))).document;
    return doc.scenes.at(doc.clampedActiveIndex());
}

// The canvas benchmark's scene: the showcase grown to 100 layers with copies of its foreground.
TweenScene hundredLayers(TweenScene scene)
{
    const std::size_t original = scene.layers.size();
    for (std::size_t i = 0; scene.layers.size() < 100; ++i) {
        Layer copy = regenerateIDs(scene.layers[2 + i % (original - 2)]);
        copy.transform.x += 37.0 * double(i % 9);
        copy.transform.y += 23.0 * double(i % 7);
        scene.layers.push_back(std::move(copy));
    }
    return scene;
}

// Shadows of every preset, glowing pulses (blurred halos), a gradient field and a video layer, some
// of them across the places where bands meet and half off the scene.
TweenScene effectsScene(const std::string& videoPath)
{
    TweenScene scene;
    scene.width = 1920;
    scene.height = 1080;
    scene.duration = 4;
    Layer field;
    field.kind = LayerKind::gradientField;
    field.size = {1920, 1080};
    scene.layers.push_back(field);
    const ShadowPreset presets[] = {ShadowPreset::low, ShadowPreset::medium, ShadowPreset::high};
    for (int i = 0; i < 9; ++i) {
        Layer card = knt::test::rect("Card " + std::to_string(i), -80 + 230.0 * i, 40 + 117.0 * i, 260, 180);
        card.fill = ColorRGBA{0.2 + 0.08 * i, 0.5, 0.9 - 0.07 * i, i % 3 == 2 ? 0.6 : 1.0};
        card.cornerRadius = 18;
        card.shadow = presets[i % 3];
        card.transform.rotation = i % 2 ? 12.0 * i : 0;
        card.pulses.push_back(Pulse(0.5 + 0.3 * i,
                                    i % 2 ? PulseEffectSet{PulseEffect::glow}
                                          : PulseEffectSet{PulseEffect::scale, PulseEffect::radiate}));
        scene.layers.push_back(card);
    }
    Layer ellipse = knt::test::rect("Halo", 700, 420, 500, 300);
    ellipse.kind = LayerKind::ellipse;
    ellipse.shadow = ShadowPreset::high;
    ellipse.opacity = 0.7;
    scene.layers.push_back(ellipse);
    if (!videoPath.empty()) {
        Layer video;
        video.kind = LayerKind::video;
        video.name = "Clip";
        video.videoURL = videoPath;
        video.videoDuration = 3;
        video.videoClip = VideoClip(0, 3);
        video.size = {640, 320};
        video.transform.x = 1100;
        video.transform.y = 600;
        video.shadow = ShadowPreset::medium;
        scene.layers.push_back(video);
    }
    return scene;
}

// A gradient field and cards moving across it, without halos (whose kept copies depend on what a
// thread painted before).
TweenScene movingCards()
{
    TweenScene scene;
    scene.width = 1920;
    scene.height = 1080;
    scene.duration = 4;
    Layer field;
    field.kind = LayerKind::gradientField;
    field.size = {1920, 1080};
    scene.layers.push_back(field);
    for (int i = 0; i < 12; ++i) {
        Layer card = knt::test::rect("Card " + std::to_string(i), 100.0 * i, 60 + 80.0 * i, 300, 160);
        card.fill = ColorRGBA{0.1 + 0.07 * i, 0.4, 0.8, i % 2 ? 0.7 : 1.0};
        card.cornerRadius = 24;
        card.keyframes = {Keyframe(AnimatableProperty::x, 0, KeyValue::number(100.0 * i)),
                          Keyframe(AnimatableProperty::x, 4, KeyValue::number(100.0 * i + 600))};
        scene.layers.push_back(card);
    }
    return scene;
}

// Translucent boxes stacked on one spot, over a shadowed card and a text they hide in part; edges
// of the stack meet the bands' edges.
TweenScene stackedBoxes()
{
    TweenScene scene;
    scene.width = 1920;
    scene.height = 1080;
    scene.duration = 4;
    Layer card = knt::test::rect("Card", 700, 380, 420, 260);
    card.shadow = ShadowPreset::high;
    card.cornerRadius = 20;
    scene.layers.push_back(card);
    Layer text = knt::test::rect("Label", 880, 470, 160, 60);
    text.kind = LayerKind::text;
    text.text = "Hidden";
    scene.layers.push_back(text);
    for (int i = 0; i < 600; ++i) {
        Layer box = knt::test::rect("Box " + std::to_string(i), 860.3, 440.7, 200, 200);
        box.opacity = 0.5 + (i % 5) * 0.1;
        box.fill = ColorRGBA{0.2 + 0.1 * (i % 7), 0.5, 1.0 - 0.05 * (i % 9), 1};
        scene.layers.push_back(box);
    }
    return scene;
}

// More layers than the plan of a picture painted in bands is made with helper threads for: boxes
// (some round, some translucent, some ellipses) under the stacked boxes, most of them where those
// hide them, the others spread over the scene.
TweenScene manyBoxes()
{
    TweenScene scene = stackedBoxes();
    std::vector<Layer> spread;
    for (int i = 0; i < 70000; ++i) {
        const bool hidden = i % 20 != 0;
        Layer box = hidden ? knt::test::rect("Under", 880 + i % 50, 460 + i % 40, 30 + i % 60, 20 + i % 70)
                           : knt::test::rect("Spread", (i * 37) % 1900, (i * 53) % 1060, 12 + i % 30, 10 + i % 20);
        box.opacity = 0.4 + (i % 7) * 0.1;
        box.cornerRadius = i % 4 == 0 ? 3 : 0;
        box.fill = ColorRGBA{(i % 7) / 7.0, (i % 11) / 11.0, (i % 13) / 13.0, i % 9 == 0 ? 0.6 : 1};
        if (i % 50 == 0)
            box.kind = LayerKind::ellipse;
        spread.push_back(std::move(box));
    }
    scene.layers.insert(scene.layers.begin(), spread.begin(), spread.end());
    return scene;
}

// A frame source that draws its own frames (a time-coloured picture), from any thread.
class DrawnFrames final : public media::VideoFrameSource {
public:
    QImage frameFor(const Layer&, double sourceTime) override
    {
        QImage image(160, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromHsvF(std::fmod(sourceTime * 0.37, 1.0), 0.8, 0.9));
        return image;
    }
};

PictureSpec specFor(const TweenScene& scene, double time, QSize view, double dpr, bool playing)
{
    PictureSpec spec;
    EvaluateOptions evalOptions;
    evalOptions.playing = playing;
    spec.list = evaluateScene(scene, time, evalOptions, pureResolver());
    const double scale = std::min(view.width() / scene.width, view.height() / scene.height) * 0.9;
    SceneFit fit;
    fit.scale = scale;
    fit.originX = (view.width() - scene.width * scale) / 2 + 13.3;
    fit.originY = (view.height() - scene.height * scale) / 2 - 7.6;
    spec.options = PaintOptions::canvas(fit, QSizeF(view), time, playing);
    spec.dpr = dpr;
    spec.pixels = QSize(int(std::ceil(view.width() * dpr)), int(std::ceil(view.height() * dpr)));
    spec.underlay = QColor(236, 236, 236);
    return spec;
}

// The largest difference of one channel between two pictures of one size (256 when they differ in
// size).
int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i)
            worst = std::max({worst, std::abs(qRed(p[i]) - qRed(q[i])), std::abs(qGreen(p[i]) - qGreen(q[i])),
                              std::abs(qBlue(p[i]) - qBlue(q[i])), std::abs(qAlpha(p[i]) - qAlpha(q[i]))});
    }
    return worst;
}

QImage finishedAhead(ScenePictures& pictures, const PictureSpec& spec)
{
    std::optional<ScenePictures::Finished> done;
    for (int i = 0; i < 2000 && !done; ++i) {
        done = pictures.takeFinished(spec);
        if (!done)
            QTest::qWait(5);
    }
    return done ? done->image : QImage();
}

} // namespace

TEST(ScenePictures, PicturesNowAndAheadOnTheWorkersEqualThePlainPainting)
{
    const std::optional<TweenScene> showcase = showcaseScene();
    ASSERT_TRUE(showcase) << "examples/showcase.knt not found";
    const knt::test::MediaClips& clips = knt::test::MediaClips::get();
    struct Case {
        const char* name;
        TweenScene scene;
        QSize view;
        double dpr;
    };
    const std::vector<Case> cases = {
        {"showcase", *showcase, {1500, 950}, 1},
        {"100 layers", hundredLayers(*showcase), {1600, 900}, 1},
        {"effects", effectsScene(clips.available() ? clips.plain.toStdString() : std::string()), {1500, 950}, 1},
        {"effects at 2x", effectsScene(clips.available() ? clips.plain.toStdString() : std::string()), {900, 560}, 2},
    };
    ScenePictures pictures(5);
    DrawnFrames frames;
    for (const Case& c : cases) {
        for (double t : {0.0, 0.9, 2.35, 3.9}) {
            for (bool playing : {false, true}) {
                const PictureSpec spec = specFor(c.scene, t, c.view, c.dpr, playing);
                // The image layer's picture is baked in the background for the main thread: once
                // it is there, the main thread paints what the workers do. A halo drawn a second
                // time on a thread comes from that thread's kept copy: every way is compared on its
                // second picture.
                paintPicture(spec, &frames);
                media::KeyedImageBaker::shared().waitForBakes();
                QCoreApplication::processEvents();
                const QImage plain = paintPicture(spec, &frames);
                ASSERT_FALSE(plain.isNull());
                pictures.paintNow(spec, &frames);
                EXPECT_LE(largestDifference(pictures.paintNow(spec, &frames), plain), 1)
                    << c.name << " now at " << t << (playing ? " playing" : "");
                pictures.paintAhead(spec, std::make_shared<DrawnFrames>());
                EXPECT_LE(largestDifference(finishedAhead(pictures, spec), plain), 1)
                    << c.name << " ahead at " << t << (playing ? " playing" : "");
            }
        }
    }
}

// A picture painted over a backdrop (the window's, under a playing canvas) is the picture without
// one laid over the backdrop: painted now in bands, ahead, and plainly, at both pixel ratios.
TEST(ScenePictures, APictureOverABackdropIsThePictureLaidOverIt)
{
    const std::optional<TweenScene> showcase = showcaseScene();
    ASSERT_TRUE(showcase) << "examples/showcase.knt not found";
    ScenePictures pictures(3);
    DrawnFrames frames;
    for (double dpr : {1.0, 2.0}) {
        PictureSpec spec = specFor(*showcase, 1.4, {900, 560}, dpr, true);
        spec.underlay = Qt::transparent;
        QImage backdrop(spec.pixels, QImage::Format_ARGB32_Premultiplied);
        backdrop.fill(QColor(236, 236, 240));
        {
            QPainter p(&backdrop);
            p.setPen(QPen(QColor(20, 20, 20, 40), 3));
            for (int x = -spec.pixels.height(); x < spec.pixels.width(); x += 28)
                p.drawLine(x, 0, x + spec.pixels.height(), spec.pixels.height());
        }
        QImage laid = backdrop.copy();
        {
            QPainter p(&laid);
            p.drawImage(0, 0, [&] {
                QImage plain = paintPicture(spec, &frames);
                plain.setDevicePixelRatio(1);
                return plain;
            }());
        }
        spec.backdrop = backdrop;
        // Translucent edges blended onto the backdrop rather than laid over it round apart by a few
        // levels, on a sliver of the picture.
        auto expectLaid = [&](const QImage& picture, const char* way) {
            ASSERT_EQ(picture.size(), laid.size()) << way << " at " << dpr;
            EXPECT_LE(largestDifference(picture, laid), 8) << way << " at " << dpr;
            int apart = 0;
            for (int y = 0; y < picture.height(); ++y) {
                const auto* p = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                const auto* q = reinterpret_cast<const QRgb*>(laid.constScanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    apart += std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                       std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))}) > 2;
            }
            EXPECT_LE(apart, picture.width() * picture.height() / 1000) << way << " at " << dpr;
        };
        expectLaid(paintPicture(spec, &frames), "plain");
        expectLaid(pictures.paintNow(spec, &frames), "now");
        pictures.paintAhead(spec, std::make_shared<DrawnFrames>());
        expectLaid(finishedAhead(pictures, spec), "ahead");
        // Another backdrop is another picture.
        PictureSpec other = spec;
        other.backdrop = backdrop.copy();
        EXPECT_FALSE(samePicture(spec, other));
    }
}

namespace {

// Rows through the middle of the first layer of each kind a band edge must not show on: text, a
// shadowed layer, a glowing (pulsing) layer and a gradient field, in picture rows; and a band one row
// high after the first.
std::vector<int> edgesThroughLayers(const TweenScene& scene, const PictureSpec& spec)
{
    std::vector<int> rows;
    auto through = [&](const std::function<bool(const Layer&)>& wanted) {
        for (const Layer& layer : scene.layers)
            if (wanted(layer)) {
                const double y =
                    spec.options.fit.originY + (layer.transform.y + layer.size.height * 0.37) * spec.options.fit.scale;
                rows.push_back(std::clamp(int(y * spec.dpr), 1, spec.pixels.height() - 2));
                return;
            }
    };
    through([](const Layer& l) { return l.kind == LayerKind::text; });
    through([](const Layer& l) { return l.shadow != ShadowPreset::none; });
    through([](const Layer& l) { return !l.pulses.empty(); });
    through([](const Layer& l) { return l.kind == LayerKind::gradientField; });
    rows.push_back(0);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.size() > 1)
        rows.insert(rows.begin() + 2, rows[1] + 1);
    return rows;
}

} // namespace

TEST(ScenePictures, BandsPaintedApartAreTheRowsOfTheWholePicture)
{
    const std::optional<TweenScene> showcase = showcaseScene();
    ASSERT_TRUE(showcase) << "examples/showcase.knt not found";
    const knt::test::MediaClips& clips = knt::test::MediaClips::get();
    const std::string video = clips.available() ? clips.plain.toStdString() : std::string();
    struct Case {
        const char* name;
        TweenScene scene;
        QSize view;
        double dpr;
    };
    const std::vector<Case> cases = {
        {"showcase", *showcase, {1500, 950}, 1},
        {"100 layers", hundredLayers(*showcase), {1600, 900}, 1},
        {"effects", effectsScene(video), {1500, 950}, 1},
        {"effects at 1.5x", effectsScene(video), {901, 563}, 1.5},
        {"stacked boxes at 1.5x", stackedBoxes(), {901, 563}, 1.5},
    };
    ScenePictures pictures(3);
    DrawnFrames frames;
    for (const Case& c : cases) {
        int worst = 0;
        for (double t : {0.0, 0.9, 2.35, 3.9}) {
            const PictureSpec spec = specFor(c.scene, t, c.view, c.dpr, false);
            paintPicture(spec, &frames);
            media::KeyedImageBaker::shared().waitForBakes();
            QCoreApplication::processEvents();
            const QImage plain = paintPicture(spec, &frames);
            ASSERT_FALSE(plain.isNull());
            std::vector<std::pair<std::string, QImage>> ways;
            for (int bands : {2, 3, 5, 7})
                ways.emplace_back(std::to_string(bands) + " bands one after another",
                                  paintPictureInBands(spec, &frames, bandEdges(spec.pixels.height(), bands)));
            ways.emplace_back("bands through layers",
                              paintPictureInBands(spec, &frames, edgesThroughLayers(c.scene, spec)));
            for (int bands : {3, 4})
                ways.emplace_back(std::to_string(bands) + " bands at once", pictures.paintNow(spec, &frames, bands));
            for (const auto& [way, image] : ways) {
                const int difference = largestDifference(image, plain);
                worst = std::max(worst, difference);
                EXPECT_LE(difference, 1) << c.name << " at " << t << ": " << way;
            }
        }
        std::printf("%s: largest difference of the bands from the whole picture %d\n", c.name, worst);
    }
}

TEST(ScenePictures, ALongListPlannedByHelperThreadsPaintsAsTheWholePicture)
{
    // The picture painted in bands has its plan made with helper threads; the whole picture, on one.
    const TweenScene scene = manyBoxes();
    ScenePictures pictures(3);
    const PictureSpec spec = specFor(scene, 1, {1200, 700}, 1, false);
    const QImage plain = paintPicture(spec, nullptr);
    ASSERT_FALSE(plain.isNull());
    for (int bands : {1, 4})
        EXPECT_LE(largestDifference(pictures.paintNow(spec, nullptr, bands), plain), 1) << bands << " bands";
}

namespace {

// Frames that hold the worker asking for them until released.
class GateFrames final : public media::VideoFrameSource {
public:
    QImage frameFor(const Layer&, double) override
    {
        std::unique_lock lock(mutex);
        ++asked;
        wake.notify_all();
        wake.wait(lock, [&] { return open; });
        return {};
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        wake.notify_all();
    }
    std::mutex mutex;
    std::condition_variable wake;
    bool open = false;
    int asked = 0;
};

} // namespace

TEST(ScenePictures, PicturesAheadNeverKeepTheCallerWaitingAndEditsOrSeeksDropThem)
{
    TweenScene scene = effectsScene("/nonexistent.mp4");
    // A video whose file exists so its frames are asked for.
    const knt::test::MediaClips& clips = knt::test::MediaClips::get();
    if (!clips.available())
        GTEST_SKIP() << "ffmpeg is not available";
    scene.layers.back().videoURL = clips.plain.toStdString();

    ScenePictures pictures(2);
    auto gate = std::make_shared<GateFrames>();
    QSignalSpy finished(&pictures, &ScenePictures::aheadFinished);
    const PictureSpec at1 = specFor(scene, 1.0, {800, 450}, 1, true);
    pictures.paintAhead(at1, gate);
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->wake.wait_for(lock, std::chrono::seconds(20), [&] { return gate->asked > 0; }));
    }
    // Its worker is held: the picture is not there, and asking does not wait for it.
    EXPECT_TRUE(pictures.isPainting(1.0));
    EXPECT_FALSE(pictures.takeFinished(at1));
    gate->release();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished.first().first().toDouble(), 1.0);
    EXPECT_TRUE(pictures.takeFinished(at1));
    EXPECT_FALSE(pictures.hasAhead(1.0)); // taken out of the queue

    // An edit: the picture queued for a time was painted from the scene before it.
    const PictureSpec at2 = specFor(scene, 2.0, {800, 450}, 1, true);
    const PictureSpec at3 = specFor(scene, 2.0 + 1.0 / 60, {800, 450}, 1, true);
    pictures.paintAhead(at2, nullptr);
    pictures.paintAhead(at3, nullptr);
    TweenScene edited = scene;
    edited.layers[1].fill = ColorRGBA{1, 0, 0, 1};
    EXPECT_FALSE(pictures.takeFinished(specFor(edited, 2.0, {800, 450}, 1, true)));
    EXPECT_EQ(pictures.aheadCount(), 0u);

    // A seek: what is not among the coming times goes.
    pictures.paintAhead(at2, nullptr);
    pictures.paintAhead(at3, nullptr);
    pictures.keepOnly({2.0 + 1.0 / 60, 5.0});
    EXPECT_FALSE(pictures.hasAhead(2.0));
    EXPECT_TRUE(pictures.hasAhead(2.0 + 1.0 / 60));
}

// Ticks the window was not painted at (a busy machine): the newest picture done since the shown one
// is taken, with every older one; none of another size, and none newer than the tick asked for.
TEST(ScenePictures, TheNewestPictureDoneSinceTheShownOneIsTakenForATickNotPaintedAt)
{
    const std::optional<TweenScene> showcase = showcaseScene();
    ASSERT_TRUE(showcase) << "examples/showcase.knt not found";
    ScenePictures pictures(2);
    const double tick = 1.0 / 60;
    const double t0 = 1.0;
    for (int k = 1; k <= 4; ++k)
        pictures.paintAhead(specFor(*showcase, t0 + k * tick, {400, 250}, 1, true), nullptr);
    auto painting = [&] {
        for (int k = 1; k <= 4; ++k)
            if (pictures.isPainting(t0 + k * tick))
                return true;
        return false;
    };
    for (int i = 0; i < 2000 && painting(); ++i)
        QTest::qWait(5);
    double shown = -1;
    // Not of this size.
    EXPECT_FALSE(pictures.takeNewestFinished(specFor(*showcase, t0 + 3 * tick, {500, 250}, 1, true), t0, &shown));
    const auto taken = pictures.takeNewestFinished(specFor(*showcase, t0 + 3 * tick, {400, 250}, 1, true), t0, &shown);
    ASSERT_TRUE(taken);
    EXPECT_EQ(shown, t0 + 3 * tick);
    EXPECT_FALSE(taken->image.isNull());
    EXPECT_FALSE(pictures.hasAhead(t0 + tick));
    EXPECT_FALSE(pictures.hasAhead(t0 + 3 * tick));
    EXPECT_TRUE(pictures.hasAhead(t0 + 4 * tick)); // newer than the tick: kept for its own
    EXPECT_FALSE(pictures.takeNewestFinished(specFor(*showcase, t0 + 3 * tick, {400, 250}, 1, true), shown, &shown));
}

namespace {

struct PlayingRig {
    FakeCanvasModel model;
    SceneCanvas canvas{model};
    QImage target{1200, 700, QImage::Format_ARGB32_Premultiplied};

    explicit PlayingRig(TweenScene scene)
    {
        model.scene = std::move(scene);
        canvas.resize(1200, 700);
        canvas.fitSelection(true);
    }
    void paint()
    {
        QPainter painter(&target);
        canvas.render(&painter);
    }
    // The picture the canvas would paint on one thread for the model as it stands.
    QImage plainPicture()
    {
        PictureSpec spec;
        EvaluateOptions evalOptions;
        evalOptions.playing = model.playing;
        spec.list = evaluateScene(model.scene, model.time, evalOptions, model.resolver());
        spec.options = PaintOptions::canvas(canvas.currentFit(), QSizeF(1200, 700), model.time, model.playing);
        spec.pixels = QSize(1200, 700);
        spec.underlay = canvas.palette().color(QPalette::Window).darker(104);
        return paintPicture(spec, nullptr);
    }
};

} // namespace

TEST(ScenePictures, APlayingCanvasShowsEachTicksPictureAndAPauseOrAnEditIsSeenAtOnce)
{
    PlayingRig rig(movingCards());
    rig.model.playing = true;
    rig.paint(); // nothing to show yet: painted at once, and the coming ticks queued
    EXPECT_EQ(rig.canvas.playbackPictureCounts().paintedNow, 1);
    int shownOnTime = 0;
    for (int tick = 1; tick <= 12; ++tick) {
        rig.model.time += 1.0 / 60;
        // Give the workers the time a tick gives them, then some.
        for (int i = 0; i < 400 && rig.canvas.playbackPictureCounts().onTime == shownOnTime; ++i) {
            rig.paint();
            if (rig.canvas.playbackPictureCounts().onTime == shownOnTime)
                QTest::qWait(5);
        }
        ASSERT_EQ(rig.canvas.playbackPictureCounts().onTime, ++shownOnTime) << "tick " << tick;
        EXPECT_LE(largestDifference(rig.canvas.shownScenePicture(), rig.plainPicture()), 1) << "tick " << tick;
    }

    // An edit while playing: the pictures queued before it are never shown; the edited tick's
    // picture is, once painted (the last one stays up meanwhile).
    rig.model.liveWriteScene([](TweenScene& s) { s.layers[1].fill = ColorRGBA{1, 0, 0, 1}; });
    rig.model.time += 1.0 / 60;
    QTest::qWait(200); // the pictures queued before the edit are done by now
    for (int i = 0; i < 400 && rig.canvas.playbackPictureCounts().onTime == shownOnTime; ++i) {
        rig.paint();
        if (rig.canvas.playbackPictureCounts().onTime == shownOnTime)
            QTest::qWait(5);
    }
    ASSERT_EQ(rig.canvas.playbackPictureCounts().onTime, shownOnTime + 1);
    EXPECT_LE(largestDifference(rig.canvas.shownScenePicture(), rig.plainPicture()), 1);

    // Pausing paints the exact still at once (editor aids back), with the chrome over it.
    rig.model.playing = false;
    rig.paint();
    EXPECT_LE(largestDifference(rig.canvas.shownScenePicture(), rig.plainPicture()), 1);
    const std::int64_t painted = rig.canvas.scenePicturesPainted();
    // Hovering and selecting repaint the chrome only.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 200), QPointF(300, 200), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&rig.canvas, &move);
    rig.model.selection = {rig.model.scene.layers[3].id};
    rig.paint();
    rig.paint();
    EXPECT_EQ(rig.canvas.scenePicturesPainted(), painted);
}

TEST(ScenePictures, APressWhilePlayingIsHandledAtOnceWhileTheWorkersPaint)
{
    PlayingRig rig(hundredLayers(*showcaseScene()));
    rig.model.playing = true;
    rig.paint();
    // The workers are busy with the coming ticks; a press selects the layer under it right away.
    const Layer& target = rig.model.scene.layers[1]; // the showcase's window
    const Point centre = rig.canvas.currentFit().map(
        Point{target.transform.x + target.size.width / 2, target.transform.y + target.size.height / 2});
    QTest::mousePress(&rig.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(int(centre.x), int(centre.y)));
    EXPECT_FALSE(rig.model.selection.empty());
    QTest::mouseRelease(&rig.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(int(centre.x), int(centre.y)));
}
