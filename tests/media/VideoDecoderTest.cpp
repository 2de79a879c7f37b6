/*
 * Tests VideoDecoder on the generated bar movies, reading the frame number each picture shows. The
 * checks cover the reported stream facts, which frame each time gives, how tolerances choose
 * between a held frame and a seek, and the open, seek and decode counters behind that. The
 * FfmpegOpen tests check that openLocalInput and localPathFromReference accept only local regular
 * files, by path or file URL. They also check that a file which failed to open is not handed to
 * FFmpeg again until it changes, counting FFmpeg's log lines through a custom log callback.
 */
#include "render/media/VideoDecoder.h"
#include "render/media/FfmpegOpen.h"
#include "render/media/MediaBodies.h"
#include "render/media/OpenFailures.h"

#include "media/MediaClips.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include <cmath>

namespace knt::media {
namespace {

using test::barIndex;
using test::MediaClips;

class VideoDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also skips the test body.
        if (!MediaClips::get().available())
            GTEST_SKIP() << "ffmpeg is not available to make test movies";
    }
    static std::string plain() { return MediaClips::get().plain.toStdString(); }
};

TEST_F(VideoDecoderTest, OpensAndReportsStreamFacts)
{
    VideoDecoder decoder(plain());
    std::string error;
    ASSERT_TRUE(decoder.open(&error)) << error;
    EXPECT_EQ(decoder.frameSize(), QSize(128, 64));
    EXPECT_NEAR(decoder.duration(), 3.0, 0.05);
    EXPECT_NEAR(decoder.frameRate(), 10.0, 1e-6);
    EXPECT_EQ(decoder.rotation(), 0);
    // A second open on an open decoder succeeds without opening the file again.
    EXPECT_TRUE(decoder.open(&error));
    EXPECT_EQ(decoder.openCount(), 1);
}

// Exact requests (no tolerance) give the frame on screen at the time, whatever order they come in.
TEST_F(VideoDecoderTest, ReturnsTheFrameOnScreenAtEachTime)
{
    struct Case {
        double time;
        int index;
    };
    // At 10 fps frame n covers [n/10, (n+1)/10): 0.149 is frame 1 and 2.95 frame 29. Negative and
    // NaN times give frame 0. Later cases jump back, so order does not matter.
    const Case cases[] = {{0.0, 0},   {0.05, 0},  {0.1, 1},  {0.149, 1}, {0.95, 9}, {1.0, 10},
                          {2.95, 29}, {1.55, 15}, {0.31, 3}, {-4.0, 0},  {NAN, 0},  {2.0, 20}};
    VideoDecoder decoder(plain());
    for (const Case& c : cases) {
        auto frame = decoder.frameAt(c.time, 0.0, 0.0);
        ASSERT_TRUE(frame) << "time " << c.time;
        EXPECT_EQ(barIndex(frame->image), c.index) << "time " << c.time;
        EXPECT_NEAR(frame->time, c.index / 10.0, 1e-6) << "time " << c.time;
        EXPECT_EQ(frame->image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(frame->image.size(), QSize(128, 64));
    }
    EXPECT_EQ(decoder.openCount(), 1);
}

TEST_F(VideoDecoderTest, SequentialRequestsDecodeForwardWithoutSeeking)
{
    VideoDecoder decoder(plain());
    // Three requests per frame, as a 30 Hz caller would make on a 10 fps movie.
    for (int i = 0; i < 90; ++i) {
        // The 0.001 keeps each time just past a frame start, so i = 3 lands in frame 1 and not on
        // the boundary.
        const double t = i / 30.0 + 0.001;
        auto frame = decoder.frameAt(t, 0.0, 0.0);
        ASSERT_TRUE(frame) << t;
        ASSERT_EQ(barIndex(frame->image), i / 3) << t;
    }
    EXPECT_EQ(decoder.openCount(), 1);
    EXPECT_EQ(decoder.seekCount(), 0);
    // Ninety requests over 30 frames must decode each frame exactly once.
    EXPECT_EQ(decoder.decodedFrameCount(), 30);
}

TEST_F(VideoDecoderTest, BackwardAndFarJumpsSeekOnce)
{
    VideoDecoder decoder(plain());
    ASSERT_TRUE(decoder.frameAt(0.5, 0, 0));
    EXPECT_EQ(decoder.seekCount(), 0);

    auto back = decoder.frameAt(0.2, 0, 0);
    ASSERT_TRUE(back);
    EXPECT_EQ(barIndex(back->image), 2);
    EXPECT_EQ(decoder.seekCount(), 1);

    decoder.setForwardDecodeLimit(0.5);
    // 2.45 s is far more than the 0.5 s forward limit past the last frame, so the decoder seeks
    // rather than decoding onward.
    auto far = decoder.frameAt(2.45, 0, 0);
    ASSERT_TRUE(far);
    EXPECT_EQ(barIndex(far->image), 24);
    EXPECT_EQ(decoder.seekCount(), 2);
    // Landing at the key frame of 2.0 s means decoding 2.0 … 2.4, not everything since 0.2 s.
    EXPECT_LE(decoder.decodedFrameCount(), 6 + 3 + 8);

    auto next = decoder.frameAt(2.55, 0, 0);
    ASSERT_TRUE(next);
    EXPECT_EQ(barIndex(next->image), 25);
    EXPECT_EQ(decoder.seekCount(), 2);
    EXPECT_EQ(decoder.openCount(), 1);
}

TEST_F(VideoDecoderTest, ToleranceDecidesBetweenTheHeldFrameAndASeek)
{
    VideoDecoder decoder(plain());
    ASSERT_TRUE(decoder.frameAt(1.0, 0, 0)); // frames 9 and 10 held
    // 0.85 s is frame 8, but frame 9 starts within 1/15 s after it: no seek.
    auto nearby = decoder.frameAt(0.85, 1.0 / 15, 1.0 / 15);
    ASSERT_TRUE(nearby);
    EXPECT_EQ(barIndex(nearby->image), 9);
    EXPECT_EQ(decoder.seekCount(), 0);
    // Without tolerance the exact frame is fetched.
    auto exact = decoder.frameAt(0.85, 0, 0);
    ASSERT_TRUE(exact);
    EXPECT_EQ(barIndex(exact->image), 8);
    EXPECT_EQ(decoder.seekCount(), 1);
}

TEST_F(VideoDecoderTest, TimesPastTheEndNeedToleranceToGetTheLastFrame)
{
    VideoDecoder decoder(plain());
    EXPECT_FALSE(decoder.frameAt(3.5, 0, 0));
    // The second argument lets a time 1 s past the end take the last frame, 29.
    auto last = decoder.frameAt(3.5, 1.0, 0);
    ASSERT_TRUE(last);
    EXPECT_EQ(barIndex(last->image), 29);
    // Going back after the end works again.
    auto early = decoder.frameAt(0.0, 0, 0);
    ASSERT_TRUE(early);
    EXPECT_EQ(barIndex(early->image), 0);
}

TEST_F(VideoDecoderTest, HonoursTheDisplayMatrix)
{
    VideoDecoder decoder(MediaClips::get().rotated.toStdString());
    ASSERT_TRUE(decoder.open(nullptr));
    // The matrix turns the picture a quarter turn counter-clockwise (FFmpeg's own rotation agrees).
    EXPECT_EQ(decoder.rotation(), 270);
    EXPECT_EQ(decoder.frameSize(), QSize(64, 128));
    auto frame = decoder.frameAt(0.1, 0, 0); // frame 1: only bar 0 (the left edge) white
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->image.size(), QSize(64, 128));
    // The source's left edge is now the bottom edge.
    EXPECT_GT(qGray(frame->image.pixel(32, 124)), 200);
    EXPECT_LT(qGray(frame->image.pixel(32, 4)), 55);
    EXPECT_LT(qGray(frame->image.pixel(32, 64)), 55);
}

