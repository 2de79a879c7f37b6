// The timeline panel offscreen over a real editor state: transport, scrubber, zoom command and
// minimap, wheel panning, the shared ripple engine's report, row presses and info tips.

#include "commands/ripple/TimelineRippleState.h"
#include "core/CommandHub.h"
#include "core/CommandNames.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "timeline/EditorTimelineHost.h"
#include "timeline/PlayheadDragState.h"
#include "timeline/TimelineInfoTip.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"
#include "timeline/TimelineTrackArea.h"
#include "timeline/TimelineWidgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace knt;

namespace {

// Builds the one-scene document every window starts from: a 10 s scene at 30 fps with one layer
// "A" holding spans 1–3 s and 5–6 s, pulses at 2 s and 7 s and keyframes at 4 s and 8 s. The
// ripple test builds its own copy, so its edits never touch the window's document.
TweenScene sampleScene()
{
    TweenScene scene;
    scene.duration = 10;
    scene.fps = 30;
    Layer a;
    a.name = "A";
    a.spans = {TimeSpan(1, 3), TimeSpan(5, 6)};
    a.pulses = {Pulse(2), Pulse(7)};
    Keyframe k1;
    k1.time = 4;
    Keyframe k2;
    k2.time = 8;
    a.keyframes = {k1, k2};
    scene.layers = {a};
    return scene;
}

// One editor window's worth: preferences, editor state, host and panel.
struct Window {
    // The members are built in dependency order: the state from the document and the preference
    // store, the host over the state, and the panel over the host. They are destroyed in reverse:
    // panel, then host, then state.
    explicit Window(Preferences& prefs)
    {
        TweenDocument doc;
        doc.scenes = {sampleScene()};
        state = std::make_unique<EditorState>(doc, prefs.store());
        host = std::make_unique<EditorTimelineHost>(*state);
        panel = std::make_unique<TimelinePanel>(*host);
        // A fixed 1000 × 360 size gives the axis a known width, so the points that `pointAt`
        // computes are reproducible.
        panel->resize(1000, 360);
        panel->show();
    }
    // The destructor body runs before any member is destroyed, so playback is stopped while the
    // panel still exists.
    ~Window() { state->setPlaying(false); }
    std::unique_ptr<EditorState> state;
    std::unique_ptr<EditorTimelineHost> host;
    std::unique_ptr<TimelinePanel> panel;
};

class TimelinePanelTest : public ::testing::Test {
protected:
    // The in-memory preferences are installed as shared before the window is built, so the
    // window's state reads them and not real settings. The hub spy is connected before the window
    // too, so posts made during construction are also recorded.
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(std::make_unique<MemoryPreferenceStore>());
        // `setShared` returns the previous shared instance, which `TearDown` puts back.
        previous = Preferences::setShared(prefs.get());
        // The lambda captures `this`, so `TearDown` disconnects it before the fixture and its
        // `posts` go away.
        hubSpy =
            QObject::connect(CommandHub::shared(), &CommandHub::posted,
                             [this](const QString& name, const QVariantMap& info) { posts.emplace_back(name, info); });
        win = std::make_unique<Window>(*prefs);
        // Mouse events sent with `QTest` only reach a widget once it is shown and exposed. If it
        // is not exposed, the test stops here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win->panel.get()));
    }
    void TearDown() override
    {
        // `TearDown` undoes `SetUp` in reverse. The drag flag is reset last because
        // `PlayheadDragState::shared()` outlives every test, and a test that fails mid-drag would
        // otherwise leave it set for the next one.
        QObject::disconnect(hubSpy);
        win.reset();
        Preferences::setShared(previous);
        PlayheadDragState::shared().setDragging(false);
    }
    // Keeps only the command names, in posting order, for comparisons that ignore the info maps.
    std::vector<QString> postedNames() const
    {
        std::vector<QString> names;
        for (const auto& [name, info] : posts)
            names.push_back(name);
        return names;
    }
    // A point of `w` at time t on the panel's axis, vertically centred.
    QPoint pointAt(QWidget* w, double t) const
    {
        // `axis().x` gives panel coordinates. Subtracting `w`'s own offset inside the panel turns
        // that into `w`'s local x. For example, if time 5 sits at panel x 560 and `w` starts at
        // panel x 120, the result is x 440.
        const double px = win->panel->axis().x(t);
        return QPoint(qRound(px) - w->mapTo(win->panel.get(), QPoint(0, 0)).x(), w->height() / 2);
    }

