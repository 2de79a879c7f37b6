/*
 * Makes test media: PNG files through QImage, and movies through the ffmpeg command-line tool. A
 * rotated movie takes a second stream-copy pass that adds the rotation tag, and the intermediate
 * file is removed afterwards.
 */
#include "media_io/MediaFiles.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

namespace knt::test {

bool makeWithFfmpeg(const QStringList& arguments)
{
    // Returns false when ffmpeg is not on the search path, so callers can skip or fail cleanly.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty())
        return false;
    QProcess process;
    // -y overwrites an existing output, and the log options keep ffmpeg quiet except for errors.
    process.start(program, QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    // Timing out after 60 s, crashing or exiting with a non-zero code all count as failure.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void writePng(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path, "PNG");
}

bool writeMovie(const QString& path, int width, int height, double seconds, bool rotated)
{
    const QString source = QStringLiteral("color=c=teal:s=%1x%2:r=10:d=%3").arg(width).arg(height).arg(seconds);
    // A rotated movie is first encoded to a side file, then copied into `path` with the tag added.
    const QString plain = rotated ? path + ".plain.mp4" : path;
    if (!makeWithFfmpeg(
            {"-f", "lavfi", "-i", source, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", plain}))
        return false;
    if (!rotated)
        return true;
    // The display matrix is written when the stream is copied.
    const bool ok = makeWithFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", path});
    // The side file is removed whether or not the copy succeeded.
    QFile::remove(plain);
    return ok;
}

} // namespace knt::test
