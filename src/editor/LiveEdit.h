#pragma once

// One live gesture over the active scene (a drag, a label scrub, a colour batch): it keeps the scene
// as it was when the gesture began (by its id), writes live while the gesture runs, and records one
// undo step when committed. A gesture dropped without a commit puts the scene back, so a controller
// that goes away mid-gesture leaves the document as it found it.

#include "model/Scene.h"

#include <QPointer>

#include <functional>
#include <string>

namespace knt {

class EditorState;

class LiveEdit {
public:
    // Keeps the active scene and the step's name.
    LiveEdit(EditorState& state, std::string name);
    ~LiveEdit();
    LiveEdit(const LiveEdit&) = delete;
    LiveEdit& operator=(const LiveEdit&) = delete;

    // The scene as it was when the gesture began.
    const TweenScene& before() const { return m_before; }
    const std::string& name() const { return m_name; }
    bool open() const { return m_open; }

    // Writes into the active scene: no step, one change signal.
    void write(const std::function<void(TweenScene&)>& edit);
    // Records one step from the kept scene and ends the gesture.
    void commit();
    // Writes the kept scene back (to the scene it was taken from) and ends the gesture.
    void cancel();

private:
    QPointer<EditorState> m_state; // a gesture outliving its state does nothing
    TweenScene m_before;
    std::string m_name;
    bool m_open = true;
};

} // namespace knt
