// The document writer codes layers straight from the model: its text must be byte for byte what
// the JSON tree of the same layer gives, and whatever it leaves to the tree must fail or escape
// exactly as before.

#include "Fixtures.h"
#include "LargeDocument.h"

#include "model/Document.h"
#include "model/DocumentFile.h"
#include "model/DocumentWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace knt;

namespace {

// What the serializer writes for the layer's tree at indentation `pad`.
std::string treeText(const Layer& layer, int pad)
{
    std::string out;
    nlohmann::detail::serializer<Json> serializer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                                  Json::error_handler_t::strict);
    serializer.dump(layer.toJson(), true, false, 2, static_cast<unsigned int>(pad));
    return out;
}

std::vector<std::uint8_t> treeBytes(const TweenDocument& doc)
{
    const std::string text = dumpSorted(doc.toJson(), 2);
    std::vector<std::uint8_t> out(TweenDocument::fileMagic.begin(), TweenDocument::fileMagic.end());
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Numbers at the edges of how they print: integers, -0, past 2^53, shortest round trips, tiny.
const double kNumbers[] = {
    0.0,  -0.0,   1.0,           -1.5,      0.1 + 0.2,         1e300, 9007199254740992.0, -9007199254740991.0,
    1e-7, 5e-324, 123456789.125, 1.0 / 3.0, 4503599627370495.5};

Layer layerWithEveryOptionalPart()
{
    Layer layer;
    layer.cursorHoverOverride = CursorVariant::pointer;
    layer.imageData = makeSharedBytes({0, 1, 2, 250, 251, 252, 253});
    layer.videoBookmark = makeSharedBytes({9});
    layer.videoClip.sourceTrimLength = 2.5;
    layer.path = {PathCommand::moveTo({1, 2}), PathCommand::lineTo({-3, 4.5}),
                  PathCommand::curveTo({0.25, 1}, {2, 3}, {4, -0.0}), PathCommand::close()};
    layer.linePoints = {{0, 0}, {10.5, -2}};
    layer.keyframes = test::keyframesOfEveryValueType();
    TimeSpan span;
    span.effects.push_back(SpanEffect{});
    span.cursorBlinkRanges.push_back(BlinkRange{});
    layer.spans = {span, TimeSpan{}};
    layer.pulses = {Pulse(1.0, {}), Pulse(2.0, {PulseEffect::scale, PulseEffect::glow, PulseEffect::radiate})};
    return layer;
}

std::vector<Layer> layersToWrite()
{
    std::vector<Layer> layers = test::layersOfEveryKind();
    layers.push_back(layerWithEveryOptionalPart());
    for (const double number : kNumbers) {
        Layer layer;
        layer.transform.x = number;
        layer.transform.rotation = -number;
        layer.opacity = number;
        layer.size = {number, 2 * number};
        layer.keyframes.emplace_back(AnimatableProperty::x, number, KeyValue::number(number));
        layers.push_back(layer);
    }
    // Texts as the serializer escapes them: quotes, backslashes, control characters (NUL too);
    // DEL and other UTF-8 as they stand.
    const std::string texts[] = {"say \"hi\"",
                                 "a\\b",
                                 std::string("\b\f\n\r\t\x01\x1f\0end", 12),
                                 "\x7f",
                                 "caf\u00e9 \U0001F600 \u2014 \uFFFF \U0010FFFF",
                                 ""};
    for (const std::string& text : texts) {
        Layer layer;
        layer.name = text;
        layer.text = text + text;
        layer.fontName = text;
        layer.videoURL = "/movies/" + text;
        layer.keyframes.emplace_back(AnimatableProperty::fontName, 0.0, KeyValue::fontName(text));
        layer.children.emplace_back().name = text;
        layers.push_back(layer);
    }
    const TweenDocument large = makeLargeDocument(120); // groups come every hundredth layer
    layers.insert(layers.end(), large.scenes.front().layers.begin(), large.scenes.front().layers.end());
    return layers;
}

} // namespace

TEST(LayerText, WrittenStraightAsTheTreeWouldBe)
{
    for (const Layer& layer : layersToWrite()) {
        for (const int pad : {0, 2, 6}) {
            std::string out = "before ";
            ASSERT_TRUE(appendLayerText(out, layer, pad)) << layer.name;
            EXPECT_EQ(out, "before " + treeText(layer, pad)) << layer.name << " at " << pad;
        }
    }
}

