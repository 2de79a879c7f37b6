// The canvas widget: the viewport (zoom, pan, fit), the pills, pointer, key, wheel and drop routing
// to the gestures, the host's callbacks and hub commands, and the paint that puts the scene picture
// and the chrome together. The scene picture comes from SceneCanvasPictures.cpp, the chrome over it
// from SceneCanvasChrome.cpp; the gestures, pills, overlay and picture workers live apart.

#include "canvas/SceneCanvas.h"

#include "canvas/CanvasContextMenu.h"
#include "canvas/Pills.h"
#include "canvas/ViewportCenterPublisher.h"
#include "commands/LayerStyleClipboard.h"
#include "core/CommandHub.h"
#include "core/CommandNames.h"
#include "model/Interpolation.h"
#include "model/LayerLookup.h"
#include "render/media/MediaBodies.h"
#include "render/paint/ScenePainter.h"
#include "render/shapes/PaintUtil.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>
#include <cstring>

namespace knt {

using canvas::CanvasCursor;
using canvas::DragKind;
using canvas::Handle;
using canvas::Modifiers;

namespace {

// How long the zoom readout stays up after the last zoom before it fades; m_hudTimer takes it in
// milliseconds, so 1.5 becomes 1500.
constexpr double kReadoutSeconds = 1.5;
// Start of a palette chip's drop text; dropEvent strips exactly this many characters and reads the
// rest as a raw LayerKind name.
constexpr const char* kPalettePrefix = "knt-palette:";

// Only shift, alt and control are carried over, in that order; any other modifier is ignored by
// the gestures.
Modifiers modifiersOf(Qt::KeyboardModifiers m)
{
    return Modifiers{m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::AltModifier), m.testFlag(Qt::ControlModifier)};
}

Point pointOf(const QPointF& p)
{
    return {p.x(), p.y()};
}

// Where the wait spinners of the cursor layers among `nodes` (their groups' included) are shown.
void collectSpinners(const std::vector<DrawNode>& nodes, const QTransform& sceneToView, std::vector<QRect>& out)
{
    // Each layer's local box 0,0,width,height is mapped through its own transform and then the
    // scene-to-view transform, and toAlignedRect rounds it outward to whole pixels.
    for (const DrawNode& n : nodes) {
        const Layer& layer = n.layer;
        if (layer.kind == LayerKind::cursor && layer.cursorVariant == CursorVariant::wait)
            out.push_back((layerTransform(layer.transform, layer.size) * sceneToView)
                              .mapRect(QRectF(0, 0, layer.size.width, layer.size.height))
                              .toAlignedRect());
        // Recurses into the children of every node, matched or not, so wait cursors nested in
        // groups at any depth are found too.
        collectSpinners(n.children, sceneToView, out);
    }
}

// Opposite corners share one diagonal shape: NW and SE use the forward diagonal, NE and SW the
// backward one; opposite edges share the vertical or horizontal shape.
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
    // Reached only for a value outside the listed enumerators.
    return Qt::ArrowCursor;
}

} // namespace

