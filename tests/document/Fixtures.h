#pragma once

// Shared documents for tests: the document round trip, the fuzzers' seeds and export tests.

#include "model/Document.h"
#include "model/Layer.h"
#include "model/Scene.h"

#include <vector>

namespace knt::test {

// One keyframe of each value case (number, color, point, size, shadow, cursor, fontName), each
// with a different easing (all six cases) and some with waits.
std::vector<Keyframe> keyframesOfEveryValueType();

// One layer of every kind, each with the fields its kind uses set away from the defaults.
// Includes a group three levels deep, a picture-in-picture zoom with its rendition child, a
// video layer with a clip and bookmark, an image layer with bytes, a path with every command.
std::vector<Layer> layersOfEveryKind();

// A scene holding layersOfEveryKind(), named, with an end pause and a transition.
TweenScene richScene();

// Two scenes (the rich one and a plain second one), active index 1, a music bed with a bookmark.
TweenDocument richDocument();

} // namespace knt::test
