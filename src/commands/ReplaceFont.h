#pragma once

// Replace Font: the fonts the document's text layers use, and swapping one for another in every
// text layer of every scene as one undo step.

#include "commands/EditContext.h"
#include "model/Document.h"

#include <string>
#include <vector>

namespace knt {

struct FontInUse {
    std::string fontName; // as text layers store it; "" is the system default font
    int count = 0;        // text layers using it, over all scenes
    std::string sampleLayerName;
    double sampleSize = 0;
    friend bool operator==(const FontInUse&, const FontInUse&) = default;
};

// Every text layer of every scene (groups at any depth, hidden and locked ones too), names compared
// exactly; most used first, ties in the order first met.
std::vector<FontInUse> collectFontsInUse(const TweenDocument& document);

// Sets `to` on every text layer of every scene whose font name is exactly `from`; one step
// "Replace Font" whose undo restores every scene. `from` equal to `to`: nothing, no step.
void replaceFontInDocument(EditContext& ctx, const std::string& from, const std::string& to);

// A pop-up item: "<name>  —  N layer(s)", the name being `displayName` ("System Default" for "").
std::string fontInUseItemText(const FontInUse& font, const std::string& displayName);

} // namespace knt
