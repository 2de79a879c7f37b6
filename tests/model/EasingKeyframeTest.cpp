// Easing curves and keyframes.

#include "model/Easing.h"
#include "model/Keyframe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace knt;

namespace {

// Independent reference for spring(k, c): the spring curve is 1 − u(T), T = 4p, where u solves
// u'' + c·u' + k·u = 0 with u(0) = 1, u'(0) = −c/2 (e^(−cT/2)·cos(√(k − c²/4)·T) and its
// continuation). Integrated with classical RK4, without calling the code under test.
double springByOde(double k, double c, double p)
{
    // T = 4p maps progress 0 to 1 onto time 0 to 4.
    const double T = 4 * p;
    const int steps = 20000;
    // With p = 0, h is zero, u stays 1 and the result is 0.
    const double h = T / steps;
    double u = 1, v = -c / 2;
    // Acceleration from the equation: u'' = −c·u' − k·u.
    auto acc = [&](double uu, double vv) { return -c * vv - k * uu; };
    for (int i = 0; i < steps; ++i) {
        // The four classical RK4 stages for the pair (u, v = u').
        const double k1u = v, k1v = acc(u, v);
        const double k2u = v + h / 2 * k1v, k2v = acc(u + h / 2 * k1u, v + h / 2 * k1v);
        const double k3u = v + h / 2 * k2v, k3v = acc(u + h / 2 * k2u, v + h / 2 * k2v);
        const double k4u = v + h * k3v, k4v = acc(u + h * k3u, v + h * k3v);
        u += h / 6 * (k1u + 2 * k2u + 2 * k3u + k4u);
        v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
    }
    return 1 - u;
}

// Independent reference for cubic: solve X(t) = p by bisection on [0, 1] (X is monotone for control
// x values in 0…1), then Y(t).
double cubicByBisection(double x1, double y1, double x2, double y2, double p)
{
    // One component of a cubic Bezier with endpoints 0 and 1 and control values a and b.
    auto bez = [](double a, double b, double t) {
        return 3 * (1 - t) * (1 - t) * t * a + 3 * (1 - t) * t * t * b + t * t * t;
    };
    double lo = 0, hi = 1;
    // 200 halvings are more than a double can resolve, so the bracket closes on the t where X(t) =
    // p.
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (bez(x1, x2, mid) < p ? lo : hi) = mid;
    }
    return bez(y1, y2, (lo + hi) / 2);
}

} // namespace

TEST(Easing, FixedCurvesTable)
{
    struct Row {
        Easing e;
        double p;
        double expected;
    };
    // Consistent with p² for easeIn at 0.5 → 0.25, and with 2p² for easeInOut at 0.25 → 0.125.
    // Linear passes 1.5 through unclamped.
    const Row rows[] = {
        {Easing::easeInOut(), 0.25, 0.125}, {Easing::easeInOut(), 0.5, 0.5}, {Easing::easeInOut(), 0.75, 0.875},
        {Easing::easeInOut(), 0, 0},        {Easing::easeInOut(), 1, 1},     {Easing::linear(), 0.3, 0.3},
        {Easing::easeIn(), 0.5, 0.25},      {Easing::easeIn(), 1, 1},        {Easing::easeOut(), 0.5, 0.75},
        {Easing::easeOut(), 1, 1},          {Easing::linear(), 1.5, 1.5},    {Easing::easeIn(), 0, 0},
    };
    for (const auto& r : rows)
        EXPECT_NEAR(r.e.apply(r.p), r.expected, 1e-12) << caseName(r.e.kind) << " p=" << r.p;
}

