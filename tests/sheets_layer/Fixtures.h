/*
 * Builders shared by the layer sheet tests. They make layers at a fixed 100 × 100 size, text and
 * group layers, an EditorState fixture, and scene JSON text for whole-scene comparisons.
 */
#pragma once

#include "editor/EditorState.h"
#include "model/Document.h"
#include "model/Layer.h"
#include "model/PreferenceStore.h"

#include <memory>
#include <string>
#include <vector>

namespace knt::test {

inline Layer layerOf(const std::string& name, LayerKind kind = LayerKind::rectangle)
{
    Layer l;
    l.name = name;
    l.kind = kind;
    l.size = {100, 100};
    return l;
}

inline Layer textLayer(const std::string& name, const std::string& font, const std::string& text = "Text")
{
    Layer l = layerOf(name, LayerKind::text);
    l.fontName = font;
    l.text = text;
    return l;
}

inline Layer group(const std::string& name, std::vector<Layer> children)
{
    Layer g = layerOf(name, LayerKind::group);
    g.children = std::move(children);
    return g;
}

// An editor state over `doc` with preferences in memory; no text refit (sizes stay as given).
struct StateFixture {
    MemoryPreferenceStore prefs;
    std::unique_ptr<EditorState> state;
    explicit StateFixture(TweenDocument doc)
    {
        state = std::make_unique<EditorState>(std::move(doc), prefs);
        // The refit is a no-op, so text layers keep the sizes tests give them.
        state->setTextRefit([](Layer&) {});
        // The handler captures this, so beeps on this fixture counts every beep the state raises.
        state->setBeepHandler([this] { ++beeps; });
    }
    int beeps = 0;
};

inline std::string sceneJson(const TweenScene& scene)
{
    // Dumped JSON text, so two scenes compare as plain strings.
    return scene.toJson().dump();
}

} // namespace knt::test
