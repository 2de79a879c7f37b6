#include "model/LayerNaming.h"

#include "model/PreferenceStore.h"
#include "model/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace knt {

namespace {

// An optional sign, one or more digits 0-9 and nothing else, in 64-bit range.
std::optional<std::int64_t> parseSignedDecimal(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > maxPositive + 1) {
            return std::nullopt;
        }
        return magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                            : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

void collectLargest(const std::vector<Layer>& layers, std::string_view head, std::int64_t& largest)
{
    for (const Layer& layer : layers) {
        const std::string_view name = layer.name;
        if (name.size() > head.size() && name.substr(0, head.size()) == head) {
            if (const auto n = parseSignedDecimal(name.substr(head.size())); n && *n > largest) {
                largest = *n;
            }
        }
        collectLargest(layer.children, head, largest);
    }
}

bool isLineBreak(char32_t cp)
{
    return cp == U'\n' || cp == U'\v' || cp == U'\f' || cp == U'\r' || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

// Blanks and tabs: horizontal white space.
bool isHorizontalSpace(char32_t cp)
{
    return cp == U' ' || cp == U'\t' || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
        cp == 0x205F || cp == 0x3000;
}

std::string_view firstNonEmptyLine(std::string_view text)
{
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const DecodedCodePoint d = decodeUtf8(text, i);
        if (isLineBreak(d.codePoint)) {
            if (i > start) {
                return text.substr(start, i - start);
            }
            start = i + d.length;
        }
        i += d.length;
    }
    return text.substr(start);
}

std::string_view trimHorizontalSpace(std::string_view s)
{
    std::size_t begin = 0;
    while (begin < s.size()) {
        const DecodedCodePoint d = decodeUtf8(s, begin);
        if (!isHorizontalSpace(d.codePoint)) {
            break;
        }
        begin += d.length;
    }
    // Walk forward remembering where the last non-space code point ends.
    std::size_t end = begin;
    std::size_t i = begin;
    while (i < s.size()) {
        const DecodedCodePoint d = decodeUtf8(s, i);
        i += d.length;
        if (!isHorizontalSpace(d.codePoint)) {
            end = i;
        }
    }
    return s.substr(begin, end - begin);
}

std::string_view lineShapeWord(LineShape shape)
{
    switch (shape) {
    case LineShape::freeform:
        return "Line";
    case LineShape::square:
        return "Square";
    case LineShape::circle:
        return "Circle";
    case LineShape::triangle:
        return "Triangle";
    case LineShape::arc:
        return "Arc";
    case LineShape::wave:
        return "Wave";
    }
    return "Line";
}

} // namespace

std::int64_t nextLayerNumber(std::string_view prefix, const std::vector<Layer>& layers)
{
    std::int64_t largest = 0;
    const std::string head = std::string(prefix) + " ";
    collectLargest(layers, head, largest);
    if (largest == std::numeric_limits<std::int64_t>::max()) {
        return largest; // cannot go higher
    }
    return largest + 1;
}

std::string colorBucketName(const ColorRGBA& c)
{
    if (c.a < 0.05) {
        return "Clear";
    }
    if (std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b)) {
        return "Color"; // no hue
    }
    const double mx = std::max({c.r, c.g, c.b});
    const double mn = std::min({c.r, c.g, c.b});
    const double delta = mx - mn;
    const double brightness = mx;
    const double saturation = mx > 0 ? delta / mx : 0.0;
    double hue = 0; // degrees
    if (delta > 0) {
        if (mx == c.r) {
            hue = 60 * ((c.g - c.b) / delta);
        } else if (mx == c.g) {
            hue = 60 * ((c.b - c.r) / delta + 2);
        } else {
            hue = 60 * ((c.r - c.g) / delta + 4);
        }
        if (hue < 0) {
            hue += 360;
        }
    }
    if (saturation < 0.1) {
        if (brightness < 0.18) {
            return "Black";
        }
        if (brightness > 0.92) {
            return "White";
        }
        return "Gray";
    }
    if ((hue >= 0 && hue < 15) || (hue >= 345 && hue < 361))
        return "Red";
    if (hue >= 15 && hue < 40)
        return "Orange";
    if (hue >= 40 && hue < 65)
        return "Yellow";
    if (hue >= 65 && hue < 170)
        return "Green";
    if (hue >= 170 && hue < 200)
        return "Cyan";
    if (hue >= 200 && hue < 255)
        return "Blue";
    if (hue >= 255 && hue < 290)
        return "Purple";
    if (hue >= 290 && hue < 330)
        return "Magenta";
    if (hue >= 330 && hue < 345)
        return "Pink";
    return "Color";
}

