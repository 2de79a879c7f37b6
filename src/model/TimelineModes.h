#pragma once

// The timeline's modes and preferences: the playhead snapping increment, the play mode at the end
// of a scene, the ripple mode and the ripple scope; the eight timeline preference keys with their
// defaults and tolerant readers; and the group expansion that turns a set of selected or pinned
// layers into the ripple scope (a group brings in all its descendants).

#include "model/Enums.h"
#include "model/Layer.h"
#include "model/Uuid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace knt {

class PreferenceStore;

// The snapping increment of the playhead and of timeline drags. Stored as its raw string only.
enum class PlayheadSnapMode { frame, sec010, sec025, sec050, sec100 };

// What playback does at the end of a scene. Stored as its raw string only. label() gives the
// wording for documents with fewer than two scenes; see multiSceneLabel().
enum class PlayMode { once, loop, allScenes };

// Which items the ripple engine pushes when one item moves. Coded as its raw string.
enum class TimelineRippleMode { none, before, after, both };

// Which layers' items the ripple engine may push. Coded as its raw string.
enum class RippleScope { all, current };

template <>
struct EnumTraits<PlayheadSnapMode> {
    static constexpr std::string_view name = "PlayheadSnapMode";
    static constexpr std::array<EnumEntry<PlayheadSnapMode>, 5> entries{{
        {PlayheadSnapMode::frame, "frame", "Frame", ""},
        {PlayheadSnapMode::sec010, "sec010", "0.1 s", ""},
        {PlayheadSnapMode::sec025, "sec025", "0.25 s", ""},
        {PlayheadSnapMode::sec050, "sec050", "0.5 s", ""},
        {PlayheadSnapMode::sec100, "sec100", "1 s", ""},
    }};
};

template <>
struct EnumTraits<PlayMode> {
    static constexpr std::string_view name = "PlayMode";
    static constexpr std::array<EnumEntry<PlayMode>, 3> entries{{
        {PlayMode::once, "once", "Don't Loop", ""},
        {PlayMode::loop, "loop", "Loop", ""},
        {PlayMode::allScenes, "allScenes", "Don't Loop", ""},
    }};
};

template <>
struct EnumTraits<TimelineRippleMode> {
    static constexpr std::string_view name = "TimelineRippleMode";
    static constexpr std::array<EnumEntry<TimelineRippleMode>, 4> entries{{
        {TimelineRippleMode::none, "none", "Off", ""},
        {TimelineRippleMode::before, "before", "Push Items Before", ""},
        {TimelineRippleMode::after, "after", "Push Items After", ""},
        {TimelineRippleMode::both, "both", "Push Both Before & After", ""},
    }};
};

template <>
struct EnumTraits<RippleScope> {
    static constexpr std::string_view name = "RippleScope";
    static constexpr std::array<EnumEntry<RippleScope>, 2> entries{{
        {RippleScope::all, "all", "All Layers", ""},
        {RippleScope::current, "current", "Current in Timeline", ""},
    }};
};

// Seconds of one snapping step: one frame (1 ÷ fps; an fps of 1 or less gives 1 s) or the fixed
// increment.
double interval(PlayheadSnapMode mode, std::int64_t fps);

// The play-mode wording when the document has fewer than two scenes (only once and loop are
// offered) and when it has two or more.
std::string_view singleSceneLabel(PlayMode mode);
std::string_view multiSceneLabel(PlayMode mode);

// The ripple mode from the two push flags: both → both, only before → before, only after → after.
TimelineRippleMode rippleModeFromFlags(bool pushBefore, bool pushAfter);

// ---- Preferences ---------------------------------------------------------------------------

// The eight keys (the app's key table lists them too; these are what the model reads).
namespace timelinekeys {
inline constexpr const char* playheadSnap = "kntTimelinePlayheadSnap";       // string, "frame"
inline constexpr const char* snapToSpans = "kntTimelineSnapToSpans";         // bool, true
inline constexpr const char* snapToKeyframes = "kntTimelineSnapToKeyframes"; // bool, true
inline constexpr const char* snapToPulses = "kntTimelineSnapToPulses";       // bool, true
inline constexpr const char* ripplePushBefore = "kntRipplePushBefore";       // bool, false
inline constexpr const char* ripplePushAfter = "kntRipplePushAfter";         // bool, false
inline constexpr const char* rippleScope = "kntRippleScope";                 // string, "all"
inline constexpr const char* playMode = "kntPlayMode";                       // string, "once"
} // namespace timelinekeys

// The timeline preferences as their stored values, with the defaults for missing keys. The two
// strings are kept exactly as stored (a choice list marks only the option whose raw string equals
// them); the typed accessors read them tolerantly.
struct TimelinePrefs {
    std::string playheadSnapRaw = "frame";
    bool snapToSpans = true;
    bool snapToKeyframes = true;
    bool snapToPulses = true;
    bool pushBefore = false;
    bool pushAfter = false;
    std::string rippleScopeRaw = "all";
    std::string playModeRaw = "once";

    // Reads all eight keys; a missing or unreadable value gives its default.
    static TimelinePrefs read(const PreferenceStore& store);

    // Any string that is no raw snap mode counts as frame.
    PlayheadSnapMode playheadSnap() const;
    // Only the exact string "current" selects the current-layers scope.
    RippleScope rippleScope() const;
    // Any string that is no raw play mode counts as once.
    PlayMode playMode() const;
    TimelineRippleMode rippleMode() const { return rippleModeFromFlags(pushBefore, pushAfter); }

    friend bool operator==(const TimelinePrefs&, const TimelinePrefs&) = default;
};

// Single-key readers over a store, same rules as TimelinePrefs.
PlayheadSnapMode readPlayheadSnap(const PreferenceStore& store);
RippleScope readRippleScope(const PreferenceStore& store);
PlayMode readPlayMode(const PreferenceStore& store);
TimelineRippleMode readRippleMode(const PreferenceStore& store);

// The pair (push before, push after) one step further along none → before → after → both → none.
struct RipplePushFlags {
    bool pushBefore = false;
    bool pushAfter = false;
    friend bool operator==(const RipplePushFlags&, const RipplePushFlags&) = default;
};
RipplePushFlags nextRipplePushFlags(RipplePushFlags flags);
// Reads both flags, writes the next pair (both keys at once) and returns it.
RipplePushFlags cycleRippleMode(PreferenceStore& store);

// ---- Ripple scope ---------------------------------------------------------------------------

// Enlarges `ids` in place: every group in `layers` (any depth) whose id is in `ids` brings in the
// ids of all its descendants. Nothing happens when `ids` is empty.
void expandGroupsInScope(std::set<Uuid>& ids, const std::vector<Layer>& layers);

// The layers a ripple with scope "current" may push: the union of the selected and pinned layer
// ids with the groups among them expanded; nullopt (every layer) when that union is empty.
std::optional<std::set<Uuid>> currentTimelineLayerIDs(const std::vector<Uuid>& selected,
                                                      const std::vector<Uuid>& pinned,
                                                      const std::vector<Layer>& layers);

// The scope a ripple uses under the given scope preference: nullopt for "all", else
// currentTimelineLayerIDs().
std::optional<std::set<Uuid>> rippleScopeLayerIDs(RippleScope scope, const std::vector<Uuid>& selected,
                                                  const std::vector<Uuid>& pinned, const std::vector<Layer>& layers);

} // namespace knt
