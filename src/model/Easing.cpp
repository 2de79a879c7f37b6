/*
 * Builds easing curves, maps progress through each kind's curve, and converts curves to and from
 * one-case JSON objects; it also compares and hashes them. apply() dispatches on the kind, and
 * spring and cubic use the helpers here, which read only that kind's payload fields. The reporting
 * fromJson first decodes through the plain one, then lists the keys it left unread. Equality and
 * the hash look at payload fields only for spring and cubic, so two curves of another kind match
 * whatever their payload fields hold.
 */
#include "model/Easing.h"

#include "model/Uuid.h"

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

// exp with its argument capped so that the result stays finite (e^700 ≈ 1e304).
double cappedExp(double x)
{
    // A NaN exponent gives 1 rather than carrying NaN into the result.
    if (std::isnan(x))
        return 1.0;
    // Only large positive exponents are capped; large negative ones underflow to 0.
    return std::exp(std::min(x, 700.0));
}

double springApply(double k, double c, double p)
{
    // Non-finite parameters make the spring behave as linear.
    if (!std::isfinite(k) || !std::isfinite(c))
        return p;
    const double T = 4.0 * p;
    // p = 0 gives exactly 0. An infinite p gives 1, while a NaN p comes back as NaN.
    if (T == 0)
        return 0.0;
    if (!std::isfinite(T))
        return std::isnan(T) ? T : 1.0;
    // Example: k = 100 and c = 10 give α = 5 and D = 75. At p = 0.25 (T = 1) that is 1 −
    // e^−5·cos(8.66), about 1.005.
    const double alpha = c / 2.0;       // ζ·ω
    const double D = k - alpha * alpha; // ω²(1 − ζ²)
    double r;
    if (D >= 0) {
        // The under-damped spring: 1 − e^(−ζωT)·cos(ω√(1 − ζ²)·T).
        r = 1.0 - cappedExp(-alpha * T) * std::cos(std::sqrt(D) * T);
    } else {
        // Over-damped (and stiffness ≤ 0): cos(iβT) = cosh(βT), β = √(−D).
        // e^(−αT)·cosh(βT) = ½(e^((β−α)T) + e^((−β−α)T)); β − α computed without cancellation.
        const double beta = std::sqrt(-D);
        // Since β² − α² = −k, the difference β − α equals −k/(β + α); this keeps its digits when k
        // is tiny beside α². Example: k = 1, c = 10 give about −0.101. When α ≤ 0 the plain
        // difference is really a sum and loses nothing.
        const double betaMinusAlpha = alpha > 0 ? (-k) / (beta + alpha) : beta - alpha;
        const double betaPlusAlpha = beta + alpha;
        r = 1.0 - 0.5 * (cappedExp(betaMinusAlpha * T) + cappedExp(-betaPlusAlpha * T));
    }
    // Any result that is still not finite becomes 1.
    return std::isfinite(r) ? r : 1.0;
}

// Solves X(t) = p by Newton's method, starting from t = p, for at most four steps, then returns Y
// at that t; t is not clamped.
double cubicApply(double x1, double y1, double x2, double y2, double p)
{
    auto X = [&](double t) { return 3 * (1 - t) * (1 - t) * t * x1 + 3 * (1 - t) * t * t * x2 + t * t * t; };
    auto dX = [&](double t) { return 3 * (1 - t) * (1 - t) * x1 + 6 * (1 - t) * t * (x2 - x1) + 3 * t * t * (1 - x2); };
    auto Y = [&](double t) { return 3 * (1 - t) * (1 - t) * t * y1 + 3 * (1 - t) * t * t * y2 + t * t * t; };
    double t = p;
    for (int i = 0; i < 4; ++i) {
        const double d = dX(t);
        // A nearly flat slope stops the iteration instead of dividing by almost nothing.
        if (std::fabs(d) < 0.000001)
            break;
        t = t - (X(t) - p) / d;
    }
    return Y(t);
}

} // namespace

Easing Easing::spring(double stiffness, double damping)
{
    Easing e{Kind::spring};
    e.stiffness = stiffness;
    e.damping = damping;
    return e;
}

Easing Easing::cubic(double x1, double y1, double x2, double y2)
{
    Easing e{Kind::cubic};
    e.x1 = x1;
    e.y1 = y1;
    e.x2 = x2;
    e.y2 = y2;
    return e;
}

