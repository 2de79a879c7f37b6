/*
 * Builds small layer trees by name and finds layers again by name, so panel tests can write arrays
 * as named layers and refer to each layer by its name instead of its id.
 */
#pragma once

#include "model/Layer.h"
#include "model/LayerLookup.h"
#include "model/Uuid.h"

#include <string>
#include <vector>

namespace knt::paneltest {

inline Layer named(const std::string& name, LayerKind kind = LayerKind::rectangle, std::vector<Layer> children = {})
{
    Layer l;
    l.name = name;
    l.kind = kind;
    l.children = std::move(children);
    return l;
}

inline Layer group(const std::string& name, std::vector<Layer> children)
{
    return named(name, LayerKind::group, std::move(children));
}

// The id of the first layer with that name (pre-order).
inline Uuid idOf(const std::vector<Layer>& layers, const std::string& name)
{
    Uuid found;
    bool done = false;
    // The callback returns nothing and so cannot stop the walk; the done flag keeps the first
    // match. A name that matches no layer returns a default-constructed Uuid.
    forEachLayer(layers, [&](const Layer& l, int) {
        if (!done && l.name == name) {
            found = l.id;
            done = true;
        }
    });
    return found;
}

// Names of one array, back to front.
inline std::vector<std::string> names(const std::vector<Layer>& layers)
{
    std::vector<std::string> out;
    for (const Layer& l : layers)
        out.push_back(l.name);
    return out;
}

} // namespace knt::paneltest
