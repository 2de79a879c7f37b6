// The track area with many sections shown: rows are made only where they are seen (painted,
// pressed, asked for), yet the layout is the one that making every row gives; a section scrolled
// to gets its rows and takes presses; rows are kept across rebuilds; a row growing moves the
// sections below. The rows view's search by halves agrees with a walk of the list. The scene
// summary row reads the scene once per document change and draws equal spans as their stack.

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "timeline/EditorTimelineHost.h"
#include "timeline/TimelinePaint.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"
#include "timeline/TimelineTrackArea.h"
#include "timeline/tracks/SceneSummaryRow.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

using namespace knt;

namespace {

// A row that counts the presses it takes.
class CountingRow final : public TimelineRow {
public:
    explicit CountingRow(double height) : TimelineRow(TimelinePanel::kLeftGutter, 0, height) { }
    int presses = 0;

protected:
    void paintContent(QPainter&, const QSizeF&, const TimeAxis&, const TimelineContext&) override { }
    bool pressContent(const TimelineRowEvent&, const TimeAxis&, const TimelineContext&) override
    {
        ++presses;
        return true;
    }
};

// Keyframe rows are 18 points per keyframe (at least one row); the factory tells heights from the
// layer, or (tellsHeights false) leaves the track area to make each row and ask it.
class CountingFactory final : public TimelineRowFactory {
public:
    explicit CountingFactory(TimelinePanel& panel, bool tellsHeights) : m_panel(panel), m_tells(tellsHeights) { }
    int made = 0;

    static double heightOf(SectionRow kind, const Layer& layer)
    {
        return kind == SectionRow::keyframes ? 18.0 * std::max<std::size_t>(1, layer.keyframes.size()) : 18.0;
    }
    std::shared_ptr<TimelineRow> makeLayerRow(SectionRow kind, const Uuid& id, TimelinePanel&) override
    {
        ++made;
        const TweenScene& scene = m_panel.host().edit().document().scenes[0];
        for (const Layer& l : scene.layers)
            if (l.id == id)
                return std::make_shared<CountingRow>(heightOf(kind, l));
        return std::make_shared<CountingRow>(18);
    }
    std::optional<double> layerRowHeight(SectionRow kind, const Layer& layer) override
    {
        return m_tells ? std::optional<double>(heightOf(kind, layer)) : std::nullopt;
    }

private:
    TimelinePanel& m_panel;
    bool m_tells;
};

struct Fixture {
    Fixture(int layerCount, bool tellsHeights) : prefs(std::make_unique<MemoryPreferenceStore>())
    {
        previous = Preferences::setShared(&prefs);
        TweenDocument doc;
        doc.scenes[0].duration = 10;
        doc.scenes[0].fps = 30;
        for (int i = 0; i < layerCount; ++i) {
            Layer l;
            l.name = "Layer " + std::to_string(i);
            l.spans = {TimeSpan(1, 2)};
            if (i % 7 == 6)
                l.keyframes = {Keyframe(AnimatableProperty::x, 1.0, KeyValue::number(0)),
                               Keyframe(AnimatableProperty::x, 2.0, KeyValue::number(5))};
            doc.scenes[0].layers.push_back(std::move(l));
        }
        state = std::make_unique<EditorState>(doc, prefs.store());
        host = std::make_unique<EditorTimelineHost>(*state);
        panel = std::make_unique<TimelinePanel>(*host);
        factory = std::make_shared<CountingFactory>(*panel, tellsHeights);
        panel->setRowFactory(factory);
        panel->resize(1000, 500);
        panel->show();
        exposed = QTest::qWaitForWindowExposed(panel.get());
    }
    ~Fixture()
    {
        panel.reset();
        host.reset();
        state.reset();
        Preferences::setShared(previous);
    }
    void selectAll()
    {
        OrderedSet<Uuid> all;
        for (const Layer& l : layers())
            all.insert(l.id);
        state->setSelectedLayerIDs(all);
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    }
    TimelineRowsView& rows() { return *panel->rowsView(); }
    TimelineTrackArea& tracks() { return *panel->tracks(); }
    const std::vector<Layer>& layers() { return state->document().scenes[0].layers; }
    std::vector<std::pair<double, double>> layout()
    {
        std::vector<std::pair<double, double>> out;
        for (const auto& e : rows().entries())
            out.emplace_back(e.top, e.height);
        return out;
    }

