// Large documents: the file written a layer at a time, sizing a file up before reading it, and the
// ordered sets that hold selections of thousands of layers.

#include "Fixtures.h"

#include "model/Document.h"
#include "model/DocumentFile.h"
#include "model/LayerLookup.h"
#include "model/OrderedSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace knt;

namespace {

std::vector<std::uint8_t> treeBytes(const TweenDocument& doc)
{
    const std::string text = dumpSorted(doc.toJson(), 2);
    std::vector<std::uint8_t> out(TweenDocument::fileMagic.begin(), TweenDocument::fileMagic.end());
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

std::size_t countLayers(const std::vector<Layer>& layers)
{
    std::size_t n = layers.size();
    for (const Layer& l : layers)
        n += countLayers(l.children);
    return n;
}

std::string_view textOf(const std::vector<std::uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool sameSize(const DocumentFileSize& a, const DocumentFileSize& b)
{
    return a.layers == b.layers && a.items == b.items && a.bytes == b.bytes && a.listed == b.listed &&
        a.listedSmall == b.listedSmall && a.longStrings == b.longStrings && a.elements == b.elements &&
        a.elementBytes == b.elementBytes && a.elementNodes == b.elementNodes && a.largestTrees == b.largestTrees;
}

} // namespace

TEST(LargeDocumentFile, WrittenLayerByLayerAsTheWholeTreeWouldBe)
{
    std::vector<TweenDocument> docs;
    docs.push_back(test::richDocument());
    docs.push_back(TweenDocument()); // one scene without layers

    TweenDocument mixed;
    mixed.version = 7;
    mixed.addScene(); // an empty scene between scenes with layers
    mixed.addScene();
    mixed.activeSceneIndex = 2;
    mixed.scenes[0].name = "Quotes \" and\nbreaks \u2014 \"layers\": []";
    Layer group;
    group.kind = LayerKind::group;
    group.name = "Outer\nline";
    Layer inner;
    inner.kind = LayerKind::group;
    inner.children.push_back(Layer());
    group.children.push_back(inner);
    group.children.push_back(Layer());
    mixed.scenes[0].layers = {group, Layer()};
    Layer text;
    text.kind = LayerKind::text;
    text.text = "a\tb\n{ }\n\"[\"";
    mixed.scenes[2].layers = {text};
    mixed.scenes[2].transition = SceneTransition{};
    mixed.audio = DocumentAudio{"/music/bed.m4a", makeSharedBytes({1, 2, 3}), 0.5, "bed.m4a"};
    docs.push_back(mixed);

    for (const TweenDocument& doc : docs)
        EXPECT_EQ(doc.encodedData(), treeBytes(doc));
}

// Thousands of layers are coded in slices on several threads, straight at their depth of
// indentation: the bytes and the clipboard text must still be what coding the whole tree gives.
TEST(LargeDocumentFile, LongLayerListsCodedInSlicesAsTheWholeTreeWouldBe)
{
    TweenDocument doc = test::richDocument();
    std::vector<Layer>& layers = doc.scenes.front().layers;
    for (int i = 0; i < 2500; ++i) {
        Layer layer;
        layer.name = i % 3 == 0 ? "Line\nbreak \u00e9 \"quoted\" " + std::to_string(i) : "L" + std::to_string(i);
        layer.transform.x = i * 0.1;
        if (i % 500 == 7) {
            layer.kind = LayerKind::group;
            Layer child;
            child.kind = LayerKind::group;
            child.children.push_back(Layer());
            layer.children = {child, Layer()};
        }
        if (i % 700 == 1)
            layer.keyframes.emplace_back(AnimatableProperty::x, 1.0, KeyValue::number(3));
        layers.push_back(std::move(layer));
    }
    doc.scenes.back().layers = std::vector<Layer>(layers.begin(), layers.begin() + 1100);
    const std::vector<std::uint8_t> bytes = doc.encodedData();
    EXPECT_EQ(bytes, treeBytes(doc));
    // In pieces, the same bytes; measured as they are coded, what measuring the bytes finds.
    DocumentFileSize measured;
    const std::vector<std::string> pieces = encodeDocumentFilePieces(doc, &measured);
    EXPECT_GT(pieces.size(), 2u);
    std::string joined;
    for (const std::string& piece : pieces)
        joined += piece;
    EXPECT_EQ(joined, textOf(bytes));
    EXPECT_TRUE(sameSize(measured, measureDocumentFile(joined)));
    EXPECT_EQ(measured.elements, layers.size() + 1100);

    for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(300), layers.size()}) {
        const std::vector<Layer> some(layers.begin(), layers.begin() + std::ptrdiff_t(count));
        Json array = Json::array();
        for (const Layer& layer : some)
            array.push_back(layer.toJson());
        EXPECT_EQ(encodeLayerArrayCompact(some), array.dump()) << count;
    }

