#pragma once

// The small round editor badges: the hover-cursor badge (a cursor variant's symbol) and the wait
// badge (an hourglass). White vector glyphs on an accent disc with a thin white rim.

#include "model/Enums.h"

#include <QPointF>

#include <optional>
#include <string>

class QPainter;

namespace knt {

// Diameter of a badge, view points.
inline constexpr double kBadgeDiameter = 18;

enum class BadgeSymbol { cursorArrow, pointer, grab, grabbing, ibeam, duplicate, wait, hourglass };

BadgeSymbol badgeSymbol(CursorVariant variant);

// The badge centred at `centre`, `diameter` units across, in the painter's current coordinates.
void paintBadge(QPainter& painter, const QPointF& centre, BadgeSymbol symbol, double diameter = kBadgeDiameter);

// Help texts of the badges (their tool tips and accessible names): "Hover sets cursor to " plus
// the variant's label, and "Waiting at this keyframe".
std::string hoverBadgeHelp(CursorVariant variant);
const char* waitBadgeHelp();

} // namespace knt
