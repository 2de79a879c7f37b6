// Documents come from anywhere; the reader is the first thing that touches them. Each hostile
// shape below must either read (with what it dropped in the report) or be refused with a
// DecodeError, never crash, and whatever reads must write and read back unchanged.

#include "model/Document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace knt {
namespace {

std::string withMagic(const std::string& json)
{
    return std::string("KNT\0", 4) + json;
}

// A readable scene whose "layers" array holds `layers`; `fps` is spliced in as written.
std::string sceneJson(const std::string& layers, const std::string& fps = "30")
{
    return R"({"width":800,"height":600,"fps":)" + fps +
        R"(,"duration":4,"background":{"r":0,"g":0,"b":0,"a":1},"layers":[)" + layers + "]}";
}

std::string documentJson(const std::string& layers, const std::string& fps = "30")
{
    return withMagic(R"({"version":2,"activeSceneIndex":0,"scenes":[)" + sceneJson(layers, fps) + "]}");
}

// A layer whose transform has `x` spliced in as written.
std::string layerWithX(const std::string& x)
{
    return R"({"name":"L","transform":{"x":)" + x +
        R"(,"y":0,"rotation":0,"scaleX":1,"scaleY":1,"anchorX":0.5,"anchorY":0.5}})";
}

std::string layerWithKeyframeTime(const std::string& time)
{
    return R"({"name":"L","keyframes":[{"property":"opacity","time":)" + time + R"(,"value":{"number":{"_0":0.5}}}]})";
}

std::string asText(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Writes what was read, reads it back and writes again: the second read reports nothing and the
// two files are byte for byte the same.
void expectStableRoundTrip(const TweenDocument& doc)
{
    const std::vector<std::uint8_t> first = doc.encodedData();
    const DecodedDocument again = TweenDocument::decode(std::span<const std::uint8_t>(first));
    EXPECT_TRUE(again.report.empty()) << again.report.toString();
    EXPECT_EQ(asText(again.document.encodedData()), asText(first));
}

bool reportMentions(const DecodeReport& report, const std::string& path)
{
    for (const DecodeIssue& issue : report.issues) {
        if (issue.path == path)
            return true;
    }
    return false;
}

// ---- nesting --------------------------------------------------------------------------------------

TEST(HostileNesting, HundredThousandGroupLevelsInASceneAreRefused)
{
    constexpr int levels = 100000;
    std::string layers;
    layers.reserve(levels * 34);
    for (int i = 0; i < levels; ++i)
        layers += R"({"kind":"group","children":[)";
    for (int i = 0; i < levels; ++i)
        layers += "]}";
    try {
        TweenDocument::decode(documentJson(layers));
        FAIL() << "a 100,000-level layer tree was read";
    } catch (const NestingTooDeepError& e) {
        EXPECT_NE(std::string(e.what()).find("nests deeper"), std::string::npos) << e.what();
    }
}

TEST(HostileNesting, GroupLevelsPastTheLayerCapAreRefusedEvenWhereJsonDepthAllowsThem)
{
    // 100 group levels are ~200 JSON levels: inside the parser's bound, past the layer bound.
    std::string layers;
    for (int i = 0; i < 100; ++i)
        layers += R"({"kind":"group","children":[)";
    for (int i = 0; i < 100; ++i)
        layers += "]}";
    try {
        TweenDocument::decode(documentJson(layers));
        FAIL() << "a 100-level layer tree was read";
    } catch (const NestingTooDeepError& e) {
        EXPECT_NE(std::string(e.what()).find("Layers nest deeper"), std::string::npos) << e.what();
    }
}

TEST(HostileNesting, HundredThousandJsonContainersAreRefusedWhereverTheyAre)
{
    constexpr int levels = 100000;
    const std::string arrays = std::string(levels, '[') + std::string(levels, ']');
    std::string objects;
    for (int i = 0; i < levels; ++i)
        objects += R"({"a":)";
    objects += "0" + std::string(levels, '}');

    const std::vector<std::pair<const char*, std::string>> cases = {
        {"bare arrays", arrays},
        {"arrays after the magic", withMagic(arrays)},
        {"arrays never closed", std::string(levels, '[')},
        {"arrays under an ignored key", withMagic(R"({"extra":)" + arrays + "}")},
        {"arrays as a layer's name", documentJson(R"({"name":)" + arrays + "}")},
        {"objects", withMagic(objects)},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        EXPECT_THROW(TweenDocument::decode(bytes), NestingTooDeepError);
    }
}

// ---- a huge embedded image --------------------------------------------------------------------------

TEST(HostileSize, FiftyMegabyteImageDataReadsAndIsKept)
{
    constexpr std::size_t textSize = 50u * 1024 * 1024; // a multiple of 4: valid Base64
    std::string bytes = withMagic(
        R"({"scenes":[)" + sceneJson(R"({"kind":"image","imageData":")" + std::string(textSize, 'A') + R"("})") + "]}");
    const DecodedDocument read = TweenDocument::decode(bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    EXPECT_TRUE(read.report.empty()) << read.report.toString();
    ASSERT_EQ(read.document.scenes.size(), 1u);
    ASSERT_EQ(read.document.scenes[0].layers.size(), 1u);
    const SharedBytes& image = read.document.scenes[0].layers[0].imageData;
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), textSize / 4 * 3);
    EXPECT_EQ((*image)[0], 0);
    EXPECT_EQ(image->back(), 0);
}

TEST(HostileSize, LongBrokenBase64IsDroppedAndReported)
{
    constexpr std::size_t textSize = 8u * 1024 * 1024;
    std::string image(textSize, 'A');
    image.back() = '!';
    const DecodedDocument read = TweenDocument::decode(
        withMagic(R"({"scenes":[)" + sceneJson(R"({"kind":"image","imageData":")" + image + R"("})") + "]}"));
    ASSERT_EQ(read.document.scenes.at(0).layers.size(), 1u);
    EXPECT_FALSE(read.document.scenes[0].layers[0].imageData);
    EXPECT_TRUE(reportMentions(read.report, "/scenes/0/layers/0/imageData")) << read.report.toString();
}

// ---- many small elements --------------------------------------------------------------------------

TEST(HostileSize, ManySmallObjectsRead)
{
    // A few hundred kilobytes of empty objects, in an unknown key and as layers: reading stays
    // proportional to the file (the nesting bound used to rescan each array at every object's end).
    constexpr int count = 100000;
    std::string objects;
    for (int i = 0; i < count; ++i)
        objects += i ? ",{}" : "{}";
    const DecodedDocument read =
        TweenDocument::decode(withMagic(R"({"extra":[)" + objects + R"(],"scenes":[)" + sceneJson(objects) + "]}"));
    // The key this version does not read is listed (once, however much it holds).
    ASSERT_EQ(read.report.size(), 1u) << read.report.toString();
    EXPECT_EQ(read.report.issues.front().path, "/extra");
    EXPECT_EQ(read.document.scenes.at(0).layers.size(), static_cast<std::size_t>(count));
}

TEST(HostileSize, AHugeNumberOfDroppedElementsIsCountedNotListed)
{
    // Every one of these layers is unreadable; the report lists the first ones and counts the rest,
    // so its size stays bounded whatever the file holds.
    constexpr std::size_t count = 50000;
    std::string layers;
    for (std::size_t i = 0; i < count; ++i)
        layers += i ? ",1" : "1";
    const DecodedDocument read = TweenDocument::decode(documentJson(layers));
    EXPECT_TRUE(read.document.scenes.at(0).layers.empty());
    EXPECT_EQ(read.report.size(), count);
    ASSERT_EQ(read.report.issues.size(), DecodeReport::kMaxListedIssues);
    EXPECT_EQ(read.report.issues.front().path, "/scenes/0/layers/0");
    EXPECT_EQ(read.report.issues.back().path, "/scenes/0/layers/" + std::to_string(DecodeReport::kMaxListedIssues - 1));
    const std::string text = read.report.toString();
    EXPECT_NE(text.find("(" + std::to_string(count - DecodeReport::kMaxListedIssues) + " more issues not listed)"),
              std::string::npos);
    expectStableRoundTrip(read.document);
}

// ---- numbers --------------------------------------------------------------------------------------

// Numbers past the range of a double have no value to keep: the file is refused with the JSON
// reader's error, wherever the number is.
TEST(HostileNumbers, OutOfRangeNumbersRefuseTheFile)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"layer x", documentJson(layerWithX("1e400"))},
        {"layer x, negative", documentJson(layerWithX("-1e400"))},
        {"fps", documentJson("", "1e400")},
        {"keyframe time", documentJson(layerWithKeyframeTime("1e400"))},
        {"ignored key", withMagic(R"({"extra":1e400})")},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        try {
            TweenDocument::decode(bytes);
            ADD_FAILURE() << "read";
        } catch (const NestingTooDeepError&) {
            ADD_FAILURE() << "wrong error";
        } catch (const DecodeError& e) {
            EXPECT_NE(std::string(e.what()).find("1e400"), std::string::npos) << e.what();
        }
    }
}

