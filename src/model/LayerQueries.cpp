#include "model/LayerQueries.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace knt {

bool isVisible(const Layer& layer, double t)
{
    if (layer.kind == LayerKind::video) {
        const VideoClip& clip = layer.videoClip;
        if (!(clip.sceneStart < clip.sceneEnd && clip.sceneStart <= t && t <= clip.sceneEnd)) {
            return false;
        }
    }
    if (layer.spans.empty()) {
        return true;
    }
    return std::any_of(layer.spans.begin(), layer.spans.end(), [t](const TimeSpan& s) { return s.contains(t); });
}

bool isInWait(const Layer& layer, double t, const std::optional<std::set<AnimatableProperty>>& properties)
{
    if (layer.keyframes.empty()) {
        return false;
    }
    constexpr std::size_t kCount = caseCount<AnimatableProperty>();
    std::array<std::vector<const Keyframe*>, kCount> groups;
    for (const Keyframe& k : layer.keyframes) {
        if (properties && !properties->contains(k.property)) {
            continue;
        }
        groups[caseIndex(k.property)].push_back(&k);
    }
    for (auto& group : groups) {
        if (group.size() < 2) {
            continue;
        }
        std::stable_sort(group.begin(), group.end(), [](const Keyframe* l, const Keyframe* r) {
            const bool ln = std::isnan(l->time);
            const bool rn = std::isnan(r->time);
            if (ln || rn) {
                return !ln && rn;
            }
            return l->time < r->time;
        });
        for (std::size_t i = 0; i + 1 < group.size(); ++i) {
            const Keyframe& k = *group[i];
            if (k.wait > 0) {
                const double end = std::min(k.time + k.wait, group[i + 1]->time);
                if (k.time <= t && t <= end) {
                    return true;
                }
            }
        }
    }
    return false;
}

std::optional<std::vector<Layer>> outlineChildren(const Layer& layer)
{
    if (layer.kind != LayerKind::group) {
        return std::nullopt;
    }
    return std::vector<Layer>(layer.children.rbegin(), layer.children.rend());
}

void normalizeLineBounds(Layer& layer)
{
    if (layer.kind != LayerKind::line || layer.lineShape != LineShape::freeform || layer.linePoints.empty()) {
        return;
    }
    const std::vector<Point>& pts = layer.linePoints;
    double minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    const auto include = [&](Point p) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    };
    for (const Point& p : pts) {
        include(p);
    }
    const std::size_t n = pts.size();
    if (layer.lineCurved && n >= 3) {
        // The smooth curve through the points: one cubic segment per pair, control points from the
        // neighbours, with the missing neighbours at the ends reflected.
        const auto at = [&](std::ptrdiff_t i) -> Point {
            if (i < 0) {
                return {2 * pts[0].x - pts[1].x, 2 * pts[0].y - pts[1].y};
            }
            if (i >= static_cast<std::ptrdiff_t>(n)) {
                return {2 * pts[n - 1].x - pts[n - 2].x, 2 * pts[n - 1].y - pts[n - 2].y};
            }
            return pts[static_cast<std::size_t>(i)];
        };
        for (std::ptrdiff_t i = 0; i + 1 < static_cast<std::ptrdiff_t>(n); ++i) {
            const Point p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
            include({p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6});
            include({p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6});
        }
    }
    const double w = layer.strokeWidth;
    const double halfStroke = w >= 0.5 ? w * 0.5 : 0.25;
    const double arrowLength = w >= 0.5 ? std::max(6.0, w * 3.5) : 6.0;
    const double arrowPad = (layer.lineArrowStart || layer.lineArrowEnd) ? arrowLength / 2 : 0.0;
    const double pad = halfStroke + arrowPad;
    const double left = minX - pad, top = minY - pad, right = maxX + pad, bottom = maxY + pad;
    if (!(left == 0 && top == 0)) {
        layer.transform.x += left;
        layer.transform.y += top;
        for (Point& p : layer.linePoints) {
            p.x -= left;
            p.y -= top;
        }
    }
    layer.size = {std::max(right - left, 1.0), std::max(bottom - top, 1.0)};
}

} // namespace knt
