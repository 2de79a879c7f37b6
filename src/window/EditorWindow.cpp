/*
 * Assembles a document window around one EditorState: a root widget that paints a hatched backdrop
 * and hosts the canvas, the floating layers, inspector and timeline panels, the scene strip, a
 * toast and a trim readout, all placed by relayout from computeEditorLayout. State signals and
 * preference changes call relayout, updateInspectorTabs and refreshMenus. Commands posted on the
 * shared hub reach receive, which acts only when the routing picks this editor. An
 * application-wide event filter sees every key event, keeps those belonging to this window, its
 * popovers or its modal dialogs, and hands them to handleKey. Closing or destroying the window
 * runs tearDown once, which tears down audio and playback and posts a closing notice with the
 * editor id.
 */
#include "window/EditorWindow.h"

#include "assistant/panel/AssistantHost.h"
#include "canvas/EditorCanvasModel.h"
#include "canvas/SceneCanvas.h"
#include "commands/LayerCommands.h"
#include "commands/LayerStyleClipboard.h"
#include "commands/Nudge.h"
#include "core/CommandHub.h"
#include "core/CommandInfo.h"
#include "core/CommandNames.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "core/SecretStore.h"
#include "editor/EditorState.h"
#include "inspector/InspectorPanel.h"
#include "inspector/items/ItemEditors.h"
#include "media/MediaEntry.h"
#include "panels/LayerPanel.h"
#include "panels/SceneStrip.h"
#include "timeline/EditorTimelineHost.h"
#include "timeline/RipplePills.h"
#include "timeline/TimelinePanel.h"
#include "timeline/tracks/LayerTrackRows.h"
#include "timeline/tracks/VideoTrimReadout.h"
#include "window/AppMenus.h"
#include "window/CommandRouting.h"
#include "window/CommandTable.h"
#include "window/FloatingPanel.h"
#include "window/InspectorTabPicker.h"
#include "window/KeyDecision.h"
#include "window/MenuStateHub.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace knt {

namespace {

// Every live editor window: the constructor appends, the destructor erases, and anyEditorKey reads
// it.
std::vector<EditorWindow*>& openWindows()
{
    static std::vector<EditorWindow*> windows;
    return windows;
}

QWidget* activeTopWindow()
{
    return MenuStateHub::shared().activeWindowForRouting();
}

// True when some open editor is key; shouldAct takes it together with this window's own key state
// to pick which editor acts.
bool anyEditorKey()
{
    for (EditorWindow* w : openWindows())
        if (w->isKeyEditor())
            return true;
    return false;
}

// Classifies a widget for key decisions: line edits, spin boxes and editable combo boxes are
// single-line, writable rich or plain text edits are multi-line, and read-only ones and null are
// none.
TextFocus textFocusOf(QWidget* w)
{
    if (!w)
        return TextFocus::none;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w))
        return TextFocus::singleLine;
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable())
        return TextFocus::singleLine;
    if (auto* te = qobject_cast<QTextEdit*>(w); te && !te->isReadOnly())
        return TextFocus::multiLine;
    if (auto* pe = qobject_cast<QPlainTextEdit*>(w); pe && !pe->isReadOnly())
        return TextFocus::multiLine;
    return TextFocus::none;
}

// Sliders use every arrow key, while combo boxes and spin boxes use only up and down.
ControlArrows controlArrowsOf(const QWidget* w)
{
    if (qobject_cast<const QAbstractSlider*>(w))
        return ControlArrows::all;
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return ControlArrows::vertical;
    return ControlArrows::none;
}

// Reads a shared preference by its Latin-1 key.
bool prefBool(const char* key)
{
    return Preferences::shared().boolValue(QString::fromLatin1(key));
}

} // namespace

// ---- the root: backdrop and places --------------------------------------------------------

