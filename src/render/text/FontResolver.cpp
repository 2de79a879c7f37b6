/*
 * Maps a document's font name to an installed face through fontconfig, then turns the answer into
 * a QFont. lookUp tries listFaces by PostScript name and then by full name, then installedFamily
 * on the whole name and on the part before the first dash (taking weight and slant from
 * styleHintFromName), then Inter, then fontconfig's best match for sans-serif. resolve wraps
 * lookUp in a mutex-guarded cache keyed by the exact name string, so each distinct name reaches
 * fontconfig once. font builds the QFont from the cached answer.
 */
#include "render/text/FontResolver.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string_view>
#include <tuple>

namespace knt {

namespace {

// Compared the way fontconfig compares family names: ignoring case and blanks.
std::string squashed(std::string_view s)
{
    // Only spaces and tabs are dropped, and tolower gets an unsigned char so bytes above 127 stay
    // defined; "Helvetica Neue" becomes "helveticaneue".
    std::string out;
    for (unsigned char c : s)
        if (c != ' ' && c != '\t')
            out.push_back(static_cast<char>(std::tolower(c)));
    return out;
}

// Weight is on the OpenType scale; a pattern without a weight or slant leaves 400 and upright.
struct Face {
    QString family;
    QString style;
    int weight = 400;
    bool italic = false;
};

// Gives an empty string when the pattern lacks the object at that index.
QString fcString(FcPattern* p, const char* object, int index = 0)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, object, index, &value) == FcResultMatch && value)
        return QString::fromUtf8(reinterpret_cast<const char*>(value));
    return {};
}

Face faceOf(FcPattern* p)
{
    Face f;
    f.family = fcString(p, FC_FAMILY);
    f.style = fcString(p, FC_STYLE);
    double weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetDouble(p, FC_WEIGHT, 0, &weight) == FcResultMatch)
        f.weight = static_cast<int>(std::lround(FcWeightToOpenTypeDouble(weight)));
    int slant = FC_SLANT_ROMAN;
    if (FcPatternGetInteger(p, FC_SLANT, 0, &slant) == FcResultMatch)
        f.italic = slant != FC_SLANT_ROMAN;
    f.weight = std::clamp(f.weight, 1, 1000);
    return f;
}

// Every installed face whose `object` equals `value` (fontconfig's own comparison).
std::vector<Face> listFaces(const char* object, const std::string& value)
{
    std::vector<Face> out;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return out;
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(value.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FILE, nullptr);
    FcFontSet* set = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            Face f = faceOf(set->fonts[i]);
            // Faces without a family name are left out, so every returned face has one.
            if (!f.family.isEmpty())
                out.push_back(f);
        }
        FcFontSetDestroy(set);
    }
    if (objects)
        FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // fontconfig's list order follows its cache; sort so the answer never depends on it.
    std::sort(out.begin(), out.end(),
              [](const Face& a, const Face& b) { return std::tie(a.family, a.style) < std::tie(b.family, b.style); });
    return out;
}

std::optional<QString> installedFamily(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    // The family list matches a face by any of its family names, but Face::family holds only the
    // first one.
    std::vector<Face> faces = listFaces(FC_FAMILY, name);
    if (faces.empty())
        return std::nullopt;
    // A face may list several family names; prefer one whose first name is the one asked for.
    const std::string want = squashed(name);
    for (const Face& f : faces)
        if (squashed(f.family.toStdString()) == want)
            return f.family;
    // When no face's first family matches, the first of the sorted list is used, so the answer
    // stays the same across runs.
    return faces.front().family;
}

QString defaultSansFamily()
{
    QString family = QStringLiteral("sans-serif");
    // If parsing, matching or reading the family fails, the literal "sans-serif" is returned.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pattern)
        return family;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
        QString found = fcString(match, FC_FAMILY);
        if (!found.isEmpty())
            family = found;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

} // namespace

