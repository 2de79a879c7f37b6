// The layer record and its JSON coding: tolerant reading keeps the readable parts and reports the rest.

#include "model/Layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace knt;

namespace {

// The 70 keys of the file format, in its order (typed out by hand, not taken from the code).
const std::vector<std::string> kFormatKeys = {"id",
                                              "name",
                                              "kind",
                                              "transform",
                                              "fill",
                                              "stroke",
                                              "strokeWidth",
                                              "strokeOutside",
                                              "opacity",
                                              "perSideStroke",
                                              "strokeWidthTop",
                                              "strokeWidthRight",
                                              "strokeWidthBottom",
                                              "strokeWidthLeft",
                                              "size",
                                              "cornerRadius",
                                              "path",
                                              "imageData",
                                              "cursorVariant",
                                              "videoURL",
                                              "videoDuration",
                                              "videoClip",
                                              "videoBookmark",
                                              "text",
                                              "fontSize",
                                              "fontName",
                                              "textColor",
                                              "textColorHarmonize",
                                              "textAutoFit",
                                              "textUserResized",
                                              "textPadX",
                                              "textPadY",
                                              "textAlignment",
                                              "textVerticalAlignment",
                                              "shadow",
                                              "isHidden",
                                              "isLocked",
                                              "children",
                                              "keyframes",
                                              "zoomType",
                                              "pipRendition",
                                              "groupLayout",
                                              "groupGap",
                                              "groupAlignment",
                                              "groupSizeMode",
                                              "groupFixedLocked",
                                              "cursorHoverOverride",
                                              "spans",
                                              "pulses",
                                              "nameFollowsCursorVariant",
                                              "nameFollowsText",
                                              "nameFollowsLineShape",
                                              "nameFollowsShape",
                                              "textCursorBlinks",
                                              "linePoints",
                                              "lineArrowStart",
                                              "lineArrowEnd",
                                              "lineCurved",
                                              "lineShape",
                                              "lineArcBend",
                                              "lineArcReversed",
                                              "lineWaveFrequency",
                                              "lineWaveAmplitude",
                                              "blackKey",
                                              "blackKeyInsetX",
                                              "blackKeyInsetY",
                                              "cropMode",
                                              "cropRect",
                                              "gradientWarpSpeed",
                                              "gradientPulseAmount"};
// Keys that are written only when their field is set. The written-keys test removes them from the
// 70 format keys and expects the 67 that remain on a new layer.
const std::set<std::string> kOptionalKeys = {"imageData", "videoBookmark", "cursorHoverOverride"};

// Parses the text with parseJson and decodes it with Layer::fromJson into a local report. The
// report is copied out only when the caller passes a pointer, so tests that ignore issues can pass
// just the text.
Layer readLayer(const std::string& text, DecodeReport* reportOut = nullptr)
{
    DecodeReport report;
    Layer l = Layer::fromJson(parseJson(text), report);
    if (reportOut)
        *reportOut = report;
    return l;
}

// Gathers the keys in the object's own iteration order. The written-keys test compares this order
// with a sorted list, so it checks the order the keys come out in, not just which keys are there.
std::vector<std::string> keysOf(const Json& o)
{
    std::vector<std::string> keys;
    for (auto it = o.begin(); it != o.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// A layer whose every saved field differs from a new layer's.
Layer everyFieldSet()
{
    Layer l;
    l.name = "Hero";
    l.kind = LayerKind::text;
    // Every member of the transform is set away from identity, so a transform that falls back on
    // its own shows up in the comparison.
    l.transform = {10, 20, 30, 1.5, 0.5, 0.25, 0.75};
    l.fill = {0.1, 0.2, 0.3, 0.4};
    l.stroke = {0.5, 0.6, 0.7, 0.8};
    l.strokeWidth = 2;
    l.strokeOutside = true;
    l.perSideStroke = true;
    l.strokeWidthTop = 1;
    l.strokeWidthRight = 2;
    l.strokeWidthBottom = 3;
    l.strokeWidthLeft = 4;
    l.opacity = 0.5;
    l.size = {320, 48.5};
    l.cornerRadius = 12;
    l.path = {PathCommand::moveTo({0, 0}), PathCommand::curveTo({1, 2}, {3, 4}, {5, 6}), PathCommand::close()};
    // imageData and videoBookmark are both set here, so their optional keys are written and the
    // full key count reaches 70.
    l.imageData = makeSharedBytes({0x89, 'P', 'N', 'G', 0, 255});
    l.blackKey = true;
    l.blackKeyInsetX = 3;
    l.blackKeyInsetY = 4;
    l.cropMode = CropMode::manual;
    l.cropRect = {0.1, 0.2, 0.5, 0.6};
    l.gradientWarpSpeed = 2;
    l.gradientPulseAmount = 0.9;
    l.videoURL = "file:///tmp/a b.mov";
    l.videoDuration = 12.5;
    // The trim is set after construction so that the clip's optional sourceTrimLength key is
    // written as well.
    l.videoClip = VideoClip(1, 5, 0.5, VideoEndBehavior::loop);
    l.videoClip.sourceTrimLength = 2;
    l.videoBookmark = makeSharedBytes({1, 2, 3});
    l.cursorVariant = CursorVariant::grabbing;
    l.nameFollowsCursorVariant = false;
    l.nameFollowsText = false;
    l.nameFollowsLineShape = false;
    l.nameFollowsShape = false;
    // The text holds accented and CJK characters, so the round trip must carry UTF-8 through
    // unchanged.
    l.text = "Hello \u00e9\u4e16";
    l.fontSize = 18;
    l.fontName = "Inter-Bold";
    l.textColor = {0.9, 0.1, 0.1, 1};
    l.textAutoFit = false;
    l.textColorHarmonize = true;
    l.textUserResized = false; // differs from the reading fallback (true)
    l.textPadX = 5;
    l.textPadY = 6;
    l.textAlignment = TextAlignment::right;
    l.textVerticalAlignment = TextVerticalAlignment::bottom;
    l.shadow = ShadowPreset::medium;
    l.isHidden = true;
    l.isLocked = true;
    l.zoomType = ZoomType::pictureInPicture;
    l.pipRendition = true;
    // One child with a non-default kind is enough to check that children are written whole, ids
    // included; the round-trip test compares the child's id.
    Layer child;
    child.name = "Child";
    child.kind = LayerKind::ellipse;
    l.children = {child};
    // The two keyframes use different value kinds (number and colour) and different easing kinds
    // (spring and cubic), so both variants go through the coding.
    l.keyframes = {
        Keyframe(AnimatableProperty::opacity, 1, KeyValue::number(0.25), Easing::spring(100, 10), 0.5),
        Keyframe(AnimatableProperty::fill, 2, KeyValue::color({1, 0, 0, 1}), Easing::cubic(0.42, 0, 0.58, 1))};
    l.groupLayout = GroupLayout::vertical;
    l.groupGap = 16;
    l.groupSizeMode = GroupSizeMode::fixed;
    l.groupFixedLocked = false;
    l.groupAlignment = GroupAlignment::end;
    l.cursorHoverOverride = CursorVariant::pointer;
    // The span has an effect, a non-default zoomStart and a blink range, so its nested fields
    // differ from a new span's.
    TimeSpan s(0.5, 3);
    s.effects = {SpanEffect(SpanEffectKind::typeOn, 0.6)};
    s.zoomStart = ZoomTransition::fade;
    s.cursorBlinkRanges = {BlinkRange(2, 3)};
    l.spans = {s};
    l.pulses = {Pulse(1.25, {PulseEffect::radiate})};
    l.lineShape = LineShape::wave;
    l.lineArcBend = 0.7;
    l.lineArcReversed = true;
    l.lineWaveFrequency = 5;
    l.lineWaveAmplitude = 0.2;
    l.linePoints = {{0, 0}, {10, 5.5}};
    l.lineArrowStart = true;
    l.lineArrowEnd = true;
    l.lineCurved = true;
    l.textCursorBlinks = true;
    return l;
}

// Builds a root group with a chain of `levels` single-child groups below it. cur moves to each new
// child before the next step, so every loop step extends the deepest layer. nested(kMaxLayerDepth)
// is therefore exactly at the encoding bound.
Layer nested(int levels)
{
    Layer root;
    root.kind = LayerKind::group;
    Layer* cur = &root;
    for (int i = 0; i < levels; ++i) {
        cur->children.emplace_back();
        cur = &cur->children.back();
        cur->kind = LayerKind::group;
    }
    return root;
}

// Builds the same shape as text: `levels` group openers, an innermost empty object, then one "]}"
// closer per opener. For levels 2 this gives {"kind": "group", "children": [{"kind": "group",
// "children": [{}]}]}.
std::string nestedText(int levels)
{
    std::string s;
    for (int i = 0; i < levels; ++i)
        s += R"({"kind": "group", "children": [)";
    s += "{}";
    for (int i = 0; i < levels; ++i)
        s += "]}";
    return s;
}

} // namespace

// ---- the record ------------------------------------------------------------------------------------

TEST(Layer, NewLayerDefaults)
{
    // Two fresh layers are made so that their ids, and their clips' ids, can be compared with each
    // other.
    const Layer a, b;
    EXPECT_EQ(a.kind, LayerKind::rectangle);
    EXPECT_EQ(a.name, "Layer");
    EXPECT_EQ(a.size, (Size{200, 200}));
    EXPECT_EQ(a.transform, Transform::identity());
    EXPECT_EQ(a.fill, (ColorRGBA{0.2, 0.5, 1, 1}));
    EXPECT_EQ(a.stroke, ColorRGBA::black());
    EXPECT_EQ(a.textColor, ColorRGBA::black());
    EXPECT_EQ(a.text, "Text");
    EXPECT_EQ(a.fontSize, 32);
    EXPECT_FALSE(a.imageData);
    EXPECT_FALSE(a.videoBookmark);
    EXPECT_FALSE(a.cursorHoverOverride);
    // A new layer has textUserResized false, while reading a file without the key gives true (see
    // EmptyObjectReadsAsDefaultLayer).
    EXPECT_FALSE(a.textUserResized);
    EXPECT_TRUE(a.textAutoFit);
    EXPECT_EQ(a.cropRect, (Rect{0, 0, 1, 1}));
    EXPECT_EQ(a.groupGap, 8);
    EXPECT_TRUE(a.groupFixedLocked);
    EXPECT_EQ(a.lineArcBend, 0.5);
    EXPECT_EQ(a.lineWaveFrequency, 3);
    EXPECT_EQ(a.lineWaveAmplitude, 0.6);
    EXPECT_EQ(a.gradientWarpSpeed, 1);
    EXPECT_EQ(a.gradientPulseAmount, 0.5);
    EXPECT_EQ(a.lineDrawProgress, 1);
    EXPECT_TRUE(a.textCursorVisible);
    EXPECT_FALSE(a.textTypeOnVisible);
    EXPECT_EQ(a.videoClip.sceneEnd, 0);
    EXPECT_NE(a.videoClip.id, a.id);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.videoClip.id, b.videoClip.id);
}

TEST(Layer, CopiesShareHeavyBytes)
{
    Layer a;
    // A 1 MiB buffer of sevens; copying the layer must share this buffer rather than duplicate it.
    a.imageData = makeSharedBytes(std::vector<std::uint8_t>(1 << 20, 7));
    const Layer b = a;
    EXPECT_EQ(a.imageData.get(), b.imageData.get());
    EXPECT_TRUE(a == b);
    Layer c = a;
    c.imageData = makeSharedBytes(std::vector<std::uint8_t>(1 << 20, 7));
    // Equality compares the bytes by content, so two separately made buffers with the same
    // contents count as equal.
    EXPECT_TRUE(a == c); // by content
    c.imageData = makeSharedBytes({});
    EXPECT_FALSE(a == c);
    Layer d;
    d.imageData = makeSharedBytes({});
    // An empty buffer is present data; only a null pointer counts as absent.
    EXPECT_FALSE(sameBytes(d.imageData, nullptr)); // empty is not absent
}

// ---- reading -----------------------------------------------------------------------------------

TEST(LayerJson, EmptyObjectReadsAsDefaultLayer)
{
    DecodeReport report;
    const Layer a = readLayer("{}", &report);
    const Layer b = readLayer("{}");
    EXPECT_TRUE(report.empty());
    EXPECT_EQ(a.kind, LayerKind::rectangle);
    EXPECT_EQ(a.name, "Layer");
    EXPECT_EQ(a.size, (Size{200, 200}));
    EXPECT_EQ(a.fill, (ColorRGBA{0.2, 0.5, 1, 1}));
    // The reading fallback for textUserResized is true, unlike a new layer's false.
    EXPECT_TRUE(a.textUserResized);
    EXPECT_FALSE(a.isHidden);
    EXPECT_FALSE(a.isLocked);
    EXPECT_TRUE(a.nameFollowsShape);
    EXPECT_EQ(a.textColor, ColorRGBA::black());
    EXPECT_EQ(a.cropMode, CropMode::none);
    EXPECT_FALSE(a.textCursorBlinks);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.videoClip.id, b.videoClip.id);
    // Everything else as a new layer (ids and textUserResized aside).
    Layer expected;
    // The fresh ids and the reading fallback are copied into a new layer, so the remaining
    // comparison checks every other field against the new-layer defaults.
    expected.id = a.id;
    expected.videoClip.id = a.videoClip.id;
    expected.textUserResized = true;
    EXPECT_TRUE(a == expected);
}

