#pragma once

// The rows of the retime table: one leaf per span, pulse, keyframe, keyframe wait and video clip of
// a scene, coincident items of one layer grouped under one row, sorted by start, optionally held in
// a frozen order while the user edits. Also the ripple choice the timeline sheets offer.

#include "commands/timeline/RetimeTypes.h"
#include "model/Enums.h"
#include "model/Scene.h"
#include "model/TimelineModes.h"
#include "model/Uuid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace knt {

// The model item behind a leaf row, by ids only.
struct RetimeSource {
    enum class Case { span, pulse, keyframe, wait, videoClip };
    Case kind = Case::span;
    Uuid layerID;
    Uuid itemID; // the span, pulse or keyframe id; unused (nil) for a video clip

    static RetimeSource span(Uuid layer, Uuid item) { return {Case::span, layer, item}; }
    static RetimeSource pulse(Uuid layer, Uuid item) { return {Case::pulse, layer, item}; }
    static RetimeSource keyframe(Uuid layer, Uuid item) { return {Case::keyframe, layer, item}; }
    static RetimeSource wait(Uuid layer, Uuid item) { return {Case::wait, layer, item}; }
    static RetimeSource videoClip(Uuid layer) { return {Case::videoClip, layer, Uuid()}; }

    friend bool operator==(const RetimeSource& a, const RetimeSource& b)
    {
        return a.kind == b.kind && a.layerID == b.layerID && (a.kind == Case::videoClip || a.itemID == b.itemID);
    }
};

struct RetimeSourceHash {
    std::size_t operator()(const RetimeSource& s) const;
};

// The ripple choice of the Move, Dilate and Retime sheets.
enum class RetimeRipple { off, after, before, both };

template <>
struct EnumTraits<RetimeRipple> {
    static constexpr std::string_view name = "RetimeRipple";
    static constexpr std::array<EnumEntry<RetimeRipple>, 4> entries{{
        {RetimeRipple::off, "off", "Off", ""},
        {RetimeRipple::after, "after", "Push After", ""},
        {RetimeRipple::before, "before", "Push Before", ""},
        {RetimeRipple::both, "both", "Both", ""},
    }};
};

// off → none, after → after, before → before, both → both.
TimelineRippleMode toTimelineRippleMode(RetimeRipple ripple);
// The ripple preference pair ("kntRipplePushBefore", "kntRipplePushAfter") and the choice.
RetimeRipple rippleFromPreferences(bool pushBefore, bool pushAfter);
struct RipplePreferencePair {
    bool pushBefore = false;
    bool pushAfter = false;
};
RipplePreferencePair preferencesForRipple(RetimeRipple ripple);

// "Span", "Pulse", "Keyframe", "Wait", "Video Clip" and back (exact labels only).
std::string_view retimeKindLabel(RetimeRow::Kind kind);
std::optional<RetimeRow::Kind> retimeKindFromLabel(std::string_view label);

// All eight fields equal (sources compared by value).
bool sameRetimeRow(const RetimeRow& a, const RetimeRow& b);
std::size_t hashRetimeRow(const RetimeRow& row);
const RetimeSource* rowSource(const RetimeRow& row);

// The grouping key of a leaf: layer, kind, start and duration in whole milliseconds (halves away
// from zero). None when a time is not finite or its milliseconds leave int64: such a row never
// groups.
struct RetimeGroupKey {
    Uuid layerID;
    RetimeRow::Kind kind = RetimeRow::Kind::span;
    std::int64_t startMs = 0;
    std::int64_t durationMs = 0;
    friend bool operator==(const RetimeGroupKey&, const RetimeGroupKey&) = default;
};
std::optional<RetimeGroupKey> retimeGroupKey(const RetimeRow& leaf);

// The leaves of a scene in walk order: per layer its spans, pulses, keyframes (each followed by its
// wait when longer than 0.0001 s), its video clip, then its children, depth first.
std::vector<RetimeRow> retimeLeafRows(const TweenScene& scene);
// Coincident leaves (same key) become one group row, keys in order of first appearance.
std::vector<RetimeRow> groupRetimeRows(std::vector<RetimeRow> leaves);
// Stable sort by start, then by kind label.
void sortRetimeRows(std::vector<RetimeRow>& rows);
// The table: grouped, sorted, then the frozen ids first (in their order) when `stableOrder` is set.
std::vector<RetimeRow> retimeRows(const TweenScene& scene, const std::optional<std::vector<std::string>>& stableOrder);

// Group rows replaced by their members (to the last level); a group with no members counts as a leaf.
std::vector<RetimeRow> flattenRetimeLeaves(const std::vector<RetimeRow>& rows);

} // namespace knt