// Paths from documents never reach anything but a local regular file.
TEST(FfmpegOpenTest, RefusesEverythingButLocalRegularFiles)
{
    test::TempDir dir;
    const QString fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QDir().mkpath(dir.file("folder.mp4"));

    // Remote URLs, FFmpeg protocols, data URLs, a pipe, a directory named like a movie, a missing
    // file, a file URL with a remote host and an empty string.
    const std::string cases[] = {
        "http://x",
        "https://example.com/a.mp4",
        "pipe:0",
        "concat:a.mp4|b.mp4",
        "data:video/mp4;base64,AAAA",
        fifo.toStdString(),
        dir.file("folder.mp4").toStdString(),
        dir.file("missing.mp4").toStdString(),
        "file://remotehost/a.mp4",
        "",
    };
    for (const std::string& path : cases) {
        std::string error;
        AVFormatContext* context = openLocalInput(path, &error);
        EXPECT_EQ(context, nullptr) << path;
        EXPECT_FALSE(error.empty()) << path;
        // Closes any context that was opened anyway, so a failing case does not leak it.
        if (context)
            avformat_close_input(&context);

        VideoDecoder decoder(path);
        EXPECT_FALSE(decoder.open(nullptr)) << path;
        EXPECT_FALSE(decoder.frameAt(0.0, 1, 1)) << path;
        // A refused reference must not count as an open.
        EXPECT_EQ(decoder.openCount(), 0) << path;
    }
}

TEST(FfmpegOpenTest, RefusesPlaylistsAndFileLists)
{
    if (!MediaClips::get().available())
        GTEST_SKIP() << "ffmpeg is not available to make test movies";
    test::TempDir dir;
    const QString clip = MediaClips::get().plain;
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(dir.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return dir.file(name).toStdString();
    };
    const std::string playlist =
        write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3.0,\n" + clip.toUtf8() + "\n#EXT-X-ENDLIST\n");
    const std::string concat = write("list.ffconcat", "ffconcat version 1.0\nfile '" + clip.toUtf8() + "'\n");
    for (const std::string& path : {playlist, concat}) {
        std::string error;
        AVFormatContext* context = openLocalInput(path, &error);
        EXPECT_EQ(context, nullptr) << path;
        EXPECT_FALSE(error.empty()) << path;
        if (context)
            avformat_close_input(&context);
    }
}

