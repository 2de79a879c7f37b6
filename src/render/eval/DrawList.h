#pragma once

// What must be drawn of a scene at one time: the result of scene evaluation, shared by the canvas
// painter, the CPU export and the GPU export. Everything is in scene coordinates; the consumer maps
// scene points to its own pixels (canvas fit, export scale).

#include "model/Color.h"
#include "model/Enums.h"
#include "model/Geometry.h"
#include "model/Layer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace knt {

// A layer as a draw list holds it: immutable and shared. A layer that evaluation leaves as it is
// stored is not copied for each draw list: the lists (and the threads that paint them) share one
// copy with the list before and with the document's undo history. Reads as a `const Layer&`;
// holds a layer of default values when default-constructed.
class DrawnLayer {
public:
    DrawnLayer() = default;
    DrawnLayer(Layer layer) : m_layer(std::make_shared<const Layer>(std::move(layer))) { }
    // Shares `layer`, which no one may change from here on (null: a layer of default values).
    explicit DrawnLayer(std::shared_ptr<const Layer> layer) : m_layer(std::move(layer)) { }

    const Layer& get() const { return m_layer ? *m_layer : defaultLayer(); }
    operator const Layer&() const { return get(); }
    const Layer& operator*() const { return get(); }
    const Layer* operator->() const { return &get(); }
    // The shared copy (null for a layer of default values).
    const std::shared_ptr<const Layer>& shared() const { return m_layer; }

    // Equal in every field (the same copy at once).
    friend bool operator==(const DrawnLayer& a, const DrawnLayer& b)
    {
        return a.m_layer == b.m_layer || a.get() == b.get();
    }
    friend bool operator==(const DrawnLayer& a, const Layer& b) { return a.get() == b; }

private:
    static const Layer& defaultLayer();
    std::shared_ptr<const Layer> m_layer;
};

// An optional value kept on the heap, for the parts of a draw node that few nodes have: a draw list
// holds a node for every layer, and a list of a million nodes is worth keeping small. Reads like a
// std::optional (compared by value); a copy copies the value.
template <class T>
class HeapOptional {
public:
    HeapOptional() = default;
    HeapOptional(std::nullopt_t) { }
    HeapOptional(T value) : m_value(std::make_unique<T>(std::move(value))) { }
    HeapOptional(const HeapOptional& other) : m_value(other ? std::make_unique<T>(*other) : nullptr) { }
    HeapOptional(HeapOptional&&) noexcept = default;
    HeapOptional& operator=(const HeapOptional& other)
    {
        if (this != &other)
            m_value = other ? std::make_unique<T>(*other) : nullptr;
        return *this;
    }
    HeapOptional& operator=(HeapOptional&&) noexcept = default;
    HeapOptional& operator=(T value)
    {
        m_value = std::make_unique<T>(std::move(value));
        return *this;
    }

    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return m_value.get(); }
    void reset() { m_value.reset(); }

    friend bool operator==(const HeapOptional& a, const HeapOptional& b)
    {
        return a.has_value() == b.has_value() && (!a || *a == *b);
    }
    friend bool operator==(const HeapOptional& a, const T& b) { return a && *a == b; }
    friend bool operator==(const HeapOptional& a, std::nullopt_t) { return !a; }

private:
    std::unique_ptr<T> m_value;
};

// How one evaluated layer is composed with what it holds.
enum class Composition {
    Plain,        // the layer's own body
    Group,        // laid-out children composited together, then glow, then the group's opacity once
    PipZoom,      // a picture-in-picture zoom layer: its children (identity context), rings, its own body
    PipRendition, // a rendition: its own body, then the live viewport of the scene over it
};

// The expanding rings of a radiate pulse, drawn behind the layer's content.
struct RadiateRingsDraw {
    Point center;        // scene coordinates
    double progress = 0; // seconds since the pulse's time, 0…1
    ColorRGBA color;
};

struct DrawNode;

// The scene as seen through a picture-in-picture rendition.
struct PipViewportDraw {
    // Inner mapping, relative to the rendition's box: a scene point p lies at
    // (originX + p.x * scale, originY + p.y * scale) in the rendition's own box units (scene units
    // of the rendition, before its transform).
    double originX = 0;
    double originY = 0;
    double scale = 1;
    Size size;                     // the viewport's size in the rendition's box units (≥ 1 × 1)
    double cornerRadius = 0;       // clip radius, box units
    ColorRGBA background;          // the scene's background
    std::vector<DrawNode> content; // the scene's layers without picture-in-picture zoom layers
    // The picture-in-picture zoom layer's rectangle at the time (position and size as resolved,
    // scene coordinates): the part of the scene the rendition stands for.
    Rect source;
};

struct DrawNode {
    Composition composition = Composition::Plain;

    // The layer as drawn: resolved at the time (keyframes), with span effects, hover override and
    // pulse scale applied, placed in scene coordinates through the enclosing groups' context, its
    // evaluation state (draw progress, caret, type-on count) set. Its transform maps the layer's
    // box to the scene (Transform's affine mapping); its opacity is the layer's own.
    // Group: the enclosing groups' placement and the group's own scale and rotation are already
    // baked into its children, so the group's transform is not applied to them again. PipZoom: its
    // children are placed from the identity context (neither its transform nor its groups' reach them).
    // The `children` of a group's or zoom layer's own layer are not read (the node's children stand
    // for them): they may be the stored ones, or none.
    DrawnLayer layer;

    // Pulse glow: strength 0…1.4 (0 = none; the halo's opacity is min(strength, 1)) and colour.
    // glowColor is set whenever glow > 0 or rings are present.
    double glow = 0;
    ColorRGBA glowColor;

    HeapOptional<RadiateRingsDraw> rings;

    // Group: the laid-out children; PipZoom: the zoom layer's children. Back to front.
    std::vector<DrawNode> children;

    // Editor aids of a group (only when not playing): the dashed frame of a fixed-size group,
    // and the two badges at the top corners of the group's visual bounds (scene coordinates).
    HeapOptional<Rect> fixedFrame;
    std::optional<CursorVariant> hoverBadge;
    bool waitBadge = false;
    HeapOptional<Rect> badgeBounds;

    // PipRendition only (kept apart: a draw list holds a node for every layer, and few are renditions).
    std::shared_ptr<const PipViewportDraw> viewport;
};

struct DrawList {
    double width = 0; // scene size
    double height = 0;
    ColorRGBA background;
    std::vector<DrawNode> nodes; // back to front
    // The kinds of layer among the nodes (their children and viewports included): bit 1 << kind
    // for each. Every bit set when not known (a list not made by evaluation). A reader looking for
    // one kind (videos, a wait cursor) need not walk a long list that holds none.
    std::uint32_t kinds = ~std::uint32_t(0);
    bool mayHold(LayerKind kind) const { return (kinds >> unsigned(kind)) & 1u; }
};

struct EvaluateOptions {
    // True while playing and in exports: editor aids are left out.
    bool playing = false;
    // Threads a scene of thousands of top-level layers may be evaluated on, the calling one among
    // them (the resolver is then called from each). 1: the calling thread alone.
    int threads = 1;
};

} // namespace knt
