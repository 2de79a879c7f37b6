#pragma once

// Whole-scene undo: before an edit the editor copies the scene; after it, it registers the copy
// as one step. Undo puts the copy back and keeps the scene it replaced for redo, and so on.

#include "model/Document.h"
#include "model/DocumentFile.h"
#include "model/Scene.h"
#include "model/Uuid.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace knt {

class SceneSnapshotCommand;

// A scene's layers as the undo history keeps them: each layer shared and immutable, and the list
// itself shared too (never changed once made), so a step, the scene kept for the next comparison
// and a snapshot of an unchanged scene hold one list between them, however many layers it has.
class SharedLayerList {
public:
    using Item = std::shared_ptr<const Layer>;
    SharedLayerList() = default;
    explicit SharedLayerList(std::vector<Item> items)
        : m_items(std::make_shared<const std::vector<Item>>(std::move(items)))
    { }
    const std::vector<Item>& items() const { return m_items ? *m_items : none(); }
    operator const std::vector<Item>&() const { return items(); }
    std::size_t size() const { return items().size(); }
    bool empty() const { return items().empty(); }
    const Item& operator[](std::size_t i) const { return items()[i]; }
    auto begin() const { return items().begin(); }
    auto end() const { return items().end(); }
    // The same list (not merely equal items).
    bool sameList(const SharedLayerList& other) const { return m_items == other.m_items; }

private:
    static const std::vector<Item>& none()
    {
        static const std::vector<Item> nothing;
        return nothing;
    }
    std::shared_ptr<const std::vector<Item>> m_items;
};

// The memory the undo history may keep: a quarter of what one document may take. Past it, the
// oldest steps are dropped.
inline constexpr std::uint64_t kUndoMemoryBudget = kMaxDocumentMemory / 4;

class UndoCoordinator {
public:
    // The current state of the scene with this id; nullopt when the document no longer holds it.
    using ReadScene = std::function<std::optional<TweenScene>(const Uuid& sceneId)>;
    // Stores `scene` in place of the document's scene with the same id.
    using WriteScene = std::function<void(TweenScene scene)>;
    // The document's scene with this id as it is, without a copy; nullptr when it is gone.
    using PeekScene = std::function<const TweenScene*(const Uuid& sceneId)>;

    // Defaults: read gives a new default scene, write does nothing.
    UndoCoordinator();
    ~UndoCoordinator();
    UndoCoordinator(const UndoCoordinator&) = delete;
    UndoCoordinator& operator=(const UndoCoordinator&) = delete;

    void setRead(ReadScene read);
    void setWrite(WriteScene write);

    // Installs read and write on the document that `document` returns (it may return nullptr while
    // no document is open). A write replaces the scene with the same id wherever it is in the list,
    // whichever scene is active, invalidates the interpolation cache and then calls `changed`.
    // Steps that change the scene list (below) work on the same document and then call
    // `listChanged` with whether another scene became active.
    void bindDocument(std::function<TweenDocument*()> document, std::function<void(const Uuid& sceneId)> changed = {},
                      std::function<void(bool activeSceneChanged)> listChanged = {});

    // Records `before` (the scene as it was before the edit) as one undo step named after the edit.
    // No stack: nothing happens. Registration switched off: nothing is recorded. Steps registered
    // during one turn of the event loop form one undoable group, titled by the last name.
    void registerStep(QUndoStack* stack, const TweenScene& before, const QString& actionName);
    void registerStep(QUndoStack* stack, const TweenScene& before, const std::string& actionName);

    // Records a change of the scene list (scenes added, removed or moved) as one step, joining the
    // open group like registerStep. `beforeScenes` and `beforeActiveIndex` are the list as it was;
    // the document must hold the list as it is now. Undo puts back the order and the scenes the
    // change removed, takes out the scenes it added and leaves the content of every other scene as
    // it is then; redo the same the other way. Either changes the active scene only when the active
    // scene is the one the change left active, or when the active scene goes away. Needs
    // bindDocument; without it, nothing is recorded.
    void registerSceneListStep(QUndoStack* stack, const std::vector<TweenScene>& beforeScenes,
                               std::int64_t beforeActiveIndex, const QString& actionName);
    struct StoredScene;
    // The scene as a step would keep it, taken now (its unchanged layers shared with the steps
    // before): the edit core keeps the scene before an edit this way instead of copying it whole.
    StoredScene snapshot(const TweenScene& scene);
    void registerStep(QUndoStack* stack, StoredScene before, const QString& actionName);

