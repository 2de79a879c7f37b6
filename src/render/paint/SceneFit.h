#pragma once

// The mapping from scene points to view points: a scene point p lies at
// (originX + p.x * scale, originY + p.y * scale), the view's origin being its top-left corner.

#include "model/Geometry.h"

#include <QPointF>
#include <QTransform>

namespace knt {

struct SceneFit {
    double originX = 0;
    double originY = 0;
    double scale = 1;

    Point map(Point p) const { return {originX + p.x * scale, originY + p.y * scale}; }
    QPointF map(const QPointF& p) const { return {originX + p.x() * scale, originY + p.y() * scale}; }
    QTransform transform() const { return QTransform(scale, 0, 0, scale, originX, originY); }

    friend bool operator==(const SceneFit&, const SceneFit&) = default;
};

} // namespace knt
