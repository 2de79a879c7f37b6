/*
 * Implements the document value: lookups of the active scene, scene list edits that keep the
 * active scene pointing where the user expects, and tolerant reading. decodeDocumentFile drops the
 * optional magic, refuses files that are too large before parsing, tries the layer-parallel
 * reader, and otherwise parses one JSON tree and passes it to TweenDocument::fromJson. fromJson
 * keeps every scene that reads, records each dropped one, moves the active index past the dropped
 * scenes and renews repeated scene ids. When no scene list can be used, it falls back to a single
 * "scene" key or one default scene.
 */
#include "model/Document.h"

#include "model/DocumentFile.h"
#include "model/PreferenceStore.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace knt {

// ---- DocumentAudio ----------------------------------------------------------------------------

Json DocumentAudio::toJson() const
{
    Json out = Json::object();
    // Written only when a bookmark is held, which matches fromJson treating a missing key as no
    // bookmark.
    if (bookmark) {
        out["bookmark"] = base64Encode(*bookmark);
    }
    out["displayName"] = displayName;
    out["urlString"] = urlString;
    out["volume"] = jsonNumber(volume);
    return out;
}

DocumentAudio DocumentAudio::fromJson(const Json& value)
{
    const Json& object = readObject(value);
    DocumentAudio audio;
    audio.displayName = requireString(object, "displayName");
    audio.urlString = requireString(object, "urlString");
    audio.volume = requireNumber(object, "volume");
    // A null bookmark is read the same way as a missing one.
    if (const Json* b = findKey(object, "bookmark"); b && !b->is_null()) {
        auto bytes = base64Decode(readString(*b));
        if (!bytes) {
            throw DecodeError("Key \"bookmark\": the data isn't valid Base64.");
        }
        audio.bookmark = makeSharedBytes(std::move(*bytes));
    }
    return audio;
}

DocumentAudio DocumentAudio::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    DocumentAudio audio = fromJson(value);
    static const KnownKeys kKeys{"bookmark", "displayName", "urlString", "volume"};
    reportUnknownKeys(value, kKeys, report, path);
    return audio;
}

bool operator==(const DocumentAudio& l, const DocumentAudio& r)
{
    return l.urlString == r.urlString && l.volume == r.volume && l.displayName == r.displayName &&
        sameBytes(l.bookmark, r.bookmark);
}

// ---- TweenDocument: construction and the active scene -----------------------------------------

TweenDocument::TweenDocument() : scenes{TweenScene{}}
{ }

TweenDocument::TweenDocument(PreferenceStore& prefs) : scenes(defaultStartingScenes(prefs))
{ }

std::vector<TweenScene> TweenDocument::defaultStartingScenes(PreferenceStore& prefs)
{
    TweenScene scene;
    const double w = prefs.doubleValue(prefkeys::pendingPresetWidth, 0);
    const double h = prefs.doubleValue(prefkeys::pendingPresetHeight, 0);
    // The pending size is used and consumed only when both keys are positive; if just one is set,
    // both keys stay in the store.
    if (w > 0 && h > 0) {
        scene.width = w;
        scene.height = h;
        prefs.remove(prefkeys::pendingPresetWidth);
        prefs.remove(prefkeys::pendingPresetHeight);
    }
    return {scene};
}

std::size_t TweenDocument::clampedActiveIndex() const
{
    // Out-of-range values are clamped instead of rejected: with 3 scenes, an index of 7 gives 2
    // and -1 gives 0.
    if (scenes.empty() || activeSceneIndex < 0) {
        return 0;
    }
    return std::min(static_cast<std::size_t>(activeSceneIndex), scenes.size() - 1);
}

TweenScene TweenDocument::scene() const
{
    if (scenes.empty()) {
        // Returned instead of indexing into an empty vector.
        return TweenScene{};
    }
    return scenes[clampedActiveIndex()];
}

void TweenDocument::setScene(const TweenScene& scene)
{
    if (scenes.empty()) {
        return;
    }
    scenes[clampedActiveIndex()] = scene;
}

std::optional<std::size_t> TweenDocument::indexOfScene(const Uuid& sceneId) const
{
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        if (scenes[i].id == sceneId) {
            return i;
        }
    }
    return std::nullopt;
}

TweenScene* TweenDocument::findScene(const Uuid& sceneId)
{
    const auto i = indexOfScene(sceneId);
    return i ? &scenes[*i] : nullptr;
}

