/*
 * Paints the bodies of image, cursor and video layers in layer coordinates and supplies the
 * pictures they show. Image and video pictures are black-keyed with layerKeySettings, drawn by
 * drawMaskedPicture inside the visible rect with rounded corners, then stroked. While exporting,
 * images are keyed synchronously and frames come from ExportVideoFrames, which keeps one decoder
 * per file. On the canvas, KeyedImageBaker keys images on a pool and returns the last finished
 * result, and CanvasVideoFrames keeps one VideoFrameView per layer, pruned by dropUnused. Cursor
 * layers draw a fitted, pre-halved cursor bitmap, or a spinner for the wait variant.
 */
#include "render/media/MediaBodies.h"

#include "render/LruCache.h"
#include "render/eval/Shades.h"
#include "render/media/CursorImages.h"
#include "render/media/FfmpegOpen.h"
#include "render/media/VideoDecoder.h"
#include "render/shapes/PaintUtil.h"
#include "render/shapes/Placeholders.h"
#include "render/shapes/ShapeBodies.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace knt::media {

namespace {

// NaN, infinities, zero and negative values all become 0.
double positive(double v)
{
    return v > 0 && std::isfinite(v) ? v : 0;
}

QRectF layerBox(const Layer& layer)
{
    return {0, 0, positive(layer.size.width), positive(layer.size.height)};
}

QRectF visibleRect(const Layer& layer)
{
    const Rect r = mediaVisibleViewRect(layer, 1.0);
    return {r.x, r.y, r.width, r.height};
}

// Draws `picture` stretched over `box`, shown only inside `visible` with rounded corners.
void drawMaskedPicture(QPainter& p, const QImage& picture, const QRectF& box, const QRectF& visible, double radius)
{
    // The !(x > 0) form also rejects NaN sizes; nothing is drawn in that case.
    if (picture.isNull() || !(box.width() > 0) || !(box.height() > 0))
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // When nothing is clipped and nothing is rounded, the plain drawImage is enough.
    const bool whole = visible.contains(box) && !(radius > 0);
    if (whole) {
        p.drawImage(box, picture);
    } else {
        // A texture brush filling the mask keeps the rounded edges antialiased.
        QBrush brush(picture);
        QTransform toBox;
        toBox.translate(box.x(), box.y());
        // Maps picture pixels onto the box: a 200×100 picture in a 400×300 box scales by 2 and 3,
        // so the brush covers the box exactly once.
        toBox.scale(box.width() / picture.width(), box.height() / picture.height());
        brush.setTransform(toBox);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(brush);
        p.drawPath(continuousRoundedRect(visible, std::max(radius, 0.0)));
    }
    p.restore();
}

} // namespace

KeySettings layerKeySettings(const Layer& layer)
{
    KeySettings settings;
    settings.enabled = layer.blackKey;
    settings.insetX = layer.blackKeyInsetX;
    settings.insetY = layer.blackKeyInsetY;
    const bool manual = layer.cropMode == CropMode::manual;
    // The corner radius goes to keying only with automatic cropping and the key on; a manual crop
    // passes its rectangle instead.
    settings.cornerRadius = !manual && layer.blackKey ? layer.cornerRadius : 0.0;
    if (manual)
        settings.manualCrop = QRectF(layer.cropRect.x, layer.cropRect.y, layer.cropRect.width, layer.cropRect.height);
    return settings;
}

double videoSourceTime(const Layer& layer, double sceneTime)
{
    const double t = layer.videoClip.sourceTime(sceneTime, layer.videoDuration);
    // NaN or infinite source times become 0, and negative ones clamp to 0.
    return std::isfinite(t) ? std::max(t, 0.0) : 0.0;
}

// ---- Image ------------------------------------------------------------------------------------

