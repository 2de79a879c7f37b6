#include "editor/UndoCoordinator.h"
#include "model/DocumentFile.h"

#include <QCoreApplication>
#include <QUndoStack>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace knt {
namespace {

// A document with two scenes whose active scene is edited through the coordinator, as the
// editor's mutate core does: copy the scene, change it, register the copy.
class UndoFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.scenes = {TweenScene{}, TweenScene{}};
        doc.scenes[0].name = "One";
        doc.scenes[1].name = "Two";
        doc.activeSceneIndex = 0;
        coordinator.bindDocument([this] { return &doc; }, [this](const Uuid&) { ++writes; });
    }

    void edit(const QString& name, const std::function<void(TweenScene&)>& change)
    {
        const TweenScene before = doc.scene();
        doc.modifyScene(change);
        coordinator.registerStep(&stack, before, name);
        QCoreApplication::processEvents(); // end of this event-loop turn
    }

    TweenDocument doc;
    QUndoStack stack;
    UndoCoordinator coordinator;
    int writes = 0;
};

TEST_F(UndoFixture, UndoAndRedoRestoreExactScenesAndNames)
{
    const TweenScene original = doc.scenes[0];
    edit("Add Span", [](TweenScene& s) { s.layers.push_back(Layer{}); });
    const TweenScene afterA = doc.scenes[0];
    edit("Move Keyframes", [](TweenScene& s) { s.layers[0].transform.x = 42; });
    const TweenScene afterB = doc.scenes[0];

    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.undoText(), "Move Keyframes");

    stack.undo();
    EXPECT_EQ(doc.scenes[0].toJson(), afterA.toJson());
    EXPECT_EQ(stack.undoText(), "Add Span");
    EXPECT_EQ(stack.redoText(), "Move Keyframes");

    stack.redo();
    EXPECT_EQ(doc.scenes[0].toJson(), afterB.toJson());

    stack.undo();
    stack.undo();
    EXPECT_EQ(doc.scenes[0].toJson(), original.toJson());
    stack.redo();
    EXPECT_EQ(doc.scenes[0].toJson(), afterA.toJson());
    stack.undo();
    EXPECT_EQ(doc.scenes[0].toJson(), original.toJson());
    EXPECT_EQ(stack.redoText(), "Add Span");
    EXPECT_GT(writes, 0);
}

TEST_F(UndoFixture, UndoAfterSwitchingScenesRestoresTheEditedScene)
{
    const TweenScene originalOne = doc.scenes[0];
    edit("Edit Opacity", [](TweenScene& s) { s.duration = 9; });
    const TweenScene editedOne = doc.scenes[0];

    doc.activeSceneIndex = 1; // selecting another scene is no undo step
    const TweenScene two = doc.scenes[1];

    stack.undo();
    EXPECT_EQ(doc.scenes[0].toJson(), originalOne.toJson());
    EXPECT_EQ(doc.scenes[1].toJson(), two.toJson());
    EXPECT_EQ(doc.activeSceneIndex, 1);

    stack.redo();
    EXPECT_EQ(doc.scenes[0].toJson(), editedOne.toJson());
    EXPECT_EQ(doc.scenes[1].toJson(), two.toJson());

    // The scene moved in the list: the step still finds it by id.
    doc.moveScene(0, 2);
    stack.undo();
    EXPECT_EQ(doc.scenes[1].toJson(), originalOne.toJson());
    EXPECT_EQ(doc.scenes[0].toJson(), two.toJson());
}

TEST_F(UndoFixture, NamesAreTrimmedAndBlankBecomesEdit)
{
    edit("   ", [](TweenScene& s) { s.fps = 24; });
    EXPECT_EQ(stack.undoText(), "Edit");
    edit("Rename\n", [](TweenScene& s) { s.fps = 25; });
    EXPECT_EQ(stack.undoText(), "Rename");
    edit("", [](TweenScene& s) { s.fps = 26; });
    EXPECT_EQ(stack.undoText(), "Edit");
    EXPECT_EQ(UndoCoordinator::stepTitle(" \t Scrub Opacity \r\n"), "Scrub Opacity");
}

