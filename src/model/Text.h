#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace knt {

// Text as the user sees it: UTF-8 split into user-perceived characters
// (extended grapheme clusters). Good enough for emoji sequences (ZWJ,
// skin-tone modifiers, variation selectors, tag sequences), regional-
// indicator flags, combining marks, Hangul syllables and CR LF.
// Malformed UTF-8 never throws: each bad byte counts as one character.

// Number of user-perceived characters of `utf8`.
std::size_t graphemeCount(std::string_view utf8);

// The first `count` user-perceived characters of `utf8` (all of it when
// `count` is at least graphemeCount(utf8)).
std::string graphemePrefix(std::string_view utf8, std::size_t count);

// Byte offsets at which characters begin, followed by utf8.size(); an
// empty text gives {0}.
std::vector<std::size_t> graphemeBoundaries(std::string_view utf8);

// One code point decoded from UTF-8 at `offset`; `length` is the number
// of bytes consumed (at least 1). A malformed sequence gives U+FFFD and
// length 1.
struct DecodedCodePoint {
    char32_t codePoint = 0;
    std::size_t length = 1;
};
DecodedCodePoint decodeUtf8(std::string_view utf8, std::size_t offset);

// The UTF-8 bytes of one code point.
std::string encodeUtf8(char32_t codePoint);

// The value (0…15) of one hexadecimal digit of either case; -1 for any other character.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace knt
