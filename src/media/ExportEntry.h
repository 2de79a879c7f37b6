#pragma once

// What an export covers, the proposed movie name, and the plan of its sound: the pure side of the
// export command, testable without a window.

#include "core/PreferenceKeys.h"
#include "export/core/ExportTypes.h"
#include "model/Document.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace knt {

class PreferenceStore;

// One scene by index, every scene end to end, or the active scene.
struct ExportTarget {
    enum class Kind { specificScene, allScenes, currentScene };
    Kind kind = Kind::currentScene;
    int index = 0; // specificScene only

    static ExportTarget specificScene(int i) { return {Kind::specificScene, i}; }
    static ExportTarget allScenes() { return {Kind::allScenes, 0}; }
    static ExportTarget currentScene() { return {Kind::currentScene, 0}; }

    // "scene:<n>", "all" or "current".
    std::string rawValue() const;
    // "all" → all scenes; "scene:<n>" with 0 ≤ n < sceneCount → that scene; anything else → current.
    static ExportTarget parse(const std::string& raw, std::size_t sceneCount);

    friend bool operator==(const ExportTarget& l, const ExportTarget& r)
    {
        return l.kind == r.kind && (l.kind != Kind::specificScene || l.index == r.index);
    }
};

// The sheet's input.
struct ExportSheetState {
    Uuid id = Uuid::random();
    std::string baseName;
    std::vector<TweenScene> scenes;
    std::int64_t activeIdx = 0;
    ExportTarget target;
    int motionBlurSamples = 1;
    bool includeAudio = true;
    double outputScale = 1.0;
    std::string filename;
};

// The sheet's choices.
struct ExportSheetResult {
    ExportTarget target;
    int motionBlurSamples = 1;
    bool includeAudio = true;
    double outputScale = 1.0;
    std::string filename; // not trimmed
};

// base + suffix + " Export.mp4": " (<scene name>)" for a scene in range, " (All Scenes)", or the
// active scene's name for the current scene when there are two or more scenes. Characters that
// cannot stand in a file name ("/" and control characters) become "-".
std::string exportFilename(const std::string& baseName, const ExportTarget& target,
                           const std::vector<TweenScene>& scenes, std::int64_t activeSceneIndex);

// The base name of the movie: the document file's name without extension, else the window title
// without " — Edited", else "Kinetrope".
std::string exportBaseName(const std::string& documentPath, const std::string& windowTitle);

// A new sheet state from the document and the last export settings.
ExportSheetState makeExportSheetState(const TweenDocument& document, const std::string& baseName,
                                      const PreferenceStore& prefs);

// Stores the confirmed choices as the next proposal.
void storeExportChoices(PreferenceStore& prefs, const ExportSheetResult& result);

// The scene a single-scene target exports: the active index (else 0) for the current scene; the
// chosen index when in range, else the active index. None when neither is valid.
std::optional<std::size_t> exportSceneIndex(const ExportTarget& target, std::int64_t activeIdx, std::size_t sceneCount);

// Everything the engine is handed for one export.
struct ExportJobSpec {
    std::vector<TweenScene> scenes; // all of them, or the one exported
    bool allScenes = false;
    std::string destination;
    double startTime = 0; // single scene: the scene time of the first frame
    std::optional<exporter::ExportAudio> audio;
    std::vector<exporter::VideoAudioClip> videoAudioClips;
    int motionBlurSamples = 1;
    double outputScale = 1.0; // clamped to 0.1 … 1
    bool useGPU = false;
};

// Resolves a linked file: the bookmark when it finds an existing file, else the stored path when a
// file exists there. None otherwise.
std::optional<std::string> resolveLinkedFile(const SharedBytes& bookmark, const std::string& storedPath);

// The sound of the video clips of a layer tree (through groups): each clip with a file found through
// its bookmark or path, at `sceneOutputStart` plus its scene start. With `startTime`, the movie begins
// at that scene time: a clip sounds from max(sceneStart − startTime, 0), its source advanced by what
// the start cut off, and clips that end before it are left out.
void collectVideoAudio(const std::vector<Layer>& layers, double sceneOutputStart, std::optional<double> startTime,
                       std::vector<exporter::VideoAudioClip>& out);

// Plans an export: the scene(s), the music bed (start offset and fade by the target) and the sound
// of every video clip, placed where the plan starts each scene (end pauses and transitions
// counted). Without audio, neither. Fails (none, with `error`) for a single-scene target without a
// scene.
std::optional<ExportJobSpec> planExportJob(const TweenDocument& document, const std::vector<TweenScene>& scenes,
                                           std::int64_t activeIdx, const ExportTarget& target, int motionBlurSamples,
                                           bool includeAudio, double outputScale, const std::string& destination,
                                           bool useGPU, std::string* error = nullptr);

// Start of scene i on the document's time line: the sum of the durations before it (0 when out of
// range).
double sceneStartTime(const std::vector<TweenScene>& scenes, std::int64_t i);

// "42%": the whole percent, truncated; non-finite or out-of-range progress shows "0%" / "100%".
std::string percentText(std::optional<double> progress);

} // namespace knt
