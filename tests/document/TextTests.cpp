/*
 * Tests the text helpers: grapheme counting, boundaries and prefixes over UTF-8 strings, single
 * code point encoding and decoding, and hex digit values. The GraphemeCount table pairs a byte
 * string with the number of user-perceived characters it holds, and each row also checks that
 * graphemeBoundaries agrees with that count. The prefix test joins several multi-code-point
 * clusters to check that cuts fall only between clusters.
 */
#include "model/Text.h"

#include <gtest/gtest.h>

#include <cctype>

namespace knt {
namespace {

struct ClusterCase {
    const char* label;
    std::string text;
    std::size_t count;
};

class GraphemeCount : public ::testing::TestWithParam<ClusterCase> { };

TEST_P(GraphemeCount, CountsUserPerceivedCharacters)
{
    const ClusterCase& c = GetParam();
    EXPECT_EQ(graphemeCount(c.text), c.count) << c.label;
    // Boundaries are byte offsets that include both ends, so n clusters give n + 1 offsets from 0
    // to the byte size; the empty string gives only {0}.
    const auto bounds = graphemeBoundaries(c.text);
    ASSERT_EQ(bounds.size(), c.count + 1);
    EXPECT_EQ(bounds.front(), 0u);
    EXPECT_EQ(bounds.back(), c.text.size());
}

// The malformed and truncated rows expect each bad byte to count as a character of its own, rather
// than be dropped or merged into a neighbour.
INSTANTIATE_TEST_SUITE_P(
    Text, GraphemeCount,
    ::testing::Values(ClusterCase{"empty", "", 0}, ClusterCase{"ascii", "Hello", 5},
                      ClusterCase{"crlf is one", "a\r\nb", 3}, ClusterCase{"lf lf are two", "\n\n", 2},
                      ClusterCase{"combining acute",
                                  "e\xCC\x81"
                                  "a",
                                  2},
                      ClusterCase{"two combining marks", "a\xCC\x81\xCC\xA7", 1},
                      ClusterCase{"precomposed", "\xC3\xA9t\xC3\xA9", 3},
                      ClusterCase{"emoji with variation selector", "\xE2\x9D\xA4\xEF\xB8\x8F!", 2},
                      ClusterCase{"skin tone modifier", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},
                      ClusterCase{"family zwj sequence",
                                  "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},
                      ClusterCase{"zwj with modifier and vs16",
                                  "\xF0\x9F\x8F\x83\xF0\x9F\x8F\xBD\xE2\x80\x8D\xE2\x99\x80\xEF\xB8\x8F", 1},
                      ClusterCase{"zwj after letter breaks", "a\xE2\x80\x8D\xF0\x9F\x98\x80", 2},
                      ClusterCase{"flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},
                      ClusterCase{"two flags", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 2},
                      ClusterCase{"three regional indicators", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", 2},
                      ClusterCase{"keycap", "1\xEF\xB8\x8F\xE2\x83\xA3", 1},
                      ClusterCase{"tag sequence flag",
                                  "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xB3\xF3\xA0\x81\xA3"
                                  "\xF3\xA0\x81\xB4\xF3\xA0\x81\xBF",
                                  1},
                      ClusterCase{"hangul jamo syllable", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 1},
                      ClusterCase{"hangul precomposed", "\xED\x95\x9C\xEA\xB8\x80", 2},
                      ClusterCase{"devanagari with vowel sign", "\xE0\xA4\x95\xE0\xA4\xBF", 1},
                      ClusterCase{"malformed bytes count one each", "a\xFF\xC3", 3},
                      ClusterCase{"truncated sequence", "\xE2\x82", 2}),
    [](const ::testing::TestParamInfo<ClusterCase>& info) {
        // Test names may hold only letters, digits and underscores, so every other character of a
        // label becomes '_': "crlf is one" runs as crlf_is_one. The cast keeps std::isalnum from
        // getting a negative char.
        std::string name = info.param.label;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

TEST(GraphemePrefix, CutsOnlyBetweenCharacters)
{
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    // The text holds four clusters, three of them several code points long, so a prefix of n must
    // end exactly at one of those cluster ends. Any n past the count returns the whole text.
    const std::string text = "a" + family + flag + "e\xCC\x81";
    EXPECT_EQ(graphemePrefix(text, 0), "");
    EXPECT_EQ(graphemePrefix(text, 1), "a");
    EXPECT_EQ(graphemePrefix(text, 2), "a" + family);
    EXPECT_EQ(graphemePrefix(text, 3), "a" + family + flag);
    EXPECT_EQ(graphemePrefix(text, 4), text);
    EXPECT_EQ(graphemePrefix(text, 99), text);
}

TEST(Utf8, EncodeDecodeRoundTrip)
{
    for (char32_t cp : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
        const std::string bytes = encodeUtf8(cp);
        // length is the number of bytes the decoded code point took. It must equal what encodeUtf8
        // wrote, from 1 byte for 'A' to 4 for the last two values.
        const DecodedCodePoint d = decodeUtf8(bytes, 0);
        EXPECT_EQ(d.codePoint, cp);
        EXPECT_EQ(d.length, bytes.size());
    }
    // Overlong form and surrogate are rejected.
    EXPECT_EQ(decodeUtf8("\xC0\xAF", 0).codePoint, 0xFFFDu);
    EXPECT_EQ(decodeUtf8("\xED\xA0\x80", 0).codePoint, 0xFFFDu);
}

TEST(HexDigit, ValuesOfBothCasesAndNothingElse)
{
    const std::string digits = "0123456789abcdef";
    // Each of 0–9 and a–f must give its value from 0 to 15, in lower and upper case alike.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(hexDigitValue(digits[i]), i) << digits[i];
        EXPECT_EQ(hexDigitValue(static_cast<char>(std::toupper(digits[i]))), i) << digits[i];
    }
    // The neighbours of each digit range, and bytes outside ASCII.
    for (char c : {'/', ':', '@', 'G', '`', 'g', ' ', '%', '-', '\0', '\xC3', '\xFF'})
        EXPECT_EQ(hexDigitValue(c), -1) << int(c);
}

} // namespace
} // namespace knt
