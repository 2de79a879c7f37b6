#pragma once

// Maps a document's font name to an installed face. Documents name fonts by their platform
// PostScript name ("Avenir-Medium", "Inter-SemiBold"), sometimes by a full or family name. The name
// is looked up through fontconfig, in this order:
//   1. an installed face with that PostScript name, then one with that full name;
//   2. an installed family of that name, or of the part before the first "-" (compared ignoring
//      case and blanks, so "HelveticaNeue" finds "Helvetica Neue"), with the weight and slant the
//      style part names ("-SemiBoldItalic" → 600, italic);
//   3. Inter, with that weight and slant;
//   4. the default sans-serif family.
// An empty name goes straight to Inter. Thread-safe; every answer is cached per name.

#include <QFont>
#include <QString>
#include <QStringList>

#include <mutex>
#include <string>
#include <unordered_map>

namespace knt {

enum class FontSource {
    postScriptName, // a face of that PostScript (or full) name
    family,         // a face of the named family
    inter,          // the Inter fallback
    defaultSans,    // fontconfig's default sans-serif
};

struct ResolvedFont {
    QString family;
    QString styleName; // the face's own style name when a face was found by name; else empty
    int weight = 400;  // OpenType weight, 100…900 (the values of QFont::Weight)
    bool italic = false;
    FontSource source = FontSource::defaultSans;

    friend bool operator==(const ResolvedFont&, const ResolvedFont&) = default;
};

class FontResolver {
public:
    static FontResolver& shared();

    ResolvedFont resolve(const std::string& fontName) const;

    // The font for `fontName` at `size` scene units (1 pt = 1 scene unit when laid out with
    // text::sceneDevice()), hinting off and kerning on, so text measures the same at every zoom.
    // The size is kept within 0.1…10000.
    QFont font(const std::string& fontName, double size) const;

    // The smallest and largest font sizes used for drawing and measuring.
    static constexpr double kMinFontSize = 0.1;
    static constexpr double kMaxFontSize = 10000.0;

private:
    ResolvedFont lookUp(const std::string& fontName) const;

    mutable std::mutex m_mutex;
    mutable std::unordered_map<std::string, ResolvedFont> m_cache;
};

// Weight and slant spelled by a PostScript name's style part ("Bold", "SemiBoldItalic", "Heavy",
// "LightOblique"); a name without one is regular upright.
struct StyleHint {
    int weight = 400;
    bool italic = false;
};
StyleHint styleHintFromName(const std::string& fontName);

} // namespace knt
