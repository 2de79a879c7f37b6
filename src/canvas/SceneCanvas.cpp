// The canvas widget in one file: painting (scene picture and chrome), the viewport, keys, drops and
// pointer routing share the widget's state; the gestures, pills, overlay and pictures live apart.

#include "canvas/SceneCanvas.h"

#include "canvas/CanvasContextMenu.h"
#include "canvas/Pills.h"
#include "canvas/ViewportCenterPublisher.h"
#include "commands/LayerStyleClipboard.h"
#include "core/CommandHub.h"
#include "core/CommandNames.h"
#include "model/Interpolation.h"
#include "model/LayerLookup.h"
#include "render/eval/SceneEvaluator.h"
#include "render/media/MediaBodies.h"
#include "render/paint/ScenePainter.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

namespace knt {

using canvas::CanvasCursor;
using canvas::DragKind;
using canvas::Handle;
using canvas::Modifiers;

namespace {

constexpr double kReadoutSeconds = 1.5;
const QColor kGuidePink(255, 45, 85);
const QColor kGuideOrange(255, 149, 0);
constexpr const char* kPalettePrefix = "knt-palette:";

Modifiers modifiersOf(Qt::KeyboardModifiers m)
{
    return Modifiers{m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::AltModifier), m.testFlag(Qt::ControlModifier)};
}

Point pointOf(const QPointF& p)
{
    return {p.x(), p.y()};
}
QPointF qpoint(Point p)
{
    return {p.x, p.y};
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// A pen of `width` view points with a dash pattern given in view points.
QPen dashedPen(const QColor& color, double width, double on, double off)
{
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (on > 0)
        pen.setDashPattern({on / width, off / width});
    return pen;
}

QRectF viewRect(const SceneFit& fit, const Rect& r)
{
    const double x0 = fit.originX + minX(r) * fit.scale;
    const double y0 = fit.originY + minY(r) * fit.scale;
    const double x1 = fit.originX + maxX(r) * fit.scale;
    const double y1 = fit.originY + maxY(r) * fit.scale;
    return QRectF(x0, y0, std::max(x1 - x0, 0.0), std::max(y1 - y0, 0.0));
}

Qt::CursorShape shapeOf(CanvasCursor c)
{
    switch (c) {
    case CanvasCursor::arrow:
        return Qt::ArrowCursor;
    case CanvasCursor::openHand:
        return Qt::OpenHandCursor;
    case CanvasCursor::closedHand:
        return Qt::ClosedHandCursor;
    case CanvasCursor::resizeNW:
    case CanvasCursor::resizeSE:
        return Qt::SizeFDiagCursor;
    case CanvasCursor::resizeNE:
    case CanvasCursor::resizeSW:
        return Qt::SizeBDiagCursor;
    case CanvasCursor::resizeN:
    case CanvasCursor::resizeS:
        return Qt::SizeVerCursor;
    case CanvasCursor::resizeE:
    case CanvasCursor::resizeW:
        return Qt::SizeHorCursor;
    }
    return Qt::ArrowCursor;
}

void paintGuideLabel(QPainter& painter, const QString& text, const QColor& color, QPointF centre)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(10);
    painter.setFont(font);
    const QFontMetricsF fm(font);
    const QSizeF size(fm.horizontalAdvance(text) + 12, fm.height() + 4);
    const QRectF box(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(color, 0.9));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

void paintHourglass(QPainter& painter, QPointF centre, const QColor& accent)
{
    const double r = 10;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(accent, 0.9));
    painter.drawEllipse(centre, r, r);
    QPainterPath glass;
    const double w = 4.5, h = 6;
    glass.moveTo(centre.x() - w, centre.y() - h);
    glass.lineTo(centre.x() + w, centre.y() - h);
    glass.lineTo(centre.x() - w, centre.y() + h);
    glass.lineTo(centre.x() + w, centre.y() + h);
    glass.closeSubpath();
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(glass);
}

} // namespace

SceneCanvas::SceneCanvas(CanvasModel& model, QWidget* parent) : QWidget(parent), m_model(model), m_overlay(model)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    installPaintedAccessibility();
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    m_post = [](const QString& name) { CommandHub::shared()->post(name); };
    m_aside.setMaxThreadCount(1);
    m_overlay.setPanAccess([this] { return m_viewport.pan; },
                           [this](Point p) {
                               m_viewport.pan = p;
                               update();
                           });
    m_overlay.setOnMouseDown([this] { setFocus(Qt::MouseFocusReason); });
    m_hudTimer.setSingleShot(true);
    m_hudTimer.setInterval(static_cast<int>(kReadoutSeconds * 1000));
    connect(&m_hudTimer, &QTimer::timeout, this, [this] {
        m_hudVisible = false;
        fadeReadout(0);
    });
    m_hudFade.setDuration(200);
    m_hudFade.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_hudFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hudOpacity = v.toDouble();
        // Only the readout changes while it fades: the scene under it keeps its picture.
        update(readoutBox(readoutFont(), zoomReadoutText()).toAlignedRect().adjusted(-2, -2, 2, 2));
    });
    m_videoFrames.setOnChange([this] {
        m_sourcesChanged = true;
        update();
    });
    m_playbackFrames.setOnChange([this] { update(); });
    // An image layer shows its last picture until its bake finishes: paint again when it does.
    media::KeyedImageBaker::shared().addReadyListener(this, [this] { update(); });
    m_dragPill = new canvas::DragModePill(m_model, this);
    m_dragPill->hide();
    m_lockPill = new canvas::LockPill(m_model, this);
    m_lockPill->hide();
}

void SceneCanvas::refresh()
{
    m_dragPill->sync();
    update();
}

void SceneCanvas::refreshScene()
{
    m_sceneStale = true;
    m_sharedStale = true;
    refresh();
}