TEST_F(UndoFixture, StepsOfOneEventLoopTurnFormOneGroup)
{
    const TweenScene original = doc.scenes[0];
    TweenScene before = doc.scene();
    doc.modifyScene([](TweenScene& s) { s.duration = 7; });
    coordinator.registerStep(&stack, before, QStringLiteral("First"));
    before = doc.scene();
    doc.modifyScene([](TweenScene& s) { s.width = 640; });
    coordinator.registerStep(&stack, before, QStringLiteral("Second"));
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), "Second");

    QCoreApplication::processEvents();
    before = doc.scene();
    doc.modifyScene([](TweenScene& s) { s.height = 480; });
    coordinator.registerStep(&stack, before, QStringLiteral("Third"));
    EXPECT_EQ(stack.count(), 2);
    QCoreApplication::processEvents();

    stack.undo();
    EXPECT_EQ(doc.scenes[0].height, 1080);
    EXPECT_EQ(doc.scenes[0].width, 640);
    stack.undo();
    EXPECT_EQ(doc.scenes[0].toJson(), original.toJson());
    stack.redo();
    EXPECT_EQ(doc.scenes[0].duration, 7);
    EXPECT_EQ(doc.scenes[0].width, 640);
    EXPECT_EQ(doc.scenes[0].height, 1080);
}

TEST_F(UndoFixture, NoStackOrRegistrationOffRecordsNothing)
{
    int reads = 0;
    coordinator.setRead([&](const Uuid&) {
        ++reads;
        return std::optional<TweenScene>();
    });
    coordinator.registerStep(nullptr, doc.scene(), QStringLiteral("X"));
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(writes, 0);

    coordinator.setRegistrationEnabled(false);
    coordinator.registerStep(&stack, doc.scene(), QStringLiteral("X"));
    EXPECT_EQ(stack.count(), 0);
    coordinator.setRegistrationEnabled(true);
    coordinator.registerStep(&stack, doc.scene(), QStringLiteral("X"));
    EXPECT_EQ(stack.count(), 1);
}

TEST(UndoCoordinatorDefaults, UninstalledClosuresChangeNothing)
{
    QUndoStack stack;
    TweenScene scene;
    scene.name = "kept";
    {
        UndoCoordinator coordinator;
        coordinator.registerStep(&stack, scene, QStringLiteral("Edit Opacity"));
        stack.undo(); // default write: nothing happens
        stack.redo();
        EXPECT_EQ(stack.undoText(), "Edit Opacity");
    }
    // A step that outlives its coordinator does nothing, and the history still moves through it.
    stack.undo();
    EXPECT_EQ(stack.index(), 0);
    EXPECT_EQ(stack.redoText(), "Edit Opacity");
    stack.redo();
    EXPECT_EQ(stack.index(), 1);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), "Edit Opacity");
}

} // namespace
} // namespace knt

namespace knt {
namespace {

// Steps share unchanged layers with the step before; what comes back must still be the exact
// scene, its own fields included.
TEST_F(UndoFixture, StepsKeepEverySceneFieldAndEveryLayerExactly)
{
    edit("Setup", [](TweenScene& s) {
        s.name = "Intro";
        s.endPause = 0.75;
        s.fps = 24;
        s.transition = SceneTransition{SceneTransitionKind::push, 0.4};
        s.background = ColorRGBA{0.1, 0.2, 0.3, 1};
        for (int i = 0; i < 5; ++i) {
            Layer layer;
            layer.transform.x = i;
            s.layers.push_back(layer);
        }
        s.layers[4].children = {Layer{}, Layer{}};
    });
    std::vector<Json> states{doc.scenes[0].toJson()};
    edit("Move", [](TweenScene& s) { s.layers[1].transform.x = 100; });
    states.push_back(doc.scenes[0].toJson());
    edit("Header", [](TweenScene& s) {
        s.name = "Renamed";
        s.transition.reset();
        s.width = 640;
    });
    states.push_back(doc.scenes[0].toJson());
    edit("Child", [](TweenScene& s) { s.layers[4].children[1].opacity = 0.5; });
    states.push_back(doc.scenes[0].toJson());
    edit("Remove", [](TweenScene& s) { s.layers.erase(s.layers.begin()); });
    states.push_back(doc.scenes[0].toJson());

    for (int i = int(states.size()) - 2; i >= 0; --i) {
        stack.undo();
        EXPECT_EQ(doc.scenes[0].toJson(), states[std::size_t(i)]) << "after undoing to state " << i;
    }
    for (std::size_t i = 1; i < states.size(); ++i) {
        stack.redo();
        EXPECT_EQ(doc.scenes[0].toJson(), states[i]) << "after redoing to state " << i;
    }
}

} // namespace
} // namespace knt

