/*
 * Reads, writes and steps the span sheets' number-field texts. Every value goes through
 * parseSheetNumber and formatSheetNumber, so texts are two-decimal C-locale strings and unreadable
 * text counts as 0.
 */
#include "commands/timeline/SheetNumbers.h"

#include "core/NumberText.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace knt {

double parseSheetNumber(const QString& text)
{
    // The fields' one parse, in the C locale, trimmed; "," is no decimal point here.
    return parseNumberText(text, QLocale::c(), true, false).value_or(0.0);
}

QString formatSheetNumber(double value)
{
    return QString::asprintf("%.2f", value);
}

QString bumpGapText(const QString& gapText, double step)
{
    const double v = parseSheetNumber(gapText) + step;
    // The v >= 0 test also turns NaN into 0. For example, "0.05" stepped by −0.1 gives −0.05 and
    // shows "0.00".
    return formatSheetNumber(v >= 0 ? v : 0.0);
}

QString bumpAmountText(const QString& amountText, double step)
{
    return formatSheetNumber(parseSheetNumber(amountText) + step);
}

double arrowStep(bool up, bool shift)
{
    return stepOffset(0.1, up ? 1 : -1, shift);
}

QString spacingDescription(double curve)
{
    if (!std::isfinite(curve) || std::abs(curve) < 0.01)
        return QStringLiteral("Even spacing");
    // Negative curves use the magnitude; 0.254 rounds to 25%.
    const long n = std::lround(std::abs(curve) * 100);
    if (curve > 0)
        return QStringLiteral("Each gap grows by %1% (spread)").arg(n);
    return QStringLiteral("Each gap shrinks by %1% (compress)").arg(n);
}

int curveSliderPosition(const QString& curveText)
{
    // For example, "3" gives 300, which is cut to 200; "-1" gives −100, which is cut to −90.
    const long p = std::lround(parseSheetNumber(curveText) * 100);
    return static_cast<int>(std::clamp<long>(p, kCurveSliderMin, kCurveSliderMax));
}

QString curveTextForSlider(int position)
{
    return formatSheetNumber(position / 100.0);
}

} // namespace knt
