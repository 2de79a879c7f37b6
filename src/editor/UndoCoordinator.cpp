#include "editor/UndoCoordinator.h"

#include "core/FreeAside.h"
#include "model/DocumentFile.h"
#include "model/Interpolation.h"
#include "model/SceneOutline.h"
#include "model/Threads.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUndoCommand>

#include <algorithm>
#include <atomic>
#include <functional>
#include <unordered_set>
#include <variant>
#include <vector>

namespace knt {

namespace {
std::uint64_t g_nextSerial = 1; // main thread only
} // namespace

using Entry = UndoCoordinator::Entry;

// One undo step: the snapshots registered in one event-loop turn, oldest first. Undo and redo
// both swap each snapshot with the current state of its scene (or of the scene list), so the two
// alternate without end.
class SceneSnapshotCommand final : public QUndoCommand {
public:
    SceneSnapshotCommand(const std::shared_ptr<UndoCoordinator::Access>& access, Entry first, const QString& title)
        : m_access(access), m_serial(g_nextSerial++)
    {
        setText(title);
        m_bytes = entryBytes(first);
        m_snapshots.push_back(std::move(first));
    }

    // A step that holds many layers is let go on a worker thread: a new edit drops the steps that
    // were undone before it, and freeing their layers should not hold the edit up.
    ~SceneSnapshotCommand() override
    {
        constexpr std::size_t kFreeAsideFrom = 2048;
        std::size_t layers = 0;
        for (const Entry& entry : m_snapshots) {
            if (const auto* scene = std::get_if<UndoCoordinator::StoredScene>(&entry))
                layers += scene->layers.size();
            else
                for (const auto& missing : std::get<UndoCoordinator::StoredSceneList>(entry).missingElsewhere)
                    layers += missing.layers.size();
        }
        if (layers < kFreeAsideFrom || !QCoreApplication::instance())
            return;
        freeAside(std::move(m_snapshots));
    }

    std::uint64_t serial() const { return m_serial; }
    std::uint64_t bytes() const { return m_bytes; }

    void append(Entry entry, const QString& title)
    {
        m_bytes += entryBytes(entry);
        m_snapshots.push_back(std::move(entry));
        setText(title);
    }

    // Hands the snapshots over to a new step (the history is made again without its oldest steps).
    std::vector<Entry> takeSnapshots() { return std::move(m_snapshots); }

    static std::uint64_t entryBytes(const Entry& entry)
    {
        if (const auto* scene = std::get_if<UndoCoordinator::StoredScene>(&entry))
            return scene->copiedBytes;
        std::uint64_t bytes = 0;
        for (const auto& missing : std::get<UndoCoordinator::StoredSceneList>(entry).missingElsewhere)
            bytes += missing.copiedBytes;
        return bytes;
    }

    void undo() override
    {
        for (auto it = m_snapshots.rbegin(); it != m_snapshots.rend(); ++it) {
            swapEntry(*it);
        }
    }

    void redo() override
    {
        if (m_firstRedo) {
            m_firstRedo = false; // push() runs redo; the edit is already in the document
            return;
        }
        for (Entry& snapshot : m_snapshots) {
            swapEntry(snapshot);
        }
    }

private:
    void swapEntry(Entry& entry)
    {
        if (auto* scene = std::get_if<UndoCoordinator::StoredScene>(&entry))
            swap(*scene);
        else
            swapList(std::get<UndoCoordinator::StoredSceneList>(entry));
    }