// Example for easeInOut at p = 0.75: 1 − 0.5·0.5² = 0.875. A value outside the enumeration falls
// through to p.
double Easing::apply(double p) const
{
    switch (kind) {
    case Kind::linear:
        return p;
    case Kind::easeIn:
        return p * p;
    case Kind::easeOut:
        return 1 - (1 - p) * (1 - p);
    case Kind::easeInOut:
        if (p < 0.5)
            return 2 * p * p;
        return 1 - 0.5 * (2 - 2 * p) * (2 - 2 * p);
    case Kind::spring:
        return springApply(stiffness, damping, p);
    case Kind::cubic:
        return cubicApply(x1, y1, x2, y2, p);
    }
    return p;
}

std::string_view caseName(Easing::Kind kind)
{
    switch (kind) {
    case Easing::Kind::linear:
        return "linear";
    case Easing::Kind::easeIn:
        return "easeIn";
    case Easing::Kind::easeOut:
        return "easeOut";
    case Easing::Kind::easeInOut:
        return "easeInOut";
    case Easing::Kind::spring:
        return "spring";
    case Easing::Kind::cubic:
        return "cubic";
    }
    // A value outside the enumeration is named easeInOut.
    return "easeInOut";
}

Json Easing::toJson() const
{
    switch (kind) {
    case Kind::spring:
        return oneCase("spring", Json{{"stiffness", jsonNumber(stiffness)}, {"damping", jsonNumber(damping)}});
    case Kind::cubic:
        return oneCase(
            "cubic",
            Json{{"x1", jsonNumber(x1)}, {"y1", jsonNumber(y1)}, {"x2", jsonNumber(x2)}, {"y2", jsonNumber(y2)}});
    default:
        return oneCase(caseName(kind));
    }
}

Easing Easing::fromJson(const Json& value)
{
    static constexpr std::string_view cases[] = {"linear", "easeIn", "easeOut", "easeInOut", "spring", "cubic"};
    const OneCase oc = readOneCase(value, cases);
    if (oc.name == "linear")
        return linear();
    if (oc.name == "easeIn")
        return easeIn();
    if (oc.name == "easeOut")
        return easeOut();
    if (oc.name == "easeInOut")
        return easeInOut();
    if (oc.name == "spring")
        return spring(requireNumber(oc.payload, "stiffness"), requireNumber(oc.payload, "damping"));
    return cubic(requireNumber(oc.payload, "x1"), requireNumber(oc.payload, "y1"), requireNumber(oc.payload, "x2"),
                 requireNumber(oc.payload, "y2"));
}

Easing Easing::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    // Decoding first means a bad value throws before anything is reported.
    const Easing e = fromJson(value);
    const std::string_view name = caseName(e.kind);
    reportKeysBesideCase(value, name, report, path);
    static const KnownKeys kSpring{"stiffness", "damping"};
    static const KnownKeys kCubic{"x1", "y1", "x2", "y2"};
    static const KnownKeys kNone(std::initializer_list<std::string_view>{});
    // The payload is checked against the keys its kind reads; kinds without a payload accept none.
    const KnownKeys& payload = e.kind == Kind::spring ? kSpring : e.kind == Kind::cubic ? kCubic : kNone;
    reportUnknownKeys(*findKey(value, name), payload, report, childPath(path, name));
    return e;
}

// Exact comparison, so a payload holding NaN never equals itself.
bool operator==(const Easing& l, const Easing& r)
{
    if (l.kind != r.kind)
        return false;
    switch (l.kind) {
    case Easing::Kind::spring:
        return l.stiffness == r.stiffness && l.damping == r.damping;
    case Easing::Kind::cubic:
        return l.x1 == r.x1 && l.y1 == r.y1 && l.x2 == r.x2 && l.y2 == r.y2;
    default:
        return true;
    }
}

} // namespace knt

std::size_t std::hash<knt::Easing>::operator()(const knt::Easing& e) const noexcept
{
    // Mixes in the payload only for the kinds that compare it, which keeps the hash in step with
    // operator==.
    std::size_t h = static_cast<std::size_t>(e.kind);
    if (e.kind == knt::Easing::Kind::spring) {
        knt::hashCombine(h, knt::hashDouble(e.stiffness));
        knt::hashCombine(h, knt::hashDouble(e.damping));
    } else if (e.kind == knt::Easing::Kind::cubic) {
        for (double v : {e.x1, e.y1, e.x2, e.y2})
            knt::hashCombine(h, knt::hashDouble(v));
    }
    return h;
}
