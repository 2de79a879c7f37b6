#include "render/eval/SpanEffects.h"

#include "model/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace knt {

namespace {

constexpr double kMinEffectDuration = 0.001;
constexpr double kSlideMargin = 40;
constexpr double kCaretPeriod = 0.8;
constexpr double kCaretOnTime = 0.4;
constexpr const char* kCaret = "|";

bool inBlinkRange(const TimeSpan& span, double t)
{
    for (const BlinkRange& range : span.cursorBlinkRanges) {
        const double lo = std::max(std::min(range.start, span.end), span.start);
        const double hi = std::max(std::min(range.end, span.end), span.start);
        if (lo <= hi && lo <= t && t <= hi)
            return true;
    }
    return false;
}

bool anySpanHasBlinkRanges(const Layer& layer)
{
    return std::any_of(layer.spans.begin(), layer.spans.end(),
                       [](const TimeSpan& s) { return !s.cursorBlinkRanges.empty(); });
}

} // namespace

double spanEffectProgress(const SpanEffect& effect, const TimeSpan& span, double t)
{
    const double elapsed = isIntro(effect.kind) ? t - span.start : span.end - t;
    const double p = elapsed / std::max(effect.duration, kMinEffectDuration);
    if (p >= 0)
        return std::min(p, 1.0);
    return 0; // negative, or not a number
}

double easeOutQuad(double p)
{
    return 1 - (1 - p) * (1 - p);
}

double popFactor(double p)
{
    if (p >= 1)
        return 1;
    const double q = p - 1;
    return 1 + 2.70158 * q * q * q + 1.70158 * q * q;
}

double bounceFactor(double p)
{
    constexpr double n = 7.5625;
    if (p < 4.0 / 11.0)
        return n * p * p;
    if (p < 8.0 / 11.0) {
        const double q = p - 6.0 / 11.0;
        return n * q * q + 0.75;
    }
    if (p < 10.0 / 11.0) {
        const double q = p - 9.0 / 11.0;
        return n * q * q + 0.9375;
    }
    const double q = p - 21.0 / 22.0;
    return n * q * q + 0.984375;
}

const TimeSpan* activeSpan(const Layer& original, double t)
{
    for (const TimeSpan& span : original.spans)
        if (span.contains(t))
            return &span;
    return nullptr;
}

Layer applySpanEffects(Layer layer, const Layer& original, double t)
{
    applySpanEffectsInPlace(layer, original, t);
    return layer;
}

void applySpanEffectsInPlace(Layer& layer, const Layer& original, double t)
{
    const TimeSpan* span = activeSpan(original, t);
    if (!span)
        return;

    for (const SpanEffect& effect : span->effects) {
        const double p = spanEffectProgress(effect, *span, t);
        const double e = easeOutQuad(p);
        Transform& tf = layer.transform;
        switch (effect.kind) {
        case SpanEffectKind::fadeIn:
        case SpanEffectKind::fadeOut:
            layer.opacity *= e;
            break;
        case SpanEffectKind::popIn:
        case SpanEffectKind::popOut: {
            const double b = popFactor(p);
            tf.scaleX *= b;
            tf.scaleY *= b;
            break;
        }
        case SpanEffectKind::bounceIn:
        case SpanEffectKind::bounceOut: {
            const double s = bounceFactor(p);
            tf.scaleX *= s;
            tf.scaleY *= s;
            break;
        }
        case SpanEffectKind::slideInLeft:
        case SpanEffectKind::slideOutLeft:
            tf.x -= (1 - e) * (layer.size.width + kSlideMargin);
            layer.opacity *= e;
            break;
        case SpanEffectKind::slideInRight:
        case SpanEffectKind::slideOutRight:
            tf.x += (1 - e) * (layer.size.width + kSlideMargin);
            layer.opacity *= e;
            break;
        case SpanEffectKind::slideInTop:
        case SpanEffectKind::slideOutTop:
            tf.y -= (1 - e) * (layer.size.height + kSlideMargin);
            layer.opacity *= e;
            break;
        case SpanEffectKind::slideInBottom:
        case SpanEffectKind::slideOutBottom:
            tf.y += (1 - e) * (layer.size.height + kSlideMargin);
            layer.opacity *= e;
            break;
        case SpanEffectKind::typeOn:
        case SpanEffectKind::deleteOff: {
            if (layer.kind != LayerKind::text)
                break;
            const auto count = static_cast<std::int64_t>(graphemeCount(layer.text));
            auto n = static_cast<std::int64_t>(std::round(p * static_cast<double>(count)));
            n = std::clamp<std::int64_t>(n, 0, count);
            layer.textTypeOnVisible = layer.textTypeOnVisible ? std::min(*layer.textTypeOnVisible, n) : n;
            break;
        }
        case SpanEffectKind::blinkingCursorStart:
        case SpanEffectKind::blinkingCursorEnd:
            break; // the caret follows the blink ranges below
        case SpanEffectKind::drawOn:
        case SpanEffectKind::eraseOff:
            if (layer.kind == LayerKind::line && e < layer.lineDrawProgress) {
                layer.lineDrawProgress = e;
                layer.lineDrawReversed = effect.reversed;
            }
            break;
        }
    }

    if (layer.kind == LayerKind::text && (anySpanHasBlinkRanges(original) || layer.textCursorBlinks)) {
        const bool blinking = layer.textCursorBlinks || inBlinkRange(*span, t);
        layer.text += kCaret;
        layer.textCursorVisible = blinking && std::fmod(t, kCaretPeriod) < kCaretOnTime;
    }
}

} // namespace knt
