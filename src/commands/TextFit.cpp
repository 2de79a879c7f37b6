#include "commands/TextFit.h"

#include "render/text/FontResolver.h"
#include "render/text/TextLayout.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

namespace knt {

namespace {

struct Measure {
    double width = 0;
    double height = 0;
    double lineHeight = 0;
};

struct MeasureKey {
    std::string text;
    std::string fontName;
    double size = 0;
    double wrap = 0;
    double maxWidth = 0;
    friend bool operator==(const MeasureKey&, const MeasureKey&) = default;
};

struct MeasureKeyHash {
    std::size_t operator()(const MeasureKey& k) const noexcept
    {
        std::size_t seed = std::hash<std::string>{}(k.text);
        hashCombine(seed, std::hash<std::string>{}(k.fontName));
        hashCombine(seed, hashDouble(k.size));
        hashCombine(seed, hashDouble(k.wrap));
        hashCombine(seed, hashDouble(k.maxWidth));
        return seed;
    }
};

// Bounded: a refit after every edit measures each text layer of the document, and texts change
// while typing, so old entries are dropped wholesale when the table grows too large. Large enough
// for the texts of a document of many thousands of layers (a few MB): a smaller table would be
// emptied by every refit of such a document and every edit would measure each text again.
constexpr std::size_t kMaxCachedMeasures = 65536;

std::mutex g_cacheMutex;
std::unordered_map<MeasureKey, Measure, MeasureKeyHash>& cache()
{
    static std::unordered_map<MeasureKey, Measure, MeasureKeyHash> table;
    return table;
}

Measure measure(const std::string& text, const std::string& fontName, double fontSize, double wrap,
                double maxWidth = std::numeric_limits<double>::infinity())
{
    MeasureKey key{text, fontName, fontSize, wrap, maxWidth};
    {
        std::lock_guard lock(g_cacheMutex);
        auto it = cache().find(key);
        if (it != cache().end())
            return it->second;
    }
    const QFont font = FontResolver::shared().font(fontName, fontSize);
    const QSizeF box = text::measureTextWithin(text, font, wrap, kMaxMeasuredTextHeight, maxWidth);
    const QFontMetricsF metrics = text::sceneMetrics(font);
    Measure m{box.width(), box.height(),
              std::abs(metrics.ascent()) + std::abs(metrics.descent()) + std::abs(metrics.leading())};
    std::lock_guard lock(g_cacheMutex);
    if (cache().size() >= kMaxCachedMeasures)
        cache().clear();
    cache().emplace(std::move(key), m);
    return m;
}

// A measured extent that is not a number counts as 0, so a broken font never spreads NaN sizes.
double ceilFinite(double v)
{
    return std::isfinite(v) ? std::ceil(v) : 0;
}

} // namespace

std::string measuredTextString(const Layer& layer)
{
    bool caret = layer.textCursorBlinks;
    for (const TimeSpan& span : layer.spans) {
        if (!span.cursorBlinkRanges.empty())
            caret = true;
    }
    return caret ? layer.text + "|" : layer.text;
}

Size autoGrowTextSize(const Layer& layer)
{
    const std::string s = measuredTextString(layer);
    // Only whether a line is wider than the wrap width matters here: measuring stops at the first.
    const Measure wide = measure(s, layer.fontName, layer.fontSize, 10000, kAutoGrowWrapWidth - 4);
    const double w0 = ceilFinite(wide.width) + 4;
    double width = 0;
    double textHeight = 0;
    if (w0 <= kAutoGrowWrapWidth) {
        width = std::max(w0, 8.0);
        textHeight = std::max(ceilFinite(wide.height), ceilFinite(wide.lineHeight));
    } else {
        const Measure wrapped = measure(s, layer.fontName, layer.fontSize, kAutoGrowWrapWidth);
        width = kAutoGrowWrapWidth;
        textHeight = std::max(ceilFinite(wrapped.height), ceilFinite(wrapped.lineHeight));
    }
    return {width, std::max(textHeight + 4, 8.0)};
}

Size autoFitTextSize(const Layer& layer)
{
    const Measure m = measure(measuredTextString(layer), layer.fontName, layer.fontSize, 10000);
    return {std::max(ceilFinite(m.width) + 4, 8.0) + 2 * layer.textPadX,
            std::max(std::max(ceilFinite(m.height), ceilFinite(m.lineHeight)) + 4, 8.0) + 2 * layer.textPadY};
}

bool refitTextLayer(Layer& layer)
{
    if (layer.kind != LayerKind::text || (!layer.textAutoFit && layer.textUserResized))
        return false;
    layer.size = layer.textAutoFit ? autoFitTextSize(layer) : autoGrowTextSize(layer);
    return true;
}

void refitTextHelper(std::vector<Layer>& layers)
{
    for (Layer& layer : layers) {
        refitTextLayer(layer);
        if (!layer.children.empty())
            refitTextHelper(layer.children);
    }
}

void refitTextLayers(TweenDocument& document)
{
    for (TweenScene& scene : document.scenes)
        refitTextHelper(scene.layers);
}

void clearTextMeasureCache()
{
    std::lock_guard lock(g_cacheMutex);
    cache().clear();
}

} // namespace knt