class EditorRoot : public QWidget {
public:
    explicit EditorRoot(EditorWindow& window) : QWidget(&window), m_window(window)
    {
        // Accepts drops so that dragEnterEvent and dropEvent below receive them.
        setAcceptDrops(true);
        // The hatch covers every pixel it is asked for: nothing under it is painted first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // The backdrop as painted under `area` (this widget's coordinates), in device pixels: kept
    // while the area, the pixel ratio and the hatch stay the same.
    QImage backdrop(const QRect& area)
    {
        // The image is rebuilt only when the tile serial, the pixel size, the area or the ratio
        // changed since the last call; otherwise the cached image is returned.
        const qreal dpr = devicePixelRatioF();
        // The tiny subtraction keeps rounding noise from adding a pixel: a 100-point area at ratio
        // 1.5 stays 150 pixels even if the product comes out a hair above 150.
        const QSize pixels(int(std::ceil(area.width() * dpr - 1e-9)), int(std::ceil(area.height() * dpr - 1e-9)));
        // Runs first so a changed tile bumps the serial before it is compared.
        updateTile();
        if (m_backdropTile != m_tileSerial || m_backdrop.size() != pixels || m_backdropArea != area ||
            m_backdropDpr != dpr) {
            m_backdrop = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_backdrop.setDevicePixelRatio(dpr);
            m_backdrop.fill(palette().color(QPalette::Base).darker(103));
            QPainter p(&m_backdrop);
            // Shifts the painter so the hatch is drawn in root coordinates and lines up with the
            // hatch painted around the canvas.
            p.translate(-area.topLeft());
            paintHatch(p, QRegion(area));
            m_backdropArea = area;
            m_backdropDpr = dpr;
            m_backdropTile = m_tileSerial;
        }
        return m_backdrop;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The tile is refreshed here too, since the palette, ratio or height may have changed
        // since the last paint.
        updateTile();
        QPainter p(this);
        paintHatch(p, event->region());
    }
    // Any size change places every panel again.
    void resizeEvent(QResizeEvent*) override { m_window.relayout(); }
    // Dropped files and images go to media import; text is refused.
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        const QMimeData* mime = event->mimeData();
        // Only what media import accepts is taken; anything refused at enter never produces a drop
        // here.
        const bool files = MediaEntry::acceptsDrop(mime);
        if (files)
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override
    {
        // The drop is accepted only if media import handles it.
        if (m_window.m_media->handleDrop(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    // Diagonal hatch, 14 points apart along the top edge, over the base colour. The pattern
    // repeats every 14 points both ways, so one tile drawn once fills any region.
    void updateTile()
    {
        const int h = height();
        // Non-negative remainder of −height by 14, since C++ % keeps the sign: height 720 gives
        // −6, then 8. The lines then meet the bottom edge at multiples of 14, so the hatch holds
        // still there while the height changes.
        const int phase = ((-h) % kHatch + kHatch) % kHatch;
        const qreal dpr = devicePixelRatioF();
        const QColor base = palette().color(QPalette::Base).darker(103);
        const QColor ink = palette().color(QPalette::WindowText);
        // Nothing to redraw while the ratio, phase and both colours match the tile already built.
        if (!m_tile.isNull() && m_tileDpr == dpr && m_tilePhase == phase && m_tileBase == base && m_tileInk == ink)
            return;
        // The tile is 14 points square in device pixels, so 28 pixels at ratio 2.
        const int side = int(std::lround(kHatch * dpr));
        QPixmap tile(side, side);
        tile.setDevicePixelRatio(dpr);
        tile.fill(base);
        QPainter t(&tile);
        QColor line = ink;
        line.setAlphaF(0.04);
        t.setPen(QPen(line, 1));
        // Three parallel diagonals start 28 and 14 points left of the phase and at it, so line
        // parts entering from the left edge fill the tile too: phase 8 draws from −20, −6 and 8.
        for (int x0 = phase - 2 * kHatch; x0 <= kHatch; x0 += kHatch)
            t.drawLine(x0, 0, x0 + kHatch, kHatch);
        t.end();
        m_tile = tile;
        m_tileDpr = dpr;
        m_tilePhase = phase;
        m_tileBase = base;
        m_tileInk = ink;
        // A new serial makes backdrop repaint its cached image.
        ++m_tileSerial;
    }
    void paintHatch(QPainter& p, const QRegion& region)
    {
        // Each rectangle starts the tile at its offset from a multiple of 14, so tiles painted in
        // separate rectangles join without a seam.
        for (const QRect& r : region)
            p.drawTiledPixmap(r, m_tile, QPointF(r.x() % kHatch, r.y() % kHatch));
    }

    static constexpr int kHatch = 14;
    EditorWindow& m_window;
    QImage m_backdrop;
    QRect m_backdropArea;
    qreal m_backdropDpr = 0;
    // −1 never equals a serial, so the first backdrop call paints.
    int m_backdropTile = -1; // the tile it was painted with
    QPixmap m_tile;
    int m_tileSerial = 0;
    qreal m_tileDpr = 0;
    // −1 is never a valid phase, so the first updateTile builds the tile.
    int m_tilePhase = -1;
    QColor m_tileBase, m_tileInk;
};

// ---- the window ----------------------------------------------------------------------------

EditorWindow::EditorWindow(EditorState& state, QWidget* parent) : QMainWindow(parent), m_state(state)
{
    // Closing does not delete the window: closeEvent runs tearDown, the owner deletes the window,
    // and the destructor's tearDown then returns at once.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1500, 950);
    setMinimumSize(1100, 720);
    // Delayed work runs through QTimer with this window as its context, so it is dropped if the
    // window is destroyed first.
    m_schedule = [this](int ms, std::function<void()> f) { QTimer::singleShot(ms, this, std::move(f)); };
    m_root = new EditorRoot(*this);
    setCentralWidget(m_root);
    // The views exist before the menus install and the hub subscription starts, since commands and
    // relayout use them.
    buildViews();
    AppMenus::shared().install(this);
    subscribe();
    openWindows().push_back(this);
    // Filters events for the whole application; eventFilter picks this window's keys out of all of
    // them.
    qApp->installEventFilter(this);

    m_media = new MediaEntry(
        this, m_state, [this] { return windowFilePath().toStdString(); },
        [this] { return windowTitle().toStdString(); }, this);
    connect(&m_media->exporter(), &ExportController::stateChanged, this, &EditorWindow::refreshMenus);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState st) {
        if (st == Qt::ApplicationActive)
            m_media->applicationActivated();
    });
    MenuStateHub::Source source;
    source.window = this;
    // Recomputed whenever the hub asks, reading the selection, clipboard and export state at that
    // moment.
    source.compute = [this] {
        MenuStateInput in;
        in.memo = &m_menuMemo;
        in.scene = &m_state.activeScene();
        in.selectedLayerIDs = &m_state.selectedLayerIDs();
        in.timelineSelectionCount = int(m_state.timelineSelection().size());
        in.selectedSpanCount = m_state.currentSelectedSpanCount();
        in.hasPropertiesClipboard = LayerStyleClipboard::shared().hasSnapshot();
        MenuState s = computeMenuState(in);
        // While an export runs (also while a stopped one finishes) or its sheet asks, the command
        // is off: the sheet in front says why.
        if (m_media->exporter().canStart())
            s.exportAction = [this] { m_media->startExport(); };
        s.quickRenderAction = [this] { m_media->startQuickRender(false); };
        s.quickRenderFromPlayheadAction = [this] { m_media->startQuickRender(true); };
        return s;
    };
    source.undoStack = &m_state.undoStack();
    // Undo is held back while the state's gate is open.
    source.undoHeldBack = [this] { return m_state.gateOpen(); };
    MenuStateHub::shared().registerWindow(source);
    m_state.followTextFocus(this);
    // Commands the state posts go out on the shared hub, where every window's receive sees them.
    m_state.setPostHandler(
        [](const QString& name, const QVariantMap& info) { CommandHub::shared()->post(name, info); });
}

EditorWindow::~EditorWindow()
{
    // Does nothing if closeEvent already tore down.
    tearDown();
    // The views go before the canvas model and the timeline host they use.
    disconnect(&m_state, nullptr, this, nullptr);
    // Setting m_root to null makes later relayout calls return at once.
    delete m_root;
    m_root = nullptr;
    qApp->removeEventFilter(this);
    auto& all = openWindows();
    // Erase-remove drops this window from the open list so anyEditorKey never reads a destroyed
    // window.
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    MenuStateHub::shared().unregisterWindow(this);
    m_state.followTextFocus(nullptr);
}

void EditorWindow::buildViews()
{
    // The canvas model, and below it the timeline host, are owned here, while the widgets built on
    // them are children of m_root.
    m_canvasModel = std::make_unique<EditorCanvasModel>(m_state);
    auto* canvas = new SceneCanvas(*m_canvasModel, m_root);
    followEditor(canvas, m_state);
    // A playback tick repaints only the part of the canvas no panel covers, so the floating panels
    // above it are not painted again 60 times a second.
    canvas->setPlaybackArea([this, canvas] {
        // The panels are assigned further down, and the lambda reads them only when a tick calls
        // it; hidden panels leave their area in the region.
        QRegion free(canvas->rect());
        for (QWidget* panel : {static_cast<QWidget*>(m_layers), static_cast<QWidget*>(m_inspector),
                               static_cast<QWidget*>(m_timeline), m_strip})
            if (panel->isVisible())
                free -= panel->geometry();
        return free;
    });
    // Canvas keys act on this window's state directly rather than through the hub, except Return,
    // which posts a drill-into-group command.
    SceneCanvas::Callbacks cb;
    cb.onNudge = [this](double dx, double dy) { nudgeSelected(m_state, dx, dy); };
    cb.onDeleteKey = [this] { deleteSelected(m_state); };
    cb.onDuplicateKey = [this] { duplicateSelected(m_state, true); };
    cb.onReturnKey = [] { CommandHub::shared()->post(QString::fromLatin1(cmd::drillIntoGroup)); };
    cb.onInsertLayer = [this](LayerKind k, Point p) { insertLayer(m_state, k, p); };
    cb.onInsertCursor = [this](CursorVariant v, Point p) { insertCursorLayer(m_state, v, p); };
    canvas->setCallbacks(std::move(cb));
    // The window's hatched backdrop shows around the scene: the canvas paints over it.
    canvas->setAttribute(Qt::WA_OpaquePaintEvent, false);
    QPalette pal = canvas->palette();
    pal.setColor(QPalette::Window, Qt::transparent);
    canvas->setPalette(pal);
    // The canvas takes the root's cached hatch image under its own geometry, so both paint the
    // same pattern.
    canvas->setBackdrop([this, canvas] { return m_root->backdrop(canvas->geometry()); });
    m_canvas = canvas;

    m_layers = new FloatingPanel(m_root);
    auto* layerPanel = new LayerPanel(m_state);
    // The layer panel acts on commands only when shouldAct, with keyOrPrimary routing, picks this
    // editor.
    layerPanel->setCommandTargetTest(
        [this] { return shouldAct(CommandRouting::keyOrPrimary, m_state.editorId(), isKeyEditor(), anyEditorKey()); });
    connect(layerPanel, &LayerPanel::preferredHeightChanged, this, [this] { relayout(); });
    m_layers->setContent(layerPanel);
    auto* strip = new SceneStrip(m_state, m_root);
    // Leaving the strip ends the held strip top, so the next layout puts the strip and timeline
    // back at their own heights.
    connect(strip, &SceneStrip::pointerLeft, this, [this] { relayout(); });
    m_strip = strip;

    m_inspector = new FloatingPanel(m_root);
    auto* inspectorBox = new QWidget;
    auto* box = new QVBoxLayout(inspectorBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_tabRow = new QWidget;
    auto* tabs = new QHBoxLayout(m_tabRow);
    tabs->setContentsMargins(12, 8, 12, 4);
    m_tabPicker = new InspectorTabPicker;
    m_tabPicker->setOnChoose([this](int index) {
        // Index 1 is the assistant tab, and any other index means properties.
        m_state.setInspectorTab(index == 1 ? InspectorTab::assistant : InspectorTab::properties);
    });
    tabs->addWidget(m_tabPicker);
    box->addWidget(m_tabRow);
    auto* inspector = new inspector::InspectorPanel(m_state);
    inspector->setItemEditorFactory(
        [state = &m_state, inspector](const inspector::InspectorTarget& target, QWidget* parent) {
            return inspector::makeItemEditor(target, *state, inspector->engine(), parent);
        });
    inspector::setWaitEditPillSuppressor([] { RippleHandleSuppressor::shared().suppress(); });
    connect(inspector, &inspector::InspectorPanel::preferredHeightChanged, this, [this] { relayout(); });
    m_inspectorView = inspector;
    box->addWidget(m_inspectorView);
    m_assistantBody = new AssistantHost(m_state, Preferences::shared(), SecretStore::shared());
    box->addWidget(m_assistantBody);
    m_inspector->setContent(inspectorBox);

    m_timeline = new FloatingPanel(m_root);
    m_timelineHost = std::make_unique<EditorTimelineHost>(m_state);
    auto* timelinePanel = new TimelinePanel(*m_timelineHost);
    timelinePanel->setRowFactory(std::make_shared<LayerTrackRowFactory>());
    m_timeline->setContent(timelinePanel);

    m_toast = new QLabel(m_root);
    m_toast->setAlignment(Qt::AlignCenter);
    m_toast->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_toast->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(10,132,255,46); border: 1px solid rgba(10,132,255,90); border-radius: 15px;"
        " padding: 8px 14px; font-weight: 600; }"));
    m_toast->hide();

    m_trimReadout = new VideoTrimReadoutBubble(m_root);
    connect(&m_state, &EditorState::videoTrimOverlayChanged, this, &EditorWindow::updateTrimReadout);

    // A document change can change panel heights and the tabs, so all three refreshes run.
    connect(&m_state, &EditorState::documentChanged, this, [this] {
        relayout();
        updateInspectorTabs();
        refreshMenus();
    });
    connect(&m_state, &EditorState::activeSceneChanged, this, [this] {
        relayout();
        refreshMenus();
    });
    connect(&m_state, &EditorState::selectionChanged, this, [this] { refreshMenus(); });
    connect(&m_state, &EditorState::timelineSelectionChanged, this, [this] { refreshMenus(); });
    connect(&m_state, &EditorState::expandedLayerGroupsChanged, this, [this] { relayout(); });
    connect(&m_state, &EditorState::inspectorTabChanged, this, [this] {
        updateInspectorTabs();
        relayout();
    });
    connect(&m_state, &EditorState::gateChanged, this, [this] { AppMenus::shared().refresh(); });
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString& key) {
        // Every panel flag key starts with "kntShow"; those keys and the assistant switch change
        // both the tabs and the layout.
        if (key.startsWith(QLatin1String("kntShow")) || key == QLatin1String(prefkeys::assistantEnabled)) {
            updateInspectorTabs();
            relayout();
        }
    });
    updateInspectorTabs();
}