TEST(LayerJson, OnlyNonObjectsFail)
{
    DecodeReport report;
    // Each input is valid JSON but not an object. fromJson throws DecodeError for these instead of
    // adding an issue to the report, unlike "{}", which decodes to a default layer.
    for (const char* bad : {"null", "[]", "1", "\"layer\"", "true"})
        EXPECT_THROW(Layer::fromJson(Json::parse(bad), report), DecodeError) << bad;
}

TEST(LayerJson, LegacyConversionsTable)
{
    struct Row {
        const char* name;
        const char* json;
        void (*check)(const Layer&);
    };
    // Each row has a name, the input JSON and a check on the decoded layer. The rows cover crop
    // mode, text colour and the blinking-caret conversion. cropMode is inferred from blackKey only
    // when the cropMode key is missing; a present but null or unknown value gives none.
    const Row rows[] = {
        {"crop: no key, blackKey on → auto", R"({"blackKey": true})",
         [](const Layer& l) { EXPECT_EQ(l.cropMode, CropMode::automatic); }},
        {"crop: no key, blackKey off → none", R"({"blackKey": false})",
         [](const Layer& l) { EXPECT_EQ(l.cropMode, CropMode::none); }},
        {"crop: no key, no blackKey → none", R"({})", [](const Layer& l) { EXPECT_EQ(l.cropMode, CropMode::none); }},
        {"crop: unreadable blackKey counts as off", R"({"blackKey": "yes"})",
         [](const Layer& l) { EXPECT_EQ(l.cropMode, CropMode::none); }},
        {"crop: unknown string → none even with blackKey", R"({"blackKey": true, "cropMode": "Auto"})",
         [](const Layer& l) { EXPECT_EQ(l.cropMode, CropMode::none); }},
        {"crop: null → none even with blackKey", R"({"blackKey": true, "cropMode": null})",
         [](const Layer& l) { EXPECT_EQ(l.cropMode, CropMode::none); }},
        {"crop: explicit value wins", R"({"blackKey": true, "cropMode": "manual"})",
         [](const Layer& l) { EXPECT_EQ(l.cropMode, CropMode::manual); }},
        {"text colour: old text layer takes its fill as text colour",
         R"({"kind": "text", "fill": {"r": 1, "g": 0, "b": 0, "a": 1}})",
         [](const Layer& l) {
             // With no textColor key, a text layer's fill moves into textColor and its fill
             // becomes clear.
             EXPECT_EQ(l.textColor, (ColorRGBA{1, 0, 0, 1}));
             EXPECT_EQ(l.fill, ColorRGBA::clear());
         }},
        {"text colour: old ellipse keeps its fill, black text",
         R"({"kind": "ellipse", "fill": {"r": 1, "g": 0, "b": 0, "a": 1}})",
         [](const Layer& l) {
             // The fill-to-text-colour move happens only for text layers; other kinds keep their
             // fill and get black text.
             EXPECT_EQ(l.textColor, ColorRGBA::black());
             EXPECT_EQ(l.fill, (ColorRGBA{1, 0, 0, 1}));
         }},
        {"text colour: null → black, fill as read",
         R"({"kind": "text", "fill": {"r": 1, "g": 0, "b": 0, "a": 1}, "textColor": null})",
         [](const Layer& l) {
             // A textColor key that is present, even as null, stops the conversion, so the fill
             // stays as read.
             EXPECT_EQ(l.textColor, ColorRGBA::black());
             EXPECT_EQ(l.fill, (ColorRGBA{1, 0, 0, 1}));
         }},
        {"text colour: old text layer without fill takes the default fill", R"({"kind": "text"})",
         [](const Layer& l) {
             // With neither key, the default fill {0.2, 0.5, 1, 1} is what moves into textColor.
             EXPECT_EQ(l.textColor, (ColorRGBA{0.2, 0.5, 1, 1}));
             EXPECT_EQ(l.fill, ColorRGBA::clear());
         }},
        {"text colour: unreadable textColor → black", R"({"kind": "text", "textColor": {"r": 1}})",
         [](const Layer& l) {
             // A textColor object missing its channels is unreadable and falls back to black.
             // Because the key is present, no conversion runs and the fill keeps its default.
             EXPECT_EQ(l.textColor, ColorRGBA::black());
             EXPECT_EQ(l.fill, (ColorRGBA{0.2, 0.5, 1, 1}));
         }},
        {"blinking caret: effect becomes the switch",
         R"({"spans": [{"start": 0, "end": 2, "effects": [{"kind": "fadeIn", "duration": 0.4},
             {"kind": "blinkingCursorStart", "duration": 0.4}, {"kind": "fadeOut", "duration": 0.3}]},
             {"start": 3, "end": 4, "effects": [{"kind": "blinkingCursorEnd", "duration": 0.4}]}]})",
         [](const Layer& l) {
             // A blinkingCursorStart or blinkingCursorEnd effect in any span turns
             // textCursorBlinks on and is removed from its span. The other effects stay, in their
             // order (fadeIn, fadeOut), and the spans themselves are kept.
             EXPECT_TRUE(l.textCursorBlinks);
             ASSERT_EQ(l.spans.size(), 2u);
             ASSERT_EQ(l.spans[0].effects.size(), 2u);
             EXPECT_EQ(l.spans[0].effects[0].kind, SpanEffectKind::fadeIn);
             EXPECT_EQ(l.spans[0].effects[1].kind, SpanEffectKind::fadeOut);
             EXPECT_TRUE(l.spans[1].effects.empty());
             EXPECT_EQ(l.spans[1].start, 3);
         }},
        {"blinking caret: unreadable switch counts as missing",
         R"({"textCursorBlinks": "yes", "spans": [{"start": 0, "end": 2, "effects": [{"kind": "blinkingCursorEnd", "duration": 0.4}]}]})",
         [](const Layer& l) {
             // The unreadable "yes" is treated as if the key were missing, so the conversion still
             // runs and strips the effect.
             EXPECT_TRUE(l.textCursorBlinks);
             EXPECT_TRUE(l.spans[0].effects.empty());
         }},
        {"blinking caret: a readable switch leaves effects alone",
         R"({"textCursorBlinks": false, "spans": [{"start": 0, "end": 2, "effects": [{"kind": "blinkingCursorEnd", "duration": 0.4}]}]})",
         [](const Layer& l) {
             // A readable switch disables the conversion entirely, so the old effect stays in the
             // span.
             EXPECT_FALSE(l.textCursorBlinks);
             EXPECT_EQ(l.spans[0].effects.size(), 1u);
         }},
        {"blinking caret: no effect → false", R"({"spans": [{"start": 0, "end": 2}]})",
         [](const Layer& l) { EXPECT_FALSE(l.textCursorBlinks); }},
    };
    // SCOPED_TRACE labels each failure with the row's name, so a broken row can be identified in
    // the shared loop.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        r.check(readLayer(r.json));
    }
}