    // The document's content version (bindDocument's document): a number that grows before every
    // write to the document and after every change of it, 0 when unknown. A scene taken or restored
    // at the version the document still has is known to hold what the history stored for it last,
    // and the next snapshot shares those layers without comparing them.
    void setContentVersion(std::function<std::uint64_t()> version);
    // The owner calls this each time it has raised the version after a change: a scene a step has
    // just restored in place holds exactly what the history stored for it.
    void versionRaised();

    // The layers the history stored last for the document's own `scene`, when the scene still
    // holds exactly them (see setContentVersion); otherwise nullptr. A layer equal by pointer to
    // one of them is equal in content to the scene's layer at the same place.
    const SharedLayerList* heldLayers(const TweenScene& scene) const;

    // Ends the open group now instead of at the end of the event-loop turn.
    void closeGroup();

    // The memory the steps of a stack may keep (kUndoMemoryBudget unless set; tests set less). Each
    // step counts the layers it copied when it was made; when a new step brings the total past the
    // budget, the oldest steps are dropped until it fits (the newest step is always kept).
    void setMemoryBudget(std::uint64_t bytes) { m_budget = bytes; }
    std::uint64_t memoryBudget() const { return m_budget; }
    // What the steps of `stack` count together.
    static std::uint64_t historyBytes(const QUndoStack& stack);

    // Switches recording off and on (opening a document records nothing).
    void setRegistrationEnabled(bool enabled);
    bool isRegistrationEnabled() const { return m_enabled; }

    // The action name trimmed of white space and line breaks, "Edit" when blank, translated when a
    // translation exists.
    static QString stepTitle(const QString& actionName);

    // A scene as a step keeps it: the scene's own fields, and its top-level layers each held once
    // and shared with the step before when unchanged, so a long history of small edits costs little
    // more than the layers that changed.
    struct StoredScene {
        TweenScene header; // every field but `layers`
        SharedLayerList layers;
        std::uint64_t copiedBytes = 0; // what its list and the layers copied for it (not shared) take
        TweenScene expanded() const;
    };

    // A scene list as a step keeps it: the order of the scene ids, the scenes the other side of the
    // step lacks (whole), and which scene was active on each side.
    struct StoredSceneList {
        std::vector<Uuid> order;
        std::vector<StoredScene> missingElsewhere;
        std::optional<Uuid> active;      // active on this side
        std::int64_t activeIndex = 0;    // its index, for when that scene is gone
        std::optional<Uuid> otherActive; // active on the other side when the step was made
    };

    // One snapshot inside a step.
    using Entry = std::variant<StoredScene, StoredSceneList>;

    // Keeps every scene of `document` as a step would keep it, so that the first edit of a large
    // document copies only the layers it changes (opening, replacing the document).
    void keepBaseline(const TweenDocument& document);

    // The closures, shared with the steps (a step outliving its coordinator does nothing), and the
    // layers stored last for each scene, in the scene's order, for sharing.
    struct Access {
        ReadScene read;
        WriteScene write;
        std::function<TweenDocument*()> document;
        std::function<void(bool activeSceneChanged)> listChanged;
        PeekScene peek;                                   // set by bindDocument; otherwise steps read through `read`
        std::function<void(const Uuid& sceneId)> changed; // set by bindDocument
        bool bound = false; // read and write are bindDocument's: steps swap the document's scene in place
        std::unordered_map<Uuid, SharedLayerList> recent;
        // The content version at which the document's scene held `recent` (see setContentVersion).
        std::function<std::uint64_t()> version;
        std::unordered_map<Uuid, std::uint64_t> recentVersion;
        std::optional<Uuid> restoring; // the scene a step restored in place, until the version rises
        // True when the document's scene `id` holds `recent[id]` now.
        bool holdsRecent(const Uuid& id) const;
        StoredScene store(const TweenScene& scene);
        // Puts `snapshot` into the document's scene with its id and keeps what it replaced in
        // `snapshot`, moving the layers that differ instead of copying them (bound document only).
        // False when the document no longer holds that scene.
        bool swapInPlace(StoredScene& snapshot);
    };

private:
    void push(QUndoStack* stack, Entry entry, const QString& actionName);
    void keepWithinBudget(QUndoStack* stack);

    std::shared_ptr<Access> m_access;
    bool m_enabled = true;
    std::uint64_t m_budget = kUndoMemoryBudget;
    QObject m_context; // owner of the end-of-turn callback; cancels it when the coordinator dies
    QPointer<QUndoStack> m_openStack;
    const SceneSnapshotCommand* m_openCommand = nullptr;
    std::uint64_t m_openSerial = 0;
};

} // namespace knt