    // A fault in a late slice is still refused, by both.
    layers[2400].opacity = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(doc.encodedData(), EncodeError);
    EXPECT_THROW(encodeLayerArrayCompact(layers), EncodeError);
    layers[2400].opacity = 1;
    layers[2300].name = std::string("bad \xff utf-8");
    EXPECT_THROW(encodeLayerArrayCompact(layers), EncodeError);
    EXPECT_THROW(doc.encodedData(), EncodeError);
}

TEST(LargeDocumentFile, NonFiniteNumbersStillRefused)
{
    for (int where = 0; where < 3; ++where) {
        TweenDocument doc = test::richDocument();
        Layer layer;
        if (where == 0) {
            layer.opacity = std::numeric_limits<double>::quiet_NaN();
            doc.scenes.back().layers.push_back(layer);
        } else if (where == 1) {
            Layer child;
            child.size.width = std::numeric_limits<double>::infinity();
            layer.kind = LayerKind::group;
            layer.children.push_back(child);
            doc.scenes.front().layers.insert(doc.scenes.front().layers.begin(), layer);
        } else {
            doc.scenes.front().duration = std::numeric_limits<double>::quiet_NaN();
        }
        EXPECT_THROW(doc.encodedData(), EncodeError) << where;
    }
}

TEST(LargeDocumentFile, MeasuringCountsLayersWithoutReading)
{
    struct Case {
        std::string text;
        std::size_t layers;
    };
    const std::vector<Case> cases{
        {R"({"scenes":[{"layers":[{},{"children":[{},{}]}]}]})", 4},
        {R"({"scenes":[{"name":"\"layers\": [{},{}]","layers":[]}]})", 0}, // text in a string is no layer
        {R"({"scenes":[{"l\u0061yers":[{},{}]}]})", 2},                    // a key spelt with escapes
        {R"({"scene":{"layers":[{"keyframes":[{},{}],"children":[]}]}})", 1},
        {R"({"scenes":[{"layers":[{}, {)", 2}, // cut short: counted as far as it goes
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(measureDocumentFile(c.text).layers, c.layers) << c.text;

    const TweenDocument rich = test::richDocument();
    std::size_t layers = 0;
    for (const TweenScene& scene : rich.scenes)
        layers += countLayers(scene.layers);
    const std::vector<std::uint8_t> bytes = rich.encodedData();
    const DocumentFileSize size = measureDocumentFile(textOf(bytes));
    EXPECT_EQ(size.layers, layers);
    EXPECT_EQ(size.bytes, bytes.size());
    EXPECT_GT(size.items, layers);
}

TEST(LargeDocumentFile, MemoryEstimateAndItsLimit)
{
    // A million small layers fit; a file of bare layers that would need more than the limit does not,
    // though it is only a few megabytes long.
    DocumentFileSize million;
    million.layers = 1000000;
    million.bytes = 112u * 1000000;
    EXPECT_LT(million.estimatedMemory(), kMaxDocumentMemory);

    std::string bomb = R"({"scenes":[{"layers":[)";
    const std::size_t n = std::size_t(kMaxDocumentMemory / (2 * sizeof(Layer))) + 1;
    for (std::size_t i = 0; i < n; ++i)
        bomb += i ? ",{}" : "{}";
    bomb += "]}]}";
    const DocumentFileSize size = measureDocumentFile(bomb);
    EXPECT_EQ(size.layers, n);
    EXPECT_GT(size.estimatedMemory(), kMaxDocumentMemory);
    EXPECT_LT(bomb.size(), std::size_t(16) << 20);

    const std::string message = documentTooLargeMessage(size.estimatedMemory());
    EXPECT_NE(message.find("4.0 GB"), std::string::npos) << message;
}

