#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace knt {

// A 128-bit UUID. Written as 36 upper-case characters ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
// parsed from that form in either letter case.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // A new random (version 4) UUID.
    static Uuid random();
    // The canonical upper-case form, 36 characters with hyphens at 8, 13, 18 and 23.
    std::string toString() const;
    // Exactly the canonical layout, hex digits of either case; anything else gives nullopt.
    static std::optional<Uuid> parse(std::string_view text);

    bool isNil() const;

    // Two 8-byte compares, not a call to memcmp: ids are compared in the inner loops of every
    // lookup over the layers.
    friend bool operator==(const Uuid& a, const Uuid& b) noexcept
    {
        std::uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a.bytes.data(), 8);
        std::memcpy(&a1, a.bytes.data() + 8, 8);
        std::memcpy(&b0, b.bytes.data(), 8);
        std::memcpy(&b1, b.bytes.data() + 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    friend std::strong_ordering operator<=>(const Uuid&, const Uuid&) = default;
};

// Hashing helpers shared by the model's std::hash specialisations.
inline void hashCombine(std::size_t& seed, std::size_t value) noexcept
{
    seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}
// 0 and -0 hash alike.
inline std::size_t hashDouble(double value) noexcept
{
    return std::hash<double>{}(value == 0 ? 0.0 : value);
}

} // namespace knt

template <>
struct std::hash<knt::Uuid> {
    std::size_t operator()(const knt::Uuid& u) const noexcept;
};
