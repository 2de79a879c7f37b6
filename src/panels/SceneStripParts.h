#pragma once

// What the scene strip's pieces share (the chip row, the transition popover and the strip itself):
// the row's measures and two small text and colour helpers. Private to src/panels.

#include <QColor>
#include <QString>

#include <string>
#include <string_view>

namespace knt::scenestrip {

inline constexpr int kChipHeight = 24;
inline constexpr int kRowHeight = 36; // 6 above and below the chips
inline constexpr int kSpacing = 4;
inline constexpr int kLeading = 12;

inline QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}
inline QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

inline QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

} // namespace knt::scenestrip
