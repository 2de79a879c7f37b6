#pragma once

// Names of new layers and of layers whose name follows their content.

#include "model/Color.h"
#include "model/Geometry.h"
#include "model/Layer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace knt {

class PreferenceStore;

// One more than the largest N of the names "<prefix> N" in the tree (N a decimal integer with an
// optional sign, above 0); 1 when there is none. Saturates at the largest 64-bit integer.
std::int64_t nextLayerNumber(std::string_view prefix, const std::vector<Layer>& layers);

// "Clear", "Black", "White", "Gray", "Red", "Orange", "Yellow", "Green", "Cyan", "Blue",
// "Purple", "Magenta", "Pink" (or "Color" for a hue that is not a number).
std::string colorBucketName(const ColorRGBA& color);

// The first non-empty line, trimmed of blanks and tabs; "Text" when nothing is left; lines of 29
// characters or more become their first 28 characters and "…".
std::string derivedTextLayerName(std::string_view text);

// The stroke's colour word, a blank and the shape's word ("Line", "Square", "Circle", "Triangle",
// "Arc", "Wave").
std::string derivedLineLayerName(const Layer& layer);

// The name that follows the layer's content when its flag for that content is on
// (rectangle/ellipse: nameFollowsShape, text: nameFollowsText, line: nameFollowsLineShape,
// cursor: nameFollowsCursorVariant); nullopt for other kinds or when the flag is off.
std::optional<std::string> derivedLayerName(const Layer& layer);
// The same, ignoring the flag (what a reset of the name gives); nullopt for kinds without one.
std::optional<std::string> contentLayerName(const Layer& layer);

// Makes `layer` a default text layer ("Text", 32 pt, black, clear box, `defaultFont`), then copies
// the font name, size and text colour of the last text layer of `layers` in pre-order, if any.
void seedTextLayer(Layer& layer, const std::vector<Layer>& layers, const std::string& defaultFont);

// The default font name: the preference "kntLastUsedFontName" when set and available, else
// "Avenir-Medium" when available, else "" (the system font). `fontAvailable(name, size)` asks the
// platform whether a font of that name can be made.
std::string resolvedDefaultFont(const PreferenceStore& prefs, double size,
                                const std::function<bool(const std::string&, double)>& fontAvailable);

namespace MediaImport {
// A natural size scaled down (never up) to `fitWidth`, each side rounded (halves away from zero)
// and at least 1; a side that is not a number becomes 1.
Size scaledSize(Size natural, double fitWidth);
} // namespace MediaImport

} // namespace knt
