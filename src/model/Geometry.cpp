#include "model/Geometry.h"

#include "model/Uuid.h"

#include <cmath>

namespace knt {

// ---- points, sizes, rects ---------------------------------------------------------------------

namespace {

std::pair<double, double> readPair(const Json& value, const char* what)
{
    if (!value.is_array() || value.size() != 2)
        throw DecodeError(std::string("Expected ") + what + " as an array of two numbers.");
    return {readNumber(value[0]), readNumber(value[1])};
}

} // namespace

Json toJson(Point p)
{
    return Json::array({jsonNumber(p.x), jsonNumber(p.y)});
}

Json toJson(Size s)
{
    return Json::array({jsonNumber(s.width), jsonNumber(s.height)});
}

Json toJson(Rect r)
{
    return Json::array({toJson(Point{r.x, r.y}), toJson(Size{r.width, r.height})});
}

Point pointFromJson(const Json& value)
{
    auto [x, y] = readPair(value, "a point");
    return {x, y};
}

Size sizeFromJson(const Json& value)
{
    auto [w, h] = readPair(value, "a size");
    return {w, h};
}

Rect rectFromJson(const Json& value)
{
    if (!value.is_array() || value.size() != 2)
        throw DecodeError("Expected a rectangle as [[x, y], [width, height]].");
    const Point o = pointFromJson(value[0]);
    const Size s = sizeFromJson(value[1]);
    return {o.x, o.y, s.width, s.height};
}

// ---- Affine -------------------------------------------------------------------------------------

Affine Affine::makeTranslation(double dx, double dy)
{
    return {1, 0, 0, 1, dx, dy};
}

Affine Affine::makeScale(double sx, double sy)
{
    return {sx, 0, 0, sy, 0, 0};
}

Affine Affine::makeRotation(double radians)
{
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

Point Affine::map(Point p) const
{
    return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

Point Affine::mapVector(Point v) const
{
    return {a * v.x + c * v.y, b * v.x + d * v.y};
}

Affine Affine::then(const Affine& n) const
{
    // Row-vector convention: p' = p · this · next.
    return {a * n.a + b * n.c, a * n.b + b * n.d,          c * n.a + d * n.c,
            c * n.b + d * n.d, tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
}

Affine Affine::translated(double dx, double dy) const
{
    return makeTranslation(dx, dy).then(*this);
}

Affine Affine::rotated(double radians) const
{
    return makeRotation(radians).then(*this);
}

Affine Affine::scaled(double sx, double sy) const
{
    return makeScale(sx, sy).then(*this);
}

std::optional<Affine> Affine::inverted() const
{
    const double det = determinant();
    if (det == 0 || !std::isfinite(det))
        return std::nullopt;
    return Affine{d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

// ---- Transform ----------------------------------------------------------------------------------

Affine Transform::affine(Size layerSize) const
{
    const double ax = layerSize.width * anchorX;
    const double ay = layerSize.height * anchorY;
    const double theta = rotation * kPi / 180.0;
    // Five CoreGraphics steps, each prepending its operation.
    return Affine::identity()
        .translated(x, y)
        .translated(ax, ay)
        .rotated(theta)
        .scaled(scaleX, scaleY)
        .translated(-ax, -ay);
}

Json Transform::toJson() const
{
    Json o = Json::object();
    o["x"] = jsonNumber(x);
    o["y"] = jsonNumber(y);
    o["rotation"] = jsonNumber(rotation);
    o["scaleX"] = jsonNumber(scaleX);
    o["scaleY"] = jsonNumber(scaleY);
    o["anchorX"] = jsonNumber(anchorX);
    o["anchorY"] = jsonNumber(anchorY);
    return o;
}

Transform Transform::fromJson(const Json& value)
{
    readObject(value);
    Transform t;
    t.x = requireNumber(value, "x");
    t.y = requireNumber(value, "y");
    t.rotation = requireNumber(value, "rotation");
    t.scaleX = requireNumber(value, "scaleX");
    t.scaleY = requireNumber(value, "scaleY");
    t.anchorX = requireNumber(value, "anchorX");
    t.anchorY = requireNumber(value, "anchorY");
    return t;
}

Transform Transform::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    const Transform t = fromJson(value);
    static const KnownKeys kKeys{"x", "y", "rotation", "scaleX", "scaleY", "anchorX", "anchorY"};
    reportUnknownKeys(value, kKeys, report, path);
    return t;
}

// ---- PathCommand --------------------------------------------------------------------------------

std::string_view caseName(PathCommand::Kind kind)
{
    switch (kind) {
    case PathCommand::Kind::moveTo:
        return "moveTo";
    case PathCommand::Kind::lineTo:
        return "lineTo";
    case PathCommand::Kind::curveTo:
        return "curveTo";
    case PathCommand::Kind::close:
        return "close";
    }
    return "close";
}

Json PathCommand::toJson() const
{
    switch (kind) {
    case Kind::moveTo:
    case Kind::lineTo:
        return oneCase(caseName(kind), Json{{"_0", knt::toJson(point)}});
    case Kind::curveTo:
        return oneCase("curveTo", Json{{"c1", knt::toJson(c1)}, {"c2", knt::toJson(c2)}, {"end", knt::toJson(point)}});
    case Kind::close:
        break;
    }
    return oneCase("close");
}

PathCommand PathCommand::fromJson(const Json& value)
{
    static constexpr std::string_view cases[] = {"moveTo", "lineTo", "curveTo", "close"};
    const OneCase oc = readOneCase(value, cases);
    if (oc.name == "moveTo")
        return moveTo(pointFromJson(requireKey(oc.payload, "_0")));
    if (oc.name == "lineTo")
        return lineTo(pointFromJson(requireKey(oc.payload, "_0")));
    if (oc.name == "curveTo")
        return curveTo(pointFromJson(requireKey(oc.payload, "c1")), pointFromJson(requireKey(oc.payload, "c2")),
                       pointFromJson(requireKey(oc.payload, "end")));
    return close();
}

PathCommand PathCommand::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    const PathCommand c = fromJson(value);
    const std::string_view name = caseName(c.kind);
    reportKeysBesideCase(value, name, report, path);
    static const KnownKeys kPoint{"_0"};
    static const KnownKeys kCurve{"c1", "c2", "end"};
    static const KnownKeys kNone(std::initializer_list<std::string_view>{});
    const KnownKeys& payload = c.kind == Kind::curveTo ? kCurve : c.kind == Kind::close ? kNone : kPoint;
    reportUnknownKeys(*findKey(value, name), payload, report, childPath(path, name));
    return c;
}

bool operator==(const PathCommand& l, const PathCommand& r)
{
    if (l.kind != r.kind)
        return false;
    switch (l.kind) {
    case PathCommand::Kind::moveTo:
    case PathCommand::Kind::lineTo:
        return l.point == r.point;
    case PathCommand::Kind::curveTo:
        return l.point == r.point && l.c1 == r.c1 && l.c2 == r.c2;
    case PathCommand::Kind::close:
        return true;
    }
    return true;
}

} // namespace knt

std::size_t std::hash<knt::Transform>::operator()(const knt::Transform& t) const noexcept
{
    std::size_t h = 0;
    for (double v : {t.x, t.y, t.rotation, t.scaleX, t.scaleY, t.anchorX, t.anchorY})
        knt::hashCombine(h, knt::hashDouble(v));
    return h;
}