TEST(LayerJson, BlinkConversionWritesBackAsSwitch)
{
    // After the conversion the layer writes the switch as true and an empty effects array, so the
    // old effect does not come back on the next read.
    const Layer l = readLayer(
        R"({"kind": "text", "spans": [{"start": 0, "end": 2, "effects": [{"kind": "blinkingCursorStart", "duration": 0.4}]}]})");
    const Json j = l.toJson();
    EXPECT_EQ(j.at("textCursorBlinks"), true);
    EXPECT_EQ(j.at("spans")[0].at("effects"), Json::array());
}

TEST(LayerJson, FieldFallbacks)
{
    // The capitalised "Ellipse" is not a known kind, so kind falls back to rectangle while the
    // name and opacity are still read.
    const Layer k = readLayer(R"({"kind": "Ellipse", "name": "N", "opacity": 0.5})");
    EXPECT_EQ(k.kind, LayerKind::rectangle);
    EXPECT_EQ(k.name, "N");
    EXPECT_EQ(k.opacity, 0.5);

    DecodeReport report;
    // The transform lacks anchorY and the fill lacks its alpha. Each unreadable object falls back
    // whole rather than field by field, the name is still kept, and the report holds one issue per
    // key, transform first.
    const Layer t =
        readLayer(R"({"transform": {"x": 5, "y": 6, "rotation": 0, "scaleX": 1, "scaleY": 1, "anchorX": 0.5},
                                  "fill": {"r": 1, "g": 1, "b": 1}, "name": "Kept"})",
                  &report);
    EXPECT_EQ(t.transform, Transform::identity());
    EXPECT_EQ(t.fill, (ColorRGBA{0.2, 0.5, 1, 1}));
    EXPECT_EQ(t.name, "Kept");
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report.issues[0].path, "/transform");
    EXPECT_EQ(report.issues[1].path, "/fill");

    // A video layer read without a clip gets a clip spanning 0 to 0, the same as a new layer's.
    const Layer v = readLayer(R"({"kind": "video"})");
    EXPECT_EQ(v.videoClip.sceneStart, 0);
    EXPECT_EQ(v.videoClip.sceneEnd, 0);

    // Null, a missing key and the unknown variant "hand" all leave no override, and none of them
    // writes the key back. A known name such as "wait" is read.
    for (const char* hover : {R"({"cursorHoverOverride": null})", R"({})", R"({"cursorHoverOverride": "hand"})"}) {
        const Layer h = readLayer(hover);
        EXPECT_FALSE(h.cursorHoverOverride) << hover;
        EXPECT_FALSE(h.toJson().contains("cursorHoverOverride")) << hover;
    }
    EXPECT_EQ(readLayer(R"({"cursorHoverOverride": "wait"})").cursorHoverOverride, CursorVariant::wait);

    // Valid base64 is decoded into imageData. The invalid bookmark string leaves videoBookmark
    // absent instead of failing the whole layer.
    const Layer bytes = readLayer(R"({"imageData": "AQID", "videoBookmark": "not base64!"})");
    ASSERT_TRUE(bytes.imageData);
    EXPECT_EQ(*bytes.imageData, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(bytes.videoBookmark);

    const Layer lower = readLayer(R"({"id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})");
    // An id written in lower case is accepted, and toString gives it back in upper case.
    EXPECT_EQ(lower.id.toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

    // Evaluation-state keys in a file are ignored.
    const Layer eval = readLayer(
        R"({"lineDrawProgress": 0.5, "lineDrawReversed": true, "textCursorVisible": false, "textTypeOnVisible": 3})");
    // Each value read here equals a new layer's, so the file's evaluation-state keys had no
    // effect.
    EXPECT_EQ(eval.lineDrawProgress, 1);
    EXPECT_FALSE(eval.lineDrawReversed);
    EXPECT_TRUE(eval.textCursorVisible);
    EXPECT_FALSE(eval.textTypeOnVisible);
}