TEST(LargeDocumentFile, MeasuringInPiecesAsAWhole)
{
    // Cuts that fall inside keys (escaped ones too), strings with quotes and backslashes, and the
    // separators of a scene's layer array must not change what is measured.
    std::vector<std::string> texts{
        R"({"scenes": [{"name": "a \"[{\\", "l\u0061yers": [{"children": [{}, {"n": "}]"}]}, 7, "x"]}],)"
        R"( "layers": [{}]})",
        R"({"scenes": [{"layers": [ {} , [1,2], {"keyframes": [{}, {}]} ]}, {"layers": []}], "version": 2})",
        R"({"scenes": [{"layers": [{}, {"children": [{)", // cut short
    };
    const std::vector<std::uint8_t> rich = test::richDocument().encodedData();
    texts.emplace_back(textOf(rich));
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        const DocumentFileSize whole = measureDocumentFile(text);
        const std::size_t step = text.size() / 500 + 1; // every cut of the short texts
        for (std::size_t cut = 0; cut <= text.size(); cut += step) {
            DocumentFileMeasure twoPieces;
            twoPieces.feed(std::string_view(text).substr(0, cut));
            twoPieces.feed(std::string_view(text).substr(cut));
            ASSERT_TRUE(sameSize(twoPieces.result(), whole)) << cut;
        }
        DocumentFileMeasure bytes;
        for (char c : text)
            bytes.feed(std::string_view(&c, 1));
        EXPECT_TRUE(sameSize(bytes.result(), whole));
    }
    // Only the elements of the scenes' own layer arrays are read one at a time.
    const DocumentFileSize first = measureDocumentFile(texts[0]);
    EXPECT_EQ(first.layers, 4u);
    EXPECT_EQ(first.elements, 3u);
    EXPECT_EQ(measureDocumentFile(texts[1]).elements, 3u);
    EXPECT_EQ(measureDocumentFile(texts[1]).listed, 6u);      // scenes, layers and keyframes in lists
    EXPECT_EQ(measureDocumentFile(texts[1]).listedSmall, 3u); // a pair and its numbers
    EXPECT_EQ(measureDocumentFile(R"({"a": "0123456789abcdefghij", "0123456789abcdefghij": "short"})").longStrings,
              20u);
    EXPECT_EQ(measureDocumentFile(texts[2]).elements, 2u);
}

namespace {

// A text of `count` small layers in one scene, with `extra` spliced in as the layer at `at`.
std::string layerListText(std::size_t count, std::size_t at = std::string::npos, const std::string& extra = {})
{
    std::string text = R"({"scenes": [{"duration": 5, "layers": [)";
    for (std::size_t i = 0; i < count; ++i) {
        text += i ? ",\n" : "\n";
        if (i == at)
            text += extra;
        else
            text += R"({"id": ")" + Uuid::random().toString() + R"(", "name": "L", "opacity": 0.5})";
    }
    return text + "\n]}], \"version\": 2}";
}

} // namespace