    std::unique_ptr<Preferences> prefs;
    Preferences* previous = nullptr;
    QMetaObject::Connection hubSpy;
    // Every `CommandHub` post since `SetUp`; tests clear it just before the action they check.
    std::vector<std::pair<QString, QVariantMap>> posts;
    std::unique_ptr<Window> win;
};

} // namespace

TEST_F(TimelinePanelTest, PlayRestartsOnlyAtTheEnd)
{
    EditorState& s = *win->state;
    // 10 − 0.0004 is within half a millisecond of the 10 s end, so pressing play restarts from 0.
    s.setPlayhead(10 - 0.0004);
    QTest::mouseClick(win->panel->playButton(), Qt::LeftButton);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_DOUBLE_EQ(s.playhead(), 0);

    QTest::mouseClick(win->panel->playButton(), Qt::LeftButton);
    EXPECT_FALSE(s.isPlaying());
    // One millisecond before the end is outside that reach, so play starts from where the playhead
    // is.
    s.setPlayhead(10 - 0.001);
    QTest::mouseClick(win->panel->playButton(), Qt::LeftButton);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.playhead(), 9.999, 1e-3);
}

TEST_F(TimelinePanelTest, RewindKeepsPlayingAndStepButtonsPost)
{
    EditorState& s = *win->state;
    s.setPlayhead(5);
    s.setPlaying(true);
    // Rewind moves the playhead to 0 and leaves the playing flag as it was.
    QTest::mouseClick(win->panel->rewindButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.playhead(), 0);
    EXPECT_TRUE(s.isPlaying());
    s.setPlaying(false);

    // Clearing first leaves only the two posts made by the step buttons.
    posts.clear();
    QTest::mouseClick(win->panel->stepBackButton(), Qt::LeftButton);
    QTest::mouseClick(win->panel->stepForwardButton(), Qt::LeftButton);
    EXPECT_EQ(postedNames(),
              (std::vector<QString>{QString::fromLatin1(cmd::stepBack), QString::fromLatin1(cmd::stepForward)}));
    EXPECT_EQ(win->panel->stepBackButton()->toolTip(), QString::fromUtf8("Step Back One Frame (Ctrl+\u2190)"));
}

