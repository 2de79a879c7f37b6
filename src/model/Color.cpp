/*
 * Writes a ColorRGBA as a JSON object of four numbers, reads it back, and hashes its components in
 * a fixed order.
 */
#include "model/Color.h"

#include "model/Uuid.h"

namespace knt {

Json ColorRGBA::toJson() const
{
    Json o = Json::object();
    o["r"] = jsonNumber(r);
    o["g"] = jsonNumber(g);
    o["b"] = jsonNumber(b);
    o["a"] = jsonNumber(a);
    return o;
}

ColorRGBA ColorRGBA::fromJson(const Json& value)
{
    readObject(value);
    ColorRGBA c;
    c.r = requireNumber(value, "r");
    c.g = requireNumber(value, "g");
    c.b = requireNumber(value, "b");
    c.a = requireNumber(value, "a");
    return c;
}

ColorRGBA ColorRGBA::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    // Reading throws before any report entry is made, so unknown keys are listed only for a colour
    // that actually decoded.
    const ColorRGBA c = fromJson(value);
    static const KnownKeys kKeys{"r", "g", "b", "a"};
    reportUnknownKeys(value, kKeys, report, path);
    return c;
}

} // namespace knt

std::size_t std::hash<knt::ColorRGBA>::operator()(const knt::ColorRGBA& c) const noexcept
{
    std::size_t h = 0;
    knt::hashCombine(h, knt::hashDouble(c.r));
    knt::hashCombine(h, knt::hashDouble(c.g));
    knt::hashCombine(h, knt::hashDouble(c.b));
    knt::hashCombine(h, knt::hashDouble(c.a));
    return h;
}
