#pragma once

// One live gesture over the active scene (a drag, a label scrub, a colour batch, a retime session):
// it keeps the scene as it was when the gesture began (by its id), writes live while the gesture
// runs, and records one undo step when committed. A gesture dropped without a commit puts back the
// scene it wrote, so a controller that goes away mid-gesture leaves the document as it found it;
// a gesture that wrote nothing (a click) leaves the document alone either way.

#include "commands/LiveSceneEdit.h"
#include "model/Scene.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QObject;

namespace knt {

class EditContext;

// What a live edit writes through: the editor's state (through any EditContext) or a view's model
// of it (the canvas).
class LiveEditTarget {
public:
    virtual ~LiveEditTarget();

    // The active scene as it stands.
    virtual const TweenScene& activeScene() const = 0;
    // In place, interpolation cache invalidated, one change signal, no undo step.
    virtual void liveWriteScene(const std::function<void(TweenScene&)>& edit) = 0;
    // One undo step named `actionName` that restores `before` (a scene of this document, by id).
    virtual void commit(const std::string& actionName, const TweenScene& before) = 0;
    // Writes `before` back over the scene with its id, with no step. By default through
    // liveWriteScene, when the active scene is that scene.
    virtual void restoreScene(const TweenScene& before);
    // The object whose end ends the target: a live edit that outlives it writes nothing. None: the
    // target outlives every edit made over it.
    virtual QObject* lifetime() const { return nullptr; }
};

class LiveEdit final : public LiveSceneEdit {
public:
    // Over an edit context (the editor's state, a test's context): keeps its active scene.
    LiveEdit(EditContext& context, std::string name);
    // Over a target: keeps its active scene.
    LiveEdit(LiveEditTarget& target, std::string name);
    ~LiveEdit() override;
    LiveEdit(const LiveEdit&) = delete;
    LiveEdit& operator=(const LiveEdit&) = delete;

    // The scene as it was when the gesture began.
    const TweenScene& before() const override { return m_before; }
    const std::string& name() const { return m_name; }
    bool open() const { return m_open; }

    // Writes into the active scene: no step, one change signal.
    void write(const std::function<void(TweenScene&)>& edit) override;
    // The gesture wrote past this edit (a whole-document write, or one with options the target's
    // live write lacks): a cancel puts the kept scene back as for its own writes.
    void wroteDirectly() { m_wrote = m_wrote || m_open; }
    // Records one step from the kept scene and ends the gesture.
    void commit() override;
    // The same, for a gesture that learns its step's name on the way (what it carried, how it ended).
    void commit(const std::string& name);
    // Writes the kept scene back (to the scene it was taken from) when the gesture wrote anything,
    // and ends the gesture.
    void cancel() override;

private:
    LiveEditTarget* target() const;

    std::unique_ptr<LiveEditTarget> m_contextTarget; // over an edit context
    LiveEditTarget* m_target = nullptr;
    QPointer<QObject> m_lifetime; // a gesture outliving its target does nothing
    bool m_guarded = false;
    TweenScene m_before;
    std::string m_name;
    bool m_open = true;
    bool m_wrote = false;
};

// Opens live edits over `context`, for operations below the editor that are handed a way to open
// one (OpenLiveSceneEdit). `context` must outlive what it opens, unless it is the editor's state.
OpenLiveSceneEdit openLiveEdits(EditContext& context);

} // namespace knt
