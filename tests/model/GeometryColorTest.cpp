// Transform, its affine mapping and path commands; colours.

#include "model/Color.h"
#include "model/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

using namespace knt;

namespace {

// Compares each coordinate with an absolute tolerance, since trigonometry at 90 and 180 degrees
// leaves tiny residues where the expected value is exact.
void expectNear(Point actual, Point expected, double tol = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
}

// The layer transform in closed form: (x, y) + a + R(θ)·S·(p − a), written out independently of Affine.
Point closedForm(const Transform& t, Size s, Point p)
{
    // The anchor fractions scaled by the box size give the pivot in points, e.g. 0.5 × 40 and 0.5
    // × 20 give (20, 10).
    const double ax = s.width * t.anchorX, ay = s.height * t.anchorY;
    const double th = t.rotation * 3.141592653589793 / 180.0;
    const double qx = (p.x - ax) * t.scaleX, qy = (p.y - ay) * t.scaleY;
    // Example for the first table row: p − a = (−20, −10), θ = 90° gives the rotated (10, −20),
    // and adding (100, 50) + (20, 10) gives (130, 40).
    return {t.x + ax + std::cos(th) * qx - std::sin(th) * qy, t.y + ay + std::sin(th) * qx + std::cos(th) * qy};
}

} // namespace

TEST(Transform, NeutralIsIdentity)
{
    EXPECT_EQ(Transform(), Transform::identity());
    const Transform t;
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.scaleX, 1);
    EXPECT_EQ(t.anchorX, 0.5);
    // The default anchor is the centre, so a default transform rotates and scales about the middle
    // of the box.
    EXPECT_EQ(t.anchorY, 0.5);
    // With no rotation and unit scale, the anchor offsets cancel, so the affine is identity for
    // any size, including 0 × 0 and very large boxes.
    for (Size s : {Size{0, 0}, Size{40, 20}, Size{1e6, 3}})
        EXPECT_TRUE(t.affine(s).isIdentity());
}

struct AffineRow {
    Transform t;
    Size size;
    Point in;
    Point out;
};

TEST(Transform, AffineMappingTable)
{
    // Transforms are written as {x, y, rotation, scaleX, scaleY, anchorX, anchorY}; for the
    // centre-anchored scale row the pivot is (5, 5), and (10, 10) maps to 5 + 2 × 5 = 15 on each
    // axis.
    const AffineRow rows[] = {
        // x 100, y 50, rotation 90 on a 40 × 20 box, anchor at the centre.
        {{100, 50, 90, 1, 1, 0.5, 0.5}, {40, 20}, {0, 0}, {130, 40}},
        {{100, 50, 90, 1, 1, 0.5, 0.5}, {40, 20}, {20, 10}, {120, 60}},
        {{100, 50, 90, 1, 1, 0.5, 0.5}, {40, 20}, {40, 0}, {130, 80}},
        {{100, 50, 90, 1, 1, 0.5, 0.5}, {40, 20}, {40, 20}, {110, 80}},
        {{100, 50, 90, 1, 1, 0.5, 0.5}, {40, 20}, {0, 20}, {110, 40}},
        // Scale 2 about the top-left anchor, then about the centre.
        {{0, 0, 0, 2, 2, 0, 0}, {10, 10}, {10, 10}, {20, 20}},
        {{0, 0, 0, 2, 2, 0.5, 0.5}, {10, 10}, {10, 10}, {15, 15}},
        // Rotation 0, scale 1: (x, y) is the top-left corner.
        {{7, -3, 0, 1, 1, 0.5, 0.5}, {40, 20}, {0, 0}, {7, -3}},
        // Rotation 180 about the bottom-right anchor.
        {{0, 0, 180, 1, 1, 1, 1}, {10, 20}, {0, 0}, {20, 40}},
    };
    for (const auto& r : rows) {
        // Each row is checked through Affine and through the independent closed form, so a mistake
        // in Affine shows as a failure of the first call only.
        expectNear(r.t.affine(r.size).map(r.in), r.out);
        expectNear(closedForm(r.t, r.size, r.in), r.out);
    }
}

TEST(Transform, AffineMatchesClosedFormForMixedTransforms)
{
    // A non-right angle, unequal scales and an off-centre anchor catch errors in the order of
    // scale and rotation that the symmetric rows would hide.
    const Transform t{12.5, -4, 33, 1.5, 0.75, 0.2, 0.9};
    const Size s{64, 48};
    const Affine m = t.affine(s);
    for (Point p : {Point{0, 0}, Point{64, 0}, Point{0, 48}, Point{64, 48}, Point{13, 29}})
        expectNear(m.map(p), closedForm(t, s, p));
    // Anchor stays put.
    expectNear(m.map({s.width * t.anchorX, s.height * t.anchorY}),
               {t.x + s.width * t.anchorX, t.y + s.height * t.anchorY});
    // Inverse maps back.
    auto inv = m.inverted();
    // inverted returns an empty result for a singular matrix, such as a zero x-scale.
    ASSERT_TRUE(inv);
    expectNear(inv->map(m.map({13, 29})), {13, 29});
    EXPECT_FALSE(Affine::makeScale(0, 1).inverted());
}