StyleHint styleHintFromName(const std::string& fontName)
{
    StyleHint hint;
    auto dash = fontName.find('-');
    if (dash == std::string::npos)
        return hint;
    // Only the text after the first dash is examined. "Inter-SemiBoldItalic" gives
    // "semibolditalic"; "italic" is erased, leaving "semibold" → 600, italic.
    std::string style = squashed(std::string_view(fontName).substr(dash + 1));
    for (std::string_view slanted : {"italic", "oblique"}) {
        if (auto at = style.find(slanted); at != std::string::npos) {
            hint.italic = true;
            style.erase(at, slanted.size());
        }
    }
    // Searched in order, first substring hit wins, so compound words come before their parts:
    // "extrabold" before "bold", and "demibold" before "demi".
    static constexpr std::pair<std::string_view, int> kWeights[] = {
        {"extralight", 200}, {"ultralight", 200}, {"semibold", 600},   {"demibold", 600}, {"extrabold", 800},
        {"ultrabold", 800},  {"extrablack", 900}, {"ultrablack", 900}, {"hairline", 100}, {"thin", 100},
        {"light", 300},      {"medium", 500},     {"demi", 600},       {"bold", 700},     {"heavy", 800},
        {"black", 900},      {"book", 400},       {"regular", 400},    {"roman", 400},
    };
    for (const auto& [word, weight] : kWeights) {
        if (style.find(word) != std::string::npos) {
            hint.weight = weight;
            // "BoldIt", "LightIt": the short italic suffix after a weight word.
            if (!hint.italic && style.size() == word.size() + 2 && style.starts_with(word) && style.ends_with("it"))
                hint.italic = true;
            break;
        }
    }
    // A bare "-It" style is italic at weight 400.
    if (!hint.italic && style == "it")
        hint.italic = true;
    return hint;
}

FontResolver& FontResolver::shared()
{
    static FontResolver resolver;
    return resolver;
}

ResolvedFont FontResolver::resolve(const std::string& fontName) const
{
    // The lock covers both the cache probe and lookUp, so fontconfig is never called from two
    // threads at once. A copy is returned, so later cache inserts cannot touch it.
    std::lock_guard lock(m_mutex);
    if (auto it = m_cache.find(fontName); it != m_cache.end())
        return it->second;
    ResolvedFont resolved = lookUp(fontName);
    m_cache.emplace(fontName, resolved);
    return resolved;
}

ResolvedFont FontResolver::lookUp(const std::string& fontName) const
{
    // Called with the lock held: fontconfig calls are serialised here.
    ResolvedFont out;
    if (!fontName.empty()) {
        for (const char* object : {FC_POSTSCRIPT_NAME, FC_FULLNAME}) {
            std::vector<Face> faces = listFaces(object, fontName);
            if (!faces.empty()) {
                // The first face after sorting by family and style wins; its own style name,
                // weight and slant are used, and a full-name hit also reports postScriptName.
                const Face& f = faces.front();
                return {f.family, f.style, f.weight, f.italic, FontSource::postScriptName};
            }
        }
    }

    StyleHint hint = styleHintFromName(fontName);
    out.weight = hint.weight;
    out.italic = hint.italic;

    std::vector<std::string> families;
    if (!fontName.empty()) {
        families.push_back(fontName);
        // dash > 0 keeps a name that begins with "-" from adding an empty family. "Avenir-Medium"
        // tries "Avenir-Medium", then "Avenir" with weight 500.
        if (auto dash = fontName.find('-'); dash != std::string::npos && dash > 0)
            families.push_back(fontName.substr(0, dash));
    }
    for (const std::string& name : families) {
        if (auto family = installedFamily(name)) {
            out.family = *family;
            out.source = FontSource::family;
            if (name == fontName && fontName.find('-') == std::string::npos) {
                out.weight = 400; // a plain family name asks for its regular face
                out.italic = false;
            }
            return out;
        }
    }
    // Inter keeps the hinted weight and slant, and styleName stays empty so QFont chooses the face
    // by weight and italic.
    if (auto inter = installedFamily("Inter")) {
        out.family = *inter;
        out.source = FontSource::inter;
        return out;
    }
    out.family = defaultSansFamily();
    out.source = FontSource::defaultSans;
    return out;
}

QFont FontResolver::font(const std::string& fontName, double size) const
{
    ResolvedFont r = resolve(fontName);
    QFont f;
    f.setFamilies(QStringList{r.family});
    if (!r.styleName.isEmpty())
        f.setStyleName(r.styleName);
    f.setWeight(static_cast<QFont::Weight>(std::clamp(r.weight, 1, 1000)));
    f.setItalic(r.italic);
    // NaN or infinite sizes become the minimum; a size of 0 gives 0.1, and 20000 gives 10000.
    if (!std::isfinite(size))
        size = kMinFontSize;
    f.setPointSizeF(std::clamp(size, kMinFontSize, kMaxFontSize));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

} // namespace knt