const TweenScene* TweenDocument::findScene(const Uuid& sceneId) const
{
    const auto i = indexOfScene(sceneId);
    return i ? &scenes[*i] : nullptr;
}

// ---- scene list operations --------------------------------------------------------------------

void TweenDocument::addScene()
{
    // The new scene takes only the active scene's size, fps, duration and background; its layers,
    // name and id are its own defaults.
    TweenScene fresh;
    if (!scenes.empty()) {
        const TweenScene& active = scenes[clampedActiveIndex()];
        fresh.width = active.width;
        fresh.height = active.height;
        fresh.fps = active.fps;
        fresh.duration = active.duration;
        fresh.background = active.background;
    }
    scenes.push_back(std::move(fresh));
    activeSceneIndex = static_cast<std::int64_t>(scenes.size()) - 1;
}

void TweenDocument::deleteScene(std::int64_t index)
{
    const auto count = static_cast<std::int64_t>(scenes.size());
    // At least one scene always remains: a request to delete the only scene is ignored.
    if (count < 2 || index < 0 || index >= count) {
        return;
    }
    scenes.erase(scenes.begin() + index);
    // With scenes A,B,C and C active (2), deleting index 1 moves the index to 1, which is still C;
    // deleting the active scene itself makes the scene before it active.
    if (activeSceneIndex >= index) {
        activeSceneIndex -= 1;
    }
    // Deleting index 0 while it is active gives -1, which is clamped to 0 here; the upper bound
    // count-2 is the new last index.
    activeSceneIndex = std::clamp<std::int64_t>(activeSceneIndex, 0, count - 2);
}

void TweenDocument::duplicateActiveScene()
{
    if (scenes.empty()) {
        return;
    }
    const std::size_t i = clampedActiveIndex();
    TweenScene copy = scenes[i];
    copy.id = Uuid::random();
    // The copy's base name is the explicit name when there is one, else the display name the scene
    // has at its index.
    const std::string base = scenes[i].name ? *scenes[i].name : scenes[i].displayName(static_cast<std::int64_t>(i));
    copy.name = base + " Copy";
    scenes.insert(scenes.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(copy));
    activeSceneIndex = static_cast<std::int64_t>(i) + 1;
}

void TweenDocument::moveScene(std::int64_t source, std::int64_t destination)
{
    if (source < 0) {
        return;
    }
    const auto count = static_cast<std::int64_t>(scenes.size());
    // Destinations equal to source or source+1 would leave the order unchanged, so they return
    // before anything is moved.
    destination = std::clamp<std::int64_t>(destination, 0, count);
    if (source >= count || destination == source || destination == source + 1) {
        return;
    }
    // The active scene is tracked by id, because the move shifts indices.
    const Uuid activeId = scenes[clampedActiveIndex()].id;
    TweenScene moving = std::move(scenes[static_cast<std::size_t>(source)]);
    scenes.erase(scenes.begin() + source);
    // Erasing first shifts later slots down one: moving A in A,B,C,D to destination 3 inserts at
    // 2, giving B,C,A,D, so A lands in front of D.
    const std::int64_t insertAt = destination <= source ? destination : destination - 1;
    scenes.insert(scenes.begin() + insertAt, std::move(moving));
    if (const auto i = indexOfScene(activeId)) {
        activeSceneIndex = static_cast<std::int64_t>(*i);
    }
}

double TweenDocument::totalDuration() const
{
    double total = 0;
    for (const TweenScene& s : scenes) {
        total += s.duration;
    }
    return total;
}

double TweenDocument::sceneStartTime(std::int64_t index) const
{
    // Index 0 and out-of-range indices both start at 0.
    if (index < 1 || index >= static_cast<std::int64_t>(scenes.size())) {
        return 0;
    }
    double start = 0;
    for (std::int64_t i = 0; i < index; ++i) {
        start += scenes[static_cast<std::size_t>(i)].duration;
    }
    return start;
}

// ---- writing ------------------------------------------------------------------------------------

Json TweenDocument::toJson() const
{
    Json out = Json::object();
    out["version"] = version;
    out["activeSceneIndex"] = activeSceneIndex;
    Json sceneArray = Json::array();
    for (const TweenScene& s : scenes) {
        sceneArray.push_back(s.toJson());
    }
    out["scenes"] = std::move(sceneArray);
    if (audio) {
        out["audio"] = audio->toJson();
    }
    return out;
}