TEST(FfmpegOpenTest, OpensLocalFilesByPathOrFileUrl)
{
    if (!MediaClips::get().available())
        GTEST_SKIP() << "ffmpeg is not available to make test movies";
    test::TempDir dir;
    // A name with a space and a colon: the file URL form percent-escapes the space.
    const QString path = dir.file("my clip:1.mp4");
    ASSERT_TRUE(QFile::copy(MediaClips::get().plain, path));
    // Builds a file URL by escaping only the spaces; the colon stays as it is.
    const std::string url = "file://" + QString(path).replace(" ", "%20").toStdString();
    EXPECT_EQ(localPathFromReference(url), path.toStdString());
    // The localhost host is accepted, and %20 is decoded back to a space.
    EXPECT_EQ(localPathFromReference("file://localhost/tmp/a%20b.mp4"), "/tmp/a b.mp4");
    EXPECT_EQ(localPathFromReference("http://x/a.mp4"), "");
    for (const std::string& reference : {path.toStdString(), url}) {
        std::string error;
        AVFormatContext* context = openLocalInput(reference, &error);
        EXPECT_NE(context, nullptr) << reference << ": " << error;
        if (context)
            avformat_close_input(&context);
    }
}

// Counts FFmpeg's complaints that a movie has no index.
std::atomic<int> g_moovComplaints{0};

void countMoovComplaints(void*, int level, const char* format, va_list args)
{
    // FFmpeg log levels grow with verbosity, so only errors and worse are kept.
    if (level > AV_LOG_ERROR)
        return;
    char line[512];
    // The line is formatted into a 512-byte buffer; anything longer is cut off before the search.
    std::vsnprintf(line, sizeof line, format, args);
    if (std::strstr(line, "moov atom not found"))
        ++g_moovComplaints;
}

TEST(FfmpegOpenTest, AFileThatFailedIsNotTriedAgainUntilItChanges)
{
    // The failure memory outlives tests, so it is cleared first.
    forgetAllOpenFailures();
    av_log_set_callback(countMoovComplaints);
    test::TempDir dir;
    // An MP4 whose index (moov) never arrived: the file type box, then media data only.
    const QString path = dir.file("unfinished.mp4");
    auto writeMovie = [&](int junk) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const char ftyp[] = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm',
                             0, 0, 2, 0,    'i', 's', 'o', 'm', 'm', 'p', '4', '1'};
        file.write(ftyp, sizeof ftyp);
        QByteArray mdat(8 + junk, '\x5a');
        mdat[0] = 0;
        mdat[1] = 0;
        // The box length 8 + junk is stored big-endian in bytes 2 and 3: junk 256 gives 264,
        // stored as 1 and 8.
        mdat[2] = char((8 + junk) >> 8);
        mdat[3] = char((8 + junk) & 0xff);
        mdat[4] = 'm';
        mdat[5] = 'd';
        mdat[6] = 'a';
        mdat[7] = 't';
        file.write(mdat);
    };
    writeMovie(256);
    const std::string file = path.toStdString();

    std::string first;
    EXPECT_EQ(openLocalInput(file, &first), nullptr);
    ASSERT_EQ(g_moovComplaints.load(), 1);
    // Painting and export ask again and again: the same error, without FFmpeg.
    std::string again;
    // The second attempt returns the same error text, and the complaint count stays at 1.
    EXPECT_EQ(openLocalInput(file, &again), nullptr);
    EXPECT_EQ(again, first);
    Layer layer;
    layer.kind = LayerKind::video;
    layer.videoURL = file;
    // New ExportVideoFrames and VideoDecoder objects each time still hit the remembered failure,
    // so the memory is shared across instances.
    for (int i = 0; i < 30; ++i) {
        ExportVideoFrames frames; // each export thread has its own decoders
        EXPECT_TRUE(frames.frameFor(layer, i / 30.0).isNull());
        VideoDecoder decoder(file);
        EXPECT_FALSE(decoder.frameAt(i / 30.0, 0.1, 0.1));
    }
    EXPECT_EQ(g_moovComplaints.load(), 1);

    // Changed (here: longer, as a copy still being written): tried afresh.
    writeMovie(512);
    // The rewrite changes the file, so FFmpeg is asked once more, and only once.
    EXPECT_EQ(openLocalInput(file, nullptr), nullptr);
    EXPECT_EQ(g_moovComplaints.load(), 2);
    EXPECT_EQ(openLocalInput(file, nullptr), nullptr);
    EXPECT_EQ(g_moovComplaints.load(), 2);
    // Restores FFmpeg's own logger, so later tests are not counted.
    av_log_set_callback(av_log_default_callback);

    // Replaced by a whole movie: it opens.
    if (MediaClips::get().available()) {
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::copy(MediaClips::get().plain, path));
        VideoDecoder decoder(file);
        std::string error;
        EXPECT_TRUE(decoder.open(&error)) << error;
    }
}

} // namespace
} // namespace knt::media
