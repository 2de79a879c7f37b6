// Writes the fuzzers' seed corpora into a folder, one subfolder per reader: small documents made by
// the test fixtures, clipboard payloads of every layer kind, Messages API replies (text, tool
// calls, errors) and apply_patch inputs using every operation on the patch fixture.

#include "PatchFixture.h"

#include "commands/LayerPayload.h"
#include "document/Fixtures.h"
#include "model/Document.h"

#include <filesystem>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes the bytes unchanged to dir/name, opened in binary mode so no line-ending translation
// happens. The folder must already exist; main creates every subfolder before any writer runs.
void write(const std::string& dir, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Text seeds are copied byte for byte into a vector and sent through the binary overload, so both
// kinds of seed land on disk the same way.
void write(const std::string& dir, const std::string& name, const std::string& text)
{
    write(dir, name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void writeDocumentSeeds(const std::string& dir)
{
    using knt::TweenDocument;
    // These two go through the writer, so they carry the file magic: one is the fixtures' rich
    // document and the other is a default-constructed document.
    write(dir, "rich.knt", knt::test::richDocument().encodedData());
    write(dir, "default.knt", TweenDocument().encodedData());

    // One document per layer kind, so each kind's reader is reached from a small input.
    int index = 0;
    // Each layer kind gets its own file, named layer-0.knt, layer-1.knt and so on in the fixture's
    // order. The scene's layer list is replaced by that single layer.
    for (const knt::Layer& layer : knt::test::layersOfEveryKind()) {
        TweenDocument document;
        document.modifyScene([&](knt::TweenScene& scene) { scene.layers = {layer}; });
        write(dir, "layer-" + std::to_string(index++) + ".knt", document.encodedData());
    }

    // Older forms: no magic, the single-scene form, legacy layer fields.
    const std::string plain = knt::test::richDocument().toJson().dump();
    // The rich document's JSON without the magic, which the reader also accepts. The document
    // fuzzer's jsonText strips the magic only when it is present.
    write(dir, "no-magic.json", plain);
    // The smallest object, so every field the reader fills with a default is reached.
    write(dir, "empty-object.json", std::string("{}"));
    // The older single-scene form: a top-level "scene" key holding one scene, which the reader
    // moves into the scene list.
    knt::Json single = knt::Json::object();
    single["scene"] = knt::test::richScene().toJson();
    write(dir, "single-scene.json", single.dump());
}

void writeClipboardSeeds(const std::string& dir)
{
    const std::vector<knt::Layer> every = knt::test::layersOfEveryKind();
    // All kinds in one payload, then one payload per kind. The encoded result is dereferenced
    // directly, so the fixture's layers must encode.
    const auto all = knt::encodeClipboardLayers(every);
    write(dir, "every-kind.json", all->toStdString());
    int index = 0;
    for (const knt::Layer& layer : every)
        write(dir, "layer-" + std::to_string(index++) + ".json", knt::encodeClipboardLayers({layer})->toStdString());
    write(dir, "empty.json", std::string("[]"));
    // A hand-written payload that gives only the kinds, with a text layer nested in a group, so
    // the reader supplies every other field and also reads children.
    write(dir, "minimal.json",
          std::string(R"([{"kind":"rectangle"},{"kind":"group","children":[{"kind":"text","text":"A"}]}])"));
}

// A reply seed: two bytes choosing the status (see the fuzzer), then the body.
void writeReply(const std::string& dir, const std::string& name, int status, const std::string& body)
{
    // Statuses 200 to 207 map to 4·(status−200)+1, which leaves a remainder of 1 when divided by
    // 4. Any other status maps to 4·(status−100), which is a multiple of 4. For example, 200 gives
    // 1, 529 gives 1716 and 400 gives 1200.
    int pick = 0;
    if (status >= 200 && status < 208)
        pick = (status - 200) * 4 + 1;
    else
        pick = (status - 100) * 4;
    std::string bytes;
    // Low byte first: 1716 (0x06B4) is written as 0xB4 then 0x06.
    bytes.push_back(static_cast<char>(pick & 0xFF));
    bytes.push_back(static_cast<char>((pick >> 8) & 0xFF));
    write(dir, name, bytes + body);
}

void writeResponseSeeds(const std::string& dir)
{
    writeReply(dir, "text.bin", 200,
               R"({"id":"msg_1","type":"message","role":"assistant","content":[{"type":"text","text":"Done."}],)"
               R"("stop_reason":"end_turn","usage":{"input_tokens":12,"output_tokens":3}})");
    // A text reply followed by a tool call, with cache token counts in usage, so the reply
    // reader's tool and usage paths get inputs.
    writeReply(
        dir, "tool-use.bin", 200,
        R"({"content":[{"type":"text","text":"Reading."},{"type":"tool_use","id":"toolu_1","name":"get_document","input":{}}],)"
        R"("stop_reason":"tool_use","usage":{"input_tokens":40,"output_tokens":9,"cache_read_input_tokens":30,"cache_creation_input_tokens":0}})");
    // The apply_patch input targets the patch fixture's card by its fixed id, so the patch can
    // land on a real layer.
    writeReply(
        dir, "patch-call.bin", 200,
        std::string(R"({"content":[{"type":"tool_use","id":"toolu_2","name":"apply_patch","input":{"operations":[)") +
            R"({"op":"set_property","layer_id":")" + knt::fuzz::kCardID +
            R"(","property":"opacity","value":0.5}]}}],)" + R"("stop_reason":"tool_use"})");
    // No content and a null usage, stopped by max_tokens.
    writeReply(dir, "max-tokens.bin", 200, R"({"content":[],"stop_reason":"max_tokens","usage":null})");
    writeReply(dir, "overloaded.bin", 529,
               R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})");
    writeReply(dir, "bad-request.bin", 400,
               R"({"type":"error","error":{"type":"invalid_request_error","message":"max_tokens"}})");
}

