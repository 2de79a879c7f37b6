#include "export/gpu/GpuLayerTree.h"

#include "export/cpu/SceneFrame.h"
#include "export/cpu/ZoomFraming.h"
#include "model/Scene.h"
#include "render/eval/DrawList.h"
#include "render/eval/SceneEvaluator.h"
#include "render/media/MediaBodies.h"
#include "render/paint/LayerBody.h"
#include "render/paint/SceneFit.h"
#include "render/paint/ScenePainter.h"
#include "render/shapes/DevicePixels.h"
#include "render/shapes/PaintUtil.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

namespace knt::gpu {

namespace {

constexpr std::size_t kMaxCacheBytes = std::size_t(256) << 20;
constexpr std::uint64_t kCacheGenerations = 8; // builds a bitmap may go unused before it is dropped
constexpr double kMaxShadowSigma = 256;        // the painter's limit for halos

// Whether the painter casts the layer's preset drop shadow (groups, zoom and hotspot layers cast none).
bool castsOwnShadow(const Layer& layer)
{
    return layer.shadow != ShadowPreset::none && layer.kind != LayerKind::group && layer.kind != LayerKind::zoom &&
        layer.kind != LayerKind::hotspot;
}

// How far the scene painter's drop shadow of a preset reaches beyond the body in a movie, in
// pixels per unit of PaintOptions::deviceShadowScale: the preset's offset plus three standard
// deviations of its blur (offset 4, 12, 30 and blur radius 8, 18, 40 for low, medium, high),
// rounded up generously.
double shadowReach(ShadowPreset preset)
{
    switch (preset) {
    case ShadowPreset::none:
        return 0;
    case ShadowPreset::low:
        return 20;
    case ShadowPreset::medium:
        return 44;
    case ShadowPreset::high:
        return 96;
    }
    return 96;
}

// Bodies that change with the scene time alone, without a change of the evaluated layer.
bool bodyFollowsTime(const Layer& layer)
{
    switch (layer.kind) {
    case LayerKind::gradientField:
    case LayerKind::video:
        return true;
    case LayerKind::cursor:
        return layer.cursorVariant == CursorVariant::wait;
    default:
        return false;
    }
}

} // namespace

struct GpuLayerTree::CachedRaster {
    Layer layer;
    QTransform sceneToView;
    QRect rect;
    QImage image;
    std::uint64_t lastUsed = 0;
};

struct GpuLayerTree::Build {
    const TweenScene* scene = nullptr;
    double time = 0;
    QRect frame;
    QTransform sceneToView;
    PaintOptions options;
    std::unordered_set<std::string> usedKeys;
};

GpuLayerTree::GpuLayerTree() : m_videoFrames(std::make_unique<media::ExportVideoFrames>())
{ }
GpuLayerTree::~GpuLayerTree() = default;

namespace {

// A bitmap of `rect` (output pixels) drawn by `paint` with scene points mapped through
// `sceneToView` and then moved into the bitmap.
QImage paintRaster(const QRect& rect, const QTransform& sceneToView,
                   const std::function<void(QPainter&, const QTransform&)>& paint)
{
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    paint(painter, sceneToView * QTransform::fromTranslate(-rect.x(), -rect.y()));
    painter.end();
    return image;
}

GpuNode pictureNode(const QImage& image, const QRect& rect)
{
    GpuNode node;
    node.image = image;
    node.imageRect = QRectF(rect);
    return node;
}

// How far a shadow reaches beyond its picture, pixels.
double reachOf(const GpuShadow& shadow)
{
    if (!shadow.isVisible())
        return 0;
    return std::ceil(1.5 * shadow.blurRadius) + std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y())) + 2;
}

GpuShadow glowShadow(const DrawNode& node)
{
    GpuShadow shadow;
    shadow.color = qColor(node.glowColor, std::clamp(0.85 * node.glow, 0.0, 1.0));
    shadow.blurRadius = std::min(24 * node.glow, 2 * kMaxShadowSigma);
    return shadow;
}

} // namespace

