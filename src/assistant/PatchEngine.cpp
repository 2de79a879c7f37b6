#include "assistant/PatchEngine.h"

#include "model/Keyframe.h"
#include "model/Layer.h"
#include "model/Scene.h"
#include "model/TimedItems.h"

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

// The upper-case id of a layer or item object, if it has one.
std::optional<std::string> idOf(const Json& object)
{
    const auto id = object.find("id");
    if (id == object.end() || !id->is_string())
        return std::nullopt;
    return upper(id->get<std::string>());
}

void countItemIds(const Json& layer, const char* list, IdCounts& counts, int sign)
{
    auto items = layer.find(list);
    if (items == layer.end() || !items->is_array())
        return;
    for (const Json& item : *items) {
        if (!item.is_object())
            continue;
        if (auto id = idOf(item))
            counts[*id] += sign;
    }
}

void countIds(const Json& layers, IdCounts& counts, int sign);

// Every id one layer uses: its own, its keyframes', spans' and pulses', its children's at any depth.
void countLayerIds(const Json& layer, IdCounts& counts, int sign)
{
    if (!layer.is_object())
        return;
    if (auto id = idOf(layer))
        counts[*id] += sign;
    for (const char* list : {"keyframes", "spans", "pulses"})
        countItemIds(layer, list, counts, sign);
    if (auto children = layer.find("children"); children != layer.end())
        countIds(*children, counts, sign);
}

// Every id a list of layers uses (added with `sign`).
void countIds(const Json& layers, IdCounts& counts, int sign = 1)
{
    if (!layers.is_array())
        return;
    for (const Json& layer : layers)
        countLayerIds(layer, counts, sign);
}

// The ids that one key of a layer object holds (its own id, its items', its children's at any depth).
void countKeyIds(const Json& layer, const std::string& key, IdCounts& counts, int sign)
{
    if (key == "id") {
        if (auto id = idOf(layer))
            counts[*id] += sign;
    } else if (key == "keyframes" || key == "spans" || key == "pulses") {
        countItemIds(layer, key.c_str(), counts, sign);
    } else if (key == "children") {
        if (auto children = layer.find("children"); children != layer.end())
            countIds(*children, counts, sign);
    }
}

// Where each layer stands in the scene's tree: the indices down from "layers" through "children".
using LayerPath = std::vector<std::size_t>;

// How many of the first n places of a growing list are taken out (a Fenwick tree): a top-level
// layer deleted stays in the scene's list as a null until the batch ends, so that the places of
// the layers after it hold, and its live index is its place less the deleted ones before it.
class RemovedPlaces {
public:
    void reset(std::size_t size) { m_tree.assign(size, 0); }
    void append()
    {
        // The new place's node covers the places (n − lowbit(n), n], 1-based: all but itself are
        // already counted by prefix sums.
        const std::size_t n = m_tree.size() + 1;
        m_tree.push_back(before(n - 1) - before(n - (n & (~n + 1))));
    }
    void remove(std::size_t place)
    {
        for (std::size_t n = place + 1; n <= m_tree.size(); n += n & (~n + 1))
            ++m_tree[n - 1];
    }
    // Places taken out among the first `count`.
    std::size_t before(std::size_t count) const
    {
        std::size_t sum = 0;
        for (std::size_t n = count; n > 0; n -= n & (~n + 1))
            sum += m_tree[n - 1];
        return sum;
    }
    std::size_t removed() const { return before(m_tree.size()); }

private:
    std::vector<std::size_t> m_tree;
};

// The scene's ids, kept up to date operation by operation: how many owners each id has, and where
// the first layer (depth first, in order) of each id stands. Built from the scene once; each
// operation then costs what it touched.
class SceneIds {
public:
    explicit SceneIds(Json& tree) : m_tree(tree) { rebuild(); }

    // Every layer replaced (or moved): counted and indexed afresh.
    void rebuild()
    {
        compact();
        m_counts.clear();
        if (auto layers = m_tree.find("layers"); layers != m_tree.end())
            countIds(*layers, m_counts);
        indexLayers();
    }

    const IdCounts& counts() const { return m_counts; }

    // How many owners `id` (upper case) has.
    int owners(const std::string& id) const
    {
        const auto it = m_counts.find(id);
        return it == m_counts.end() ? 0 : it->second;
    }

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

