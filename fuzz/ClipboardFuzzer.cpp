// Feeds arbitrary bytes to the clipboard's layers reader, as another program could put them under
// our MIME type. Whatever it accepts must write back to a payload that reads to the same layers,
// and must stay within the nesting the document writer accepts.

#include "commands/LayerPayload.h"
#include "model/Json.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

int depthOf(const std::vector<knt::Layer>& layers)
{
    int deepest = 0;
    for (const knt::Layer& layer : layers)
        deepest = std::max(deepest, 1 + depthOf(layer.children));
    return deepest;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "clipboard layers: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray payload(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto layers = knt::decodeClipboardLayers(payload);
    if (!layers)
        return 0; // counted as absent: fine
    if (depthOf(*layers) > knt::kMaxLayerDepth + 1)
        fail("accepted layers nest deeper than a document may hold");
    const auto written = knt::encodeClipboardLayers(*layers);
    if (!written)
        fail("accepted layers cannot be written back");
    const auto again = knt::decodeClipboardLayers(*written);
    if (!again)
        fail("a written payload does not read back");
    if (knt::encodeClipboardLayers(*again) != written)
        fail("a payload changed on its way round");
    return 0;
}