    Preferences prefs;
    Preferences* previous = nullptr;
    bool exposed = false;
    std::unique_ptr<EditorState> state;
    std::unique_ptr<EditorTimelineHost> host;
    std::unique_ptr<TimelinePanel> panel;
    std::shared_ptr<CountingFactory> factory;
};

} // namespace

TEST(LargeTrackArea, RowsAreMadeWhereSeenWithTheLayoutOfEveryRowMade)
{
    constexpr int kLayers = 300;
    Fixture eager(kLayers, false);
    eager.selectAll();
    Fixture f(kLayers, true);
    f.selectAll();
    ASSERT_FALSE(f.tracks().showsAllLayers());

    // Every row placed, every band reported, as when each row is made and asked its height.
    EXPECT_EQ(eager.factory->made, 2 * kLayers);
    EXPECT_EQ(f.layout(), eager.layout());
    auto bandsWithout = [](Fixture& fx) { // the bands' kinds and extents (the fixtures' ids differ)
        std::vector<std::tuple<PerLayerTrackBand::Kind, double, double>> out;
        for (const PerLayerTrackBand& b : fx.tracks().perLayerBands())
            out.emplace_back(b.kind, b.yMin, b.yMax);
        return out;
    };
    EXPECT_EQ(f.tracks().perLayerBands().size(), 2u * kLayers);
    EXPECT_EQ(bandsWithout(f), bandsWithout(eager));
    // Only what the 500-point panel shows is made.
    EXPECT_GT(f.factory->made, 0);
    EXPECT_LT(f.factory->made, 40);
    EXPECT_EQ(f.tracks().madeLayerRowCount(), static_cast<std::size_t>(f.factory->made));

    // Scrolled to the end: the last section's rows are made, painted and take a press.
    QScrollBar* bar = f.panel->trackArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    f.settle();
    f.rows().repaint();
    const Uuid last = f.layers().back().id; // the last array element is shown first: the first
    const Uuid first = f.layers().front().id;
    EXPECT_LT(f.factory->made, 80);
    const auto& entries = f.rows().entries();
    const auto lastRow = std::find_if(entries.rbegin(), entries.rend(), [](const auto& e) { return !e.isTitle(); });
    ASSERT_NE(lastRow, entries.rend());
    ASSERT_TRUE(lastRow->row) << "painted, so made";
    EXPECT_EQ(f.tracks().rowFor(first, SectionRow::keyframes), lastRow->row);
    const QRectF r = f.rows().rowRect(*lastRow);
    QTest::mouseClick(&f.rows(), Qt::LeftButton, {}, QPoint(int(r.center().x()), int(r.center().y())));
    EXPECT_EQ(static_cast<CountingRow*>(lastRow->row.get())->presses, 1);

    // A row asked for far from view is made then, and is the one its entry paints.
    const Uuid middle = f.layers()[kLayers / 2].id;
    const auto asked = f.tracks().rowFor(middle, SectionRow::spans);
    ASSERT_TRUE(asked);
    EXPECT_EQ(f.tracks().rowFor(middle, SectionRow::spans), asked);
    const int madeNow = f.factory->made;

    // Selecting again keeps the rows made; a layer no longer shown loses them.
    f.state->setSelectedLayerIDs({middle, last});
    f.settle();
    EXPECT_EQ(f.tracks().rowFor(middle, SectionRow::spans), asked);
    EXPECT_FALSE(f.tracks().rowFor(first, SectionRow::keyframes));
    f.selectAll();
    EXPECT_EQ(f.tracks().rowFor(middle, SectionRow::spans), asked);
    EXPECT_LE(f.factory->made, madeNow + 40);
    (void)last;
}