    // Puts back the order and the missing scenes of `list`; the scenes both sides hold keep their
    // current content. `list` becomes the side it replaced.
    void swapList(UndoCoordinator::StoredSceneList& list)
    {
        const std::shared_ptr<UndoCoordinator::Access> access = m_access.lock();
        TweenDocument* doc = access && access->document ? access->document() : nullptr;
        if (!doc) {
            return;
        }
        const std::size_t currentIndex = doc->clampedActiveIndex();
        const std::optional<Uuid> currentActive =
            doc->scenes.empty() ? std::nullopt : std::optional<Uuid>(doc->scenes[currentIndex].id);

        UndoCoordinator::StoredSceneList other;
        other.active = currentActive;
        other.activeIndex = static_cast<std::int64_t>(currentIndex);
        other.order.reserve(doc->scenes.size());
        std::unordered_map<Uuid, TweenScene*> current;
        for (TweenScene& scene : doc->scenes) {
            other.order.push_back(scene.id);
            current.emplace(scene.id, &scene);
        }
        std::unordered_set<Uuid> wanted(list.order.begin(), list.order.end());
        std::unordered_map<Uuid, const UndoCoordinator::StoredScene*> missing;
        for (const auto& stored : list.missingElsewhere)
            missing.emplace(stored.header.id, &stored);

        std::vector<TweenScene> next;
        next.reserve(list.order.size());
        for (const Uuid& id : list.order) {
            if (auto it = current.find(id); it != current.end())
                next.push_back(std::move(*it->second));
            else if (auto m = missing.find(id); m != missing.end())
                next.push_back(m->second->expanded());
        }
        for (TweenScene& scene : doc->scenes) {
            if (!wanted.count(scene.id))
                other.missingElsewhere.push_back(access->store(scene));
        }
        if (next.empty()) {
            return; // never leave a document without scenes
        }

        // The active scene: the one this side had, when the user is still on the scene the other
        // side left active (or that scene goes away); otherwise the user's choice stays.
        auto indexOf = [&](const std::optional<Uuid>& id) -> std::optional<std::int64_t> {
            if (!id)
                return std::nullopt;
            for (std::size_t i = 0; i < next.size(); ++i)
                if (next[i].id == *id)
                    return static_cast<std::int64_t>(i);
            return std::nullopt;
        };
        std::optional<std::int64_t> active = indexOf(currentActive);
        if (!active || currentActive == list.otherActive) {
            if (auto own = indexOf(list.active))
                active = own;
        }
        if (!active)
            active = std::clamp<std::int64_t>(list.activeIndex, 0, static_cast<std::int64_t>(next.size()) - 1);

        doc->scenes = std::move(next);
        doc->activeSceneIndex = *active;
        other.otherActive = doc->scenes[static_cast<std::size_t>(*active)].id;
        const bool activeChanged = other.otherActive != currentActive;
        list = std::move(other);
        Interpolation::invalidate();
        if (access->listChanged)
            access->listChanged(activeChanged);
    }

    void swap(UndoCoordinator::StoredScene& snapshot)
    {
        const std::shared_ptr<UndoCoordinator::Access> access = m_access.lock();
        if (!access) {
            return;
        }
        if (access->bound) {
            // The bound document: the scene is swapped in place, its changed layers moved.
            access->swapInPlace(snapshot);
            return;
        }
        const Uuid id = snapshot.header.id;
        std::optional<TweenScene> current = access->read ? access->read(id) : std::nullopt;
        if (!current) {
            return; // the scene is gone; keep the snapshot
        }
        UndoCoordinator::StoredScene replaced = access->store(*current);
        replaced.header.id = id; // the step stays with its own scene
        if (access->write) {
            access->write(snapshot.expanded());
        }
        snapshot = std::move(replaced);
    }

