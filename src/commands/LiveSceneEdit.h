#pragma once

// One live gesture over the active scene, as an edit operation holds it: it writes in place while
// the gesture runs, records one undo step when committed, and puts the scene back when dropped
// without a commit. The editor implements it (editor/LiveEdit.h); an operation that runs over many
// events (the retime table) is handed a way to open one and keeps no copy of the scene itself.

#include <functional>
#include <memory>
#include <string>

namespace knt {

struct TweenScene;

class LiveSceneEdit {
public:
    virtual ~LiveSceneEdit() = default;

    // The scene as it was when the gesture began.
    virtual const TweenScene& before() const = 0;
    // Writes into the active scene: no step, one change signal.
    virtual void write(const std::function<void(TweenScene&)>& edit) = 0;
    // Records one step from the kept scene and ends the gesture.
    virtual void commit() = 0;
    // Puts the kept scene back (when anything was written) and ends the gesture.
    virtual void cancel() = 0;
};

// Opens a live edit over the active scene whose step is named `name`.
using OpenLiveSceneEdit = std::function<std::unique_ptr<LiveSceneEdit>(const std::string& name)>;

} // namespace knt