void paintImageBody(QPainter& p, const Layer& layer, const BodyContext& context)
{
    if (!layer.imageData || layer.imageData->empty())
        return;
    const KeySettings settings = layerKeySettings(layer);
    // Export keys synchronously, so every frame shows the finished picture. The canvas gets the
    // baker's last result, which is null until the first bake lands, so only the stroke is painted
    // then.
    const QImage picture = context.exporting
        ? bakeKeyedImage(layer.imageData, settings)
        : KeyedImageBaker::shared().imageFor(layer.id.toString(), layer.imageData, settings);
    const QRectF visible = visibleRect(layer);
    drawMaskedPicture(p, picture, layerBox(layer), visible, layer.cornerRadius);
    paintMediaStroke(p, layer, visible);
}

// ---- Cursor -----------------------------------------------------------------------------------

namespace {

// The cursor's bitmap halved (smoothly) `halvings` times, made once for every painting thread. A
// picture drawn at less than half its size is sampled so sparsely that where the painter splits its
// work changes pixels by several levels; from at most twice the size it does not.
QImage halvedCursorBitmap(CursorVariant variant, const QImage& full, int halvings)
{
    if (halvings <= 0)
        return full;
    static std::mutex mutex;
    // Keyed by variant and halving level; each level is built once and reused by all painting
    // threads.
    static std::map<std::pair<int, int>, QImage> kept; // a few small bitmaps a variant
    std::lock_guard lock(mutex);
    QImage image = full;
    // Each level halves the previous one: a 512-wide bitmap gives 256 at level 1 and 128 at level
    // 2, and never goes below 1 pixel.
    for (int i = 1; i <= halvings; ++i) {
        QImage& halved = kept[{int(variant), i}];
        if (halved.isNull())
            halved = image
                         .scaled(std::max(1, image.width() / 2), std::max(1, image.height() / 2), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image = halved;
    }
    return image;
}

} // namespace

void paintCursorBody(QPainter& p, const Layer& layer, const BodyContext& context)
{
    const QRectF box = layerBox(layer);
    if (layer.cursorVariant == CursorVariant::wait) {
        // The canvas spinner turns with the wall clock (it spins while paused); a movie frame turns
        // with the scene time.
        const double t =
            context.exporting ? context.time : double(QDateTime::currentMSecsSinceEpoch() % 86'400'000) / 1000.0;
        drawThrobber(p, box.size(), throbberLeadIndex(t), 8, canvas_colors::primary());
        return;
    }
    const auto picture = cursorImage(layer.cursorVariant);
    if (!picture || picture->image.isNull())
        return;
    const double iw = picture->size.width();
    const double ih = picture->size.height();
    // k is the picture's height over its width, or 1 when either is not positive.
    const double k = iw > 0 && ih > 0 ? ih / iw : 1.0;
    const double w = box.width();
    const double h = box.height();
    double dw = w, dh = w * k;
    // Fits the picture inside the box while keeping k. A 100×50 box with a 512×256 picture (k 0.5)
    // gives 100×50. With k 2, the height of 200 overflows, so the result is 25×50.
    if (!(w * k <= h)) {
        dh = h;
        dw = h / k;
    }
    // Drawn from a bitmap at most twice the size it is drawn at.
    int halvings = 0;
    const double deviceWidth = dw * context.deviceScale;
    // Halves while the next level still covers the device width. A 512-wide bitmap drawn at 100
    // device pixels passes 256 and 128, then stops at 64, so there are two halvings; the limit is
    // 8.
    while (halvings < 8 && deviceWidth > 0 && picture->image.width() / double(1 << (halvings + 1)) >= deviceWidth)
        ++halvings;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Centred in the box on both axes.
    p.drawImage(QRectF((w - dw) * 0.5, (h - dh) * 0.5, dw, dh),
                halvedCursorBitmap(layer.cursorVariant, picture->image, halvings));
    p.restore();
}

// ---- Video ------------------------------------------------------------------------------------

void paintVideoBody(QPainter& p, const Layer& layer, const QImage& keyedFrame, const BodyContext& context)
{
    const QRectF box = layerBox(layer);
    const QRectF visible = visibleRect(layer);
    const bool exists = videoFileExists(layer.videoURL);
    if (context.exporting) {
        // A movie shows no editor placeholder: a missing file or a frame that cannot be read leaves
        // the layer without a body for that frame.
        if (!exists || keyedFrame.isNull())
            return;
        drawMaskedPicture(p, keyedFrame, box, visible, layer.cornerRadius);
    } else if (!exists) {
        p.save();
        p.setClipPath(continuousRoundedRect(visible, positive(layer.cornerRadius)), Qt::IntersectClip);
        paintVideoMissingPlaceholder(p, box, context.deviceScale);
        p.restore();
    } else {
        drawMaskedPicture(p, keyedFrame, box, visible, layer.cornerRadius);
    }
    paintMediaStroke(p, layer, visible);
}

void paintVideoBody(QPainter& p, const Layer& layer, VideoFrameSource* frames, const BodyContext& context)
{
    QImage frame;
    // No frame source or a missing file leaves frame null, which the overload above turns into no
    // body or the placeholder.
    if (frames && videoFileExists(layer.videoURL))
        frame = frames->frameFor(layer, videoSourceTime(layer, context.time));
    paintVideoBody(p, layer, frame, context);
}

// ---- KeyedImageBaker --------------------------------------------------------------------------

struct KeyedImageBaker::Impl {
    // Holds the inputs of the latest request, the last finished picture, and a counter of
    // requests.
    struct Slot {
        ImageBytes bytes;
        KeySettings settings;
        QImage shown;
        std::uint64_t generation = 0;
    };
    // Asked from the canvas's painting threads at once: a slot is read and written under `mutex`.
    std::mutex mutex;
    LruCache<std::string, std::shared_ptr<Slot>> slotTable{
        static_cast<std::int64_t>(kMaxSlots)}; // least recently used out
    std::function<void()> onReady;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> listeners;
    QThreadPool pool;

