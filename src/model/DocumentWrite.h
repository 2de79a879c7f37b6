#pragma once

// Writing a layer's JSON text straight from the model, without building its JSON tree first.

#include <string>

namespace knt {

struct Layer;
struct DocumentFileSize;

// Appends the layer as pretty-printed JSON with sorted keys, placed at indentation `pad`: byte for
// byte what the serializer writes for layer.toJson() at that indentation (the first line as it
// stands, the lines after it `pad` spaces deeper). False, with `out` as it was, when the layer holds
// something whose text or error only the tree's writing gives exactly (a non-finite number, a text
// that is no UTF-8, nesting past the limit): the caller writes it through its tree.
// When `counts` is given, what measuring the text as an element of a scene's layer array finds in
// it is added to its layers, items, listed, listedSmall and longStrings.
bool appendLayerText(std::string& out, const Layer& layer, int pad, DocumentFileSize* counts = nullptr);

} // namespace knt