TEST(Easing, CubicAgainstBisection)
{
    // The (0.42, 0, 0.58, 1) curve is symmetric about its middle, so 0.5 maps to 0.5, and the
    // values at 0.25 and 0.75 sum to 1.
    const Easing e = Easing::cubic(0.42, 0, 0.58, 1);
    for (double p : {0.0, 0.05, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9, 1.0})
        EXPECT_NEAR(e.apply(p), cubicByBisection(0.42, 0, 0.58, 1, p), 1e-6) << p;
    EXPECT_NEAR(e.apply(0.5), 0.5, 1e-12);
    EXPECT_NEAR(e.apply(0.25), 0.1292, 5e-5);
    EXPECT_NEAR(e.apply(0.75), 0.8708, 5e-5);
    for (auto c : {Easing::cubic(0.25, 0.1, 0.25, 1), Easing::cubic(0.42, 0, 1, 1), Easing::cubic(0, 0, 0.58, 1)})
        for (double p : {0.2, 0.5, 0.8})
            EXPECT_NEAR(c.apply(p), cubicByBisection(c.x1, c.y1, c.x2, c.y2, p), 1e-6) << c.x1 << " " << p;
    // x1 = 0: the derivative vanishes at p = 0, the solve stops at t = 0.
    EXPECT_EQ(Easing::cubic(0, 0.5, 0.5, 1).apply(0), 0);
    EXPECT_NEAR(e.apply(1), 1, 1e-12);
}

TEST(Easing, SpringPartValues)
{
    // Stiffness 100 with damping 10 overshoots to about 1.128 at p = 0.1 and is within about 2e-9
    // of 1 by p = 1.
    const Easing s = Easing::spring(100, 10);
    EXPECT_NEAR(s.apply(0.1), 1.1284, 5e-5);
    EXPECT_NEAR(s.apply(0.25), 1.0049, 5e-5);
    EXPECT_NEAR(s.apply(1), 1.000000002, 1e-9);
    EXPECT_EQ(s.apply(0), 0);
    // Stiffness 10 with damping 1 still reads 0.8651 at p = 1, far from settled.
    EXPECT_NEAR(Easing::spring(10, 1).apply(1), 0.8651, 5e-5);
    // Critically damped: 1 − e^(−8p).
    EXPECT_NEAR(Easing::spring(4, 4).apply(0.5), 1 - std::exp(-4.0), 1e-12);
    // k = 4 and c = 4 give c²/4 = k; at p = 0.5 the curve is 1 − e^(−4) ≈ 0.9817.
    EXPECT_NEAR(Easing::spring(4, 4).apply(0.5), 0.9817, 5e-5);
}

TEST(Easing, SpringMatchesOdeAcrossRegimes)
{
    // Under-, critically and over-damped, undamped, negative damping, zero and negative stiffness.
    const double stiffness[] = {100, 10, 4, 1, 0.25, 0.01, 0, -1};
    const double damping[] = {0, 0.5, 1, 4, 10, 20, 50, -0.5};
    for (double k : stiffness)
        for (double c : damping)
            for (double p : {0.0, 0.05, 0.1, 0.25, 0.5, 0.75, 1.0}) {
                const double expected = springByOde(k, c, p);
                const double actual = Easing::spring(k, c).apply(p);
                // ASSERT stops at the first value that is not finite instead of reporting every
                // later one.
                ASSERT_TRUE(std::isfinite(actual)) << k << " " << c << " " << p;
                EXPECT_NEAR(actual, expected, 1e-6 * std::max(1.0, std::fabs(expected)))
                    << "k=" << k << " c=" << c << " p=" << p;
            }
}