void SceneCanvas::layoutPills()
{
    const TweenScene& scene = m_model.activeScene();
    const LayerResolver resolve = m_model.resolver();
    const canvas::SceneAt at{scene, m_model.playhead(), resolve};
    const SceneFit fit = currentFit();
    const OrderedSet<Uuid>& selection = m_model.selectedLayerIDs();
    auto place = [](QWidget* w, std::optional<Point> centre) {
        if (!centre) {
            if (w->isVisible())
                w->hide();
            return;
        }
        const QPoint topLeft(static_cast<int>(std::lround(centre->x - w->width() / 2.0)),
                             static_cast<int>(std::lround(centre->y - w->height() / 2.0)));
        if (w->pos() != topLeft)
            w->move(topLeft);
        if (!w->isVisible())
            w->show();
    };
    // The drag-mode pill spans every selected animated layer: placed again only when the scene, the
    // selection, the time or the fit changed (a repaint for the chrome or a panel over the canvas
    // finds it where it was).
    const PillKey key{Interpolation::generation(), &scene, scene.id, at.time, fit};
    if (!(m_pillKey == key && m_pillSelection.items() == selection.items())) {
        m_pillAnchor = canvas::dragModePillAnchor(at, selection, fit);
        m_pillKey = key;
        m_pillSelection = selection;
    }
    place(m_dragPill, m_pillAnchor);
    const std::optional<Point> lock = canvas::lockPillCenter(at, selection, fit);
    if (lock)
        if (const Layer* g = findLayerPtr(scene.layers, selection.first()))
            m_lockPill->setGroup(g->id, g->groupFixedLocked);
    place(m_lockPill, lock);
}

SceneCanvas::~SceneCanvas()
{
    // A gesture still running is dropped while the canvas can take the change its undoing sends.
    m_overlay.cancel();
    dropLaterStill();
}

void SceneCanvas::dropLaterStill()
{
    ++m_stillSerial;
    if (m_laterStill)
        m_laterStill->store(true);
    m_laterStill.reset();
}

void SceneCanvas::subscribeToHub()
{
    CommandHub* hub = CommandHub::shared();
    hub->subscribe(this, cmd::zoomIn, [this](const QVariantMap&) { zoomIn(); });
    hub->subscribe(this, cmd::zoomOut, [this](const QVariantMap&) { zoomOut(); });
    hub->subscribe(this, cmd::zoomReset, [this](const QVariantMap&) { fitSelection(true); });
    hub->subscribe(this, cmd::fitSelection, [this](const QVariantMap&) { fitSelection(false); });
}

Size SceneCanvas::sceneSize() const
{
    const TweenScene& s = m_model.activeScene();
    return {s.width, s.height};
}

SceneFit SceneCanvas::currentFit() const
{
    return m_viewport.fit(viewSize(), sceneSize());
}

void SceneCanvas::setViewport(const Viewport& viewport)
{
    m_viewport = viewport;
    update();
}

// ---- zoom and fit ---------------------------------------------------------------------------------

void SceneCanvas::zoomTo(double level, std::optional<Point> anchor, Point baselinePan, double baselineZoom)
{
    m_viewport.zoomTo(level, anchor, baselinePan, baselineZoom, viewSize(), sceneSize());
    flashZoomReadout();
    update();
}

void SceneCanvas::zoomIn()
{
    zoomTo(m_viewport.zoom * Viewport::kStep, zoomAnchor(), m_viewport.pan, m_viewport.zoom);
}

void SceneCanvas::zoomOut()
{
    zoomTo(m_viewport.zoom / Viewport::kStep, zoomAnchor(), m_viewport.pan, m_viewport.zoom);
}

std::optional<Point> SceneCanvas::selectedLayerPivot() const
{
    const OrderedSet<Uuid>& selection = m_model.selectedLayerIDs();
    if (selection.empty() || width() <= 0 || height() <= 0)
        return std::nullopt;
    const TweenScene& scene = m_model.activeScene();
    for (const Layer& layer : scene.layers) {
        if (layer.id != selection.first())
            continue;
        const Layer r = m_model.resolver()(layer, m_model.playhead());
        const Point pivot{r.transform.x + r.transform.anchorX * r.size.width,
                          r.transform.y + r.transform.anchorY * r.size.height};
        return currentFit().map(pivot);
    }
    return std::nullopt;
}

std::optional<Point> SceneCanvas::zoomAnchor() const
{
    if (auto pivot = selectedLayerPivot())
        return pivot;
    return m_lastHoverPoint;
}

void SceneCanvas::fitSelection(bool ignoringSelection)
{
    const TweenScene& scene = m_model.activeScene();
    const Size view = viewSize();
    if (!(view.width > 0 && view.height > 0 && scene.width > 0 && scene.height > 0))
        return;
    Rect target{0, 0, scene.width, scene.height};
    const OrderedSet<Uuid>& selection = m_model.selectedLayerIDs();
    if (!ignoringSelection && !selection.empty()) {
        const LayerResolver resolve = m_model.resolver();
        const double t = m_model.playhead();
        const canvas::SceneAt at{scene, t, resolve};
        if (const Layer* layer = findLayerPtr(scene.layers, selection.first())) {
            const Point o = canvas::ancestorOffset(at, layer->id);
            bool done = false;
            if (layer->kind == LayerKind::group) {
                if (const NullableRect g = canvas::groupHitRect(*layer, at)) {
                    target = offsetBy(*g, o.x, o.y);
                    done = true;
                }
            }
            if (!done) {
                const Layer r = resolve(*layer, t);
                const Transform& tr = r.transform;
                const double w = r.size.width, h = r.size.height;
                target = Rect{o.x + tr.x + w * tr.anchorX - w * tr.scaleX * tr.anchorX,
                              o.y + tr.y + h * tr.anchorY - h * tr.scaleY * tr.anchorY, w * tr.scaleX, h * tr.scaleY};
            }
        }
    }
    if (m_viewport.fitRect(target, view, sceneSize(), m_insets)) {
        flashZoomReadout();
        update();
    }
}