SceneCanvas::SceneCanvas(CanvasModel& model, QWidget* parent) : QWidget(parent), m_model(model), m_overlay(model)
{
    // Strong focus lets clicks and tabbing give the canvas the keys that keyPressEvent turns into
    // nudges and commands.
    setFocusPolicy(Qt::StrongFocus);
    // With tracking on, moves arrive with no button held, keeping m_lastHoverPoint,
    // m_lastHoverScene and the hover cursor current.
    setMouseTracking(true);
    setAcceptDrops(true);
    // Qt then skips clearing the background before paintEvent; paintEvent turns this attribute on
    // or off to match playback when a backdrop provider is set.
    setAttribute(Qt::WA_OpaquePaintEvent);
    installPaintedAccessibility();
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    // The default command sink posts the name to the shared hub; the context menu and Ctrl+A both
    // go through m_post.
    m_post = [](const QString& name) { CommandHub::shared()->post(name); };
    // A single thread means jobs handed to m_aside run one after another, never side by side.
    m_aside.setMaxThreadCount(1);
    // The overlay reads and writes the pan through these two functions; each write schedules a
    // repaint so a pan made by a gesture shows at once.
    m_overlay.setPanAccess([this] { return m_viewport.pan; },
                           [this](Point p) {
                               m_viewport.pan = p;
                               update();
                           });
    m_overlay.setOnMouseDown([this] { setFocus(Qt::MouseFocusReason); });
    // Single shot: each flashZoomReadout restarts the countdown, so repeated zooms keep the
    // readout visible until 1.5 s after the last one.
    m_hudTimer.setSingleShot(true);
    m_hudTimer.setInterval(static_cast<int>(kReadoutSeconds * 1000));
    // When the countdown ends the readout fades to fully transparent instead of vanishing at once.
    connect(&m_hudTimer, &QTimer::timeout, this, [this] {
        m_hudVisible = false;
        fadeReadout(0);
    });
    // The fade lasts 200 ms and eases in and out.
    m_hudFade.setDuration(200);
    m_hudFade.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_hudFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hudOpacity = v.toDouble();
        // Only the readout changes while it fades: the scene under it keeps its picture.
        update(readoutBox(readoutFont(), zoomReadoutText()).toAlignedRect().adjusted(-2, -2, 2, 2));
    });
    // A new still video frame marks the sources changed so the scene picture itself is painted
    // again, not only the chrome.
    m_videoFrames.setOnChange([this] {
        m_sourcesChanged = true;
        update();
    });
    // Frames decoded during playback only need a repaint; the playing picture asks for its frames
    // anew on each paint.
    m_playbackFrames.setOnChange([this] { update(); });
    // An image layer shows its last picture until its bake finishes: paint again when it does.
    media::KeyedImageBaker::shared().addReadyListener(this, [this] { update(); });
    // Both pills start hidden; layoutPills shows them only once it finds a place for them.
    m_dragPill = new canvas::DragModePill(m_model, this);
    m_dragPill->hide();
    m_lockPill = new canvas::LockPill(m_model, this);
    m_lockPill->hide();
}

// Repaints with the scene picture left as it is; refreshScene is the variant that marks it stale.
void SceneCanvas::refresh()
{
    m_dragPill->sync();
    update();
}

