// Timeline panel speed, offscreen, 1600 × 420: 100 layers × (3 spans, 2 pulses, 12 keyframes).
// Rows stand in for the track rows: the all-layers section's four aggregate rows, and with 100
// layers pinned one section of three rows per layer in the scrolled track area. Reported: median
// and 95th percentile of a full repaint, a 60 Hz playhead tick, a scrub event and a wheel pan
// (each including the repaint it causes). Run on one core: taskset -c 0 ./timeline_bench

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "timeline/EditorTimelineHost.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"
#include "timeline/TimelineTrackArea.h"
#include "timeline/TimelineWidgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

using namespace knt;

namespace {

// Layer i is offset by (i % 10) × 0.7 s, so only ten distinct timings exist across the 100 layers.
// For example, layer 13 gets o = 2.1, spans 2.1–6.1, 10.1–14.1 and 18.1–24.1, pulses at 4.1 and
// 16.1, and keyframes every 2.1 s from 2.1 to 25.2.
TweenScene benchScene()
{
    TweenScene scene;
    scene.duration = 30;
    scene.fps = 60;
    for (int i = 0; i < 100; ++i) {
        Layer l;
        l.name = "Layer " + std::to_string(i);
        const double o = (i % 10) * 0.7;
        l.spans = {TimeSpan(o, o + 4), TimeSpan(o + 8, o + 12), TimeSpan(o + 16, o + 22)};
        l.pulses = {Pulse(o + 2), Pulse(o + 14)};
        for (int k = 0; k < 12; ++k) {
            Keyframe kf;
            kf.time = o + k * 2.1;
            l.keyframes.push_back(kf);
        }
        scene.layers.push_back(std::move(l));
    }
    return scene;
}

// Paints the items of some layers on one lane through the row's axis, as a track row does.
class ItemsRow final : public TimelineRow {
public:
    // Selects which kind of item the row gathers from each listed layer.
    enum class What { spans, pulses, keyframes };
    // The layers vector holds indices into the active scene's layers. An empty list paints only
    // the row's background band.
    ItemsRow(QString title, What what, std::vector<std::size_t> layers)
        : TimelineRow(TimelinePanel::kLeftGutter), m_title(std::move(title)), m_what(what), m_layers(std::move(layers))
    { }
    QString title() const override { return m_title; }

protected:
    // Gathers the chosen items of the listed layers into sorted sets, then paints them at the axis
    // x of their times. Spans become translucent bars; pulses become circles and keyframes become
    // diamonds. Items lying wholly outside the row are skipped.
    void paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx) override
    {
        const TweenDocument& doc = ctx.edit->document();
        const TweenScene& scene = doc.scenes[doc.clampedActiveIndex()];
        p.fillRect(QRectF(0, 2, size.width(), size.height() - 4), QColor(0, 0, 0, 14));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // As the aggregate rows do, items sharing their times across layers collapse into one.
        std::set<std::pair<double, double>> bars;
        std::set<double> marks;
        for (std::size_t i : m_layers) {
            const Layer& l = scene.layers[i];
            switch (m_what) {
            case What::spans:
                for (const TimeSpan& s : l.spans)
                    bars.insert({s.start, s.end});
                break;
            case What::pulses:
                for (const Pulse& pu : l.pulses)
                    marks.insert(pu.time);
                break;
            case What::keyframes:
                for (const Keyframe& k : l.keyframes)
                    marks.insert(k.time);
                break;
            }
        }
        // Because the sets are ordered, bars and marks are painted in time order. The ten shared
        // timings from benchScene reduce the all-layers rows to at most ten bars per span.
        for (const auto& [start, end] : bars) {
            const double x0 = axis.x(start), x1 = axis.x(end);
            // Only bars lying entirely left of 0 or right of the width are skipped. A partly
            // visible bar is filled whole, from x0 to x1.
            if (x1 < 0 || x0 > size.width())
                continue;
            p.fillRect(QRectF(x0, 3, x1 - x0, size.height() - 6), QColor(60, 130, 220, 90));
        }
        // The brush is set once for all marks: blue for pulses, orange for keyframes.
        p.setBrush(m_what == What::pulses ? QColor(60, 130, 220) : QColor(240, 170, 40));
        for (double t : marks) {
            const double x = axis.x(t);
            // The 8 px slack beyond the 5 px mark radius keeps marks whose centre lies just
            // outside the row, so their visible part is still drawn.
            if (x < -8 || x > size.width() + 8)
                continue;
            const QPointF c(x, size.height() / 2);
            if (m_what == What::pulses) {
                p.drawEllipse(c, 5, 5);
            } else {
                // The corners of a 10 px diamond around the centre, clockwise from the top.
                const QPointF diamond[4] = {c + QPointF(0, -5), c + QPointF(5, 0), c + QPointF(0, 5),
                                            c + QPointF(-5, 0)};
                p.drawPolygon(diamond, 4);
            }
        }
    }

private:
    QString m_title;
    What m_what;
    std::vector<std::size_t> m_layers;
};

