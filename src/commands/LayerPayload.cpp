/*
 * Turns a list of layers into the clipboard payload and back. Encoding writes the array as compact
 * JSON text and turns any thrown failure into nullopt. Decoding checks the size, the array shape
 * and finiteness, reads each record, and refuses the whole payload as soon as the read report
 * shows anything other than ignored keys.
 */
#include "commands/LayerPayload.h"

#include "model/DocumentFile.h"
#include "model/Json.h"

#include <algorithm>
#include <string_view>

namespace knt {

std::optional<QByteArray> encodeClipboardLayers(const std::vector<Layer>& layers)
{
    try {
        // Every number goes through the model's writer, which refuses non-finite ones.
        const std::string text = encodeLayerArrayCompact(layers);
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<Layer>> decodeClipboardLayers(const QByteArray& payload)
{
    // A payload of exactly kMaxClipboardPayload bytes is still read; one byte more is refused
    // before any parsing.
    if (payload.size() > kMaxClipboardPayload)
        return std::nullopt;
    try {
        const Json value = parseJson(std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())));
        if (!value.is_array())
            return std::nullopt;
        ensureFinite(value);
        std::vector<Layer> layers;
        layers.reserve(value.size());
        DecodeReport report;
        // One report is shared by every record, so the check after each record also covers the
        // earlier ones, and the first bad record ends the loop.
        for (std::size_t i = 0; i < value.size(); ++i) {
            layers.push_back(Layer::fromJson(value[i], report, childPath(std::string(), i), 0));
            // Keys of a newer version are left out, as pasting always did; anything unreadable
            // refuses the payload.
            const bool onlyNewerKeys = report.unlisted == 0 &&
                std::all_of(report.issues.begin(), report.issues.end(),
                            [](const DecodeIssue& issue) { return issue.reason == kIgnoredKeyReason; });
            if (!onlyNewerKeys)
                return std::nullopt;
        }
        return layers;
    } catch (const std::exception&) {
        // Parse errors and the throw from ensureFinite on a non-finite number end up here as an
        // absent payload.
        return std::nullopt;
    }
}

} // namespace knt