TEST(LargeDocumentFile, EstimateFollowsTheWayTheFileIsRead)
{
    // Thousands of layers are read one at a time: no tree of the whole text, so far less than the
    // one pass needs; a few layers go through the one pass.
    const std::string many = layerListText(3000);
    const DocumentFileSize manySize = measureDocumentFile(many);
    EXPECT_EQ(manySize.elements, 3000u);
    EXPECT_LT(manySize.estimatedMemory() + many.size() * 2, manySize.estimatedMemoryInOnePass());
    EXPECT_EQ(manySize.estimatedMemory(true) + many.size(), manySize.estimatedMemory());
    const DocumentFileSize fewSize = measureDocumentFile(layerListText(20));
    EXPECT_EQ(fewSize.estimatedMemory(), fewSize.estimatedMemoryInOnePass());

    // One huge layer among them is a tree of its own while it is read.
    const std::string bigName(std::size_t(4) << 20, 'x');
    const std::string huge = layerListText(3000, 1700, R"({"name": ")" + bigName + R"("})");
    const DocumentFileSize hugeSize = measureDocumentFile(huge);
    EXPECT_GE(hugeSize.largestTrees, 3 * bigName.size());
    EXPECT_GT(hugeSize.estimatedMemory(true), manySize.estimatedMemory(true) + 2 * bigName.size());
}

TEST(LargeDocumentFile, OnePassRefusesWhatItCouldNotHold)
{
    // A limit between what reading a layer at a time needs and what one tree of the whole text needs:
    // every text that would go through the one pass is refused before the tree is built, with the
    // message naming the limit; the texts read a layer at a time are read.
    const std::string clean = layerListText(3000);
    const DocumentFileSize size = measureDocumentFile(clean);
    DocumentReadLimits limits;
    limits.memory = (size.estimatedMemory() + size.estimatedMemoryInOnePass()) / 2;
    const std::string repeatedId = Uuid::random().toString();
    std::string repeated = R"({"scenes": [{"layers": [)";
    for (std::size_t i = 0; i < 3000; ++i) // the same id at both ends: slices that share an id
        repeated += std::string(i ? ",\n" : "\n") + R"({"id": ")" +
            (i == 0 || i == 2999 ? repeatedId : Uuid::random().toString()) + R"(", "name": "L"})";
    repeated += "\n]}]}";
    std::string twoSceneKeys = clean;
    twoSceneKeys.insert(twoSceneKeys.size() - 1, R"(, "scenes": [])");
    const std::string huge = layerListText(5, 2, R"({"name": ")" + std::string(limits.memory / 3, 'x') + R"("})");
    struct Case {
        const char* name;
        std::string text;
        bool read;
    };
    const std::vector<Case> cases{
        {"clean", clean, true},
        {"ids repeated across slices", repeated, true},
        {"an element the parser refuses, late", layerListText(3000, 2990, R"({"name" "L"})"), false},
        {"a text the scanner gives up on", twoSceneKeys, false},
        {"a few layers, one of them huge", huge, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.read) {
            EXPECT_NO_THROW(decodeDocumentFile(c.text, limits));
            continue;
        }
        try {
            decodeDocumentFile(c.text, limits);
            ADD_FAILURE() << "read";
        } catch (const DocumentTooLargeError& e) {
            EXPECT_NE(std::string(e.what()).find("MB Kinetrope allows one document"), std::string::npos) << e.what();
        }
    }
    // Under the usual limit, the fault is worded by the one pass as ever.
    try {
        TweenDocument::decode(cases[2].text);
        ADD_FAILURE() << "read";
    } catch (const DocumentTooLargeError& e) {
        ADD_FAILURE() << e.what();
    } catch (const DecodeError& e) {
        EXPECT_NE(std::string(e.what()).find("isn't valid JSON"), std::string::npos) << e.what();
    }
    // A file longer than the byte bound is refused whatever it holds.
    limits = DocumentReadLimits();
    limits.fileBytes = clean.size() - 1;
    EXPECT_THROW(decodeDocumentFile(clean, limits), DocumentTooLargeError);
}

