#pragma once

#include "model/PreferenceStore.h" // pendingPresetWidth, pendingPresetHeight, lastUsedFontName

// Every preference key of the application. Defaults live in one table (Preferences.cpp).
namespace knt::prefkeys {

// Launch and documents
inline constexpr const char* suppressWelcomeAtLaunch = "kntSuppressWelcomeAtLaunch"; // bool, false
inline constexpr const char* recentDocuments = "kntRecentDocuments"; // string list, newest first, ≤ 10
// string list, newest first, ≤ 10: a document's path, NUL, its window's last geometry (base 64)
inline constexpr const char* documentWindowFrames = "kntDocumentWindowFrames";

// Export
inline constexpr const char* useGPUExporter = "kntUseGPUExporter";                   // bool, false
inline constexpr const char* lastExportTarget = "kntLastExportTarget";               // string, "current"
inline constexpr const char* exportMotionBlurSamples = "kntExportMotionBlurSamples"; // integer, 1
inline constexpr const char* exportIncludeAudio = "kntExportIncludeAudio";           // bool, true
inline constexpr const char* exportOutputScale = "kntExportOutputScale";             // double, 1

// Assistant
inline constexpr const char* assistantEnabled = "kntAssistantEnabled"; // bool, false
inline constexpr const char* assistantModel = "kntAssistantModel";     // string, "claude-sonnet-4-6"
// Never stored here: the key lives in the desktop keyring (SecretStore). The name is known only
// so that a key left in the settings by an older build can be moved to the keyring and erased.
inline constexpr const char* assistantAPIKey = "kntAssistantAPIKey";

// Editor window
inline constexpr const char* showLayers = "kntShowLayers";                 // bool, true
inline constexpr const char* showInspector = "kntShowInspector";           // bool, true
inline constexpr const char* showTimeline = "kntShowTimeline";             // bool, true
inline constexpr const char* showSceneStrip = "kntShowSceneStrip";         // bool, true
inline constexpr const char* collapsedLayers = "kntCollapsedLayers";       // bool, false
inline constexpr const char* collapsedInspector = "kntCollapsedInspector"; // bool, false
inline constexpr const char* collapsedTimeline = "kntCollapsedTimeline";   // bool, false
inline constexpr const char* playMode = "kntPlayMode";                     // string, "once"
inline constexpr const char* hideOffCanvas = "kntHideOffCanvas";           // bool, false

// Inspector
inline constexpr const char* keyframeAtPlayhead = "kntKeyframeAtPlayhead"; // bool, true
inline constexpr const char* sizeAspectLocked = "kntSizeAspectLocked";     // bool, false
inline constexpr const char* scaleAspectLocked = "kntScaleAspectLocked";   // bool, false

// Timeline and ripple
inline constexpr const char* timelinePlayheadSnap = "kntTimelinePlayheadSnap";       // string, "frame"
inline constexpr const char* timelineSnapToSpans = "kntTimelineSnapToSpans";         // bool, true
inline constexpr const char* timelineSnapToKeyframes = "kntTimelineSnapToKeyframes"; // bool, true
inline constexpr const char* timelineSnapToPulses = "kntTimelineSnapToPulses";       // bool, true
inline constexpr const char* ripplePushBefore = "kntRipplePushBefore";               // bool, false
inline constexpr const char* ripplePushAfter = "kntRipplePushAfter";                 // bool, false
inline constexpr const char* rippleScope = "kntRippleScope";                         // string, "all"

// Mix and match
inline constexpr const char* mixMatchCategories = "kntMixMatchCategories"; // string, "fill,strokeColor"
inline constexpr const char* mixMatchBias = "kntMixMatchBias";             // double, 0
inline constexpr const char* mixMatchAsSet = "kntMixMatchAsSet";           // bool, false

// Media
inline constexpr const char* shownVideoLinkedNotice = "kntShownVideoLinkedNotice"; // bool, false

// Also: pendingPresetWidth / pendingPresetHeight (double, absent = 0) and lastUsedFontName
// (string, empty) from model/PreferenceStore.h.

} // namespace knt::prefkeys
