// Nodes hidden under stacks of translucent boxes are left out of the painting: the picture stays the
// one every node draws (within one level of a channel), and nothing that shows is ever left out.

#include "PaintTestUtil.h"

#include "render/media/MediaBodies.h"
#include "render/paint/CoverStack.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>

using namespace knt;
using namespace knt::test;

namespace {

// Video layers serve as probes: a video body asks the frame source for its frame only when it is drawn.
class FrameProbe final : public media::VideoFrameSource {
public:
    QImage frameFor(const Layer& layer, double) override
    {
        std::lock_guard lock(mutex_);
        asked_.insert(layer.name);
        QImage frame(8, 8, QImage::Format_ARGB32_Premultiplied);
        frame.fill(QColor(230, 20, 200));
        return frame;
    }
    bool asked(const std::string& name) const
    {
        std::lock_guard lock(mutex_);
        return asked_.count(name) > 0;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        asked_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::set<std::string> asked_;
};

class HiddenNodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(movie_.open());
        movie_.write("not read");
        movie_.flush();
    }

    Layer probe(const std::string& name, double x, double y, double w, double h) const
    {
        Layer l = rectangleLayer(x, y, w, h, ColorRGBA{1, 0, 1, 1});
        l.kind = LayerKind::video;
        l.name = name;
        l.videoURL = movie_.fileName().toStdString();
        l.videoDuration = 10;
        l.videoClip = VideoClip(0, 10);
        return l;
    }

    PaintOptions options(const QImage& img)
    {
        PaintOptions o = plainCanvas(img);
        o.videoFrames = &frames_;
        return o;
    }

    // The scene as painted, with hidden nodes left out.
    QImage painted(const DrawList& list)
    {
        QImage img = canvasImage(kWidth, kHeight, Qt::white);
        paint(img, list, options(img));
        return img;
    }

    // Every node drawn, one after another.
    QImage everyNode(const DrawList& list)
    {
        QImage img = canvasImage(kWidth, kHeight, Qt::white);
        const PaintOptions o = options(img);
        QPainter p(&img);
        for (const DrawNode& n : list.nodes)
            paintNode(p, n, o.fit.transform(), o);
        return img;
    }

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    FrameProbe frames_;
    QTemporaryFile movie_;
};

// `count` boxes of various colours and opacities 0.5 … 0.9 on one spot.
std::vector<DrawNode> stack(int count, const Layer& box)
{
    std::vector<DrawNode> nodes;
    for (int i = 0; i < count; ++i) {
        Layer l = box;
        l.opacity = 0.5 + (i % 5) * 0.1;
        l.fill = ColorRGBA{0.1 + 0.8 * ((i * 37) % 11) / 10.0, 0.3 + 0.05 * (i % 7), 0.9 - 0.1 * (i % 8), box.fill.a};
        nodes.push_back(plainNode(l));
    }
    return nodes;
}

} // namespace

