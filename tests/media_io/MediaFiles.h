#pragma once

#include <QString>
#include <QStringList>

namespace knt::test {

// Runs the ffmpeg tool with the arguments; true on success.
bool makeWithFfmpeg(const QStringList& arguments);
// A PNG of the given pixel size written to `path`.
void writePng(const QString& path, int width, int height);
// A 1-second H.264 movie of the given size (with a quarter-turn display matrix when `rotated`).
bool writeMovie(const QString& path, int width, int height, double seconds, bool rotated = false);

} // namespace knt::test