void writePatchSeeds(const std::string& dir)
{
    using namespace knt::fuzz;
    // The ids are copied into std::string so that + can join them with the raw literals.
    const std::string card = kCardID, title = kTitleID, dot = kDotID, pointer = kPointerID;
    // Between them, the seeds use set_property, set_scene_property, add and delete for keyframes,
    // pulses and layers, and delete the fixture's own keyframe and pulse by id. list.json is the
    // bare array form, which the patch fuzzer accepts alongside {"operations": [...]}.
    const std::vector<std::pair<std::string, std::string>> seeds{
        {"set-property.json",
         R"({"operations":[{"op":"set_property","layer_id":")" + card +
             R"(","property":"opacity","value":0.5},)"
             R"({"op":"set_property","layer_id":")" +
             title + R"(","property":"text","value":"Bye"}]})"},
        {"set-scene.json",
         R"({"operations":[{"op":"set_scene_property","property":"duration","value":6},)"
         R"({"op":"set_scene_property","property":"background","value":{"r":0,"g":0,"b":0,"a":1}}]})"},
        {"keyframes.json",
         R"({"operations":[{"op":"add_keyframe","layer_id":")" + dot +
             R"(","keyframe":{"property":"y","time":2,"value":{"number":{"_0":40}},"easing":{"spring":{"damping":15,"stiffness":170}}}},)"
             R"({"op":"delete_keyframe","layer_id":")" +
             card + R"(","keyframe_id":")" + kCardKeyframeID + R"("}]})"},
        {"pulses.json",
         R"({"operations":[{"op":"add_pulse","layer_id":")" + pointer +
             R"(","pulse":{"time":1,"effects":["glow","radiate"]}},)"
             R"({"op":"delete_pulse","layer_id":")" +
             title + R"(","pulse_id":")" + kTitlePulseID + R"("}]})"},
        {"layers.json",
         R"({"operations":[{"op":"add_layer","layer":{"kind":"group","name":"G","children":[{"kind":"line","linePoints":[{"x":0,"y":0},{"x":10,"y":5}]}]}},)"
         R"({"op":"delete_layer","layer_id":")" +
             dot + R"("}]})"},
        {"refused.json",
         R"({"operations":[{"op":"set_property","layer_id":")" + card + R"(","property":"opactiy","value":1}]})"},
        {"list.json", R"([{"op":"set_property","layer_id":")" + card + R"(","property":"keyframes","value":[]}])"},
    };
    for (const auto& [name, text] : seeds)
        write(dir, name, text);
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument is needed: the corpus root. Any other count prints the usage and exits
    // with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    // create_directories also creates a missing root. It must run before the writers, because
    // write does not create folders.
    for (const char* sub : {"document", "clipboard", "response", "patch"})
        std::filesystem::create_directories(root + "/" + sub);
    writeDocumentSeeds(root + "/document");
    writeClipboardSeeds(root + "/clipboard");
    writeResponseSeeds(root + "/response");
    writePatchSeeds(root + "/patch");
    return 0;
}