// Texts that are no UTF-8, numbers that cannot be written and nesting past the limit go through
// the tree: the save fails with the error it gave before.
TEST(LayerText, LeavesToTheTreeWhatOnlyItWritesExactly)
{
    struct Case {
        const char* what;
        std::function<void(Layer&)> change;
    };
    const auto deep = [](Layer& layer) {
        Layer* at = &layer;
        for (int level = 0; level <= kMaxLayerDepth; ++level) {
            at->kind = LayerKind::group;
            at->children.push_back(Layer());
            at = &at->children.back();
        }
    };
    const std::vector<Case> cases{
        {"not utf-8", [](Layer& l) { l.name = "bad \xff"; }},
        {"lone continuation", [](Layer& l) { l.text = "a\x80"; }},
        {"overlong", [](Layer& l) { l.fontName = "\xc0\x80"; }},
        {"surrogate", [](Layer& l) { l.text = "\xed\xa0\x80"; }},
        {"past U+10FFFF", [](Layer& l) { l.videoURL = "\xf4\x90\x80\x80"; }},
        {"cut short", [](Layer& l) { l.children.emplace_back().name = "\xe2\x82"; }},
        {"keyframe font",
         [](Layer& l) { l.keyframes.emplace_back(AnimatableProperty::fontName, 0.0, KeyValue::fontName("\xf0\x9f")); }},
        {"nan", [](Layer& l) { l.opacity = std::numeric_limits<double>::quiet_NaN(); }},
        {"infinite keyframe",
         [](Layer& l) {
             l.keyframes.emplace_back(AnimatableProperty::x, std::numeric_limits<double>::infinity(),
                                      KeyValue::number(1));
         }},
        {"deep", deep},
    };
    for (const Case& c : cases) {
        TweenDocument doc = test::richDocument();
        // Late in a long list, so the layers are coded in slices.
        std::vector<Layer>& layers = doc.scenes.front().layers;
        for (int i = 0; i < 1500; ++i)
            layers.emplace_back().name = "L" + std::to_string(i);
        c.change(layers[1400]);

        std::string out = "kept";
        EXPECT_FALSE(appendLayerText(out, layers[1400], 4)) << c.what;
        EXPECT_EQ(out, "kept") << c.what;
        std::string written, tree;
        try {
            doc.encodedData();
        } catch (const EncodeError& e) {
            written = e.what();
        }
        try {
            treeBytes(doc);
        } catch (const EncodeError& e) {
            tree = e.what();
        }
        EXPECT_FALSE(written.empty()) << c.what;
        EXPECT_EQ(written, tree) << c.what;
    }
}

// Whole files, in pieces and measured as they are coded: the showcase, a generated document of full
// layers long enough to be coded on several threads, and the layers above (their texts escaped).
TEST(LayerText, WholeDocumentsAsTheTreeWouldBe)
{
    const char* source = std::getenv("KNT_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream file(std::string(source) + "/examples/showcase.knt", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_GT(bytes.size(), 4u);
    std::vector<TweenDocument> docs;
    docs.push_back(TweenDocument::decode(std::span<const std::uint8_t>(bytes)).document);
    docs.push_back(makeLargeDocument(3000));
    docs.push_back(test::richDocument());
    docs.back().scenes.back().layers = layersToWrite();
    for (const TweenDocument& doc : docs) {
        DocumentFileSize measured;
        std::string joined;
        for (const std::string& piece : encodeDocumentFilePieces(doc, &measured))
            joined += piece;
        const std::vector<std::uint8_t> tree = treeBytes(doc);
        EXPECT_EQ(joined, std::string_view(reinterpret_cast<const char*>(tree.data()), tree.size()));
        const DocumentFileSize read = measureDocumentFile(joined);
        EXPECT_EQ(measured.bytes, read.bytes);
        EXPECT_EQ(measured.layers, read.layers);
        EXPECT_EQ(measured.items, read.items);
        EXPECT_EQ(measured.listed, read.listed);
        EXPECT_EQ(measured.listedSmall, read.listedSmall);
        EXPECT_EQ(measured.longStrings, read.longStrings);
        EXPECT_EQ(measured.elements, read.elements);
        EXPECT_EQ(measured.elementBytes, read.elementBytes);
        EXPECT_EQ(measured.elementNodes, read.elementNodes);
        EXPECT_EQ(measured.largestTrees, read.largestTrees);
    }
}
