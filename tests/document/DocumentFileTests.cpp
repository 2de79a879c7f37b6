/*
 * Tests how a document is written to and read from its file bytes: four magic bytes, then
 * pretty-printed JSON with keys in sorted order. Reading keeps going past bad optional parts,
 * which fall back to defaults and are each listed in a DecodeReport. It throws DecodeError when
 * the bytes are not a single JSON object, when anything but white space follows that object, or
 * when a required scene key is missing. The small helpers build input bytes. A parameterised suite
 * runs each reading fallback, and further tests cover ids, nesting depth, the active-scene
 * accessor, transition values, new documents and music-bed equality.
 */
#include "document/Fixtures.h"
#include "model/Document.h"
#include "model/PreferenceStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

namespace knt {
namespace {

// Copies the bytes unchanged into a string so that find and mismatch can search them. The
// iterator-range constructor takes its length from the range, so zero bytes are kept.
std::string asText(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string withMagic(const std::string& json)
{
    // The explicit length 4 is needed: built from a plain C string, the constructor would stop at
    // the zero and lose the fourth magic byte.
    return std::string("KNT\0", 4) + json;
}

// A minimal readable scene object.
std::string sceneJson(const std::string& extra = "", double width = 800)
{
    // Text passed as extra goes just before the closing brace, so it must begin with a comma. The
    // width can vary so that the fallback cases can tell which scenes survived, for example 100
    // and 300 against 1920 for a default scene.
    return R"({"width":)" + std::to_string(width) +
        R"(,"height":600,"fps":30,"duration":4,"background":{"r":0,"g":0,"b":0,"a":1},"layers":[])" + extra + "}";
}

TEST(DocumentFile, BytesBeginWithMagicAndSortedKeys)
{
    TweenDocument doc;
    const std::vector<std::uint8_t> bytes = doc.encodedData();
    // There must be at least the four magic bytes plus the first byte of the JSON.
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(bytes[0], 0x4B);
    EXPECT_EQ(bytes[1], 0x4E);
    EXPECT_EQ(bytes[2], 0x54);
    EXPECT_EQ(bytes[3], 0x00);
    // The opening brace comes straight after the magic, with no white space between them.
    EXPECT_EQ(bytes[4], 0x7B);

    const std::string text = asText(bytes);
    // A document without a music bed leaves the key out entirely rather than writing null.
    EXPECT_EQ(text.find("\"audio\""), std::string::npos) << "no music bed, no key";
    EXPECT_NE(text.find('\n'), std::string::npos) << "pretty-printed";

    // A null bookmark with volume 1, used to check how an absent bookmark is written.
    doc.audio = DocumentAudio{"/a.m4a", nullptr, 1, "a.m4a"};
    const std::string withAudio = asText(doc.encodedData());
    const auto a = withAudio.find("\"activeSceneIndex\"");
    const auto b = withAudio.find("\"audio\"");
    const auto c = withAudio.find("\"scenes\"");
    const auto d = withAudio.find("\"version\"");
    ASSERT_NE(d, std::string::npos);
    // The top-level keys come out in alphabetical order: activeSceneIndex, audio, scenes, version.
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);
    EXPECT_EQ(withAudio.find("\"bookmark\""), std::string::npos) << "absent bookmark is not written";
}

TEST(DocumentFile, RichDocumentRoundTripsByteForByte)
{
    const TweenDocument original = test::richDocument();
    // Encode, decode, then encode again: the second output must equal the first, byte for byte.
    const std::vector<std::uint8_t> first = original.encodedData();

    DecodedDocument decoded = TweenDocument::decode(first);
    EXPECT_TRUE(decoded.report.empty()) << decoded.report.toString();
    const std::string second = asText(decoded.document.encodedData());
    const std::string firstText = asText(first);
    if (firstText != second) {
        // The four-iterator form stops at the shorter string, so it also works when the two
        // outputs differ in length.
        const auto diff = std::mismatch(firstText.begin(), firstText.end(), second.begin(), second.end());
        const auto at = static_cast<std::size_t>(diff.first - firstText.begin());
        // This shows up to 200 characters before the first difference. For a difference at 1000
        // the window starts at 800; below 200 it starts at 0, which keeps the unsigned subtraction
        // from wrapping.
        const std::size_t from = at > 200 ? at - 200 : 0;
        ADD_FAILURE() << "bytes differ at " << at << ":\n--- written\n"
                      << firstText.substr(from, 400) << "\n--- rewritten\n"
                      << second.substr(from, 400);
    }

    const TweenDocument& doc = decoded.document;
    ASSERT_EQ(doc.scenes.size(), 2u);
    EXPECT_EQ(doc.activeSceneIndex, 1);
    EXPECT_EQ(doc.scenes[0].id, original.scenes[0].id);
    EXPECT_EQ(doc.scenes[0].name, std::optional<std::string>("Intro"));
    EXPECT_EQ(doc.scenes[0].transition, (SceneTransition{SceneTransitionKind::push, 0.75}));
    ASSERT_EQ(doc.scenes[0].layers.size(), original.scenes[0].layers.size());
    for (std::size_t i = 0; i < doc.scenes[0].layers.size(); ++i) {
        // Each layer is compared with sameSavedFields, field by field, and the layer name is
        // printed when one fails.
        EXPECT_TRUE(sameSavedFields(doc.scenes[0].layers[i], original.scenes[0].layers[i]))
            << doc.scenes[0].layers[i].name;
    }
    ASSERT_TRUE(doc.audio.has_value());
    EXPECT_EQ(*doc.audio, *original.audio);
}

TEST(DocumentFile, WritingRefusesNonFiniteNumbers)
{
    // Each block starts again from a fresh rich document so that only one non-finite value is
    // present at a time. A NaN scene duration, an infinite opacity three group levels deep and a
    // negative-infinite volume must each make encoding throw.
    TweenDocument doc = test::richDocument();
    doc.scenes[1].duration = std::nan("");
    EXPECT_THROW(doc.encodedData(), EncodeError);

    doc = test::richDocument();
    doc.scenes[0].layers[5].children[0].children[0].children[0].opacity = std::numeric_limits<double>::infinity();
    EXPECT_THROW(doc.encodedData(), EncodeError);

    doc = test::richDocument();
    doc.audio->volume = -std::numeric_limits<double>::infinity();
    EXPECT_THROW(doc.encodedData(), EncodeError);
}

TEST(DocumentFile, ReadingFailsOnlyForNonJsonOrNonObject)
{
    // Both inputs with the magic and inputs without it are tried: text that is not JSON, a JSON
    // array, a JSON string, no bytes at all, magic with nothing after it, and JSON cut off part
    // way through.
    for (const std::string& bad : {withMagic("not json"), std::string("[1, 2]"), withMagic("\"text\""), std::string(),
                                   withMagic(""), withMagic("{\"scenes\": [")}) {
        try {
            TweenDocument::decode(bad);
            ADD_FAILURE() << "expected a failure for: " << bad;
        } catch (const DecodeError& e) {
            // Whatever went wrong, the error must carry a message that is not empty.
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
    try {
        // This is valid JSON with no magic, so parsing succeeds. The exact message checked here
        // comes from the rule that the top-level value must be an object.
        TweenDocument::decode(std::string("[]"));
        FAIL();
    } catch (const DecodeError& e) {
        EXPECT_STREQ(e.what(), "The document's top-level value isn't a JSON object.");
    }
}

// The whole file is read by its length: a zero byte, or anything else after the JSON value, makes
// the document unreadable instead of being dropped by the next save. Messages say what is wrong and
// where, in words, without the parser's own codes.
TEST(DocumentFile, BytesAfterTheValueAndParserErrorsAreReportedInWords)
{
    struct Case {
        std::string bytes;
        // A fragment that the error message must contain.
        std::string says;
    };
    const std::vector<Case> cases = {
        {withMagic(std::string("{\"version\":2}\0garbage", 22)), "zero byte at line 1, column 14"},
        {withMagic(std::string("{\"version\":2}\0", 14)), "zero byte at line 1, column 14"},
        {std::string(4096, '\0'), "zero byte at line 1, column 1"},
        {withMagic(std::string(4096, '\0')), "zero byte at line 1, column 1"},
        {withMagic("{\"version\":2}\n  garbage"), "at line 2, column 3: more text follows the JSON value"},
        {withMagic("{\n  \"version\": tru\n}"), "invalid literal"},
        {withMagic("{\"scenes\": ["), "at line 1, column 13: unexpected end of input"},
        {withMagic(""), "at line 1, column 1: unexpected end of input"},
    };
    for (const Case& c : cases) {
        try {
            TweenDocument::decode(c.bytes);
            ADD_FAILURE() << "read without a word: " << c.says;
        } catch (const DecodeError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
            // The message must not pass on the parser's own exception names or wording, only a
            // description in words.
            EXPECT_EQ(what.find("json.exception"), std::string::npos) << what;
            EXPECT_EQ(what.find("parse_error"), std::string::npos) << what;
            EXPECT_EQ(what.find("syntax error while parsing"), std::string::npos) << what;
        }
    }
    // Trailing white space is still fine.
    EXPECT_NO_THROW(TweenDocument::decode(withMagic("{\"version\":2}\n\n  ")));
}

// Ids are unique within a scene (layers, at any depth) and within the document (scenes): a repeated
// id is given a fresh one on reading and the change is listed in the report.
TEST(DocumentFile, RepeatedIdsGetFreshOnesAndAreReported)
{
    // The same id is used for every layer and, below, inside both scenes.
    const std::string same = "\"id\":\"11111111-2222-3333-4444-555555555555\"";
    std::string layers;
    for (int i = 0; i < 30; ++i)
        layers += std::string(i ? "," : "") + "{" + same + ",\"name\":\"L" + std::to_string(i) + "\"}";
    // Layers 0 to 29 are plain layers, and layer 30 is a group with one child, which makes 32
    // layers with the same id in each scene.
    layers += ",{" + same + ",\"kind\":\"group\",\"children\":[{" + same + "}]}";
    const std::string scene =
        R"({"id":"AAAAAAAA-2222-3333-4444-555555555555","width":800,"height":600,"fps":30,"duration":4,)"
        R"("background":{"r":0,"g":0,"b":0,"a":1},"layers":[)" +
        layers + "]}";
    // The two scenes are identical, so the scene id repeats as well as the layer ids.
    const DecodedDocument read = TweenDocument::decode(withMagic("{\"scenes\":[" + scene + "," + scene + "]}"));
    ASSERT_EQ(read.document.scenes.size(), 2u);
    EXPECT_NE(read.document.scenes[0].id, read.document.scenes[1].id);
    for (const TweenScene& s : read.document.scenes) {
        std::set<Uuid> ids;
        std::size_t count = 0;
        std::function<void(const std::vector<Layer>&)> walk = [&](const std::vector<Layer>& list) {
            for (const Layer& l : list) {
                ids.insert(l.id);
                ++count;
                walk(l.children);
            }
        };
        walk(s.layers);
        EXPECT_EQ(count, 32u);
        // There are 32 layers and also 32 distinct ids, so every repeat was given a fresh id.
        EXPECT_EQ(ids.size(), 32u);
        EXPECT_EQ(s.layers[0].id.toString(), "11111111-2222-3333-4444-555555555555") << "the first keeps its id";
    }
    // 31 repeats in each scene, plus the second scene's own id.
    EXPECT_EQ(read.report.size(), 2u * 31u + 1u);
    // Issues are listed in reading order. Issues 0 to 28 are layers 1 to 29, issue 29 is the group
    // at layer 30, and issue 30 is the group's child, so a parent is listed before its children.
    EXPECT_EQ(read.report.issues[0].path, "/scenes/0/layers/1/id");
    EXPECT_NE(read.report.issues[0].reason.find("new id"), std::string::npos);
    EXPECT_EQ(read.report.issues[30].path, "/scenes/0/layers/30/children/0/id");
    // The second scene's repeated id is the last issue, after the issues for all of its layers.
    EXPECT_EQ(read.report.issues.back().path, "/scenes/1/id");

    // A layer id shared by two scenes (a duplicated scene) is fine.
    const DecodedDocument shared = TweenDocument::decode(
        withMagic("{\"scenes\":[" + sceneJson(",\"id\":\"AAAAAAAA-2222-3333-4444-555555555555\"") + "," +
                  sceneJson(",\"id\":\"BBBBBBBB-2222-3333-4444-555555555555\"") + "]}"));
    // Two scenes with different ids produce no issues at all.
    EXPECT_TRUE(shared.report.empty()) << shared.report.toString();
}

TEST(DocumentFile, AbsurdNestingFailsWithClearError)
{
    std::string deep = "{\"scenes\":[{\"width\":1,\"height\":1,\"fps\":1,\"duration\":1,"
                       "\"background\":{\"r\":0,\"g\":0,\"b\":0,\"a\":1},\"layers\":[";
    std::string tail = "]}]}";
    std::string layers;
    // This builds 100 nested groups. Decoding must reject them with DecodeError rather than read a
    // nesting that deep. The bytes have no magic, which reading also accepts.
    for (int i = 0; i < 100; ++i) {
        layers += "{\"kind\":\"group\",\"children\":[";
    }
    for (int i = 0; i < 100; ++i) {
        layers += "]}";
    }
    EXPECT_THROW(TweenDocument::decode(deep + layers + tail), DecodeError);
}

// ---- reading fallbacks --------------------------------------------------------------------------

struct ReadCase {
    const char* label;
    std::string bytes;
    std::int64_t version;
    // The widths of the scenes after reading, in order.
    std::vector<double> sceneWidths; // 1920 = a default scene
    // The active scene index expected after reading; it is not clamped in every case.
    std::int64_t activeIndex;
    bool hasAudio;
    bool hasBookmark;
    // The number of issues the report must hold.
    std::size_t reportedIssues;
};

class DocumentReading : public ::testing::TestWithParam<ReadCase> { };

TEST_P(DocumentReading, FallsBackAsTheFormatSays)
{
    const ReadCase& c = GetParam();
    const DecodedDocument decoded = TweenDocument::decode(c.bytes);
    const TweenDocument& doc = decoded.document;
    EXPECT_EQ(doc.version, c.version);
    std::vector<double> widths;
    for (const TweenScene& s : doc.scenes) {
        widths.push_back(s.width);
    }
    EXPECT_EQ(widths, c.sceneWidths);
    EXPECT_EQ(doc.activeSceneIndex, c.activeIndex);
    EXPECT_EQ(doc.audio.has_value(), c.hasAudio);
    if (doc.audio) {
        // Only whether a bookmark is present is checked here, not its bytes.
        EXPECT_EQ(doc.audio->bookmark != nullptr, c.hasBookmark);
    }
    EXPECT_EQ(decoded.report.size(), c.reportedIssues) << decoded.report.toString();
}

// With no volume the whole music bed is dropped and one issue is reported, as the
// audio_without_volume case expects.
const std::string kAudioNoVolume = R"("audio":{"urlString":"/m.mp3","displayName":"m.mp3"})";
const std::string kAudioNoBookmark = R"("audio":{"urlString":"/m.mp3","displayName":"m.mp3","volume":0.5})";
// A short valid base64 bookmark, which is kept. The string that is not base64 in the next constant
// makes reading drop the whole music bed.
const std::string kAudioBookmark =
    R"("audio":{"urlString":"/m.mp3","displayName":"m.mp3","volume":0.5,"bookmark":"AAEC"})";
const std::string kAudioBadBookmark =
    R"("audio":{"urlString":"/m.mp3","displayName":"m.mp3","volume":0.5,"bookmark":"not base64!"})";

// Each case is named by its label. Notable cases: a missing version reads as 1. An empty scene
// list gives one default scene but keeps index 3, and an index of -4 is kept as found, while an
// index that is not an integer becomes 0 with one issue. A scene missing width is dropped; the
// single "scene" key is used only when no listed scene survives, and then the index resets to 0.
// Dropping scene 1 of three moves index 2 to 1, keeps index 1 (now the 300-wide scene), and clamps
// it to 0 when no scene follows. Unknown keys each add one issue.
INSTANTIATE_TEST_SUITE_P(
    Fallbacks, DocumentReading,
    ::testing::Values(
        ReadCase{"empty_object", withMagic("{}"), 1, {1920}, 0, false, false, 0},
        ReadCase{"two_bytes_without_magic", "{}", 1, {1920}, 0, false, false, 0},
        ReadCase{"no_magic", R"({"version":3,"scenes":[)" + sceneJson() + "]}", 3, {800}, 0, false, false, 0},
        ReadCase{"version_kept", withMagic(R"({"version":7})"), 7, {1920}, 0, false, false, 0},
        ReadCase{"version_not_integer", withMagic(R"({"version":"2"})"), 1, {1920}, 0, false, false, 1},
        ReadCase{"empty_scene_list_keeps_index",
                 withMagic(R"({"scenes":[],"activeSceneIndex":3})"),
                 1,
                 {1920},
                 3,
                 false,
                 false,
                 0},
        ReadCase{"index_taken_as_found",
                 withMagic(R"({"scenes":[)" + sceneJson() + R"(],"activeSceneIndex":-4})"),
                 1,
                 {800},
                 -4,
                 false,
                 false,
                 0},
        ReadCase{"index_not_integer",
                 withMagic(R"({"scenes":[)" + sceneJson() + R"(],"activeSceneIndex":1.5})"),
                 1,
                 {800},
                 0,
                 false,
                 false,
                 1},
        ReadCase{"only_scene_fails_no_single",
                 withMagic(R"({"scenes":[{"height":1,"fps":1,"duration":1,"background":{"r":0,"g":0,"b":0,"a":1},)"
                           R"("layers":[]}],"activeSceneIndex":0})"),
                 1,
                 {1920},
                 0,
                 false,
                 false,
                 1},
        ReadCase{"single_scene_form",
                 withMagic(R"({"scene":)" + sceneJson() + R"(,"activeSceneIndex":3})"),
                 1,
                 {800},
                 0,
                 false,
                 false,
                 0},
        ReadCase{"scenes_not_array_uses_single",
                 withMagic(R"({"scenes":"x","scene":)" + sceneJson() + R"(,"activeSceneIndex":3})"),
                 1,
                 {800},
                 0,
                 false,
                 false,
                 1},
        ReadCase{"all_scenes_fail_uses_single",
                 withMagic(R"({"scenes":[{"width":5}],"scene":)" + sceneJson() + "}"),
                 1,
                 {800},
                 0,
                 false,
                 false,
                 1},
        ReadCase{"broken_single_gives_default", withMagic(R"({"scene":{"width":5}})"), 1, {1920}, 0, false, false, 1},
        // One unreadable scene is dropped, the readable ones stay, the active scene follows.
        ReadCase{"bad_scene_dropped_others_kept",
                 withMagic(R"({"scenes":[)" + sceneJson("", 100) + R"(,{"width":5},)" + sceneJson("", 300) +
                           R"(],"activeSceneIndex":2})"),
                 1,
                 {100, 300},
                 1,
                 false,
                 false,
                 1},
        ReadCase{"dropped_active_scene_moves_to_next",
                 withMagic(R"({"scenes":[)" + sceneJson("", 100) + R"(,{"width":5},)" + sceneJson("", 300) +
                           R"(],"activeSceneIndex":1})"),
                 1,
                 {100, 300},
                 1,
                 false,
                 false,
                 1},
        ReadCase{"dropped_last_active_scene_clamps",
                 withMagic(R"({"scenes":[)" + sceneJson("", 100) + R"(,{"width":5}],"activeSceneIndex":1})"),
                 1,
                 {100},
                 0,
                 false,
                 false,
                 1},
        ReadCase{"audio_without_volume", withMagic("{" + kAudioNoVolume + "}"), 1, {1920}, 0, false, false, 1},
        ReadCase{"audio_without_bookmark", withMagic("{" + kAudioNoBookmark + "}"), 1, {1920}, 0, true, false, 0},
        ReadCase{"audio_with_bookmark", withMagic("{" + kAudioBookmark + "}"), 1, {1920}, 0, true, true, 0},
        ReadCase{"audio_bad_bookmark", withMagic("{" + kAudioBadBookmark + "}"), 1, {1920}, 0, false, false, 1},
        ReadCase{"audio_null", withMagic(R"({"audio":null})"), 1, {1920}, 0, false, false, 0},
        ReadCase{"audio_not_object", withMagic(R"({"audio":"/m.mp3"})"), 1, {1920}, 0, false, false, 1},
        ReadCase{"audio_bookmark_null",
                 withMagic(R"({"audio":{"urlString":"/m","displayName":"m","volume":1,)"
                           R"("bookmark":null}})"),
                 1,
                 {1920},
                 0,
                 true,
                 false,
                 0},
        ReadCase{"unknown_keys_listed", withMagic(R"({"extra":[1,2],"version":2})"), 2, {1920}, 0, false, false, 1}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

TEST(DocumentFile, VersionIsWrittenAsRead)
{
    const TweenDocument seven = TweenDocument::decode(withMagic(R"({"version":7})")).document;
    // Pretty-printing puts a space after each colon. The version read from the file is written
    // back unchanged, and a missing version is written as 1, while a new document uses 2.
    EXPECT_NE(asText(seven.encodedData()).find("\"version\": 7"), std::string::npos);
    const TweenDocument missing = TweenDocument::decode(withMagic("{}")).document;
    EXPECT_NE(asText(missing.encodedData()).find("\"version\": 1"), std::string::npos);
    EXPECT_EQ(TweenDocument().version, 2);
}

// ---- scene objects ------------------------------------------------------------------------------

TEST(SceneReading, OptionalKeysFallBackRequiredKeysFail)
{
    // The one report is reused across the calls that follow, so the count checked after the second
    // call includes only that call's issue, since the first call added none.
    DecodeReport report;
    const TweenScene plain = TweenScene::fromJson(Json::parse(sceneJson()), report);
    EXPECT_EQ(plain.endPause, 0);
    EXPECT_FALSE(plain.name.has_value());
    EXPECT_FALSE(plain.transition.has_value());
    // A scene read without an id gets a fresh id that is not nil.
    EXPECT_FALSE(plain.id.isNil());
    EXPECT_TRUE(report.empty());

    // An unknown transition kind drops only the transition. The name and endPause are still read,
    // and one issue is reported.
    const TweenScene badTransition = TweenScene::fromJson(
        Json::parse(sceneJson(R"(,"transition":{"kind":"spin","duration":1},"name":"A","endPause":2)")), report);
    EXPECT_FALSE(badTransition.transition.has_value());
    EXPECT_EQ(badTransition.name, std::optional<std::string>("A"));
    EXPECT_EQ(badTransition.endPause, 2);
    EXPECT_EQ(report.size(), 1u);

    const TweenScene lowerCaseId =
        TweenScene::fromJson(Json::parse(sceneJson(R"(,"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f")")), report);
    // Ids are read case-insensitively and written back in upper case.
    EXPECT_EQ(lowerCaseId.id.toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

    // Removing any one of these six keys makes the whole scene unreadable.
    for (const char* key : {"width", "height", "fps", "duration", "background", "layers"}) {
        Json object = Json::parse(sceneJson());
        object.erase(key);
        EXPECT_THROW(TweenScene::fromJson(object, report), DecodeError) << key;
    }
    Json fractionalFps = Json::parse(sceneJson());
    fractionalFps["fps"] = 29.97;
    // fps must be a whole number; 29.97 throws instead of being rounded.
    EXPECT_THROW(TweenScene::fromJson(fractionalFps, report), DecodeError);
}

TEST(SceneReading, UnreadableLayerIsDroppedAndReported)
{
    DecodeReport report;
    Json object = Json::parse(sceneJson());
    // The entry 5 is not an object, so that layer is dropped while A and B are kept.
    object["layers"] = Json::array({Json::object({{"name", "A"}}), 5, Json::object({{"name", "B"}})});
    const TweenScene scene = TweenScene::fromJson(object, report, "/scenes/0");
    ASSERT_EQ(scene.layers.size(), 2u);
    EXPECT_EQ(scene.layers[0].name, "A");
    EXPECT_EQ(scene.layers[1].name, "B");
    ASSERT_EQ(report.size(), 1u);
    // The issue path uses the prefix passed in and the entry's index in the original list, 1, not
    // its index after the drop.
    EXPECT_EQ(report.issues[0].path, "/scenes/0/layers/1");
}

TEST(SceneTransitionValues, KindsLabelsAndHash)
{
    const auto kinds = allCases<SceneTransitionKind>();
    ASSERT_EQ(kinds.size(), 5u);
    EXPECT_EQ(toRaw(kinds[0]), "fade");
    EXPECT_EQ(toRaw(kinds[1]), "slideL");
    EXPECT_EQ(toRaw(kinds[2]), "slideR");
    EXPECT_EQ(toRaw(kinds[3]), "push");
    EXPECT_EQ(toRaw(kinds[4]), "zoom");
    EXPECT_EQ(label(SceneTransitionKind::slideR), "Slide Right");
    EXPECT_EQ(systemImage(SceneTransitionKind::zoom), "plus.magnifyingglass");
    // Raw values are matched case-sensitively, so "Fade" is not read as fade.
    EXPECT_FALSE(fromRaw<SceneTransitionKind>("Fade").has_value());
    // A default transition is a fade of 0.5.
    EXPECT_EQ(SceneTransition{}, (SceneTransition{SceneTransitionKind::fade, 0.5}));
    const std::hash<SceneTransition> h;
    // Because 0.0 == -0.0, equal transitions must hash equally, which this checks for a zoom of
    // zero length.
    EXPECT_EQ(h(SceneTransition{SceneTransitionKind::zoom, 0.0}), h(SceneTransition{SceneTransitionKind::zoom, -0.0}));
}

// ---- the active scene and new documents ---------------------------------------------------------

TEST(DocumentValue, SceneAccessorClampsWithoutChangingTheIndex)
{
    TweenDocument doc;
    doc.scenes = {TweenScene{}, TweenScene{}};
    doc.scenes[0].name = "first";
    doc.scenes[1].name = "second";

    // scene() clamps a read to the last scene, and setScene and modifyScene write to that same
    // clamped scene, while activeSceneIndex itself keeps its out-of-range value.
    doc.activeSceneIndex = 5;
    EXPECT_EQ(doc.scene().name, std::optional<std::string>("second"));
    TweenScene edited = doc.scene();
    edited.duration = 9;
    doc.setScene(edited);
    EXPECT_EQ(doc.scenes[1].duration, 9);
    EXPECT_EQ(doc.activeSceneIndex, 5);

    // An index below 0 clamps to the first scene in the same way.
    doc.activeSceneIndex = -1;
    EXPECT_EQ(doc.scene().name, std::optional<std::string>("first"));
    doc.modifyScene([](TweenScene& s) { s.fps = 24; });
    EXPECT_EQ(doc.scenes[0].fps, 24);
    EXPECT_EQ(doc.activeSceneIndex, -1);

    doc.scenes.clear();
    // With no scenes, scene() returns a default scene (width 1920), and both kinds of write do
    // nothing and add no scene.
    EXPECT_EQ(doc.scene().width, 1920);
    doc.setScene(edited);
    doc.modifyScene([](TweenScene& s) { s.fps = 1; });
    EXPECT_TRUE(doc.scenes.empty());
}

TEST(DocumentValue, DefaultStartingScenesTakePendingPreset)
{
    MemoryPreferenceStore prefs;
    // The width is stored as a double and the height as an integer, and both types are accepted.
    prefs.setValue(prefkeys::pendingPresetWidth, 1280.0);
    prefs.setValue(prefkeys::pendingPresetHeight, std::int64_t{720});
    const TweenDocument doc(prefs);
    ASSERT_EQ(doc.scenes.size(), 1u);
    EXPECT_EQ(doc.scenes[0].width, 1280);
    EXPECT_EQ(doc.scenes[0].height, 720);
    // A preset that is used is taken out of the preferences, so only one new document picks it up.
    EXPECT_FALSE(prefs.contains(prefkeys::pendingPresetWidth));
    EXPECT_FALSE(prefs.contains(prefkeys::pendingPresetHeight));
    EXPECT_EQ(doc.version, 2);
    EXPECT_EQ(doc.activeSceneIndex, 0);
    EXPECT_FALSE(doc.audio.has_value());

    prefs.setValue(prefkeys::pendingPresetWidth, 1280.0);
    // A zero height makes the preset unusable: the default 1920 × 1080 is used and both keys are
    // left in the preferences.
    prefs.setValue(prefkeys::pendingPresetHeight, 0.0);
    const TweenDocument unchanged(prefs);
    EXPECT_EQ(unchanged.scenes[0].width, 1920);
    EXPECT_EQ(unchanged.scenes[0].height, 1080);
    EXPECT_TRUE(prefs.contains(prefkeys::pendingPresetWidth));
    EXPECT_TRUE(prefs.contains(prefkeys::pendingPresetHeight));
}

TEST(DocumentValue, MusicBedEquality)
{
    const DocumentAudio a{"/m.mp3", makeSharedBytes({1, 2}), 0.5, "m.mp3"};
    DocumentAudio b = a;
    // Bookmarks are compared by their bytes: a separate buffer holding the same two bytes is
    // equal.
    b.bookmark = makeSharedBytes({1, 2});
    EXPECT_EQ(a, b);
    b.bookmark = nullptr;
    EXPECT_NE(a, b);
    // An empty buffer does not equal a bookmark that holds bytes.
    b.bookmark = makeSharedBytes({});
    EXPECT_NE(a, b);
    // A default music bed has empty strings, no bookmark and volume 1.
    EXPECT_EQ((DocumentAudio{}), (DocumentAudio{"", nullptr, 1.0, ""}));
}

} // namespace
} // namespace knt
