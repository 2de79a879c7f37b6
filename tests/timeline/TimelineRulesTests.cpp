// Pure rules of the timeline: the time axis, the readouts, the scrub rule and knob, ruler ticks,
// zoom and wheel, minimap, ripple pills and the row frame.

#include "timeline/MinimapMaths.h"
#include "timeline/PlayheadMaths.h"
#include "timeline/RipplePills.h"
#include "timeline/RulerTicks.h"
#include "timeline/TimeAxis.h"
#include "timeline/TimelinePaint.h"
#include "timeline/TimelineRow.h"
#include "timeline/ZoomMaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>

using namespace knt;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST(TimeAxis, MapsByTheWindowAndMapsNothingWithoutOne)
{
    const TimeAxis whole = TimeAxis::make(std::nullopt, 10, 0, 500);
    EXPECT_DOUBLE_EQ(whole.x(3), 150);
    EXPECT_DOUBLE_EQ(whole.time(150), 3);
    EXPECT_DOUBLE_EQ(whole.secondsPerPoint(), 0.02);

    const TimeAxis zoomed = TimeAxis::make(TimelineViewport{2.5, 2.5}, 10, 0, 500);
    EXPECT_DOUBLE_EQ(zoomed.x(3), 100);
    EXPECT_DOUBLE_EQ(zoomed.x(1), -300); // (1 − 2.5) ÷ 2.5 × 500, outside the axis
    EXPECT_DOUBLE_EQ(zoomed.x(5), 500);
    // Offsetting the origin moves every x alike.
    EXPECT_DOUBLE_EQ(zoomed.shifted(-20).x(3), 120);

    for (double vd : {0.0, -1.0, kNaN, kInf}) {
        const TimeAxis none = TimeAxis::make(TimelineViewport{1, vd}, 10, 40, 500);
        EXPECT_FALSE(none.maps()) << vd;
        EXPECT_DOUBLE_EQ(none.x(3), 40) << vd;
        EXPECT_DOUBLE_EQ(none.secondsPerPoint(), 0) << vd;
    }
    EXPECT_EQ((TimelineViewport{1, 2}), (TimelineViewport{1, 2}));
    EXPECT_NE((TimelineViewport{1, 2}), (TimelineViewport{1, 2.5}));
    EXPECT_FALSE(paintableX(kNaN));
    EXPECT_DOUBLE_EQ(*paintableX(1e300), 1e6);
}

