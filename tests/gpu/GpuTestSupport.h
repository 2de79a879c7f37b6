#pragma once

#include "export/gpu/Compositor.h"
#include "export/gpu/GlContext.h"
#include "model/Layer.h"
#include "model/Scene.h"
#include "support/ExportTestSupport.h"
#include "support/Layers.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <memory>

namespace knt::gpu::test {

using knt::test::probeMovie;
using knt::test::rectangleLayer;

// One GL context and compositor for a test suite, made current again before every test (an export
// under test makes and drops contexts of its own on the same thread).
class GlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string why;
        context() = GlContext::create(&why);
        ASSERT_TRUE(context()) << why;
        compositor() = Compositor::create(&why);
        ASSERT_TRUE(compositor()) << why;
    }
    static void TearDownTestSuite()
    {
        if (context())
            context()->makeCurrent();
        compositor().reset();
        context().reset();
    }
    void SetUp() override { ASSERT_TRUE(context() && context()->makeCurrent()); }

    static std::unique_ptr<GlContext>& context()
    {
        static std::unique_ptr<GlContext> c;
        return c;
    }
    static std::unique_ptr<Compositor>& compositor()
    {
        static std::unique_ptr<Compositor> c;
        return c;
    }
};

inline TweenScene plainScene(double w, double h, ColorRGBA background, int fps = 30, double duration = 1)
{
    TweenScene s;
    s.width = w;
    s.height = h;
    s.fps = fps;
    s.duration = duration;
    s.background = background;
    return s;
}

// Peak signal-to-noise ratio of two images of one size over their colour channels, in dB
// (infinity when they are equal).
inline double psnr(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size())
        return 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d[3] = {qRed(p[col]) - qRed(q[col]), qGreen(p[col]) - qGreen(q[col]),
                              qBlue(p[col]) - qBlue(q[col])};
            sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace knt::gpu::test