TEST(LargeTrackArea, ARowGrowingMovesTheSectionsBelow)
{
    Fixture f(200, true);
    f.selectAll();
    // The frontmost layer's section is first; its keyframe block grows by two rows.
    const Uuid top = f.layers().back().id;
    const auto before = f.tracks().perLayerBands();
    f.state->mutate("Add keyframes", [](TweenDocument& d) {
        Layer& l = d.scenes[0].layers.back();
        l.keyframes = {Keyframe(AnimatableProperty::x, 1.0, KeyValue::number(0)),
                       Keyframe(AnimatableProperty::y, 2.0, KeyValue::number(5)),
                       Keyframe(AnimatableProperty::opacity, 3.0, KeyValue::number(1))};
    });
    f.settle();
    const auto after = f.tracks().perLayerBands();
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(after[1].layerID, top);
    EXPECT_DOUBLE_EQ(after[1].yMax - after[1].yMin, before[1].yMax - before[1].yMin + 36);
    EXPECT_DOUBLE_EQ(after.back().yMin, before.back().yMin + 36);
}

// Titles are read from the document when painted: each names its own section's layer, follows a
// rename, and the list keeps its memory when the shown sections change.
TEST(LargeTrackArea, SectionTitlesNameTheirLayersThroughChanges)
{
    Fixture f(200, true);
    f.selectAll();
    auto titles = [&] {
        std::vector<QString> out;
        for (const auto& e : f.rows().entries())
            if (e.isTitle())
                out.push_back(f.rows().titleText(e));
        return out;
    };
    auto expected = [&](std::size_t shown) { // front to back: the last array element first
        std::vector<QString> out;
        const auto& layers = f.layers();
        for (std::size_t i = 0; i < shown; ++i)
            out.push_back(QString::fromStdString(layers[layers.size() - 1 - i].name));
        return out;
    };
    EXPECT_EQ(titles(), expected(200));
    const auto* storage = f.rows().entries().data();

    f.state->mutate("Rename Layer", [](TweenDocument& d) { d.scenes[0].layers[150].name = "Renamed"; });
    f.settle();
    EXPECT_EQ(titles(), expected(200));
    EXPECT_EQ(titles()[49], QStringLiteral("Renamed"));

    // Fewer sections shown: the titles of the ones left, in the list's memory.
    OrderedSet<Uuid> some;
    for (std::size_t i = 100; i < 200; ++i)
        some.insert(f.layers()[i].id);
    f.state->setSelectedLayerIDs(some);
    f.settle();
    EXPECT_EQ(titles(), expected(100));
    EXPECT_EQ(f.rows().entries().data(), storage);
}

TEST(LargeTrackArea, FindingEntriesByHalvesAgreesWithAWalk)
{
    Fixture f(0, true);
    TimelineRowsView& rows = f.rows();
    auto row = [](double h) { return std::make_shared<CountingRow>(h); };
    // Sorted, with a title, a row of no height and rows touching; then the same list out of order.
    std::vector<TimelineRowsView::Entry> sorted{
        {nullptr, 4, 14}, {row(18), 22, 18}, {row(0), 44, 0}, {row(18), 44, 18}, {row(36), 62, 36}};
    for (bool shuffle : {false, true}) {
        SCOPED_TRACE(shuffle ? "out of order" : "in order");
        std::vector<TimelineRowsView::Entry> list = sorted;
        if (shuffle)
            std::swap(list[1], list[4]);
        rows.setEntries(list);
        for (double y : {0.0, 5.0, 22.0, 39.9, 40.0, 44.0, 61.9, 62.0, 97.9, 98.0, 200.0}) {
            const TimelineRowsView::Entry* walked = nullptr;
            for (const auto& e : rows.entries())
                if (!e.isTitle() && y >= e.top && y < e.top + e.height) {
                    walked = &e;
                    break;
                }
            EXPECT_EQ(rows.entryAt(QPointF(300, y)), walked) << y;
        }
        const auto [from, to] = rows.entriesBetween(40, 63, 0);
        if (!shuffle) {
            EXPECT_EQ(from, 2u);
            EXPECT_EQ(to, 5u);
        } else {
            EXPECT_EQ(from, 0u);
            EXPECT_EQ(to, list.size());
        }
    }
}

