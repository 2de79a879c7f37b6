#include "model/Scene.h"

#include <unordered_set>

#include <cmath>

namespace knt {

Json SceneTransition::toJson() const
{
    Json out = Json::object();
    out["kind"] = enumToJson(kind);
    out["duration"] = jsonNumber(duration);
    return out;
}

SceneTransition SceneTransition::fromJson(const Json& value)
{
    const Json& object = readObject(value);
    SceneTransition t;
    t.kind = enumFromJson<SceneTransitionKind>(requireKey(object, "kind"));
    t.duration = requireNumber(object, "duration");
    return t;
}

SceneTransition SceneTransition::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    const SceneTransition t = fromJson(value);
    static const KnownKeys kKeys{"kind", "duration"};
    reportUnknownKeys(value, kKeys, report, path);
    return t;
}

std::string TweenScene::displayName(std::int64_t index) const
{
    if (name && !name->empty()) {
        return *name;
    }
    return "Scene " + std::to_string(index + 1);
}

Json TweenScene::toJson() const
{
    Json out = Json::object();
    out["id"] = id.toString();
    if (name) {
        out["name"] = *name;
    }
    out["width"] = jsonNumber(width);
    out["height"] = jsonNumber(height);
    out["fps"] = fps;
    out["duration"] = jsonNumber(duration);
    out["endPause"] = jsonNumber(endPause);
    out["background"] = background.toJson();
    Json layerArray = Json::array();
    for (const Layer& layer : layers) {
        layerArray.push_back(layer.toJson());
    }
    out["layers"] = std::move(layerArray);
    if (transition) {
        out["transition"] = transition->toJson();
    }
    return out;
}

namespace {

// A required key, with the key named in the error.
template <class Reader>
decltype(auto) readRequired(const Json& object, std::string_view key, Reader&& reader)
{
    const Json& v = requireKey(object, key);
    try {
        return reader(v);
    } catch (const NestingTooDeepError&) {
        throw;
    } catch (const DecodeError& e) {
        throw DecodeError("Key \"" + std::string(key) + "\": " + e.what());
    }
}

} // namespace

TweenScene TweenScene::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    return fromJson(value, report, path, nullptr);
}

TweenScene TweenScene::fromJson(const Json& value, DecodeReport& report, const std::string& path,
                                const LayerSource* layers)
{
    const Json& object = readObject(value);
    TweenScene scene;

    // Required keys first: a scene that fails reports nothing about its optional keys.
    scene.width = readRequired(object, "width", readNumber);
    scene.height = readRequired(object, "height", readNumber);
    scene.fps = readRequired(object, "fps", readInt);
    scene.duration = readRequired(object, "duration", readNumber);
    DecodeReport ofBackground; // kept once the scene reads
    scene.background = readRequired(object, "background", [&](const Json& v) {
        return ColorRGBA::fromJson(v, ofBackground, childPath(path, "background"));
    });
    const Json& layerArray = readRequired(object, "layers", readArray);

    readField(
        object, "id", scene.id,
        [](const Json& v) {
            auto parsed = Uuid::parse(readString(v));
            if (!parsed) {
                throw DecodeError("Invalid UUID string: " + v.dump());
            }
            return *parsed;
        },
        report, path);
    std::string name;
    if (readField(object, "name", name, readString, report, path)) {
        scene.name = std::move(name);
    }
    readField(object, "endPause", scene.endPause, readNumber, report, path);
    SceneTransition transition;
    if (readField(
            object, "transition", transition,
            [&](const Json& v) { return SceneTransition::fromJson(v, report, childPath(path, "transition")); }, report,
            path)) {
        scene.transition = transition;
    }

    static const KnownKeys kSceneKeys{"id",       "name",     "width",      "height", "fps",
                                      "duration", "endPause", "background", "layers", "transition"};
    reportUnknownKeys(object, kSceneKeys, report, path);
    report.append(std::move(ofBackground));

    if (layers) {
        scene.layers = (*layers)(report);
        return scene;
    }
    // Layer ids are unique within a scene (selection, the timeline and undo find layers by id).
    std::unordered_set<Uuid> seenIds;
    scene.layers = readArrayTolerant<Layer>(
        layerArray,
        [&](const Json& element, const std::string& p) { return Layer::fromJson(element, report, p, 0, &seenIds); },
        report, childPath(path, "layers"));
    return scene;
}

} // namespace knt

std::size_t std::hash<knt::SceneTransition>::operator()(const knt::SceneTransition& t) const noexcept
{
    std::size_t h = std::hash<std::string_view>{}(knt::toRaw(t.kind));
    const double d = t.duration == 0 ? 0.0 : t.duration; // 0 and -0 alike
    h ^= std::hash<double>{}(d) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}
