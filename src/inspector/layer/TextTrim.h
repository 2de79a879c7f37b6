#pragma once

// The text trim switch: every selected text layer (at any depth) takes the flag; switching on
// freezes the lines the text has in its present box into explicit line breaks first.

#include "model/Layer.h"
#include "model/OrderedSet.h"

#include <string>
#include <vector>

namespace knt::inspector {

// The text with each soft wrap of its box (its font, size.width) turned into a line feed, laid out
// as the painter lays it out; unchanged when empty, when the width is 0 or less, or when it makes
// fewer than two lines.
std::string frozenTextLines(const Layer& layer);

void setTextTrim(std::vector<Layer>& layers, const OrderedSet<Uuid>& selected, bool on);

} // namespace knt::inspector