TEST(LayerJson, EveryKeyFallsBackOnItsOwn)
{
    // For each format key, the full layer's JSON gets that key replaced by [[]]. The test then
    // expects a non-empty report, that key to match the value written after reading "{}", and
    // every other key to match the full layer.
    const Layer full = everyFieldSet();
    const Json fullJson = full.toJson();
    const Json fallbackJson = readLayer("{}").toJson();
    for (const auto& key : kFormatKeys) {
        SCOPED_TRACE(key);
        Json corrupted = fullJson;
        corrupted[key] = Json::parse("[[]]"); // unreadable as every field type
        DecodeReport report;
        const Json got = Layer::fromJson(corrupted, report).toJson();
        EXPECT_FALSE(report.empty());
        for (const auto& other : kFormatKeys) {
            // The id is skipped because every read of "{}" draws a new random id, so the id never
            // matches the fallback.
            if (other == "id" || (other == "videoClip" && key == "videoClip"))
                continue;
            const Json& expected = other == key ? fallbackJson : fullJson;
            // value(other, Json()) gives null for a missing key, so an optional key that the
            // fallback does not write must also be missing from the result.
            EXPECT_EQ(got.value(other, Json()), expected.value(other, Json())) << "key " << other;
        }
        if (key == "videoClip") {
            Json clip = got.at("videoClip"), def = fallbackJson.at("videoClip");
            clip.erase("id");
            def.erase("id");
            EXPECT_EQ(clip, def);
        }
    }
}