namespace {

// What reading the text in one pass over one JSON tree gives.
DecodedDocument readInOnePass(std::string_view text)
{
    DecodedDocument out;
    out.document = TweenDocument::fromJson(parseJson(text), out.report, out.defaultSceneOnly);
    return out;
}

// The document's JSON with the ids given on reading blanked: the scenes' (the file has none) and
// every layer id the file did not hold.
std::string withGivenIdsBlanked(TweenDocument doc, const std::set<std::string>& fileIds)
{
    std::function<void(std::vector<Layer>&)> blank = [&](std::vector<Layer>& layers) {
        for (Layer& l : layers) {
            if (!fileIds.count(l.id.toString()))
                l.id = Uuid::parse("00000000-0000-0000-0000-000000000000").value();
            blank(l.children);
        }
    };
    for (TweenScene& scene : doc.scenes) {
        scene.id = Uuid::parse("00000000-0000-0000-0000-000000000000").value(); // the file gives none
        blank(scene.layers);
    }
    return dumpSorted(doc.toJson(), 1);
}

} // namespace

TEST(LargeDocumentFile, ReadInParallelAsInOnePass)
{
    // Two scenes of thousands of layers (read in slices on several threads) with the faults a
    // reading must report in order: an id repeated within a slice and across slices, a layer that
    // is no object, an unreadable field, a group with children.
    // Whole layers: every id (the clip's too) comes from the text.
    const auto layerText = [](const Uuid& id, const std::string& name) {
        Layer l;
        l.id = id;
        l.name = name;
        l.opacity = 0.5;
        return dumpSorted(l.toJson(), -1);
    };
    const auto makeText = [&](const std::vector<std::string>& layers0, std::size_t layers1) {
        std::string text = R"({"activeSceneIndex": 1, "scenes": [{"background": {"a": 1, "b": 1, "g": 1, "r": 1},)"
                           R"( "duration": 5, "fps": 30, "height": 100, "width": 100, "name": 7, "layers": [)";
        for (std::size_t i = 0; i < layers0.size(); ++i)
            text += (i ? ",\n" : "") + layers0[i];
        text += R"(]}, {"width": 1}, {"layers": [)";
        for (std::size_t i = 0; i < layers1; ++i)
            text += std::string(i ? ", " : "") + layerText(Uuid::random(), "M");
        text +=
            R"(], "background": {"a": 1, "b": 1, "g": 1, "r": 1}, "duration": 2, "fps": 30, "height": 9, "width": 9}],)"
            R"( "version": 2})";
        return text;
    };
    std::vector<std::string> layers;
    std::vector<std::string> ids;
    for (int i = 0; i < 3000; ++i) {
        const Uuid id = Uuid::random();
        ids.push_back(id.toString());
        layers.push_back(layerText(id, "L" + std::to_string(i)));
    }
    std::vector<std::string> faulty = layers;
    faulty[5] = layerText(Uuid::parse(ids[3]).value(), "again");   // repeats an id a few layers up
    faulty[2900] = layerText(Uuid::parse(ids[10]).value(), "far"); // repeats one far up, with a bad field
    const std::size_t opacity = faulty[2900].find("\"opacity\":0.5");
    ASSERT_NE(opacity, std::string::npos);
    faulty[2900].replace(opacity, std::string("\"opacity\":0.5").size(), "\"opacity\":\"x\"");
    faulty[1500] = "42"; // no object
    Layer group;
    group.id = Uuid::parse(ids[700]).value();
    group.kind = LayerKind::group;
    group.children.emplace_back();
    group.children.back().id = Uuid::parse(ids[1]).value(); // repeats a layer's id, one level down
    faulty[700] = dumpSorted(group.toJson(), -1);
    std::set<std::string> fileIds(ids.begin(), ids.end());
    // The same faults with no id repeated across slices: each slice's report joined in order.
    std::vector<std::string> sliceLocal = faulty;
    sliceLocal[2900] = layers[2900];
    sliceLocal[2900].replace(sliceLocal[2900].find("\"opacity\":0.5"), std::string("\"opacity\":0.5").size(),
                             "\"opacity\":\"x\"");

    for (const auto& [name, text] :
         {std::pair{"clean", makeText(layers, 2500)}, std::pair{"faulty", makeText(faulty, 2500)},
          std::pair{"faulty within slices", makeText(sliceLocal, 2500)}}) {
        SCOPED_TRACE(name);
        const std::optional<DecodedDocument> parallel = decodeDocumentLayersInParallel(text);
        ASSERT_TRUE(parallel.has_value());
        const DecodedDocument once = readInOnePass(text);
        EXPECT_EQ(parallel->report.issues, once.report.issues);
        EXPECT_EQ(parallel->defaultSceneOnly, once.defaultSceneOnly);
        ASSERT_EQ(parallel->document.scenes.size(), 2u);
        EXPECT_EQ(parallel->document.activeSceneIndex, 1);
        EXPECT_EQ(parallel->document.scenes[0].layers.size(), std::string(name) == "clean" ? 3000u : 2999u);
        EXPECT_TRUE(withGivenIdsBlanked(parallel->document, fileIds) == withGivenIdsBlanked(once.document, fileIds));
        // Ids stay unique within each scene.
        std::set<Uuid> seen;
        forEachLayer(parallel->document.scenes[0].layers,
                     [&](const Layer& l, int) { EXPECT_TRUE(seen.insert(l.id).second); });
    }
    {
        const DecodedDocument faultyOnce = readInOnePass(makeText(faulty, 10));
        std::vector<std::string> paths;
        for (const DecodeIssue& issue : faultyOnce.report.issues)
            paths.push_back(issue.path);
        // The fixture holds the faults it means to.
        for (const char* path : {"/scenes/0/layers/5/id", "/scenes/0/layers/700/children/0/id", "/scenes/0/layers/1500",
                                 "/scenes/0/layers/2900/id", "/scenes/0/layers/2900/opacity", "/scenes/1"})
            EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path;
    }

    // What the one pass refuses is left to it, so the error reads the same; nesting too deep is
    // refused by both alike.
    std::vector<std::string> broken = layers;
    broken[2000] = "{\"id\": \"x\" \"name\": 1}";
    EXPECT_FALSE(decodeDocumentLayersInParallel(makeText(broken, 10)).has_value());
    std::vector<std::string> deep = layers;
    std::string nest = "{}";
    for (int i = 0; i < kMaxLayerDepth + 2; ++i)
        nest = "{\"kind\": \"group\", \"children\": [" + nest + "]}";
    deep[2500] = nest;
    const std::string deepText = makeText(deep, 10);
    std::string parallelError, onceError;
    try {
        decodeDocumentLayersInParallel(deepText);
    } catch (const NestingTooDeepError& e) {
        parallelError = e.what();
    }
    try {
        readInOnePass(deepText);
    } catch (const NestingTooDeepError& e) {
        onceError = e.what();
    }
    EXPECT_FALSE(onceError.empty());
    EXPECT_EQ(parallelError, onceError);
    // Few layers are read in one pass.
    EXPECT_FALSE(decodeDocumentLayersInParallel(makeText({layers.begin(), layers.begin() + 20}, 10)).has_value());
}