TEST(CoverStack, HidesOnlyInsideCoversThatLetLittleThrough)
{
    const QRect box(100, 100, 50, 50);
    const QRectF exact(100.3, 100.6, 50, 50);
    struct Case {
        const char* name;
        std::function<void(CoverStack&)> build;
        QRect pixels;
        QRectF shape;
        bool hidden;
    };
    // `n` bodies filling the whole pixels `r` (and no box).
    auto layers = [](const QRect& r, int n, double alpha) {
        return [=](CoverStack& c) {
            for (int i = 0; i < n; ++i)
                c.addBelow(r, QRectF(), alpha);
        };
    };
    auto boxes = [](const QRectF& r, int n, double alpha) {
        return [=](CoverStack& c) {
            for (int i = 0; i < n; ++i)
                c.addBelow(QRect(), r, alpha);
        };
    };
    const std::vector<Case> cases = {
        {"ten halves let a 1024th through", layers(box, 10, 0.5), box, {}, false},
        {"eleven halves hide", layers(box, 11, 0.5), box, {}, true},
        {"an opaque box hides", layers(box, 1, 1.0), box.adjusted(1, 1, -1, -1), {}, true},
        {"pixels reaching out", layers(box, 40, 0.8), box.adjusted(0, 0, 1, 0), {}, false},
        {"nothing", layers(box, 0, 1.0), QRect(120, 120, 1, 1), {}, false},
        {"covers fainter than a half count for nothing", layers(box, 200, 0.45), box, {}, false},
        {"a box inside larger ones takes their cover",
         [&](CoverStack& c) {
             layers(box.adjusted(-20, -20, 20, 20), 6, 0.6)(c);
             layers(box, 4, 0.6)(c);
         },
         box,
         {},
         true},
        {"a smaller box above larger ones: only inside it",
         [&](CoverStack& c) {
             layers(box, 4, 0.6)(c);
             layers(box.adjusted(-20, -20, 20, 20), 6, 0.6)(c);
         },
         box.adjusted(-20, -20, 20, 20),
         {},
         false},
        {"a larger box under a smaller one covers it too",
         [&](CoverStack& c) {
             layers(box, 4, 0.6)(c);
             layers(box.adjusted(-20, -20, 20, 20), 6, 0.6)(c);
         },
         box,
         {},
         true},
        {"many small boxes above do not push out the one that hides",
         [&](CoverStack& c) {
             for (int i = 0; i < 40; ++i)
                 c.addBelow(QRect(i * 3, 0, 2, 2), QRectF(), 0.9);
             layers(box, 12, 0.5)(c);
         },
         box,
         {},
         true},
        // Edge pixels: hidden only under a sum of opacities of 1 / (e / 1024), about 376.7.
        {"a box under 538 boxes at 0.7", boxes(exact, 538, 0.7), {}, exact, false},
        {"a box under 539 boxes at 0.7", boxes(exact, 539, 0.7), {}, exact, true},
        {"a box reaching out of them", boxes(exact, 1000, 0.7), {}, exact.adjusted(0, 0, 0.01, 0), false},
        {"a smaller box under larger ones",
         [&](CoverStack& c) {
             boxes(exact.adjusted(-5, -5, 5, 5), 300, 0.7)(c);
             boxes(exact, 300, 0.7)(c);
         },
         {},
         exact.adjusted(1, 1, -1, -1),
         true},
        {"boxes too faint", boxes(exact, 2000, 0.45), {}, exact, false},
        {"whole pixels do not hide edge pixels", layers(box, 1000, 0.9), {}, QRectF(box), false},
    };
    for (const Case& c : cases) {
        CoverStack covers;
        c.build(covers);
        EXPECT_EQ(covers.hides(c.pixels, c.shape), c.hidden) << c.name;
        EXPECT_LE(covers.size(), 2 * CoverStack::kMaxCovers) << c.name;
    }
}

TEST_F(HiddenNodes, BoxesStackedExactlyHideOneAnotherOnceEnoughLieOver)
{
    // Edge pixels that each box covers partly are hidden only under many boxes: a probe just inside
    // the boxes' edges shows under 300 of them, and is left out under 600.
    const Layer box = rectangleLayer(100.37, 60.61, 120, 100, ColorRGBA{0.2, 0.5, 1, 1});
    for (int over : {300, 600}) {
        std::vector<DrawNode> nodes;
        nodes.push_back(plainNode(probe("same box", 101.37, 61.61, 118, 98)));
        nodes.push_back(plainNode(rectangleLayer(100.37, 60.61, 120, 100, ColorRGBA{1, 0.1, 0.1, 1})));
        for (DrawNode& n : stack(over, box))
            nodes.push_back(std::move(n));
        const DrawList list = sceneOf(kWidth, kHeight, nodes);
        frames_.clear();
        const QImage culled = painted(list);
        EXPECT_EQ(frames_.asked("same box"), over < 500) << over;
        EXPECT_LE(maxDifference(culled, everyNode(list)), 1) << over;
    }
}

TEST_F(HiddenNodes, AStackOfTranslucentBoxesHidesWhatIsUnderItAndShowsTheRest)
{
    const Layer box = rectangleLayer(100, 60, 120, 100, ColorRGBA{0.2, 0.5, 1, 1});
    std::vector<DrawNode> nodes;
    // Under the stack: a wider box showing around it, a probe inside it and one reaching out of it.
    nodes.push_back(plainNode(rectangleLayer(60, 40, 200, 150, ColorRGBA{0.1, 0.8, 0.2, 1})));
    nodes.push_back(plainNode(probe("inside", 120, 80, 60, 50)));
    nodes.push_back(plainNode(probe("reaching out", 200, 90, 60, 30)));
    for (DrawNode& n : stack(100, box))
        nodes.push_back(std::move(n));
    // Within the stack: a band across it, seen left and right of it.
    nodes.push_back(plainNode(rectangleLayer(20, 100, 280, 20, ColorRGBA{0.9, 0.9, 0.1, 1})));
    nodes.push_back(plainNode(probe("inside, in the middle", 140, 70, 20, 20)));
    for (DrawNode& n : stack(100, box))
        nodes.push_back(std::move(n));
    // Over it: a small translucent box.
    Layer top = rectangleLayer(150, 120, 40, 30, ColorRGBA{1, 0.3, 0.1, 0.6});
    top.opacity = 0.4;
    nodes.push_back(plainNode(top));
    const DrawList list = sceneOf(kWidth, kHeight, nodes);

    const QImage reference = everyNode(list);
    EXPECT_TRUE(frames_.asked("inside"));
    frames_.clear();
    const QImage culled = painted(list);
    EXPECT_LE(maxDifference(culled, reference), 1);
    EXPECT_FALSE(frames_.asked("inside"));
    EXPECT_FALSE(frames_.asked("inside, in the middle"));
    EXPECT_TRUE(frames_.asked("reaching out"));
    // The pieces that show are there: the wide box around the stack, the band beside it, the probe
    // beyond it, the box on top.
    EXPECT_TRUE(near(px(culled, 70, 50), QColor::fromRgbF(0.1f, 0.8f, 0.2f), 2));
    EXPECT_TRUE(near(px(culled, 40, 110), QColor::fromRgbF(0.9f, 0.9f, 0.1f), 2));
    EXPECT_TRUE(near(px(culled, 250, 94), QColor(230, 20, 200), 2));
}

