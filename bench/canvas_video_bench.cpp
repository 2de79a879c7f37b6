// Canvas video playback benchmark: a 1920 × 1080 scene holding a 1080p30 H.264 video layer, played
// for 10 s at 60 Hz on an offscreen 1600 × 900 canvas. Each tick paints the canvas (evaluation, the
// scene picture painted ahead on the canvas's workers with the playing video frames, chrome); a
// tick is on time when its paint ends before the next tick is due. Also reports how many ticks
// showed their own picture and how far the shown video frame lags its due frame.
// Goal: ≥ 99 % of ticks on time, video at most one frame behind.
//   knt_canvas_video_bench        (makes its movie with the ffmpeg tool in a temporary folder)

#include "canvas/CanvasModel.h"
#include "canvas/SceneCanvas.h"
#include "model/Interpolation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace knt;

namespace {

// A playing editor reduced to what the canvas reads; the loop below is its 60 Hz clock.
class PlayingModel final : public CanvasModel {
public:
    TweenScene scene;
    OrderedSet<Uuid> selection;
    double time = 0;
    const TweenScene& activeScene() const override { return scene; }
    void liveWriteScene(const std::function<void(TweenScene&)>& edit) override
    {
        edit(scene);
        Interpolation::invalidate();
    }
    void commit(const std::string&, const TweenScene&) override { }
    const OrderedSet<Uuid>& selectedLayerIDs() const override { return selection; }
    void setSelectedLayerIDs(const OrderedSet<Uuid>& ids) override { selection = ids; }
    double playhead() const override { return time; }
    bool isPlaying() const override { return true; }
    bool boolPreference(const char*, bool fallback) const override { return fallback; }
    void setBoolPreference(const char*, bool) override { }
    void beep() override { }
};

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString movie = dir.filePath("clip1080p30.mp4");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "11", "-c:v", "libx264",
                  "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "60", movie});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg could not make the test movie\n");
        return 1;
    }

    PlayingModel model;
    TweenScene& scene = model.scene;
    scene.duration = 11;
    Layer video;
    video.kind = LayerKind::video;
    video.name = "Clip";
    video.videoURL = movie.toStdString();
    video.videoDuration = 11;
    video.videoClip = VideoClip(0, 11);
    video.size = {1920, 1080};
    video.transform.x = 0;
    video.transform.y = 0;
    // KNT_BENCH_NO_VIDEO=1: the same canvas without the video layer, for the cost of the rest.
    if (!qEnvironmentVariableIsSet("KNT_BENCH_NO_VIDEO"))
        scene.layers.push_back(video);

    model.selection = {video.id};
    SceneCanvas canvas(model);
    canvas.resize(1600, 900);
    canvas.fitSelection(true);
    QImage target(1600, 900, QImage::Format_ARGB32_Premultiplied);

    const int ticks = 600;
    int onTime = 0;
    int behindMost = 0;
    int behindTicks = 0;
    std::vector<double> paintMs;
    QElapsedTimer clock;
    clock.start();
    for (int tick = 0; tick < ticks; ++tick) {
        const qint64 due = static_cast<qint64>(tick) * 1'000'000'000LL / 60;
        while (clock.nsecsElapsed() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        model.time = tick / 60.0;
        QElapsedTimer paint;
        paint.start();
        {
            QPainter painter(&target);
            canvas.render(&painter);
        }
        paintMs.push_back(static_cast<double>(paint.nsecsElapsed()) / 1e6);
        if (const auto shown = canvas.playbackVideoFrames().lastShownFrameTime(video.id)) {
            const int dueFrame = static_cast<int>(std::floor(model.time * 30 + 1e-6));
            const int behind = dueFrame - static_cast<int>(std::lround(*shown * 30));
            behindMost = std::max(behindMost, behind);
            if (behind > 1)
                ++behindTicks;
        }
        const qint64 next = static_cast<qint64>(tick + 1) * 1'000'000'000LL / 60;
        if (clock.nsecsElapsed() <= next)
            ++onTime;
    }
    std::sort(paintMs.begin(), paintMs.end());
    std::printf("paint p50 %.2f ms, p95 %.2f ms, max %.2f ms\n", paintMs[paintMs.size() / 2],
                paintMs[paintMs.size() * 95 / 100], paintMs.back());
    const SceneCanvas::PlaybackPictureCounts counts = canvas.playbackPictureCounts();
    std::printf("pictures: %lld shown at their own tick, %lld ticks showed the one before, %lld painted at once\n",
                (long long)counts.onTime, (long long)counts.late, (long long)counts.paintedNow);
    std::printf("video playback, 1080p30 layer, %d ticks at 60 Hz: %.1f %% on time (goal >= 99 %%); video at most "
                "%d frame(s) behind, %d ticks more than one behind (goal: at most one)\n",
                ticks, 100.0 * onTime / ticks, behindMost, behindTicks);
    return onTime >= ticks * 99 / 100 && behindMost <= 1 ? 0 : 2;
}
