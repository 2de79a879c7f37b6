// Crop editor speed. Goal: one drag frame of a corner handle over a 3840 × 2160 preview (the move
// event through the crop rules, then the overlay painted with shades, handles and the magnifier)
// under 4 ms, the overlay at the dialog's usual size (788 × 470 points).

#include "sheets/layer/CropOverlay.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace knt;

namespace {

double ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    QImage preview(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&preview);
        p.fillRect(preview.rect(), Qt::black);
        QLinearGradient g(0, 0, 3840, 2160);
        g.setColorAt(0, QColor(40, 90, 200));
        g.setColorAt(1, QColor(240, 200, 80));
        p.fillRect(QRect(400, 240, 3040, 1680), g);
    }
    CropOverlay overlay;
    overlay.resize(788, 470);
    overlay.setPreview(preview);
    overlay.setCrop({0.1, 0.1, 0.8, 0.8});
    QImage target(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter warm(&target); // the scaled copy of the preview is made once per size
        overlay.paintAll(warm);
    }

    const Rect img = overlay.imageRect();
    const QPointF se(img.x + 0.9 * img.width, img.y + 0.9 * img.height);
    send(&overlay, QEvent::MouseButtonPress, se, Qt::LeftButton);
    const int frames = 400;
    std::vector<double> times;
    times.reserve(frames);
    for (int i = 0; i < frames; ++i) {
        const double d = 12 + (i % 100) * 0.7;
        const auto t0 = std::chrono::steady_clock::now();
        send(&overlay, QEvent::MouseMove, se - QPointF(d, d * 0.6), Qt::LeftButton);
        QPainter p(&target);
        overlay.paintAll(p);
        p.end();
        times.push_back(ms(std::chrono::steady_clock::now() - t0));
    }
    const bool loupeShown = overlay.loupePoint().has_value();
    send(&overlay, QEvent::MouseButtonRelease, se, Qt::NoButton);
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    const double median = times[times.size() / 2], p95 = times[times.size() * 95 / 100];
    std::printf("crop drag frame, 3840x2160 preview, overlay 788x470: median %.3f ms, mean %.3f ms, p95 %.3f ms "
                "(goal < 4 ms) %s\n",
                median, sum / frames, p95, median < 4 ? "OK" : "SLOW");
    std::printf("loupe shown during the drag: %s\n", loupeShown ? "yes" : "no");

    // The parts: a repaint without the magnifier, and one with it at a selected corner.
    auto paintMedian = [&](int runs) {
        std::vector<double> t;
        for (int i = 0; i < runs; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            QPainter p(&target);
            overlay.paintAll(p);
            p.end();
            t.push_back(ms(std::chrono::steady_clock::now() - t0));
        }
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    overlay.setSelectedHandle(std::nullopt);
    std::printf("repaint without magnifier: median %.3f ms\n", paintMedian(200));
    overlay.setSelectedHandle(CropHandle::se);
    std::printf("repaint with magnifier: median %.3f ms\n", paintMedian(200));
    return 0;
}