void SceneCanvas::scrollBy(Point delta)
{
    m_viewport.pan = {m_viewport.pan.x + delta.x, m_viewport.pan.y + delta.y};
    update();
}

QString SceneCanvas::zoomReadoutText() const
{
    return QString::number(zoomPercent(m_viewport.zoom)) + QStringLiteral("%");
}

void SceneCanvas::flashZoomReadout()
{
    m_hudVisible = true;
    m_hudTimer.start();
    fadeReadout(1);
}

void SceneCanvas::fadeReadout(double to)
{
    m_hudFade.stop();
    m_hudFade.setStartValue(m_hudOpacity);
    m_hudFade.setEndValue(to);
    m_hudFade.start();
    update();
}

// ---- painting -------------------------------------------------------------------------------------

void SceneCanvas::paintEvent(QPaintEvent*)
{
    QElapsedTimer paintTimer;
    paintTimer.start();
    QPainter painter(this);
    const SceneFit fit = currentFit();
    m_overlay.setFit(fit);
    ViewportCenterPublisher::shared().sceneCenter = m_viewport.sceneCenter(viewSize(), sceneSize());

    layoutPills();
    const double t = m_model.playhead();
    const bool playing = m_model.isPlaying();
    if (m_wasPlaying && !playing) {
        pictures().dropAhead();
        m_playbackFrames.releaseAll(); // stopped: the exact stills again
        m_frames.second.invalidate();
    }
    m_wasPlaying = playing;
    m_playbackFrames.setDisplayScale(fit.scale * devicePixelRatioF());

    // The scene picture (painted on the workers, or ahead while playing), then the chrome over it:
    // a change of the chrome alone paints no scene.
    double pictureTime = t;
    if (playing)
        if (const std::optional<double> queued = pictures().queuedTimeNear(t))
            pictureTime = *queued;
    const QImage picture =
        playing ? playingPicture(pictureSpec(pictureTime, true, fit)) : stillPicture(pictureTime, fit);
    if (!picture.isNull()) {
        if (m_shown && !m_shown->spec.backdrop.isNull()) {
            // The picture covers the canvas: copied, not blended.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPointF(0, 0), picture);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            if (m_backdrop && testAttribute(Qt::WA_OpaquePaintEvent)) {
                // Nothing was painted under the canvas (it covered all while playing).
                const QImage backdrop = m_backdrop();
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(QPointF(0, 0), backdrop);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
            painter.drawImage(QPointF(0, 0), picture);
        }
    }

    painter.setRenderHint(QPainter::Antialiasing);
    paintChrome(painter, fit);
    paintLinePoints(painter, fit);
    if (m_hudOpacity > 0)
        paintReadout(painter);
    if (playing)
        countFrame(picture, paintTimer.nsecsElapsed());
    // While playing, the canvas covers what lies under it: nothing there is painted at a tick.
    if (m_backdrop && testAttribute(Qt::WA_OpaquePaintEvent) != playing)
        setAttribute(Qt::WA_OpaquePaintEvent, playing);
}

void SceneCanvas::countFrame(const QImage& picture, qint64 paintNs)
{
    static const bool print = qEnvironmentVariableIsSet("KNT_FRAME_RATE");
    FrameMeter& m = m_frames;
    if (picture.isNull() || picture.cacheKey() == m.lastKey)
        return; // the same picture again (a repaint of the chrome, or of a panel over the canvas)
    m.lastKey = picture.cacheKey();
    ++m.shown;
    if (!print)
        return;
    if (!m.second.isValid()) { // the first frame since playing started
        m.second.start();
        m.lastShown.start();
        m.inSecond = 0;
        m.longestGapMs = 0;
        m.longestPaintMs = 0;
        return;
    }
    const qint64 gapMs = m.lastShown.restart();
    ++m.inSecond;
    m.longestGapMs = std::max(m.longestGapMs, gapMs);
    m.longestPaintMs = std::max(m.longestPaintMs, paintNs / 1000000);
    if (m.second.elapsed() >= 1000) {
        std::fprintf(stderr, "canvas: %.1f frames shown a second, longest gap %lld ms, longest canvas paint %lld ms\n",
                     1000.0 * m.inSecond / double(m.second.elapsed()), (long long)m.longestGapMs,
                     (long long)m.longestPaintMs);
        m.second.start();
        m.inSecond = 0;
        m.longestGapMs = 0;
        m.longestPaintMs = 0;
    }
}

ScenePictures& SceneCanvas::pictures()
{
    if (!m_pictures) {
        m_pictures = std::make_unique<ScenePictures>();
        connect(m_pictures.get(), &ScenePictures::aheadFinished, this, [this](double time) {
            // The picture of the tick on screen came late: shown now.
            if (m_model.isPlaying() && std::abs(time - m_model.playhead()) < 1e-6 &&
                !(m_shown && m_shown->spec.options.time == time))
                updatePlaybackArea();
        });
    }
    return *m_pictures;
}

PictureSpec SceneCanvas::pictureSpec(double time, bool playing, const SceneFit& fit, bool evaluate)
{
    PictureSpec spec;
    if (evaluate)
        spec.list = evaluateActive(time, playing);
    spec.options = PaintOptions::canvas(fit, QSizeF(width(), height()), time, playing);
    spec.options.hideOffCanvas = m_model.boolPreference(canvasprefs::hideOffCanvas, false);
    spec.dpr = devicePixelRatioF();
    spec.pixels = QSize(int(std::ceil(width() * spec.dpr - 1e-9)), int(std::ceil(height() * spec.dpr - 1e-9)));
    spec.underlay = palette().color(QPalette::Window).darker(104);
    if (playing && m_backdrop) {
        spec.backdrop = m_backdrop();
        if (!spec.hasBackdrop())
            spec.backdrop = QImage();
    }
    return spec;
}

