// The track area offscreen: sections, background clicks, the marquee across sections, bands,
// rows kept per layer and the select-at-playhead button.

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "timeline/EditorTimelineHost.h"
#include "timeline/PlayheadDragState.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"
#include "timeline/TimelineTrackArea.h"
#include "timeline/TimelineWidgets.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

using namespace knt;

namespace {

// Builds a one-scene document of 10 s at 30 fps from the given layers, shows it in a 1000 by 600
// timeline panel, and routes shared preferences to an in-memory store for the fixture's lifetime.
struct Fixture {
    // Shared preferences are swapped in before anything reads them, and the previous pointer is
    // kept for the destructor; state, host and panel are then built in that order because each
    // takes the one before it by reference.
    explicit Fixture(std::vector<Layer> layers) : prefs(std::make_unique<MemoryPreferenceStore>())
    {
        previous = Preferences::setShared(&prefs);
        TweenDocument doc;
        doc.scenes[0].duration = 10;
        doc.scenes[0].fps = 30;
        doc.scenes[0].layers = std::move(layers);
        state = std::make_unique<EditorState>(doc, prefs.store());
        host = std::make_unique<EditorTimelineHost>(*state);
        panel = std::make_unique<TimelinePanel>(*host);
        panel->resize(1000, 600);
        panel->show();
        // The exposure result is kept rather than asserted, so the construction goes on even where
        // no window gets exposed.
        exposed = QTest::qWaitForWindowExposed(panel.get());
    }
    // The destructor body runs before any member is destroyed, so the explicit resets take down
    // panel, host and state, each before what it refers to, while the memory preferences still
    // exist; only then is the earlier shared instance put back.
    ~Fixture()
    {
        panel.reset();
        host.reset();
        state.reset();
        Preferences::setShared(previous);
    }
    TimelineRowsView& rows() { return *panel->rowsView(); }
    TimelineTrackArea& tracks() { return *panel->tracks(); }
    const std::vector<Layer>& layers() { return state->document().scenes[0].layers; }
    // x of time t in the rows view.
    int xAt(double t) { return qRound(panel->axis().x(t)) - rows().mapTo(panel.get(), QPoint()).x(); }
    // Press, a move to the midpoint, a move to the end, then release, all with the same modifiers,
    // so the view receives motion before the release just as in a real drag.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(&rows(), Qt::LeftButton, mods, from);
        QTest::mouseMove(&rows(), (from + to) / 2);
        QTest::mouseMove(&rows(), to);
        QTest::mouseRelease(&rows(), Qt::LeftButton, mods, to);
    }

    // Owns the memory store behind the fixture; it is declared first, so it is built before and
    // destroyed after the editor objects that use it.
    Preferences prefs;
    Preferences* previous = nullptr;
    bool exposed = false;
    std::unique_ptr<EditorState> state;
    std::unique_ptr<EditorTimelineHost> host;
    std::unique_ptr<TimelinePanel> panel;
};

// Named layer for the panel tests, a rectangle unless another kind is given.
Layer layer(const char* name, LayerKind kind = LayerKind::rectangle)
{
    Layer l;
    l.name = name;
    l.kind = kind;
    return l;
}

} // namespace

// With no layers the area is in all-layers mode: one "ALL LAYERS" title entry followed by four row
// entries.
TEST(TrackAreaView, EmptySceneShowsAllLayersAndClicksClearWhateverTheModifiers)
{
    Fixture f({});
    ASSERT_TRUE(f.tracks().showsAllLayers());
    const auto& entries = f.rows().entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(f.rows().titleText(entries[0]), QStringLiteral("ALL LAYERS"));
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_TRUE(entries[i].row);

    const Uuid someLayer = Uuid::random();
    // The selected clip belongs to an id that is not in the document; the background click clears
    // the selection anyway, even with Shift held.
    f.state->setTimelineSelection({TimelineItemRef::videoClip(someLayer)});
    QTest::mouseClick(&f.rows(), Qt::LeftButton, Qt::ShiftModifier, QPoint(500, 300));
    EXPECT_TRUE(f.state->timelineSelection().empty());
}