    std::weak_ptr<UndoCoordinator::Access> m_access;
    std::vector<Entry> m_snapshots;
    std::uint64_t m_serial;
    std::uint64_t m_bytes = 0;
    bool m_firstRedo = true;
};

namespace {

using SharedLayer = std::shared_ptr<const Layer>;

// What the system allocator takes for a block of `bytes`: a header and a rounding to 16 bytes,
// 32 at least.
std::uint64_t heapBlock(std::size_t bytes)
{
    return bytes == 0 ? 0 : std::max<std::uint64_t>(32, (std::uint64_t(bytes) + 8 + 15) & ~std::uint64_t(15));
}

template <class T>
std::uint64_t vectorBlock(const std::vector<T>& v)
{
    return heapBlock(v.capacity() * sizeof(T));
}

std::uint64_t stringBlock(const std::string& s)
{
    return s.capacity() > std::string().capacity() ? heapBlock(s.capacity() + 1) : 0;
}

// What a copy of a layer takes on the heap besides the Layer itself, its children with theirs
// (embedded image bytes are shared, not copied).
std::uint64_t layerHeapBytes(const Layer& layer)
{
    std::uint64_t bytes = stringBlock(layer.name) + stringBlock(layer.text) + stringBlock(layer.fontName) +
        stringBlock(layer.videoURL) + vectorBlock(layer.keyframes) + vectorBlock(layer.spans) +
        vectorBlock(layer.pulses) + vectorBlock(layer.path) + vectorBlock(layer.linePoints) +
        vectorBlock(layer.children);
    for (const Keyframe& k : layer.keyframes)
        if (const auto* text = std::get_if<std::string>(&k.value.value))
            bytes += stringBlock(*text);
    for (const TimeSpan& span : layer.spans)
        bytes += vectorBlock(span.effects) + vectorBlock(span.cursorBlinkRanges);
    // A set's node: three links and a colour beside the element.
    const std::uint64_t effectNode = heapBlock(4 * sizeof(void*) + sizeof(PulseEffect));
    for (const Pulse& pulse : layer.pulses)
        bytes += pulse.effects.size() * effectNode;
    for (const Layer& child : layer.children)
        bytes += layerHeapBytes(child);
    return bytes;
}

// About what a copy of a layer takes in memory, as stored by a step (in a block of layers).
std::uint64_t layerFootprint(const Layer& layer)
{
    return sizeof(Layer) + layerHeapBytes(layer);
}

// For each layer of `layers`, the layer of `stored` that holds the same content, or nullptr. Layers
// keep their order through most edits, so each is looked for right after the one found before it
// (a few places further covers layers added or removed in between); only when many are not found
// that way are the stored layers indexed by id. A layer not found is merely copied again, so the
// search may miss without harm.
// Runs `work(from, to)` over [0, count) in slices on several threads once the count is large (each
// layer of a long list is compared or copied on its own).
void forSlices(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work)
{
    constexpr std::size_t kParallelFrom = 8192;
    const std::size_t threads = count < kParallelFrom ? 1 : sliceThreads();
    if (threads <= 1) {
        work(0, count);
        return;
    }
    const std::size_t per = (count + threads - 1) / threads;
    runOnThreads(threads, [&](std::size_t k) { work(std::min(k * per, count), std::min((k + 1) * per, count)); });
}

// Fills `out[i]` for i in [from, to): the shared layer `same[i]` where there is one, else `make(i)`
// (the layer to store) in shared storage. The new layers go into blocks of a few hundred, each layer's
// pointer sharing its block, instead of one allocation per layer: on a list of hundreds of thousands
// the threads otherwise queue for the system to grow their heaps, one small block at a time.
constexpr std::size_t kLayersPerBlock = 256;

// What one block of stored layers takes beside its layers: the shared block with its list, and the
// rounding of the list's storage.
std::uint64_t blockOverhead()
{
    return heapBlock(sizeof(std::vector<Layer>) + 2 * sizeof(long)) + 16;
}

template <class Make>
void storeLayers(std::vector<SharedLayer>& out, const std::vector<const SharedLayer*>& same, std::size_t from,
                 std::size_t to, Make&& make)
{
    constexpr std::size_t kBlock = kLayersPerBlock;
    std::shared_ptr<std::vector<Layer>> block;
    for (std::size_t i = from; i < to; ++i) {
        if (same[i]) {
            out[i] = *same[i];
            continue;
        }
        if (!block || block->size() == block->capacity()) {
            std::size_t fresh = 0;
            for (std::size_t k = i; k < to && fresh < kBlock; ++k)
                fresh += same[k] ? 0 : 1;
            block = std::make_shared<std::vector<Layer>>();
            block->reserve(fresh); // never grows past: the pointers into it stay valid
        }
        block->push_back(make(i));
        out[i] = SharedLayer(block, &block->back());
    }
}

std::vector<const SharedLayer*> matchStored(const std::vector<Layer>& layers, const std::vector<SharedLayer>& stored)
{
    constexpr std::size_t kLookAhead = 4;
    constexpr std::size_t kMissesBeforeIndex = 32;
    std::vector<const SharedLayer*> out(layers.size(), nullptr);
    std::unordered_map<Uuid, std::size_t> byId;
    bool indexed = false;
    std::size_t misses = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Layer& layer = layers[i];
        std::optional<std::size_t> at;
        for (std::size_t k = next; k < std::min(stored.size(), next + kLookAhead); ++k) {
            if (stored[k]->id == layer.id) {
                at = k;
                break;
            }
        }
        if (!at) {
            // (Layers past the end of the stored ones are mostly new: they do not count.)
            if (!indexed && next < stored.size() && ++misses > kMissesBeforeIndex) {
                byId.reserve(stored.size());
                for (std::size_t k = 0; k < stored.size(); ++k)
                    byId.emplace(stored[k]->id, k);
                indexed = true;
            }
            if (indexed) {
                if (auto it = byId.find(layer.id); it != byId.end())
                    at = it->second;
            }
        }
        if (!at)
            continue;
        next = *at + 1;
        out[i] = &stored[*at];
    }
    // Found by id; the same only when equal in every field.
    forSlices(layers.size(), [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (out[i] && !(**out[i] == layers[i]))
                out[i] = nullptr;
    });
    return out;
}

} // namespace

