#include "assistant/PatchEngine.h"

#include "model/Layer.h"
#include "model/Scene.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <map>

namespace knt {

namespace {

std::string upper(const std::string& s)
{
    return QString::fromStdString(s).toUpper().toStdString();
}

bool idMatches(const Json& object, const std::string& wantedUpper)
{
    const auto it = object.find("id");
    return it != object.end() && it->is_string() && upper(it->get<std::string>()) == wantedUpper;
}

Json& arrayAt(Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        object[key] = Json::array();
    return object[key];
}

// A layer object somewhere in the tree, with where it stands.
struct FoundLayer {
    Json* object = nullptr;
    std::string path;
    int depth = 0;
};

bool findLayer(Json& layers, const std::string& wanted, const std::string& path, int depth, FoundLayer& out)
{
    if (!layers.is_array())
        return false;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        Json& element = layers[i];
        if (!element.is_object())
            continue;
        const std::string here = childPath(path, i);
        if (idMatches(element, wanted)) {
            out = {&element, here, depth};
            return true;
        }
        auto children = element.find("children");
        if (children != element.end() && findLayer(*children, wanted, childPath(here, "children"), depth + 1, out))
            return true;
    }
    return false;
}

std::size_t removeLayers(Json& layers, const std::string& wanted)
{
    if (!layers.is_array())
        return 0;
    std::size_t removed = 0;
    Json kept = Json::array();
    for (Json& element : layers) {
        if (element.is_object() && idMatches(element, wanted)) {
            ++removed;
            continue;
        }
        if (element.is_object()) {
            auto children = element.find("children");
            if (children != element.end())
                removed += removeLayers(*children, wanted);
        }
        kept.push_back(std::move(element));
    }
    layers = std::move(kept);
    return removed;
}

// Every id a scene's layers use: layers at any depth, keyframes, spans and pulses.
void countIds(const Json& layers, std::map<std::string, int>& counts)
{
    if (!layers.is_array())
        return;
    for (const Json& layer : layers) {
        if (!layer.is_object())
            continue;
        if (auto id = layer.find("id"); id != layer.end() && id->is_string())
            ++counts[upper(id->get<std::string>())];
        for (const char* list : {"keyframes", "spans", "pulses"}) {
            auto items = layer.find(list);
            if (items == layer.end() || !items->is_array())
                continue;
            for (const Json& item : *items) {
                if (!item.is_object())
                    continue;
                if (auto id = item.find("id"); id != item.end() && id->is_string())
                    ++counts[upper(id->get<std::string>())];
            }
        }
        if (auto children = layer.find("children"); children != layer.end())
            countIds(*children, counts);
    }
}

std::map<std::string, int> idCounts(const Json& scene)
{
    std::map<std::string, int> counts;
    if (auto layers = scene.find("layers"); layers != scene.end())
        countIds(*layers, counts);
    return counts;
}

class BatchRefusal {
public:
    BatchRefusal(std::size_t index, const PatchOperation& op) : m_index(index), m_op(op.opName()) { }
    [[noreturn]] void operator()(const std::string& what) const { throw PatchError::refused(m_index, m_op, what); }

private:
    std::size_t m_index;
    const char* m_op;
};

// Reads a layer object back the way the document will; anything dropped or replaced refuses it.
void checkLayer(const Json& layer, const std::string& path, int depth, const BatchRefusal& refuse)
{
    if (!layer.is_object())
        refuse(path + ": a layer must be an object");
    DecodeReport report;
    try {
        Layer::fromJson(layer, report, path, depth);
    } catch (const std::exception& e) {
        refuse(path + ": " + e.what());
    }
    if (!report.empty())
        refuse(report.issues.front().path + ": " + report.issues.front().reason);
}

// Reads the scene without its layers (or with them, when they changed).
void checkScene(const Json& tree, bool withLayers, const BatchRefusal& refuse)
{
    DecodeReport report;
    TweenScene decoded;
    try {
        if (withLayers) {
            decoded = TweenScene::fromJson(tree, report);
        } else {
            Json probe = tree;
            probe["layers"] = Json::array();
            decoded = TweenScene::fromJson(probe, report);
        }
    } catch (const std::exception& e) {
        refuse(e.what());
    }
    if (!report.empty())
        refuse(report.issues.front().path + ": " + report.issues.front().reason);
    if (!(decoded.width > 0) || !(decoded.height > 0) || !std::isfinite(decoded.width) ||
        !std::isfinite(decoded.height))
        refuse("the scene's width and height must be above 0");
    if (!(decoded.duration > 0) || !std::isfinite(decoded.duration))
        refuse("the scene's duration must be above 0");
    if (decoded.fps < 1)
        refuse("the scene's fps must be at least 1");
}

bool isLayerKey(const std::string& key)
{
    const auto& keys = Layer::codingKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

} // namespace

const std::vector<std::string>& assistantSceneKeys()
{
    static const std::vector<std::string> keys{"name",     "width",      "height", "fps",       "duration",
                                               "endPause", "background", "layers", "transition"};
    return keys;
}

int applyPatchOperations(const std::vector<PatchOperation>& operations, TweenDocument& document)
{
    const std::int64_t active = document.activeSceneIndex;
    if (active < 0 || active >= static_cast<std::int64_t>(document.scenes.size()))
        throw PatchError::sceneOutOfRange(active);
    if (operations.empty())
        return 0;
    TweenScene& scene = document.scenes[static_cast<std::size_t>(active)];
    Json tree = scene.toJson();
    std::map<std::string, int> ids = idCounts(tree);

    for (std::size_t k = 0; k < operations.size(); ++k) {
        const PatchOperation& op = operations[k];
        const BatchRefusal refuse(k, op);
        using K = PatchOperation::Kind;
        switch (op.kind) {
        case K::setSceneProperty: {
            if (op.property == "id")
                refuse("the scene's \"id\" cannot be changed");
            const auto& keys = assistantSceneKeys();
            if (std::find(keys.begin(), keys.end(), op.property) == keys.end())
                refuse("unknown scene property \"" + op.property + "\"");
            tree[op.property] = op.value.json();
            checkScene(tree, op.property == "layers", refuse);
            break;
        }
        case K::addLayer: {
            Json& layers = arrayAt(tree, "layers");
            const std::string path = childPath("/layers", layers.size());
            checkLayer(op.value.json(), path, 0, refuse);
            layers.push_back(op.value.json());
            break;
        }
        case K::deleteLayer:
            if (removeLayers(arrayAt(tree, "layers"), upper(op.layerID.toString())) == 0)
                throw PatchError::layerNotFound(op.layerID);
            break;
        case K::setProperty:
        case K::addKeyframe:
        case K::deleteKeyframe:
        case K::addPulse:
        case K::deletePulse: {
            FoundLayer found;
            if (!findLayer(arrayAt(tree, "layers"), upper(op.layerID.toString()), "/layers", 0, found))
                throw PatchError::layerNotFound(op.layerID);
            Json& layer = *found.object;
            if (op.kind == K::setProperty) {
                if (!isLayerKey(op.property))
                    refuse("unknown layer property \"" + op.property + "\"");
                layer[op.property] = op.value.json();
            } else if (op.kind == K::addKeyframe || op.kind == K::addPulse) {
                arrayAt(layer, op.kind == K::addKeyframe ? "keyframes" : "pulses").push_back(op.value.json());
            } else {
                Json& items = arrayAt(layer, op.kind == K::deleteKeyframe ? "keyframes" : "pulses");
                const std::string wanted = upper(op.itemID.toString());
                Json kept = Json::array();
                for (Json& item : items) {
                    if (!(item.is_object() && idMatches(item, wanted)))
                        kept.push_back(std::move(item));
                }
                items = std::move(kept);
            }
            checkLayer(layer, found.path, found.depth, refuse);
            break;
        }
        }
        // No operation may give an id a second owner (undo and every lookup find items by id).
        if (op.kind != K::deleteLayer && op.kind != K::deleteKeyframe && op.kind != K::deletePulse) {
            std::map<std::string, int> after = idCounts(tree);
            for (const auto& [id, count] : after) {
                const auto before = ids.find(id);
                if (count > 1 && (before == ids.end() || before->second < count))
                    refuse("the id " + id + " is already used in this scene");
            }
            ids = std::move(after);
        } else {
            ids = idCounts(tree);
        }
    }

    DecodeReport report;
    TweenScene edited;
    try {
        edited = TweenScene::fromJson(tree, report);
    } catch (const std::exception& e) {
        throw PatchError::refused(operations.size() - 1, operations.back().opName(), e.what());
    }
    if (!report.empty())
        throw PatchError::refused(operations.size() - 1, operations.back().opName(),
                                  report.issues.front().path + ": " + report.issues.front().reason);
    scene = std::move(edited);
    return static_cast<int>(operations.size());
}

} // namespace knt