namespace knt {
namespace {

// Steps find a layer's stored copy by its place in the list, looking a few places ahead and, once
// many are missing, by id; edits that add, remove, reorder or change many layers must still undo
// and redo to the exact layers (evaluation fields included).
TEST_F(UndoFixture, ReorderingAndBulkEditsUndoToExactLayers)
{
    edit("Setup", [](TweenScene& s) {
        for (int i = 0; i < 8500; ++i) { // past the length whose layers are compared and copied on several threads
            Layer layer;
            layer.name = "L" + std::to_string(i);
            layer.transform.x = i;
            if (i % 500 == 3)
                layer.children = {Layer{}, Layer{}};
            s.layers.push_back(layer);
        }
    });
    std::vector<std::vector<Layer>> states{doc.scenes[0].layers};
    const std::vector<std::function<void(TweenScene&)>> edits{
        [](TweenScene& s) {
            for (Layer& l : s.layers)
                l.transform.x += 1;
        },
        [](TweenScene& s) { std::reverse(s.layers.begin(), s.layers.end()); },
        [](TweenScene& s) { s.layers.insert(s.layers.begin(), 5, Layer{}); },
        [](TweenScene& s) { s.layers.erase(s.layers.begin() + 100, s.layers.begin() + 140); },
        [](TweenScene& s) { std::rotate(s.layers.begin() + 2, s.layers.begin() + 3, s.layers.end()); },
        [](TweenScene& s) {
            s.layers[10].lineDrawProgress = 0.25; // an evaluation field counts as a change too
            s.layers.back().children.push_back(Layer{});
        },
        [](TweenScene& s) { s.layers.resize(20); },
        [](TweenScene& s) { s.layers.clear(); },
    };
    for (const auto& change : edits) {
        edit("Edit", change);
        states.push_back(doc.scenes[0].layers);
    }
    for (int i = int(states.size()) - 2; i >= 0; --i) {
        stack.undo();
        ASSERT_TRUE(doc.scenes[0].layers == states[std::size_t(i)]) << "after undoing to state " << i;
    }
    for (std::size_t i = 1; i < states.size(); ++i) {
        stack.redo();
        ASSERT_TRUE(doc.scenes[0].layers == states[i]) << "after redoing to state " << i;
    }
}

// A snapshot keeps each unchanged layer once: it shares it with the snapshot before, and after an
// undo the restored layers are shared with the step they came from, not copied again.
TEST_F(UndoFixture, TheHistoryKeepsWithinItsBudgetByDroppingTheOldestSteps)
{
    // Ten layers of a 10,000-letter text each: a step that changes them all copies about 100 KB.
    doc.modifyScene([](TweenScene& s) {
        for (int i = 0; i < 10; ++i) {
            Layer layer;
            layer.text = std::string(10000, 'a');
            s.layers.push_back(layer);
        }
    });
    EXPECT_EQ(coordinator.memoryBudget(), kMaxDocumentMemory / 4);
    coordinator.setMemoryBudget(350 * 1000);
    auto everyLayer = [&](int step) {
        edit(QString("Step %1").arg(step), [step](TweenScene& s) {
            for (Layer& layer : s.layers)
                layer.text = std::string(10000, char('a' + step));
        });
    };
    std::vector<std::string> textAfter{std::string(10000, 'a')};
    for (int step = 1; step <= 8; ++step) {
        everyLayer(step);
        textAfter.push_back(doc.scene().layers[0].text);
        EXPECT_LE(UndoCoordinator::historyBytes(stack), coordinator.memoryBudget()) << "after step " << step;
    }
    ASSERT_GE(stack.count(), 2);
    ASSERT_LT(stack.count(), 8) << "the oldest steps are gone";
    EXPECT_EQ(stack.index(), stack.count());
    EXPECT_EQ(stack.undoText(), "Step 8");

    // What is kept undoes and redoes exactly; nothing undoes past the oldest kept step.
    const int kept = stack.count();
    while (stack.canUndo())
        stack.undo();
    EXPECT_EQ(doc.scene().layers[0].text, textAfter[std::size_t(8 - kept)]);
    EXPECT_EQ(doc.scene().layers[9].text, textAfter[std::size_t(8 - kept)]);
    while (stack.canRedo())
        stack.redo();
    EXPECT_EQ(doc.scene().layers[0].text, textAfter[8]);

    // A step larger than the whole budget is still kept (alone): the last edit can always be undone.
    coordinator.setMemoryBudget(1000);
    everyLayer(9);
    EXPECT_EQ(stack.count(), 1);
    stack.undo();
    EXPECT_EQ(doc.scene().layers[0].text, textAfter[8]);
}

#ifdef __GLIBC__
// What a step counts is what its budget limits: it must not count less than the memory its copies
// take (keyframes, spans and their effects, pulses and their effect sets, long strings, children
// and the allocator's own share of each block), nor much more.
TEST_F(UndoFixture, AStepCountsTheMemoryItsCopiesTake)
{
    const auto heapInUse = [] {
        const struct mallinfo2 m = mallinfo2();
        return double(m.uordblks + m.hblkhd);
    };
    doc.modifyScene([](TweenScene& s) {
        for (int i = 0; i < 2000; ++i) {
            Layer layer;
            layer.name = "A layer with a name longer than a short string, number " + std::to_string(i);
            layer.keyframes = {Keyframe(AnimatableProperty::x, 0, KeyValue::number(0)),
                               Keyframe(AnimatableProperty::x, 2, KeyValue::number(100)),
                               Keyframe(AnimatableProperty::opacity, 1, KeyValue::number(0.5))};
            TimeSpan span(0.5, 4.0);
            span.effects.push_back(SpanEffect{});
            layer.spans.push_back(span);
            layer.pulses.emplace_back(1.5);
            if (i % 10 == 0)
                layer.children = {Layer{}, Layer{}};
            s.layers.push_back(std::move(layer));
        }
    });
    const double before = heapInUse();
    const UndoCoordinator::StoredScene stored = coordinator.snapshot(doc.scenes[0]);
    const double held = heapInUse() - before;
    EXPECT_GE(double(stored.copiedBytes), held);
    EXPECT_LE(double(stored.copiedBytes), held * 1.2);
}
#endif

TEST_F(UndoFixture, UnchangedLayersAreSharedNotCopied)
{
    for (int i = 0; i < 100; ++i)
        doc.scenes[0].layers.push_back(Layer{});
    const UndoCoordinator::StoredScene first = coordinator.snapshot(doc.scenes[0]);
    doc.scenes[0].layers[7].name = "Changed";
    doc.scenes[0].layers.push_back(Layer{});
    const UndoCoordinator::StoredScene second = coordinator.snapshot(doc.scenes[0]);
    ASSERT_EQ(second.layers.size(), 101u);
    for (std::size_t i = 0; i < 100; ++i)
        EXPECT_EQ(first.layers[i].get() == second.layers[i].get(), i != 7) << i;

    // An edit recorded from `second`, then undone: the scene holds `second` again, and the next
    // snapshot shares every layer with it.
    doc.scenes[0].layers.erase(doc.scenes[0].layers.begin() + 50);
    for (Layer& layer : doc.scenes[0].layers)
        layer.transform.y = 9;
    coordinator.registerStep(&stack, UndoCoordinator::StoredScene(second), QStringLiteral("Move"));
    QCoreApplication::processEvents();
    stack.undo();
    const UndoCoordinator::StoredScene third = coordinator.snapshot(doc.scenes[0]);
    ASSERT_EQ(third.layers.size(), second.layers.size());
    for (std::size_t i = 0; i < third.layers.size(); ++i)
        EXPECT_EQ(third.layers[i].get(), second.layers[i].get()) << i;
    EXPECT_TRUE(third.expanded().layers == doc.scenes[0].layers);
}

} // namespace
} // namespace knt
