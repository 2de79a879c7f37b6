#pragma once

// What the benchmarks that play the showcase in a document window share: the showcase read from the
// source tree, the window's size, and how long to play.

#include "model/Document.h"

#include <QByteArray>
#include <QFile>
#include <QWidget>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

namespace knt::bench {

// examples/showcase.knt of the source tree (KNT_BENCH_SOURCE_DIR); none, with a message, when it
// cannot be read.
inline std::optional<TweenDocument> readShowcase()
{
    QFile file(QStringLiteral(KNT_BENCH_SOURCE_DIR "/examples/showcase.knt"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("examples/showcase.knt not found\n");
        return std::nullopt;
    }
    const QByteArray raw = file.readAll();
    return TweenDocument::decode(std::string_view(raw.constData(), std::size_t(raw.size()))).document;
}

// The document window at the size the playing benchmarks measure, shown.
inline void showAtPlayingSize(QWidget& window)
{
    window.resize(1500, 950);
    window.show();
}

// Seconds of wall-clock time to play: KNT_BENCH_PLAY_SECONDS, 10 when it is not set.
inline double playSeconds()
{
    return qEnvironmentVariableIsSet("KNT_BENCH_PLAY_SECONDS")
        ? qEnvironmentVariable("KNT_BENCH_PLAY_SECONDS").toDouble()
        : 10.0;
}

} // namespace knt::bench