TEST_F(TimelinePanelTest, ScrubberPressMovesThePlayheadUntilRelease)
{
    PlayheadScrubber* scrubber = win->panel->scrubber();
    const QPoint mid = pointAt(scrubber, 5);
    // The press alone moves the playhead. The tolerance is one 30 fps frame because scrubbing
    // snaps to the frame grid, and no keyframe is near 5 s.
    QTest::mousePress(scrubber, Qt::LeftButton, {}, mid);
    EXPECT_NEAR(win->state->playhead(), 5, 1.0 / 30 + 1e-9);
    EXPECT_TRUE(scrubber->isDragging()); // the bubble shows while held
    EXPECT_TRUE(PlayheadDragState::shared().isDragging());

    QTest::mouseMove(scrubber, pointAt(scrubber, 2.5));
    EXPECT_NEAR(win->state->playhead(), 2.5, 1.0 / 30 + 1e-9);
    // Far beyond the end: the scene's end.
    QMouseEvent far(QEvent::MouseMove, QPointF(scrubber->width() + 400, 5),
                    scrubber->mapToGlobal(QPointF(scrubber->width() + 400, 5)), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(scrubber, &far);
    EXPECT_DOUBLE_EQ(win->state->playhead(), 10);

    QTest::mouseRelease(scrubber, Qt::LeftButton, {}, pointAt(scrubber, 10));
    EXPECT_FALSE(scrubber->isDragging());
    EXPECT_FALSE(PlayheadDragState::shared().isDragging());
    EXPECT_EQ(win->state->undoStack().count(), 0); // the playhead is no document change
}

TEST_F(TimelinePanelTest, RulerScrubsToKeyframesAndCtrlTakesTheRawTime)
{
    TimeRuler* ruler = win->panel->ruler();
    // Within 5 points of the keyframe at 4 s: the keyframe wins over the frame grid.
    const double spp = win->panel->axis().secondsPerPoint();
    // Three points of seconds past the keyframe is inside the 5-point snapping reach, so the
    // playhead lands on 4 exactly.
    QTest::mousePress(ruler, Qt::LeftButton, {}, pointAt(ruler, 4 + 3 * spp));
    EXPECT_DOUBLE_EQ(win->state->playhead(), 4);
    EXPECT_TRUE(PlayheadDragState::shared().isDragging());
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, pointAt(ruler, 4));
    EXPECT_FALSE(PlayheadDragState::shared().isDragging());

    const QPoint p = pointAt(ruler, 6.01);
    // With Ctrl held, the ruler skips snapping. The expected value is the axis time of the same x,
    // converted from ruler coordinates back to panel coordinates.
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::ControlModifier, p);
    EXPECT_DOUBLE_EQ(win->state->playhead(),
                     win->panel->axis().time(p.x() + ruler->mapTo(win->panel.get(), QPoint()).x()));
}

TEST_F(TimelinePanelTest, ZoomCentresOnThePlayheadAndShowsTheMinimap)
{
    win->state->setPlayhead(5);
    win->panel->toggleZoom();
    EXPECT_TRUE(win->panel->zoomedIn());
    EXPECT_TRUE(win->panel->minimap()->isVisible());
    // Zooming shows a quarter of the scene around the playhead: 10 ÷ 4 = 2.5 s visible, starting
    // at 5 − 2.5 ÷ 2 = 3.75.
    EXPECT_EQ(win->panel->activeViewport(), (TimelineViewport{3.75, 2.5}));

    // The minimap: a press at its left end moves the window to the start.
    QTest::mouseClick(win->panel->minimap(), Qt::LeftButton, {}, QPoint(0, 10));
    EXPECT_DOUBLE_EQ(win->panel->viewportStart(), 0);

    win->panel->toggleZoom();
    EXPECT_FALSE(win->panel->zoomedIn());
    EXPECT_FALSE(win->panel->minimap()->isVisible());
}