void EditorWindow::updateTrimReadout()
{
    const auto& overlay = m_state.videoTrimOverlay();
    // With no overlay the bubble is dismissed.
    if (!overlay) {
        m_trimReadout->dismiss();
        return;
    }
    // Centred on the point the track gives, in the window content's coordinates.
    m_trimReadout->showReadout(overlay->srcSeconds, overlay->totalSrc, overlay->videoPath,
                               QPointF(overlay->x, overlay->y));
}

void EditorWindow::refreshMenus()
{
    // Only the window the hub treats as current marks the menus stale.
    if (MenuStateHub::shared().currentWindow() == this)
        MenuStateHub::shared().invalidate();
}

void EditorWindow::updateInspectorTabs()
{
    const bool assistant = prefBool(prefkeys::assistantEnabled);
    // The tab row shows only with the assistant enabled; with it off, the properties view shows
    // whatever tab the state holds.
    m_tabRow->setVisible(assistant);
    m_tabPicker->setCurrent(m_state.inspectorTab() == InspectorTab::assistant ? 1 : 0);
    const bool assistantShown = assistant && m_state.inspectorTab() == InspectorTab::assistant;
    m_assistantBody->setVisible(assistantShown);
    m_inspectorView->setVisible(!assistantShown);
}

void EditorWindow::relayout()
{
    // After the destructor clears m_root, resize and signal calls do nothing.
    if (!m_root)
        return;
    const double W = m_root->width(), H = m_root->height();
    const TweenScene& scene = m_state.activeScene();
    EditorLayoutInput in;
    in.width = W;
    in.height = H;
    in.showLayers = prefBool(prefkeys::showLayers);
    in.showInspector = prefBool(prefkeys::showInspector);
    in.showTimeline = prefBool(prefkeys::showTimeline);
    in.showSceneStrip = prefBool(prefkeys::showSceneStrip);
    in.sceneHasLayers = !scene.layers.empty();
    const bool timelineShown = in.showTimeline && in.sceneHasLayers;
    // The same cap computeEditorLayout uses, applied here so the measured height handed in never
    // exceeds it.
    const double timelineMaxH = std::max(H * 0.5, editorlayout::minTimelineHeight);
    const double timelineH =
        timelineShown ? std::min<double>(m_timeline->content()->sizeHint().height() + 2, timelineMaxH) : 0;
    auto* strip = static_cast<SceneStrip*>(m_strip);
    const double stripH = in.showSceneStrip ? strip->preferredHeight() : 0;
    // The strip's bottom margin is 0 when the timeline sits under it and 12 otherwise; it is
    // counted in the measured strip height, matching EditorLayout's sceneStripBottomMargin.
    const double stripBottom = timelineShown ? 0 : editorlayout::margin;
    in.measuredTimelineHeight = timelineH;
    in.measuredSceneStripHeight = in.showSceneStrip ? stripH + stripBottom : 0;
    // The strip keeps its current top only while the pointer is over it.
    if (strip->isVisible() && strip->underMouse())
        in.heldSceneStripTop = strip->barGeometry().top();
    m_layout = computeEditorLayout(in);
    const EditorLayout& l = m_layout;
    const int m = int(editorlayout::margin);

    // The canvas always covers the whole root, and the insets tell it which margins the panels
    // cover.
    m_canvas->setGeometry(0, 0, int(W), int(H));
    m_canvas->setPanelInsets({l.canvasInsets.top, l.canvasInsets.left, l.canvasInsets.bottom, l.canvasInsets.right});

    m_layers->setVisible(in.showLayers);
    if (in.showLayers) {
        // As tall as the list's rows, its scene row and its toolbar need (the rows are drawn
        // taller than the rule's 22 points), up to the largest side-panel height.
        const double natural = m_layers->content()->sizeHint().height() + 2;
        const double h = std::min(l.sideMaxH, natural);
        m_layers->setBodyGeometry(QRect(m, m, int(editorlayout::layersWidth), int(h)));
    }
    m_inspector->setVisible(in.showInspector);
    if (in.showInspector) {
        const bool assistantBody =
            prefBool(prefkeys::assistantEnabled) && m_state.inspectorTab() == InspectorTab::assistant;
        const double natural = m_inspector->content()->sizeHint().height() + 2;
        // The assistant body always fills the largest side height, while the properties view takes
        // its natural height, capped.
        const double h = assistantBody ? l.sideMaxH : std::min(l.sideMaxH, natural);
        m_inspector->setBodyGeometry(
            QRect(int(W) - m - int(editorlayout::inspectorWidth), m, int(editorlayout::inspectorWidth), int(h)));
    }
    m_timeline->setVisible(l.timelineShown);
    if (l.timelineShown)
        m_timeline->setBodyGeometry(QRect(m, int(l.timelineTop), int(W) - 2 * m, int(l.timelineHeight)));
    m_strip->setVisible(l.sceneStripShown);
    if (l.sceneStripShown)
        strip->setBarGeometry(QRect(m, int(l.sceneStripTop), int(W) - 2 * m, int(stripH)));
    // A shown toast is re-centred 24 points above the bottom and raised over the panels.
    if (m_toast->isVisible()) {
        m_toast->adjustSize();
        m_toast->move((int(W) - m_toast->width()) / 2, int(H) - 24 - m_toast->height());
        m_toast->raise();
    }
}