    // The first layer with that id (upper case), or null; `path` and `depth` say where it stands.
    Json* find(const std::string& id, std::string& path, int& depth, LayerPath* at = nullptr)
    {
        const auto it = m_layers.find(id);
        if (it == m_layers.end())
            return nullptr;
        const LayerPath& places = it->second;
        Json* node = &m_tree["layers"];
        path = childPath("/layers", places[0] - m_removed.before(places[0]));
        node = &(*node)[places[0]];
        for (std::size_t k = 1; k < places.size(); ++k) {
            node = &(*node)["children"][places[k]];
            path = childPath(childPath(path, "children"), places[k]);
        }
        depth = int(places.size()) - 1;
        if (at)
            *at = places;
        return node;
    }

    // The top-level list's live path of the next layer appended.
    std::string nextTopPath()
    {
        const Json& layers = arrayAt(m_tree, "layers");
        return childPath("/layers", layers.size() - m_removed.removed());
    }

    // Appends a layer at the top level.
    void append(const Json& layer, IdCounts& change)
    {
        Json& layers = arrayAt(m_tree, "layers");
        layers.push_back(layer);
        m_removed.append();
        countLayerIds(layers.back(), change, 1);
        indexLayer(layers.back(), LayerPath{layers.size() - 1});
    }

    // Deletes the layer of that id (upper case) with everything in it; false when there is none.
    bool remove(const std::string& id, IdCounts& change)
    {
        if (owners(id) > 1) {
            // Ids repeated in the scene as it came: every layer of the id goes, the slow way.
            compact();
            std::vector<Json> removed;
            removeLayers(arrayAt(m_tree, "layers"), id, removed);
            for (const Json& layer : removed)
                countLayerIds(layer, change, -1);
            indexLayers();
            return true;
        }
        std::string path;
        int depth = 0;
        LayerPath at;
        Json* layer = find(id, path, depth, &at);
        if (!layer)
            return false;
        countLayerIds(*layer, change, -1);
        unindexLayer(*layer, at);
        if (at.size() == 1) {
            *layer = nullptr; // taken out of the list at the end of the batch
            m_removed.remove(at[0]);
            return true;
        }
        // Inside a group: out of its children now, the later siblings' places moved up.
        const std::size_t place = at.back();
        at.pop_back();
        Json* parent = &m_tree["layers"][at[0]];
        for (std::size_t k = 1; k < at.size(); ++k)
            parent = &(*parent)["children"][at[k]];
        Json& siblings = (*parent)["children"];
        at.push_back(place);
        for (std::size_t i = place + 1; i < siblings.size(); ++i) {
            at.back() = i;
            unindexLayer(siblings[i], at);
        }
        siblings.erase(place);
        for (std::size_t i = place; i < siblings.size(); ++i) {
            at.back() = i;
            indexLayer(siblings[i], at);
        }
        return true;
    }

    // A layer's id changes from `before` (upper case, when it had one) to its current one.
    void renamed(const std::optional<std::string>& before, const Json& layer, const LayerPath& at)
    {
        if (before)
            if (auto it = m_layers.find(*before); it != m_layers.end() && it->second == at)
                m_layers.erase(it);
        if (auto now = idOf(layer))
            m_layers.try_emplace(*now, at);
    }

    // A layer's children are about to be replaced (`before` true) or have been (false).
    void childrenReplaced(const Json& layer, const LayerPath& at, bool before)
    {
        const auto children = layer.find("children");
        if (children == layer.end() || !children->is_array())
            return;
        LayerPath child = at;
        child.push_back(0);
        for (std::size_t i = 0; i < children->size(); ++i) {
            child.back() = i;
            if (before)
                unindexLayer((*children)[i], child);
            else
                indexLayer((*children)[i], child);
        }
    }

    // Takes the deleted top-level layers out of the list, for good.
    void compact()
    {
        if (m_removed.removed() > 0) {
            Json& layers = m_tree["layers"];
            Json kept = Json::array();
            for (Json& layer : layers)
                if (!layer.is_null())
                    kept.push_back(std::move(layer));
            layers = std::move(kept);
        }
        const auto layers = m_tree.find("layers");
        m_removed.reset(layers != m_tree.end() && layers->is_array() ? layers->size() : 0);
    }

private:
    void indexLayers()
    {
        m_layers.clear();
        auto layers = m_tree.find("layers");
        if (layers == m_tree.end() || !layers->is_array())
            return;
        for (std::size_t i = 0; i < layers->size(); ++i)
            indexLayer((*layers)[i], LayerPath{i});
    }

