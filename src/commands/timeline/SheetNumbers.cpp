#include "commands/timeline/SheetNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace knt {

double parseSheetNumber(const QString& text)
{
    const std::string s = text.trimmed().toStdString();
    std::size_t from = 0;
    if (!s.empty() && s[0] == '+')
        from = 1;
    if (from == s.size() || (from == 1 && (s[1] == '+' || s[1] == '-')))
        return 0;
    double value = 0;
    const char* begin = s.data() + from;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return 0;
    return value;
}

QString formatSheetNumber(double value)
{
    return QString::asprintf("%.2f", value);
}

QString bumpGapText(const QString& gapText, double step)
{
    const double v = parseSheetNumber(gapText) + step;
    return formatSheetNumber(v >= 0 ? v : 0.0);
}

QString bumpAmountText(const QString& amountText, double step)
{
    return formatSheetNumber(parseSheetNumber(amountText) + step);
}

double arrowStep(bool up, bool shift)
{
    const double step = shift ? 1.0 : 0.1;
    return up ? step : -step;
}

QString spacingDescription(double curve)
{
    if (!std::isfinite(curve) || std::abs(curve) < 0.01)
        return QStringLiteral("Even spacing");
    const long n = std::lround(std::abs(curve) * 100);
    if (curve > 0)
        return QStringLiteral("Each gap grows by %1% (spread)").arg(n);
    return QStringLiteral("Each gap shrinks by %1% (compress)").arg(n);
}

int curveSliderPosition(const QString& curveText)
{
    const long p = std::lround(parseSheetNumber(curveText) * 100);
    return static_cast<int>(std::clamp<long>(p, kCurveSliderMin, kCurveSliderMax));
}

QString curveTextForSlider(int position)
{
    return formatSheetNumber(position / 100.0);
}

} // namespace knt
