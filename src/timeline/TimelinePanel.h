#pragma once

// The timeline panel of a document window: transport row (rewind, step back, play/pause, step
// forward, then the scrubber), ruler row with the playhead readout, the minimap while zoomed in,
// and the track area. It owns the view state (zoom, viewport start), the snap state and ripple
// engine its rows share, and the one time axis every strip and row maps through.

#include "commands/ripple/TimelineRippleState.h"
#include "model/TimelineModes.h"
#include "timeline/TimeAxis.h"
#include "timeline/TimelineContext.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QScrollBar;
class QToolButton;

namespace knt {

class TimelineHost;
class PlayheadScrubber;
class TimeRuler;
class TimelineMinimap;
class TimelineRowsView;
class TimelineTrackArea;
class TimelineRowFactory;
class TimelineSettingsPopover;

// The track area: the rows view and its scroll bar beside it. It takes focus on a click, as a
// scrolling area does: Page Up / Page Down and the up and down arrows scroll the rows.
class TimelineTrackScroller : public QWidget {
    Q_OBJECT
public:
    TimelineTrackScroller(TimelineRowsView* rows, QWidget* parent);
    // The rows view (the part that shows the rows).
    TimelineRowsView* viewport() const { return m_rows; }
    QScrollBar* verticalScrollBar() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TimelineRowsView* m_rows;
};

class TimelinePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kLeftGutter = 122;
    static constexpr double kPadding = 16; // outer padding, and the gap between gutter and axis
    static constexpr double kAxisLeft = kPadding + kLeftGutter + kPadding;

    explicit TimelinePanel(TimelineHost& host, QWidget* parent = nullptr);
    ~TimelinePanel() override;

    TimelineHost& host() { return m_host; }

    // Transport, ruler, the minimap while zoomed and every row of the track area.
    QSize sizeHint() const override;

    // ---- scene values, read at the moment ----
    double duration() const;
    std::int64_t fps() const;
    double playhead() const;
    void setPlayhead(double seconds);
    // Keyframe times of the top-level layers, in order (kept until the document changes).
    const std::vector<double>& allKeyframeTimes() const;
    TimelinePrefs prefs() const;

    // ---- zoom and viewport ----
    bool zoomedIn() const { return m_zoomedIn; }
    double viewportStart() const { return m_viewportStart; }
    // Clamped to 0 … the latest start of the moment.
    void setViewportStart(double start);
    std::optional<TimelineViewport> activeViewport() const;
    void toggleZoom();
    // A wheel event over the panel (delta in points, Qt's sign: positive = up / left); true when it
    // panned the window and must be swallowed.
    bool wheelPans(double dx, double dy, Qt::KeyboardModifiers modifiers);

    // The time axis in the panel's coordinates, over the axis frame: the ruler, the scrubber, the
    // minimap's column, the playhead line and every row map time through it.
    TimeAxis axis() const;
    // While a row's drag runs the axis keeps the scene length it had at the press: a drag that
    // grows the scene (a clip trimmed near the scene's end, a ripple) never moves the time under
    // the pointer. The release (or a lost grab) lets the axis follow the scene again.
    void holdAxis();
    void releaseAxis();
    bool axisHeld() const { return m_heldAxisDuration.has_value(); }
    // The scene length the axis spans: the held one during a drag, else duration().
    double axisDuration() const { return m_heldAxisDuration.value_or(duration()); }
    // The rows' time area, measured from the rows view (its content area's left and right ends,
    // in the panel's coordinates) and measured again on every layout change of the rows or the
    // track area: a scroll bar that comes or goes, a resize, the minimap row shown or hidden.
    QRectF axisFrame() const;

    // ---- what rows share ----
    TimelineContext context() const;
    TimelineRippleState& rippleState() { return m_ripple; }
    TimelineSnapState& snapState() { return m_snap; }
    // Selected and pinned layers with every descendant of the groups among them; none: all layers.
    std::optional<std::set<Uuid>> currentTimelineLayerIDs() const;
    void syncRippleScope();

    // ---- parts (for the track area, the window and tests) ----
    PlayheadScrubber* scrubber() const { return m_scrubber; }
    TimeRuler* ruler() const { return m_ruler; }
    TimelineMinimap* minimap() const { return m_minimap; }
    TimelineRowsView* rowsView() const { return m_rows; }
    TimelineTrackArea* tracks() const { return m_tracks; }
    // The track rows' factory (default: placeholders).
    void setRowFactory(std::shared_ptr<TimelineRowFactory> factory);
    TimelineTrackScroller* trackArea() const { return m_scroll; }
    QToolButton* rewindButton() const { return m_rewind; }
    QToolButton* stepBackButton() const { return m_stepBack; }
    QToolButton* playButton() const { return m_play; }
    QToolButton* stepForwardButton() const { return m_stepForward; }
    QToolButton* settingsButton() const { return m_settings; }
    // Made on first use.
    TimelineSettingsPopover* settingsPopover();

signals:
    void viewportChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void buildUi();
    void documentChanged();
    void playheadChanged();
    void playingChanged();
    void updateWheelFilter();
    void alignMinimap();
    void viewportMoved();
    // Measures the axis frame; when it moved, everything that maps time through it follows.
    void measureAxisFrame();

    TimelineHost& m_host;
    TimelineSnapState m_snap;
    TimelineRippleState m_ripple;
    bool m_zoomedIn = false;
    double m_viewportStart = 0;
    bool m_wheelFilterInstalled = false;
    QRectF m_axisFrame;
    std::optional<double> m_heldAxisDuration;
    QObject* m_holdWatch = nullptr; // a child: ends the hold when the grab is lost without a release
    QObject* m_layoutWatch = nullptr;
    mutable std::optional<std::vector<double>> m_keyframeTimes;

    QToolButton* m_rewind = nullptr;
    QToolButton* m_stepBack = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_stepForward = nullptr;
    QToolButton* m_settings = nullptr;
    TimelineSettingsPopover* m_popover = nullptr;
    PlayheadScrubber* m_scrubber = nullptr;
    TimeRuler* m_ruler = nullptr;
    TimelineMinimap* m_minimap = nullptr;
    QWidget* m_minimapRow = nullptr;
    TimelineTrackScroller* m_scroll = nullptr;
    TimelineRowsView* m_rows = nullptr;
    TimelineTrackArea* m_tracks = nullptr;
};

} // namespace knt
