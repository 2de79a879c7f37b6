/*
 * Makes the two test movies once per process, with the ffmpeg command-line tool, and reads frame
 * numbers back out of decoded pictures. get() writes into KNT_BINARY_DIR/test-media when that
 * variable is set, otherwise into a temporary folder. It keeps files that already exist and leaves
 * every field empty if any ffmpeg run fails, so available() turns false. barIndex inverts the bar
 * pattern the generator draws.
 */
#include "media/MediaClips.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

namespace knt::test {

bool runFfmpeg(const QStringList& arguments)
{
    // Searches the PATH; without ffmpeg there, every caller gets false and the movie tests skip.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty())
        return false;
    QProcess process;
    process.start(program, QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    // Gives up after 60 seconds; a crash or a non-zero exit also counts as failure.
    if (!process.waitForFinished(60000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

const MediaClips& MediaClips::get()
{
    // Made once per build tree and shared by the test processes (ctest runs each case on its own);
    // each file is written under a unique name and renamed into place, so parallel runs never see a
    // half-written movie.
    static const MediaClips clips = [] {
        // The scratch folder is only used when KNT_BINARY_DIR is not set.
        static TempDir scratch; // removed at exit
        MediaClips out;
        QString folder = scratch.path();
        if (const char* binary = std::getenv("KNT_BINARY_DIR")) {
            folder = QString::fromLocal8Bit(binary) + "/test-media";
            QDir().mkpath(folder);
        }
        const QString plain = folder + "/bars.mp4";
        const QString rotated = folder + "/bars-rotated.mp4";
        const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString source = QStringLiteral(
            "nullsrc=s=128x64:r=10:d=3,geq=lum='255*mod(floor(N/pow(2\\,floor(X*8/W)))\\,2)':cb=128:cr=128");
        if (!QFile::exists(plain)) {
            const QString partial = folder + "/." + unique + "-bars.mp4";
            // A failed run returns the empty result, which marks ffmpeg as not available.
            if (!runFfmpeg({"-f", "lavfi", "-i", source, "-c:v", "libx264", "-preset", "ultrafast", "-crf", "10", "-g",
                            "10", "-bf", "2", "-pix_fmt", "yuv420p", partial}))
                return out;
            // The rename is what makes the finished movie appear under its final name.
            std::rename(partial.toLocal8Bit().constData(), plain.toLocal8Bit().constData());
        }
        if (!QFile::exists(rotated)) {
            const QString partial = folder + "/." + unique + "-rotated.mp4";
            // This is a stream copy, so the pixels stay as they are and only the rotation tag is
            // added.
            if (!runFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", partial}))
                return out;
            std::rename(partial.toLocal8Bit().constData(), rotated.toLocal8Bit().constData());
        }
        out.plain = plain;
        out.rotated = rotated;
        out.dir = folder;
        return out;
    }();
    return clips;
}

int barIndex(const QImage& image)
{
    if (image.isNull() || image.width() < 8)
        return -1;
    int index = 0;
    const int y = image.height() / 2;
    for (int bar = 0; bar < 8; ++bar) {
        // Samples the middle of each eighth: at 128 wide, x = 8, 24, … 120, on the middle row.
        const int x = image.width() * (2 * bar + 1) / 16;
        const int level = qGray(image.pixel(x, y));
        // A grey above 200 sets the bit, one up to 55 leaves it clear, and anything in between
        // makes the whole reading −1.
        if (level > 200)
            index |= 1 << bar;
        else if (level > 55)
            return -1;
    }
    return index;
}

} // namespace knt::test