// One axis frame for ruler, scrubber, rows and playhead line, measured from the rows again after
// every layout change. The panel is just tall enough for the "ALL LAYERS" rows: the minimap takes
// the room while zoomed in, so a vertical scroll bar comes and goes with it.
TEST_F(TimelinePanelTest, AxisFrameFollowsTheRowsThroughZoomInAndOut)
{
    TimelinePanel& panel = *win->panel;
    panel.resize(1000, 190);
    win->state->setPlayhead(3.3);
    QScrollBar* bar = panel.trackArea()->verticalScrollBar();
    // Five rounds of event processing let a layout change and the scroll bar it may toggle settle
    // before positions are measured.
    auto settle = [&] {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    settle();
    // Every mapping of one time, in the panel's coordinates.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        TimelineRowsView* rows = panel.rowsView();
        const TimelineRowsView::Entry* entry = nullptr;
        // The first entry that has a row; entries without one are skipped.
        for (const auto& e : rows->entries())
            if (e.row && !entry)
                entry = &e;
        ASSERT_TRUE(entry);
        const QRectF rowRect = rows->rowRect(*entry);
        const QRectF content = entry->row->contentRect(rowRect);
        const TimelineContext ctx = panel.context();
        const TimeAxis rowAxis = entry->row->contentAxis(rowRect, ctx);
        const double rowsLeft = rows->mapTo(&panel, QPoint(0, 0)).x() + content.left();
        const TimeAxis axis = panel.axis();
        // Without a viewport, the axis runs to the scene's end at 10 s.
        const double end = ctx.viewport ? ctx.viewport->end() : 10.0;
        // The axis ends where the rows' time area ends, inside the visible viewport.
        EXPECT_NEAR(axis.left, rowsLeft, 0.5);
        EXPECT_NEAR(axis.x(end), rowsLeft + rowAxis.x(end), 0.5);
        EXPECT_LE(axis.right(),
                  panel.trackArea()->viewport()->mapTo(&panel, QPoint(0, 0)).x() +
                      panel.trackArea()->viewport()->width());
        // The scrubber's knob over the playhead line.
        PlayheadScrubber* scrubber = panel.scrubber();
        const double knob = scrubber->mapTo(&panel, QPoint(0, 0)).x() + PlayheadScrubber::kOverhang + scrubber->knobX();
        QToolButton* scope = panel.tracks()->selectAtPlayheadButton();
        const double line = scope->mapTo(&panel, QPoint(0, 0)).x() + 9;
        EXPECT_NEAR(knob, line, 1.0);
        EXPECT_NEAR(knob, rowsLeft + rowAxis.x(3.3), 1.0);
        // A press on the scrubber over a time of the rows lands on that time.
        const double t = ctx.viewport ? ctx.viewport->start + ctx.viewport->visibleDuration * 0.75 : 7.5;
        const int x = qRound(rowsLeft + rowAxis.x(t)) - scrubber->mapTo(&panel, QPoint(0, 0)).x();
        QTest::mouseClick(scrubber, Qt::LeftButton, Qt::ControlModifier, QPoint(x, scrubber->height() / 2));
        EXPECT_NEAR(win->state->playhead(), t, rowAxis.secondsPerPoint() + 1e-9);
        // Each check starts from the same playhead, so the knob comparison above holds on every
        // call.
        win->state->setPlayhead(3.3);
        settle();
    };
    check("whole scene");
    // Whether the bar shows before zooming is recorded rather than fixed; zooming out must bring
    // it back to that same state.
    const bool scrolledBefore = bar->isVisible();
    panel.toggleZoom();
    settle();
    EXPECT_TRUE(bar->isVisible()); // the minimap's row leaves too little room for the rows
    check("zoomed in");
    panel.toggleZoom();
    settle();
    EXPECT_EQ(bar->isVisible(), scrolledBefore);
    check("zoomed out again");
    panel.toggleZoom();
    settle();
    check("zoomed in again");
}

TEST_F(TimelinePanelTest, WheelPansOnlyWhileZoomed)
{
    QWidget* viewport = win->panel->trackArea()->viewport();
    // Sends a wheel event at (200, 20) in the track area's viewport with the given angle delta and
    // modifiers.
    auto wheel = [&](QPoint angle, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(200, 20), viewport->mapToGlobal(QPointF(200, 20)), QPoint(), angle, Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &e);
        return e.isAccepted();
    };
    // Without zoom, a horizontal wheel has no window to pan and must not zoom the panel either.
    wheel(QPoint(120, 0), Qt::NoModifier);
    EXPECT_FALSE(win->panel->zoomedIn());

    win->state->setPlayhead(5);
    win->panel->toggleZoom();
    ASSERT_DOUBLE_EQ(win->panel->viewportStart(), 3.75);
    // One notch (15 points) of Shift + vertical wheel moves 15 × 10 / 1500 = 0.1 s earlier.
    wheel(QPoint(0, 120), Qt::ShiftModifier);
    EXPECT_NEAR(win->panel->viewportStart(), 3.65, 1e-12);
    // A negative horizontal notch moves the window 0.1 s later, back to 3.75.
    wheel(QPoint(-120, 0), Qt::NoModifier);
    EXPECT_NEAR(win->panel->viewportStart(), 3.75, 1e-12);
    // Plain vertical wheel is the track area's own scrolling.
    wheel(QPoint(0, 120), Qt::NoModifier);
    EXPECT_NEAR(win->panel->viewportStart(), 3.75, 1e-12);
}

