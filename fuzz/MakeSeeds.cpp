// Writes small documents made by the test fixtures into a folder, as the fuzzer's seed corpus.

#include "document/Fixtures.h"
#include "model/Document.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

void write(const std::string& dir, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write(const std::string& dir, const std::string& name, const std::string& text)
{
    write(dir, name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_document_seeds <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    using knt::TweenDocument;

    write(dir, "rich.knt", knt::test::richDocument().encodedData());
    write(dir, "default.knt", TweenDocument().encodedData());

    // One document per layer kind, so each kind's reader is reached from a small input.
    int index = 0;
    for (const knt::Layer& layer : knt::test::layersOfEveryKind()) {
        TweenDocument document;
        document.modifyScene([&](knt::TweenScene& scene) { scene.layers = {layer}; });
        write(dir, "layer-" + std::to_string(index++) + ".knt", document.encodedData());
    }

    // Older forms: no magic, the single-scene form, legacy layer fields.
    const std::string plain = knt::test::richDocument().toJson().dump();
    write(dir, "no-magic.json", plain);
    write(dir, "empty-object.json", std::string("{}"));
    knt::Json single = knt::Json::object();
    single["scene"] = knt::test::richScene().toJson();
    write(dir, "single-scene.json", single.dump());
    return 0;
}