// ---- tolerant reading: readable elements are kept ---------------------------------------------------

TEST(LayerJson, BrokenKeyframeIsDroppedOthersKept)
{
    // Three keyframes; the middle one's number payload is a string, so only that element is
    // unreadable.
    const std::string text = R"({"keyframes": [
        {"property": "opacity", "time": 0, "value": {"number": {"_0": 0}}},
        {"property": "opacity", "time": 1, "value": {"number": {"_0": "one"}}},
        {"property": "opacity", "time": 2, "value": {"number": {"_0": 1}}}]})";
    DecodeReport report;
    // The third argument is the base path, and the issue's path is that base followed by
    // /keyframes/1.
    const Layer l = Layer::fromJson(parseJson(text), report, "/scenes/0/layers/3");
    // The broken keyframe is dropped and the readable ones keep their order, times 0 then 2.
    ASSERT_EQ(l.keyframes.size(), 2u);
    EXPECT_EQ(l.keyframes[0].time, 0);
    EXPECT_EQ(l.keyframes[1].time, 2);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report.issues[0].path, "/scenes/0/layers/3/keyframes/1");
    EXPECT_FALSE(report.issues[0].reason.empty());
}

TEST(LayerJson, BrokenElementsOfEveryArrayAreDroppedAndReported)
{
    // Each array has exactly one broken element: a span missing end, a pulse with a string time, a
    // path command with two keys, a point with one coordinate, and a null child.
    const std::string text = R"({
        "spans": [{"start": 0, "end": 1}, {"start": 2}],
        "pulses": [{"time": "x"}, {"time": 1}],
        "path": [{"moveTo": {"_0": [0, 0]}}, {"moveTo": {"_0": [0, 0]}, "lineTo": {"_0": [1, 1]}}, {"close": {}}],
        "linePoints": [[0, 0], [1], [2, 2]],
        "children": [{"name": "a"}, null, {"name": "c"}]})";
    DecodeReport report;
    const Layer l = Layer::fromJson(parseJson(text), report);
    EXPECT_EQ(l.spans.size(), 1u);
    EXPECT_EQ(l.pulses.size(), 1u);
    // Of the three path commands, the moveTo and the close survive.
    EXPECT_EQ(l.path.size(), 2u);
    EXPECT_EQ(l.linePoints, (std::vector<Point>{{0, 0}, {2, 2}}));
    ASSERT_EQ(l.children.size(), 2u);
    EXPECT_EQ(l.children[1].name, "c");
    // The paths are gathered into a set so the check does not depend on the order the issues were
    // reported in.
    std::set<std::string> paths;
    for (const auto& i : report.issues)
        paths.insert(i.path);
    EXPECT_EQ(paths, (std::set<std::string>{"/spans/1", "/pulses/0", "/path/1", "/linePoints/1", "/children/1"}));
    // The exact key-count text reaches the report for the path command.
    for (const auto& i : report.issues) {
        if (i.path == "/path/1") {
            // The reason for the two-key command carries the exact key-count message, not just a
            // generic failure.
            EXPECT_NE(i.reason.find("Invalid number of keys found, expected one."), std::string::npos);
        }
    }
}