// translated applies the translation before the existing transform: (0, 0) moves to (1, 1) and is
// then scaled to (2, 3).
TEST(Affine, BuildersFollowCoreGraphics)
{
    // CGAffineTransformTranslate(CGAffineTransformMakeScale(2, 3), 1, 1) maps (0, 0) to (2, 3).
    expectNear(Affine::makeScale(2, 3).translated(1, 1).map({0, 0}), {2, 3});
    // then(): first this, then next.
    expectNear(Affine::makeScale(2, 3).then(Affine::makeTranslation(1, 1)).map({0, 0}), {1, 1});
    // A positive angle turns the x axis onto the y axis.
    expectNear(Affine::makeRotation(kPi / 2).map({1, 0}), {0, 1});
    // concat applies its first argument first: (0, 0) moves to (5, 0), and rotating that by a
    // quarter turn gives (0, 5).
    expectNear(concat(Affine::makeTranslation(5, 0), Affine::makeRotation(kPi / 2)).map({0, 0}), {0, 5});
    // mapVector ignores the translation part, so a direction vector is unchanged.
    expectNear(Affine::makeTranslation(3, 4).mapVector({1, 1}), {1, 1});
}

TEST(Transform, JsonRoundTripAndRequiredKeys)
{
    const Transform t{1, 2, 3, 4, 5, 0.25, 0.75};
    const Json j = t.toJson();
    // Exactly the seven fields are written, with no extra keys.
    EXPECT_EQ(j.size(), 7u);
    EXPECT_EQ(Transform::fromJson(j), t);
    for (const char* key : {"x", "y", "rotation", "scaleX", "scaleY", "anchorX", "anchorY"}) {
        Json missing = j;
        missing.erase(key);
        // Every key is required, and a string such as "1" is not converted to a number.
        EXPECT_THROW(Transform::fromJson(missing), DecodeError) << key;
        Json wrong = j;
        wrong[key] = "1";
        EXPECT_THROW(Transform::fromJson(wrong), DecodeError) << key;
    }
    // A JSON array is rejected in place of the object form.
    EXPECT_THROW(Transform::fromJson(Json::array()), DecodeError);
    Transform bad;
    bad.rotation = std::nan("");
    // Encoding can throw: a NaN field raises EncodeError instead of writing a value.
    EXPECT_THROW(bad.toJson(), EncodeError);
    // Values that compare equal must hash alike, which unordered containers rely on.
    EXPECT_EQ(std::hash<Transform>{}(Transform{}), std::hash<Transform>{}(Transform::identity()));
}

TEST(PathCommand, JsonForms)
{
    // A command is an object with one key naming the case; moveTo and lineTo hold their point
    // under "_0" as [x, y], curveTo names c1, c2 and end, and close holds an empty object.
    EXPECT_EQ(PathCommand::moveTo({1, 2}).toJson(), Json::parse(R"({"moveTo": {"_0": [1, 2]}})"));
    EXPECT_EQ(PathCommand::lineTo({3, 4.5}).toJson(), Json::parse(R"({"lineTo": {"_0": [3, 4.5]}})"));
    EXPECT_EQ(PathCommand::curveTo({0, 0}, {1, 1}, {2, 0}).toJson(),
              Json::parse(R"({"curveTo": {"c1": [0, 0], "c2": [1, 1], "end": [2, 0]}})"));
    EXPECT_EQ(PathCommand::close().toJson(), Json::parse(R"({"close": {}})"));
    for (const auto& c : {PathCommand::moveTo({1, 2}), PathCommand::lineTo({-3, 4}),
                          PathCommand::curveTo({0.5, 0}, {1, 1.5}, {2, 0}), PathCommand::close()})
        EXPECT_EQ(PathCommand::fromJson(c.toJson()), c);
}