// The track rows of the benchmark: items painted through the row's axis.
class BenchRowFactory final : public TimelineRowFactory {
public:
    // The spans, keyframes and pulses rows each cover all 100 layer indices, a count that matches
    // benchScene. The video row gets an empty list and so paints only its band.
    std::shared_ptr<TimelineRow> makeAllLayersRow(AllLayersRow kind, TimelinePanel&) override
    {
        std::vector<std::size_t> all(100);
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        switch (kind) {
        case AllLayersRow::spans:
            return std::make_shared<ItemsRow>(QStringLiteral("Visibility"), ItemsRow::What::spans, all);
        case AllLayersRow::video:
            return std::make_shared<ItemsRow>(QStringLiteral("Video"), ItemsRow::What::spans,
                                              std::vector<std::size_t>{});
        case AllLayersRow::keyframes:
            return std::make_shared<ItemsRow>(QStringLiteral("Keyframes"), ItemsRow::What::keyframes, all);
        case AllLayersRow::pulses:
            return std::make_shared<ItemsRow>(QStringLiteral("Pulses"), ItemsRow::What::pulses, all);
        }
        // Reached only for an AllLayersRow value the switch does not name.
        return nullptr;
    }
    // Finds the layer's position in scene 0 by a linear search on its id. Pinning all 100 layers
    // therefore costs up to 100 comparisons per row built.
    std::shared_ptr<TimelineRow> makeLayerRow(SectionRow kind, const Uuid& layerID, TimelinePanel& panel) override
    {
        const auto& layers = panel.host().edit().document().scenes[0].layers;
        std::size_t index = 0;
        while (index < layers.size() && layers[index].id != layerID)
            ++index;
        // Pulse and keyframe section rows map to their kinds; every other section row kind paints
        // spans.
        const ItemsRow::What what = kind == SectionRow::pulses ? ItemsRow::What::pulses
            : kind == SectionRow::keyframes                    ? ItemsRow::What::keyframes
                                                               : ItemsRow::What::spans;
        return std::make_shared<ItemsRow>(QStringLiteral("Row"), what, std::vector<std::size_t>{index});
    }
};

struct Stats {
    double median, p95;
};

