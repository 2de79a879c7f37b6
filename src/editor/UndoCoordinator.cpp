#include "editor/UndoCoordinator.h"

#include "model/Interpolation.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUndoCommand>

#include <vector>

namespace knt {

namespace {
std::uint64_t g_nextSerial = 1;  // main thread only
}

// One undo step: the snapshots registered in one event-loop turn, oldest first. Undo and redo
// both swap each snapshot with the current state of its scene, so the two alternate without end.
class SceneSnapshotCommand final : public QUndoCommand {
public:
    SceneSnapshotCommand(const std::shared_ptr<UndoCoordinator::Access>& access, UndoCoordinator::StoredScene before,
                         const QString& title)
        : m_access(access), m_serial(g_nextSerial++)
    {
        setText(title);
        m_snapshots.push_back(std::move(before));
    }

    std::uint64_t serial() const { return m_serial; }

    void append(UndoCoordinator::StoredScene before, const QString& title)
    {
        m_snapshots.push_back(std::move(before));
        setText(title);
    }

    void undo() override
    {
        for (auto it = m_snapshots.rbegin(); it != m_snapshots.rend(); ++it) {
            swap(*it);
        }
    }

    void redo() override
    {
        if (m_firstRedo) {
            m_firstRedo = false;  // push() runs redo; the edit is already in the document
            return;
        }
        for (UndoCoordinator::StoredScene& snapshot : m_snapshots) {
            swap(snapshot);
        }
    }

private:
    void swap(UndoCoordinator::StoredScene& snapshot)
    {
        const std::shared_ptr<UndoCoordinator::Access> access = m_access.lock();
        if (!access) {
            return;
        }
        const Uuid id = snapshot.header.id;
        UndoCoordinator::StoredScene replaced;
        if (access->peek) {
            // The bound document: the current scene is kept without a whole copy of it.
            const TweenScene* current = access->peek(id);
            if (!current) {
                return;  // the scene is gone; keep the snapshot
            }
            replaced = access->store(*current);
        } else {
            std::optional<TweenScene> current = access->read ? access->read(id) : std::nullopt;
            if (!current) {
                return;
            }
            replaced = access->store(*current);
        }
        replaced.header.id = id;  // the step stays with its own scene
        if (access->write) {
            access->write(snapshot.expanded());
        }
        snapshot = std::move(replaced);
    }

    std::weak_ptr<UndoCoordinator::Access> m_access;
    std::vector<UndoCoordinator::StoredScene> m_snapshots;
    std::uint64_t m_serial;
    bool m_firstRedo = true;
};

UndoCoordinator::StoredScene UndoCoordinator::Access::store(const TweenScene& scene)
{
    StoredScene out;
    // Every field of the scene but its layers.
    out.header.id = scene.id;
    out.header.name = scene.name;
    out.header.width = scene.width;
    out.header.height = scene.height;
    out.header.fps = scene.fps;
    out.header.duration = scene.duration;
    out.header.endPause = scene.endPause;
    out.header.background = scene.background;
    out.header.transition = scene.transition;

    std::unordered_map<Uuid, std::shared_ptr<const Layer>>& previous = recent[scene.id];
    std::unordered_map<Uuid, std::shared_ptr<const Layer>> next;
    next.reserve(scene.layers.size());
    out.layers.reserve(scene.layers.size());
    for (const Layer& layer : scene.layers) {
        std::shared_ptr<const Layer> held;
        if (auto it = previous.find(layer.id); it != previous.end() && *it->second == layer)
            held = it->second;
        else
            held = std::make_shared<const Layer>(layer);
        out.layers.push_back(held);
        next.emplace(layer.id, std::move(held));
    }
    previous = std::move(next);
    return out;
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
{
}

UndoCoordinator::~UndoCoordinator() = default;

void UndoCoordinator::setRead(ReadScene read)
{
    m_access->read = std::move(read);
    m_access->peek = nullptr;
}

void UndoCoordinator::setWrite(WriteScene write)
{
    m_access->write = std::move(write);
}

void UndoCoordinator::bindDocument(std::function<TweenDocument*()> document,
                                   std::function<void(const Uuid& sceneId)> changed)
{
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
    registerStep(stack, m_access->store(before), actionName);
}

void UndoCoordinator::registerStep(QUndoStack* stack, StoredScene before, const QString& actionName)
{
    if (!stack || !m_enabled) {
        return;
    }
    const QString title = stepTitle(actionName);

    // Join the group of this event-loop turn while it is still the newest step of the same stack
    // and nothing has been undone since.
    if (m_openCommand && m_openStack == stack && stack->count() > 0 && stack->index() == stack->count()) {
        const auto* top = dynamic_cast<const SceneSnapshotCommand*>(stack->command(stack->count() - 1));
        if (top && top == m_openCommand && top->serial() == m_openSerial) {
            const_cast<SceneSnapshotCommand*>(top)->append(std::move(before), title);
            // Menus built with createUndoAction() follow this signal.
            Q_EMIT stack->undoTextChanged(title);
            return;
        }
    }

    auto* command = new SceneSnapshotCommand(m_access, std::move(before), title);
    m_openCommand = command;
    m_openSerial = command->serial();
    m_openStack = stack;
    stack->push(command);
    // The group ends with this turn of the event loop.
    const std::uint64_t serial = m_openSerial;
    QTimer::singleShot(0, &m_context, [this, serial] {
        if (m_openSerial == serial) {
            closeGroup();
        }
    });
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
