#pragma once

#include <QColor>
#include <QPalette>

namespace knt {

// The dark scheme: the window colour is darker than mid-grey.
bool isDarkPalette(const QPalette& palette);

// The tint laid over a floating bar's material: white at 55 %, or in the dark scheme a dark grey
// (white level 0.1) at 55 %.
QColor materialTint(const QPalette& palette);

} // namespace knt
