#include "assistant/PatchEngine.h"

#include "model/Layer.h"
#include "model/Scene.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

namespace knt {

namespace {

std::string upper(const std::string& s)
{
    // Ids are UUID text: plain ASCII is upper-cased here, anything else through Qt.
    std::string out = s;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return QString::fromStdString(s).toUpper().toStdString();
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return out;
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

std::size_t removeLayers(Json& layers, const std::string& wanted, std::vector<Json>& removedLayers)
{
    if (!layers.is_array())
        return 0;
    std::size_t removed = 0;
    Json kept = Json::array();
    for (Json& element : layers) {
        if (element.is_object() && idMatches(element, wanted)) {
            ++removed;
            removedLayers.push_back(std::move(element));
            continue;
        }
        if (element.is_object()) {
            auto children = element.find("children");
            if (children != element.end())
                removed += removeLayers(*children, wanted, removedLayers);
        }
        kept.push_back(std::move(element));
    }
    layers = std::move(kept);
    return removed;
}

using IdCounts = std::unordered_map<std::string, int>;

void countItemIds(const Json& layer, const char* list, IdCounts& counts, int sign)
{
    auto items = layer.find(list);
    if (items == layer.end() || !items->is_array())
        return;
    for (const Json& item : *items) {
        if (!item.is_object())
            continue;
        if (auto id = item.find("id"); id != item.end() && id->is_string())
            counts[upper(id->get<std::string>())] += sign;
    }
}

// Every id a list of layers uses: layers at any depth, keyframes, spans and pulses (added with
// `sign`).
void countIds(const Json& layers, IdCounts& counts, int sign = 1)
{
    if (!layers.is_array())
        return;
    for (const Json& layer : layers) {
        if (!layer.is_object())
            continue;
        if (auto id = layer.find("id"); id != layer.end() && id->is_string())
            counts[upper(id->get<std::string>())] += sign;
        for (const char* list : {"keyframes", "spans", "pulses"})
            countItemIds(layer, list, counts, sign);
        if (auto children = layer.find("children"); children != layer.end())
            countIds(*children, counts, sign);
    }
}

// The ids that one key of a layer object holds (its own id, its items', its children's at any depth).
void countKeyIds(const Json& layer, const std::string& key, IdCounts& counts, int sign)
{
    if (key == "id") {
        if (auto id = layer.find("id"); id != layer.end() && id->is_string())
            counts[upper(id->get<std::string>())] += sign;
    } else if (key == "keyframes" || key == "spans" || key == "pulses") {
        countItemIds(layer, key.c_str(), counts, sign);
    } else if (key == "children") {
        if (auto children = layer.find("children"); children != layer.end())
            countIds(*children, counts, sign);
    }
}

// Where each layer stands in the scene's tree: the indices down from "layers" through "children".
using LayerPath = std::vector<std::size_t>;

// The scene's ids, kept up to date operation by operation: how many owners each id has, and where
// the first layer (depth first, in order) of each id stands. Built from the scene once; each
// operation then costs what it touched.
class SceneIds {
public:
    explicit SceneIds(const Json& tree) { rebuild(tree); }

    void rebuild(const Json& tree)
    {
        m_counts.clear();
        m_layers.clear();
        if (auto layers = tree.find("layers"); layers != tree.end())
            countIds(*layers, m_counts);
        indexLayers(tree);
    }

    const IdCounts& counts() const { return m_counts; }

    // Applies a change of counts (ids the operation removed negative, added positive). Returns an
    // id that gained an owner while already having one, if any.
    std::optional<std::string> apply(const IdCounts& change)
    {
        std::optional<std::string> clash;
        for (const auto& [id, delta] : change) {
            if (delta == 0)
                continue;
            int& count = m_counts[id];
            count += delta;
            if (delta > 0 && count > 1 && (!clash || id < *clash))
                clash = id;
            if (count <= 0)
                m_counts.erase(id);
        }
        return clash;
    }

    // The first layer with that id (upper case), or null.
    Json* find(Json& tree, const std::string& id, std::string& path, int& depth)
    {
        if (m_stale)
            indexLayers(tree);
        const auto it = m_layers.find(id);
        if (it == m_layers.end())
            return nullptr;
        Json* node = &tree["layers"];
        path = "/layers";
        for (std::size_t k = 0; k < it->second.size(); ++k) {
            if (k > 0) {
                node = &(*node)["children"];
                path = childPath(path, "children");
            }
            node = &(*node)[it->second[k]];
            path = childPath(path, it->second[k]);
        }
        depth = int(it->second.size()) - 1;
        return node;
    }

    // A layer appended at the top level, at `index`.
    void added(const Json& layer, std::size_t index)
    {
        if (!m_stale)
            indexLayer(layer, LayerPath{index});
    }

    // Layers moved, renamed or removed: where they stand is worked out again at the next look-up.
    void moved() { m_stale = true; }

private:
    void indexLayers(const Json& tree)
    {
        m_layers.clear();
        m_stale = false;
        auto layers = tree.find("layers");
        if (layers == tree.end() || !layers->is_array())
            return;
        for (std::size_t i = 0; i < layers->size(); ++i)
            indexLayer((*layers)[i], LayerPath{i});
    }

    void indexLayer(const Json& layer, const LayerPath& at)
    {
        if (!layer.is_object())
            return;
        if (auto id = layer.find("id"); id != layer.end() && id->is_string())
            m_layers.try_emplace(upper(id->get<std::string>()), at);
        auto children = layer.find("children");
        if (children == layer.end() || !children->is_array())
            return;
        LayerPath child = at;
        child.push_back(0);
        for (std::size_t i = 0; i < children->size(); ++i) {
            child.back() = i;
            indexLayer((*children)[i], child);
        }
    }

    IdCounts m_counts;
    std::unordered_map<std::string, LayerPath> m_layers;
    bool m_stale = false;
};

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
            // The scene's own keys only: its layers are not read again (nor copied).
            Json probe = Json::object();
            for (auto it = tree.begin(); it != tree.end(); ++it) {
                if (it.key() != "layers")
                    probe[it.key()] = it.value();
            }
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
    SceneIds ids(tree);

    for (std::size_t k = 0; k < operations.size(); ++k) {
        const PatchOperation& op = operations[k];
        const BatchRefusal refuse(k, op);
        // The ids the operation took away and added; no operation may give an id a second owner
        // (undo and every lookup find items by id).
        IdCounts change;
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
            if (op.property == "layers") {
                // Every layer replaced: the ids are counted afresh.
                const IdCounts before = ids.counts();
                ids.rebuild(tree);
                for (const auto& [id, count] : ids.counts()) {
                    const auto was = before.find(id);
                    if (count > 1 && (was == before.end() || was->second < count))
                        refuse("the id " + id + " is already used in this scene");
                }
            }
            break;
        }
        case K::addLayer: {
            Json& layers = arrayAt(tree, "layers");
            const std::string path = childPath("/layers", layers.size());
            checkLayer(op.value.json(), path, 0, refuse);
            layers.push_back(op.value.json());
            countIds(Json::array({layers.back()}), change);
            ids.added(layers.back(), layers.size() - 1);
            break;
        }
        case K::deleteLayer: {
            std::vector<Json> removed;
            if (removeLayers(arrayAt(tree, "layers"), upper(op.layerID.toString()), removed) == 0)
                throw PatchError::layerNotFound(op.layerID);
            for (const Json& layer : removed)
                countIds(Json::array({layer}), change, -1);
            ids.moved();
            break;
        }
        case K::setProperty:
        case K::addKeyframe:
        case K::deleteKeyframe:
        case K::addPulse:
        case K::deletePulse: {
            std::string path;
            int depth = 0;
            Json* found = ids.find(tree, upper(op.layerID.toString()), path, depth);
            if (!found)
                throw PatchError::layerNotFound(op.layerID);
            Json& layer = *found;
            const std::string key = op.kind == K::setProperty               ? op.property
                : op.kind == K::addKeyframe || op.kind == K::deleteKeyframe ? "keyframes"
                                                                            : "pulses";
            if (op.kind == K::setProperty && !isLayerKey(op.property))
                refuse("unknown layer property \"" + op.property + "\"");
            countKeyIds(layer, key, change, -1);
            if (op.kind == K::setProperty) {
                layer[op.property] = op.value.json();
            } else if (op.kind == K::addKeyframe || op.kind == K::addPulse) {
                arrayAt(layer, key.c_str()).push_back(op.value.json());
            } else {
                Json& items = arrayAt(layer, key.c_str());
                const std::string wanted = upper(op.itemID.toString());
                Json kept = Json::array();
                for (Json& item : items) {
                    if (!(item.is_object() && idMatches(item, wanted)))
                        kept.push_back(std::move(item));
                }
                items = std::move(kept);
            }
            countKeyIds(layer, key, change, 1);
            if (key == "id" || key == "children")
                ids.moved();
            checkLayer(layer, path, depth, refuse);
            break;
        }
        }
        if (const std::optional<std::string> clash = ids.apply(change))
            refuse("the id " + *clash + " is already used in this scene");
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