void SceneCanvas::refreshScene()
{
    // Both the scene picture and the shared state are marked stale before the repaint, so the next
    // paint builds them again.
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
    // Centres the widget on the point, hiding it when there is none; it moves or shows the widget
    // only when that changes something, so repeated paints leave it alone.
    auto place = [](QWidget* w, std::optional<Point> centre) {
        if (!centre) {
            if (w->isVisible())
                w->hide();
            return;
        }
        // Example: centre (100.4, 50) with a 40 by 20 pill gives top-left (80, 40), since 80.4
        // rounds to 80.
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
    // The anchor is recomputed only when the key or the selection's items differ from those cached
    // at the last placement.
    if (!(m_pillKey == key && m_pillSelection.items() == selection.items())) {
        m_pillAnchor = canvas::dragModePillAnchor(at, selection, fit);
        m_pillKey = key;
        m_pillSelection = selection;
    }
    place(m_dragPill, m_pillAnchor);
    // The lock pill's centre is worked out on every call, unlike the drag-mode pill's cached
    // anchor.
    const std::optional<Point> lock = canvas::lockPillCenter(at, selection, fit);
    // The lock pill is bound to the first selected layer's id and its groupFixedLocked flag, and
    // only when a centre was found.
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

Size SceneCanvas::sceneSize() const
{
    const TweenScene& s = m_model.activeScene();
    return {s.width, s.height};
}

// Built fresh on every call from the viewport, the widget size and the scene size, so it never
// lags behind a resize or zoom.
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
    // The viewport does the zoom maths; the canvas then flashes the readout and repaints.
    m_viewport.zoomTo(level, anchor, baselinePan, baselineZoom, viewSize(), sceneSize());
    flashZoomReadout();
    update();
}

void SceneCanvas::zoomIn()
{
    // One step in, anchored at the selection pivot or hover point, with the current pan and zoom
    // as the baseline; zoomOut divides by the same step.
    zoomTo(m_viewport.zoom * Viewport::kStep, zoomAnchor(), m_viewport.pan, m_viewport.zoom);
}

void SceneCanvas::zoomOut()
{
    zoomTo(m_viewport.zoom / Viewport::kStep, zoomAnchor(), m_viewport.pan, m_viewport.zoom);
}

std::optional<Point> SceneCanvas::selectedLayerPivot() const
{
    const OrderedSet<Uuid>& selection = m_model.selectedLayerIDs();
    // No pivot with an empty selection or a widget of zero size.
    if (selection.empty() || width() <= 0 || height() <= 0)
        return std::nullopt;
    const TweenScene& scene = m_model.activeScene();
    // Only top-level layers are searched, and only for the first selected id.
    for (const Layer& layer : scene.layers) {
        if (layer.id != selection.first())
            continue;
        const Layer r = m_model.resolver()(layer, m_model.playhead());
        // Example: x 10, anchorX 0.5 and width 200 give a pivot x of 110, which is then mapped to
        // view coordinates.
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
    // With nothing selected the zoom centres on where the pointer last hovered.
    return m_lastHoverPoint;
}

void SceneCanvas::fitSelection(bool ignoringSelection)
{
    const TweenScene& scene = m_model.activeScene();
    const Size view = viewSize();
    // Nothing is fitted while the view or the scene has no area; the target otherwise defaults to
    // the whole scene.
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
            // A group fits to its hit rect moved by its ancestors' offset; when that rect is null
            // it falls through to the transformed-box case below.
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
                // The box is scaled about its anchor: x 0, width 100, anchorX 0.5 and scaleX 2
                // give x = 50 − 100 = −50 and width 200, centred on the same point.
                target = Rect{o.x + tr.x + w * tr.anchorX - w * tr.scaleX * tr.anchorX,
                              o.y + tr.y + h * tr.anchorY - h * tr.scaleY * tr.anchorY, w * tr.scaleX, h * tr.scaleY};
            }
        }
    }
    // The readout flashes and the canvas repaints only when fitRect returns true.
    if (m_viewport.fitRect(target, view, sceneSize(), m_insets)) {
        flashZoomReadout();
        update();
    }
}

void SceneCanvas::scrollBy(Point delta)
{
    // Scrolling only moves the pan; the zoom is left as it is.
    m_viewport.pan = {m_viewport.pan.x + delta.x, m_viewport.pan.y + delta.y};
    update();
}

QString SceneCanvas::zoomReadoutText() const
{
    // Example: a zoom that zoomPercent turns into 150 reads "150%".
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
    // The fade starts from the current opacity, so reversing it halfway through does not jump.
    m_hudFade.stop();
    m_hudFade.setStartValue(m_hudOpacity);
    m_hudFade.setEndValue(to);
    m_hudFade.start();
    update();
}

// ---- painting -------------------------------------------------------------------------------------