bool EditorWindow::isKeyEditor() const
{
    // Walks from the active top window towards this one: a modal window whose parent chain leads
    // here makes this editor key, while a non-modal or parentless other window ends the walk with
    // false.
    for (QWidget* w = activeTopWindow(); w;) {
        if (w == this)
            return true;
        if (w->windowModality() == Qt::NonModal || !w->parentWidget())
            return false;
        w = w->parentWidget()->window();
    }
    return false;
}

void EditorWindow::subscribe()
{
    connect(CommandHub::shared(), &CommandHub::posted, this,
            [this](const QString& name, const QVariantMap& info) { receive(name, info); });
}

bool EditorWindow::receive(const QString& name, const QVariantMap& userInfo)
{
    const CommandRow* row = findCommand(name);
    // Unknown names, rows without a handler, and routing that picks another editor leave the
    // command to other windows.
    if (!row || !row->handled() || !shouldAct(row->routing, m_state.editorId(), isKeyEditor(), anyEditorKey()))
        return false;
    runCommand(*row, *this, userInfo);
    return true;
}

void EditorWindow::showRippleToast(int count)
{
    // An arrow and two spaces precede the message, and rippleToastText strips those three
    // characters.
    m_toast->setText(QStringLiteral("\u2194  ") + rippleToastMessage(cmd::rippleAppliedInfo(count)));
    m_toast->show();
    relayout();
    // Each toast gets a fresh id, so an older toast's hide timer finds a newer id and leaves the
    // newer toast up for its full 1.6 seconds.
    const Uuid id = Uuid::random();
    m_toastId = id;
    m_schedule(1600, [this, id] {
        if (m_toastId == id)
            m_toast->hide();
    });
}