// The rows scroll themselves: a list far taller than the tallest widget (16,777,215 points) is
// reached to its last row, which is painted, found and pressed there.
TEST(LargeTrackArea, AListTallerThanAWidgetScrollsToItsLastRow)
{
    Fixture f(0, true);
    ASSERT_TRUE(f.exposed);
    TimelineRowsView& rows = f.rows();
    auto first = std::make_shared<CountingRow>(18);
    auto last = std::make_shared<CountingRow>(18);
    constexpr double kFar = 40'000'000;
    rows.setEntries({{first, 4, 18}, {last, kFar, 18}});
    f.settle();
    QScrollBar* bar = f.panel->trackArea()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_GE(rows.contentHeight(), kFar + 18);
    EXPECT_LE(rows.height(), f.panel->height());

    bar->setValue(bar->maximum());
    f.settle();
    const auto& entries = rows.entries();
    const QRectF r = rows.rowRect(entries[1]);
    ASSERT_TRUE(QRectF(rows.rect()).contains(r)) << r.top() << " in " << rows.height();
    EXPECT_EQ(rows.entryAt(r.center()), &entries[1]);
    rows.repaint();
    EXPECT_EQ(rows.lastPaintedRowCount(), 1);
    QTest::mouseClick(&rows, Qt::LeftButton, {}, r.center().toPoint());
    EXPECT_EQ(last->presses, 1);
    EXPECT_EQ(first->presses, 0);
}