TEST(TrackAreaView, PerLayerSectionsKeepRowsAndReportBands)
{
    Layer a = layer("A", LayerKind::video);
    a.videoClip = VideoClip(1, 3);
    Layer b = layer("B");
    b.pulses = {Pulse(2), Pulse(6)};
    b.spans = {TimeSpan(4, 5)};
    // Layers are listed back to front, so A, last in the list, is the front-most and gets the
    // first section.
    Fixture f({b, a}); // back to front: A is shown first
    const Uuid aId = f.layers()[1].id, bId = f.layers()[0].id;

    f.state->setSelectedLayerIDs({aId});
    ASSERT_FALSE(f.tracks().showsAllLayers());
    // The row handle for A's spans is kept, so the next check can tell whether widening the
    // selection rebuilt the first section.
    const auto aSpans = f.tracks().rowFor(aId, SectionRow::spans);
    ASSERT_TRUE(aSpans);
    f.state->setSelectedLayerIDs({aId, bId});
    EXPECT_EQ(f.tracks().rowFor(aId, SectionRow::spans), aSpans); // the first section's rows stay

    using K = PerLayerTrackBand::Kind;
    const auto& bands = f.tracks().perLayerBands();
    // A, a video layer with no pulses, gets video, spans and keyframes bands; B gets a pulses band
    // because it has pulses; the bands follow section order and, within each section, row order.
    const std::vector<std::pair<Uuid, K>> expected{{aId, K::video}, {aId, K::spans},  {aId, K::keyframes},
                                                   {bId, K::spans}, {bId, K::pulses}, {bId, K::keyframes}};
    ASSERT_EQ(bands.size(), expected.size());
    for (std::size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(std::make_pair(bands[i].layerID, bands[i].kind), expected[i]) << i;
        if (i > 0) {
            // Each band starts strictly below the end of the one before, so the bands are stacked
            // downward without overlap.
            EXPECT_GT(bands[i].yMin, bands[i - 1].yMax) << i;
        }
    }

    // Shift-click keeps the selection here; a plain click clears it.
    f.state->setTimelineSelection({TimelineItemRef::videoClip(aId)});
    // In per-layer mode a Shift-click on the background keeps the selection, unlike the all-layers
    // case above.
    QTest::mouseClick(&f.rows(), Qt::LeftButton, Qt::ShiftModifier, QPoint(500, 500));
    EXPECT_EQ(f.state->timelineSelection().size(), 1u);
    QTest::mouseClick(&f.rows(), Qt::LeftButton, {}, QPoint(500, 500));
    EXPECT_TRUE(f.state->timelineSelection().empty());

    // A marquee across both sections from 1.5 s to 4.5 s: A's clip, B's pulse at 2 and span.
    const double top = bands.front().yMin - 2, bottom = bands.back().yMax + 2;
    // From 1.5 to 4.5 s this covers A's clip (1–3 s), B's span (4–5 s) and B's pulse at 2 s, but
    // not the pulse at 6 s.
    f.drag(QPoint(f.xAt(1.5), int(top)), QPoint(f.xAt(4.5), int(bottom)));
    const Layer& bl = f.layers()[0];
    // Hits come in section order, A before B, and within B the spans row before the pulses row.
    EXPECT_EQ(f.state->timelineSelection().items(),
              (std::vector<TimelineItemRef>{TimelineItemRef::videoClip(aId), TimelineItemRef::span(bId, bl.spans[0].id),
                                            TimelineItemRef::pulse(bId, bl.pulses[0].id)}));
    // Shift adds the pulse at 6 s, over B's pulses row only.
    const PerLayerTrackBand bPulses = bands[4];
    // Inset 4 points inside the band and spanning only 5.8–6.2 s, so just the pulse at 6 s is hit;
    // Shift adds it to the three items already selected.
    f.drag(QPoint(f.xAt(5.8), int(bPulses.yMin + 4)), QPoint(f.xAt(6.2), int(bPulses.yMax - 4)), Qt::ShiftModifier);
    EXPECT_EQ(f.state->timelineSelection().size(), 4u);
    EXPECT_TRUE(f.state->timelineSelection().contains(TimelineItemRef::pulse(bId, bl.pulses[1].id)));
}

