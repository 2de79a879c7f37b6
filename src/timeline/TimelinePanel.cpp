/*
 * Builds the timeline panel and keeps its single time axis in step with the editor. The
 * constructor lays out transport, ruler, minimap and track rows, then routes the host's document,
 * playhead, playing and selection signals and preference changes to the parts that repaint. axis()
 * always reads the current geometry through axisFrame(); measureAxisFrame() only compares with the
 * cached m_axisFrame to decide what to repaint. Zoom state drives the viewport, the minimap row
 * and a wheel filter present only while zoomed. holdAxis() and releaseAxis() freeze the axis's
 * scene length during a row drag.
 */
#include "timeline/TimelinePanel.h"

#include "commands/EditContext.h"
#include "core/CommandHub.h"
#include "core/CommandNames.h"
#include "core/Preferences.h"
#include "timeline/MinimapMaths.h"
#include "timeline/RipplePills.h"
#include "timeline/TimelineHost.h"
#include "timeline/TimelineRow.h"
#include "timeline/TimelineRowsView.h"
#include "timeline/TimelineSettingsPopover.h"
#include "timeline/TimelineTrackArea.h"
#include "timeline/TimelineWidgets.h"
#include "timeline/ZoomMaths.h"
#include "widgets/DragLossWatch.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace knt {

namespace {

const TweenScene* activeScene(const TweenDocument& doc)
{
    // No scenes gives null, which duration(), fps() and the others turn into zero or nothing.
    return doc.scenes.empty() ? nullptr : &doc.scenes[doc.clampedActiveIndex()];
}

QToolButton* transportButton(QWidget* parent, const char* iconName, const QString& help)
{
    auto* b = new QToolButton(parent);
    b->setIcon(QIcon::fromTheme(QString::fromLatin1(iconName)));
    b->setIconSize(QSize(14, 14));
    b->setFixedSize(22, 22);
    b->setAutoRaise(true);
    b->setToolTip(help);
    b->setAccessibleName(help);
    // A click on a transport button never takes keyboard focus, so the track area keeps its page
    // and arrow keys.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Watches the rows view and the track area's viewport for every geometry change.
class LayoutWatch final : public QObject {
public:
    LayoutWatch(QObject* parent, std::function<void()> changed) : QObject(parent), m_changed(std::move(changed)) { }
    // Each listed geometry event on any watched object calls the callback; returning false lets
    // the event still reach its target.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
            m_changed();
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> m_changed;
};

// Sees the grab of a drag end without a release: the pointer's grab taken away, the window or the
// application no longer active, a popup shown.

} // namespace

TimelinePanel::TimelinePanel(TimelineHost& host, QWidget* parent) : QWidget(parent), m_host(host)
{
    // Each ripple the engine reports is posted to the command hub as rippleApplied with its count.
    m_ripple.setReport([](int count) {
        CommandHub::shared()->post(QString::fromLatin1(cmd::rippleApplied), {{QStringLiteral("count"), count}});
    });
    // Runs before the connections below, whose handlers use m_rows, m_tracks and the minimap it
    // creates.
    buildUi();
    m_snap.setOnChange([this] { m_rows->update(); });
    connect(&RippleHandleSuppressor::shared(), &RippleHandleSuppressor::hiddenChanged, m_rows,
            [this] { m_rows->update(); });

    connect(&m_host, &TimelineHost::documentChanged, this, &TimelinePanel::documentChanged);
    connect(&m_host, &TimelineHost::playheadChanged, this, &TimelinePanel::playheadChanged);
    connect(&m_host, &TimelineHost::playingChanged, this, &TimelinePanel::playingChanged);
    // A selection change can change the layers a "current" ripple scope covers, so the scope is
    // synced before the rows repaint.
    connect(&m_host, &TimelineHost::selectionChanged, this, [this] {
        syncRippleScope();
        m_tracks->refresh();
        if (m_minimapRow->isVisible())
            m_minimap->update();
        m_rows->update();
    });
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString& key) {
        // Only the ripple-scope key resyncs the scope; every preference change repaints the rows.
        if (key == QLatin1String(timelinekeys::rippleScope))
            syncRippleScope();
        m_rows->update();
    });
    // Sets the starting scope, since no signal has fired yet.
    syncRippleScope();
}