TEST(PathCommand, ReadingRules)
{
    EXPECT_EQ(PathCommand::fromJson(Json::parse(R"({"close": {}})")), PathCommand::close());
    // Extra keys inside close's object are ignored, but null is not an object and throws.
    EXPECT_EQ(PathCommand::fromJson(Json::parse(R"({"close": {"x": 1}})")), PathCommand::close());
    EXPECT_THROW(PathCommand::fromJson(Json::parse(R"({"close": null})")), DecodeError);
    // An unrelated top-level key next to one command is ignored; two command keys or none throw
    // instead.
    EXPECT_EQ(PathCommand::fromJson(Json::parse(R"({"moveTo": {"_0": [1, 2]}, "note": "a"})")),
              PathCommand::moveTo({1, 2}));
    for (const char* text : {R"({"moveTo": {"_0": [1, 2]}, "lineTo": {"_0": [3, 4]}})", R"({})"}) {
        try {
            PathCommand::fromJson(Json::parse(text));
            ADD_FAILURE() << text;
        } catch (const DecodeError& e) {
            // The exact message text is part of what is checked.
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
        }
    }
    // Missing fields, a one-element point, a string coordinate and a lineTo without "_0" all
    // throw.
    EXPECT_THROW(PathCommand::fromJson(Json::parse(R"({"curveTo": {"c1": [0, 0], "c2": [1, 1]}})")), DecodeError);
    EXPECT_THROW(PathCommand::fromJson(Json::parse(R"({"moveTo": {"_0": [1]}})")), DecodeError);
    EXPECT_THROW(PathCommand::fromJson(Json::parse(R"({"moveTo": {"_0": [1, "2"]}})")), DecodeError);
    EXPECT_THROW(PathCommand::fromJson(Json::parse(R"({"lineTo": {}})")), DecodeError);
}

TEST(Geometry, PointSizeRectJson)
{
    // Point and Size are two-element arrays, and a Rect is written as two such pairs.
    EXPECT_EQ(toJson(Point{1, 2}), Json::parse("[1, 2]"));
    EXPECT_EQ(toJson(Size{200, 100}), Json::parse("[200, 100]"));
    EXPECT_EQ(toJson(Rect{0, 0, 1, 1}), Json::parse("[[0, 0], [1, 1]]"));
    EXPECT_EQ(rectFromJson(Json::parse("[[0.1, 0.2], [0.5, 0.6]]")), (Rect{0.1, 0.2, 0.5, 0.6}));
    // Only the exact array shapes are read: a three-element size, a keyed object and a flat
    // four-number rect all throw.
    EXPECT_THROW(sizeFromJson(Json::parse("[1, 2, 3]")), DecodeError);
    EXPECT_THROW(sizeFromJson(Json::parse(R"({"width": 1, "height": 2})")), DecodeError);
    EXPECT_THROW(rectFromJson(Json::parse("[0, 0, 1, 1]")), DecodeError);
}

TEST(ColorRGBA, ConstantsAndEquality)
{
    EXPECT_EQ((ColorRGBA{0, 0, 0, 0}), ColorRGBA::clear());
    EXPECT_EQ((ColorRGBA{0, 0, 0, 1}), ColorRGBA::black());
    EXPECT_EQ((ColorRGBA{1, 1, 1, 1}), ColorRGBA::white());
    EXPECT_NE(ColorRGBA::clear(), ColorRGBA::black());
    // −0.0 == 0.0, so the hash must treat both zeros alike to agree with equality.
    EXPECT_EQ(std::hash<ColorRGBA>{}(ColorRGBA{0, 0, 0, 0}), std::hash<ColorRGBA>{}(ColorRGBA{-0.0, 0, -0.0, 0}));
    std::unordered_set<ColorRGBA> set{ColorRGBA::clear(), ColorRGBA{0, 0, 0, 0}, ColorRGBA::white()};
    // clear() and {0, 0, 0, 0} are equal, so the set keeps two of the three values.
    EXPECT_EQ(set.size(), 2u);
}

TEST(ColorRGBA, JsonUnclampedAndRequired)
{
    // Components outside 0…1 are written and read unchanged, without clamping.
    const ColorRGBA c{1.5, -0.25, 0.5, 1};
    const Json j = c.toJson();
    EXPECT_EQ(j, Json::parse(R"({"r": 1.5, "g": -0.25, "b": 0.5, "a": 1})"));
    EXPECT_EQ(ColorRGBA::fromJson(j), c);
    // All four keys are required, alpha included; null and the array form both throw.
    EXPECT_THROW(ColorRGBA::fromJson(Json::parse(R"({"r": 1, "g": 1, "b": 1})")), DecodeError);
    EXPECT_THROW(ColorRGBA::fromJson(Json::parse(R"({"r": 1, "g": 1, "b": 1, "a": null})")), DecodeError);
    EXPECT_THROW(ColorRGBA::fromJson(Json::parse(R"([1, 1, 1, 1])")), DecodeError);
    // JSON cannot hold NaN or infinity, so encoding such a component throws EncodeError.
    EXPECT_THROW((ColorRGBA{std::nan(""), 0, 0, 1}.toJson()), EncodeError);
    EXPECT_THROW((ColorRGBA{0, std::numeric_limits<double>::infinity(), 0, 1}.toJson()), EncodeError);
}