std::string derivedTextLayerName(std::string_view text)
{
    const std::string_view line = trimHorizontalSpace(firstNonEmptyLine(text));
    if (line.empty()) {
        return "Text";
    }
    if (graphemeCount(line) >= 29) {
        return graphemePrefix(line, 28) + "\u2026";
    }
    return std::string(line);
}

std::string derivedLineLayerName(const Layer& layer)
{
    return colorBucketName(layer.stroke) + " " + std::string(lineShapeWord(layer.lineShape));
}

std::optional<std::string> contentLayerName(const Layer& layer)
{
    switch (layer.kind) {
    case LayerKind::rectangle:
        return colorBucketName(layer.fill) + " Rectangle";
    case LayerKind::ellipse:
        return colorBucketName(layer.fill) + " Ellipse";
    case LayerKind::text:
        return derivedTextLayerName(layer.text);
    case LayerKind::line:
        return derivedLineLayerName(layer);
    case LayerKind::cursor:
        return std::string(label(layer.cursorVariant));
    default:
        return std::nullopt;
    }
}

std::optional<std::string> derivedLayerName(const Layer& layer)
{
    bool follows = false;
    switch (layer.kind) {
    case LayerKind::rectangle:
    case LayerKind::ellipse:
        follows = layer.nameFollowsShape;
        break;
    case LayerKind::text:
        follows = layer.nameFollowsText;
        break;
    case LayerKind::line:
        follows = layer.nameFollowsLineShape;
        break;
    case LayerKind::cursor:
        follows = layer.nameFollowsCursorVariant;
        break;
    default:
        break;
    }
    if (!follows) {
        return std::nullopt;
    }
    return contentLayerName(layer);
}

void seedTextLayer(Layer& layer, const std::vector<Layer>& layers, const std::string& defaultFont)
{
    layer.kind = LayerKind::text;
    layer.text = "Text";
    layer.fontSize = 32;
    layer.textAutoFit = false;
    layer.textUserResized = false;
    layer.fill = ColorRGBA::clear();
    layer.stroke = ColorRGBA::clear();
    layer.strokeWidth = 0;
    layer.textColor = ColorRGBA::black();
    layer.cornerRadius = 0;
    layer.fontName = defaultFont;

    const Layer* last = nullptr;
    const std::function<void(const std::vector<Layer>&)> walk = [&](const std::vector<Layer>& list) {
        for (const Layer& l : list) {
            if (l.kind == LayerKind::text) {
                last = &l;
            }
            walk(l.children);
        }
    };
    walk(layers);
    if (last) {
        layer.fontName = last->fontName;
        layer.fontSize = last->fontSize;
        layer.textColor = last->textColor;
    }
}

std::string resolvedDefaultFont(const PreferenceStore& prefs, double size,
                                const std::function<bool(const std::string&, double)>& fontAvailable)
{
    const std::string last = prefs.stringValue(prefkeys::lastUsedFontName);
    if (!last.empty() && fontAvailable && fontAvailable(last, size)) {
        return last;
    }
    const std::string fallback = "Avenir-Medium";
    if (fontAvailable && fontAvailable(fallback, size)) {
        return fallback;
    }
    return {};
}

namespace MediaImport {

Size scaledSize(Size natural, double fitWidth)
{
    double w = natural.width;
    double h = natural.height;
    if (w > 0 && h > 0) {
        const double scale = fitWidth < w ? fitWidth / w : 1.0;
        w *= scale;
        h *= scale;
    }
    const auto side = [](double v) {
        if (std::isnan(v)) {
            return 1.0;
        }
        return std::max(std::round(v), 1.0);
    };
    return {side(w), side(h)};
}

} // namespace MediaImport

} // namespace knt
