// The trim readout: its text and the time it asks the thumbnail for, limited to the source; the
// bubble around a real movie, decoded off the main thread with the newest request winning.

#include "timeline/tracks/VideoTrimReadout.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace knt;

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

} // namespace

TEST(TrimReadout, TextAndTimeKeepToTheSource)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double src, total;
        const char* text;
        double time;
    };
    for (const Case& c :
         {Case{3.254, 12, "3.25s / 12.00s", 3.254}, Case{14, 12, "12.00s / 12.00s", 12},
          Case{-1, 12, "0.00s / 12.00s", 0}, Case{5, 0, "0.00s", 0}, Case{5, -3, "0.00s", 0},
          Case{0.005, 1, "0.01s / 1.00s", 0.005}, Case{nan, 4, "0.00s / 4.00s", 0}, Case{2, nan, "0.00s", 0}}) {
        EXPECT_EQ(trimReadoutText(c.src, c.total), QString::fromLatin1(c.text)) << c.src << " of " << c.total;
        EXPECT_DOUBLE_EQ(trimReadoutTime(c.src, c.total), c.time) << c.src << " of " << c.total;
    }
    // Not localised: a decimal point whatever the locale.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(trimReadoutText(3.254, 12), "3.25s / 12.00s");
    QLocale::setDefault(before);
}

TEST(TrimReadout, BubbleShowsTheNewestFrameAndFades)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty());
    QTemporaryDir dir;
    const QString movie = dir.filePath("redblue.mp4");
    // One second of red, then one of blue.
    QProcess make;
    make.start(ffmpeg,
               {"-hide_banner",
                "-loglevel",
                "error",
                "-y",
                "-f",
                "lavfi",
                "-i",
                "color=c=red:s=64x36:r=10:d=1",
                "-f",
                "lavfi",
                "-i",
                "color=c=blue:s=64x36:r=10:d=1",
                "-filter_complex",
                "[0][1]concat=n=2:v=1",
                "-c:v",
                "libx264",
                "-preset",
                "ultrafast",
                "-pix_fmt",
                "yuv420p",
                movie});
    ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0);

    QWidget window;
    window.resize(800, 600);
    VideoTrimReadoutBubble bubble(&window);
    window.show();
    EXPECT_FALSE(bubble.isVisible());

    // Two requests in a row: the later one's frame is the one shown.
    bubble.showReadout(0.5, 2, movie.toStdString(), QPointF(300, 200));
    bubble.showReadout(5, 2, movie.toStdString(), QPointF(320, 200));
    EXPECT_EQ(bubble.text(), "2.00s / 2.00s");
    EXPECT_DOUBLE_EQ(bubble.thumbnailTime(), 2.0);
    EXPECT_TRUE(bubble.isVisible());
    const auto blue = [&] {
        const QImage t = bubble.thumbnail();
        if (t.isNull())
            return false;
        const QColor c = t.pixelColor(t.width() / 2, t.height() / 2);
        return c.blue() > 180 && c.red() < 80;
    };
    ASSERT_TRUE(waitFor(blue));
    QTest::qWait(100); // a late red frame would land now
    EXPECT_TRUE(blue());
    // Centred on the point it was given (the shadow reaches further down than up).
    const QRect inner = bubble.geometry() - QMargins(12, 10, 12, 16);
    EXPECT_NEAR(inner.center().x(), 320, 1);
    EXPECT_NEAR(inner.center().y(), 200, 1);
    EXPECT_EQ(inner.width(), 160 + 12);

    ASSERT_TRUE(waitFor([&] { return bubble.fade() >= 1.0; }));
    bubble.dismiss();
    EXPECT_TRUE(bubble.isVisible()); // fading out
    ASSERT_TRUE(waitFor([&] { return !bubble.isVisible(); }));

    // A file without frames: no thumbnail, the label still reads.
    bubble.showReadout(1, 0, dir.filePath("missing.mp4").toStdString(), QPointF(300, 200));
    EXPECT_EQ(bubble.text(), "0.00s");
    QTest::qWait(50);
    EXPECT_TRUE(bubble.thumbnail().isNull());
}