    // Calls `visit(layer, path)` for a layer standing at `at` and for each of its children at any
    // depth, depth first.
    template <typename Visit>
    static void walkLayer(const Json& layer, const LayerPath& at, const Visit& visit)
    {
        if (!layer.is_object())
            return;
        visit(layer, at);
        auto children = layer.find("children");
        if (children == layer.end() || !children->is_array())
            return;
        LayerPath child = at;
        child.push_back(0);
        for (std::size_t i = 0; i < children->size(); ++i) {
            child.back() = i;
            walkLayer((*children)[i], child, visit);
        }
    }

    // Indexes a layer and its children at `at`.
    void indexLayer(const Json& layer, const LayerPath& at)
    {
        walkLayer(layer, at, [this](const Json& each, const LayerPath& path) {
            if (auto id = idOf(each))
                m_layers.try_emplace(*id, path);
        });
    }

    // Forgets a layer and its children indexed at `at` (an id another layer holds stays with it).
    void unindexLayer(const Json& layer, const LayerPath& at)
    {
        walkLayer(layer, at, [this](const Json& each, const LayerPath& path) {
            if (auto id = idOf(each))
                if (auto it = m_layers.find(*id); it != m_layers.end() && it->second == path)
                    m_layers.erase(it);
        });
    }

    Json& m_tree;
    IdCounts m_counts;
    std::unordered_map<std::string, LayerPath> m_layers;
    RemovedPlaces m_removed;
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

// Reads one keyframe or pulse added to a layer the way the layer's reader reads its list.
template <class Item>
void checkItem(const Json& item, const std::string& path, const BatchRefusal& refuse)
{
    DecodeReport report;
    try {
        Item::fromJson(item, report, path);
    } catch (const DecodeError& e) {
        refuse(path + ": dropped: " + e.what());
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
                ids.rebuild();
                for (const auto& [id, count] : ids.counts()) {
                    const auto was = before.find(id);
                    if (count > 1 && (was == before.end() || was->second < count))
                        refuse("the id " + id + " is already used in this scene");
                }
            }
            break;
        }
        case K::addLayer:
            checkLayer(op.value.json(), ids.nextTopPath(), 0, refuse);
            ids.append(op.value.json(), change);
            break;
        case K::deleteLayer:
            if (!ids.remove(upper(op.layerID.toString()), change))
                throw PatchError::layerNotFound(op.layerID);
            break;
        case K::setProperty:
        case K::addKeyframe:
        case K::deleteKeyframe:
        case K::addPulse:
        case K::deletePulse: {
            std::string path;
            int depth = 0;
            LayerPath at;
            Json* found = ids.find(upper(op.layerID.toString()), path, depth, &at);
            if (!found)
                throw PatchError::layerNotFound(op.layerID);
            Json& layer = *found;
            if (op.kind == K::setProperty) {
                if (!isLayerKey(op.property))
                    refuse("unknown layer property \"" + op.property + "\"");
                const std::optional<std::string> idBefore = idOf(layer);
                countKeyIds(layer, op.property, change, -1);
                if (op.property == "children")
                    ids.childrenReplaced(layer, at, true);
                layer[op.property] = op.value.json();
                countKeyIds(layer, op.property, change, 1);
                checkLayer(layer, path, depth, refuse);
                if (op.property == "id")
                    ids.renamed(idBefore, layer, at);
                else if (op.property == "children")
                    ids.childrenReplaced(layer, at, false);
                break;
            }
            // A keyframe or pulse added or taken out: only that item is read and counted.
            const bool keyframe = op.kind == K::addKeyframe || op.kind == K::deleteKeyframe;
            const char* key = keyframe ? "keyframes" : "pulses";
            Json& items = arrayAt(layer, key);
            if (op.kind == K::addKeyframe || op.kind == K::addPulse) {
                const std::string itemPath = childPath(childPath(path, key), items.size());
                if (keyframe)
                    checkItem<Keyframe>(op.value.json(), itemPath, refuse);
                else
                    checkItem<Pulse>(op.value.json(), itemPath, refuse);
                items.push_back(op.value.json());
                if (auto id = idOf(items.back()))
                    change[*id] += 1;
            } else {
                const std::string wanted = upper(op.itemID.toString());
                const auto gone = std::remove_if(items.begin(), items.end(), [&](const Json& item) {
                    return item.is_object() && idMatches(item, wanted);
                });
                change[wanted] -= int(items.end() - gone);
                items.erase(gone, items.end());
            }
            break;
        }
        }
        if (const std::optional<std::string> clash = ids.apply(change))
            refuse("the id " + *clash + " is already used in this scene");
    }
    ids.compact();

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
