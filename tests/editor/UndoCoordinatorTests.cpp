#include "editor/UndoCoordinator.h"

#include <QCoreApplication>
#include <QUndoStack>

#include <gtest/gtest.h>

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
    // A step that outlives its coordinator does nothing.
    stack.undo();
    stack.redo();
    SUCCEED();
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