bool UndoCoordinator::Access::holdsRecent(const Uuid& id) const
{
    const std::uint64_t now = version ? version() : 0;
    if (now == 0)
        return false;
    const auto it = recentVersion.find(id);
    return it != recentVersion.end() && it->second == now;
}

UndoCoordinator::StoredScene UndoCoordinator::Access::store(const TweenScene& scene)
{
    StoredScene out;
    out.header = sceneWithoutLayers(scene);
    SharedLayerList& previous = recent[scene.id];
    // The document's own scene, unchanged since the history stored it last: its layers are the
    // stored ones, with nothing to compare.
    TweenDocument* doc = document ? document() : nullptr;
    const bool own = doc && doc->findScene(scene.id) == &scene;
    if (own && holdsRecent(scene.id) && previous.size() == scene.layers.size()) {
        out.layers = previous;
        return out;
    }
    const std::vector<const SharedLayer*> same = matchStored(scene.layers, previous.items());
    std::vector<SharedLayer> list;
    reserveLarge(list, scene.layers.size());
    list.resize(scene.layers.size());
    std::atomic<std::uint64_t> copied{0};
    forSlices(scene.layers.size(), [&](std::size_t from, std::size_t to) {
        storeLayers(list, same, from, to, [&](std::size_t i) { return scene.layers[i]; });
        std::uint64_t bytes = 0;
        std::size_t layers = 0;
        for (std::size_t i = from; i < to; ++i)
            if (!same[i]) {
                bytes += layerFootprint(scene.layers[i]);
                ++layers;
            }
        if (layers > 0)
            bytes += ((layers + kLayersPerBlock - 1) / kLayersPerBlock) * blockOverhead();
        copied += bytes;
    });
    // The step's own list holds a pointer for every layer, copied or shared.
    const std::uint64_t listBytes = vectorBlock(list);
    out.layers = SharedLayerList(std::move(list));
    out.copiedBytes = copied.load() + listBytes + sizeof(TweenScene);
    previous = out.layers;
    const std::uint64_t now = version ? version() : 0;
    if (own && now != 0)
        recentVersion[scene.id] = now;
    else
        recentVersion.erase(scene.id); // a scene as it was, not as the document holds it
    return out;
}