std::vector<std::uint8_t> TweenDocument::encodedData() const
{
    // The same bytes as dumpSorted(toJson(), 2) after the magic, written a layer at a time.
    return encodeDocumentFile(*this);
}

// ---- reading ------------------------------------------------------------------------------------

namespace {

// The integer under `key`; the fallback when missing, and (recorded) when not an integer.
std::int64_t integerOr(const Json& object, std::string_view key, std::int64_t fallback, DecodeReport& report)
{
    std::int64_t out = fallback;
    readField(object, key, out, readInt, report, "");
    return out;
}

// The single-scene form, else one default scene.
std::vector<TweenScene> singleSceneFallback(const Json& object, DecodeReport& report, bool& defaultOnly)
{
    defaultOnly = false;
    // NestingTooDeepError is rethrown to abort the whole read; other decode errors drop the scene
    // and fall through to a default scene.
    if (const Json* single = findKey(object, "scene"); single && !single->is_null()) {
        try {
            return {TweenScene::fromJson(*single, report, "/scene")};
        } catch (const NestingTooDeepError&) {
            throw;
        } catch (const DecodeError& e) {
            report.add("/scene", std::string("dropped: ") + e.what());
        }
    }
    defaultOnly = true;
    return {TweenScene{}};
}

} // namespace

TweenDocument TweenDocument::fromJson(const Json& value, DecodeReport& report)
{
    bool defaultOnly = false;
    return fromJson(value, report, defaultOnly);
}

TweenDocument TweenDocument::fromJson(const Json& value, DecodeReport& report, bool& defaultSceneOnly)
{
    return fromJson(value, report, defaultSceneOnly, nullptr);
}

TweenDocument TweenDocument::fromJson(const Json& value, DecodeReport& report, bool& defaultSceneOnly,
                                      const std::vector<TweenScene::LayerSource>* layers)
{
    defaultSceneOnly = false;
    // The only structural defect that throws; everything below falls back and is recorded.
    if (!value.is_object()) {
        throw DecodeError("The document's top-level value isn't a JSON object.");
    }
    const Json& object = value;
    TweenDocument doc;
    // A missing version reads as 1, not the default 2 of a new document.
    doc.version = integerOr(object, "version", 1, report);
    doc.activeSceneIndex = 0;

    const Json* sceneArray = findKey(object, "scenes");
    bool haveScenes = false;
    if (sceneArray && sceneArray->is_array()) {
        const std::size_t total = sceneArray->size();
        std::vector<TweenScene> kept;
        std::vector<std::size_t> keptFrom; // original index of each kept scene
        for (std::size_t i = 0; i < total; ++i) {
            const std::string p = childPath("/scenes", i);
            try {
                // A layer source is used only when one is given for this same file index and tests
                // true.
                const TweenScene::LayerSource* source =
                    layers && i < layers->size() && (*layers)[i] ? &(*layers)[i] : nullptr;
                kept.push_back(TweenScene::fromJson((*sceneArray)[i], report, p, source));
                keptFrom.push_back(i);
            } catch (const NestingTooDeepError&) {
                throw;
            } catch (const DecodeError& e) {
                report.add(p, std::string("dropped: ") + e.what());
            }
        }
        // An empty scene list still counts as read: one default scene stands in, and the active
        // index is taken as written, with no clamping.
        if (total == 0) {
            defaultSceneOnly = true;
            doc.scenes = {TweenScene{}};
            doc.activeSceneIndex = integerOr(object, "activeSceneIndex", 0, report);
            haveScenes = true;
        } else if (!kept.empty()) {
            std::int64_t index = integerOr(object, "activeSceneIndex", 0, report);
            // Example: of 5 scenes, 1 and 3 were dropped, so keptFrom is 0,2,4; index 3 finds 4 at
            // position 2 and becomes 2. An index past every kept scene ends at the last one.
            if (kept.size() != total && index >= 0 && index < static_cast<std::int64_t>(total)) {
                // Follow the active scene past the dropped ones (to the next kept one when it was
                // dropped itself).
                const auto pos = std::lower_bound(keptFrom.begin(), keptFrom.end(), static_cast<std::size_t>(index));
                index = std::min<std::int64_t>(pos - keptFrom.begin(), static_cast<std::int64_t>(kept.size()) - 1);
            }
            // Scene ids are unique within a document (undo and the scene strip find scenes by id).
            std::unordered_set<Uuid> seenScenes;
            // The first scene with an id keeps it; each later one draws random ids until one is
            // unused.
            for (std::size_t k = 0; k < kept.size(); ++k) {
                if (seenScenes.insert(kept[k].id).second)
                    continue;
                do {
                    kept[k].id = Uuid::random();
                } while (!seenScenes.insert(kept[k].id).second);
                // The path names the scene's index in the file, not its position among kept
                // scenes.
                report.addRenewedId(childPath(childPath("/scenes", keptFrom[k]), "id"),
                                    "Repeats the id of another scene; a new id was given.");
            }
            doc.scenes = std::move(kept);
            doc.activeSceneIndex = index;
            haveScenes = true;
        }
    } else if (sceneArray && !sceneArray->is_null()) {
        report.add("/scenes", "ignored: expected an array of scenes");
    }
    // Reached when "scenes" is missing, not an array, or every scene in it was dropped.
    if (!haveScenes) {
        doc.scenes = singleSceneFallback(object, report, defaultSceneOnly);
        doc.activeSceneIndex = 0;
    } else if (findKey(object, "scene")) {
        report.add("/scene", "ignored: the file's scene list was read instead; a save leaves this scene out");
    }
    static const KnownKeys kDocumentKeys{"activeSceneIndex", "audio", "scenes", "scene", "version"};
    reportUnknownKeys(object, kDocumentKeys, report, "");

    // Audio that fails to read is dropped and recorded; the document then has no music bed.
    if (const Json* a = findKey(object, "audio"); a && !a->is_null()) {
        try {
            doc.audio = DocumentAudio::fromJson(*a, report, "/audio");
        } catch (const DecodeError& e) {
            report.add("/audio", std::string("dropped: ") + e.what());
        }
    }
    return doc;
}

