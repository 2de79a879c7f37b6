// Uuid and the shared JSON coding primitives (Json.h).

#include "model/Json.h"
#include "model/Uuid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>

using namespace knt;

TEST(Uuid, RandomIsUpperCaseCanonicalVersion4)
{
    const Uuid u = Uuid::random();
    const std::string s = u.toString();
    // The expected form is 36 characters: dashes at indexes 8, 13, 18 and 23, and an upper-case
    // hex digit everywhere else.
    ASSERT_EQ(s.size(), 36u);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(s[i], '-');
        else
            EXPECT_TRUE((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'A' && s[i] <= 'F')) << s;
    }
    // Index 14 is the first digit of the third group, which holds the version, so a '4' there
    // marks a version-4 UUID.
    EXPECT_EQ(s[14], '4');
    // This depends on random() giving fresh values, so two draws that compare equal would fail the
    // test.
    EXPECT_NE(Uuid::random(), Uuid::random());
}

// Parsing accepts lower and upper case alike, and the written form is always upper case.
TEST(Uuid, ParsesEitherCaseAndWritesUpperCase)
{
    auto lower = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    auto upper = Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ASSERT_TRUE(lower);
    ASSERT_TRUE(upper);
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(lower->toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // Equal values must hash alike, or an unordered container could hold two copies of the same
    // id.
    EXPECT_EQ(std::hash<Uuid>{}(*lower), std::hash<Uuid>{}(*upper));
}

TEST(Uuid, RejectsMalformed)
{
    // Each string breaks one rule: empty, no dashes, braces, one digit short, one digit long, a
    // non-hex 'G', an underscore for a dash, a dash moved one place, and a leading space. The last
    // keeps the length at 36, so a length check alone would not catch it.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC_0C247A3E6E5F",
                            "E621E1F8-C36C-495A-93F-C0C247A3E6E5F", " E621E1F8-C36C-495A-93FC-0C247A3E6E5"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

TEST(Uuid, OrderingAndHashingInSets)
{
    std::unordered_set<Uuid> set;
    for (int i = 0; i < 1000; ++i)
        set.insert(Uuid::random());
    // A size of 1000 means no two of the random values collided or were merged by the set's hash
    // and equality.
    EXPECT_EQ(set.size(), 1000u);
    const Uuid a = *Uuid::parse("00000000-0000-0000-0000-000000000001");
    const Uuid b = *Uuid::parse("00000000-0000-0000-0000-000000000002");
    // Ordering follows the value, so ...01 sorts before ...02.
    EXPECT_LT(a, b);
    // A default-constructed Uuid is the nil value.
    EXPECT_TRUE(Uuid{}.isNil());
}

TEST(JsonOneCase, ErrorTextIsExact)
{
    const std::string expected = "Invalid number of keys found, expected one.";
    EXPECT_EQ(std::string(kInvalidKeyCountMessage), expected);
    // Each text has a case count other than one. "{}" and {"note": 1} have zero, because "note" is
    // not a listed case. The last two have both "a" and "b", with or without an extra key.
    for (const char* text : {R"({})", R"({"note": 1})", R"({"a": {}, "b": {}})", R"({"a": {}, "b": {}, "x": 1})"}) {
        try {
            readOneCase(Json::parse(text), {"a", "b"});
            // This is reached only when readOneCase returned instead of throwing.
            ADD_FAILURE() << text << " should fail";
        } catch (const DecodeError& e) {
            EXPECT_EQ(std::string(e.what()), expected) << text;
        }
    }
}

TEST(JsonOneCase, IgnoresOtherKeysAndRequiresObjectPayload)
{
    const Json v = Json::parse(R"({"b": {"x": 1}, "note": "a"})");
    // Only the listed names count as cases, so "note" is ignored and "b" is chosen.
    const OneCase oc = readOneCase(v, {"a", "b"});
    EXPECT_EQ(oc.name, "b");
    EXPECT_EQ(oc.payload.at("x"), 1);
    // The chosen case must carry an object: null, an array, or a top-level array all throw.
    EXPECT_THROW(readOneCase(Json::parse(R"({"a": null})"), {"a", "b"}), DecodeError);
    EXPECT_THROW(readOneCase(Json::parse(R"({"a": []})"), {"a", "b"}), DecodeError);
    EXPECT_THROW(readOneCase(Json::parse(R"([])"), {"a", "b"}), DecodeError);
    // oneCase builds the single-key form with an empty object as its payload.
    EXPECT_EQ(oneCase("close"), Json::parse(R"({"close": {}})"));
}

// The readers never coerce: a bool or the string "1" is not a number, and 1 is not a bool.
TEST(JsonReaders, ExplicitTypeChecks)
{
    EXPECT_EQ(readNumber(Json(3)), 3.0);
    EXPECT_EQ(readNumber(Json(2.5)), 2.5);
    EXPECT_THROW(readNumber(Json(true)), DecodeError);
    EXPECT_THROW(readNumber(Json("1")), DecodeError);
    EXPECT_THROW(readNumber(Json(nullptr)), DecodeError);

    EXPECT_EQ(readInt(Json(7)), 7);
    EXPECT_EQ(readInt(Json(-7)), -7);
    // A whole number written as a float is accepted as an int. A fraction, 1e300 and the 20-digit
    // integer are all refused.
    EXPECT_EQ(readInt(Json::parse("3.0")), 3);
    EXPECT_THROW(readInt(Json::parse("3.5")), DecodeError);
    EXPECT_THROW(readInt(Json::parse("1e300")), DecodeError);
    EXPECT_THROW(readInt(Json::parse("18446744073709551615")), DecodeError);
    EXPECT_THROW(readInt(Json(false)), DecodeError);

    EXPECT_TRUE(readBool(Json(true)));
    EXPECT_THROW(readBool(Json(1)), DecodeError);
    EXPECT_THROW(readBool(Json("true")), DecodeError);
    EXPECT_EQ(readString(Json("x")), "x");
    EXPECT_THROW(readString(Json(1)), DecodeError);

    const Json o = Json::parse(R"({"n": 1, "s": "t", "b": false, "z": null})");
    EXPECT_EQ(requireNumber(o, "n"), 1.0);
    EXPECT_THROW(requireNumber(o, "missing"), DecodeError);
    EXPECT_THROW(requireNumber(o, "s"), DecodeError);
    // The optional readers give nullopt for a value of the wrong type or null instead of throwing.
    // The required readers throw in both cases.
    EXPECT_EQ(optionalNumber(o, "s"), std::nullopt);
    EXPECT_EQ(optionalNumber(o, "z"), std::nullopt);
    EXPECT_EQ(optionalBool(o, "b"), false);
    EXPECT_EQ(optionalString(o, "s"), "t");
    // Looking up a key in anything but an object is a decode error.
    EXPECT_THROW(findKey(Json::array(), "n"), DecodeError);
}

TEST(JsonWriter, RefusesNonFiniteNumbers)
{
    // jsonNumber refuses NaN and both infinities, so no non-finite value is ever written.
    EXPECT_THROW(jsonNumber(std::nan("")), EncodeError);
    EXPECT_THROW(jsonNumber(std::numeric_limits<double>::infinity()), EncodeError);
    EXPECT_THROW(jsonNumber(-std::numeric_limits<double>::infinity()), EncodeError);

    Json doc = Json::parse(R"({"a": [1, {"b": 2}]})");
    // This assignment bypasses jsonNumber, so dumpSorted must check values on its own.
    doc["a"][1]["b"] = std::nan("");
    try {
        dumpSorted(doc);
        ADD_FAILURE() << "NaN was written";
    } catch (const EncodeError& e) {
        // The error names the bad value by its pointer path, here "/a/1/b".
        EXPECT_NE(std::string(e.what()).find("/a/1/b"), std::string::npos) << e.what();
    }
}

TEST(JsonWriter, SortedKeysAndWholeNumbers)
{
    Json o = Json::object();
    o["zeta"] = jsonNumber(200);
    o["alpha"] = jsonNumber(0.2);
    o["mid"] = jsonNumber(-0.0);
    // Keys come out sorted. 200 is written with no fraction, and negative zero keeps its sign as
    // "-0.0".
    EXPECT_EQ(dumpSorted(o), R"({"alpha":0.2,"mid":-0.0,"zeta":200})");
    // With an indent of 2, each member goes on its own line as "key": value.
    EXPECT_EQ(dumpSorted(Json::parse(R"({"b":1,"a":2})"), 2), "{\n  \"a\": 2,\n  \"b\": 1\n}");
}

// Nesting is refused with NestingTooDeepError rather than overflowing the stack. Both arrays and
// objects are checked, and 100,000 levels of each must be refused.
TEST(JsonParse, RejectsDeepNestingWithoutOverflow)
{
    const std::size_t levels = 100000;
    std::string text(levels, '[');
    text.append(levels, ']');
    try {
        parseJson(text);
        ADD_FAILURE() << "100,000 nested levels were accepted";
    } catch (const NestingTooDeepError& e) {
        EXPECT_NE(std::string(e.what()).find("deeper"), std::string::npos);
    }
    std::string objects;
    for (std::size_t i = 0; i < levels; ++i)
        objects += R"({"a":)";
    objects += "1";
    objects.append(levels, '}');
    EXPECT_THROW(parseJson(objects), NestingTooDeepError);

    // At the bound, fine; one more, refused.
    std::string ok(kMaxJsonDepth, '[');
    ok.append(kMaxJsonDepth, ']');
    // Exactly kMaxJsonDepth levels parse, and one more throws, so the bound itself is allowed.
    EXPECT_NO_THROW(parseJson(ok));
    std::string over(kMaxJsonDepth + 1, '[');
    over.append(kMaxJsonDepth + 1, ']');
    EXPECT_THROW(parseJson(over), NestingTooDeepError);
}

TEST(JsonParse, SyntaxErrorsAreDecodeErrors)
{
    EXPECT_THROW(parseJson("{"), DecodeError);
    EXPECT_THROW(parseJson(""), DecodeError);
    // NaN is not a JSON literal, so it fails as a syntax error.
    EXPECT_THROW(parseJson("{\"a\": NaN}"), DecodeError);
    EXPECT_EQ(parseJson(R"({"a": [1, 2]})")["a"][1], 2);
}

TEST(Base64, RoundTripAndStrictness)
{
    struct Row {
        std::string plain;
        std::string encoded;
    };
    // The rows cover every padding case: zero, one and two '=' after 1, 2 or 3 leftover bytes.
    const Row rows[] = {{"", ""},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"}};
    for (const auto& r : rows) {
        std::vector<std::uint8_t> bytes(r.plain.begin(), r.plain.end());
        EXPECT_EQ(base64Encode(bytes), r.encoded);
        auto back = base64Decode(r.encoded);
        ASSERT_TRUE(back) << r.encoded;
        EXPECT_EQ(*back, bytes);
    }
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    // All 256 byte values survive a round trip through encode and decode.
    EXPECT_EQ(*base64Decode(base64Encode(all)), all);

    // The decoder is strict. It refuses missing or extra padding, whitespace, padding at the front
    // or in the middle, the '-' and '_' alphabet, and a stray '*'. It also refuses "Zh==" and
    // "Zm9=", whose last digit sets bits beyond the bytes it encodes ('g' and '8' would leave
    // those bits zero).
    for (const char* bad : {"Zg", "Zg=", "Zm9", "Zm9v\n", " Zm9v", "Zm9v====", "Z===", "=Zm9", "Zg==Zm9v", "Zm-v",
                            "Zm_v", "Zh==", "Zm9=", "Zm8*"})
        EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(DecodeReport, CollectsIssuesWithPaths)
{
    DecodeReport r;
    EXPECT_TRUE(r.empty());
    r.add("/layers/0/keyframes/1", "dropped: x");
    EXPECT_EQ(r.size(), 1u);
    // Each issue is written as "path: message" followed by a newline.
    EXPECT_EQ(r.toString(), "/layers/0/keyframes/1: dropped: x\n");
    // childPath escapes names as JSON Pointer does: '~' becomes "~0" and '/' becomes "~1", so
    // "b/c~d" becomes "b~1c~0d".
    EXPECT_EQ(childPath("/a", "b/c~d"), "/a/b~1c~0d");
    EXPECT_EQ(childPath("/a", std::size_t{3}), "/a/3");
}

TEST(JsonReaders, IdKeepsTheFreshUuidUnlessReadable)
{
    const Uuid fresh = Uuid::random();
    struct Case {
        const char* json;
        std::optional<std::string> read; // the id afterwards; nullopt: still `fresh`
        bool reported;
    };
    // An absent or null id leaves the fresh one silently. A readable id replaces it. Any other
    // value keeps the fresh id and adds one issue.
    const Case cases[] = {
        {R"({})", std::nullopt, false},
        {R"({"id": null})", std::nullopt, false},
        {R"({"id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},
        {R"({"id": "E621E1F8"})", std::nullopt, true},
        {R"({"id": 7})", std::nullopt, true},
    };
    for (const Case& c : cases) {
        Uuid id = fresh;
        DecodeReport report;
        readId(Json::parse(c.json), id, report, "/layers/0");
        EXPECT_EQ(id.toString(), c.read.value_or(fresh.toString())) << c.json;
        EXPECT_EQ(report.size(), c.reported ? 1u : 0u) << c.json;
        if (c.reported && report.size() == 1) {
            // The issue path is the base path with "/id" appended.
            EXPECT_EQ(report.issues[0].path, "/layers/0/id") << c.json;
        }
    }
    Uuid id = fresh;
    DecodeReport report;
    readId(Json::parse(R"({"id": "not-a-uuid"})"), id, report, "");
    // With an empty base path, the issue lands at "/id" with this exact message.
    EXPECT_EQ(report.issues, (std::vector<DecodeIssue>{{"/id", "Not a UUID; a new id was given."}}));
    // onlyRenewedIds is true only while every issue is a renewed id. An added issue of another
    // kind, or an empty report, makes it false.
    EXPECT_TRUE(report.onlyRenewedIds());
    report.add("/name", "dropped: bad");
    EXPECT_FALSE(report.onlyRenewedIds());
    EXPECT_FALSE(DecodeReport().onlyRenewedIds());
}
