#include "PaintTestUtil.h"

#include "render/paint/RadiatePulseOverlay.h"

#include <QPainter>

using namespace knt;
using namespace knt::test;

namespace {

Layer radiating(LayerKind kind, double x, double y, double w, double h, std::vector<double> times)
{
    Layer l = rectangleLayer(x, y, w, h, kRed);
    l.kind = kind;
    for (double t : times)
        l.pulses.push_back(Pulse(t, {PulseEffect::radiate}));
    return l;
}

} // namespace

// When a pulse radiates, from where, and with which of several pulses.
TEST(RadiatePulseOverlay, FindsTheRadiatingPulseOfEachLayer)
{
    const std::vector<Layer> layers = {radiating(LayerKind::rectangle, 0, 0, 100, 50, {2.0})};
    struct Case {
        double t;
        std::optional<double> progress;
    };
    for (const Case& c :
         {Case{1.99, std::nullopt}, Case{2.0, 0.0}, Case{2.5, 0.5}, Case{3.0, 1.0}, Case{3.01, std::nullopt}}) {
        const auto hits = RadiatePulseOverlay(layers, c.t, SceneFit{0, 0, 1}).flattened();
        ASSERT_EQ(hits.size(), c.progress ? 1u : 0u) << c.t;
        if (c.progress) {
            EXPECT_NEAR(hits[0].progress, *c.progress, 1e-9) << c.t;
        }
    }

    // Two pulses: the later one radiates once it has begun.
    const std::vector<Layer> two = {radiating(LayerKind::rectangle, 0, 0, 10, 10, {1.0, 1.5})};
    const auto hits = RadiatePulseOverlay(two, 1.6, SceneFit{}).flattened();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].progress, 0.1, 1e-9);

    // A pulse without the radiate effect sends out no rings.
    Layer scaleOnly = radiating(LayerKind::rectangle, 0, 0, 10, 10, {});
    scaleOnly.pulses = {Pulse(1.0, {PulseEffect::scale})};
    EXPECT_TRUE(RadiatePulseOverlay({scaleOnly}, 1.2, SceneFit{}).flattened().empty());
}

TEST(RadiatePulseOverlay, CentresFollowTheKindAndTheFitAndGroupsAreWalked)
{
    Layer cursor = radiating(LayerKind::cursor, 100, 100, 40, 60, {0});
    Layer child = radiating(LayerKind::rectangle, 10, 20, 40, 40, {0});
    Layer group = radiating(LayerKind::group, 300, 300, 1, 1, {0});
    group.children = {child};
    Layer hidden = radiating(LayerKind::ellipse, 0, 0, 20, 20, {0});
    hidden.isHidden = true;
    const std::vector<Layer> layers = {cursor, group, hidden};

    const auto hits = RadiatePulseOverlay(layers, 0.5, SceneFit{0, 0, 1}).flattened();
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].layerID, cursor.id);
    EXPECT_NEAR(hits[0].center.x, 108.8, 1e-9);
    EXPECT_NEAR(hits[0].center.y, 103.6, 1e-9);
    // The group from the centre of its children's bounds, then the child at its stored position,
    // without the group's offset; the hidden layer is not skipped.
    EXPECT_EQ(hits[1].layerID, group.id);
    EXPECT_EQ(hits[2].layerID, child.id);
    EXPECT_NEAR(hits[2].center.x, 30, 1e-9);
    EXPECT_NEAR(hits[2].center.y, 40, 1e-9);
    EXPECT_EQ(hits[3].layerID, hidden.id);

    // Through a fit: origin plus scene point times scale. Each walk names its hits anew.
    const auto fitted = RadiatePulseOverlay(layers, 0.5, SceneFit{10, 20, 0.5}).flattened();
    EXPECT_NEAR(fitted[0].center.x, 10 + 108.8 * 0.5, 1e-9);
    EXPECT_NEAR(fitted[0].center.y, 20 + 103.6 * 0.5, 1e-9);
    EXPECT_NE(fitted[0].id, hits[0].id);
    EXPECT_EQ(fitted[0].color, (ColorRGBA{1, 0, 0, 1})) << "the layer's own colour";
}

TEST(RadiatePulseOverlay, PaintsTheRingsAtTheirRadii)
{
    const std::vector<Layer> layers = {radiating(LayerKind::rectangle, 190, 190, 20, 20, {0})};
    QImage img = canvasImage(400, 400);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        RadiatePulseOverlay(layers, 0.5, SceneFit{0, 0, 1}).paint(p, QSizeF(400, 400));
    }
    // Ring radii 110, 70.4 and 30.8 around the layer's centre; nothing between them.
    for (int r : {110, 70, 31})
        EXPECT_LT(px(img, 200 + r, 200).green(), 200) << "ring at radius " << r;
    for (int r : {90, 50, 125})
        EXPECT_EQ(px(img, 200 + r, 200), QColor(Qt::white)) << "between rings at " << r;
}