TEST_F(TimelinePanelTest, RippleDragReportsOnceWithEveryRecordedItem)
{
    TimelineRippleState& engine = win->panel->rippleState();
    TweenScene scene = sampleScene();
    const Layer& a = scene.layers[0];
    // Drag the first span; everything from its start on is pushed.
    engine.capture(scene, {TimelineItemRef::span(a.id, a.spans[0].id)}, TimelineRippleMode::after, 1);
    const int recorded = engine.rippledItemCount();
    ASSERT_EQ(recorded, 5); // the other span, two pulses, two keyframes
    posts.clear();
    // Applying an offset of 1 and then 0 returns the scene to its start. Across both applies and
    // the clear, the hub must still see exactly one report.
    engine.apply(1, scene);
    engine.apply(0, scene);
    engine.clear();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].first, QString::fromLatin1(cmd::rippleApplied));
    EXPECT_EQ(posts[0].second.value(QStringLiteral("count")).toInt(), recorded);
}

TEST_F(TimelinePanelTest, RippleScopeFollowsThePreferenceAndTheSelection)
{
    const Uuid a = win->state->document().scenes[0].layers[0].id;
    // No scope set means every layer is in scope.
    EXPECT_FALSE(win->panel->rippleState().scopeLayerIDs());
    win->state->setSelectedLayerIDs({a});
    EXPECT_FALSE(win->panel->rippleState().scopeLayerIDs()); // scope "all"
    prefs->setValue(QString::fromLatin1(timelinekeys::rippleScope), QStringLiteral("current"));
    EXPECT_EQ(win->panel->rippleState().scopeLayerIDs(), (std::set<Uuid>{a}));
    // The value is compared case-sensitively: "Current" is not "current", so the scope falls back
    // to all layers.
    prefs->setValue(QString::fromLatin1(timelinekeys::rippleScope), QStringLiteral("Current"));
    EXPECT_FALSE(win->panel->rippleState().scopeLayerIDs());
}

namespace {
// A row with a selection from 2 s to 4 s and an info tip; counts the presses its content takes.
class ProbeRow final : public TimelineRow {
public:
    // The panel's left gutter lines the probe's content up with the ruler and scrubber axis.
    ProbeRow() : TimelineRow(TimelinePanel::kLeftGutter) { }
    int presses = 0;
    double lastTime = -1;
    QString title() const override { return QStringLiteral("Probe"); }
    QString infoTipText() const override { return QStringLiteral("Probe help"); }

protected:
    void paintContent(QPainter&, const QSizeF&, const TimeAxis&, const TimelineContext&) override { }
    // Returning true marks the press as taken, so the rows view does not pass it on.
    bool pressContent(const TimelineRowEvent& e, const TimeAxis&, const TimelineContext&) override
    {
        ++presses;
        lastTime = e.time;
        return true;
    }
    // A fixed 2–4 s selection gives the rows view a pair of ripple pills to draw beside it.
    std::optional<TimeRange> selectedBounds(const TimelineContext&) const override { return TimeRange{2, 4}; }
};
} // namespace