QString EditorWindow::rippleToastText() const
{
    // Empty while the toast is hidden.
    if (!m_toast->isVisibleTo(const_cast<EditorWindow*>(this)) && m_toast->isHidden())
        return {};
    return m_toast->text().mid(3);
}

namespace {

// A popover: a popup frame of our own (a menu, a combo box's list or a completer handles its keys
// itself and stays out).
bool isPopover(const QWidget* w)
{
    // Menus, item views such as completer lists, and a combo box's list container are excluded, so
    // their own key handling runs untouched.
    return w && w->windowType() == Qt::Popup && !qobject_cast<const QMenu*>(w) &&
        !qobject_cast<const QAbstractItemView*>(w) && !w->inherits("QComboBoxPrivateContainer");
}

} // namespace

bool EditorWindow::ownsPopover(const QWidget* top) const
{
    // A popover opened from a popover of this window is this window's too.
    for (int depth = 0; depth < 16 && isPopover(top); ++depth) {
        const QWidget* parent = top->parentWidget();
        if (!parent)
            return false;
        top = parent->window();
        if (top == this)
            return true;
    }
    return false;
}

bool EditorWindow::ownsOpenList() const
{
    const QWidget* open = QApplication::activePopupWidget();
    // Only a popup that is not a popover counts, and only when it was opened from this window or
    // from one of its popovers.
    if (!open || isPopover(open) || !open->parentWidget())
        return false;
    const QWidget* from = open->parentWidget()->window();
    return from == this || ownsPopover(from);
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // The timeline's natural height changed (the minimap row came or went, rows were added or
    // removed): the panel takes its new height, and the scene strip and the canvas move with it.
    if (type == QEvent::LayoutRequest && watched == m_timeline && m_timeline && m_timeline->isVisible()) {
        const double maxH = std::max(m_root->height() * 0.5, editorlayout::minTimelineHeight);
        const int wanted = int(std::min<double>(m_timeline->content()->sizeHint().height() + 2, maxH));
        if (wanted != m_timeline->bodyGeometry().height())
            relayout();
    }
    // ShortcutOverride arrives before a key press and decides whether a menu shortcut may take the
    // key; both events go through handleKey.
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* top = widget->window();
        // A popover takes the keyboard while it is open; its keys are still this window's.
        const bool popover = top != this && ownsPopover(top);
        // Only this window's keys: typing elsewhere never reaches this editor. An open list of the
        // window's pop-up buttons or menus keeps its keys from the window's shortcuts.
        if (top == this || popover || (top == QApplication::activePopupWidget() && ownsOpenList()) ||
            (top->windowModality() != Qt::NonModal && top->parentWidget() && top->parentWidget()->window() == this)) {
            // Accepted tops are this window, its popovers, an open list it owns, and a modal
            // dialog whose parent window is this one.
            auto* key = static_cast<QKeyEvent*>(event);
            // Keys go to the popover's focused widget, else to the popover itself.
            QWidget* focus = popover ? (top->focusWidget() ? top->focusWidget() : top) : QApplication::focusWidget();
            bool filtered = false;
            // A text field in a popover keeps every key it is given (its own arrow steps, Return).
            if (!popover || textFocusOf(focus) == TextFocus::none)
                handleKey(key, type == QEvent::ShortcutOverride, filtered, focus);
            // A key that handleKey used is swallowed here, so neither the focused widget nor a
            // menu shortcut gets it.
            if (filtered)
                return true;
            // The key came back to the popover unused by anything in it: the window's menu shortcut
            // acts as it would without the popover (which closes first, as a click outside it would).
            // Escape stays the popover's own.
            if (popover && type == QEvent::KeyPress && watched == top && !key->matches(QKeySequence::Cancel))
                if (triggerMenuShortcut(key))
                    return true;
        }
    }
    // Events this filter does not take continue to their targets.
    return QMainWindow::eventFilter(watched, event);
}

