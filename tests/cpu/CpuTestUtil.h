/*
 * Helpers for the CPU rendering tests: a blank scene of a given size at 10 fps with duration 10, a
 * per-channel colour comparison with a tolerance, and four opaque colour constants.
 */
#pragma once

#include "model/Layer.h"
#include "model/Scene.h"
#include "support/Layers.h"

#include <QColor>
#include <QImage>

#include <cstdlib>

namespace knt::test {

inline TweenScene blankScene(double w, double h, ColorRGBA background = ColorRGBA::white())
{
    TweenScene s;
    s.width = w;
    s.height = h;
    s.fps = 10;
    s.duration = 10;
    s.background = background;
    return s;
}

// Alpha is compared as well; with the default tolerance, (128,128,128) and (130,127,128) match.
inline bool near(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
        std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline const ColorRGBA kRed{1, 0, 0, 1};
inline const ColorRGBA kBlue{0, 0, 1, 1};
inline const ColorRGBA kGreen{0, 1, 0, 1};
inline const ColorRGBA kGrey{0.5, 0.5, 0.5, 1};

} // namespace knt::test