TEST(HostileNumbers, ExtremeButRepresentableNumbersReadAndRoundTrip)
{
    struct Case {
        const char* label;
        std::string bytes;
        double x;             // the first layer's x (when there is a layer)
        double time;          // its first keyframe's time (when there is one)
        std::int64_t fps;     // the first scene's fps; 60 = the scene was dropped for a default one
        const char* reported; // a path the report must name, or ""
    };
    const std::vector<Case> cases = {
        {"x -0", documentJson(layerWithX("-0")), 0.0, 0, 30, ""},
        {"x -0.0", documentJson(layerWithX("-0.0")), -0.0, 0, 30, ""},
        {"x 1e-400 (underflows to 0)", documentJson(layerWithX("1e-400")), 0.0, 0, 30, ""},
        {"x 1e308", documentJson(layerWithX("1e308")), 1e308, 0, 30, ""},
        {"x 2^64", documentJson(layerWithX("18446744073709551616")), 18446744073709551616.0, 0, 30, ""},
        {"fps -0", documentJson("", "-0"), 0, 0, 0, ""},
        {"fps -0.0", documentJson("", "-0.0"), 0, 0, 0, ""},
        {"fps 1e300 (no integer)", documentJson("", "1e300"), 0, 0, 60, "/scenes/0"},
        {"fps 2^63 (past int64)", documentJson("", "9223372036854775808"), 0, 0, 60, "/scenes/0"},
        {"fps 2.5", documentJson("", "2.5"), 0, 0, 60, "/scenes/0"},
        {"keyframe time -0.0", documentJson(layerWithKeyframeTime("-0.0")), 0, -0.0, 30, ""},
        {"keyframe time 1e308", documentJson(layerWithKeyframeTime("1e308")), 0, 1e308, 30, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DecodedDocument read = TweenDocument::decode(c.bytes);
        const TweenScene& scene = read.document.scenes.at(0);
        EXPECT_EQ(scene.fps, c.fps);
        if (*c.reported)
            EXPECT_TRUE(reportMentions(read.report, c.reported)) << read.report.toString();
        else
            EXPECT_TRUE(read.report.empty()) << read.report.toString();
        if (!scene.layers.empty()) {
            const Layer& layer = scene.layers[0];
            EXPECT_EQ(layer.transform.x, c.x);
            EXPECT_EQ(std::signbit(layer.transform.x), std::signbit(c.x));
            if (!layer.keyframes.empty()) {
                EXPECT_EQ(layer.keyframes[0].time, c.time);
                EXPECT_EQ(std::signbit(layer.keyframes[0].time), std::signbit(c.time));
            }
        }
        expectStableRoundTrip(read.document);
    }
}

TEST(HostileNumbers, NegativeZeroKeepsItsSignThroughAFile)
{
    const DecodedDocument read = TweenDocument::decode(documentJson(layerWithX("-0.0")));
    const DecodedDocument again = TweenDocument::decode(std::span<const std::uint8_t>(read.document.encodedData()));
    const double x = again.document.scenes.at(0).layers.at(0).transform.x;
    EXPECT_EQ(x, 0.0);
    EXPECT_TRUE(std::signbit(x));
}

// ---- text encoding --------------------------------------------------------------------------------

TEST(HostileText, InvalidUtf8InStringsRefusesTheFile)
{
    const std::vector<std::pair<const char*, std::string>> sequences = {
        {"lone continuation byte", "\x80"},
        {"truncated two-byte sequence", "\xC3"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong NUL", "\xC0\x80"},
        {"UTF-16 surrogate encoded", "\xED\xA0\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"invalid byte FF", "\xFF"},
        {"lone high surrogate escape", "\\uD800"},
        {"lone low surrogate escape", "\\uDC00"},
    };
    for (const auto& [label, bad] : sequences) {
        for (const char* field : {"name", "text"}) {
            SCOPED_TRACE(std::string(label) + " in " + field);
            const std::string layer = std::string(R"({"kind":"text",")") + field + R"(":"ok)" + bad + R"(ok"})";
            EXPECT_THROW(TweenDocument::decode(documentJson(layer)), DecodeError);
        }
    }
    SCOPED_TRACE("in a key");
    EXPECT_THROW(TweenDocument::decode(withMagic("{\"\xC3\":1}")), DecodeError);
}

TEST(HostileText, UnusualButValidTextReadsAndRoundTrips)
{
    // A NUL escape, a character past the BMP as a surrogate pair and as UTF-8, a byte-order mark
    // before the JSON: all valid, all kept.
    const DecodedDocument read =
        TweenDocument::decode(withMagic("\xEF\xBB\xBF" + std::string(R"({"scenes":[)") +
                                        sceneJson(R"({"kind":"text","name":"a\u0000b","text":"\ud83d\ude00 )" +
                                                  std::string("\xF0\x9F\x98\x80") + R"("})") +
                                        "]}"));
    EXPECT_TRUE(read.report.empty()) << read.report.toString();
    const Layer& layer = read.document.scenes.at(0).layers.at(0);
    EXPECT_EQ(layer.name, std::string("a\0b", 3));
    EXPECT_EQ(layer.text, "\xF0\x9F\x98\x80 \xF0\x9F\x98\x80");
    expectStableRoundTrip(read.document);
}

TEST(HostileText, StringsThatCannotBeWrittenRefuseToEncode)
{
    // Text that reached the model by another way than a file (e.g. the clipboard) and is no UTF-8
    // must not produce a file the reader refuses.
    TweenDocument doc;
    Layer layer;
    layer.name = "bad \xFF name";
    doc.scenes[0].layers.push_back(layer);
    EXPECT_THROW(doc.encodedData(), EncodeError);
}

// ---- duplicate keys -------------------------------------------------------------------------------

TEST(HostileKeys, DuplicateKeysKeepTheLastValueAndRoundTrip)
{
    struct Case {
        const char* label;
        std::string layers;
        std::string name;
        double x;
        std::size_t keyframes;
    };
    const std::vector<Case> cases = {
        {"name twice", R"({"name":"first","name":"second"})", "second", 0, 0},
        {"bad value then good", R"({"name":5,"name":"good"})", "good", 0, 0},
        {"good value then bad", R"({"name":"good","name":5})", "Layer", 0, 0},
        {"x twice inside the transform",
         R"({"transform":{"x":1,"x":2,"y":0,"rotation":0,"scaleX":1,"scaleY":1,"anchorX":0.5,"anchorY":0.5}})", "Layer",
         2, 0},
        {"keyframes twice",
         R"({"keyframes":[],"keyframes":[{"property":"opacity","time":1,"value":{"number":{"_0":0}}}]})", "Layer", 0,
         1},
        {"easing case twice",
         R"({"keyframes":[{"property":"opacity","time":1,"value":{"number":{"_0":0}},"easing":{"linear":{},"linear":{}}}]})",
         "Layer", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DecodedDocument read = TweenDocument::decode(documentJson(c.layers));
        const Layer& layer = read.document.scenes.at(0).layers.at(0);
        EXPECT_EQ(layer.name, c.name);
        EXPECT_EQ(layer.transform.x, c.x);
        EXPECT_EQ(layer.keyframes.size(), c.keyframes);
        expectStableRoundTrip(read.document);
    }

    // At the top level too: the last "scenes" is the one read.
    const DecodedDocument read = TweenDocument::decode(
        withMagic(R"({"scenes":[)" + sceneJson("") + "," + sceneJson("") + R"(],"scenes":[)" + sceneJson("") + "]}"));
    EXPECT_EQ(read.document.scenes.size(), 1u);
}

// ---- what the reader leaves out is listed ---------------------------------------------------------

TEST(HostileUnknownKeys, EveryIgnoredKeyAndEarlierRepeatedValueIsListedWithItsPath)
{
    const std::string layer = R"({"name":"L","name":"M","futureLayer":{"a":1},"keyframes":[)"
                              R"({"property":"opacity","time":1,"value":{"number":{"_0":0}},"futureKf":2}]})";
    const std::string scene = sceneJson(layer).insert(1, R"("futureScene":true,)");
    const std::string text =
        withMagic(R"({"futureTop":[1],"version":2,"scene":)" + sceneJson("") + R"(,"scenes":[)" + scene + "]}");
    const DecodedDocument read = TweenDocument::decode(text);
    for (const char* path : {"/futureTop", "/scene", "/scenes/0/futureScene", "/scenes/0/layers/0/futureLayer",
                             "/scenes/0/layers/0/keyframes/0/futureKf", "/scenes/0/layers/0/name"})
        EXPECT_TRUE(reportMentions(read.report, path)) << path << "\n" << read.report.toString();
    EXPECT_EQ(read.report.size(), 6u) << read.report.toString();
    EXPECT_EQ(read.document.scenes.at(0).layers.at(0).name, "M");
    // The writer writes the keys it knows: the second reading has nothing to say.
    expectStableRoundTrip(read.document);

    // A file of known keys only, once each, reads with an empty report.
    EXPECT_TRUE(TweenDocument::decode(documentJson(layer.substr(0, 11) + "}")).report.empty());
}

TEST(HostileUnknownKeys, KeysInsideEveryNestedObjectAreListedToo)
{
    // Each case puts one key this version does not read at one level of the document; the report
    // names it with its full path, nothing else is reported, and what the object holds is still read.
    const std::string transform =
        R"("transform":{"x":7,"y":0,"rotation":0,"scaleX":1,"scaleY":1,"anchorX":0.5,"anchorY":0.5)";
    const std::string color = R"({"r":1,"g":0,"b":0,"a":1)";
    const std::string keyframe = R"({"property":"opacity","time":1,)";
    const std::string span = R"({"start":0,"end":1,)";
    struct Case {
        const char* label;
        std::string text;
        const char* path;
    };
    const std::vector<Case> cases = {
        {"transform", documentJson(R"({"name":"L",)" + transform + R"(,"skew":1}})"),
         "/scenes/0/layers/0/transform/skew"},
        {"fill", documentJson(R"({"fill":)" + color + R"(,"p3":true}})"), "/scenes/0/layers/0/fill/p3"},
        {"stroke", documentJson(R"({"stroke":)" + color + R"(,"p3":true}})"), "/scenes/0/layers/0/stroke/p3"},
        {"text colour", documentJson(R"({"textColor":)" + color + R"(,"p3":true}})"),
         "/scenes/0/layers/0/textColor/p3"},
        {"video clip", documentJson(R"({"videoClip":{"sceneStart":0,"sceneEnd":1,"speed":2}})"),
         "/scenes/0/layers/0/videoClip/speed"},
        {"path command", documentJson(R"({"kind":"path","path":[{"close":{},"later":{}}]})"),
         "/scenes/0/layers/0/path/0/later"},
        {"path command's payload", documentJson(R"({"kind":"path","path":[{"moveTo":{"_0":[1,2],"w":1}}]})"),
         "/scenes/0/layers/0/path/0/moveTo/w"},
        {"keyframe value", documentJson(R"({"keyframes":[)" + keyframe + R"("value":{"number":{"_0":0},"unit":1}}]})"),
         "/scenes/0/layers/0/keyframes/0/value/unit"},
        {"keyframe value's payload",
         documentJson(R"({"keyframes":[)" + keyframe + R"("value":{"number":{"_0":0,"unit":1}}}]})"),
         "/scenes/0/layers/0/keyframes/0/value/number/unit"},
        {"keyframe colour",
         documentJson(R"({"keyframes":[{"property":"fill","time":1,"value":{"color":{"_0":)" + color +
                      R"(,"p3":1}}}}]})"),
         "/scenes/0/layers/0/keyframes/0/value/color/_0/p3"},
        {"easing",
         documentJson(R"({"keyframes":[)" + keyframe +
                      R"("value":{"number":{"_0":0}},"easing":{"linear":{},"x":1}}]})"),
         "/scenes/0/layers/0/keyframes/0/easing/x"},
        {"easing's payload",
         documentJson(R"({"keyframes":[)" + keyframe +
                      R"("value":{"number":{"_0":0}},"easing":{"spring":{"stiffness":100,"damping":10,"mass":1}}}]})"),
         "/scenes/0/layers/0/keyframes/0/easing/spring/mass"},
        {"span", documentJson(R"({"spans":[)" + span + R"("tint":1}]})"), "/scenes/0/layers/0/spans/0/tint"},
        {"span effect",
         documentJson(R"({"spans":[)" + span + R"("effects":[{"kind":"fadeIn","duration":0.5,"curve":2}]}]})"),
         "/scenes/0/layers/0/spans/0/effects/0/curve"},
        {"blink range",
         documentJson(R"({"spans":[)" + span + R"("cursorBlinkRanges":[{"start":0,"end":1,"rate":2}]}]})"),
         "/scenes/0/layers/0/spans/0/cursorBlinkRanges/0/rate"},
        {"pulse", documentJson(R"({"pulses":[{"time":1,"effects":["scale"],"strength":3}]})"),
         "/scenes/0/layers/0/pulses/0/strength"},
        {"child's transform", documentJson(R"({"kind":"group","children":[{)" + transform + R"(,"skew":1}}]})"),
         "/scenes/0/layers/0/children/0/transform/skew"},
        {"scene background",
         withMagic(R"({"scenes":[)" + sceneJson("").insert(sceneJson("").find(R"("a":1)") + 5, R"(,"p3":1)") + "]}"),
         "/scenes/0/background/p3"},
        {"scene transition",
         withMagic(R"({"scenes":[)" +
                   sceneJson("").insert(1, R"("transition":{"kind":"fade","duration":1,"ease":2},)") + "]}"),
         "/scenes/0/transition/ease"},
        {"audio",
         withMagic(R"({"audio":{"displayName":"a","urlString":"/a.m4a","volume":1,"fade":2},"scenes":[)" +
                   sceneJson("") + "]}"),
         "/audio/fade"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DecodedDocument read = TweenDocument::decode(c.text);
        ASSERT_EQ(read.report.size(), 1u) << read.report.toString();
        EXPECT_EQ(read.report.issues.front().path, c.path);
        EXPECT_EQ(read.report.issues.front().reason, kIgnoredKeyReason);
        expectStableRoundTrip(read.document);
    }
    // What held the unknown keys was read: the transform's x, a colour, the transition.
    EXPECT_EQ(TweenDocument::decode(cases[0].text).document.scenes.at(0).layers.at(0).transform.x, 7);
    EXPECT_EQ(TweenDocument::decode(cases[1].text).document.scenes.at(0).layers.at(0).fill, (ColorRGBA{1, 0, 0, 1}));
    EXPECT_TRUE(TweenDocument::decode(cases[18].text).document.scenes.at(0).transition.has_value());

    // An object that cannot be read is dropped and reported once: its unknown keys are not listed too.
    const DecodedDocument dropped = TweenDocument::decode(
        documentJson(R"({"keyframes":[{"property":"opacity","value":{"number":{"_0":0},"unit":1}}]})"));
    ASSERT_EQ(dropped.report.size(), 1u) << dropped.report.toString();
    EXPECT_EQ(dropped.report.issues.front().path, "/scenes/0/layers/0/keyframes/0");
}

} // namespace
} // namespace knt