// Times each of the runs steps separately, sorts the samples and returns the middle one and the
// one at 95 % rank. For example, 200 runs give ms[100] and ms[190], and 600 runs give ms[300] and
// ms[570]. The min keeps the p95 index in range for small counts.
Stats measure(int runs, const std::function<void(int)>& step)
{
    std::vector<double> ms;
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        t.start();
        step(i);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

// The ok/OVER verdict is judged on the median only; p95 is printed beside it.
void report(const char* what, Stats s, double goal)
{
    std::printf("%-44s median %6.3f ms   p95 %6.3f ms   goal <= %.0f ms  %s\n", what, s.median, s.p95, goal,
                s.median <= goal ? "ok" : "OVER");
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // prefs is declared before the state and the panel, so it is destroyed after them while it
    // stays the shared instance.
    Preferences prefs(std::make_unique<MemoryPreferenceStore>());
    Preferences::setShared(&prefs);
    TweenDocument doc;
    doc.scenes = {benchScene()};
    EditorState state(doc, prefs.store());
    EditorTimelineHost host(state);
    TimelinePanel panel(host);
    panel.resize(1600, 420);
    // Showing the panel and processing events once lets layout and sizes settle before any timing.
    // The target image is then sized to match the panel.
    panel.show();
    QCoreApplication::processEvents();
    QImage target(panel.size(), QImage::Format_ARGB32_Premultiplied);

    // Each run renders the whole panel into the same offscreen image, so no allocation is timed.
    auto fullRepaint = [&](int) {
        QPainter p(&target);
        panel.render(&p);
    };
    // Measured before a row factory is installed, as the baseline for the frame alone.
    report("full repaint, placeholder rows (frame only)", measure(200, fullRepaint), 4);
    panel.setRowFactory(std::make_shared<BenchRowFactory>());
    // Lets the panel finish rebuilding its rows with the new factory before they are timed.
    QCoreApplication::processEvents();
    report("full repaint, all layers", measure(200, fullRepaint), 4);
    OrderedSet<Uuid> pinned;
    for (const Layer& l : state.document().scenes[0].layers)
        pinned.insert(l.id);
    QElapsedTimer sections;
    sections.start();
    // The timer covers only this call. Any work it leaves to the event loop runs in the
    // processEvents after the printf and is not counted.
    state.setTimelinePinnedLayerIDs(pinned);
    std::printf("%-44s %6.3f ms\n", "building 100 pinned sections", sections.nsecsElapsed() / 1e6);
    QCoreApplication::processEvents();
    report("full repaint, 100 layers pinned", measure(200, fullRepaint), 4);

    // A playhead tick: the state changes, the panel repaints what moved.
    double t = 0;
    report("60 Hz playhead tick",
           measure(600,
                   [&](int) {
                       // Advances by one 60 Hz frame per step and wraps at the scene's 30 s
                       // duration. For example, step 1800 gives t = 30 and a playhead of 0.
                       t += 1.0 / 60;
                       state.setPlayhead(std::fmod(t, 30.0));
                       // Processing events makes the repaints caused by the playhead change part
                       // of the measured step.
                       QCoreApplication::processEvents();
                   }),
           1);

    // A scrub: one mouse move over the held scrubber.
    PlayheadScrubber* scrubber = panel.scrubber();
    // Presses the left button at x = 300 on the scrubber, so that the moves that follow arrive as
    // a drag with the button held.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 8), scrubber->mapToGlobal(QPointF(300, 8)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scrubber, &press);
    report("scrub event",
           measure(600,
                   [&](int i) {
                       // x walks in 7 px steps, kept 20 px from each end. For a 1600 px wide
                       // scrubber, (i × 7) % 1560 + 20 gives 20 at i = 0 and 21 at i = 223.
                       const double x = 20 + (i * 7) % (scrubber->width() - 40);
                       QMouseEvent move(QEvent::MouseMove, QPointF(x, 8), scrubber->mapToGlobal(QPointF(x, 8)),
                                        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                       QCoreApplication::sendEvent(scrubber, &move);
                       QCoreApplication::processEvents();
                   }),
           2);
    // Releases the button at the press point to end the drag before the wheel test.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(300, 8), scrubber->mapToGlobal(QPointF(300, 8)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scrubber, &release);

    // A wheel pan of the zoomed window (repaints ruler, rows and minimap).
    state.setPlayhead(15);
    // With the playhead at mid-scene and the view zoomed, the track area can pan in both
    // directions. Wheel events go to its viewport.
    panel.toggleZoom();
    QCoreApplication::processEvents();
    QWidget* viewport = panel.trackArea()->viewport();
    report("wheel pan (zoomed, 100 layers pinned)",
           measure(400,
                   [&](int i) {
                       // The direction flips every 50 events: steps 0–49 pan by +30 and steps
                       // 50–99 by −30. The view therefore swings back and forth instead of
                       // stopping at an end.
                       const QPoint delta((i / 50) % 2 ? -30 : 30, 0);
                       QWheelEvent wheel(QPointF(400, 100), viewport->mapToGlobal(QPointF(400, 100)), delta, QPoint(),
                                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                       QCoreApplication::sendEvent(viewport, &wheel);
                       QCoreApplication::processEvents();
                   }),
           4);
    return 0;
}