TEST(Easing, SpringIsFiniteForEveryParameter)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double big = std::numeric_limits<double>::max();
    // Extremes including ±max double and 1e-300; p also goes negative and far past 1.
    const double values[] = {-big, -1e300, -1e12, -100, -1, -1e-300, 0, 1e-300, 1e-6, 1, 4, 100, 1e6, 1e12, 1e300, big};
    for (double k : values)
        for (double c : values)
            for (double p : {0.0, 1e-9, 0.1, 0.5, 1.0, -1.0, 2.0, 1e6, 1e300})
                ASSERT_TRUE(std::isfinite(Easing::spring(k, c).apply(p))) << "k=" << k << " c=" << c << " p=" << p;
    // Infinite or NaN stiffness, and below infinite or NaN damping, must still give finite values.
    for (double k : {inf, -inf, std::nan("")})
        for (double p : {0.0, 0.5, 1.0})
            EXPECT_TRUE(std::isfinite(Easing::spring(k, 1).apply(p)));
    for (double c : {inf, -inf, std::nan("")})
        EXPECT_TRUE(std::isfinite(Easing::spring(4, c).apply(0.5)));
    // Every spring starts at 0.
    for (double k : values)
        for (double c : values)
            EXPECT_EQ(Easing::spring(k, c).apply(0), 0);
    // Continuous across critical damping.
    EXPECT_NEAR(Easing::spring(4, 4 + 1e-9).apply(0.3), Easing::spring(4, 4).apply(0.3), 1e-8);
    EXPECT_NEAR(Easing::spring(4, 4 - 1e-9).apply(0.3), Easing::spring(4, 4).apply(0.3), 1e-8);
}

TEST(Easing, JsonForms)
{
    // Each case encodes as an object with one key, named for the case and holding the case's
    // fields.
    EXPECT_EQ(Easing::linear().toJson(), Json::parse(R"({"linear": {}})"));
    EXPECT_EQ(Easing::easeInOut().toJson(), Json::parse(R"({"easeInOut": {}})"));
    EXPECT_EQ(Easing::spring(100, 10).toJson(), Json::parse(R"({"spring": {"stiffness": 100, "damping": 10}})"));
    EXPECT_EQ(Easing::cubic(0.42, 0, 0.58, 1).toJson(),
              Json::parse(R"({"cubic": {"x1": 0.42, "y1": 0, "x2": 0.58, "y2": 1}})"));
    for (const auto& e : {Easing::linear(), Easing::easeIn(), Easing::easeOut(), Easing::easeInOut(),
                          Easing::spring(50, 3.5), Easing::cubic(0.1, 0.2, 0.3, 0.4)})
        EXPECT_EQ(Easing::fromJson(Json::parse(dumpSorted(e.toJson()))), e);
    // A NaN parameter cannot be written, so encoding throws.
    EXPECT_THROW(Easing::spring(std::nan(""), 1).toJson(), EncodeError);
}

TEST(Easing, ReadingRules)
{
    // A spring or cubic with a missing field throws.
    EXPECT_THROW(Easing::fromJson(Json::parse(R"({"spring": {}})")), DecodeError);
    EXPECT_THROW(Easing::fromJson(Json::parse(R"({"spring": {"stiffness": 1}})")), DecodeError);
    EXPECT_THROW(Easing::fromJson(Json::parse(R"({"cubic": {"x1": 0, "y1": 0, "x2": 1}})")), DecodeError);
    EXPECT_EQ(Easing::fromJson(Json::parse(R"({"linear": {}})")), Easing::linear());
    // Unknown fields in the payload and unknown keys beside one valid case are ignored.
    EXPECT_EQ(Easing::fromJson(Json::parse(R"({"linear": {"junk": 1}})")), Easing::linear());
    EXPECT_EQ(Easing::fromJson(Json::parse(R"({"linear": {}, "other": 1})")), Easing::linear());
    // A null payload is rejected even though linear needs no fields.
    EXPECT_THROW(Easing::fromJson(Json::parse(R"({"linear": null})")), DecodeError);
    // Two case keys, no keys, or only an unknown name all fail with the same key-count message.
    for (const char* text : {R"({"linear": {}, "easeIn": {}})", R"({})", R"({"bouncy": {}})"}) {
        try {
            Easing::fromJson(Json::parse(text));
            ADD_FAILURE() << text;
        } catch (const DecodeError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.") << text;
        }
    }
}

TEST(Easing, EqualityAndHashByCaseAndPayload)
{
    EXPECT_EQ(Easing::spring(1, 2), Easing::spring(1, 2));
    EXPECT_NE(Easing::spring(1, 2), Easing::spring(1, 3));
    EXPECT_NE(Easing::linear(), Easing::easeIn());
    Easing a = Easing::linear();
    // A field the linear case does not use changes neither equality nor the hash.
    a.stiffness = 5; // unused payload does not count
    EXPECT_EQ(a, Easing::linear());
    EXPECT_EQ(std::hash<Easing>{}(a), std::hash<Easing>{}(Easing::linear()));
}

