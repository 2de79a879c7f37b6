/*
 * Decides dark or light from the window colour's lightness, and picks the floating-bar tint from
 * that.
 */
#include "SchemeColors.h"

namespace knt {

bool isDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor materialTint(const QPalette& palette)
{
    const double level = isDarkPalette(palette) ? 0.1 : 1.0;
    return QColor::fromRgbF(level, level, level, 0.55);
}

} // namespace knt
