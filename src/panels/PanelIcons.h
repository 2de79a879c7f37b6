#pragma once

// Theme icons for the symbol names the layer panel and the scene strip show.

#include <QIcon>
#include <string_view>

namespace knt::panels {

// The freedesktop icon standing for a symbol name ("rectangle", "folder", "chevron.down", …);
// an empty icon for an unknown name.
QIcon symbolIcon(std::string_view symbol);

} // namespace knt::panels