TEST(PlayheadReadout, FormatsSecondsFrameAndTotal)
{
    struct Case {
        double playhead, duration;
        std::int64_t fps;
        const char* text;
    } cases[] = {
        {1.5, 10, 30, "1.50s\u00B745/300"},  {12, 10, 30, "12.00s\u00B7300/300"},
        {-0.2, 10, 30, "-0.20s\u00B70/300"}, {0, 0.05, 30, "0.00s\u00B70/2"}, // 1.5 frames round away from zero
        {1, 10, 0, "1.00s\u00B70/0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playheadReadout(c.playhead, c.duration, c.fps), QString::fromUtf8(c.text)) << c.text;
    // Out-of-range values stay defined: the frame clamps before conversion, NaN counts 0.
    EXPECT_EQ(playheadReadout(kNaN, 10, 30), QString::fromUtf8("nans\u00B70/300"));
    EXPECT_TRUE(playheadReadout(1e300, 1e300, 30).endsWith(QStringLiteral("4611686018427387904/4611686018427387904")));
    EXPECT_EQ(playheadReadout(1, kNaN, 30), QString::fromUtf8("1.00s\u00B70/0"));
}

TEST(TimecodeText, SecondsAndFrameNumber)
{
    EXPECT_EQ(timecodeText(1.25, 30), QString::fromUtf8("1.25s \u00B7 f38"));
    EXPECT_EQ(timecodeText(-0.2, 30), QString::fromUtf8("-0.20s \u00B7 f0"));
    EXPECT_EQ(timecodeText(2.4, 0), QString::fromUtf8("2.40s \u00B7 f2")); // fps 0 counts as 1
    EXPECT_EQ(timecodeText(kNaN, 30), QString::fromUtf8("nans \u00B7 f0"));
}

TEST(PlayRule, RestartsOnlyWithinHalfAMillisecondOfTheEnd)
{
    EXPECT_TRUE(playRestartsFromZero(10 - 0.0004, 10));
    EXPECT_TRUE(playRestartsFromZero(12, 10));
    EXPECT_FALSE(playRestartsFromZero(10 - 0.001, 10));
}

namespace {
ScrubSettings scrub(double snap, const std::vector<double>* keyframes = nullptr)
{
    ScrubSettings s;
    s.windowStart = 0;
    s.visibleDuration = 10;
    s.axisWidth = 500; // 5 points = 0.1 s
    s.duration = 10;
    s.snapInterval = snap;
    s.keyframeTimes = keyframes;
    return s;
}
} // namespace

TEST(ScrubRule, GridThenNearestKeyframeThenClamp)
{
    EXPECT_NEAR(scrubTime(0.1234, scrub(0.25)), 1.25, 1e-12);
    const std::vector<double> near{1.24};
    EXPECT_DOUBLE_EQ(scrubTime(0.1234, scrub(0.25, &near)), 1.24);
    // Equally near keyframes: the first listed wins; a nearer later one replaces it.
    const std::vector<double> tie{1.1875, 1.3125}; // both 0.0625 s from 1.25
    EXPECT_DOUBLE_EQ(scrubTime(0.125, scrub(0.1, &tie)), 1.1875);
    const std::vector<double> ordered{1.30, 1.235};
    EXPECT_DOUBLE_EQ(scrubTime(0.1234, scrub(0.25, &ordered)), 1.235);
    // Strictly within 5 points: 0.1 s away is out of reach.
    const std::vector<double> far{1.36};
    EXPECT_NEAR(scrubTime(0.1234, scrub(0.25, &far)), 1.25, 1e-12);
    ScrubSettings off = scrub(0.25, &near);
    off.snapToKeyframes = false;
    EXPECT_NEAR(scrubTime(0.1234, off), 1.25, 1e-12);

    // Frame grid: 30 fps → 0.51 s gives 15 frames; 1 s grid (fps 0) gives whole seconds.
    EXPECT_NEAR(scrubTime(0.051, scrub(1.0 / 30)), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(scrubTime(0.051, scrub(1.0)), 1.0);

    // Ctrl held, a zero-width axis or a zero window: the raw time, unsnapped and unclamped.
    ScrubSettings ctrl = scrub(0.25, &near);
    ctrl.commandHeld = true;
    EXPECT_DOUBLE_EQ(scrubTime(0.1234, ctrl), 1.234);
    ScrubSettings narrow = scrub(0.25);
    narrow.axisWidth = 0;
    narrow.windowStart = 12;
    EXPECT_DOUBLE_EQ(scrubTime(0, narrow), 12);

    // The grid counts from 0, not from the window start; the end clamps to the scene.
    ScrubSettings window = scrub(1.0);
    window.windowStart = 7.5;
    window.visibleDuration = 2.5;
    window.duration = 9.9;
    EXPECT_DOUBLE_EQ(scrubTime(1.0, window), 9.9);
    EXPECT_DOUBLE_EQ(scrubTime(0.0, window), 8.0);
}

TEST(ScrubRule, AxisFractionsClamp)
{
    EXPECT_DOUBLE_EQ(scrubberAxisFraction(-50, 10, 100), 0);
    EXPECT_DOUBLE_EQ(scrubberAxisFraction(1e9, 10, 100), 1);
    EXPECT_DOUBLE_EQ(scrubberAxisFraction(60, 10, 100), 0.5);
    EXPECT_DOUBLE_EQ(scrubberAxisFraction(60, 10, 0), 0);
    EXPECT_DOUBLE_EQ(rulerAxisFraction(10.5, 10, 0.2), 0.5); // narrower than 1 point divides by 1
}

TEST(Scrubber, KnobAndReadoutPlacement)
{
    EXPECT_DOUBLE_EQ(scrubberKnobX(3, 0, 500, 0, 10), 150);
    EXPECT_DOUBLE_EQ(scrubberKnobX(6, 20, 500, 2, 2.5), 520); // beyond the window: right end
    EXPECT_DOUBLE_EQ(scrubberKnobX(1, 20, 500, 2, 2.5), 20);  // before it: left end
    EXPECT_DOUBLE_EQ(scrubberKnobX(5, 20, 500, 2, 0), 20);    // zero window: left end
    EXPECT_DOUBLE_EQ(scrubberKnobX(kNaN, 20, 500, 0, 10), 20);

    EXPECT_DOUBLE_EQ(scrubberReadoutX(100, 500), 111);
    EXPECT_DOUBLE_EQ(scrubberReadoutX(400, 500), 299); // closer than 101 to the end: left of it
    EXPECT_DOUBLE_EQ(scrubberReadoutX(60, 150), 0);    // and never before the left edge
}

TEST(RulerTicks, StepsAndLists)
{
    struct Case {
        double start, visible, width, step;
        std::vector<std::int64_t> first; // leading ticks
        std::size_t count;
    } cases[] = {
        {0, 10, 600, 1, {0, 1, 2}, 11},   {0, 60, 600, 5, {0, 5, 10}, 13},      {0, 1200, 300, 300, {0, 300}, 5},
        {0, 3600, 100, 600, {0, 600}, 7}, {2.3, 5, 500, 1, {3, 4, 5, 6, 7}, 5}, {0.2, 0.7, 500, 1, {}, 0},
    };
    for (const Case& c : cases) {
        const RulerTicks t = rulerTicks(c.start, c.visible, c.width);
        EXPECT_EQ(t.step, c.step) << c.visible;
        ASSERT_EQ(t.seconds.size(), c.count) << c.visible;
        for (std::size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(t.seconds[i], c.first[i]) << c.visible;
    }
}

TEST(RulerTicks, HugeAndBrokenWindowsStayBounded)
{
    const RulerTicks huge = rulerTicks(0, 1e9, 600);
    EXPECT_LE(huge.seconds.size(), 601u);
    EXPECT_GE(huge.step, 600);
    EXPECT_EQ(std::fmod(huge.step, 600), 0);
    for (double bad : {kNaN, kInf, 1e300})
        EXPECT_TRUE(rulerTicks(bad, 10, 600).seconds.empty()) << bad;
    EXPECT_TRUE(rulerTicks(0, kInf, 600).seconds.empty());
    EXPECT_LE(rulerTicks(0, 1e12, 0).seconds.size(), 2u);
}

// The second labels' figures end inside the 16-point ruler in the ruler's own font and in taller
// ones; a font short enough keeps its line 4 points down.
TEST(RulerTicks, LabelsEndInsideTheRuler)
{
    for (double size : {9.0, 11.0, 12.0}) {
        const QFontMetricsF fm(timelineCaptionFont(size));
        const double baseline = rulerLabelBaseline(fm.ascent(), 16);
        const QRectF ink = fm.tightBoundingRect(QStringLiteral("0123456789s")).translated(0, baseline);
        EXPECT_LE(ink.bottom(), 16) << size;
        EXPECT_GT(ink.top(), 0) << size;
    }
    EXPECT_DOUBLE_EQ(rulerLabelBaseline(9, 16), 13);
}

TEST(Zoom, QuarterWindowAroundThePlayhead)
{
    struct Case {
        double playhead, start;
    } cases[] = {{1, 0}, {5, 3.75}, {9, 7.5}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(zoomInStart(c.playhead, 10), c.start) << c.playhead;
    EXPECT_FALSE(activeViewport(false, 3, 10));
    // A start left beyond a shortened scene is clamped on every read.
    EXPECT_EQ(activeViewport(true, 9, 10), (TimelineViewport{7.5, 2.5}));
    EXPECT_EQ(activeViewport(true, 1, 0), (TimelineViewport{0, 0}));
}

TEST(Zoom, WheelPans)
{
    struct Case {
        bool zoomed, hover;
        double start, duration, dx, dy;
        bool shift, consumed;
        double result;
    } cases[] = {
        {true, true, 5, 30, 10, 0, false, true, 4.8},    {true, true, 5, 30, -10, 0, false, true, 5.2},
        {true, true, 0, 30, 10, 0, false, true, 0},      // held at 0, still swallowed
        {true, true, 5, 30, 0.005, 10, true, true, 4.8}, // Shift: the vertical delta
        {true, true, 5, 30, 0.005, 10, false, false, 0}, {false, true, 5, 30, 10, 0, false, false, 0},
        {true, false, 5, 30, 10, 0, false, false, 0},    {true, true, 0, 0, 10, 0, false, false, 0}, // no room to move
    };
    for (const Case& c : cases) {
        const WheelPan pan = wheelPan(c.zoomed, c.hover, c.start, c.duration, c.dx, c.dy, c.shift);
        EXPECT_EQ(pan.consumed, c.consumed) << c.dx << " " << c.dy;
        if (c.consumed) {
            EXPECT_NEAR(pan.start, c.result, 1e-12);
        }
    }
    EXPECT_DOUBLE_EQ(wheelPoints(0, 120), 15);
    EXPECT_DOUBLE_EQ(wheelPoints(-3, 120), -3);
}

namespace {
Layer layerWith(LayerKind kind, std::vector<double> spanStarts, std::vector<double> kfs, std::vector<double> pulses)
{
    Layer l;
    l.kind = kind;
    for (double s : spanStarts)
        l.spans.push_back(TimeSpan(s, s + 1));
    for (double k : kfs) {
        Keyframe kf;
        kf.time = k;
        l.keyframes.push_back(kf);
    }
    for (double p : pulses)
        l.pulses.push_back(Pulse(p));
    l.videoClip = VideoClip(0.5, 2.5);
    return l;
}
} // namespace

TEST(Minimap, MarksFollowTheSelection)
{
    Layer group = layerWith(LayerKind::group, {0}, {1}, {});
    group.children.push_back(layerWith(LayerKind::video, {2}, {3}, {4}));
    group.children.push_back(layerWith(LayerKind::rectangle, {5}, {6}, {7}));
    const std::vector<Layer> layers{group, layerWith(LayerKind::video, {8}, {}, {})};

    const MinimapMarks all = collectMinimapMarks(layers, {});
    EXPECT_EQ(all.spans.size(), 4u);
    EXPECT_EQ(all.clips.size(), 2u); // video layers only, whatever the others' clips hold
    EXPECT_EQ(all.keyframes, (std::vector<double>{1, 3, 6}));
    EXPECT_EQ(all.pulses, (std::vector<double>{4, 7}));

    const MinimapMarks child = collectMinimapMarks(layers, {layers[0].children[1].id});
    EXPECT_EQ(child.keyframes, (std::vector<double>{6}));
    const MinimapMarks groupOnly = collectMinimapMarks(layers, {layers[0].id});
    EXPECT_EQ(groupOnly.keyframes, (std::vector<double>{1}));
    EXPECT_TRUE(groupOnly.clips.empty());
}

TEST(Minimap, PressAndDragMoveTheWindow)
{
    const MinimapGeometry g(400, 20, 5); // 20 points per second
    EXPECT_DOUBLE_EQ(g.x(10), 200);
    EXPECT_DOUBLE_EQ(g.windowWidth(), 100);
    EXPECT_DOUBLE_EQ(g.startAfterPress(0, 8), 0);
    EXPECT_DOUBLE_EQ(g.startAfterPress(400, 0), 15);
    EXPECT_DOUBLE_EQ(g.startAfterPress(200, 8), 8); // inside the window
    EXPECT_DOUBLE_EQ(g.startAfterPress(160, 8), 8); // on its left edge
    EXPECT_DOUBLE_EQ(g.startAfterPress(260, 8), 8); // on its right edge
    EXPECT_DOUBLE_EQ(g.startAfterPress(300, 0), 12.5);
    EXPECT_DOUBLE_EQ(g.startAfterDrag(8, 40), 10);
    EXPECT_DOUBLE_EQ(g.startAfterDrag(8, 4000), 15); // past the end stops at D − V
    EXPECT_DOUBLE_EQ(g.startAfterDrag(8, -4000), 0);

    const MinimapGeometry whole(400, 10, 20); // window as long as the scene
    EXPECT_DOUBLE_EQ(whole.startAfterPress(300, 0), 0);
    EXPECT_DOUBLE_EQ(whole.windowWidth(), 400);
    const MinimapGeometry empty(400, 0, 0);
    EXPECT_DOUBLE_EQ(empty.visible, 0.001);
    EXPECT_DOUBLE_EQ(empty.startAfterPress(300, 0), 0);
    EXPECT_DOUBLE_EQ(empty.windowWidth(), 400);
    const MinimapGeometry tiny(0.5, 20, 5);
    EXPECT_DOUBLE_EQ(tiny.startAfterPress(0.5, 0), 7.5); // the press x itself is the fraction
    EXPECT_DOUBLE_EQ(tiny.startAfterDrag(0, 0.5), 10);
    EXPECT_DOUBLE_EQ(MinimapGeometry(1000, 100, 0.1).windowWidth(), 2);
}

TEST(RipplePills, CentresBesideTheSelection)
{
    struct Case {
        double start, end, gap, before, after;
    } cases[] = {
        {2, 4, 8, 83, 217},   {9, 10, 8, 411, 433},
        {0, 1, 8, 67, 89},    {-5, 20, 8, 482, 482}, // wider than the window: both at W − 18
        {5, 5, 16, 225, 275},                        // a point item: 2 × (gap + 9) apart
    };
    for (const Case& c : cases) {
        const auto centres = ripplePillCentres(TimeRange{c.start, c.end}, 0, 10, 500, c.gap);
        ASSERT_TRUE(centres) << c.start;
        EXPECT_DOUBLE_EQ(centres->before, c.before) << c.start;
        EXPECT_DOUBLE_EQ(centres->after, c.after) << c.start;
    }
    EXPECT_FALSE(ripplePillCentres(std::nullopt, 0, 10, 500));
    EXPECT_FALSE(ripplePillCentres(TimeRange{2, 4}, 0, 0, 500));

    InlineRipplePills pills;
    pills.bounds = TimeRange{2, 4};
    pills.visDur = 10;
    pills.geoWidth = 500;
    EXPECT_EQ(pills.hitTest({83, 9}), InlineRipplePills::Hit::before);
    EXPECT_EQ(pills.hitTest({217, 9}), InlineRipplePills::Hit::after);
    EXPECT_EQ(pills.hitTest({150, 9}), InlineRipplePills::Hit::none);
}

// The pill's fill comes from its state alone, whatever brush and pen the row left on the painter
// (the diamonds of a keyframe row leave the accent brush behind).
TEST(RipplePills, OffAndOnLookFollowTheStateNotThePainter)
{
    const QPalette pal = QGuiApplication::palette();
    for (bool on : {false, true}) {
        for (QColor leftover : {pal.color(QPalette::Highlight), QColor(Qt::red)}) {
            QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::white);
            QPainter p(&img);
            p.setBrush(leftover);
            p.setPen(QPen(leftover, 3));
            InlineRipplePills pills;
            pills.bounds = TimeRange{5, 5};
            pills.visDur = 10;
            pills.geoWidth = 40;
            pills.gap = 0;
            pills.pushBefore = on;
            pills.pushAfter = on;
            const QRectF r(10, 10, kRipplePillSize, kRipplePillSize);
            paintRipplePill(p, r, on, true);
            p.end();
            // Away from the arrow and the outline: the fill.
            const QColor fill = img.pixelColor(25, 12);
            const QColor want = on ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button);
            EXPECT_NEAR(fill.red(), want.red(), 6) << on << " " << leftover.name().toStdString();
            EXPECT_NEAR(fill.green(), want.green(), 6) << on << " " << leftover.name().toStdString();
            EXPECT_NEAR(fill.blue(), want.blue(), 6) << on << " " << leftover.name().toStdString();
        }
    }
}

// Pills sit on their own lane of a block, and take the press before whatever lies beneath.
TEST(RipplePills, PillsSitOnTheirLaneAndTakeThePress)
{
    InlineRipplePills pills;
    pills.bounds = TimeRange{2, 4};
    pills.visDur = 10;
    pills.geoWidth = 500;
    pills.top = 44; // the third lane of a keyframe block
    EXPECT_EQ(pills.pillRect(83), QRectF(74, 44, 18, 18));
    EXPECT_EQ(pills.hitTest({83, 53}), InlineRipplePills::Hit::before);
    EXPECT_EQ(pills.hitTest({217, 53}), InlineRipplePills::Hit::after);
    EXPECT_EQ(pills.hitTest({83, 9}), InlineRipplePills::Hit::none);
}

TEST(RipplePills, SuppressorHidesUntil300msAfterTheLastCall)
{
    RippleHandleSuppressor& s = RippleHandleSuppressor::shared();
    QElapsedTimer clock;
    clock.start();
    s.suppress();
    EXPECT_TRUE(s.hidden());
    QTest::qWait(100);
    s.suppress();
    QTest::qWait(100);
    s.suppress();
    const qint64 lastCall = clock.elapsed();
    QTest::qWait(200);
    if (clock.elapsed() - lastCall < 290) { // unless the machine overslept
        EXPECT_TRUE(s.hidden());
    }
    InlineRipplePills pills;
    pills.bounds = TimeRange{2, 4};
    pills.visDur = 10;
    pills.geoWidth = 500;
    s.suppress();
    EXPECT_EQ(pills.hitTest({83, 9}), InlineRipplePills::Hit::none); // hidden pills take no clicks
    const qint64 lastSuppress = clock.elapsed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.hidden(); }, 1000));
    EXPECT_GE(clock.elapsed() - lastSuppress, 290);
}

namespace {
class BareRow final : public TimelineRow {
public:
    using TimelineRow::TimelineRow;

protected:
    void paintContent(QPainter&, const QSizeF&, const TimeAxis&, const TimelineContext&) override { }
};
} // namespace

TEST(TimelineRow, FrameCells)
{
    const BareRow row(122, 0);
    const QRectF r(0, 40, 700, 18);
    EXPECT_EQ(row.contentRect(r), QRectF(138, 40, 562, 18));
    EXPECT_EQ(row.gutterRect(r), QRectF(0, 40, 122, 18));
    EXPECT_EQ(row.clipRect(r), QRectF(138, 8, 562, 82));
    const BareRow bleeding(122, 40, 18, 6);
    EXPECT_EQ(bleeding.contentRect(r), QRectF(178, 40, 522, 18));
    EXPECT_EQ(bleeding.clipRect(r), QRectF(172, 8, 534, 82));
    // A row outside any panel: empty read-only context, whole scene, no viewport.
    const TimelineContext none;
    EXPECT_TRUE(none.selection().empty());
    none.setSelection({TimelineItemRef::videoClip(Uuid::random())});
    EXPECT_TRUE(none.selection().empty());
    EXPECT_FALSE(none.viewport);
}