namespace {

const Layer* scanFor(const std::vector<Layer>& layers, const Uuid& id)
{
    for (const Layer& layer : layers) {
        if (layer.id == id)
            return &layer;
        if (const Layer* found = scanFor(layer.children, id))
            return found;
    }
    return nullptr;
}

} // namespace

TEST(LayerLookupIndex, AnswersAsAScanThroughEveryKindOfEdit)
{
    // A tree large enough to be indexed, searched again and again (so its index is in steady use)
    // and edited in place, moved and replaced: every answer is the scan's.
    std::vector<Layer> layers(600);
    for (std::size_t i = 0; i < layers.size(); i += 50) {
        layers[i].kind = LayerKind::group;
        layers[i].children.resize(3);
    }
    std::vector<Layer> other = layers; // another tree searched in between
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        std::vector<Uuid> ids{Uuid::random()};
        forEachLayer(layers, [&](const Layer& l, int) { ids.push_back(l.id); });
        for (int round = 0; round < 3; ++round) {
            for (const Uuid& id : ids)
                ASSERT_EQ(findLayerPtr(layers, id), scanFor(layers, id));
            const std::vector<Layer>& constant = layers;
            ASSERT_EQ(findLayerPtr(constant, ids[1]), scanFor(layers, ids[1]));
            ASSERT_EQ(findLayerPtr(other, other[7].id), &other[7]);
        }
    };
    check("fresh");
    const Uuid gone = layers[300].id;
    struct Edit {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Edit> edits{
        {"inserted at the front", [&] { layers.insert(layers.begin(), Layer()); }},
        {"removed in the middle",
         [&] {
             layers.erase(std::find_if(layers.begin(), layers.end(), [&](const Layer& l) { return l.id == gone; }));
         }},
        {"two swapped in place", [&] { std::swap(layers[10], layers[400]); }},
        {"an id changed in place", [&] { layers[20].id = Uuid::random(); }},
        {"a child added in place", [&] { layers[51].children.emplace_back(); }},
        {"a child's id repeated earlier", [&] { layers[5].children.push_back(layers[51].children[0]); }},
        {"moved to new storage", [&] { layers.reserve(layers.capacity() * 2); }},
        {"replaced by a copy", [&] { layers = std::vector<Layer>(layers.rbegin(), layers.rend()); }},
    };
    for (const Edit& e : edits) {
        e.apply();
        check(e.name);
    }
    EXPECT_EQ(findLayerPtr(layers, gone), nullptr);
}