void GpuLayerTree::buildNodes(Build& build, const std::vector<DrawNode>& nodes, std::vector<GpuNode>& out,
                              const std::string& keyPrefix)
{
    // A bitmap of one layer's body, reused while the layer and its placement stay the same.
    // `reach`: how far outside the frame the body still matters (it casts a shadow or glow into it).
    auto layerRaster = [&](const std::string& key, const Layer& layer, double reach) -> std::optional<GpuNode> {
        reach = std::min(reach, 4096.0);
        const QTransform boxToView = layerTransform(layer.transform, layer.size) * build.sceneToView;
        QRectF bounds = boxToView.mapRect(layerBodyBounds(layer));
        if (castsOwnShadow(layer)) {
            // Room for the drop shadow the painter casts (its offset and three standard deviations
            // of its blur), which may also fall into the frame from a body outside it.
            const double pad = shadowReach(layer.shadow) * build.options.deviceShadowScale + 2;
            bounds.adjust(-pad, -pad, pad, pad);
            reach = std::max(reach, pad);
        }
        const int margin = clampedPixel(reach);
        const QRect rect = alignedPixels(bounds.adjusted(-2, -2, 2, 2))
                               .intersected(build.frame.adjusted(-margin, -margin, margin, margin));
        if (rect.isEmpty())
            return std::nullopt;
        const bool cacheable = !bodyFollowsTime(layer);
        if (cacheable) {
            auto it = m_cache.find(key);
            if (it != m_cache.end() && it->second.rect == rect && it->second.sceneToView == build.sceneToView &&
                it->second.layer == layer) {
                it->second.lastUsed = m_generation;
                return pictureNode(it->second.image, rect);
            }
        }
        const QImage image = paintRaster(rect, build.sceneToView, [&](QPainter& p, const QTransform& sceneToRaster) {
            paintPlacedLayer(p, layer, sceneToRaster, build.options);
        });
        ++m_rasterised;
        if (image.isNull())
            return std::nullopt;
        if (cacheable) {
            auto& entry = m_cache[key];
            m_cacheBytes -= std::size_t(entry.image.sizeInBytes());
            entry = CachedRaster{layer, build.sceneToView, rect, image, m_generation};
            m_cacheBytes += std::size_t(image.sizeInBytes());
        }
        return pictureNode(image, rect);
    };

    // Pieces the scene painter draws whole (rings, picture-in-picture), over the frame.
    auto frameRaster = [&](const std::function<void(QPainter&, const QTransform&)>& paint) {
        ++m_rasterised;
        return pictureNode(paintRaster(build.frame, build.sceneToView, paint), build.frame);
    };

    for (const DrawNode& node : nodes) {
        std::string key = keyPrefix + node.layer->id.toString();
        while (!build.usedKeys.insert(key).second)
            key += "+"; // a duplicated id keeps a bitmap of its own

        if (node.rings) {
            out.push_back(frameRaster([&](QPainter& p, const QTransform& sceneToRaster) {
                paintRadiateRings(p, *node.rings, sceneToRaster, build.options);
            }));
        }

        switch (node.composition) {
        case Composition::Plain: {
            // As the scene painter draws a movie: the glow halo of the bare body beneath, then the
            // body with its drop shadow. The painter casts the drop shadow into the body's bitmap
            // (its box blur is cheaper on the CPU than a blur pass of a software rasteriser); the
            // compositor casts the glow.
            const GpuShadow glow = node.glow > 0 ? glowShadow(node) : GpuShadow();
            if (glow.isVisible()) {
                Layer bare = node.layer;
                bare.shadow = ShadowPreset::none;
                const bool same = bare.shadow == node.layer->shadow;
                if (auto halo = layerRaster(same ? key : key + "/bare", bare, reachOf(glow))) {
                    halo->shadow = glow;
                    halo->shadowOnly = true;
                    out.push_back(std::move(*halo));
                }
            }
            if (auto body = layerRaster(key, node.layer, 0))
                out.push_back(std::move(*body));
            break;
        }
        case Composition::Group: {
            GpuNode group;
            group.opacity = std::clamp(node.layer->opacity, 0.0, 1.0);
            group.isolate = true;
            if (node.glow > 0)
                group.shadow = glowShadow(node);
            buildNodes(build, node.children, group.children, key + "/");
            out.push_back(std::move(group));
            break;
        }
        case Composition::PipZoom:
        case Composition::PipRendition: {
            DrawNode whole = node;
            whole.rings.reset(); // already drawn above
            out.push_back(frameRaster([&](QPainter& p, const QTransform& sceneToRaster) {
                paintNode(p, whole, sceneToRaster, build.options);
            }));
            break;
        }
        }
    }
}

void GpuLayerTree::evict()
{
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (it->second.lastUsed + kCacheGenerations < m_generation || m_cacheBytes > kMaxCacheBytes) {
            m_cacheBytes -= std::size_t(it->second.image.sizeInBytes());
            it = m_cache.erase(it);
        } else {
            ++it;
        }
    }
}

GpuNode GpuLayerTree::buildSceneLayer(const TweenScene& scene, double time, int pixelWidth, int pixelHeight)
{
    return buildSharedSceneLayer(scene, nullptr, time, pixelWidth, pixelHeight);
}

GpuNode GpuLayerTree::buildSharedSceneLayer(const TweenScene& scene, const SharedLayers* layers, double time,
                                            int pixelWidth, int pixelHeight)
{
    ++m_generation;
    const double w = scene.width, h = scene.height;
    const SceneFit fit = cpu::letterboxFit(w, h, QSizeF(pixelWidth, pixelHeight));

    GpuNode root;
    root.fill = Qt::black;
    root.fillRect = QRectF(0, 0, pixelWidth, pixelHeight);
    if (!(fit.scale > 0))
        return root; // a scene of no size shows only the black frame

    GpuNode background;
    background.fill = qColor(scene.background);
    background.fillRect = QRectF(fit.originX, fit.originY, w * fit.scale, h * fit.scale);
    root.children.push_back(std::move(background));

    const cpu::ZoomFraming framing = cpu::fullScreenZoomFraming(scene, time);
    Build build;
    build.scene = &scene;
    build.time = time;
    build.frame = QRect(0, 0, pixelWidth, pixelHeight);
    build.sceneToView = framing.transform * fit.transform();
    build.options = PaintOptions::movie(fit, QSizeF(pixelWidth, pixelHeight), time);
    build.options.videoFrames = m_videoFrames.get();

    EvaluateOptions evaluate;
    evaluate.playing = true;
    const cpu::FramePasses passes =
        cpu::splitFramePasses(layers ? evaluateScene(scene, time, evaluate, pureResolver(), *layers).nodes
                                     : evaluateScene(scene, time, evaluate).nodes);

    GpuNode content;
    content.opacity = std::clamp(framing.fade, 0.0, 1.0);
    content.isolate = framing.fade < 1.0;
    const std::string prefix = scene.id.toString() + "/";
    buildNodes(build, passes.layers, content.children, prefix);
    buildNodes(build, passes.cards, content.children, prefix + "cards/");
    root.children.push_back(std::move(content));

    evict();
    return root;
}

std::unique_ptr<GpuSceneBuilder> makeDefaultSceneBuilder()
{
    return std::make_unique<GpuLayerTree>();
}

} // namespace knt::gpu