namespace {

// Whether a draw list shows something that changes with the wall clock (the canvas's spinner).
bool showsWallClock(const std::vector<DrawNode>& nodes)
{
    for (const DrawNode& n : nodes) {
        if (n.layer->kind == LayerKind::cursor && n.layer->cursorVariant == CursorVariant::wait)
            return true;
        if (showsWallClock(n.children) || (n.viewport && showsWallClock(n.viewport->content)))
            return true;
    }
    return false;
}

template <class Visit>
void forEachVideoLayer(const std::vector<DrawNode>& nodes, const Visit& visit)
{
    for (const DrawNode& n : nodes) {
        if (n.layer->kind == LayerKind::video)
            visit(n.layer);
        forEachVideoLayer(n.children, visit);
        if (n.viewport)
            forEachVideoLayer(n.viewport->content, visit);
    }
}

// The playing video frames as one picture painted ahead asks for them, from its worker; it notes
// which frame of each layer went into the picture.
class AheadVideoFrames final : public media::VideoFrameSource {
public:
    explicit AheadVideoFrames(PlaybackVideoFrames& frames) : m_frames(frames) { }
    QImage frameFor(const Layer& layer, double sourceTime) override
    {
        std::optional<double> at;
        QImage image = m_frames.frameFor(layer, sourceTime, &at);
        if (at) {
            std::lock_guard lock(m_mutex);
            m_shown.emplace_back(layer.id, *at);
        }
        return image;
    }
    std::vector<std::pair<Uuid, double>> shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    PlaybackVideoFrames& m_frames;
    mutable std::mutex m_mutex;
    std::vector<std::pair<Uuid, double>> m_shown;
};

} // namespace

template <class T>
void SceneCanvas::dropAside(T&& doomed)
{
    constexpr std::size_t kAsideFrom = 4096;
    if (doomed.size() < kAsideFrom)
        return; // (freed by the caller)
    auto* held = new std::decay_t<T>(std::move(doomed));
    m_aside.start([held] { delete held; });
}

namespace {

// Lists of at least this many nodes keep their storage for the next list (a smaller one comes
// from memory the allocator keeps anyway).
constexpr std::size_t kSpareNodesFrom = 65536;

} // namespace

std::vector<DrawNode> SceneCanvas::takeSpareNodes(std::size_t layers)
{
    std::vector<DrawNode> room;
    {
        std::lock_guard lock(m_spareMutex);
        room.swap(m_spareNodes);
    }
    if (room.capacity() > 2 * layers + kSpareNodesFrom)
        room = {}; // far too much for this scene
    if (room.capacity() == 0 && layers >= kSpareNodesFrom)
        m_warmSpareNodes = layers; // once this picture is up
    return room;
}

void SceneCanvas::warmSpareNodes()
{
    const std::size_t layers = std::exchange(m_warmSpareNodes, 0);
    if (layers == 0)
        return;
    // No storage to spare yet (the first picture of a large scene): the next list's is touched on a
    // thread aside, so that the first edit finds it ready too.
    m_aside.start([this, layers] {
        std::vector<DrawNode> warm(layers);
        warm.clear();
        std::lock_guard lock(m_spareMutex);
        if (warm.capacity() > m_spareNodes.capacity())
            warm.swap(m_spareNodes);
    });
}

void SceneCanvas::retireNodes(std::vector<DrawNode>&& nodes)
{
    if (nodes.capacity() < kSpareNodesFrom) {
        dropAside(std::move(nodes));
        return;
    }
    auto* held = new std::vector<DrawNode>(std::move(nodes));
    m_aside.start([this, held] {
        held->clear();
        {
            std::lock_guard lock(m_spareMutex);
            if (held->capacity() > m_spareNodes.capacity())
                held->swap(m_spareNodes);
        }
        delete held;
    });
}

const SharedLayers& SceneCanvas::sharedLayers()
{
    const StillKey key = stillKey(0);
    if (m_sharedStale || m_sharedKey != key) {
        dropAside(std::move(m_sharedLayers));
        // A smaller scene's lists copy their layers: taking the shared copies after every edit costs
        // more there than the memory it saves.
        m_sharedLayers = key.layerCount >= kSpareNodesFrom ? m_model.sharedLayers() : SharedLayers();
        m_sharedKey = key;
        m_sharedStale = false;
    }
    return m_sharedLayers;
}

namespace {

// Threads a scene of many layers is evaluated on.
int evaluationThreads()
{
    return std::min(ScenePictures::usableCores(), 8);
}

} // namespace

DrawList SceneCanvas::evaluateActive(double time, bool playing)
{
    EvaluateOptions options;
    options.playing = playing;
    options.threads = evaluationThreads();
    const TweenScene& scene = m_model.activeScene();
    std::vector<DrawNode> room = playing ? std::vector<DrawNode>() : takeSpareNodes(scene.layers.size());
    return evaluateScene(scene, time, options, m_model.resolver(), sharedLayers(), std::move(room));
}

SceneCanvas::StillKey SceneCanvas::stillKey(double time) const
{
    const TweenScene& scene = m_model.activeScene();
    return StillKey{Interpolation::generation(), &scene, scene.id, scene.layers.size(), time};
}