TEST(OrderedSets, RandomInsertsAndErasesAgreeWithAPlainList)
{
    // Erasing from the middle of probe runs (many members, half the table full) keeps every other
    // member findable and the order intact.
    std::mt19937 random(52);
    std::vector<Uuid> pool;
    for (int i = 0; i < 3000; ++i)
        pool.push_back(Uuid::random());
    OrderedSet<Uuid> set;
    std::vector<Uuid> list;
    for (int step = 0; step < 20000; ++step) {
        const Uuid& id = pool[random() % pool.size()];
        const bool present = std::find(list.begin(), list.end(), id) != list.end();
        if (random() % 3 == 0) {
            EXPECT_EQ(set.erase(id), present);
            std::erase(list, id);
        } else {
            EXPECT_EQ(set.insert(id), !present);
            if (!present)
                list.push_back(id);
        }
    }
    EXPECT_EQ(set.items(), list);
    for (const Uuid& id : pool)
        ASSERT_EQ(set.contains(id), std::find(list.begin(), list.end(), id) != list.end());
}

TEST(OrderedSets, LargeSetsBehaveAsSmallOnes)
{
    // Past the size where the set keeps an index, every operation still agrees with a plain list.
    for (std::size_t count : {5u, 33u, 200u}) {
        std::vector<Uuid> ids;
        for (std::size_t i = 0; i < count; ++i)
            ids.push_back(Uuid::random());
        OrderedSet<Uuid> set;
        for (const Uuid& id : ids)
            EXPECT_TRUE(set.insert(id));
        EXPECT_FALSE(set.insert(ids[count / 2]));
        EXPECT_EQ(set.items(), ids);
        EXPECT_EQ(set.first(), ids.front());

        // Erase every other one, down across the index threshold and back up with toggles.
        for (std::size_t i = 0; i < count; i += 2)
            EXPECT_TRUE(set.erase(ids[i]));
        EXPECT_FALSE(set.erase(ids[0]));
        EXPECT_FALSE(set.erase(Uuid::random()));
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(set.contains(ids[i]), i % 2 == 1) << count << " " << i;
        for (std::size_t i = 0; i < count; i += 2)
            set.toggle(ids[i]);
        EXPECT_EQ(set.size(), count);
        for (const Uuid& id : ids)
            EXPECT_TRUE(set.contains(id));

        // Same members in another order compare equal; one member more or less does not.
        const OrderedSet<Uuid> reversed(ids.rbegin(), ids.rend());
        EXPECT_TRUE(set == reversed);
        OrderedSet<Uuid> fewer = reversed;
        fewer.erase(ids.back());
        fewer.insert(Uuid::random());
        EXPECT_FALSE(set == fewer);
        set.clear();
        EXPECT_TRUE(set.empty());
        EXPECT_FALSE(set.contains(ids.front()));
        EXPECT_TRUE(set.insert(ids.front()));
    }
}