bool UndoCoordinator::Access::swapInPlace(StoredScene& snapshot)
{
    TweenDocument* doc = document ? document() : nullptr;
    const Uuid id = snapshot.header.id;
    TweenScene* current = doc ? doc->findScene(id) : nullptr;
    if (!current)
        return false;
    std::vector<Layer>& layers = current->layers;
    SharedLayerList& previous = recent[id];
    const SharedLayerList compared = previous; // `same` points into it
    std::vector<const SharedLayer*> same;
    if (holdsRecent(id) && compared.size() == layers.size()) {
        same.resize(layers.size());
        for (std::size_t i = 0; i < layers.size(); ++i)
            same[i] = &compared[i];
    } else {
        same = matchStored(layers, compared.items());
    }
    recentVersion.erase(id);

    // What the step will hold instead: unchanged layers shared, changed ones moved out of the scene.
    StoredScene replaced;
    replaced.header = sceneWithoutLayers(*current);
    std::vector<SharedLayer> replacedList;
    reserveLarge(replacedList, layers.size());
    replacedList.resize(layers.size());
    forSlices(layers.size(), [&](std::size_t from, std::size_t to) {
        storeLayers(replacedList, same, from, to, [&](std::size_t i) { return std::move(layers[i]); });
    });
    replaced.layers = SharedLayerList(std::move(replacedList));

    // The restored layers, written over the scene's own list: a layer the scene already holds as the
    // step holds it stays where it is (or moves along, when layers were added or removed before
    // it); the others are copied from the step.
    const std::vector<SharedLayer>& wanted = snapshot.layers.items();
    const auto holds = [&](std::size_t i, std::size_t k) { return same[i] && same[i]->get() == wanted[k].get(); };
    const std::size_t nc = layers.size();
    const std::size_t ns = wanted.size();
    std::size_t front = 0;
    while (front < nc && front < ns && holds(front, front))
        ++front;
    std::size_t back = 0;
    while (back < nc - front && back < ns - front && holds(nc - 1 - back, ns - 1 - back))
        ++back;
    const std::size_t midCurrent = nc - front - back;
    const std::size_t midWanted = ns - front - back;
    if (midCurrent == midWanted) {
        forSlices(midCurrent, [&](std::size_t from, std::size_t to) {
            for (std::size_t i = front + from; i < front + to; ++i) {
                if (!holds(i, i))
                    layers[i] = *wanted[i];
            }
        });
    } else {
        constexpr std::size_t kLookAhead = 4;
        std::vector<Layer> middle;
        middle.reserve(midWanted);
        std::size_t from = front;
        const std::size_t fromEnd = front + midCurrent;
        for (std::size_t k = front; k < front + midWanted; ++k) {
            std::optional<std::size_t> at;
            for (std::size_t i = from; i < std::min(fromEnd, from + kLookAhead); ++i) {
                if (holds(i, k)) {
                    at = i;
                    break;
                }
            }
            if (at) {
                middle.push_back(std::move(layers[*at]));
                from = *at + 1;
            } else {
                middle.push_back(*wanted[k]);
            }
        }
        const auto at = layers.begin() + std::ptrdiff_t(front);
        layers.erase(at, at + std::ptrdiff_t(midCurrent));
        layers.insert(layers.begin() + std::ptrdiff_t(front), std::make_move_iterator(middle.begin()),
                      std::make_move_iterator(middle.end()));
    }
    // The scene now holds what the step held: that is what the next edit is compared with.
    previous = snapshot.layers;

    std::vector<Layer> restored = std::move(layers);
    *current = std::move(snapshot.header);
    current->layers = std::move(restored);
    snapshot = std::move(replaced);
    Interpolation::invalidate();
    restoring = id;
    if (changed)
        changed(id);
    restoring.reset();
    return true;
}

TweenScene UndoCoordinator::StoredScene::expanded() const
{
    TweenScene scene = header;
    scene.layers.reserve(layers.size());
    for (const auto& layer : layers)
        scene.layers.push_back(*layer);
    return scene;
}

UndoCoordinator::UndoCoordinator()
    : m_access(std::make_shared<Access>(Access{
          [](const Uuid&) { return std::optional<TweenScene>(TweenScene{}); },
          [](const TweenScene&) {},
      }))
{ }

UndoCoordinator::~UndoCoordinator() = default;

void UndoCoordinator::setRead(ReadScene read)
{
    m_access->read = std::move(read);
    m_access->peek = nullptr;
    m_access->bound = false;
}

void UndoCoordinator::setWrite(WriteScene write)
{
    m_access->write = std::move(write);
    m_access->bound = false;
}

void UndoCoordinator::setContentVersion(std::function<std::uint64_t()> version)
{
    m_access->version = std::move(version);
    m_access->recentVersion.clear();
}

