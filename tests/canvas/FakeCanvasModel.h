/*
 * Provides a CanvasModel for canvas tests that keeps the scene, selection, playhead, play state,
 * preferences and committed steps as public fields, so tests can set them directly and inspect
 * them. Live edits apply to the scene at once and are counted. A commit only records its name and
 * the scene before the edit. The rect and group helpers build layers positioned in scene units.
 */
#pragma once

#include "canvas/CanvasModel.h"
#include "model/Interpolation.h"
#include "model/Layer.h"

#include <map>
#include <string>
#include <vector>

namespace knt::test {

// An editor for the canvas controller: one scene, steps recorded as (name, scene before).
class FakeCanvasModel : public CanvasModel {
public:
    struct Step {
        std::string name;
        TweenScene before;
    };

    TweenScene scene;
    OrderedSet<Uuid> selection;
    double time = 0;
    bool playing = false;
    std::map<std::string, bool> prefs;
    std::vector<Step> steps;
    // Counts liveWriteScene calls, so tests can check that an edit took the live path.
    int liveWrites = 0;
    int beeps = 0;

    const TweenScene& activeScene() const override { return scene; }
    void liveWriteScene(const std::function<void(TweenScene&)>& edit) override
    {
        edit(scene);
        // Interpolation::invalidate runs after every live edit, because the scene changed beneath
        // it.
        Interpolation::invalidate();
        ++liveWrites;
    }
    // Records only the name and the prior scene; scene itself already holds the edited state.
    void commit(const std::string& name, const TweenScene& before) override { steps.push_back({name, before}); }
    const OrderedSet<Uuid>& selectedLayerIDs() const override { return selection; }
    void setSelectedLayerIDs(const OrderedSet<Uuid>& ids) override { selection = ids; }
    double playhead() const override { return time; }
    bool isPlaying() const override { return playing; }
    bool boolPreference(const char* key, bool fallback) const override
    {
        auto it = prefs.find(key);
        // Keys that were never set answer with the caller's fallback.
        return it == prefs.end() ? fallback : it->second;
    }
    void setBoolPreference(const char* key, bool value) override { prefs[key] = value; }
    void beep() override { ++beeps; }
    LayerResolver resolver() const override { return pureResolver(); }

    Layer& add(Layer layer)
    {
        scene.layers.push_back(std::move(layer));
        // The returned reference points into scene.layers, so a later add that reallocates the
        // vector invalidates it.
        return scene.layers.back();
    }
    const Layer* find(const Uuid& id) const;
};

inline Layer rect(const std::string& name, double x, double y, double w, double h)
{
    // The other fields keep Layer's defaults.
    Layer layer;
    layer.kind = LayerKind::rectangle;
    layer.name = name;
    layer.transform.x = x;
    layer.transform.y = y;
    layer.size = {w, h};
    return layer;
}

inline Layer group(const std::string& name, double x, double y, std::vector<Layer> children)
{
    // A group gets no size of its own. Its children's positions are relative to it, as the spinner
    // test's offset shows.
    Layer layer;
    layer.kind = LayerKind::group;
    layer.name = name;
    layer.transform.x = x;
    layer.transform.y = y;
    layer.children = std::move(children);
    return layer;
}

} // namespace knt::test
