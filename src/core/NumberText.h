#pragma once

// The number text and gesture rules every number field shares (widgets/NumberField.h), also used
// by the edit operations that read the texts the fields keep:
// - one parse: group separators (and "," unless the text keeps commas) dropped, the locale's decimal
//   point, then the whole text one finite decimal number: no words, units, hexadecimal, or white
//   space unless the field trims;
// - one number format; one arrow-step rule; one drag rule.

#include <QLocale>
#include <QString>

#include <optional>

namespace knt {

// ---- number text ----------------------------------------------------------------------------------

// The typed text as one number, or none. `trim` allows white space around the number;
// `commaGroups` false makes "," (where it is not the decimal point) a character no number has.
std::optional<double> parseNumberText(const QString& text, const QLocale& locale = QLocale(), bool trim = false,
                                      bool commaGroups = true);
// decimals < 0: at most six fraction digits (none for a whole number), grouped; otherwise exactly
// `decimals` fraction digits. Never "-0".
QString formatNumberText(double value, const QLocale& locale = QLocale(), int decimals = -1);

// ---- step and scrub rules -------------------------------------------------------------------------

// One arrow step.
double stepOffset(double step, int direction, bool shift, double shiftFactor = 10);

struct ScrubRule {
    double perPoint = 1;     // value per point of drag
    double snap = 1;         // the offset is a whole multiple of this (halves away from zero); 0: never
    bool fineWithAlt = true; // Alt also lifts the snap
};
// The offset of a whole drag of dx points.
double scrubOffset(const ScrubRule& rule, double dx, bool shift, bool alt);

} // namespace knt
