/*
 * Turns typed number text into a double and back, and computes arrow-step and drag offsets.
 * Parsing rewrites the locale's separators and minus signs to ASCII and refuses any other
 * character. std::from_chars does the rest and must consume the whole text and give a finite
 * value.
 */
#include "core/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace knt {

// ---- number text ----------------------------------------------------------------------------------

std::optional<double> parseNumberText(const QString& text, const QLocale& locale, bool trim, bool commaGroups)
{
    QString s = trim ? text.trimmed() : text;
    const QString group = locale.groupSeparator();
    const QString point = locale.decimalPoint();
    // The group separator is dropped unless it equals the point or is a "," the caller keeps. A
    // kept "," later fails the character check, so "1,000" parses as 1000 only with commaGroups.
    if (!group.isEmpty() && group != point && (commaGroups || group != QLatin1String(",")))
        s.remove(group);
    // A comma point becomes ".", e.g. German "1.234,5" loses its "." group to give "1234,5", then
    // "1234.5".
    if (point == QLatin1String(",")) {
        s.replace(point, QStringLiteral("."));
    } else {
        if (commaGroups)
            s.remove(QLatin1Char(',')); // commas of plain grouping
        if (point != QLatin1String("."))
            s.replace(point, QStringLiteral("."));
    }
    const QString minus = locale.negativeSign();
    if (minus != QLatin1String("-"))
        s.replace(minus, QStringLiteral("-"));
    s.replace(QChar(0x2212), QLatin1Char('-'));
    // Only a sign, digits, a point and an exponent: no blanks, words, units or hexadecimal.
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == '.' || u == '+' || u == '-' || u == 'e' || u == 'E'))
            return std::nullopt;
    }
    const std::string raw = s.toStdString();
    if (raw.empty())
        return std::nullopt;
    const char* first = raw.data();
    const char* last = raw.data() + raw.size();
    // from_chars accepts no leading '+', so one is skipped here; "++1" and "+-1" stay refused.
    if (*first == '+') {
        ++first;
        if (first == last || *first == '+' || *first == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // ptr != last refuses leftovers such as "1.2.3", where only "1.2" is consumed.
    if (ec != std::errc() || ptr != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString formatNumberText(double value, const QLocale& locale, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        value = 0; // no "-0"
    if (decimals >= 0) {
        QString text = locale.toString(value, 'f', decimals);
        const QString zero = locale.toString(0.0, 'f', decimals);
        if (text == locale.negativeSign() + zero)
            text = zero;
        return text;
    }
    // Without fixed decimals, six digits are printed, then trailing zero digits and a bare point
    // are cut: 2.500000 gives "2.5", 3.000000 gives "3".
    QString text = locale.toString(value, 'f', 6);
    const QString point = locale.decimalPoint();
    const int dot = text.lastIndexOf(point);
    if (dot >= 0) {
        int end = text.size();
        while (end > dot + point.size() && text[end - 1] == locale.zeroDigit().at(0))
            --end;
        if (end == dot + point.size())
            end = dot;
        text.truncate(end);
    }
    // A tiny negative such as -0.0000001 prints "-0.000000", which trims to "-0" and becomes "0"
    // here.
    if (text == locale.negativeSign() + locale.zeroDigit())
        text = locale.zeroDigit();
    return text;
}

// ---- rules ----------------------------------------------------------------------------------------

double stepOffset(double step, int direction, bool shift, double shiftFactor)
{
    return step * direction * (shift ? shiftFactor : 1.0);
}

double scrubOffset(const ScrubRule& rule, double dx, bool shift, bool alt)
{
    const double offset = rule.perPoint * dx * (shift ? 10.0 : 1.0) * (alt ? 0.1 : 1.0);
    if (rule.snap <= 0 || (alt && rule.fineWithAlt))
        return offset;
    // Rounds to the nearest multiple, with halves away from zero: with snap 5, an offset of 12.5
    // gives 15 and -7.5 gives -10.
    return rule.snap * std::round(offset / rule.snap);
}

} // namespace knt