QImage SceneCanvas::stillPicture(double time, const SceneFit& fit)
{
    PictureSpec spec = pictureSpec(time, false, fit, false);
    const StillKey key = stillKey(time);
    if (m_shown && m_shownKey == key && !m_sceneStale) {
        // Nothing of the scene changed since the shown picture's evaluation (a selection, hover or
        // chrome change): its draw list holds, and only the rest of the picture's description is
        // compared (both lists are set aside, so the comparison does not walk the layers).
        DrawList list = std::exchange(m_shown->spec.list, DrawList{});
        const bool same = !m_sourcesChanged && !m_shownWallClock && samePicture(m_shown->spec, spec);
        if (same) {
            m_shown->spec.list = std::move(list);
            return m_shown->image;
        }
        spec.list = std::move(list);
        return showStill(std::move(spec), key, m_shownWallClock);
    }
    spec.list = evaluateActive(time, false);
    const bool wallClock = spec.list.mayHold(LayerKind::cursor) && showsWallClock(spec.list.nodes);
    if (m_shown && !m_sourcesChanged && !wallClock && samePicture(m_shown->spec, spec)) {
        // An edit that leaves the draw list as it was (another scene's, say): the picture stays.
        retireNodes(std::move(spec.list.nodes));
        m_shownKey = key;
        m_shownWallClock = false;
        m_sceneStale = false;
        return m_shown->image;
    }
    return showStill(std::move(spec), key, wallClock);
}

namespace {

// Whether the list holds so many glows and shadows that its picture takes long enough to hold up
// the window (each halo is blurred on its own): a few hundred take a tenth of a second.
bool manyHalos(const DrawList& list)
{
    constexpr std::size_t kMany = 500;
    std::size_t count = 0;
    const std::function<bool(const std::vector<DrawNode>&)> walk = [&](const std::vector<DrawNode>& nodes) {
        for (const DrawNode& n : nodes) {
            const Layer& layer = n.layer;
            if (n.glow > 0 || layer.shadow != ShadowPreset::none)
                if (++count >= kMany)
                    return true;
            if (!n.children.empty() && walk(n.children))
                return true;
        }
        return false;
    };
    return walk(list.nodes);
}

} // namespace

QImage SceneCanvas::showStill(PictureSpec spec, const StillKey& key, bool wallClock)
{
    m_sourcesChanged = false;
    dropLaterStill();
    QImage image;
    if (manyHalos(spec.list)) {
        // Shown at once without the halos; whole when the workers have painted it.
        const bool halos = std::exchange(spec.options.halos, false);
        image = pictures().paintNow(spec, &m_videoFrames);
        spec.options.halos = halos;
        const std::uint64_t serial = m_stillSerial;
        m_laterStill = pictures().paintLater(spec, &m_videoFrames, [this, serial, key](QImage whole) {
            if (serial != m_stillSerial || !m_shown || m_shownKey != key)
                return;
            m_shown->image = std::move(whole);
            ++m_picturesPainted;
            update();
        });
    } else {
        image = pictures().paintNow(spec, &m_videoFrames);
    }
    ++m_picturesPainted;
    m_videoFrames.dropUnused();
    if (m_shown)
        retireNodes(std::move(m_shown->spec.list.nodes));
    m_shown = Shown{std::move(spec), image};
    warmSpareNodes();
    m_shownKey = key;
    m_shownWallClock = wallClock;
    m_sceneStale = false;
    return image;
}

QImage SceneCanvas::playingPicture(const PictureSpec& spec)
{
    dropLaterStill();
    ScenePictures& pool = pictures();
    // Pictures queued before an edit are of no use.
    const StillKey sceneNow = stillKey(0);
    if (m_aheadKey && *m_aheadKey != sceneNow)
        pool.dropAhead();
    m_aheadKey = sceneNow;
    auto noteVideo = [this](const ScenePictures::Finished& finished) {
        if (auto* video = dynamic_cast<AheadVideoFrames*>(finished.video.get()))
            for (const auto& [id, at] : video->shown())
                m_playbackFrames.noteShown(id, at);
    };
    double newerTime = 0;
    const double shownTime = m_shown ? m_shown->spec.options.time : -1;
    if (auto finished = pool.takeFinished(spec)) {
        noteVideo(*finished);
        m_shown = Shown{spec, finished->image};
        m_shownKey.reset();
        ++m_counts.onTime;
    } else if (auto newer =
                   pool.takeNewestFinished(spec, shownTime < spec.options.time ? shownTime : -1.0, &newerTime)) {
        // The window was not painted at the tick of a picture done since the shown one (a busy
        // machine): the newest such is shown rather than none.
        noteVideo(*newer);
        m_shown = Shown{spec, newer->image};
        m_shown->spec.options.time = newerTime;
        m_shownKey.reset();
        ++m_counts.late;
    } else if (m_shown && m_shown->spec.options.time == spec.options.time && samePicture(m_shown->spec, spec)) {
        // This tick's picture is up already (a repaint of the same tick).
    } else if (!m_shown || m_shown->image.size() != spec.pixels || m_shown->spec.dpr != spec.dpr) {
        // Nothing of this size to show yet: painted at once.
        m_shown = Shown{spec, pool.paintNow(spec, &m_playbackFrames)};
        m_shownKey.reset();
        ++m_picturesPainted;
        ++m_counts.paintedNow;
    } else {
        // The tick's picture is not done: the last one stays up until it is (never a wait here).
        ++m_counts.late;
    }
    paintAhead(spec, !samePicture(m_shown->spec, spec));
    return m_shown->image;
}

int SceneCanvas::aheadDepth(const PictureSpec& spec) const
{
    // As many ticks ahead as a worker takes for a picture, and two more; within a memory budget.
    constexpr double kTickMs = 1000.0 / 60.0;
    constexpr double kBudgetBytes = 18.0 * 1024 * 1024;
    const double pictureBytes = 4.0 * spec.pixels.width() * spec.pixels.height();
    const int byBudget = std::max(3, int(kBudgetBytes / std::max(pictureBytes, 1.0)));
    const int byTime = int(std::ceil(m_pictures ? m_pictures->recentAheadMs() / kTickMs : 0.0)) + 2;
    return std::clamp(byTime, 3, std::max(3, std::min(byBudget, m_pictures ? m_pictures->workerCount() + 2 : 3)));
}