    void announce()
    {
        if (onReady)
            onReady();
        // Listeners whose receiver was destroyed are dropped; the copy lets a callback add
        // listeners without invalidating the loop.
        std::erase_if(listeners, [](const auto& l) { return l.first.isNull(); });
        const auto current = listeners; // a listener may add another
        for (const auto& [receiver, callback] : current)
            if (receiver && callback)
                callback();
    }

    // `mutex` held.
    std::shared_ptr<Slot> slot(const std::string& id)
    {
        if (std::optional<std::shared_ptr<Slot>> kept = slotTable.find(id))
            return *kept;
        auto made = std::make_shared<Slot>();
        slotTable.insert(id, made);
        return made;
    }
};

KeyedImageBaker::KeyedImageBaker() : m_impl(std::make_shared<Impl>())
{
    // At most two bakes run at a time; further ones wait in the pool's queue.
    m_impl->pool.setMaxThreadCount(2);
}

KeyedImageBaker& KeyedImageBaker::shared()
{
    // Heap-allocated and never deleted, so it stays valid through static destruction.
    static KeyedImageBaker* instance = new KeyedImageBaker;
    return *instance;
}

void KeyedImageBaker::setOnReady(std::function<void()> callback)
{
    m_impl->onReady = std::move(callback);
}

void KeyedImageBaker::addReadyListener(QObject* receiver, std::function<void()> callback)
{
    if (receiver)
        m_impl->listeners.emplace_back(receiver, std::move(callback));
}

void KeyedImageBaker::waitForBakes()
{
    m_impl->pool.waitForDone();
}

QImage KeyedImageBaker::imageFor(const std::string& layerId, const ImageBytes& bytes, const KeySettings& settings)
{
    std::lock_guard lock(m_impl->mutex);
    const std::shared_ptr<Impl::Slot> held = m_impl->slot(layerId);
    Impl::Slot& slot = *held;
    // generation > 0 means inputs were already set; bytes match either by shared pointer or by
    // equal contents.
    const bool sameInputs = slot.generation > 0 && slot.settings == settings &&
        (slot.bytes == bytes || (slot.bytes && bytes && *slot.bytes == *bytes));
    if (sameInputs)
        return slot.shown;
    slot.bytes = bytes;
    slot.settings = settings;
    // The increment tags this request; only the bake carrying the newest value may store its
    // result.
    const std::uint64_t generation = ++slot.generation;
    // The bake holds only a weak reference, so if the baker is destroyed meanwhile, the result is
    // discarded.
    std::weak_ptr<Impl> weak = m_impl;
    m_impl->pool.start([weak, layerId, bytes, settings, generation] {
        QImage result = bakeKeyedImage(bytes, settings);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // The result is handed to the application object's thread, where the slot is updated and
        // listeners run.
        QMetaObject::invokeMethod(
            app,
            [weak, layerId, generation, result] {
                auto impl = weak.lock();
                if (!impl)
                    return;
                {
                    std::lock_guard lock(impl->mutex);
                    const std::optional<std::shared_ptr<Impl::Slot>> slot = impl->slotTable.find(layerId);
                    if (!slot || (*slot)->generation != generation)
                        return; // overtaken by a newer bake
                    (*slot)->shown = result;
                }
                // Called after the lock is released, because a callback that calls imageFor would
                // otherwise block on the same std::mutex.
                impl->announce();
            },
            Qt::QueuedConnection);
    });
    // Returns the previous picture at once; the new one arrives later through announce.
    return slot.shown;
}

// ---- CanvasVideoFrames ------------------------------------------------------------------------

QImage CanvasVideoFrames::frameFor(const Layer& layer, double sourceTime)
{
    Entry& entry = m_views[layer.id.toString()];
    // A view is made on a layer's first request, and its changes are forwarded to m_onChange.
    if (!entry.view) {
        entry.view = std::make_unique<VideoFrameView>();
        entry.view->setOnChange([this] {
            if (m_onChange)
                m_onChange();
        });
    }
    // Marks the entry as requested since the last dropUnused.
    entry.used = true;
    const KeySettings settings = layerKeySettings(layer);
    entry.view->request(layer.videoURL, sourceTime, settings.enabled, settings.insetX, settings.insetY,
                        settings.cornerRadius, settings.manualCrop);
    return entry.view->image();
}

void CanvasVideoFrames::setOnChange(std::function<void()> callback)
{
    m_onChange = std::move(callback);
}

void CanvasVideoFrames::dropUnused()
{
    // Removes views not requested since the previous call and clears the mark on the rest, so a
    // layer not painted between two calls loses its view.
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (!it->second.used) {
            it = m_views.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

// ---- ExportVideoFrames ------------------------------------------------------------------------

struct ExportVideoFrames::Impl {
    // Least recently used out; one export thread's own, so never asked from two threads at once.
    LruCache<std::string, std::shared_ptr<VideoDecoder>> decoders{static_cast<std::int64_t>(kMaxDecoders)};
};

ExportVideoFrames::ExportVideoFrames(double tolerance) : m_impl(std::make_unique<Impl>()), m_tolerance(tolerance)
{ }

ExportVideoFrames::~ExportVideoFrames() = default;

QImage ExportVideoFrames::frameFor(const Layer& layer, double sourceTime)
{
    // Non-local references give an empty path and therefore no frame.
    const std::string path = localPathFromReference(layer.videoURL);
    if (path.empty() || !videoFileExists(path))
        return {};
    // Decoders are kept per file path, so layers linking the same file share one decoder; beyond
    // kMaxDecoders the least recently used are evicted.
    std::shared_ptr<VideoDecoder> decoder = m_impl->decoders.find(path).value_or(nullptr);
    if (!decoder) {
        decoder = std::make_shared<VideoDecoder>(path);
        m_impl->decoders.insert(path, decoder);
        // m_opened counts every decoder created, including ones remade after eviction.
        ++m_opened;
    }
    // The same tolerance is passed for both of frameAt's tolerance arguments.
    auto frame = decoder->frameAt(sourceTime, m_tolerance, m_tolerance);
    if (!frame)
        return {};
    return keyVideoFrame(frame->image, path, layerKeySettings(layer));
}

} // namespace knt::media
