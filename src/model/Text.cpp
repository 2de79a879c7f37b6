#include "model/Text.h"

#include <algorithm>
#include <iterator>

namespace knt {

namespace {

enum class Gcb {
    Other,
    CR,
    LF,
    Control,
    Extend, // also SpacingMark: neither breaks before itself
    ZWJ,
    RegionalIndicator,
    Prepend,
    L,
    V,
    T,
    LV,
    LVT,
};

struct Range {
    char32_t first;
    char32_t last;
};

// Combining marks, variation selectors, emoji modifiers, tag characters and
// the common spacing marks of Indic and South-East Asian scripts.
constexpr Range kExtend[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF},   {0x05C1, 0x05C2},
    {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0610, 0x061A},   {0x064B, 0x065F},   {0x0670, 0x0670},
    {0x06D6, 0x06DC},   {0x06DF, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x0711, 0x0711},
    {0x0730, 0x074A},   {0x07A6, 0x07B0},   {0x07EB, 0x07F3},   {0x0816, 0x0819},   {0x081B, 0x0823},
    {0x0825, 0x0827},   {0x0829, 0x082D},   {0x0859, 0x085B},   {0x0898, 0x089F},   {0x08CA, 0x08E1},
    {0x08E3, 0x0903},   {0x093A, 0x093C},   {0x093E, 0x094F},   {0x0951, 0x0957},   {0x0962, 0x0963},
    {0x0981, 0x0983},   {0x09BC, 0x09BC},   {0x09BE, 0x09CD},   {0x09D7, 0x09D7},   {0x09E2, 0x09E3},
    {0x0A01, 0x0A03},   {0x0A3C, 0x0A51},   {0x0A70, 0x0A71},   {0x0A75, 0x0A75},   {0x0A81, 0x0A83},
    {0x0ABC, 0x0ABC},   {0x0ABE, 0x0ACD},   {0x0AE2, 0x0AE3},   {0x0B01, 0x0B03},   {0x0B3C, 0x0B3C},
    {0x0B3E, 0x0B57},   {0x0B62, 0x0B63},   {0x0B82, 0x0B82},   {0x0BBE, 0x0BCD},   {0x0BD7, 0x0BD7},
    {0x0C00, 0x0C04},   {0x0C3C, 0x0C3C},   {0x0C3E, 0x0C56},   {0x0C62, 0x0C63},   {0x0C81, 0x0C83},
    {0x0CBC, 0x0CBC},   {0x0CBE, 0x0CD6},   {0x0CE2, 0x0CE3},   {0x0D00, 0x0D03},   {0x0D3B, 0x0D3C},
    {0x0D3E, 0x0D4D},   {0x0D57, 0x0D57},   {0x0D62, 0x0D63},   {0x0D81, 0x0D83},   {0x0DCA, 0x0DDF},
    {0x0DF2, 0x0DF3},   {0x0E31, 0x0E31},   {0x0E33, 0x0E3A},   {0x0E47, 0x0E4E},   {0x0EB1, 0x0EB1},
    {0x0EB3, 0x0EBC},   {0x0EC8, 0x0ECE},   {0x0F18, 0x0F19},   {0x0F35, 0x0F35},   {0x0F37, 0x0F37},
    {0x0F39, 0x0F39},   {0x0F3E, 0x0F3F},   {0x0F71, 0x0F84},   {0x0F86, 0x0F87},   {0x0F8D, 0x0FBC},
    {0x0FC6, 0x0FC6},   {0x102B, 0x103E},   {0x1056, 0x1059},   {0x105E, 0x1060},   {0x1071, 0x1074},
    {0x1082, 0x108D},   {0x109D, 0x109D},   {0x135D, 0x135F},   {0x1712, 0x1715},   {0x1732, 0x1734},
    {0x1752, 0x1753},   {0x1772, 0x1773},   {0x17B4, 0x17D3},   {0x17DD, 0x17DD},   {0x180B, 0x180D},
    {0x180F, 0x180F},   {0x1885, 0x1886},   {0x18A9, 0x18A9},   {0x1920, 0x193B},   {0x1A17, 0x1A1B},
    {0x1A55, 0x1A7F},   {0x1AB0, 0x1ACE},   {0x1B00, 0x1B04},   {0x1B34, 0x1B44},   {0x1B6B, 0x1B73},
    {0x1B80, 0x1B82},   {0x1BA1, 0x1BAD},   {0x1BE6, 0x1BF3},   {0x1C24, 0x1C37},   {0x1CD0, 0x1CD2},
    {0x1CD4, 0x1CE8},   {0x1CED, 0x1CED},   {0x1CF4, 0x1CF4},   {0x1CF7, 0x1CF9},   {0x1DC0, 0x1DFF},
    {0x200C, 0x200C},   {0x20D0, 0x20F0},   {0x2CEF, 0x2CF1},   {0x2D7F, 0x2D7F},   {0x2DE0, 0x2DFF},
    {0x302A, 0x302F},   {0x3099, 0x309A},   {0xA66F, 0xA672},   {0xA674, 0xA67D},   {0xA69E, 0xA69F},
    {0xA6F0, 0xA6F1},   {0xA802, 0xA802},   {0xA806, 0xA806},   {0xA80B, 0xA80B},   {0xA823, 0xA827},
    {0xA82C, 0xA82C},   {0xA880, 0xA881},   {0xA8B4, 0xA8C5},   {0xA8E0, 0xA8F1},   {0xA8FF, 0xA8FF},
    {0xA926, 0xA92D},   {0xA947, 0xA953},   {0xA980, 0xA983},   {0xA9B3, 0xA9C0},   {0xA9E5, 0xA9E5},
    {0xAA29, 0xAA36},   {0xAA43, 0xAA43},   {0xAA4C, 0xAA4D},   {0xAA7B, 0xAA7D},   {0xAAB0, 0xAAB0},
    {0xAAB2, 0xAAB4},   {0xAAB7, 0xAAB8},   {0xAABE, 0xAABF},   {0xAAC1, 0xAAC1},   {0xAAEB, 0xAAEF},
    {0xAAF5, 0xAAF6},   {0xABE3, 0xABEA},   {0xABEC, 0xABED},   {0xFB1E, 0xFB1E},   {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},   {0xFF9E, 0xFF9F},   {0x101FD, 0x101FD}, {0x102E0, 0x102E0}, {0x10376, 0x1037A},
    {0x10A01, 0x10A0F}, {0x10A38, 0x10A3F}, {0x10AE5, 0x10AE6}, {0x10D24, 0x10D27}, {0x10EAB, 0x10EAC},
    {0x10F46, 0x10F50}, {0x11000, 0x11002}, {0x11038, 0x11046}, {0x1107F, 0x11082}, {0x110B0, 0x110BA},
    {0x11100, 0x11102}, {0x11127, 0x11134}, {0x11173, 0x11173}, {0x11180, 0x11182}, {0x111B3, 0x111C0},
    {0x1122C, 0x11237}, {0x1D165, 0x1D169}, {0x1D16D, 0x1D172}, {0x1D17B, 0x1D182}, {0x1D185, 0x1D18B},
    {0x1D1AA, 0x1D1AD}, {0x1D242, 0x1D244}, {0x1E8D0, 0x1E8D6}, {0x1E944, 0x1E94A}, {0x1F3FB, 0x1F3FF},
    {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

// Characters that form clusters with what follows them.
constexpr Range kPrepend[] = {
    {0x0600, 0x0605}, {0x06DD, 0x06DD}, {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2}, {0x0D4E, 0x0D4E}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
};

constexpr Range kControl[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x061C, 0x061C},   {0x180E, 0x180E},
    {0x200B, 0x200B},   {0x200E, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},   {0xFEFF, 0xFEFF},
    {0xFFF0, 0xFFFB},   {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE001F},
    {0xE0080, 0xE00FF}, {0xE01F0, 0xE0FFF},
};

constexpr Range kPictographic[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x231A, 0x231B},   {0x2328, 0x2328},
    {0x2388, 0x2388},   {0x23CF, 0x23CF},   {0x23E9, 0x23F3},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},
    {0x25AA, 0x25AB},   {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FE},   {0x2600, 0x27BF},
    {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x3030, 0x3030},   {0x303D, 0x303D},   {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F000, 0x1F0FF},
    {0x1F10D, 0x1F10F}, {0x1F12F, 0x1F12F}, {0x1F16C, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F1AD, 0x1F1E5}, {0x1F201, 0x1F20F}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F23A}, {0x1F23C, 0x1F23F}, {0x1F249, 0x1F3FA}, {0x1F400, 0x1F53D}, {0x1F546, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F774, 0x1F77F}, {0x1F7D5, 0x1F7FF}, {0x1F80C, 0x1F80F}, {0x1F848, 0x1F84F},
    {0x1F85A, 0x1F85F}, {0x1F888, 0x1F88F}, {0x1F8AE, 0x1F8FF}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1FAFF}, {0x1FC00, 0x1FFFD},
};