void SceneCanvas::paintAhead(const PictureSpec& now, bool nowToo)
{
    // The clock's coming ticks: the same steps of 1/60 s the clock adds; past the end of the scene,
    // the start again (a loop; any other end stops playback, which drops the queue).
    constexpr double kTick = 1.0 / 60.0;
    const TweenScene& scene = m_model.activeScene();
    const int depth = aheadDepth(now);
    std::vector<double> times;
    if (nowToo)
        times.push_back(now.options.time); // shown when done, if the playhead is still there
    double next = now.options.time;
    for (int k = 0; k < depth; ++k) {
        next = next + kTick;
        if (!(scene.duration > next))
            next = 0;
        times.push_back(next);
    }
    ScenePictures& pool = pictures();
    // Pictures still under way for ticks passed since the shown one are kept: done, the newest of
    // them is shown (on a machine that paints a picture in more than a few ticks, every picture
    // would otherwise be dropped before it is done).
    const double shownTime = m_shown ? m_shown->spec.options.time : -1;
    for (double t : pool.aheadTimes())
        if (t < now.options.time && (t > shownTime || shownTime > now.options.time))
            times.push_back(t);
    pool.keepOnly(times);
    EvaluateOptions evalOptions;
    evalOptions.playing = true;
    evalOptions.threads = evaluationThreads();
    const LayerResolver resolve = m_model.resolver();
    const SharedLayers& shared = sharedLayers();
    bool scheduled = false;
    for (double at : times) {
        if (pool.hasAhead(at))
            continue;
        scheduled = true;
        // Everything of `now` but its draw list (which is not copied to be replaced).
        PictureSpec spec;
        spec.options = now.options;
        spec.pixels = now.pixels;
        spec.dpr = now.dpr;
        spec.underlay = now.underlay;
        spec.backdrop = now.backdrop;
        spec.list = evaluateScene(scene, at, evalOptions, resolve, shared);
        spec.options.time = at;
        if (spec.list.mayHold(LayerKind::video))
            forEachVideoLayer(spec.list.nodes, [&](const Layer& layer) {
                if (media::videoFileExists(layer.videoURL))
                    m_playbackFrames.prepare(layer, media::videoSourceTime(layer, at));
            });
        pool.paintAhead(spec, std::make_shared<AheadVideoFrames>(m_playbackFrames));
    }
    // Decoders of layers no picture since the last new one asked for go.
    if (scheduled)
        m_playbackFrames.dropUnused();
}

void SceneCanvas::paintChrome(QPainter& painter, const SceneFit& fit)
{
    const QColor accent = palette().color(QPalette::Highlight);
    const canvas::DragState& st = m_overlay.state();
    const TweenScene& scene = m_model.activeScene();
    const double t = m_model.playhead();
    const LayerResolver resolve = m_model.resolver();
    const canvas::SceneAt at{scene, t, resolve};
    const OrderedSet<Uuid>& selection = m_model.selectedLayerIDs();

    // Guides and their labels, measured from the edges of the area the floating panels leave free
    // (on a bare canvas, from its own edges).
    if (st.guideX) {
        const QColor c = st.guideX->fromLayer ? kGuideOrange : kGuidePink;
        const double gx = fit.originX + st.guideX->value * fit.scale;
        painter.fillRect(QRectF(gx - 0.5, 0, 1, height()), withAlpha(c, 0.85));
        if (!st.guideX->label.empty())
            paintGuideLabel(painter, QString::fromStdString(st.guideX->label), c, {gx, m_insets.top + 16});
    }
    if (st.guideY) {
        const QColor c = st.guideY->fromLayer ? kGuideOrange : kGuidePink;
        const double gy = fit.originY + st.guideY->value * fit.scale;
        painter.fillRect(QRectF(0, gy - 0.5, width(), 1), withAlpha(c, 0.85));
        if (!st.guideY->label.empty())
            paintGuideLabel(painter, QString::fromStdString(st.guideY->label), c, {m_insets.leading + 80, gy});
    }

    // Marquee.
    if (st.marqueeRect) {
        const QRectF r = viewRect(fit, *st.marqueeRect);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(accent, 0.12));
        painter.drawRect(r);
        painter.setPen(dashedPen(accent, 1, 3, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
    }

    // Wait ghost.
    if (st.waitGhostRect) {
        const QRectF r = viewRect(fit, *st.waitGhostRect);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(accent, 0.10));
        painter.drawRect(r);
        painter.setPen(dashedPen(accent, 1.5, 5, 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        paintHourglass(painter, r.center(), accent);
    }

    // Several layers: one dashed box around them.
    if (selection.size() >= 2) {
        // Measured again only when the scene, the selection or the time changed.
        const SelectionBoxKey key{Interpolation::generation(), &scene, scene.id, t};
        if (!(m_selectionBoxKey == key && m_selectionBoxOf.items() == selection.items())) {
            m_selectionBox = canvas::unionAABBOfSelected(at, selection);
            m_selectionBoxKey = key;
            m_selectionBoxOf = selection;
        }
        if (const NullableRect& u = m_selectionBox) {
            painter.setPen(dashedPen(accent, 1.5, 4, 4));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(viewRect(fit, *u));
        }
        return;
    }
    if (selection.size() != 1)
        return;
    const Layer* stored = findLayerPtr(scene.layers, selection.first());
    if (!stored)
        return;

    if (stored->kind == LayerKind::group && stored->groupSizeMode == GroupSizeMode::dynamic) {
        if (const NullableRect b = canvas::groupHitRect(*stored, at)) {
            const Point o = canvas::ancestorOffset(at, stored->id);
            painter.setPen(dashedPen(accent, 1.5, 4, 4));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(viewRect(fit, offsetBy(*b, o.x, o.y)));
        }
        return;
    }
    const std::optional<Layer> placed = m_overlay.handleLayer();
    if (!placed)
        return;
    const std::optional<Rect> sub = canvas::mediaCropSubRect(*placed);
    QPointF corners[4];
    const Handle order[4] = {Handle::nw, Handle::ne, Handle::se, Handle::sw};
    for (int i = 0; i < 4; ++i)
        corners[i] = qpoint(canvas::handleViewPoint(fit, order[i], *placed, sub));
    painter.setPen(dashedPen(accent, 1.5, 4, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(corners, 4);

    if (stored->kind != LayerKind::zoom) {
        const QPointF top = qpoint(canvas::handleViewPoint(fit, Handle::n, *placed, sub));
        const QPointF knob = qpoint(canvas::rotateHandleViewPoint(fit, *placed, sub));
        painter.setPen(dashedPen(accent, 1, 2, 2));
        painter.drawLine(top, knob);
        painter.setPen(QPen(accent, 1));
        painter.setBrush(Qt::white);
        painter.drawEllipse(knob, 5, 5);
    }
    painter.setPen(QPen(accent, 1));
    painter.setBrush(Qt::white);
    for (Handle h : canvas::kAllHandles) {
        const QPointF c = qpoint(canvas::handleViewPoint(fit, h, *placed, sub));
        painter.drawRect(QRectF(c.x() - 4, c.y() - 4, 8, 8));
    }
}

void SceneCanvas::paintLinePoints(QPainter& painter, const SceneFit& fit)
{
    const TweenScene& scene = m_model.activeScene();
    const LayerResolver resolve = m_model.resolver();
    const auto handles = canvas::linePointHandles(scene, m_model.selectedLayerIDs(),
                                                  canvas::SceneAt{scene, m_model.playhead(), resolve}, fit);
    if (!handles)
        return;
    const QColor accent = palette().color(QPalette::Highlight);
    QFont labelFont = font();
    labelFont.setPointSizeF(std::max(labelFont.pointSizeF() * 0.8, 7.0));
    labelFont.setWeight(QFont::DemiBold);
    const QFontMetricsF fm(labelFont);
    const std::size_t last = handles->view.size() - 1;
    for (std::size_t i = 0; i < handles->view.size(); ++i) {
        const QPointF v = qpoint(handles->view[i]);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 46));
        painter.drawEllipse(v + QPointF(0, 1), 6.5, 6.5);
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::white);
        painter.drawEllipse(v, 5, 5);
        const QString label = i == 0 ? QStringLiteral("Start") : i == last ? QStringLiteral("End") : QString();
        if (label.isEmpty())
            continue;
        const QSizeF size(fm.horizontalAdvance(label) + 10, fm.height() + 4);
        const QRectF box(v.x() - size.width() / 2, v.y() - 14 - size.height() / 2, size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(accent, 0.9));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setFont(labelFont);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, label);
    }
}