// Scrolled by the wheel, the keyboard or the bar, the rows' sections keep their "+" buttons on
// their titles (only those near the view are made), and a marquee drawn there selects the items
// of the rows under it.
TEST(LargeTrackArea, ScrolledSectionsKeepButtonsAndMarqueeOnTheirRows)
{
    Fixture f(300, true);
    ASSERT_TRUE(f.exposed);
    f.selectAll();
    TimelineRowsView& rows = f.rows();
    QScrollBar* bar = f.panel->trackArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    QWheelEvent wheel(QPointF(300, 100), rows.mapToGlobal(QPointF(300, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&rows, &wheel);
    const int afterWheel = rows.scrollOffset();
    EXPECT_GT(afterWheel, 0);
    QTest::keyClick(f.panel->trackArea(), Qt::Key_PageDown);
    EXPECT_EQ(rows.scrollOffset(), afterWheel + bar->pageStep());

    for (int value : {bar->maximum() / 2, bar->maximum(), bar->maximum() / 3}) {
        bar->setValue(value);
        f.settle();
        SCOPED_TRACE(value);
        std::set<int> titleTops; // in the view's coordinates
        for (const auto& e : rows.entries())
            if (e.isTitle())
                titleTops.insert(int(std::lround(rows.rowRect(e).top())));
        ASSERT_FALSE(f.tracks().addButtons().empty());
        EXPECT_LT(f.tracks().addButtons().size(), 60u);
        for (QToolButton* b : f.tracks().addButtons()) {
            EXPECT_TRUE(titleTops.count(b->y())) << b->y();
            EXPECT_GT(b->y(), -1000);
            EXPECT_LT(b->y(), rows.height() + 1000);
        }
    }

    // A marquee from one title to another a few sections lower, across the spans' times.
    std::vector<double> tops;
    for (const auto& e : rows.entries())
        if (e.isTitle() && rows.rowRect(e).top() > 10 && rows.rowRect(e).bottom() < rows.height() - 10)
            tops.push_back(rows.rowRect(e).center().y());
    ASSERT_GE(tops.size(), 3u);
    const TimeAxis axis = f.panel->axis().shifted(rows.mapTo(f.panel.get(), QPoint()).x());
    const QPoint from(int(axis.x(0.5)), int(tops.front()));
    const QPoint to(int(axis.x(2.5)), int(tops[2]));
    QTest::mousePress(&rows, Qt::LeftButton, {}, from);
    QTest::mouseMove(&rows, to);
    QTest::mouseRelease(&rows, Qt::LeftButton, {}, to);

    std::set<Uuid> expected; // the layers whose spans band lies between the two titles
    const int offset = rows.scrollOffset();
    for (const PerLayerTrackBand& b : f.tracks().perLayerBands())
        if (b.kind == PerLayerTrackBand::Kind::spans && b.yMin > from.y() + offset && b.yMax < to.y() + offset)
            expected.insert(b.layerID);
    std::set<Uuid> selected;
    for (const TimelineItemRef& ref : f.state->timelineSelection())
        if (ref.kind == TimelineItemRef::Kind::span)
            selected.insert(ref.layerID);
    EXPECT_EQ(expected.size(), 2u);
    EXPECT_EQ(selected, expected);
}

TEST(LargeTrackArea, SceneSummaryReadsTheSceneOncePerChangeAndStacksEqualSpans)
{
    Fixture f(3, true); // three layers, each with a span from 1 s to 2 s
    SceneSummaryRow summary(f.panel.get());
    const TimelineContext ctx = f.panel->context();
    QImage image(800, 40, QImage::Format_ARGB32_Premultiplied);
    const QRectF rect(0, 10, 800, SceneSummaryRow::kRowHeight);
    auto paint = [&](SceneSummaryRow& row) {
        image.fill(Qt::white);
        QPainter p(&image);
        row.paint(p, rect, ctx);
    };
    paint(summary);
    f.state->setPlayhead(3);
    paint(summary);
    EXPECT_EQ(summary.foldCount(), 1u);
    f.state->mutate("Move", [](TweenDocument& d) { d.scenes[0].layers[0].spans[0].start = 0.5; });
    paint(summary);
    EXPECT_EQ(summary.foldCount(), 2u);
    f.state->undoStack().undo();

    // The three equal bars look as three bars drawn over each other do: one bar painted by the
    // row, two more over it by hand.
    paint(summary);
    const QImage stacked = image.copy();
    f.state->mutate("Remove", [](TweenDocument& d) {
        d.scenes[0].layers[1].spans.clear();
        d.scenes[0].layers[2].spans.clear();
    });
    paint(summary);
    {
        const QRectF content = summary.contentRect(rect);
        const TimeAxis axis = summary.contentAxis(rect, ctx);
        const double W = content.width(), h = SceneSummaryRow::kRowHeight;
        auto f01 = [&](double t) { return (t - axis.windowStart) / axis.visibleDuration; };
        QColor acc = timelinePalette().color(QPalette::Highlight);
        acc.setAlphaF(0.45f);
        QPainter p(&image);
        p.translate(content.topLeft());
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(f01(1) * W, 3, (f01(2) - f01(1)) * W, h - 6), 1.5, 1.5);
        p.fillPath(bar, acc);
        p.fillPath(bar, acc);
    }
    int worst = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = stacked.pixel(x, y), b = image.pixel(x, y);
            const int d =
                std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            if (d > 2 && worst <= 2)
                ADD_FAILURE() << "first difference at " << x << "," << y;
            worst = std::max(worst, d);
        }
    EXPECT_LE(worst, 2);
    const QRectF content = summary.contentRect(rect);
    const TimeAxis axis = summary.contentAxis(rect, ctx);
    const double mid = (1.5 - axis.windowStart) / axis.visibleDuration * content.width();
    EXPECT_NE(stacked.pixel(int(content.left() + mid), int(content.top() + 7)), qRgb(255, 255, 255))
        << "a bar is drawn";
}