TEST(KeyValue, EveryCaseRoundTrips)
{
    // Listed in Kind order, so index i equals the kind's number.
    const KeyValue values[] = {KeyValue::number(0.5),
                               KeyValue::color({1, 0.5, 0, 1}),
                               KeyValue::point({3, 4}),
                               KeyValue::size({10, 20}),
                               KeyValue::shadow(ShadowPreset::high),
                               KeyValue::cursor(CursorVariant::ibeam),
                               KeyValue::fontName("Helvetica Neue")};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const KeyValue& v = values[i];
        EXPECT_EQ(static_cast<std::size_t>(v.kind()), i);
        const Json j = v.toJson();
        // Each value encodes as one key named for its case, with the payload under "_0".
        ASSERT_EQ(j.size(), 1u);
        EXPECT_EQ(j.begin().key(), caseName(v.kind()));
        EXPECT_TRUE(j.begin().value().contains("_0"));
        EXPECT_EQ(KeyValue::fromJson(Json::parse(dumpSorted(j))), v);
    }
    EXPECT_EQ(KeyValue::number(2).toJson(), Json::parse(R"({"number": {"_0": 2}})"));
    EXPECT_EQ(KeyValue::shadow(ShadowPreset::low).toJson(), Json::parse(R"({"shadow": {"_0": "low"}})"));
    EXPECT_EQ(KeyValue::point({1, 2}).toJson(), Json::parse(R"({"point": {"_0": [1, 2]}})"));
}

TEST(KeyValue, ReadingRules)
{
    // Two case keys, none, or only an unknown key throw the key-count error; one valid case beside
    // an unknown key is read, as the next check shows.
    for (const char* text :
         {R"({"number": {"_0": 1}, "color": {"_0": {"r": 0, "g": 0, "b": 0, "a": 1}}})", R"({})", R"({"note": 1})"}) {
        try {
            KeyValue::fromJson(Json::parse(text));
            ADD_FAILURE() << text;
        } catch (const DecodeError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.") << text;
        }
    }
    EXPECT_EQ(KeyValue::fromJson(Json::parse(R"({"number": {"_0": 1}, "note": 1})")), KeyValue::number(1));
    // Wrong payload types, a missing "_0", unknown shadow or cursor names, a one-element point and
    // a color missing a channel all throw.
    for (const char* bad :
         {R"({"number": {"_0": "1"}})", R"({"number": {}})", R"({"number": 1})", R"({"shadow": {"_0": "huge"}})",
          R"({"cursor": {"_0": "Arrow"}})", R"({"point": {"_0": [1]}})", R"({"fontName": {"_0": 3}})",
          R"({"color": {"_0": {"r": 0, "g": 0, "b": 0}}})"})
        EXPECT_THROW(KeyValue::fromJson(Json::parse(bad)), DecodeError) << bad;
}

TEST(Keyframe, ValueKindsOfProperties)
{
    EXPECT_EQ(valueKindFor(AnimatableProperty::fill), KeyValue::Kind::color);
    EXPECT_EQ(valueKindFor(AnimatableProperty::textColor), KeyValue::Kind::color);
    EXPECT_EQ(valueKindFor(AnimatableProperty::shadow), KeyValue::Kind::shadow);
    EXPECT_EQ(valueKindFor(AnimatableProperty::cursorVariant), KeyValue::Kind::cursor);
    EXPECT_EQ(valueKindFor(AnimatableProperty::fontName), KeyValue::Kind::fontName);
    // Fifteen properties take number values.
    int numbers = 0;
    for (auto p : allCases<AnimatableProperty>())
        numbers += valueKindFor(p) == KeyValue::Kind::number;
    EXPECT_EQ(numbers, 15);
}

