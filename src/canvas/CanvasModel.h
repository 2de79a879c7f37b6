#pragma once

// What the canvas reaches of its editor: the active scene, a live write and a closing commit for
// drags (what a live edit writes through: the canvas's gestures hold one each), the layer
// selection, the playhead and play state, the preferences it reads and the alert sound. The editor
// window hands the canvas an adapter over its EditorState (EditorCanvasModel); tests use a small
// fake over a QUndoStack.

#include "editor/LiveEdit.h"
#include "model/OrderedSet.h"
#include "model/Scene.h"
#include "model/Uuid.h"
#include "render/eval/Resolver.h"
#include "render/eval/SceneEvaluator.h"

#include <functional>
#include <string>

namespace knt {

// The active scene (valid until the next write), its live write and the closing commit are the
// live edit target's.
class CanvasModel : public LiveEditTarget {
public:
    ~CanvasModel() override;

    virtual const OrderedSet<Uuid>& selectedLayerIDs() const = 0;
    virtual void setSelectedLayerIDs(const OrderedSet<Uuid>& ids) = 0;

    virtual double playhead() const = 0;
    virtual bool isPlaying() const = 0;

    // A Boolean preference ("kntKeyframeAtPlayhead", "kntSizeAspectLocked", "kntHideOffCanvas").
    virtual bool boolPreference(const char* key, bool fallback) const = 0;
    // Writes a Boolean preference (the drag-mode pill); every view bound to it follows.
    virtual void setBoolPreference(const char* key, bool value) = 0;
    virtual void beep() = 0;

    // How layers are resolved at a time: the cached resolver of the active scene by default.
    virtual LayerResolver resolver() const { return cachedResolver(activeScene().id); }
    // The active scene's top-level layers as shared, immutable copies equal to them, in order (see
    // SharedLayers), taken now: the canvas's draw lists hold these instead of copies of their own.
    // None by default (a draw list then copies the layers it draws).
    virtual SharedLayers sharedLayers() { return {}; }
};

namespace canvasprefs {
inline constexpr const char* keyframeAtPlayhead = "kntKeyframeAtPlayhead"; // true
inline constexpr const char* sizeAspectLocked = "kntSizeAspectLocked";     // false
inline constexpr const char* hideOffCanvas = "kntHideOffCanvas";           // false
} // namespace canvasprefs

} // namespace knt
