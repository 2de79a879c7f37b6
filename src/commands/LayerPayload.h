#pragma once

// The layers payload of the clipboard: a compact UTF-8 JSON array of layer records (the layer form
// of a document file), under its own MIME type.
//
// The payload is outside input: one over 256 MB, that is no array, that holds a non-finite number
// or anything the layer reader had to drop or replace counts as absent.

#include "model/Layer.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace knt {

inline constexpr const char* kLayersMimeType = "application/x-kinetrope.layers";
inline constexpr qsizetype kMaxClipboardPayload = qsizetype(256) * 1024 * 1024;

// The payload of `layers`; nullopt when a layer cannot be written (a non-finite number).
std::optional<QByteArray> encodeClipboardLayers(const std::vector<Layer>& layers);
// The layers of a payload; nullopt when it is unusable (see above). An empty array gives an empty list.
std::optional<std::vector<Layer>> decodeClipboardLayers(const QByteArray& payload);

} // namespace knt