QFont SceneCanvas::readoutFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(std::max(font.pointSizeF() * 0.9, 8.0));
    return font;
}

QRectF SceneCanvas::readoutBox(const QFont& font, const QString& text) const
{
    const QFontMetricsF fm(font);
    const QSizeF size(fm.horizontalAdvance(text) + 16, fm.height() + 8);
    // Top right of the area the floating panels leave free (the canvas's own corner when bare).
    return QRectF(width() - m_insets.trailing - 8 - size.width(), m_insets.top + 8, size.width(), size.height());
}

void SceneCanvas::paintReadout(QPainter& painter)
{
    painter.save();
    painter.setOpacity(m_hudOpacity);
    const QFont font = readoutFont();
    painter.setFont(font);
    const QString text = zoomReadoutText();
    const QRectF box = readoutBox(font, text);
    painter.setPen(QPen(QColor(0, 0, 0, 30), 0.5));
    painter.setBrush(QColor(250, 250, 250, 225));
    painter.drawRoundedRect(box, 6, 6);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

// ---- mouse ----------------------------------------------------------------------------------------

void SceneCanvas::mousePressEvent(QMouseEvent* event)
{
    const Point p = pointOf(event->position());
    if (event->button() == Qt::MiddleButton) {
        m_middlePanning = true;
        m_middleStart = p;
        m_middlePanStart = m_viewport.pan;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_overlay.setFit(currentFit());
    m_overlay.press(p, modifiersOf(event->modifiers()));
    update();
}

void SceneCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const Point p = pointOf(event->position());
    m_lastHoverPoint = p;
    const SceneFit fit = currentFit();
    m_lastHoverScene = Point{(p.x - fit.originX) / fit.scale, (p.y - fit.originY) / fit.scale};
    if (m_middlePanning) {
        m_viewport.pan = {m_middlePanStart.x + p.x - m_middleStart.x, m_middlePanStart.y + p.y - m_middleStart.y};
        update();
        return;
    }
    const Modifiers modifiers = modifiersOf(event->modifiers());
    if (m_overlay.isDragging()) {
        m_overlay.setFit(fit);
        m_overlay.move(p, modifiers);
        update();
        return;
    }
    updateCursor(p, modifiers);
}

void SceneCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && m_middlePanning) {
        m_middlePanning = false;
        m_lastCursor.reset();
        updateCursor(pointOf(event->position()), modifiersOf(event->modifiers()));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_overlay.release();
    m_lastCursor.reset();
    updateCursor(pointOf(event->position()), modifiersOf(event->modifiers()));
    update();
}

void SceneCanvas::updateCursor(Point view, const Modifiers& modifiers)
{
    m_overlay.setFit(currentFit());
    const auto c = m_overlay.cursorFor(view, modifiers);
    if (!c || c == m_lastCursor)
        return;
    m_lastCursor = c;
    setCursor(shapeOf(*c));
}

