#pragma once

// Timed items of a layer: visibility spans, span effects and blink ranges, pulses
//, video clips, and timeline item references.

#include "model/Enums.h"
#include "model/Json.h"
#include "model/Uuid.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace knt {

struct Layer;

// ---- Visibility spans, span effects and blink ranges ---------------------------------------

enum class SpanEffectKind {
    fadeIn,
    fadeOut,
    popIn,
    popOut,
    bounceIn,
    bounceOut,
    slideInLeft,
    slideInRight,
    slideInTop,
    slideInBottom,
    slideOutLeft,
    slideOutRight,
    slideOutTop,
    slideOutBottom,
    typeOn,
    deleteOff,
    blinkingCursorStart,
    blinkingCursorEnd,
    drawOn,
    eraseOff
};

template <>
struct EnumTraits<SpanEffectKind> {
    static constexpr std::string_view name = "SpanEffect.Kind";
    static constexpr std::array<EnumEntry<SpanEffectKind>, 20> entries{{
        {SpanEffectKind::fadeIn, "fadeIn", "Fade In", ""},
        {SpanEffectKind::fadeOut, "fadeOut", "Fade Out", ""},
        {SpanEffectKind::popIn, "popIn", "Pop In", ""},
        {SpanEffectKind::popOut, "popOut", "Pop Out", ""},
        {SpanEffectKind::bounceIn, "bounceIn", "Bounce In", ""},
        {SpanEffectKind::bounceOut, "bounceOut", "Bounce Out", ""},
        {SpanEffectKind::slideInLeft, "slideInLeft", "Slide In \u2192", ""},
        {SpanEffectKind::slideInRight, "slideInRight", "Slide In \u2190", ""},
        {SpanEffectKind::slideInTop, "slideInTop", "Slide In \u2193", ""},
        {SpanEffectKind::slideInBottom, "slideInBottom", "Slide In \u2191", ""},
        {SpanEffectKind::slideOutLeft, "slideOutLeft", "Slide Out \u2190", ""},
        {SpanEffectKind::slideOutRight, "slideOutRight", "Slide Out \u2192", ""},
        {SpanEffectKind::slideOutTop, "slideOutTop", "Slide Out \u2191", ""},
        {SpanEffectKind::slideOutBottom, "slideOutBottom", "Slide Out \u2193", ""},
        {SpanEffectKind::typeOn, "typeOn", "Type On", ""},
        {SpanEffectKind::deleteOff, "deleteOff", "Delete Off", ""},
        {SpanEffectKind::blinkingCursorStart, "blinkingCursorStart", "Blink Cursor In", ""},
        {SpanEffectKind::blinkingCursorEnd, "blinkingCursorEnd", "Blink Cursor Out", ""},
        {SpanEffectKind::drawOn, "drawOn", "Draw On", ""},
        {SpanEffectKind::eraseOff, "eraseOff", "Erase Off", ""},
    }};
};

// Intro kinds count from the span's start: 0, 2, 4, 6, 7, 8, 9, 14, 16, 18.
bool isIntro(SpanEffectKind kind);
// typeOn/deleteOff: text only; drawOn/eraseOff: line only; the blinking-cursor kinds: none; others: all.
bool appliesTo(SpanEffectKind kind, LayerKind layerKind);

struct SpanEffect {
    Uuid id = Uuid::random();
    SpanEffectKind kind = SpanEffectKind::fadeIn;
    double duration = 0.4;
    bool reversed = false;

    SpanEffect() = default;
    explicit SpanEffect(SpanEffectKind kind, double duration = 0.4, bool reversed = false, Uuid id = Uuid::random())
        : id(id), kind(kind), duration(duration), reversed(reversed)
    { }

    Json toJson() const;
    // "kind" and "duration" required (DecodeError); id → new UUID, reversed → false on fallback.
    static SpanEffect fromJson(const Json& value);
    static SpanEffect fromJson(const Json& value, DecodeReport& report, const std::string& path);

    friend bool operator==(const SpanEffect&, const SpanEffect&) = default;
};

struct BlinkRange {
    Uuid id = Uuid::random();
    double start = 0;
    double end = 0;

    BlinkRange() = default;
    BlinkRange(double start, double end, Uuid id = Uuid::random()) : id(id), start(start), end(end) { }

    Json toJson() const;
    // "start" and "end" required (DecodeError); id → new UUID.
    static BlinkRange fromJson(const Json& value);
    static BlinkRange fromJson(const Json& value, DecodeReport& report, const std::string& path);

    friend bool operator==(const BlinkRange&, const BlinkRange&) = default;
};

struct TimeSpan {
    Uuid id = Uuid::random();
    double start = 0;
    double end = 0;
    std::vector<SpanEffect> effects;
    ZoomTransition zoomStart = ZoomTransition::zoom;
    ZoomTransition zoomEnd = ZoomTransition::zoom;
    std::vector<BlinkRange> cursorBlinkRanges;

    TimeSpan() = default;
    TimeSpan(double start, double end, Uuid id = Uuid::random()) : id(id), start(start), end(end) { }

    // start ≤ t ≤ end.
    bool contains(double t) const { return start <= t && t <= end; }

    // The seven keys always written; "cursorBlinkDuration" never.
    Json toJson() const;
    // "start" and "end" required (DecodeError). An unreadable effect or blink range is dropped
    // and recorded; the others are kept. The legacy "cursorBlinkDuration" is consulted when
    // "cursorBlinkRanges" is absent or not an array, or is a non-empty array none of whose elements
    // could be read.
    static TimeSpan fromJson(const Json& value);
    static TimeSpan fromJson(const Json& value, DecodeReport& report, const std::string& path);

    friend bool operator==(const TimeSpan&, const TimeSpan&) = default;
};

