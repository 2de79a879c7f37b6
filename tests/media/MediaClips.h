#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace knt::test {

// Test movies made with the ffmpeg command-line tool (installed by the setup script).
// Every frame shows its index in binary as eight vertical bars (bar b white when bit b is set,
// bar 0 on the left), so a decoded picture tells which frame it is.
struct MediaClips {
    // Null strings when ffmpeg is not available.
    QString plain;   // 128 × 64, 10 fps, 3 s (30 frames), key frame every 10 frames, B-frames
    QString rotated; // the same stream with a display matrix turning it a quarter turn
    QString dir;     // the folder holding them

    static const MediaClips& get();
    bool available() const { return !plain.isEmpty(); }
};

// Runs ffmpeg with the arguments; true on success.
bool runFfmpeg(const QStringList& arguments);

// The frame index a bar picture shows (upright, 8 bars across), or -1 when a bar is not clearly
// black or white.
int barIndex(const QImage& image);

} // namespace knt::test