template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t cp)
{
    auto it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                               [](char32_t value, const Range& r) { return value < r.first; });
    if (it == std::begin(ranges)) {
        return false;
    }
    --it;
    return cp >= it->first && cp <= it->last;
}

Gcb classify(char32_t cp)
{
    if (cp == U'\r') {
        return Gcb::CR;
    }
    if (cp == U'\n') {
        return Gcb::LF;
    }
    if (cp == 0x200D) {
        return Gcb::ZWJ;
    }
    if (cp >= 0x1F1E6 && cp <= 0x1F1FF) {
        return Gcb::RegionalIndicator;
    }
    if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0xA960 && cp <= 0xA97C)) {
        return Gcb::L;
    }
    if ((cp >= 0x1160 && cp <= 0x11A7) || (cp >= 0xD7B0 && cp <= 0xD7C6)) {
        return Gcb::V;
    }
    if ((cp >= 0x11A8 && cp <= 0x11FF) || (cp >= 0xD7CB && cp <= 0xD7FB)) {
        return Gcb::T;
    }
    if (cp >= 0xAC00 && cp <= 0xD7A3) {
        return (cp - 0xAC00) % 28 == 0 ? Gcb::LV : Gcb::LVT;
    }
    if (inRanges(kExtend, cp)) {
        return Gcb::Extend;
    }
    if (inRanges(kControl, cp)) {
        return Gcb::Control;
    }
    if (inRanges(kPrepend, cp)) {
        return Gcb::Prepend;
    }
    return Gcb::Other;
}