const SharedLayerList* UndoCoordinator::heldLayers(const TweenScene& scene) const
{
    const Access& access = *m_access;
    TweenDocument* doc = access.document ? access.document() : nullptr;
    if (!doc || doc->findScene(scene.id) != &scene || !access.holdsRecent(scene.id))
        return nullptr;
    const auto it = access.recent.find(scene.id);
    if (it == access.recent.end() || it->second.size() != scene.layers.size())
        return nullptr;
    return &it->second;
}

void UndoCoordinator::versionRaised()
{
    Access& access = *m_access;
    if (!access.restoring)
        return;
    // Only the first rise after the restore: a later one may come from a write made in reaction.
    const Uuid id = *access.restoring;
    access.restoring.reset();
    const std::uint64_t now = access.version ? access.version() : 0;
    if (now != 0)
        access.recentVersion[id] = now;
}

void UndoCoordinator::keepBaseline(const TweenDocument& document)
{
    m_access->recent.clear();
    m_access->recentVersion.clear();
    for (const TweenScene& scene : document.scenes)
        m_access->store(scene);
}

void UndoCoordinator::bindDocument(std::function<TweenDocument*()> document,
                                   std::function<void(const Uuid& sceneId)> changed,
                                   std::function<void(bool activeSceneChanged)> listChanged)
{
    m_access->document = document;
    m_access->listChanged = std::move(listChanged);
    m_access->changed = changed;
    m_access->bound = true;
    m_access->read = [document](const Uuid& sceneId) -> std::optional<TweenScene> {
        TweenDocument* doc = document ? document() : nullptr;
        if (!doc) {
            return std::nullopt;
        }
        if (const TweenScene* scene = doc->findScene(sceneId)) {
            return *scene;
        }
        return std::nullopt;
    };
    m_access->peek = [document](const Uuid& sceneId) -> const TweenScene* {
        TweenDocument* doc = document ? document() : nullptr;
        return doc ? doc->findScene(sceneId) : nullptr;
    };
    m_access->write = [document, changed](TweenScene scene) {
        TweenDocument* doc = document ? document() : nullptr;
        if (!doc) {
            return;
        }
        TweenScene* target = doc->findScene(scene.id);
        if (!target) {
            return;
        }
        const Uuid id = scene.id;
        *target = std::move(scene);
        Interpolation::invalidate();
        if (changed) {
            changed(id);
        }
    };
}

QString UndoCoordinator::stepTitle(const QString& actionName)
{
    const QString trimmed = actionName.trimmed();
    const QString name = trimmed.isEmpty() ? QStringLiteral("Edit") : trimmed;
    const QByteArray utf8 = name.toUtf8();
    return QCoreApplication::translate("UndoCoordinator", utf8.constData());
}

void UndoCoordinator::registerStep(QUndoStack* stack, const TweenScene& before, const std::string& actionName)
{
    registerStep(stack, before, QString::fromStdString(actionName));
}

UndoCoordinator::StoredScene UndoCoordinator::snapshot(const TweenScene& scene)
{
    return m_access->store(scene);
}

void UndoCoordinator::registerStep(QUndoStack* stack, const TweenScene& before, const QString& actionName)
{
    if (!stack || !m_enabled) {
        return;
    }
    push(stack, Entry(m_access->store(before)), actionName);
}

void UndoCoordinator::registerSceneListStep(QUndoStack* stack, const std::vector<TweenScene>& beforeScenes,
                                            std::int64_t beforeActiveIndex, const QString& actionName)
{
    if (!stack || !m_enabled || !m_access->document) {
        return;
    }
    const TweenDocument* doc = m_access->document();
    if (!doc) {
        return;
    }
    StoredSceneList list;
    std::unordered_set<Uuid> now;
    for (const TweenScene& scene : doc->scenes)
        now.insert(scene.id);
    list.order.reserve(beforeScenes.size());
    for (const TweenScene& scene : beforeScenes) {
        list.order.push_back(scene.id);
        if (!now.count(scene.id))
            list.missingElsewhere.push_back(m_access->store(scene));
    }
    if (!beforeScenes.empty()) {
        const std::size_t i = beforeActiveIndex < 0
            ? 0
            : std::min<std::size_t>(static_cast<std::size_t>(beforeActiveIndex), beforeScenes.size() - 1);
        list.active = beforeScenes[i].id;
        list.activeIndex = static_cast<std::int64_t>(i);
    }
    if (!doc->scenes.empty())
        list.otherActive = doc->scenes[doc->clampedActiveIndex()].id;
    push(stack, Entry(std::move(list)), actionName);
}

