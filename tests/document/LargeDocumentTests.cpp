// Large documents: the file written a layer at a time, sizing a file up before reading it, and the
// ordered sets that hold selections of thousands of layers.

#include "Fixtures.h"

#include "model/Document.h"
#include "model/DocumentFile.h"
#include "model/OrderedSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

} // namespace

TEST(LargeDocumentFile, WrittenLayerByLayerAsTheWholeTreeWouldBe)
{
    std::vector<TweenDocument> docs;
    docs.push_back(test::richDocument());
    docs.push_back(TweenDocument());  // one scene without layers

    TweenDocument mixed;
    mixed.version = 7;
    mixed.addScene();  // an empty scene between scenes with layers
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
        {R"({"scenes":[{"name":"\"layers\": [{},{}]","layers":[]}]})", 0},  // text in a string is no layer
        {R"({"scenes":[{"l\u0061yers":[{},{}]}]})", 2},                      // a key spelt with escapes
        {R"({"scene":{"layers":[{"keyframes":[{},{}],"children":[]}]}})", 1},
        {R"({"scenes":[{"layers":[{}, {)", 2},  // cut short: counted as far as it goes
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