bool isPictographic(char32_t cp)
{
    return inRanges(kPictographic, cp);
}

// State carried across one cluster for the emoji and flag rules.
struct BreakState {
    bool pictographicRun = false; // ExtPict Extend* seen, possibly followed by ZWJ
    bool afterZwjInPictRun = false;
    int regionalCount = 0; // regional indicators in the current run
};

// Whether there is a break between `prev` and `next`.
bool isBoundary(Gcb prev, Gcb next, char32_t nextCp, const BreakState& state)
{
    if (prev == Gcb::CR && next == Gcb::LF) {
        return false;
    }
    if (prev == Gcb::CR || prev == Gcb::LF || prev == Gcb::Control) {
        return true;
    }
    if (next == Gcb::CR || next == Gcb::LF || next == Gcb::Control) {
        return true;
    }
    if (prev == Gcb::L && (next == Gcb::L || next == Gcb::V || next == Gcb::LV || next == Gcb::LVT)) {
        return false;
    }
    if ((prev == Gcb::LV || prev == Gcb::V) && (next == Gcb::V || next == Gcb::T)) {
        return false;
    }
    if ((prev == Gcb::LVT || prev == Gcb::T) && next == Gcb::T) {
        return false;
    }
    if (next == Gcb::Extend || next == Gcb::ZWJ) {
        return false;
    }
    if (prev == Gcb::Prepend) {
        return false;
    }
    if (prev == Gcb::ZWJ && state.afterZwjInPictRun && isPictographic(nextCp)) {
        return false;
    }
    if (prev == Gcb::RegionalIndicator && next == Gcb::RegionalIndicator) {
        return state.regionalCount % 2 == 0;
    }
    return true;
}

void advanceState(BreakState& state, Gcb kind, char32_t cp)
{
    if (isPictographic(cp)) {
        state.pictographicRun = true;
        state.afterZwjInPictRun = false;
    } else if (kind == Gcb::Extend && state.pictographicRun && !state.afterZwjInPictRun) {
        // ExtPict Extend*: stays in the run
    } else if (kind == Gcb::ZWJ && state.pictographicRun && !state.afterZwjInPictRun) {
        state.afterZwjInPictRun = true;
    } else {
        state.pictographicRun = false;
        state.afterZwjInPictRun = false;
    }
    if (kind == Gcb::RegionalIndicator) {
        ++state.regionalCount;
    } else {
        state.regionalCount = 0;
    }
}

} // namespace

DecodedCodePoint decodeUtf8(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        return {b0, 1};
    }
    std::size_t need = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        minimum = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    if (i + need >= s.size()) {
        return {0xFFFD, 1};
    }
    for (std::size_t k = 1; k <= need; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            return {0xFFFD, 1};
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return {0xFFFD, 1};
    }
    return {cp, need + 1};
}

std::string encodeUtf8(char32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::vector<std::size_t> graphemeBoundaries(std::string_view utf8)
{
    std::vector<std::size_t> bounds{0};
    if (utf8.empty()) {
        return bounds;
    }
    BreakState state;
    DecodedCodePoint first = decodeUtf8(utf8, 0);
    Gcb prev = classify(first.codePoint);
    advanceState(state, prev, first.codePoint);
    std::size_t i = first.length;
    while (i < utf8.size()) {
        const DecodedCodePoint d = decodeUtf8(utf8, i);
        const Gcb kind = classify(d.codePoint);
        if (isBoundary(prev, kind, d.codePoint, state)) {
            bounds.push_back(i);
            state = BreakState{};
        }
        advanceState(state, kind, d.codePoint);
        prev = kind;
        i += d.length;
    }
    bounds.push_back(utf8.size());
    return bounds;
}

std::size_t graphemeCount(std::string_view utf8)
{
    return graphemeBoundaries(utf8).size() - 1;
}

std::string graphemePrefix(std::string_view utf8, std::size_t count)
{
    const std::vector<std::size_t> bounds = graphemeBoundaries(utf8);
    if (count + 1 >= bounds.size()) {
        return std::string(utf8);
    }
    return std::string(utf8.substr(0, bounds[count]));
}

} // namespace knt
