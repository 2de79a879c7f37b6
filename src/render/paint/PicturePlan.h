#pragma once

// The picture plan: where each node of a scene's draw list draws (nowhere, within some device
// pixels, or anywhere), found once for all the parts of a picture painted apart. The node painter
// makes it (NodePainter::reachOf, in PicturePlan.cpp) and reads it before drawing each node.

#include "render/eval/DrawList.h"
#include "render/paint/NodeStorage.h"

#include <QRect>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace knt {

namespace painting {

// Where each node of a list draws (ListReach::Node::where), and the device pixels it reaches.
struct ListReach {
    enum Where : std::uint8_t {
        everywhere, // not known: drawn wherever it is asked for
        nowhere,    // draws nothing that can be seen
        within,     // draws only within `pixels`
    };
    struct Node {
        QRect pixels;
        Where where = everywhere;
    };
    std::vector<Node> nodes;

    ListReach() = default;
    ListReach(ListReach&&) noexcept = default;
    ListReach& operator=(ListReach&&) noexcept = default;
    ~ListReach() { KeptStorage<Node>::giveBack(std::move(nodes)); }

    // Whether node `i` may draw in the device pixels `part`.
    bool draws(std::size_t i, const QRect& part) const
    {
        const Node& n = nodes[i];
        return n.where == everywhere || (n.where == within && n.pixels.intersects(part));
    }
};

} // namespace painting

// The work of one picture painted in parts: where the scene's nodes draw, found by the first part
// to need it, in the whole picture's device pixels.
class PicturePlan {
public:
    std::once_flag once;
    const std::vector<DrawNode>* list = nullptr; // the list planned
    painting::ListReach reach;
};

} // namespace knt