// The sections are read again for whatever they show: the selection, the pins, the zoom and every
// document change; a timeline selection change alone leaves the list as it is.
TEST(TrackAreaView, SectionsFollowSelectionPinsZoomAndEdits)
{
    Fixture f({layer("A"), layer("B")});
    const Uuid aId = f.layers()[0].id, bId = f.layers()[1].id;
    // Lists, for A then B, which of the spans, pulses and keyframes rows the area currently has.
    auto shown = [&] {
        std::vector<std::pair<Uuid, SectionRow>> out;
        for (const Uuid& id : {aId, bId})
            for (SectionRow kind : {SectionRow::spans, SectionRow::pulses, SectionRow::keyframes})
                if (f.tracks().rowFor(id, kind))
                    out.emplace_back(id, kind);
        return out;
    };
    using Rows = std::vector<std::pair<Uuid, SectionRow>>;
    f.state->setSelectedLayerIDs({bId});
    EXPECT_EQ(shown(), (Rows{{bId, SectionRow::spans}, {bId, SectionRow::keyframes}}));
    // Count taken unzoomed, when the scene summary row is present.
    const std::size_t withSummary = f.rows().entries().size();

    // Zooming in removes exactly one entry, the scene summary.
    f.panel->toggleZoom(); // zoomed in: no scene summary row
    EXPECT_EQ(f.rows().entries().size(), withSummary - 1);
    f.panel->toggleZoom();
    EXPECT_EQ(f.rows().entries().size(), withSummary);

    // The entries' storage address is kept to show that a timeline selection change alone does not
    // rebuild the list.
    const auto* storage = f.rows().entries().data();
    f.state->setTimelineSelection({TimelineItemRef::pulse(bId, Uuid::random())});
    EXPECT_EQ(f.rows().entries().data(), storage);
    EXPECT_EQ(f.rows().entries().size(), withSummary);

    // Pinning A adds its section although only B is selected, and A's section comes before B's.
    f.state->setTimelinePinnedLayerIDs({aId});
    EXPECT_EQ(shown(),
              (Rows{{aId, SectionRow::spans},
                    {aId, SectionRow::keyframes},
                    {bId, SectionRow::spans},
                    {bId, SectionRow::keyframes}}));
    f.state->setTimelinePinnedLayerIDs({});

    // An edit that changes no selection: B's first pulse brings its row, a layer put in front of
    // B moves it in the tree under its rows, the undo takes the pulse away again.
    f.state->mutate("Add Pulse", [&](TweenDocument& doc) { doc.scenes[0].layers[1].pulses = {Pulse(1)}; });
    EXPECT_EQ(shown(), (Rows{{bId, SectionRow::spans}, {bId, SectionRow::pulses}, {bId, SectionRow::keyframes}}));
    // Inserting C at index 0 moves B to index 2; its section is still found by id and keeps all
    // three rows.
    f.state->mutate("Add Layer",
                    [&](TweenDocument& doc) { doc.scenes[0].layers.insert(doc.scenes[0].layers.begin(), layer("C")); });
    EXPECT_EQ(shown(), (Rows{{bId, SectionRow::spans}, {bId, SectionRow::pulses}, {bId, SectionRow::keyframes}}));
    // Two undos: the first removes C, the second removes B's pulse and with it the pulses row.
    f.state->undoStack().undo();
    f.state->undoStack().undo();
    EXPECT_EQ(shown(), (Rows{{bId, SectionRow::spans}, {bId, SectionRow::keyframes}}));
}

// A section's header shows the layer's name as the document has it after every change, through a
// step, its undo and a live write, with the rows and the "+" kept.
TEST(TrackAreaView, HeaderFollowsARename)
{
    Fixture f({layer("Arrow", LayerKind::line)});
    const Uuid id = f.layers()[0].id;
    f.state->setSelectedLayerIDs({id});
    const auto spans = f.tracks().rowFor(id, SectionRow::spans);
    // Text of the first title entry, or an empty string when there is none.
    auto header = [&] {
        for (const auto& e : f.rows().entries())
            if (e.isTitle())
                return f.rows().titleText(e);
        return QString();
    };
    ASSERT_EQ(header(), QStringLiteral("Arrow"));
    f.state->mutate("Rename Layer", [&](TweenDocument& doc) { doc.scenes[0].layers[0].name = "Mouse"; });
    EXPECT_EQ(header(), QStringLiteral("Mouse"));
    // The rename leaves the section's spans row handle unchanged and the "+" button count at one.
    EXPECT_EQ(f.tracks().rowFor(id, SectionRow::spans), spans);
    EXPECT_EQ(f.tracks().addButtons().size(), 1u);
    f.state->undoStack().undo();
    EXPECT_EQ(header(), QStringLiteral("Arrow"));
    // A live write records no undo step, yet the header still follows it.
    f.state->liveWrite([&](TweenDocument& doc) { doc.scenes[0].layers[0].name = "Pointer"; });
    EXPECT_EQ(header(), QStringLiteral("Pointer"));
}

