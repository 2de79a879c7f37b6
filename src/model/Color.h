#pragma once

// ColorRGBA, the one colour value of the model.

#include "model/Json.h"

#include <cstddef>
#include <functional>

namespace knt {

// sRGB red, green, blue, alpha, nominally 0…1, never clamped.
struct ColorRGBA {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static constexpr ColorRGBA clear() { return {0, 0, 0, 0}; }
    static constexpr ColorRGBA black() { return {0, 0, 0, 1}; }
    static constexpr ColorRGBA white() { return {1, 1, 1, 1}; }

    // {"r", "g", "b", "a"}: all written (EncodeError when not finite), all required on read
    // (DecodeError otherwise); values taken as they are.
    Json toJson() const;
    static ColorRGBA fromJson(const Json& value);
    // The same, listing in `report` the keys of `value` it does not read (under `path`, where the value
    // sits); only once the value reads.
    static ColorRGBA fromJson(const Json& value, DecodeReport& report, const std::string& path);

    friend bool operator==(const ColorRGBA&, const ColorRGBA&) = default;
};

} // namespace knt

// Combines r, g, b, a in this order; 0 and -0 hash alike.
template <>
struct std::hash<knt::ColorRGBA> {
    std::size_t operator()(const knt::ColorRGBA& c) const noexcept;
};
