#pragma once

// The number fields of the span sheets: parsing, stepping and the spacing description.

#include "commands/timeline/SpanArrangement.h"

#include <QString>

namespace knt {

// The text trimmed, then one number in the C locale (optional sign, digits with a period, optional
// exponent) making up the whole text; anything else, and text naming infinity or NaN, reads as 0.
double parseSheetNumber(const QString& text);
// Two decimals with a period, in every locale.
QString formatSheetNumber(double value);

// The gap plus `step`, floored at 0, as field text.
QString bumpGapText(const QString& gapText, double step);
// The amount plus `step` (negative allowed), as field text.
QString bumpAmountText(const QString& amountText, double step);
// Up: +0.1 (Shift: +1.0); Down: −0.1 (Shift: −1.0).
double arrowStep(bool up, bool shift);

// "Even spacing", "Each gap grows by N% (spread)" or "Each gap shrinks by N% (compress)".
QString spacingDescription(double curve);

// The spacing slider works in hundredths over −0.9 … 2.0.
inline constexpr int kCurveSliderMin = -90;
inline constexpr int kCurveSliderMax = 200;
int curveSliderPosition(const QString& curveText);
QString curveTextForSlider(int position);

// The per-window texts and order of the span sheets; they survive Cancel and start as below with
// every new window.
struct SpanSheetInputs {
    QString distributeGap = QStringLiteral("0.0");
    QString staggerAmount = QStringLiteral("0.5");
    QString staggerCurve = QStringLiteral("0");
    StaggerOrder staggerOrder = StaggerOrder::earliestFirst;
};

} // namespace knt