// Three points of movement leave no marquee, ten points start one, and the release ends it.
TEST(TrackAreaView, ShortDragIsAClickNotAMarquee)
{
    Layer a = layer("A");
    a.spans = {TimeSpan(0, 10)};
    Fixture f({a});
    // Inside the span that covers the whole scene, so the press lands on an item row.
    const QPoint at(f.xAt(5), 300);
    QTest::mousePress(&f.rows(), Qt::LeftButton, {}, at);
    QTest::mouseMove(&f.rows(), at + QPoint(3, 0));
    EXPECT_FALSE(f.tracks().marqueeRect());
    QTest::mouseMove(&f.rows(), at + QPoint(10, 0));
    EXPECT_TRUE(f.tracks().marqueeRect());
    QTest::mouseRelease(&f.rows(), Qt::LeftButton, {}, at + QPoint(10, 0));
    EXPECT_FALSE(f.tracks().marqueeRect());
}

TEST(TrackAreaView, ScopeButtonSelectsAtThePlayheadAndHidesWhileScrubbing)
{
    Layer a = layer("A");
    a.spans = {TimeSpan(1, 3)};
    a.pulses = {Pulse(2)};
    // At the 2 s playhead both the 1–3 s span and the pulse at 2 s qualify, hence two selected
    // items.
    Fixture f({a});
    f.state->setPlayhead(2);
    QToolButton* scope = f.tracks().selectAtPlayheadButton();
    ASSERT_TRUE(scope->isVisible());
    QTest::mouseClick(scope, Qt::LeftButton);
    EXPECT_EQ(f.state->timelineSelection().size(), 2u);

    PlayheadScrubber* scrubber = f.panel->scrubber();
    // Pressing the scrubber starts a scrub, which hides the select-at-playhead button until
    // release.
    QTest::mousePress(scrubber, Qt::LeftButton, {}, QPoint(scrubber->width() / 2, 10));
    EXPECT_FALSE(scope->isVisible());
    QTest::mouseRelease(scrubber, Qt::LeftButton, {}, QPoint(scrubber->width() / 2, 10));
    EXPECT_TRUE(scope->isVisible());
}

TEST(TrackAreaView, MarqueeAutoScrollsOnlyWhileZoomedAndStopsOnRelease)
{
    Layer a = layer("A");
    a.spans = {TimeSpan(0, 10)};
    Fixture f({a});
    f.state->setPlayhead(5);
    f.panel->toggleZoom();
    const double start = f.panel->viewportStart();
    const int left = f.xAt(f.panel->viewportStart());
    // The press is 200 points inside the zoomed window's left edge and the drag then ends 18
    // points inside it, in the left auto-scroll zone.
    QTest::mousePress(&f.rows(), Qt::LeftButton, {}, QPoint(left + 200, 300));
    QTest::mouseMove(&f.rows(), QPoint(left + 100, 300));
    QTest::mouseMove(&f.rows(), QPoint(left + 18, 300));
    EXPECT_TRUE(f.tracks().autoScrolling());
    // Waits up to one second for the window start to move more than 0.05 s to the left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.panel->viewportStart() < start - 0.05; }, 1000));
    QTest::mouseRelease(&f.rows(), Qt::LeftButton, {}, QPoint(left + 18, 300));
    EXPECT_FALSE(f.tracks().autoScrolling());

    // At the scene's end the right zone keeps the window at three quarters of the duration.
    f.panel->setViewportStart(10);
    ASSERT_DOUBLE_EQ(f.panel->viewportStart(), 7.5);
    const int right = f.xAt(10);
    QTest::mousePress(&f.rows(), Qt::LeftButton, {}, QPoint(right - 200, 300));
    QTest::mouseMove(&f.rows(), QPoint(right - 100, 300));
    QTest::mouseMove(&f.rows(), QPoint(right - 5, 300));
    EXPECT_TRUE(f.tracks().autoScrolling());
    // After 150 ms in the right zone auto-scrolling is still active, but the start stays clamped
    // at 7.5.
    QTest::qWait(150);
    EXPECT_DOUBLE_EQ(f.panel->viewportStart(), 7.5);
    QTest::mouseRelease(&f.rows(), Qt::LeftButton, {}, QPoint(right - 5, 300));
}