TEST(LayerJson, NestedReportPaths)
{
    // The innermost keyframe has a time but no property or value, so it is unreadable.
    const std::string text = R"({"children": [{"children": [{"keyframes": [{"time": 1}]}]}]})";
    DecodeReport report;
    const Layer l = Layer::fromJson(parseJson(text), report, "/layers/0");
    ASSERT_EQ(report.size(), 1u);
    // The report path grows by /children/i at each level, then /keyframes/0, on top of the
    // "/layers/0" base.
    EXPECT_EQ(report.issues[0].path, "/layers/0/children/0/children/0/keyframes/0");
    // Only the keyframe is dropped; the layer that held it is kept.
    EXPECT_EQ(l.children[0].children.size(), 1u);
}

// ---- unsafe input -----------------------------------------------------------------------------------

TEST(LayerJson, DeepNestingIsAReadErrorNotAStackOverflow)
{
    // 100,000 levels: refused by the guarded parser before any tree exists.
    EXPECT_THROW(parseJson(nestedText(100000)), NestingTooDeepError);

    // Within the parser's bound but beyond the 64 group levels: a read error, not a silent drop.
    const Json deep = parseJson(nestedText(kMaxLayerDepth + 1));
    DecodeReport report;
    // Too deep a layer tree throws NestingTooDeepError out of fromJson instead of being cut short
    // and reported.
    EXPECT_THROW(Layer::fromJson(deep, report), NestingTooDeepError);

    // Exactly 64 levels read fine.
    const Json ok = parseJson(nestedText(kMaxLayerDepth));
    DecodeReport okReport;
    const Layer l = Layer::fromJson(ok, okReport);
    // Follows the first child down and counts the levels. nestedText(kMaxLayerDepth) yields
    // exactly kMaxLayerDepth levels below the root.
    int depth = 0;
    for (const Layer* cur = &l; !cur->children.empty(); cur = &cur->children[0])
        ++depth;
    EXPECT_EQ(depth, kMaxLayerDepth);
    EXPECT_TRUE(okReport.empty());
}

