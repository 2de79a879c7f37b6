#pragma once

// The document value and its file format: "KNT\0" followed by pretty-printed UTF-8 JSON with
// sorted keys.

#include "model/Json.h"
#include "model/Layer.h"
#include "model/Scene.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace knt {

class PreferenceStore;

// The music bed that plays through all scenes.
struct DocumentAudio {
    std::string urlString; // a plain file-system path
    SharedBytes bookmark;  // nullptr: no bookmark
    double volume = 1.0;
    std::string displayName;

    // "bookmark" only when present.
    Json toJson() const;
    // "displayName", "urlString" and "volume" required; "bookmark" may be missing or null.
    // Throws DecodeError for anything else that is wrong (a bookmark that is no Base64 included).
    static DocumentAudio fromJson(const Json& value);
    // The same, listing in `report` the keys of `value` it does not read (under `path`, where the value
    // sits); only once the value reads.
    static DocumentAudio fromJson(const Json& value, DecodeReport& report, const std::string& path);

    // Paths and names as strings, volume exactly, bookmarks byte for byte.
    friend bool operator==(const DocumentAudio& l, const DocumentAudio& r);
};

struct TweenDocument;

// What reading a file gives: the document and everything that was dropped or replaced on the way.
struct DecodedDocument;

struct TweenDocument {
    // "KNT" and a zero byte.
    static constexpr std::array<std::uint8_t, 4> fileMagic{0x4B, 0x4E, 0x54, 0x00};
    // Identifier of the document content type, and the file name extension.
    static constexpr const char* contentTypeIdentifier = "app.kinetrope.document";
    static constexpr const char* fileExtension = "knt";

    std::int64_t version = 2;
    std::vector<TweenScene> scenes;
    std::int64_t activeSceneIndex = 0; // not kept in range; readers clamp it where they use it
    std::optional<DocumentAudio> audio;

    // A new document: version 2, one default scene, active index 0, no music bed.
    TweenDocument();
    // A new document whose scenes are defaultStartingScenes(prefs).
    explicit TweenDocument(PreferenceStore& prefs);

    // One default scene; when "kntPendingPresetWidth" and "kntPendingPresetHeight" both read
    // above 0, the scene takes that size and both keys are removed.
    static std::vector<TweenScene> defaultStartingScenes(PreferenceStore& prefs);

    // ---- the active scene ----
    // The index `scene()` uses: 0 when activeSceneIndex < 0, else min(activeSceneIndex, last).
    // 0 for an empty list.
    std::size_t clampedActiveIndex() const;
    // Read: the active scene (clamped index); a new default scene when the list is empty.
    TweenScene scene() const;
    // Write: replaces the active scene; nothing happens with an empty list. The index never changes.
    void setScene(const TweenScene& scene);
    // In-place access; with an empty list a temporary default scene is changed and dropped.
    template <class F>
    void modifyScene(F&& change)
    {
        if (scenes.empty()) {
            TweenScene scratch;
            change(scratch);
            return;
        }
        change(scenes[clampedActiveIndex()]);
    }

    // Index of the scene with this id, or nullopt.
    std::optional<std::size_t> indexOfScene(const Uuid& sceneId) const;
    TweenScene* findScene(const Uuid& sceneId);
    const TweenScene* findScene(const Uuid& sceneId) const;

    // ---- scene list operations ----
    // Appends a scene with the active scene's size, fps, duration and background; makes it active.
    void addScene();
    // Removes a scene; never the last one; out-of-range indices do nothing.
    void deleteScene(std::int64_t index);
    // Inserts a copy (new scene id, same layer ids) after the active scene, named "<base> Copy",
    // and makes it active.
    void duplicateActiveScene();
    // Moves a scene in front of the scene at `destination` (0…count); the active scene stays active.
    void moveScene(std::int64_t source, std::int64_t destination);

    // ---- document time (scene durations only; end pauses and transitions are not counted) ----
    double totalDuration() const;
    double sceneStartTime(std::int64_t index) const;

    // ---- file ----
    // The whole file: magic + pretty-printed JSON with sorted keys. Throws EncodeError on a
    // non-finite number anywhere; nothing is produced then.
    std::vector<std::uint8_t> encodedData() const;
    // The JSON object of the document ("audio" only when present).
    Json toJson() const;

    // Reads a file's bytes, with or without the magic. Throws DecodeError only when the text is no
    // JSON or its top level is no object (and NestingTooDeepError for absurd nesting); every other
    // defect falls back and is recorded in the result's report.
    static DecodedDocument decode(std::span<const std::uint8_t> data);
    static DecodedDocument decode(std::string_view data);
    // Reads the top-level JSON object.
    static TweenDocument fromJson(const Json& object, DecodeReport& report);
    // The same; `defaultSceneOnly` is set when none of the file's own scenes could be read (an
    // unreadable scene list, every scene dropped, no scenes at all) and a new default scene stands in.
    static TweenDocument fromJson(const Json& object, DecodeReport& report, bool& defaultSceneOnly);
    // The same, with the layers of scene i (its index in the file's list) read by `layers[i]`
    // where present (see TweenScene::fromJson).
    static TweenDocument fromJson(const Json& object, DecodeReport& report, bool& defaultSceneOnly,
                                  const std::vector<TweenScene::LayerSource>* layers);
};

struct DecodedDocument {
    TweenDocument document;
    DecodeReport report;
    // None of the file's own scenes could be read; the document holds a new default scene.
    bool defaultSceneOnly = false;
};

} // namespace knt