void SceneCanvas::paintEvent(QPaintEvent*)
{
    // Times the whole paint; countFrame receives the elapsed nanoseconds while playing.
    QElapsedTimer paintTimer;
    paintTimer.start();
    QPainter painter(this);
    const SceneFit fit = currentFit();
    m_overlay.setFit(fit);
    // The scene centre is published on every paint, so it follows each pan and zoom.
    ViewportCenterPublisher::shared().sceneCenter = m_viewport.sceneCenter(viewSize(), sceneSize());

    layoutPills();
    const double t = m_model.playhead();
    const bool playing = m_model.isPlaying();
    // On the first paint after playback stops, the pictures painted ahead are dropped, the
    // decoders released and m_frames.second invalidated, so the stills are taken again.
    if (m_wasPlaying && !playing) {
        pictures().dropAhead();
        m_playbackFrames.releaseAll(); // stopped: the exact stills again
        m_frames.second.invalidate();
    }
    m_wasPlaying = playing;
    // Example: a fit scale of 0.5 on a device pixel ratio of 2 asks the decoders for one device
    // pixel per scene unit.
    m_playbackFrames.setDisplayScale(fit.scale * devicePixelRatioF());

    // The scene picture (painted on the workers, or ahead while playing), then the chrome over it:
    // a change of the chrome alone paints no scene.
    double pictureTime = t;
    // While playing, a picture already queued near the playhead is shown instead of painting one
    // for the exact time.
    if (playing)
        if (const std::optional<double> queued = pictures().queuedTimeNear(t))
            pictureTime = *queued;
    const QImage picture =
        playing ? playingPicture(pictureSpec(pictureTime, true, fit)) : stillPicture(pictureTime, fit);
    if (!picture.isNull()) {
        // When the shown picture carries its own backdrop it already covers the canvas, so it is
        // copied with Source mode and the mode is then reset for the chrome.
        if (m_shown && !m_shown->spec.backdrop.isNull()) {
            // The picture covers the canvas: copied, not blended.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPointF(0, 0), picture);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            // Otherwise, with the opaque attribute on Qt cleared nothing under the canvas, so the
            // backdrop is copied first and the picture blended over it.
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

    // Antialiasing is switched on after the picture is drawn, so it affects only the chrome, line
    // points and readout.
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

// ---- mouse ----------------------------------------------------------------------------------------

void SceneCanvas::mousePressEvent(QMouseEvent* event)
{
    const Point p = pointOf(event->position());
    // A middle press starts a pan: the start point and the pan at that moment are kept so later
    // moves set the pan absolutely.
    if (event->button() == Qt::MiddleButton) {
        m_middlePanning = true;
        m_middleStart = p;
        m_middlePanStart = m_viewport.pan;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    // Buttons other than left and middle go to QWidget.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The overlay gets the current fit before the press so it maps the point with the viewport as
    // shown.
    m_overlay.setFit(currentFit());
    m_overlay.press(p, modifiersOf(event->modifiers()));
    update();
}

void SceneCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const Point p = pointOf(event->position());
    m_lastHoverPoint = p;
    const SceneFit fit = currentFit();
    // Example: view x 300, originX 100 and scale 2 give scene x 100; the context menu uses this
    // point.
    m_lastHoverScene = Point{(p.x - fit.originX) / fit.scale, (p.y - fit.originY) / fit.scale};
    if (m_middlePanning) {
        // Pan = pan at press + pointer travel since press, so rounding never builds up over moves.
        m_viewport.pan = {m_middlePanStart.x + p.x - m_middleStart.x, m_middlePanStart.y + p.y - m_middleStart.y};
        update();
        return;
    }
    const Modifiers modifiers = modifiersOf(event->modifiers());
    // While the overlay drags, moves feed the drag and the hover cursor is left alone.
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
        // Clearing the cached cursor makes updateCursor set the shape again, since the closed hand
        // was set directly, bypassing the cache.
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
    // With no cursor offered, or the same one as last time, the shape is left as it is.
    if (!c || c == m_lastCursor)
        return;
    m_lastCursor = c;
    setCursor(shapeOf(*c));
}

void SceneCanvas::leaveEvent(QEvent* event)
{
    // Leaving resets to the arrow unless a drag is under way, so the drag keeps its cursor outside
    // the widget.
    if (!m_overlay.isDragging()) {
        m_lastCursor = CanvasCursor::arrow;
        setCursor(Qt::ArrowCursor);
    }
    QWidget::leaveEvent(event);
}

void SceneCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    // No menu opens during a drag.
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
    // Ends a middle pan and releases any overlay drag as a normal release would, keeping its
    // change rather than cancelling it.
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
    // No badges are reported while playing or before any picture has been shown.
    if (!m_shown || m_model.isPlaying())
        return {};
    const std::vector<EditorBadge> badges = editorBadges(m_shown->spec.list, m_shown->spec.options);
    // Walks the badges from the end, so where they overlap the last one in the list gives the
    // help.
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
    // Spinners are looked for only when the list may hold cursor layers; their rects come out in
    // view coordinates through the shown spec's fit transform.
    if (m_shown->spec.list.mayHold(LayerKind::cursor)) {
        std::vector<QRect> spinners;
        collectSpinners(m_shown->spec.list.nodes, m_shown->spec.options.fit.transform(), spinners);
        for (const QRect& r : spinners)
            out.push_back({r, QCoreApplication::translate("Kinetrope", "Wait spinner"), QAccessible::Animation});
    }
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
        // The event is consumed even when no badge is under the pointer; the empty text then hides
        // any tip.
        QToolTip::showText(help->globalPos(), badgeHelpAt(help->pos()), this);
        return true;
    }
    // Losing the mouse grab ends a gesture like a release; the event still goes on to QWidget.
    case QEvent::UngrabMouse:
        endGestureIfRunning();
        break;
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The factor is relative to the pinch start: start zoom 1, current 1.2 and value 0.05
            // give 1.2 × 1.05 = 1.26; before a pinch starts it is just 1 + value.
            const double magnification =
                (m_viewport.pinchStart ? m_viewport.zoom / m_viewport.pinchStart->zoom : 1.0) * (1 + gesture->value());
            m_viewport.pinch(magnification, zoomAnchor(), viewSize(), sceneSize());
            flashZoomReadout();
            return true;
        }
        // Ending the native gesture closes the pinch, so the next one starts from its own zoom.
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
    // Shift nudges by 10 units, otherwise by 1.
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
        // Escape cancels a running gesture and is consumed; otherwise it goes on to QWidget.
        if (gestureRunning()) {
            cancelGesture();
            return;
        }
        break;
    case Qt::Key_A:
        if (event->modifiers().testFlag(Qt::ControlModifier)) {
            // Ctrl+A is consumed even when no command sink is set.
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
        // 120 angle units make one notch: 240 gives 2 notches, that is zoom × kStep².
        const double notches = event->angleDelta().y() / 120.0;
        if (notches != 0)
            zoomTo(m_viewport.zoom * std::pow(Viewport::kStep, notches), zoomAnchor(), m_viewport.pan, m_viewport.zoom);
        event->accept();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    // Pixel deltas from trackpads are used as they are; otherwise the angle delta is divided by 8,
    // so one 120-unit notch scrolls 15 pixels.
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
    // Text without URLs counts as a palette drag; drags that carry URLs are ignored here.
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
    // The drop is accepted even when the text lacks the prefix or names no known kind; then
    // nothing is inserted.
    if (!text.startsWith(QLatin1String(kPalettePrefix)))
        return;
    const std::string raw = text.mid(static_cast<int>(std::strlen(kPalettePrefix))).toStdString();
    const std::optional<LayerKind> kind = fromRaw<LayerKind>(raw);
    if (!kind || !m_callbacks.onInsertLayer)
        return;
    const SceneFit fit = currentFit();
    const Point p = pointOf(event->position());
    // The drop point goes to the callback in scene coordinates: (view − origin) / scale.
    m_callbacks.onInsertLayer(*kind, Point{(p.x - fit.originX) / fit.scale, (p.y - fit.originY) / fit.scale});
}

// ---- showing --------------------------------------------------------------------------------------

void SceneCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first fit runs once per canvas; the zero-delay timer defers it until the show has been
    // handled and the widget has its size.
    if (m_didInitialFit)
        return;
    m_didInitialFit = true;
    QTimer::singleShot(0, this, [this] {
        setFocus(Qt::OtherFocusReason);
        if (width() > 0 && height() > 0)
            fitSelection(false);
    });
}

bool SceneCanvas::gestureRunning() const
{
    return m_overlay.isDragging();
}

// Cancelling undoes the running gesture, unlike endGestureIfRunning, which keeps it.
void SceneCanvas::cancelGesture()
{
    if (!m_overlay.isDragging())
        return;
    m_overlay.cancel();
    update();
}

} // namespace knt