TEST(LayerJson, DeepNestingRefusesToEncode)
{
    // Encoding has the same bound as reading: kMaxLayerDepth levels below the root encode, and one
    // more throws EncodeError.
    EXPECT_NO_THROW(nested(kMaxLayerDepth).toJson());
    EXPECT_THROW(nested(kMaxLayerDepth + 1).toJson(), EncodeError);
}

// ---- writing -------------------------------------------------------------------------------------

TEST(LayerJson, WrittenKeysAreExactlyThePartsSorted)
{
    // A new layer has none of the optional fields set, so its keys are the format keys minus the
    // three optional ones, in sorted order.
    const Json plain = Layer().toJson();
    std::vector<std::string> expectedPlain;
    for (const auto& k : kFormatKeys)
        if (!kOptionalKeys.contains(k))
            expectedPlain.push_back(k);
    std::sort(expectedPlain.begin(), expectedPlain.end());
    // 70 format keys minus 3 optional ones leaves 67.
    EXPECT_EQ(expectedPlain.size(), 67u);
    EXPECT_EQ(keysOf(plain), expectedPlain);

    const Json full = everyFieldSet().toJson();
    std::vector<std::string> expectedAll = kFormatKeys;
    std::sort(expectedAll.begin(), expectedAll.end());
    EXPECT_EQ(keysOf(full), expectedAll);
    EXPECT_EQ(full.size(), 70u);

    // The text form has its keys in sorted order too.
    const std::string text = dumpSorted(full);
    // Each key is searched for starting at the previous key's position, so the positions must not
    // decrease. Including the quotes and colon in the pattern matches key names rather than string
    // values.
    std::size_t last = 0;
    for (const auto& k : expectedAll) {
        const auto pos = text.find("\"" + k + "\":", last);
        ASSERT_NE(pos, std::string::npos) << k;
        last = pos;
    }
    // codingKeys must list the keys in format order, matching the hand-typed list at the top of
    // the file.
    std::vector<std::string_view> coding(Layer::codingKeys().begin(), Layer::codingKeys().end());
    EXPECT_EQ(std::vector<std::string>(coding.begin(), coding.end()), kFormatKeys);
}

