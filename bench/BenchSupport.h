#pragma once

// What the large-document benchmarks share: the offscreen platform, a millisecond clock, letting a
// panel settle after a step, and scenes of many layers in the two forms the benchmarks compare.

#include "LargeDocument.h"

#include "model/Document.h"

#include <QCoreApplication>
#include <QWidget>

#include <chrono>
#include <cstring>
#include <string>

namespace knt::bench {

// The benchmarks run without a display unless the caller chose a platform.
inline void useOffscreenPlatform()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Runs what a step posted (layouts, deferred refreshes), then paints the widget once.
inline void settle(QWidget& widget)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    widget.repaint();
}

// A layer of only a name and an opacity (0.5 … 0.9), as knt_make_large_document writes its minimal
// form: a default box, so a scene of them is a stack of boxes on one spot.
inline Layer minimalLayer(int i)
{
    Layer layer;
    layer.name = "Layer " + std::to_string(i + 1);
    layer.opacity = 0.5 + 0.1 * (i % 5);
    return layer;
}

// Whether argument `index` asks for "full" or "minimal" layers; `byDefault` when it is absent.
inline bool fullLayersAsked(int argc, char** argv, int index, bool byDefault)
{
    if (argc <= index)
        return byDefault;
    return std::strcmp(argv[index], "full") == 0;
}

// Appends `count` layers to the scene: the scaling benchmark's full layers or minimal ones.
inline void addLayers(TweenScene& scene, int count, bool full)
{
    scene.layers.reserve(scene.layers.size() + static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        scene.layers.push_back(full ? fullLayer(i) : minimalLayer(i));
}

} // namespace knt::bench
