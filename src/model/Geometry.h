#pragma once

// Plain geometry values of the model, Transform and PathCommand. Qt-free.

#include "model/Json.h"

#include <optional>

namespace knt {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// JSON forms: point [x, y], size [w, h], rect [[x, y], [w, h]]. Readers throw DecodeError unless the
// value is an array of exactly two numbers (two such arrays for a rect); writers throw EncodeError
// on non-finite numbers.
Json toJson(Point p);
Json toJson(Size s);
Json toJson(Rect r);
Point pointFromJson(const Json& value);
Size sizeFromJson(const Json& value);
Rect rectFromJson(const Json& value);

// A 2×3 affine matrix with CoreGraphics' conventions: a point (x, y) maps to
// (a·x + c·y + tx, b·x + d·y + ty).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine identity() { return {}; }
    static Affine makeTranslation(double dx, double dy);
    static Affine makeScale(double sx, double sy);
    static Affine makeRotation(double radians); // positive turns +x towards +y

    Point map(Point p) const;
    // Maps a vector (no translation).
    Point mapVector(Point v) const;

    // `this` first, then `next` (CGAffineTransformConcat(this, next)).
    Affine then(const Affine& next) const;
    // Same as a.then(b): the result applies a first, then b.
    friend Affine concat(const Affine& first, const Affine& second) { return first.then(second); }

    // CoreGraphics' builders: each PREPENDS its operation to this transform, i.e. the new operation is
    // applied to a point first (CGAffineTransformTranslate/Rotate/Scale).
    Affine translated(double dx, double dy) const;
    Affine rotated(double radians) const;
    Affine scaled(double sx, double sy) const;

    double determinant() const { return a * d - b * c; }
    // nullopt when singular (determinant 0 or not finite).
    std::optional<Affine> inverted() const;
    bool isIdentity() const { return *this == Affine{}; }

    friend bool operator==(const Affine&, const Affine&) = default;
};

inline constexpr double kPi = 3.141592653589793;

// Places a layer in its parent's space.
struct Transform {
    double x = 0;
    double y = 0;
    double rotation = 0; // degrees; positive turns +x towards +y (clockwise on screen)
    double scaleX = 1;
    double scaleY = 1;
    double anchorX = 0.5; // fraction of the layer's width
    double anchorY = 0.5; // fraction of the layer's height

    static Transform identity() { return {}; }

    // cgAffine(layerSize:): maps the layer's own space to its parent's space:
    // p ↦ (x, y) + a + R(θ)·S·(p − a), a = (w·anchorX, h·anchorY), θ = rotation·π/180.
    Affine affine(Size layerSize) const;

    // All seven keys always written / all seven required (DecodeError otherwise).
    Json toJson() const;
    static Transform fromJson(const Json& value);
    // The same, listing in `report` the keys of `value` it does not read (under `path`, where the value
    // sits); only once the value reads.
    static Transform fromJson(const Json& value, DecodeReport& report, const std::string& path);

    friend bool operator==(const Transform&, const Transform&) = default;
};

// One step of a path layer's outline.
struct PathCommand {
    enum class Kind { moveTo, lineTo, curveTo, close };

    Kind kind = Kind::close;
    Point point; // moveTo / lineTo: the point; curveTo: `end`
    Point c1;    // curveTo only
    Point c2;    // curveTo only

    static PathCommand moveTo(Point p) { return {Kind::moveTo, p, {}, {}}; }
    static PathCommand lineTo(Point p) { return {Kind::lineTo, p, {}, {}}; }
    static PathCommand curveTo(Point c1, Point c2, Point end) { return {Kind::curveTo, end, c1, c2}; }
    static PathCommand close() { return {Kind::close, {}, {}, {}}; }

    Point end() const { return point; }

    // {"moveTo": {"_0": [x, y]}}, {"lineTo": {"_0": [x, y]}},
    // {"curveTo": {"c1": [x, y], "c2": [x, y], "end": [x, y]}}, {"close": {}}.
    Json toJson() const;
    // Throws DecodeError (kInvalidKeyCountMessage for a case-key count other than one).
    static PathCommand fromJson(const Json& value);
    // The same, listing in `report` the keys of `value` it does not read (under `path`, where the value
    // sits); only once the value reads.
    static PathCommand fromJson(const Json& value, DecodeReport& report, const std::string& path);

    // Compares the fields the case uses.
    friend bool operator==(const PathCommand& l, const PathCommand& r);
};

std::string_view caseName(PathCommand::Kind kind);

} // namespace knt

template <>
struct std::hash<knt::Transform> {
    std::size_t operator()(const knt::Transform& t) const noexcept;
};