TEST(LayerJson, RoundTripKeepsEverySavedField)
{
    Layer l = everyFieldSet();
    // Evaluation-state fields are given non-default values, which toJson does not write.
    l.lineDrawProgress = 0.3;
    l.lineDrawReversed = true;
    l.textCursorVisible = false;
    l.textTypeOnVisible = 4;
    const std::string text = dumpSorted(l.toJson(), 2);
    DecodeReport report;
    const Layer back = Layer::fromJson(parseJson(text), report);
    EXPECT_TRUE(report.empty()) << report.toString();
    // sameSavedFields ignores evaluation state, while == on the next line includes it.
    EXPECT_TRUE(sameSavedFields(back, l));
    EXPECT_FALSE(back == l); // evaluation state returns to a new layer's
    EXPECT_EQ(back.lineDrawProgress, 1);
    EXPECT_FALSE(back.textTypeOnVisible);
    // Once the evaluation state is restored, the read-back layer equals the original in full.
    Layer withEval = back;
    withEval.lineDrawProgress = 0.3;
    withEval.lineDrawReversed = true;
    withEval.textCursorVisible = false;
    withEval.textTypeOnVisible = 4;
    EXPECT_TRUE(withEval == l);
    // Writing the read-back layer reproduces the same text byte for byte, so the written form is
    // stable across a read.
    EXPECT_EQ(dumpSorted(back.toJson(), 2), text);
    EXPECT_EQ(back.id, l.id);
    EXPECT_EQ(back.children[0].id, l.children[0].id);
}

TEST(LayerJson, NonFiniteNumberFailsTheWrite)
{
    Layer l;
    // A NaN opacity cannot be written as a JSON number, so toJson throws EncodeError.
    l.opacity = std::nan("");
    EXPECT_THROW(l.toJson(), EncodeError);
    Layer parent;
    parent.children = {Layer()};
    // The non-finite check reaches values nested inside a child's keyframes, not just the
    // top-level fields.
    parent.children[0].keyframes = {Keyframe(AnimatableProperty::x, 1, KeyValue::number(INFINITY))};
    EXPECT_THROW(parent.toJson(), EncodeError);
}