// normalizeSpanEffects: in each span, every effect longer than max(max(end − start, 0), 0.05) is
// shortened to that cap. Children are not visited.
void normalizeSpanEffects(std::vector<TimeSpan>& spans);
void normalizeSpanEffects(Layer& layer);

// ---- Pulses --------------------------------------------------------------------------------

enum class PulseEffect { scale, glow, radiate };

template <>
struct EnumTraits<PulseEffect> {
    static constexpr std::string_view name = "PulseEffect";
    static constexpr std::array<EnumEntry<PulseEffect>, 3> entries{{
        {PulseEffect::scale, "scale", "Scale", ""},
        {PulseEffect::glow, "glow", "Glow", ""},
        {PulseEffect::radiate, "radiate", "Radiate", ""},
    }};
};

using PulseEffectSet = std::set<PulseEffect>;

struct Pulse {
    Uuid id = Uuid::random();
    double time = 0;
    PulseEffectSet effects{PulseEffect::scale, PulseEffect::glow};

    Pulse() = default;
    explicit Pulse(double time, PulseEffectSet effects = {PulseEffect::scale, PulseEffect::glow},
                   Uuid id = Uuid::random())
        : id(id), time(time), effects(std::move(effects))
    { }

    // Empty set: scale and glow play, radiate does not; otherwise membership.
    bool plays(PulseEffect effect) const;

    // "effects" written as the raw strings in ascending string order.
    Json toJson() const;
    // "time" required (DecodeError). "effects" absent / not an array of strings / empty → {scale, glow};
    // unknown strings skipped (and recorded by the report overload), "scaleGlow" adds scale and glow.
    static Pulse fromJson(const Json& value);
    static Pulse fromJson(const Json& value, DecodeReport& report, const std::string& path);

    friend bool operator==(const Pulse&, const Pulse&) = default;
};

// ---- Video clips ---------------------------------------------------------------------------

enum class VideoEndBehavior { end, loop, freezeFrame };

template <>
struct EnumTraits<VideoEndBehavior> {
    static constexpr std::string_view name = "VideoClip.EndBehavior";
    static constexpr std::array<EnumEntry<VideoEndBehavior>, 3> entries{{
        {VideoEndBehavior::end, "end", "End", ""},
        {VideoEndBehavior::loop, "loop", "Loop", ""},
        {VideoEndBehavior::freezeFrame, "freezeFrame", "Freeze Frame", ""},
    }};
};

struct VideoClip {
    Uuid id = Uuid::random();
    double sceneStart = 0;
    double sceneEnd = 0;
    double sourceStart = 0;
    VideoEndBehavior endBehavior = VideoEndBehavior::end;
    std::optional<double> sourceTrimLength;

    VideoClip() = default;
    VideoClip(double sceneStart, double sceneEnd, double sourceStart = 0,
              VideoEndBehavior endBehavior = VideoEndBehavior::end, Uuid id = Uuid::random())
        : id(id), sceneStart(sceneStart), sceneEnd(sceneEnd), sourceStart(sourceStart), endBehavior(endBehavior)
    { }

    // sceneStart ≤ t ≤ sceneEnd.
    bool contains(double t) const { return sceneStart <= t && t <= sceneEnd; }

    // The source time shown at scene time t for a movie of length videoDuration.
    double sourceTime(double t, double videoDuration) const;

    // "sourceTrimLength" only when present.
    Json toJson() const;
    // Tolerant in every field; DecodeError only when the value is not an object.
    static VideoClip fromJson(const Json& value);
    static VideoClip fromJson(const Json& value, DecodeReport& report, const std::string& path);

    friend bool operator==(const VideoClip&, const VideoClip&) = default;
};

// ---- Timeline item references --------------------------------------------------------------

// One selected timeline item, by ids. Never saved.
struct TimelineItemRef {
    enum class Kind { keyframe = 0, pulse = 1, span = 2, videoClip = 3, waitTail = 4 };

    Kind kind = Kind::keyframe;
    Uuid layerID;
    Uuid itemID; // kf, pulse or span id; nil (and ignored) for videoClip

    static TimelineItemRef keyframe(Uuid layerID, Uuid kf) { return {Kind::keyframe, layerID, kf}; }
    static TimelineItemRef pulse(Uuid layerID, Uuid pulse) { return {Kind::pulse, layerID, pulse}; }
    static TimelineItemRef span(Uuid layerID, Uuid span) { return {Kind::span, layerID, span}; }
    static TimelineItemRef videoClip(Uuid layerID) { return {Kind::videoClip, layerID, Uuid{}}; }
    static TimelineItemRef waitTail(Uuid layerID, Uuid kf) { return {Kind::waitTail, layerID, kf}; }

    // Same case and same payload ids (itemID ignored for videoClip).
    friend bool operator==(const TimelineItemRef& l, const TimelineItemRef& r);
};

} // namespace knt

template <>
struct std::hash<knt::TimelineItemRef> {
    // Case index, then layerID, then the item id (not for videoClip).
    std::size_t operator()(const knt::TimelineItemRef& r) const noexcept;
};
template <>
struct std::hash<knt::SpanEffect> {
    std::size_t operator()(const knt::SpanEffect& e) const noexcept;
};
template <>
struct std::hash<knt::BlinkRange> {
    std::size_t operator()(const knt::BlinkRange& b) const noexcept;
};
template <>
struct std::hash<knt::TimeSpan> {
    std::size_t operator()(const knt::TimeSpan& s) const noexcept;
};
template <>
struct std::hash<knt::Pulse> {
    std::size_t operator()(const knt::Pulse& p) const noexcept;
};
template <>
struct std::hash<knt::VideoClip> {
    std::size_t operator()(const knt::VideoClip& c) const noexcept;
};