TEST_F(TimelinePanelTest, RowsTakePillsFirstThenContentAndLeaveTheRestToTheSection)
{
    TimelineRowsView* rows = win->panel->rowsView();
    auto probe = std::make_shared<ProbeRow>();
    rows->setEntries({{probe, 10, 18}});
    int background = 0;
    QObject::connect(rows, &TimelineRowsView::backgroundPressed, rows, [&] { ++background; });

    const QRectF rowRect = rows->rowRect(rows->entries()[0]);
    const QRectF content = probe->contentRect(rowRect);
    // The pill centres are computed for the same 0–10 s window and content width that the rows
    // view uses, so a click on `before` hits that pill.
    const auto pills = ripplePillCentres(TimeRange{2, 4}, 0, 10, content.width());
    ASSERT_TRUE(pills);
    // The pill takes the press: it turns on the push-before preference, and the row's content
    // never sees the click.
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(qRound(content.left() + pills->before), 19));
    EXPECT_TRUE(prefs->boolValue(QString::fromLatin1(timelinekeys::ripplePushBefore)));
    EXPECT_EQ(probe->presses, 0);

    // The middle of the content is 5 s on the 0–10 s window.
    const QPoint at5(qRound(content.left() + content.width() / 2), 19);
    QTest::mouseClick(rows, Qt::LeftButton, {}, at5);
    EXPECT_EQ(probe->presses, 1);
    EXPECT_NEAR(probe->lastTime, 5, 0.02);
    // The row's content and the ruler share one axis.
    const QPoint inPanel = rows->mapTo(win->panel.get(), at5);
    EXPECT_NEAR(win->panel->axis().time(inPanel.x()), probe->lastTime, 1e-9);

    // This point lies outside the probe's row, so no row takes the press and the view signals a
    // background press.
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_EQ(background, 1);
}

TEST_F(TimelinePanelTest, InfoTipOpensAfter350ms)
{
    QWidget* host = win->panel.get();
    TimelineInfoTip tip;
    EXPECT_EQ(tip.delayMs(), 350);
    QElapsedTimer clock;
    clock.start();
    tip.enter(host, QRect(20, 20, 14, 14), QStringLiteral("Help text"));
    QTest::qWait(300);
    // The check that the tip is still closed only holds if the wait really ended before the 350 ms
    // delay.
    if (clock.elapsed() < 340) { // a stalled machine may oversleep; the rule is about the delay
        EXPECT_FALSE(tip.isOpen());
    }
    tip.leave();
    QTest::qWait(150);
    EXPECT_FALSE(tip.isOpen()); // leaving during the delay cancels it

    tip.enter(host, QRect(20, 20, 14, 14), QStringLiteral("Help text"));
    // The tip is allowed up to 1000 ms to open, well past the 350 ms delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip.isOpen(); }, 1000));
    EXPECT_EQ(tip.shownText(), QStringLiteral("Help text"));
    tip.leave();
    EXPECT_FALSE(tip.isOpen());

    // Within 150 ms the empty text has had time to open an instant tip, yet it must stay closed.
    TimelineInfoTip instant(TimelineInfoTip::Kind::instant);
    instant.enter(host, QRect(20, 20, 14, 14), QString());
    QTest::qWait(150);
    EXPECT_FALSE(instant.isOpen()); // an empty text never opens
    instant.enter(host, QRect(20, 20, 14, 14), QStringLiteral("Quick"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return instant.isOpen(); }, 1000));
    // Suppressing the tip also closes one that is already open.
    instant.setSuppressed(true);
    EXPECT_FALSE(instant.isOpen());
}

TEST_F(TimelinePanelTest, HoveringARowsInfoIconOpensItsTip)
{
    TimelineRowsView* rows = win->panel->rowsView();
    auto probe = std::make_shared<ProbeRow>();
    rows->setEntries({{probe, 10, 18}});
    // `infoIconRect` may be empty; the probe has info text, so an icon must exist.
    const auto icon = probe->infoIconRect(rows->rowRect(rows->entries()[0]));
    ASSERT_TRUE(icon);
    QTest::mouseMove(rows, icon->center().toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows->infoTip().isOpen(); }, 1000));
    EXPECT_EQ(rows->infoTip().shownText(), QStringLiteral("Probe help"));
    // Moving off the icon closes the tip at once, without waiting.
    QTest::mouseMove(rows, QPoint(400, 100));
    EXPECT_FALSE(rows->infoTip().isOpen());
}