TEST(Keyframe, DefaultsOnMissingOrUnreadableOptionalKeys)
{
    const Json minimal = Json::parse(R"({"property": "opacity", "time": 1.5, "value": {"number": {"_0": 0.5}}})");
    const Keyframe a = Keyframe::fromJson(minimal);
    const Keyframe b = Keyframe::fromJson(minimal);
    // Without an id in the input each read makes a fresh one, so two reads differ.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.property, AnimatableProperty::opacity);
    EXPECT_EQ(a.time, 1.5);
    EXPECT_EQ(a.value, KeyValue::number(0.5));
    // A missing easing falls back to easeInOut and a missing wait to 0.
    EXPECT_EQ(a.easing, Easing::easeInOut());
    EXPECT_EQ(a.wait, 0);

    Json unreadable = minimal;
    unreadable["id"] = "not-a-uuid";
    unreadable["easing"] = Json::parse(R"({"wobble": {}})");
    unreadable["wait"] = "2";
    DecodeReport report;
    // Unreadable optional keys fall back to their defaults (a new id, easeInOut, 0) and each adds
    // one issue, reported in the order id, easing, wait, under the given path prefix.
    const Keyframe c = Keyframe::fromJson(unreadable, report, "/keyframes/0");
    EXPECT_EQ(c.easing, Easing::easeInOut());
    EXPECT_EQ(c.wait, 0);
    EXPECT_FALSE(c.id.isNil());
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report.issues[0].path, "/keyframes/0/id");
    EXPECT_EQ(report.issues[1].path, "/keyframes/0/easing");
    EXPECT_EQ(report.issues[2].path, "/keyframes/0/wait");

    Json lower = minimal;
    lower["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    // A lowercase id is accepted and written back in uppercase.
    EXPECT_EQ(Keyframe::fromJson(lower).id.toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(Keyframe, RequiredKeys)
{
    const Json full = Json::parse(R"({"property": "x", "time": 1, "value": {"number": {"_0": 1}}})");
    // Removing any one of the three required keys makes the read throw.
    for (const char* key : {"property", "time", "value"}) {
        Json j = full;
        j.erase(key);
        EXPECT_THROW(Keyframe::fromJson(j), DecodeError) << key;
    }
    Json badProperty = full;
    // An unknown property name, a time given as a string, or input that is not an object all
    // throw.
    badProperty["property"] = "skew";
    EXPECT_THROW(Keyframe::fromJson(badProperty), DecodeError);
    Json badTime = full;
    badTime["time"] = "1";
    EXPECT_THROW(Keyframe::fromJson(badTime), DecodeError);
    EXPECT_THROW(Keyframe::fromJson(Json::array()), DecodeError);
}

TEST(Keyframe, WritesAllSixKeysAndRoundTrips)
{
    // The constructor stores a number value for fill as given, without checking the kind against
    // the property.
    const Keyframe k(AnimatableProperty::fill, 2, KeyValue::number(3)); // mismatched case is kept
    const Json j = k.toJson();
    // All six keys are written even at their defaults: easing easeInOut and wait 0.
    EXPECT_EQ(j.size(), 6u);
    EXPECT_EQ(j.at("easing"), Json::parse(R"({"easeInOut": {}})"));
    EXPECT_EQ(j.at("wait"), 0);
    EXPECT_EQ(j.at("property"), "fill");
    EXPECT_EQ(j.at("id"), k.id.toString());
    const Keyframe back = Keyframe::fromJson(Json::parse(dumpSorted(j)));
    EXPECT_EQ(back, k);
    EXPECT_EQ(std::hash<Keyframe>{}(back), std::hash<Keyframe>{}(k));

    // A spring easing and a nonzero wait also survive a round trip.
    const Keyframe s(AnimatableProperty::x, 0.25, KeyValue::number(10), Easing::spring(100, 10), 0.5);
    EXPECT_EQ(Keyframe::fromJson(s.toJson()), s);
    Keyframe bad = s;
    // A NaN time cannot be encoded.
    bad.time = std::nan("");
    EXPECT_THROW(bad.toJson(), EncodeError);
}