bool EditorWindow::triggerMenuShortcut(const QKeyEvent* event)
{
    // The keypad flag is dropped so keypad keys match shortcuts defined without it.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == 0 || event->key() == Qt::Key_unknown)
        return false;
    const QKeySequence pressed(QKeyCombination(mods, Qt::Key(event->key())));
    for (QAction* a : AppMenus::shared().allActions()) {
        if (!a->isEnabled() || !a->shortcuts().contains(pressed))
            continue;
        // Closes this window's popovers from the innermost outward, at most 16, before the action
        // runs; a popup this window does not own stops the loop.
        for (int guard = 0; guard < 16; ++guard) {
            QWidget* open = QApplication::activePopupWidget();
            if (!open || !ownsPopover(open))
                break;
            open->close();
        }
        // Only the first enabled action with a matching shortcut fires.
        a->trigger();
        return true;
    }
    return false;
}

void EditorWindow::handleKey(QKeyEvent* event, bool shortcutOverride, bool& filtered, QWidget* focus)
{
    // A key event reaches the filter once per object on its way; act on the focused widget's only.
    KeyContext ctx;
    ctx.cropEditorOpen = m_state.cropEditorLayerID().has_value();
    ctx.gateOpen = m_state.gateOpen();
    ctx.hasSelection = !m_state.selectedLayerIDs().empty();
    ctx.layersFocused = m_state.layersFocused() && focus && focus->window() == this;
    ctx.textFocus = textFocusOf(focus);
    ctx.controlArrows = controlArrowsOf(focus);
    ctx.popupListOpen = ownsOpenList();
    // Focus in another window that is not one of this window's popovers counts as a dialog.
    ctx.inDialog = focus && focus->window() != this && !ownsPopover(focus->window());
    const int key = event->key();
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    // Escape during a canvas drag cancels the drag, wherever the focus is, before Rewind sees it.
    if (key == Qt::Key_Escape && mods == Qt::NoModifier && m_canvas && m_canvas->gestureRunning()) {
        filtered = true;
        event->accept();
        // On the override only the event is accepted; the cancel happens on the key press that
        // follows, so it runs once.
        if (!shortcutOverride)
            m_canvas->cancelGesture();
        return;
    }
    // A focused field or open list that keeps this key blocks menu shortcuts for it.
    if (shortcutOverride && focusKeepsKey(key, mods, ctx)) {
        event->accept(); // the field or the open list gets the key, not a menu shortcut
        filtered = true;
        return;
    }
    const KeyDecision d = decideKey(key, mods, ctx);
    if (!d.consumes())
        return;
    filtered = true;
    if (shortcutOverride) {
        event->accept(); // no menu shortcut; the key press follows
        return;
    }
    switch (d.action) {
    case KeyDecision::Action::pass:
    case KeyDecision::Action::consume:
        break;
    case KeyDecision::Action::post:
        // Posted on the hub, so the command's routing picks the editor that acts.
        CommandHub::shared()->post(d.name, d.userInfo);
        break;
    case KeyDecision::Action::nudge:
        nudgeSelected(m_state, d.dx, d.dy);
        break;
    case KeyDecision::Action::toggleAspectLock: {
        // Flips the shared aspect-lock preference.
        const QString k = QString::fromLatin1(prefkeys::sizeAspectLocked);
        Preferences::shared().setValue(k, !Preferences::shared().boolValue(k));
        break;
    }
    case KeyDecision::Action::commitField:
        // A focused line edit gets returnPressed and editingFinished as if Return were pressed,
        // and whatever widget has focus then loses it.
        if (auto* le = qobject_cast<QLineEdit*>(focus))
            emit le->returnPressed();
        if (auto* le = qobject_cast<QLineEdit*>(focus); le)
            emit le->editingFinished();
        if (focus)
            focus->clearFocus();
        break;
    }
}

void EditorWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Becoming active tells the registry that this editor is now key.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        PrimaryEditorRegistry::shared().windowBecameKey(m_state.editorId());
}

void EditorWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    PrimaryEditorRegistry::shared().editorShown(m_state.editorId());
    // The media open sequence runs on the first show only, while relayout runs on every show.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_media->windowShown(); // the open sequence, then the relink check
    }
    relayout();
}

void EditorWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // A refused close leaves the window running.
    if (event->isAccepted())
        tearDown();
}

void EditorWindow::tearDown()
{
    if (m_tornDown)
        return;
    // Set before the work so that any later call returns at once.
    m_tornDown = true;
    // A request still out is abandoned and the turn's undo entry closed.
    if (auto* assistant = qobject_cast<AssistantHost*>(m_assistantBody))
        assistant->shutDown();
    m_state.tearDownAudioAndPlayback();
    QVariantMap info;
    info.insert(QStringLiteral("editorID"), QVariant::fromValue(m_state.editorId()));
    // Other listeners learn which editor closed from the editorID entry.
    CommandHub::shared()->post(QString::fromLatin1(cmd::editorWindowClosing), info);
}

QWidget* EditorWindow::canvas() const
{
    return m_canvas;
}

QWidget* makeEditorWindow(EditorState& state)
{
    // Closing does not delete the window, so the caller owns it and must delete it.
    return new EditorWindow(state);
}

} // namespace knt