DecodedDocument TweenDocument::decode(std::string_view data)
{
    return decodeDocumentFile(data, DocumentReadLimits());
}

DecodedDocument decodeDocumentFile(std::string_view data, const DocumentReadLimits& limits)
{
    constexpr auto& fileMagic = TweenDocument::fileMagic;
    std::string_view text = data;
    // The magic is optional: text without it is parsed from the first byte.
    if (data.size() >= fileMagic.size() &&
        std::equal(fileMagic.begin(), fileMagic.end(), data.begin(),
                   [](std::uint8_t m, char c) { return m == static_cast<std::uint8_t>(c); })) {
        text = data.substr(fileMagic.size());
    }
    // Sized up before anything is built: a document the editor cannot hold is refused here instead
    // of exhausting the machine (and every other open document with it). The whole file is measured,
    // as a save measures what it would write.
    const DocumentFileSize size = measureDocumentFile(data);
    if (std::string why = documentReadRefusal(size, limits); !why.empty())
        throw DocumentTooLargeError(std::move(why));
    // A long document is read a layer at a time on several threads; anything else (and every
    // error, so that it is worded alike) in one pass over one JSON tree.
    if (std::optional<DecodedDocument> parallel = decodeDocumentLayersInParallel(text))
        return std::move(*parallel);
    // The one pass holds a tree of the whole text: a long text that was to be read a layer at a time
    // (and is not, for a fault in it) may need far more than the estimate it passed.
    const std::uint64_t needed = size.estimatedMemoryInOnePass(limits.textMapped);
    // The single pass is checked separately because its memory estimate can exceed what the size
    // check above allowed.
    if (needed > limits.memory)
        throw DocumentTooLargeError(documentTooLargeMessage(needed, limits.memory));
    std::vector<std::string> repeatedKeys;
    // Repeated keys are collected during parsing and added to the report only after fromJson has
    // run.
    const Json root = parseJson(text, kMaxJsonDepth, &repeatedKeys);
    DecodedDocument out;
    out.document = TweenDocument::fromJson(root, out.report, out.defaultSceneOnly);
    for (std::string& key : repeatedKeys)
        out.report.add(std::move(key), std::string(kRepeatedKeyReason));
    return out;
}

DecodedDocument TweenDocument::decode(std::span<const std::uint8_t> data)
{
    // Reinterprets the bytes as characters without copying, then reads them the same way as text.
    return decode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

} // namespace knt