TimelinePanel::~TimelinePanel()
{
    // The children go after this body: nothing they emit while going may reach the panel's handlers.
    disconnect(m_scroll->verticalScrollBar(), nullptr, this, nullptr);
    disconnect(&m_host, nullptr, this, nullptr);
    disconnect(&RippleHandleSuppressor::shared(), nullptr, m_rows, nullptr);
    // Its filters stop before the watched rows, viewport and scroll bar go, so their teardown
    // events never reach a dead callback.
    delete m_layoutWatch; // removes itself from the rows and the viewport before they go
    m_layoutWatch = nullptr;
    // The snap callback captures this; clearing it keeps a late change from reaching m_rows.
    m_snap.setOnChange({});
}

void TimelinePanel::buildUi()
{
    setMouseTracking(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(4);

    // Transport row: buttons in the gutter, then the scrubber on the axis column.
    auto* transport = new QWidget(this);
    auto* row = new QHBoxLayout(transport);
    // The right margin gives up PlayheadScrubber::kOverhang so the scrubber can reach that far
    // past the padding.
    row->setContentsMargins(static_cast<int>(kPadding), 0, static_cast<int>(kPadding) - PlayheadScrubber::kOverhang, 0);
    row->setSpacing(0);
    auto* buttons = new QWidget(transport);
    // Five 22-point buttons 4 apart take 126 points: a little more than the gutter.
    buttons->setFixedSize(5 * 22 + 4 * 4, 22);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(4);
    m_rewind = transportButton(buttons, "media-skip-backward", tr("Rewind to Start"));
    m_stepBack = transportButton(buttons, "media-seek-backward", tr("Step Back One Frame (Ctrl+\u2190)"));
    m_play = transportButton(buttons, "media-playback-start", tr("Play / Pause (Space)"));
    m_stepForward = transportButton(buttons, "media-seek-forward", tr("Step Forward One Frame (Ctrl+\u2192)"));
    m_settings = transportButton(buttons, "configure", tr("Timeline snap settings"));
    for (QToolButton* b : {m_rewind, m_stepBack, m_play, m_stepForward, m_settings})
        buttonRow->addWidget(b);
    connect(m_settings, &QToolButton::clicked, this, [this] {
        // The settings button toggles the popover, creating it on first use.
        TimelineSettingsPopover* popover = settingsPopover();
        if (popover->isVisible())
            popover->hide();
        else
            popover->popUpAbove(m_settings);
    });
    row->addWidget(buttons);
    // Fills the rest of the gutter so the scrubber starts at kAxisLeft less its overhang: 154 − 16
    // − 126 leaves 12 − kOverhang.
    row->addSpacing(static_cast<int>(kAxisLeft - kPadding) - (5 * 22 + 4 * 4) - PlayheadScrubber::kOverhang);
    m_scrubber = new PlayheadScrubber(*this, transport);
    row->addWidget(m_scrubber, 1);
    column->addWidget(transport);

    // Rewind sets the playhead directly; the step buttons post commands instead of moving it here.
    connect(m_rewind, &QToolButton::clicked, this, [this] { setPlayhead(0); });
    connect(m_stepBack, &QToolButton::clicked, this, [] { postCommand(QString::fromLatin1(cmd::stepBack)); });
    connect(m_play, &QToolButton::clicked, this, [this] { m_host.togglePlay(); });
    connect(m_stepForward, &QToolButton::clicked, this, [] { postCommand(QString::fromLatin1(cmd::stepForward)); });

    // Ruler row: full width; it paints the readout in the gutter and the ticks on the axis.
    m_ruler = new TimeRuler(*this, this);
    column->addWidget(m_ruler);

    // Minimap row, while zoomed in: across the axis column.
    m_minimapRow = new QWidget(this);
    auto* mini = new QHBoxLayout(m_minimapRow);
    // Starting margins; alignMinimap() sets the right one from the axis.
    mini->setContentsMargins(static_cast<int>(kAxisLeft), 0, static_cast<int>(kPadding), 0);
    mini->setSpacing(0);
    m_minimap = new TimelineMinimap(*this, m_minimapRow);
    mini->addWidget(m_minimap);
    // Hidden until toggleZoom() zooms in.
    m_minimapRow->setVisible(false);
    column->addWidget(m_minimapRow);

    // Track area: the rows scroll themselves, so any number of them can be reached.
    m_rows = new TimelineRowsView(*this);
    m_scroll = new TimelineTrackScroller(m_rows, this);
    m_tracks = new TimelineTrackArea(*this, *m_rows);
    // Refreshed once now, before any document or selection signal arrives.
    m_tracks->refresh();
    column->addWidget(m_scroll, 1);
    // A vertical scroll bar narrows the rows: the axis frame is measured again from them.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        measureAxisFrame();
        m_tracks->relayout();
    });
    // Any geometry change of the rows, the viewport or the scroll bar re-measures the axis frame.
    m_layoutWatch = new LayoutWatch(this, [this] { measureAxisFrame(); });
    m_rows->installEventFilter(m_layoutWatch);
    m_scroll->viewport()->installEventFilter(m_layoutWatch);
    m_scroll->verticalScrollBar()->installEventFilter(m_layoutWatch);
    // Sets the play button's icon from the host's current playing state.
    playingChanged();
}

