// Feeds arbitrary apply_patch inputs to the patch reader and engine, as the model could write
// them, against a small fixed document. What must hold: a refused batch leaves the document
// byte-identical; an applied one writes, and reads back through the model's own reader with
// nothing dropped or replaced; nothing goes past the writer's limits.

#include "PatchFixture.h"

#include "assistant/AssistantJson.h"
#include "assistant/PatchEngine.h"
#include "assistant/PatchOperations.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "patch: %s\n", what.c_str());
    std::abort();
}

const knt::TweenDocument& fixture()
{
    static const knt::TweenDocument document = knt::fuzz::patchFixtureDocument();
    return document;
}

const std::vector<std::uint8_t>& fixtureBytes()
{
    static const std::vector<std::uint8_t> bytes = fixture().encodedData();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    knt::AssistantJson input;
    try {
        input = knt::AssistantJson::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    // The tool's input ({"operations": [...]}), or the list alone.
    std::optional<std::vector<knt::AssistantJson>> elements = input.array();
    if (!elements) {
        const auto operations = input["operations"];
        elements = operations ? operations->array() : std::nullopt;
    }
    if (!elements)
        return 0;

    std::vector<knt::PatchOperation> batch;
    for (const knt::AssistantJson& element : *elements) {
        try {
            batch.push_back(knt::decodePatchOperation(element));
        } catch (const knt::PatchDecodeError&) {
            return 0; // the tool answers with the error; nothing is applied
        }
    }

    knt::TweenDocument document = fixture();
    try {
        (void)knt::applyPatchOperations(batch, document);
    } catch (const knt::PatchError&) {
        if (document.encodedData() != fixtureBytes())
            fail("a refused batch changed the document");
        return 0;
    }

    std::vector<std::uint8_t> written;
    try {
        written = document.encodedData();
    } catch (const std::exception& e) {
        fail(std::string("an applied batch left a document that cannot be saved: ") + e.what());
    }
    try {
        const knt::DecodedDocument again = knt::TweenDocument::decode(std::span<const std::uint8_t>(written));
        if (!again.report.empty())
            fail("an applied batch reads back with issues:\n" + again.report.toString());
        if (again.document.encodedData() != written)
            fail("an applied batch does not read back to the same document");
    } catch (const knt::DecodeError& e) {
        fail(std::string("an applied batch does not read back: ") + e.what());
    }
    return 0;
}
