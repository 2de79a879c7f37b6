/*
 * Creates, formats, parses and hashes 128-bit UUIDs held as 16 bytes in reading order. random()
 * fills the bytes from a per-thread 64-bit Mersenne Twister and then stamps the version and
 * variant bits. toString() and parse() convert between those bytes and the 36-character hyphenated
 * form. The hash folds the same bytes back into two 64-bit words before mixing them.
 */
#include "model/Uuid.h"

#include "model/Text.h"

#include <random>

namespace knt {

namespace {

std::mt19937_64& generator()
{
    // One engine per thread, seeded once on first use from eight random_device draws, so threads
    // never share engine state and need no lock.
    thread_local std::mt19937_64 gen = [] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }();
    return gen;
}

constexpr bool isHyphenPosition(std::size_t i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid Uuid::random()
{
    Uuid u;
    auto& gen = generator();
    const std::uint64_t hi = gen();
    const std::uint64_t lo = gen();
    // Byte 0 takes the top eight bits of hi and byte 15 the bottom eight bits of lo, so the bytes
    // read as two big-endian words.
    for (int i = 0; i < 8; ++i) {
        u.bytes[i] = static_cast<std::uint8_t>(hi >> (56 - 8 * i));
        u.bytes[8 + i] = static_cast<std::uint8_t>(lo >> (56 - 8 * i));
    }
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40); // version 4
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return u;
}

std::string Uuid::toString() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // A hyphen before bytes 4, 6, 8 and 10 gives the 8-4-4-4-12 digit groups, which puts the
        // hyphens at characters 8, 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s.push_back('-');
        s.push_back(digits[bytes[i] >> 4]);
        s.push_back(digits[bytes[i] & 0x0F]);
    }
    return s;
}

std::optional<Uuid> Uuid::parse(std::string_view text)
{
    // Any other length fails before a single character is read.
    if (text.size() != 36)
        return std::nullopt;
    Uuid u;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexDigitValue(text[i]);
        // In a well-formed layout a digit pair never straddles a hyphen; the guard turns a
        // misplaced hyphen into a rejection, and a negative digit value rejects too.
        const int lo = isHyphenPosition(i + 1) ? -1 : hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        u.bytes[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return u;
}

bool Uuid::isNil() const
{
    for (auto b : bytes)
        if (b)
            return false;
    return true;
}

} // namespace knt

std::size_t std::hash<knt::Uuid>::operator()(const knt::Uuid& u) const noexcept
{
    std::uint64_t hi = 0, lo = 0;
    // Packs the bytes in the same big-endian order that random() wrote them, then mixes the two
    // words.
    for (int i = 0; i < 8; ++i) {
        hi = (hi << 8) | u.bytes[i];
        lo = (lo << 8) | u.bytes[8 + i];
    }
    // A mix of both halves (splitmix-style finaliser on the combination).
    std::uint64_t x = hi ^ (lo + 0x9E3779B97F4A7C15ull + (hi << 6) + (hi >> 2));
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return static_cast<std::size_t>(x);
}