TimelineSettingsPopover* TimelinePanel::settingsPopover()
{
    // Made on first use; the scene-count callback reads the document on each call, so it follows
    // later scene changes.
    if (!m_popover) {
        m_popover = new TimelineSettingsPopover(
            Preferences::shared(), [this] { return static_cast<int>(m_host.edit().document().scenes.size()); }, this);
    }
    return m_popover;
}

// ---- track area ----------------------------------------------------------------------------

TimelineTrackScroller::TimelineTrackScroller(TimelineRowsView* rows, QWidget* parent) : QWidget(parent), m_rows(rows)
{
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(rows, 1);
    // The scroll bar belongs to the rows view but is laid out here, to its right.
    row->addWidget(rows->scrollBar());
}

QScrollBar* TimelineTrackScroller::verticalScrollBar() const
{
    return m_rows->scrollBar();
}

void TimelineTrackScroller::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    // Page keys and plain up and down step the rows' scroll bar; modified arrows and other keys go
    // to QWidget, which passes them on.
    if (event == QKeySequence::MoveToPreviousPage)
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    else if (event == QKeySequence::MoveToNextPage)
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    else if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier)
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else
        QWidget::keyPressEvent(event);
}

// ---- scene values -----------------------------------------------------------------------------

double TimelinePanel::duration() const
{
    const TweenScene* s = activeScene(m_host.edit().document());
    return s ? s->duration : 0.0;
}

std::int64_t TimelinePanel::fps() const
{
    const TweenScene* s = activeScene(m_host.edit().document());
    return s ? s->fps : 0;
}

double TimelinePanel::playhead() const
{
    return m_host.edit().playhead();
}

void TimelinePanel::setPlayhead(double seconds)
{
    m_host.edit().setPlayhead(seconds);
}

const std::vector<double>& TimelinePanel::allKeyframeTimes() const
{
    // Built on first call and kept until documentChanged() drops it: every keyframe time of every
    // layer of the active scene, in layer then keyframe order, duplicates kept; empty with no
    // scene.
    if (!m_keyframeTimes) {
        std::vector<double> times;
        if (const TweenScene* s = activeScene(m_host.edit().document())) {
            for (const Layer& layer : s->layers)
                for (const Keyframe& k : layer.keyframes)
                    times.push_back(k.time);
        }
        m_keyframeTimes = std::move(times);
    }
    return *m_keyframeTimes;
}

TimelinePrefs TimelinePanel::prefs() const
{
    return TimelinePrefs::read(m_host.edit().preferences());
}

// ---- zoom -------------------------------------------------------------------------------------

void TimelinePanel::setViewportStart(double start)
{
    // Clamping first means a pan pressed against an edge compares equal and repaints nothing.
    const double clamped = clampedViewportStart(start, duration());
    if (clamped == m_viewportStart)
        return;
    m_viewportStart = clamped;
    viewportMoved();
}

std::optional<TimelineViewport> TimelinePanel::activeViewport() const
{
    return knt::activeViewport(m_zoomedIn, m_viewportStart, axisDuration());
}

void TimelinePanel::toggleZoom()
{
    if (!m_zoomedIn) {
        // Zooming in places the window from the playhead; zooming out leaves m_viewportStart
        // untouched until the next zoom in replaces it.
        m_viewportStart = zoomInStart(playhead(), duration());
        m_zoomedIn = true;
    } else {
        m_zoomedIn = false;
    }
    // Showing the minimap row adds its height to sizeHint(), so the geometry is updated, and the
    // wheel filter follows the zoom state.
    m_minimapRow->setVisible(m_zoomedIn);
    alignMinimap();
    updateGeometry();
    updateWheelFilter();
    viewportMoved();
}

void TimelinePanel::viewportMoved()
{
    m_ruler->update();
    m_scrubber->update();
    m_tracks->refresh();
    if (m_minimapRow->isVisible())
        m_minimap->update();
    emit viewportChanged();
}

void TimelinePanel::updateWheelFilter()
{
    // Acts only when the state changes, so the filter is never installed twice.
    if (m_zoomedIn == m_wheelFilterInstalled)
        return;
    if (m_zoomedIn) {
        installEventFilter(this);
        m_scroll->viewport()->installEventFilter(this);
    } else {
        removeEventFilter(this);
        m_scroll->viewport()->removeEventFilter(this);
    }
    m_wheelFilterInstalled = m_zoomedIn;
}