TEST_F(HiddenNodes, WhatShowsBesideACoverIsNeverLeftOut)
{
    // Twenty boxes at 0.7 on one spot hide what lies wholly inside their fills; a probe under them
    // that shows is drawn whatever the covers are made of.
    const Layer box = rectangleLayer(80, 50, 160, 140, ColorRGBA{0.2, 0.5, 1, 1});
    struct Case {
        const char* name;
        std::function<void(Layer&)> changeCover;
        Layer victim;
        std::function<void(DrawNode&)> changeVictim;
    };
    const std::vector<Case> cases = {
        {"in a rounded corner", [](Layer& l) { l.cornerRadius = 30; }, probe("p", 82, 52, 12, 12), {}},
        {"under a stroke of no colour inside the edge",
         [](Layer& l) {
             l.strokeWidth = 16;
             l.stroke = ColorRGBA{0, 0, 0, 0};
         },
         probe("p", 84, 100, 10, 10),
         {}},
        {"under the corner of a turned box",
         [](Layer& l) { l.transform.rotation = 30; },
         probe("p", 84, 54, 14, 14),
         {}},
        {"casting a shadow past the cover",
         {},
         probe("p", 100, 120, 120, 60),
         [](DrawNode& n) {
             Layer l = n.layer;
             l.shadow = ShadowPreset::high;
             n.layer = std::move(l);
         }},
        {"glowing past the cover",
         {},
         probe("p", 120, 80, 80, 80),
         [](DrawNode& n) {
             n.glow = 1;
             n.glowColor = ColorRGBA{1, 0.2, 0, 1};
         }},
        {"under covers too faint to count", [](Layer& l) { l.fill.a = 0.45; }, probe("p", 120, 80, 60, 60), {}},
    };
    for (const Case& c : cases) {
        std::vector<DrawNode> nodes;
        DrawNode victim = plainNode(c.victim);
        if (c.changeVictim)
            c.changeVictim(victim);
        nodes.push_back(victim);
        Layer cover = box;
        if (c.changeCover)
            c.changeCover(cover);
        for (int i = 0; i < 20; ++i) {
            Layer l = cover;
            l.opacity = 0.7;
            nodes.push_back(plainNode(l));
        }
        const DrawList list = sceneOf(kWidth, kHeight, nodes);
        frames_.clear();
        const QImage culled = painted(list);
        EXPECT_TRUE(frames_.asked("p")) << c.name;
        EXPECT_LE(maxDifference(culled, everyNode(list)), 1) << c.name;
    }
}

TEST_F(HiddenNodes, CoversHideOnlyWithinTheirOwnGroup)
{
    // Opaque boxes in a group at 0.5 hide what lies under them inside the group, never what lies
    // under the group.
    const Layer box = rectangleLayer(80, 50, 160, 140, ColorRGBA{0.2, 0.5, 1, 1});
    DrawNode group;
    group.composition = Composition::Group;
    Layer groupLayer;
    groupLayer.kind = LayerKind::group;
    groupLayer.opacity = 0.5;
    group.layer = std::move(groupLayer);
    group.children.push_back(plainNode(probe("in the group", 120, 80, 40, 40)));
    for (int i = 0; i < 12; ++i)
        group.children.push_back(plainNode(box));
    const DrawList list = sceneOf(kWidth, kHeight, {plainNode(probe("under the group", 120, 80, 60, 60)), group});
    const QImage culled = painted(list);
    EXPECT_TRUE(frames_.asked("under the group"));
    EXPECT_FALSE(frames_.asked("in the group"));
    EXPECT_LE(maxDifference(culled, everyNode(list)), 1);
    // The probe under the group shows through it.
    EXPECT_TRUE(near(px(culled, 130, 90), QColor(140, 74, 228), 3)) << px(culled, 130, 90).name().toStdString();
}
