#pragma once

// The editing canvas of a document window: paints the active scene at the playhead through the
// shared scene painter, the selection chrome over it and the zoom readout; keeps zoom and pan;
// turns mouse, wheel, pinch, keys and palette drops into the controller's gestures, the host's
// callbacks and hub commands. It edits nothing itself.

#include "canvas/CanvasModel.h"
#include "canvas/InteractionOverlay.h"
#include "canvas/PlaybackVideoFrames.h"
#include "canvas/ScenePictures.h"
#include "canvas/Viewport.h"
#include "model/Enums.h"
#include "render/media/MediaBodies.h"
#include "widgets/PaintedAccessible.h"

#include <QElapsedTimer>
#include <QRegion>
#include <QThreadPool>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace knt {

namespace canvas {
class DragModePill;
class LockPill;
} // namespace canvas

class SceneCanvas : public QWidget, public PaintedControls {
    Q_OBJECT

public:
    // What the canvas calls on its host.
    struct Callbacks {
        std::function<void(double dx, double dy)> onNudge;
        std::function<void()> onDeleteKey;
        std::function<void()> onDuplicateKey; // kept for the host; bound to no key
        std::function<void()> onReturnKey;
        std::function<void(LayerKind kind, Point scenePoint)> onInsertLayer;
        std::function<void(CursorVariant variant, Point scenePoint)> onInsertCursor;
    };

    explicit SceneCanvas(CanvasModel& model, QWidget* parent = nullptr);
    ~SceneCanvas() override;

    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    // The part of the canvas a playback tick repaints (by default all of it): a window whose panels
    // float over the canvas leaves them out, so they are not painted again at every tick.
    void setPlaybackArea(std::function<QRegion()> area) { m_playbackArea = std::move(area); }
    void updatePlaybackArea() { update(m_playbackArea ? m_playbackArea() : QRegion(rect())); }
    // What lies under a canvas that shows its window's backdrop around the scene: an opaque image of
    // the canvas's size in device pixels (Format_ARGB32_Premultiplied), the same image while nothing
    // under the canvas changed. While the scene plays, its pictures are painted over it and the
    // canvas covers all it shows, so a tick paints nothing under the canvas.
    void setBackdrop(std::function<QImage()> backdrop) { m_backdrop = std::move(backdrop); }
    const Callbacks& callbacks() const { return m_callbacks; }
    // Margins the floating panels cover; fits centre in what is left.
    void setPanelInsets(const PanelInsets& insets) { m_insets = insets; }
    // Where commands go ("KNTSelectAll"); the shared command hub by default.
    void setPostCommand(std::function<void(const QString&)> post) { m_post = std::move(post); }

    // ---- viewport ----
    const Viewport& viewport() const { return m_viewport; }
    void setViewport(const Viewport& viewport);
    SceneFit currentFit() const;
    void zoomIn();
    void zoomOut();
    void zoomTo(double level, std::optional<Point> anchor, Point baselinePan, double baselineZoom);
    // Fits the first selected layer (or the whole scene) into the free area.
    void fitSelection(bool ignoringSelection);
    // The view position of the first selected top-level layer's pivot.
    std::optional<Point> selectedLayerPivot() const;
    // The zoom anchor: the selected pivot, else the last hover point (the view centre when none).
    std::optional<Point> zoomAnchor() const;
    // Pans by a scroll delta in view points.
    void scrollBy(Point delta);

    // A drag of the canvas is under way (Escape belongs to it, wherever the keyboard focus is).
    bool gestureRunning() const;
    // Puts the scene back as it was at the press; no step.
    void cancelGesture();

    // ---- readout ----
    bool zoomReadoutVisible() const { return m_hudVisible; }
    QString zoomReadoutText() const;
    void flashZoomReadout();

    std::optional<Point> lastHoverScene() const { return m_lastHoverScene; }
    canvas::InteractionOverlay& overlay() { return m_overlay; }
    canvas::DragModePill* dragModePill() const { return m_dragPill; }
    canvas::LockPill* lockPill() const { return m_lockPill; }
    // Places (or hides) the pills for the current selection, document and viewport.
    void layoutPills();