bool TimelinePanel::wheelPans(double dx, double dy, Qt::KeyboardModifiers modifiers)
{
    // wheelPan decides whether the event pans at all; Shift is passed as its own flag.
    const WheelPan pan =
        wheelPan(m_zoomedIn, true, m_viewportStart, duration(), dx, dy, modifiers.testFlag(Qt::ShiftModifier));
    if (!pan.consumed)
        return false;
    setViewportStart(pan.start);
    return true;
}

bool TimelinePanel::eventFilter(QObject* watched, QEvent* event)
{
    // Only wheel events on the panel or the rows' viewport are looked at; all other events, and
    // wheels that don't pan, go on unchanged.
    if (event->type() == QEvent::Wheel && (watched == this || watched == m_scroll->viewport())) {
        auto* w = static_cast<QWheelEvent*>(event);
        const double dx = wheelPoints(w->pixelDelta().x(), w->angleDelta().x());
        const double dy = wheelPoints(w->pixelDelta().y(), w->angleDelta().y());
        if (wheelPans(dx, dy, w->modifiers())) {
            // A pan is swallowed so the rows view doesn't also scroll.
            w->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QRectF TimelinePanel::axisFrame() const
{
    // Before buildUi() makes the rows, the frame runs from kAxisLeft to the right padding, with no
    // height.
    if (!m_rows || !m_scroll)
        return QRectF(kAxisLeft, 0, std::max(0.0, width() - kAxisLeft - kPadding), 0);
    // The rows' content area: the row rectangle less the gutter and the two gaps around the
    // (empty) accessory column, as TimelineRow lays it out.
    const QPoint origin = m_rows->mapTo(this, QPoint(0, 0));
    const QPoint viewportOrigin = m_scroll->viewport()->mapTo(this, QPoint(0, 0));
    // Example: rows at x 0 give left = 0 + 16 + 122 + 2 × kGap.
    const double left = origin.x() + kPadding + kLeftGutter + 2 * TimelineRow::kGap;
    // A rows view wider than its viewport would end under the scroll bar: the visible part counts.
    const double rowsRight = origin.x() + m_rows->width() - kPadding;
    const double visibleRight = viewportOrigin.x() + m_scroll->viewport()->width() - kPadding;
    // Example: rows 900 wide in an 880 viewport at the same origin give right = min(884, 864) =
    // 864.
    const double right = std::min(rowsRight, visibleRight);
    // The width stays zero when the panel is narrower than the gutter.
    return QRectF(left, viewportOrigin.y(), std::max(0.0, right - left), m_scroll->viewport()->height());
}

TimeAxis TimelinePanel::axis() const
{
    // Read from the geometry of the moment, so nothing maps through a frame a layout left behind;
    // m_axisFrame only tells measureAxisFrame() what to repaint.
    const QRectF frame = axisFrame();
    return TimeAxis::make(activeViewport(), axisDuration(), frame.left(), frame.width());
}

void TimelinePanel::holdAxis()
{
    // A second hold during the same drag keeps the length from the first press.
    if (m_heldAxisDuration)
        return;
    m_heldAxisDuration = duration();
    // Only with an application object does the watch guard the hold; it calls releaseAxis() when
    // the drag ends without a release.
    if (QCoreApplication::instance()) {
        auto* watch = new DragLossWatch([this] { releaseAxis(); }, this);
        QCoreApplication::instance()->installEventFilter(watch);
        m_holdWatch = watch;
    }
}

void TimelinePanel::releaseAxis()
{
    // Clearing m_holdWatch and disarming the watch first makes a second call, or the watch firing
    // again, do nothing more.
    if (auto* watch = static_cast<DragLossWatch*>(m_holdWatch)) {
        m_holdWatch = nullptr;
        watch->disarm();
        watch->deleteLater(); // it may be running its own filter right now
    }
    if (!m_heldAxisDuration)
        return;
    const double held = *m_heldAxisDuration;
    m_heldAxisDuration.reset();
    // Repaints only when the scene's length changed during the hold, since only then does the axis
    // move on release.
    if (held != duration())
        viewportMoved();
}

void TimelinePanel::measureAxisFrame()
{
    const QRectF frame = axisFrame();
    // The same rectangle does nothing; a change of only top or height is stored but repaints
    // nothing, since time maps through left and width alone.
    if (frame == m_axisFrame)
        return;
    const bool moved = frame.left() != m_axisFrame.left() || frame.width() != m_axisFrame.width();
    m_axisFrame = frame;
    if (!moved)
        return;
    alignMinimap();
    m_ruler->update();
    m_scrubber->update();
    m_rows->update();
    m_tracks->playheadMoved();
}

void TimelinePanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The minimap margins and track layout are redone even when the frame's left and width did not
    // change.
    measureAxisFrame();
    alignMinimap();
    m_tracks->relayout();
}

void TimelinePanel::alignMinimap()
{
    // The minimap spans the axis column, as the scrubber does.
    const TimeAxis a = axis();
    // The right margin is the gap from the axis's right end to the panel's edge, never negative;
    // e.g. a 1000-wide panel with the axis ending at 968 gives 32.
    const int right = std::max(0, width() - static_cast<int>(std::lround(a.right())));
    m_minimapRow->layout()->setContentsMargins(static_cast<int>(kAxisLeft), 0, right, 0);
}

QSize TimelinePanel::sizeHint() const
{
    // Fixed rows: 6-point margins top and bottom, the 22-point transport row and two 4-point
    // spacings; the width 800 is only a hint.
    int h = 6 + 22 + 4 + 16 + 4 + 6;
    if (m_zoomedIn)
        h += static_cast<int>(MinimapGeometry::height) + 4;
    h += m_rows ? m_rows->contentHeight() : 0;
    return QSize(800, h);
}

void TimelinePanel::setRowFactory(std::shared_ptr<TimelineRowFactory> factory)
{
    m_tracks->setRowFactory(std::move(factory));
}

// ---- shared with rows -------------------------------------------------------------------------

TimelineContext TimelinePanel::context() const
{
    // Each call builds a new context from the current state: viewport, axis width, held length and
    // prefs.
    TimelineContext ctx;
    ctx.edit = &m_host.edit();
    ctx.viewport = activeViewport();
    ctx.axisWidth = axis().width;
    ctx.axisDuration = m_heldAxisDuration;
    ctx.playing = m_host.isPlaying();
    TimelineHost* host = &m_host;
    // Captures the host, not the panel, so the callback goes straight to it.
    ctx.trimOverlay = [host](const VideoTrimOverlayState* s) { host->setTrimOverlay(s); };
    // Lets this const method hand rows the panel's mutable snap and ripple state.
    ctx.snap = const_cast<TimelineSnapState*>(&m_snap);
    ctx.ripple = const_cast<TimelineRippleState*>(&m_ripple);
    ctx.preferenceStore = &m_host.edit().preferences();
    ctx.prefs = TimelinePrefs::read(*ctx.preferenceStore);
    ctx.undo = m_host.undoCoordinator();
    ctx.undoStack = m_host.undoStack();
    return ctx;
}

std::optional<std::set<Uuid>> TimelinePanel::currentTimelineLayerIDs() const
{
    const TweenScene* s = activeScene(m_host.edit().document());
    if (!s)
        return std::nullopt;
    return knt::currentTimelineLayerIDs(m_host.edit().selectedLayerIDs().items(),
                                        m_host.timelinePinnedLayerIDs().items(), s->layers);
}

void TimelinePanel::syncRippleScope()
{
    // The "current" scope gives the engine the current layer set; any other scope gives it
    // nullopt.
    if (prefs().rippleScope() == RippleScope::current)
        m_ripple.setScopeLayerIDs(currentTimelineLayerIDs());
    else
        m_ripple.setScopeLayerIDs(std::nullopt);
}

// ---- editor changes ---------------------------------------------------------------------------

void TimelinePanel::documentChanged()
{
    // Drops the cached keyframe times, so the next allKeyframeTimes() call rebuilds them from the
    // new document.
    m_keyframeTimes.reset();
    syncRippleScope();
    m_ruler->update();
    m_scrubber->update();
    m_tracks->documentChanged();
    if (m_minimapRow->isVisible())
        m_minimap->update();
}

void TimelinePanel::playheadChanged()
{
    m_scrubber->playheadMoved();
    // Only the ruler's readout is repainted, since the ticks don't move with the playhead.
    m_ruler->update(m_ruler->readoutRect());
    m_tracks->playheadMoved();
    if (m_minimapRow->isVisible())
        m_minimap->playheadMoved();
}

void TimelinePanel::playingChanged()
{
    // The icon shows pause while playing and play otherwise.
    m_play->setIcon(QIcon::fromTheme(m_host.isPlaying() ? QStringLiteral("media-playback-pause")
                                                        : QStringLiteral("media-playback-start")));
}

} // namespace knt
