// Paints a 1920 × 1080 scene of 100 animated layers (rounded rectangles, ellipses, strokes, drop
// shadows, groups with opacity) into a QImage, one frame per iteration, on one thread.
// Goal: under 16 ms per frame in a release build (60 fps playback).

#include "render/paint/ScenePainter.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

using namespace knt;

namespace {

Layer shape(int i, double t)
{
    Layer l;
    l.kind = i % 3 == 1 ? LayerKind::ellipse : LayerKind::rectangle;
    const double phase = i * 0.61;
    l.size = {80.0 + (i * 37) % 160, 50.0 + (i * 53) % 120};
    l.transform.x = 40 + std::fmod(i * 173.0, 1700.0) + 60 * std::sin(t * 1.3 + phase);
    l.transform.y = 30 + std::fmod(i * 97.0, 900.0) + 40 * std::cos(t * 0.9 + phase);
    l.transform.rotation = (i % 4 == 0) ? 20 * std::sin(t + phase) : 0;
    l.transform.scaleX = l.transform.scaleY = 1 + 0.1 * std::sin(t * 2 + phase);
    l.fill = {0.2 + 0.6 * ((i * 7) % 10) / 10.0, 0.3, 0.9 - 0.5 * ((i * 3) % 10) / 10.0, 1};
    l.stroke = {0.1, 0.1, 0.1, 1};
    l.cornerRadius = (i % 2) ? 14 : 0;
    if (i % 5 == 0) {
        l.strokeWidth = 3;
        l.strokeOutside = i % 10 == 0;
    }
    if (i % 3 == 0)
        l.shadow = i % 9 == 0 ? ShadowPreset::high : (i % 2 ? ShadowPreset::medium : ShadowPreset::low);
    if (i % 7 == 0)
        l.opacity = 0.6 + 0.4 * std::sin(t + phase) * std::sin(t + phase);
    return l;
}

DrawNode plain(const Layer& l)
{
    DrawNode n;
    n.layer = l;
    return n;
}

// 70 top-level layers and 10 groups of 3 children each (100 layers in all), at time t.
DrawList frameAt(double t)
{
    DrawList list;
    list.width = 1920;
    list.height = 1080;
    list.background = {0.95, 0.95, 0.97, 1};
    int i = 0;
    for (int g = 0; g < 10; ++g) {
        DrawNode group;
        group.composition = Composition::Group;
        Layer groupLayer;
        groupLayer.kind = LayerKind::group;
        groupLayer.opacity = g % 2 ? 0.5 + 0.3 * std::sin(t + g) : 1;
        group.layer = groupLayer;
        // A group's members sit together, as the parts of one control do.
        const double gx = 100 + (g % 5) * 360, gy = 120 + (g / 5) * 480;
        for (int c = 0; c < 3; ++c) {
            Layer l = shape(i++, t);
            l.transform.x = gx + c * 70 + 20 * std::sin(t + c);
            l.transform.y = gy + c * 40;
            group.children.push_back(plain(l));
        }
        list.nodes.push_back(std::move(group));
        for (int k = 0; k < 7; ++k)
            list.nodes.push_back(plain(shape(i++, t)));
    }
    return list;
}

void BM_PaintScene100Layers(benchmark::State& state)
{
    std::vector<DrawList> frames;
    for (int f = 0; f < 60; ++f)
        frames.push_back(frameAt(f / 60.0));
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const PaintOptions options = PaintOptions::canvas(SceneFit{0, 0, 1}, QSizeF(1920, 1080), 0, true);
    std::size_t f = 0;
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter p(&image);
        paintScene(p, frames[f++ % frames.size()], options);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("1920x1080, 100 layers");
}
BENCHMARK(BM_PaintScene100Layers)->Unit(benchmark::kMillisecond);

// The same frames as a movie frame (shadows in device space, one-halo glow, no editor aids).
void BM_PaintMovieFrame100Layers(benchmark::State& state)
{
    std::vector<DrawList> frames;
    for (int f = 0; f < 60; ++f)
        frames.push_back(frameAt(f / 60.0));
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const PaintOptions options = PaintOptions::movie(SceneFit{0, 0, 1}, QSizeF(1920, 1080), 0);
    std::size_t f = 0;
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter p(&image);
        paintScene(p, frames[f++ % frames.size()], options);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintMovieFrame100Layers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