    // Repaints after a change of the selection, the playhead or a preference.
    void refresh();
    // Repaints after a change of the document: the scene is evaluated again. (An edit that went
    // through the interpolation cache's invalidation is seen without it.)
    void refreshScene();
    // Stops and drops the decoders of the playing video (the window is closing).
    void releasePlaybackVideo() { m_playbackFrames.releaseAll(); }
    const PlaybackVideoFrames& playbackVideoFrames() const { return m_playbackFrames; }

    // How the scene pictures shown while playing came about (benchmarks, tests): painted ahead and
    // shown at their own tick, or an older picture shown again because that tick's was not done.
    struct PlaybackPictureCounts {
        std::int64_t onTime = 0;
        std::int64_t late = 0;
        std::int64_t paintedNow = 0; // nothing to show at all: painted at once
    };
    const PlaybackPictureCounts& playbackPictureCounts() const { return m_counts; }
    void resetPlaybackPictureCounts() { m_counts = {}; }
    // The scene picture under the chrome as last shown (null before the first paint).
    QImage shownScenePicture() const { return m_shown ? m_shown->image : QImage(); }
    // The help text of the editor badge (hover cursor, wait) shown at `viewPoint`, the topmost
    // one; empty when none is there. It is the badge's tool tip and its accessible name.
    QString badgeHelpAt(QPointF viewPoint) const;
    // The wait spinners and badges of the shown picture, for assistive technology.
    std::vector<PaintedControl> paintedControls() const override;
    // Scene pictures repainted (not taken from what was painted before) since the start.
    std::int64_t scenePicturesPainted() const { return m_picturesPainted; }
    // Frames shown while playing: paints that put another scene picture on screen than the paint
    // before (benchmarks). With KNT_FRAME_RATE set, the canvas prints them each second to stderr,
    // with the longest wait between two of them.
    std::int64_t framesShown() const { return m_frames.shown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The picture spec at `time`; its draw list left empty unless `evaluate`.
    PictureSpec pictureSpec(double time, bool playing, const SceneFit& fit, bool evaluate = true);
    // The active scene evaluated at `time`, sharing the model's copies of its layers.
    DrawList evaluateActive(double time, bool playing);
    // The model's shared copies of the active scene's layers, taken again after a change.
    const SharedLayers& sharedLayers();
    ScenePictures& pictures();
    // What a still picture's draw list was evaluated from: while it holds (and no refreshScene()
    // came), the scene is not evaluated again.
    struct StillKey {
        std::uint64_t generation = 0; // of the interpolation cache, which every edit invalidates
        const TweenScene* scene = nullptr;
        Uuid sceneId;
        std::size_t layerCount = 0;
        double time = 0;
        friend bool operator==(const StillKey&, const StillKey&) = default;
    };
    StillKey stillKey(double time) const;
    QImage stillPicture(double time, const SceneFit& fit);
    QImage showStill(PictureSpec spec, const StillKey& key, bool wallClock);
    QImage playingPicture(const PictureSpec& spec);
    void paintAhead(const PictureSpec& now, bool nowToo);
    int aheadDepth(const PictureSpec& spec) const;
    void paintChrome(QPainter& painter, const SceneFit& fit);
    void paintLinePoints(QPainter& painter, const SceneFit& fit);
    static QFont readoutFont();
    QRectF readoutBox(const QFont& font, const QString& text) const;
    void paintReadout(QPainter& painter);
    void updateCursor(Point view, const canvas::Modifiers& modifiers);
    void endGestureIfRunning();
    Size viewSize() const { return {static_cast<double>(width()), static_cast<double>(height())}; }
    Size sceneSize() const;

    CanvasModel& m_model;
    canvas::InteractionOverlay m_overlay;
    Viewport m_viewport;
    PanelInsets m_insets;
    Callbacks m_callbacks;
    std::function<void(const QString&)> m_post;
    media::CanvasVideoFrames m_videoFrames;
    PlaybackVideoFrames m_playbackFrames;
    bool m_wasPlaying = false;

    std::optional<Point> m_lastHoverPoint;
    std::optional<Point> m_lastHoverScene;
    bool m_didInitialFit = false;
    bool m_hudVisible = false;
    QTimer m_hudTimer;
    QVariantAnimation m_hudFade; // the readout's opacity, eased over 0.2 s
    double m_hudOpacity = 0;
    void fadeReadout(double to);
    bool m_middlePanning = false;
    Point m_middleStart;
    Point m_middlePanStart;
    std::optional<canvas::CanvasCursor> m_lastCursor;
    canvas::DragModePill* m_dragPill = nullptr;
    // What the drag-mode pill was last placed for.
    struct PillKey {
        std::uint64_t generation = 0; // of the interpolation cache, which every edit invalidates
        const TweenScene* scene = nullptr;
        Uuid sceneId;
        double time = 0;
        SceneFit fit;
        friend bool operator==(const PillKey&, const PillKey&) = default;
    };
    std::optional<PillKey> m_pillKey;
    OrderedSet<Uuid> m_pillSelection;
    std::optional<Point> m_pillAnchor;
    // The dashed box around several selected layers (scene coordinates), and what it was measured for.
    struct SelectionBoxKey {
        std::uint64_t generation = 0;
        const TweenScene* scene = nullptr;
        Uuid sceneId;
        double time = 0;
        friend bool operator==(const SelectionBoxKey&, const SelectionBoxKey&) = default;
    };
    std::optional<SelectionBoxKey> m_selectionBoxKey;
    OrderedSet<Uuid> m_selectionBoxOf;
    NullableRect m_selectionBox;
    canvas::LockPill* m_lockPill = nullptr;

    // The scene picture under the chrome, and what it shows.
    struct Shown {
        PictureSpec spec;
        QImage image;
    };
    std::optional<Shown> m_shown;
    // A still picture of a scene of many halos is shown first without them and then whole, once the
    // workers have painted it away from the main thread: the flag cancels that painting, and the
    // serial tells a picture that came too late.
    std::shared_ptr<std::atomic<bool>> m_laterStill;
    std::uint64_t m_stillSerial = 0;
    void dropLaterStill();
    std::optional<StillKey> m_shownKey; // set while the shown picture is a still of a known scene state
    std::optional<StillKey> m_aheadKey; // the scene state the pictures ahead were queued for (time unused)
    bool m_shownWallClock = false;      // it shows the spinner (painted again at every paint)
    bool m_sceneStale = true;
    // The model's shared copies of the active scene's layers, and what they were taken from.
    SharedLayers m_sharedLayers;
    std::optional<StillKey> m_sharedKey; // its time unused
    bool m_sharedStale = true;
    bool m_sourcesChanged = false; // a video frame arrived: the still picture is painted again
    std::function<QRegion()> m_playbackArea;
    std::function<QImage()> m_backdrop;
    PlaybackPictureCounts m_counts;
    std::int64_t m_picturesPainted = 0;
    struct FrameMeter {
        std::int64_t shown = 0;
        qint64 lastKey = 0;
        QElapsedTimer lastShown;
        // Over the second being counted (KNT_FRAME_RATE).
        QElapsedTimer second;
        int inSecond = 0;
        qint64 longestGapMs = 0;
        qint64 longestPaintMs = 0;
    };
    FrameMeter m_frames;
    void countFrame(const QImage& picture, qint64 paintNs);
    // Storage for the next still picture's draw list: the nodes of a list let go, kept (emptied) for
    // the next list of a large scene, which is built much faster in memory already touched.
    std::mutex m_spareMutex;
    std::vector<DrawNode> m_spareNodes;
    std::size_t m_warmSpareNodes = 0; // storage for this many nodes is made ready after the picture
    std::vector<DrawNode> takeSpareNodes(std::size_t layers);
    void warmSpareNodes();
    void retireNodes(std::vector<DrawNode>&& nodes);
    // Lets go of long draw lists (and the like) away from the main thread: freeing a million nodes
    // would hold an edit up. Waits for them when the canvas goes.
    QThreadPool m_aside;
    template <class T>
    void dropAside(T&& doomed);
    // Last: its workers stop before the frame sources they read go.
    std::unique_ptr<ScenePictures> m_pictures;
};

} // namespace knt