void UndoCoordinator::registerStep(QUndoStack* stack, StoredScene before, const QString& actionName)
{
    if (!stack || !m_enabled) {
        return;
    }
    push(stack, Entry(std::move(before)), actionName);
}

void UndoCoordinator::push(QUndoStack* stack, Entry entry, const QString& actionName)
{
    const QString title = stepTitle(actionName);

    // Join the group of this event-loop turn while it is still the newest step of the same stack
    // and nothing has been undone since.
    if (m_openCommand && m_openStack == stack && stack->count() > 0 && stack->index() == stack->count()) {
        const auto* top = dynamic_cast<const SceneSnapshotCommand*>(stack->command(stack->count() - 1));
        if (top && top == m_openCommand && top->serial() == m_openSerial) {
            const_cast<SceneSnapshotCommand*>(top)->append(std::move(entry), title);
            // Menus built with createUndoAction() follow this signal.
            Q_EMIT stack->undoTextChanged(title);
            return;
        }
    }

    auto* command = new SceneSnapshotCommand(m_access, std::move(entry), title);
    m_openCommand = command;
    m_openSerial = command->serial();
    m_openStack = stack;
    stack->push(command);
    keepWithinBudget(stack);
    // The group ends with this turn of the event loop.
    const std::uint64_t serial = m_openSerial;
    QTimer::singleShot(0, &m_context, [this, serial] {
        if (m_openSerial == serial) {
            closeGroup();
        }
    });
}

std::uint64_t UndoCoordinator::historyBytes(const QUndoStack& stack)
{
    std::uint64_t total = 0;
    for (int i = 0; i < stack.count(); ++i) {
        if (const auto* step = dynamic_cast<const SceneSnapshotCommand*>(stack.command(i)))
            total += step->bytes();
    }
    return total;
}

void UndoCoordinator::keepWithinBudget(QUndoStack* stack)
{
    // Only right after a push: nothing is undone then, so every step is on the undo side.
    if (stack->index() != stack->count() || historyBytes(*stack) <= m_budget)
        return;
    int keep = 0;
    std::uint64_t total = 0;
    for (int i = stack->count() - 1; i >= 0; --i) {
        const auto* step = dynamic_cast<const SceneSnapshotCommand*>(stack->command(i));
        const std::uint64_t bytes = step ? step->bytes() : 0;
        if (!step || (keep > 0 && total + bytes > m_budget))
            break;
        total += bytes;
        ++keep;
    }
    // QUndoStack drops only its newest steps: the kept ones go into new steps of a cleared stack.
    struct Kept {
        std::vector<Entry> snapshots;
        QString title;
    };
    std::vector<Kept> kept;
    for (int i = stack->count() - keep; i < stack->count(); ++i) {
        auto* step = const_cast<SceneSnapshotCommand*>(dynamic_cast<const SceneSnapshotCommand*>(stack->command(i)));
        kept.push_back({step->takeSnapshots(), step->text()});
    }
    stack->clear();
    for (Kept& step : kept) {
        auto* command = new SceneSnapshotCommand(m_access, std::move(step.snapshots.front()), step.title);
        for (std::size_t k = 1; k < step.snapshots.size(); ++k)
            command->append(std::move(step.snapshots[k]), step.title);
        stack->push(command); // its first redo does nothing: the document already holds it
        m_openCommand = command;
        m_openSerial = command->serial();
        m_openStack = stack;
    }
}

void UndoCoordinator::closeGroup()
{
    m_openCommand = nullptr;
    m_openSerial = 0;
    m_openStack = nullptr;
}

void UndoCoordinator::setRegistrationEnabled(bool enabled)
{
    m_enabled = enabled;
}

} // namespace knt
