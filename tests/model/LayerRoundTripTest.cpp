// The write/read promise the document fuzzer relies on, at the layer level: whatever a layer reads
// as either refuses to encode or writes text that reads back with an empty report and writes the
// very same bytes. Runs over the layers of the seed corpus and over deterministic mutations of them.

#include "model/Layer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

using namespace knt;

namespace {

// KNT_SOURCE_DIR overrides the location; otherwise three parent_path steps go from this file's
// path up to the directory that holds the fuzz folder.
std::filesystem::path sourceDir()
{
    if (const char* dir = std::getenv("KNT_SOURCE_DIR"))
        return dir;
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

std::vector<Json> corpusLayers()
{
    std::vector<Json> layers;
    const auto dir = sourceDir() / "fuzz" / "corpus" / "document";
    // A missing corpus directory yields no layers, which makes the corpus test skip.
    if (!std::filesystem::exists(dir))
        return layers;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A leading "KNT" plus a zero byte is removed before parsing; files without it are parsed
        // as they stand.
        if (bytes.size() >= 4 && bytes.compare(0, 3, "KNT") == 0 && bytes[3] == '\0')
            bytes.erase(0, 4);
        Json doc;
        try {
            doc = parseJson(bytes);
        } catch (const DecodeError&) {
            // Files that do not parse are skipped instead of failing the test.
            continue;
        }
        // Walks the document with an explicit stack; the "layers" array itself is never pushed, so
        // a layer nested inside a collected layer is checked only as part of its parent.
        std::vector<const Json*> stack{&doc};
        while (!stack.empty()) {
            const Json* v = stack.back();
            stack.pop_back();
            if (v->is_object()) {
                if (v->contains("layers") && (*v)["layers"].is_array())
                    for (const auto& l : (*v)["layers"])
                        layers.push_back(l);
                for (auto it = v->begin(); it != v->end(); ++it)
                    if (it.key() != "layers")
                        stack.push_back(&it.value());
            } else if (v->is_array()) {
                for (const auto& e : *v)
                    stack.push_back(&e);
            }
        }
    }
    return layers;
}

// Returns false when the layer refused to encode.
bool checkStable(const Json& input, std::string* firstOut = nullptr)
{
    // The first decode may record problems in the report; only the second decode must come back
    // clean.
    DecodeReport report;
    Layer layer;
    try {
        layer = Layer::fromJson(input, report);
    } catch (const DecodeError&) {
        // A layer that does not decode at all counts as not encoded, like one that refuses to
        // encode.
        return false;
    }
    std::string first;
    try {
        // Sorted keys with indent 2 make the text deterministic, so the two writes can be compared
        // as strings.
        first = dumpSorted(layer.toJson(), 2);
    } catch (const EncodeError&) {
        return false;
    }
    DecodeReport again;
    // This decode has no try: once a layer has encoded, any throw here leaves this function and
    // fails the test.
    const Layer back = Layer::fromJson(parseJson(first), again);
    EXPECT_TRUE(again.empty()) << again.toString() << "\n" << first;
    const std::string second = dumpSorted(back.toJson(), 2);
    // Writing the read-back layer must give the same text, so one write and read cycle reaches a
    // fixed point.
    EXPECT_EQ(second, first);
    if (firstOut)
        *firstOut = first;
    return true;
}

Json randomValue(std::mt19937& rng)
{
    static const char* values[] = {"null",
                                   "0",
                                   "-1.5",
                                   "1e300",
                                   "true",
                                   "\"x\"",
                                   "\"auto\"",
                                   "\"text\"",
                                   "[]",
                                   "{}",
                                   "[[]]",
                                   "[1, 2]",
                                   "[[0, 0], [1, 1]]",
                                   R"({"close": {}})",
                                   "18446744073709551615",
                                   "\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\"",
                                   "\"AQID\"",
                                   "3.0",
                                   "-0.0",
                                   R"({"r": 1, "g": 0, "b": 0, "a": 1})",
                                   R"({"start": 1, "end": 0.5})",
                                   R"({"kind": "blinkingCursorStart", "duration": 0.1})",
                                   R"(["scaleGlow", "zap"])"};
    // Picks one JSON text from the table uniformly and parses it.
    return Json::parse(values[std::uniform_int_distribution<std::size_t>(0, std::size(values) - 1)(rng)]);
}

// Replaces one randomly chosen node (or adds/removes a key) of `v`.
void mutate(Json& v, std::mt19937& rng)
{
    // Every node, the root included, is collected before any change, so the pointers stay valid
    // until the target is chosen.
    std::vector<Json*> nodes;
    std::vector<Json*> stack{&v};
    while (!stack.empty()) {
        Json* n = stack.back();
        stack.pop_back();
        nodes.push_back(n);
        if (n->is_object())
            for (auto it = n->begin(); it != n->end(); ++it)
                stack.push_back(&it.value());
        else if (n->is_array())
            for (auto& e : *n)
                stack.push_back(&e);
    }
    Json* target = nodes[std::uniform_int_distribution<std::size_t>(0, nodes.size() - 1)(rng)];
    // Choosing the root of a non-empty object removes its first key instead of replacing the whole
    // layer; every other choice, a non-object root included, is overwritten with a random value.
    if (target == &v && v.is_object() && !v.empty()) {
        v.erase(v.begin());
        return;
    }
    *target = randomValue(rng);
}

} // namespace

TEST(LayerRoundTrip, CorpusLayersAreStable)
{
    const auto layers = corpusLayers();
    if (layers.empty())
        GTEST_SKIP() << "no seed corpus found";
    // A found corpus is expected to yield at least ten layers.
    EXPECT_GE(layers.size(), 10u);
    int encoded = 0;
    for (const auto& l : layers)
        encoded += checkStable(l);
    EXPECT_GT(encoded, 0);
}

TEST(LayerRoundTrip, MutatedLayersAreStable)
{
    auto layers = corpusLayers();
    // The appended empty object keeps the list non-empty, so the modulo below cannot divide by
    // zero when there is no corpus.
    layers.push_back(Json::object());
    // A fixed seed makes the mutations, and so any failure, repeatable.
    std::mt19937 rng(20261212);
    int checked = 0;
    // The loop stops at the first failure instead of repeating similar reports thousands of times.
    for (int i = 0; i < 3000 && !::testing::Test::HasFailure(); ++i) {
        Json v = layers[static_cast<std::size_t>(i) % layers.size()];
        if (!v.is_object() || v.empty())
            v = Json::object({{"kind", "text"}});
        // Each round applies one to three mutations, cycling with i.
        const int steps = 1 + i % 3;
        for (int s = 0; s < steps; ++s)
            mutate(v, rng);
        checked += checkStable(v);
    }
    // More than 100 of the mutated layers must still decode and encode, so the check is not
    // passing only because most inputs are rejected.
    EXPECT_GT(checked, 100);
}
