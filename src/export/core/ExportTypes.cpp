#include "export/core/ExportTypes.h"

#include <algorithm>
#include <cmath>

namespace knt::exporter {

double effectiveOutputScale(double outputScale)
{
    if (!(outputScale < 1.0))
        return 1.0;
    return std::max(outputScale, 0.1);
}

int outputSide(double sceneSide, double outputScale)
{
    double scaled = std::round(sceneSide * effectiveOutputScale(outputScale));
    if (!std::isfinite(scaled) || scaled > 1e9)
        return kMaxOutputSide * 2;
    long long side = std::max<long long>(static_cast<long long>(scaled), 2);
    return static_cast<int>(side & ~1LL);
}

QSize outputPixelSize(double sceneWidth, double sceneHeight, double outputScale)
{
    return QSize(outputSide(sceneWidth, outputScale), outputSide(sceneHeight, outputScale));
}

int effectiveFps(int fps)
{
    return std::max(fps, 1);
}

std::int64_t frameCountFor(double length, int fps)
{
    double frames = std::round(length * effectiveFps(fps));
    if (!(frames >= 1.0))
        return 1;
    // Far beyond any real movie; keeps the count and the time stamps in range.
    return static_cast<std::int64_t>(std::min(frames, 1e9));
}

} // namespace knt::exporter