void SceneCanvas::leaveEvent(QEvent* event)
{
    if (!m_overlay.isDragging()) {
        m_lastCursor = CanvasCursor::arrow;
        setCursor(Qt::ArrowCursor);
    }
    QWidget::leaveEvent(event);
}

void SceneCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_overlay.isDragging())
        return;
    CanvasMenuInput input{m_model.activeScene(),
                          m_model.selectedLayerIDs(),
                          m_lastHoverScene,
                          LayerStyleClipboard::shared().hasSnapshot(),
                          m_post,
                          m_callbacks.onInsertLayer,
                          m_callbacks.onInsertCursor};
    QMenu* menu = buildMenu(canvasMenuEntries(input), this);
    menu->popup(event->globalPos());
    event->accept();
}

void SceneCanvas::endGestureIfRunning()
{
    m_middlePanning = false;
    if (m_overlay.isDragging()) {
        m_overlay.release();
        update();
    }
}

void SceneCanvas::focusOutEvent(QFocusEvent* event)
{
    // A menu popping up or a window switch mid-drag ends the drag as a release would.
    endGestureIfRunning();
    QWidget::focusOutEvent(event);
}

QString SceneCanvas::badgeHelpAt(QPointF viewPoint) const
{
    if (!m_shown || m_model.isPlaying())
        return {};
    const std::vector<EditorBadge> badges = editorBadges(m_shown->spec.list, m_shown->spec.options);
    for (auto it = badges.rbegin(); it != badges.rend(); ++it)
        if (it->rect.contains(viewPoint))
            return QCoreApplication::translate("Kinetrope", it->help.c_str());
    return {};
}

std::vector<PaintedControl> SceneCanvas::paintedControls() const
{
    std::vector<PaintedControl> out;
    if (!m_shown || m_model.isPlaying())
        return out;
    for (const EditorBadge& b : editorBadges(m_shown->spec.list, m_shown->spec.options))
        out.push_back({b.rect.toAlignedRect(), QCoreApplication::translate("Kinetrope", b.help.c_str()),
                       QAccessible::StaticText});
    return out;
}

bool SceneCanvas::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        // The editor badges' help; an empty text hides the tip.
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), badgeHelpAt(help->pos()), this);
        return true;
    }
    case QEvent::UngrabMouse:
        endGestureIfRunning();
        break;
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            const double magnification =
                (m_viewport.pinchStart ? m_viewport.zoom / m_viewport.pinchStart->zoom : 1.0) * (1 + gesture->value());
            m_viewport.pinch(magnification, zoomAnchor(), viewSize(), sceneSize());
            flashZoomReadout();
            return true;
        }
        if (gesture->gestureType() == Qt::EndNativeGesture) {
            m_viewport.endPinch();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

// ---- keys and wheel -------------------------------------------------------------------------------

void SceneCanvas::keyPressEvent(QKeyEvent* event)
{
    const double step = event->modifiers().testFlag(Qt::ShiftModifier) ? 10 : 1;
    auto nudge = [&](double dx, double dy) {
        if (m_callbacks.onNudge)
            m_callbacks.onNudge(dx, dy);
    };
    switch (event->key()) {
    case Qt::Key_Left:
        nudge(-step, 0);
        return;
    case Qt::Key_Right:
        nudge(step, 0);
        return;
    case Qt::Key_Up:
        nudge(0, -step);
        return;
    case Qt::Key_Down:
        nudge(0, step);
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (m_callbacks.onDeleteKey)
            m_callbacks.onDeleteKey();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_callbacks.onReturnKey)
            m_callbacks.onReturnKey();
        return;
    case Qt::Key_Escape:
        if (m_overlay.isDragging()) {
            m_overlay.cancel();
            update();
            return;
        }
        break;
    case Qt::Key_A:
        if (event->modifiers().testFlag(Qt::ControlModifier)) {
            if (m_post)
                m_post(QString::fromLatin1(cmd::selectAll));
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void SceneCanvas::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        const double notches = event->angleDelta().y() / 120.0;
        if (notches != 0)
            zoomTo(m_viewport.zoom * std::pow(Viewport::kStep, notches), zoomAnchor(), m_viewport.pan, m_viewport.zoom);
        event->accept();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    const QPointF delta = !pixels.isNull() ? QPointF(pixels) : QPointF(event->angleDelta()) / 8.0;
    scrollBy({delta.x(), delta.y()});
    event->accept();
}

// ---- palette drops --------------------------------------------------------------------------------

namespace {

// A palette chip's payload. Files dragged from elsewhere carry their paths as text too: they are
// left to the window, which imports them.
bool isPaletteDrag(const QMimeData* mime)
{
    return mime && !mime->hasUrls() && mime->hasText();
}

} // namespace

void SceneCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    if (isPaletteDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SceneCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    if (isPaletteDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SceneCanvas::dropEvent(QDropEvent* event)
{
    if (!isPaletteDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QString text = event->mimeData()->text();
    if (!text.startsWith(QLatin1String(kPalettePrefix)))
        return;
    const std::string raw = text.mid(static_cast<int>(std::strlen(kPalettePrefix))).toStdString();
    const std::optional<LayerKind> kind = fromRaw<LayerKind>(raw);
    if (!kind || !m_callbacks.onInsertLayer)
        return;
    const SceneFit fit = currentFit();
    const Point p = pointOf(event->position());
    m_callbacks.onInsertLayer(*kind, Point{(p.x - fit.originX) / fit.scale, (p.y - fit.originY) / fit.scale});
}

// ---- showing --------------------------------------------------------------------------------------

void SceneCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_didInitialFit)
        return;
    m_didInitialFit = true;
    QTimer::singleShot(0, this, [this] {
        setFocus(Qt::OtherFocusReason);
        if (width() > 0 && height() > 0)
            fitSelection(false);
    });
}

} // namespace knt
