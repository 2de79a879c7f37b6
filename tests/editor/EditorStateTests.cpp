/*
 * Tests EditorState, the editor's edit core, along with the zoom and layer lookup helpers its
 * edits use. mutateScene and mutate apply a change and record it as an undo step, and liveWrite
 * changes the document without recording. commit or LiveEdit then turn those live writes into one
 * step from a kept starting scene. Each edit also runs tidy passes: full-screen zoom frames are
 * normalised, auto-fit text is measured again, and nesting past kMaxLayerDepth is refused. Other
 * tests cover signals sent only on real change, selection pruning after undo and redo, the open
 * sequence and the ripple scope.
 */
#include "EditorTestSupport.h"

#include "commands/LayerClipboard.h"
#include "commands/LayerCommands.h"
#include "commands/TextFit.h"
#include "core/CommandHub.h"
#include "editor/EditPasses.h"
#include "editor/EditorState.h"
#include "editor/LiveEdit.h"
#include "model/Interpolation.h"
#include "model/LayerLookup.h"
#include "model/PreferenceStore.h"
#include "render/text/FontResolver.h"
#include "render/text/TextLayout.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace knt {
namespace {

using test::endTurn;

// Builds a zoom layer at (x, y) with size w by h; full-screen is the type the normalising pass
// acts on.
Layer zoomLayer(double x, double y, double w, double h, ZoomType type = ZoomType::fullScreen)
{
    Layer layer;
    layer.kind = LayerKind::zoom;
    layer.zoomType = type;
    layer.transform.x = x;
    layer.transform.y = y;
    layer.size = {w, h};
    return layer;
}

// An auto-fitting text layer; padX is its horizontal padding, which the refit test counts on both
// sides.
Layer autoFitText(const std::string& text, double padX)
{
    Layer layer;
    layer.kind = LayerKind::text;
    layer.text = text;
    layer.textAutoFit = true;
    layer.textPadX = padX;
    return layer;
}

// ---- zoom frames ----

struct ZoomCase {
    const char* name;
    // W and H are the scene's size; size, x and y are what the layer must hold after normalising.
    double W, H;
    Layer layer;
    Size size;
    double x, y;
};

TEST(ZoomNormalising, FullScreenFramesTakeTheSceneAspectAndStayInside)
{
    Layer withKeys = zoomLayer(0, 0, 960, 100);
    withKeys.keyframes = {Keyframe(AnimatableProperty::x, 0, KeyValue::number(1500)),
                          Keyframe(AnimatableProperty::y, 1, KeyValue::number(-20)),
                          Keyframe(AnimatableProperty::width, 1, KeyValue::number(5000))};
    // Full-screen frames keep their width and take the scene's aspect: 960 wide in 1920 by 1080
    // gives 960 by 540, and 4000 gives 4000 * 1080 / 1920 = 2250. A frame as wide as the scene or
    // wider expects position 0, 0, while the tiny frame stays at (3, 3) and expects size 1 by 1.
    const ZoomCase cases[] = {
        {"wide frame", 1920, 1080, zoomLayer(100, 40, 1920, 500), {1920, 1080}, 0, 0},
        {"tiny width", 1280, 720, zoomLayer(3, 3, 0.4, 9), {1, 1}, 3, 3},
        {"half width", 1920, 1080, withKeys, {960, 540}, 0, 0},
        {"wider than the scene", 1920, 1080, zoomLayer(-50, 10, 4000, 10), {4000, 2250}, 0, 0},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        TweenScene scene;
        scene.width = c.W;
        scene.height = c.H;
        scene.layers = {c.layer};
        normalizeZoomLayers(scene);
        const Layer& out = scene.layers[0];
        EXPECT_EQ(out.size, c.size);
        EXPECT_EQ(out.transform.x, c.x);
        EXPECT_EQ(out.transform.y, c.y);
    }
    // Keyframe values are clamped too: the x key 1500 comes back as 960 and the y key -20 as 0.
    TweenScene scene;
    scene.layers = {withKeys};
    normalizeZoomLayers(scene);
    EXPECT_EQ(std::get<0>(scene.layers[0].keyframes[0].value.value), 960);
    EXPECT_EQ(std::get<0>(scene.layers[0].keyframes[1].value.value), 0);
    EXPECT_EQ(std::get<0>(scene.layers[0].keyframes[2].value.value), 5000); // width keys untouched
}

TEST(ZoomNormalising, PictureInPictureGroupedAndDegenerateScenesAreLeftAlone)
{
    TweenScene scene;
    Layer group;
    group.kind = LayerKind::group;
    group.children = {zoomLayer(100, 40, 1920, 500)};
    scene.layers = {zoomLayer(100, 40, 1920, 500, ZoomType::pictureInPicture), group};
    const TweenScene before = scene;
    // Picture-in-picture zooms and zooms inside groups are not touched. The pass returns false
    // when it changed nothing, and the JSON compare shows no field moved.
    EXPECT_FALSE(normalizeZoomLayers(scene));
    EXPECT_EQ(scene.toJson(), before.toJson());

    TweenScene flat;
    flat.height = 0;
    flat.layers = {zoomLayer(100, 40, 1920, 500)};
    // A scene of height 0 has no aspect to follow, so the frame is left as it is.
    EXPECT_FALSE(normalizeZoomLayers(flat));
}

TEST(OwnerLayer, FindsTheLayerHoldingAKeyframeAtAnyDepth)
{
    Layer child;
    child.keyframes = {Keyframe(AnimatableProperty::x, 0, KeyValue::number(1))};
    Layer group;
    group.kind = LayerKind::group;
    group.children = {child};
    const std::vector<Layer> layers = {Layer{}, group};
    // The keyframe lives on a child of the group, so the search has to descend into children; an
    // unknown id gives an empty result.
    ASSERT_TRUE(ownerLayer(layers, child.keyframes[0].id));
    EXPECT_EQ(ownerLayer(layers, child.keyframes[0].id)->id, child.id);
    EXPECT_FALSE(ownerLayer(layers, Uuid::random()));
}

// ---- the edit core ----

class EditorFixture : public ::testing::Test {
protected:
    // documentWithScenes({5, 5}) gives two scenes of duration 5, as the live edit test's 5 + 1 + 1
    // = 7 shows. prefs is declared before state, so it is built before the state it is handed to.
    EditorFixture() : state(test::documentWithScenes({5, 5}), prefs) { }

    void edit(const std::string& name, const std::function<void(TweenScene&)>& change)
    {
        state.mutateScene(name, change);
        // Every edit made through this helper is followed by endTurn before the test looks at the
        // undo stack.
        endTurn();
    }

    test::FakeAudioDevice device;
    MemoryPreferenceStore prefs;
    EditorState state;
};

// A live edit: writes show at once, a commit is one step restoring the scene it began with, and an
// edit dropped without a commit (or cancelled) puts the scene back and records nothing.
TEST_F(EditorFixture, LiveEditCommitsOneStepAndCancelsWhenDropped)
{
    const Json original = state.activeScene().toJson();
    // moveBy returns a change that adds dx to the scene's duration, used here as an easy number to
    // watch.
    auto moveBy = [](double dx) { return [dx](TweenScene& s) { s.duration += dx; }; };
    {
        LiveEdit drag(state, "Drag");
        drag.write(moveBy(1));
        drag.write(moveBy(1));
        // Both writes show at once, 5 + 1 + 1 = 7, with nothing recorded yet.
        EXPECT_DOUBLE_EQ(state.activeScene().duration, 7);
        drag.commit();
    }
    endTurn();
    ASSERT_EQ(state.undoStack().count(), 1);
    EXPECT_EQ(state.undoStack().undoText(), "Drag");
    EXPECT_DOUBLE_EQ(state.activeScene().duration, 7);
    {
        LiveEdit dropped(state, "Drag");
        dropped.write(moveBy(3));
        EXPECT_DOUBLE_EQ(state.activeScene().duration, 10);
    }
    // Leaving the scope without a commit put the scene back from 10 to 7 and added no step.
    EXPECT_DOUBLE_EQ(state.activeScene().duration, 7);
    EXPECT_EQ(state.undoStack().count(), 1);
    EXPECT_TRUE(state.undo());
    // The one Drag step undoes both writes together, back to the scene it started from.
    EXPECT_EQ(state.activeScene().toJson(), original);
}

TEST_F(EditorFixture, EachMutateIsOneStepAndUndoRedoRestoreEqualScenes)
{
    const Json original = state.activeScene().toJson();
    edit("Add Layer", [](TweenScene& s) { s.layers.push_back(Layer{}); });
    const Json afterFirst = state.activeScene().toJson();
    // A name of only spaces is recorded as "Edit"; the redo below shows the name stays with the
    // step.
    edit("   ", [](TweenScene& s) { s.layers[0].transform.x = 42; });
    const Json afterSecond = state.activeScene().toJson();

    ASSERT_EQ(state.undoStack().count(), 2);
    EXPECT_EQ(state.undoStack().undoText(), "Edit"); // a blank name
    EXPECT_TRUE(state.undo());
    EXPECT_EQ(state.activeScene().toJson(), afterFirst);
    EXPECT_TRUE(state.undo());
    EXPECT_EQ(state.activeScene().toJson(), original);
    EXPECT_TRUE(state.redo());
    EXPECT_TRUE(state.redo());
    EXPECT_EQ(state.activeScene().toJson(), afterSecond);
    EXPECT_EQ(state.undoStack().undoText(), "Edit");
}

TEST_F(EditorFixture, MutateRunsTheTidyPassesInvalidatesAndSignalsOnce)
{
    QSignalSpy changed(&state, &EditorState::documentChanged);
    const auto generation = Interpolation::generation();
    const auto count = state.changeCount();
    int edits = 0;
    // One mutateScene runs the change once, sends documentChanged once, raises changeCount by one
    // and advances Interpolation::generation. The zoom tidy pass also runs, turning 1920 by 500
    // into 1920 by 1080.
    state.mutateScene("Add Zoom", [&](TweenScene& s) {
        ++edits;
        s.layers.push_back(zoomLayer(100, 40, 1920, 500));
    });
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(state.changeCount(), count + 1);
    EXPECT_GT(Interpolation::generation(), generation);
    EXPECT_EQ(state.activeScene().layers[0].size, (Size{1920, 1080}));

    // An edit that changes nothing still records a step.
    endTurn();
    // This differs from mutate with EditReach::document further down, which returns false and
    // records nothing for a change that does nothing.
    state.mutate("Nothing", [](TweenDocument&) {});
    EXPECT_EQ(state.undoStack().count(), 2);
}

TEST_F(EditorFixture, NestedMutateJoinsTheOuterStep)
{
    state.mutateScene("Outer", [&](TweenScene& s) {
        s.layers.push_back(Layer{});
        // The inner mutateScene runs while the outer one is still open, so its change is folded
        // into the outer step, which keeps the outer name.
        state.mutateScene("Inner", [](TweenScene& inner) { inner.layers.push_back(Layer{}); });
    });
    endTurn();
    EXPECT_EQ(state.activeScene().layers.size(), 2u);
    ASSERT_EQ(state.undoStack().count(), 1);
    EXPECT_EQ(state.undoStack().undoText(), "Outer");
}

TEST_F(EditorFixture, UndoAfterASceneSwitchRestoresOnlyTheEditedScene)
{
    edit("Add Layer", [](TweenScene& s) { s.layers.push_back(Layer{}); });
    state.setActiveSceneIndex(1);
    edit("Rename", [](TweenScene& s) { s.name = "Second"; });
    state.setActiveSceneIndex(0);
    state.undo(); // "Rename" belongs to scene 1
    EXPECT_EQ(state.activeSceneIndex(), 0);
    EXPECT_EQ(state.document().scenes[0].layers.size(), 1u);
    EXPECT_FALSE(state.document().scenes[1].name);
    state.undo();
    EXPECT_TRUE(state.document().scenes[0].layers.empty());
}

TEST_F(EditorFixture, AnEditOfEverySceneIsOneStepThatRestoresEachChangedScene)
{
    TweenDocument extra = test::documentWithScenes({5, 5, 5});
    state.replaceDocument(extra);
    // liveWrite sets up all three scenes without recording, so the only step below is Replace
    // Font.
    state.liveWrite([](TweenDocument& doc) {
        for (TweenScene& scene : doc.scenes)
            scene.layers = {Layer{}};
        doc.scenes[2].layers[0].name = "Keep";
    });
    const std::vector<TweenScene> before = state.document().scenes;
    state.setActiveSceneIndex(1);
    // Replace Font reaches it through the commands' interface.
    static_cast<EditContext&>(state).mutateEveryScene("Replace Font", [](TweenDocument& doc) {
        doc.scenes[0].layers[0].name = "Changed";
        doc.scenes[1].layers[0].name = "Changed";
    });
    endTurn();
    ASSERT_EQ(state.undoStack().count(), 1);
    state.liveWrite([](TweenDocument& doc) { doc.scenes[2].layers[0].opacity = 0.5; });
    // Undo restores scenes 0 and 1 from the copies the step kept. Scene 2 was unchanged by the
    // step, so it keeps the later live write.
    state.undo();
    EXPECT_EQ(state.document().scenes[0].toJson(), before[0].toJson());
    EXPECT_EQ(state.document().scenes[1].toJson(), before[1].toJson());
    EXPECT_EQ(state.document().scenes[2].layers[0].opacity, 0.5); // unchanged by the edit: not restored
    state.redo();
    EXPECT_EQ(state.document().scenes[0].layers[0].name, "Changed");
}

namespace {

// One JSON value per scene in list order, so a whole scene list, order included, compares at once.
std::vector<Json> scenesJson(const TweenDocument& doc)
{
    std::vector<Json> out;
    for (const TweenScene& scene : doc.scenes)
        out.push_back(scene.toJson());
    return out;
}

} // namespace

// Scene list edits (delete, move, add) are steps of their own. Undo puts back the order and the
// scenes removed and takes out the scenes added, leaving every other scene as it is, and moves the
// active scene only when the user is still on the scene the edit left active.
TEST_F(EditorFixture, SceneListEditsAreStepsThatTakeBackOnlyTheirOwnChange)
{
    // Scenes A, B and C have durations 5, 6 and 7. The steps are: Add Layer on A; Delete Scene 1,
    // leaving A, C; Move Scene 1 to 0, giving C, A with A still active at index 1; then, after the
    // user picks C, Rename to C2. states keeps the scene list after each of these: five lists for
    // four steps.
    state.replaceDocument(test::documentWithScenes({5, 6, 7}));
    state.liveWrite([](TweenDocument& doc) {
        doc.scenes[0].name = "A";
        doc.scenes[1].name = "B";
        doc.scenes[2].name = "C";
    });
    std::vector<std::vector<Json>> states{scenesJson(state.document())};
    edit("Add Layer", [](TweenScene& s) { s.layers.push_back(Layer{}); });
    states.push_back(scenesJson(state.document()));
    EXPECT_TRUE(state.mutate(
        "Delete Scene", [](TweenDocument& doc) { doc.deleteScene(1); }, EditorState::EditReach::document));
    endTurn();
    states.push_back(scenesJson(state.document()));
    EXPECT_TRUE(state.mutate(
        "Move Scene", [](TweenDocument& doc) { doc.moveScene(1, 0); }, EditorState::EditReach::document));
    endTurn();
    states.push_back(scenesJson(state.document()));
    ASSERT_EQ(state.activeScene().name, "A");
    state.setActiveSceneIndex(0); // the user's own choice: no step
    edit("Rename", [](TweenScene& s) { s.name = "C2"; });
    states.push_back(scenesJson(state.document()));
    // A document-reach edit that changes nothing returns false and records no step, so the count
    // stays at 4.
    EXPECT_FALSE(state.mutate(
        "Nothing", [](TweenDocument&) {}, EditorState::EditReach::document));
    EXPECT_EQ(state.undoStack().count(), 4);

    // The decrement sits in the condition so the unsigned i runs from size - 2 down to 0 without
    // wrapping: 4 undos for 5 lists.
    for (std::size_t i = states.size() - 1; i-- > 0;) {
        ASSERT_TRUE(state.undo());
        EXPECT_EQ(scenesJson(state.document()), states[i]) << "after undoing step " << i + 1;
    }
    // The user went to C themselves: no undo took them away from it.
    EXPECT_EQ(state.activeScene().name, "C");
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(state.redo());
        EXPECT_EQ(scenesJson(state.document()), states[i]) << "after redoing step " << i;
    }

    // Undoing an added scene while it is active goes back to the scene that was active before it.
    endTurn();
    state.setActiveSceneIndex(0);
    const Uuid was = state.activeScene().id;
    state.mutate(
        "New Scene", [](TweenDocument& doc) { doc.addScene(); }, EditorState::EditReach::document);
    endTurn();
    ASSERT_EQ(state.document().scenes.size(), 3u);
    QSignalSpy switched(&state, &EditorState::activeSceneChanged);
    // Undo takes the new scene out, returns to the scene active before it and sends
    // activeSceneChanged.
    state.undo();
    EXPECT_EQ(state.document().scenes.size(), 2u);
    EXPECT_EQ(state.activeScene().id, was);
    EXPECT_GE(switched.count(), 1);
    state.redo();
    EXPECT_EQ(state.document().scenes.size(), 3u);
}

// The file format holds groups 64 levels deep. Any edit that would nest deeper is refused with a
// beep and leaves no step, so the document can always be saved.
TEST_F(EditorFixture, AnEditThatNestsPastWhatAFileHoldsIsRefused)
{
    int beeps = 0;
    state.setBeepHandler([&] { ++beeps; });
    // nest(n) wraps a plain layer in n groups, so nest(kMaxLayerDepth) is the deepest tree allowed
    // and one more level is too deep.
    auto nest = [](int levels) {
        Layer layer;
        for (int i = 0; i < levels; ++i) {
            Layer group;
            group.kind = LayerKind::group;
            group.children = {layer};
            layer = group;
        }
        return layer;
    };
    edit("Deepest", [&](TweenScene& s) { s.layers = {nest(kMaxLayerDepth)}; });
    EXPECT_EQ(beeps, 0);
    const Json saved = state.activeScene().toJson();
    const int steps = state.undoStack().count();
    // Refused: one beep, no new step and the scene JSON as it was, so the document still encodes.
    edit("Too Deep", [&](TweenScene& s) { s.layers.push_back(nest(kMaxLayerDepth + 1)); });
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(state.undoStack().count(), steps);
    EXPECT_EQ(state.activeScene().toJson(), saved);
    EXPECT_NO_THROW(state.document().encodedData());
    // Through mutate with document reach, the refusal returns false, even though the too-deep
    // layers go to scene 1 rather than the active scene.
    EXPECT_FALSE(state.mutate(
        "Too Deep", [&](TweenDocument& doc) { doc.scenes[1].layers = {nest(kMaxLayerDepth + 1)}; },
        EditorState::EditReach::document));
    EXPECT_EQ(beeps, 2);
    EXPECT_NO_THROW(state.document().encodedData());
}

TEST_F(EditorFixture, TextLayersOfEverySceneAreRefitted)
{
    // The empty layer starts at 999 by 999 to show that the refit replaces its size; other lives
    // in scene 1 at 1 by 1.
    Layer empty = autoFitText("", 6);
    empty.size = {999, 999};
    Layer plain = autoFitText("Hello", 0);
    Layer blinking = plain;
    blinking.id = Uuid::random();
    TimeSpan span;
    span.end = 5;
    span.cursorBlinkRanges = {BlinkRange(0, 1)};
    blinking.spans = {span};
    Layer other = autoFitText("Other scene", 0);
    other.size = {1, 1};
    state.liveWrite([&](TweenDocument& doc) {
        doc.scenes[0].layers = {empty, plain, blinking};
        doc.scenes[1].layers = {other};
    });

    // A change that does nothing still refits the text layers of every scene, the inactive one
    // included.
    state.mutate("Edit", [](TweenDocument&) {});
    const auto& layers = state.document().scenes[0].layers;
    // An empty text measures 8 wide, plus the padding of 6 on each side: 8 + 2 * 6 = 20.
    EXPECT_EQ(layers[0].size.width, 8 + 2 * 6);
    EXPECT_GT(layers[2].size.width, layers[1].size.width); // the trailing "|"
    EXPECT_GT(state.document().scenes[1].layers[0].size.width, 1);
}

// A label drag of a font size writes live: the text box follows the text before the one change
// signal views repaint on, and only when the write asks for it.
TEST_F(EditorFixture, ALiveWriteFitsTextOnlyWhenAsked)
{
    state.liveWrite([](TweenDocument& doc) { doc.scenes[0].layers = {autoFitText("Hello", 0)}; });
    // An empty mutate fits the text once, giving the width the later writes are compared with.
    state.mutate("Fit", [](TweenDocument&) {});
    const double fitted = state.activeScene().layers[0].size.width;
    auto widen = [](TweenScene& s) { s.layers[0].text = "Hello, wider world"; };

    // skip leaves the box as it was fitted, though the text is now longer.
    state.liveWrite(widen, EditorState::LiveTextFit::skip);
    EXPECT_EQ(state.activeScene().layers[0].size.width, fitted);

    double seen = 0;
    // The slot reads the width while documentChanged is being sent, so it shows whether the refit
    // ran before the signal.
    const auto watch = QObject::connect(&state, &EditorState::documentChanged,
                                        [&] { seen = state.activeScene().layers[0].size.width; });
    state.liveWrite(widen, EditorState::LiveTextFit::refit);
    QObject::disconnect(watch);
    EXPECT_GT(seen, fitted);
    EXPECT_EQ(state.activeScene().layers[0].size.width, seen);
}

// The bundled example's texts keep their boxes and their line breaks through an edit that does not
// touch them (a rename), and through its undo.
TEST(ExampleDocument, TextLayoutHoldsThroughAnUnrelatedEdit)
{
    const char* source = std::getenv("KNT_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    QFile file(QString::fromLocal8Bit(source) + "/examples/showcase.knt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    MemoryPreferenceStore prefs;
    // KNT_SOURCE_DIR must name the source tree, where examples/showcase.knt is read from;
    // decode(...).document is the document the editor starts from.
    EditorState state(TweenDocument::decode(std::string_view(bytes.constData(), std::size_t(bytes.size()))).document,
                      prefs);

    // Each text layer's box and the lines its text takes in it.
    auto layout = [&] {
        std::vector<std::tuple<std::string, Size, int>> out;
        forEachLayer(state.activeScene().layers, [&](const Layer& l, int) {
            if (l.kind != LayerKind::text)
                return;
            // Lays the text out in the layer's font and size, wrapped at the box width, and keeps
            // the box and the line count.
            const text::SceneTextLayout lines(text::layoutString(l.text),
                                              FontResolver::shared().font(l.fontName, l.fontSize), l.size.width);
            out.emplace_back(l.name, l.size, lines.lineCount());
        });
        return out;
    };
    const auto before = layout();
    ASSERT_GE(before.size(), 2u);
    // Every text layer of the example fits on one line before any edit.
    for (const auto& [name, size, lines] : before)
        EXPECT_EQ(lines, 1) << name;

    state.mutateScene("Rename", [&](TweenScene& s) { s.layers.front().name = "Renamed"; });
    test::endTurn();
    EXPECT_EQ(layout(), before);
    // Renaming a text layer itself changes nothing of its layout either.
    const Uuid body = [&] {
        Uuid id;
        forEachLayer(state.activeScene().layers, [&](const Layer& l, int) {
            if (l.name == "Body")
                id = l.id;
        });
        return id;
    }();
    state.mutateScene("Rename",
                      [&](TweenScene& s) { mutateLayer(s.layers, body, [](Layer& l) { l.name = "Body copy"; }); });
    test::endTurn();
    auto after = layout();
    ASSERT_EQ(after.size(), before.size());
    // The names differ now, so only box and line count are compared, labelled with the names from
    // before.
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(std::get<1>(after[i]), std::get<1>(before[i])) << std::get<0>(before[i]);
        EXPECT_EQ(std::get<2>(after[i]), std::get<2>(before[i])) << std::get<0>(before[i]);
    }
    EXPECT_TRUE(state.undo());
    // With both renames undone, the names match again and the whole tuples compare.
    EXPECT_TRUE(state.undo());
    EXPECT_EQ(layout(), before);
}

TEST_F(EditorFixture, OnlyTextLayersWhoseTextFontSizeOrBoxChangedAreMeasuredAgain)
{
    std::vector<Uuid> measured;
    // The hook records each layer it is asked to measure and then fits it as usual, so the test
    // sees which layers were measured.
    state.setTextRefit([&](Layer& layer) {
        measured.push_back(layer.id);
        refitTextLayer(layer);
    });
    Layer fit = autoFitText("Alpha", 0);
    Layer nested = autoFitText("Beta", 2);
    Layer grow = autoFitText("Grows with its text", 0);
    grow.textAutoFit = false;
    Layer resized = grow;
    resized.id = Uuid::random();
    resized.textUserResized = true; // keeps its size: never measured
    Layer group;
    group.kind = LayerKind::group;
    group.children = {nested};
    Layer box;
    state.liveWrite([&](TweenDocument& doc) { doc.scenes[0].layers = {fit, group, grow, resized, box}; });
    state.mutate("First", [](TweenDocument&) {});
    // The first edit measures the auto-fit layers, the nested one included, and grow, which has
    // auto-fit off but was not resized by the user. resized and the non-text box are skipped.
    EXPECT_EQ(measured, (std::vector<Uuid>{fit.id, nested.id, grow.id}));
    const Size grown = state.document().scenes[0].layers[2].size;

    struct Case {
        const char* name;
        std::function<void(std::vector<Layer>&)> edit;
        std::vector<Uuid> measured;
    };
    // Moving a box or changing a colour measures nothing. Text, font size, padding, box size, the
    // caret flag and the font name each trigger a new measure of the one layer they touch. A
    // user-resized layer stays unmeasured whatever changes.
    const Case cases[] = {
        {"a box moved", [](std::vector<Layer>& l) { l[4].transform.x += 10; }, {}},
        {"text coloured",
         [](std::vector<Layer>& l) {
             l[0].textColor = ColorRGBA{1, 0, 0, 1};
         },
         {}},
        {"text typed", [](std::vector<Layer>& l) { l[0].text += "bet"; }, {fit.id}},
        {"nested font size", [](std::vector<Layer>& l) { l[1].children[0].fontSize = 40; }, {nested.id}},
        {"pad", [](std::vector<Layer>& l) { l[1].children[0].textPadY = 9; }, {nested.id}},
        {"box dragged",
         [](std::vector<Layer>& l) {
             l[2].size = {10, 10};
         },
         {grow.id}},
        {"caret", [](std::vector<Layer>& l) { l[2].textCursorBlinks = true; }, {grow.id}},
        {"font", [](std::vector<Layer>& l) { l[0].fontName = "Inter-Bold"; }, {fit.id}},
        {"user-resized text typed", [](std::vector<Layer>& l) { l[3].text = "x"; }, {}},
    };
    for (const Case& c : cases) {
        measured.clear();
        state.mutate(c.name, [&](TweenDocument& doc) { c.edit(doc.scenes[0].layers); });
        endTurn();
        EXPECT_EQ(measured, c.measured) << c.name;
    }
    EXPECT_EQ(state.document().scenes[0].layers[2].size.height, grown.height) << "a dragged box fits its text again";

    // Undo puts back a font and the box fitted to it; the next edit measures that layer again.
    measured.clear();
    // The two undos take back the user-resized typing and the font change. The font goes back, so
    // a later unrelated edit measures fit again.
    ASSERT_TRUE(state.undo());
    ASSERT_TRUE(state.undo());
    state.mutate("Move", [](TweenDocument& doc) { doc.scenes[0].layers[4].transform.y += 1; });
    EXPECT_EQ(measured, std::vector<Uuid>{fit.id}) << "the font changed back";
}

TEST_F(EditorFixture, LiveWritesRecordNothingAndCommitRecordsOneStepFromTheKeptScene)
{
    const TweenScene before = state.activeScene();
    // Two live writes: an unrecorded zoom layer, then a move of it.
    state.liveWrite([](TweenScene& s) { s.layers.push_back(zoomLayer(0, 0, 960, 10)); });
    state.liveWrite([](TweenScene& s) { s.layers[0].transform.x = 500; });
    EXPECT_EQ(state.undoStack().count(), 0);
    state.openNumericUndoGate(); // the commit is not held back by the gate
    // commit records one step that goes back to the scene passed in, and the tidy passes run then,
    // turning 960 by 10 into 960 by 540.
    state.commit(QStringLiteral("Move"), before);
    EXPECT_EQ(state.undoStack().count(), 1);
    EXPECT_EQ(state.activeScene().layers[0].size, (Size{960, 540})); // tidied at the commit
    state.confirmNumericUndoGate();
    endTurn();
    state.undo();
    // Undo returns to before, which had no layers.
    EXPECT_TRUE(state.activeScene().layers.empty());
}

TEST_F(EditorFixture, SignalsFireOnlyOnRealChange)
{
    QSignalSpy selection(&state, &EditorState::selectionChanged);
    QSignalSpy playhead(&state, &EditorState::playheadChanged);
    QSignalSpy scene(&state, &EditorState::activeSceneChanged);
    QSignalSpy tab(&state, &EditorState::inspectorTabChanged);
    const Uuid a = Uuid::random();
    state.setPlayhead(1.5);
    state.setPlayhead(1.5);
    // NaN is ignored, so the playhead stays at 1.5 and sends nothing.
    state.setPlayhead(std::nan(""));
    state.setActiveSceneIndex(1);
    state.setActiveSceneIndex(1);
    state.setActiveSceneIndex(7); // clamped to the last scene: no change
    state.setSelectedLayerIDs({a});
    state.setSelectedLayerIDs({a});
    // properties is already the tab, so setting it sends nothing.
    state.setInspectorTab(InspectorTab::properties);
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(playhead.count(), 1);
    EXPECT_EQ(scene.count(), 1);
    EXPECT_EQ(tab.count(), 0);
    EXPECT_EQ(state.playhead(), 1.5);
}

TEST(EditorStateBasics, NewEditorsStartEmptyWithTheirOwnIds)
{
    MemoryPreferenceStore prefs;
    test::FakeAudioDevice device;
    // Each editor gets its own id, even when built from equal documents and the same preferences.
    EditorState one(TweenDocument{}, prefs);
    EditorState two(TweenDocument{}, prefs);
    EXPECT_NE(one.editorId(), two.editorId());
    EXPECT_TRUE(one.selectedLayerIDs().empty());
    EXPECT_TRUE(one.timelineSelection().empty());
    EXPECT_EQ(one.playhead(), 0);
    EXPECT_FALSE(one.isPlaying());
    EXPECT_EQ(one.inspectorTab(), InspectorTab::properties);
    EXPECT_FALSE(one.gateOpen());
    EXPECT_TRUE(one.keyframeAtPlayhead());
    EXPECT_EQ(one.rippleMode(), TimelineRippleMode::none);
    EXPECT_EQ(one.playMode(), PlayMode::once);
    EXPECT_EQ(one.sheetInputs().spanSheets.distributeGap, "0.0");
    EXPECT_EQ(one.sheetInputs().spanSheets.staggerAmount, "0.5");
    EXPECT_EQ(one.sheetInputs().spanSheets.staggerCurve, "0");
    EXPECT_EQ(one.sheetInputs().spanSheets.staggerOrder, StaggerOrder::earliestFirst);
    EXPECT_EQ(one.sheetInputs().mixMatchTextPool, "");
}

TEST_F(EditorFixture, CommandsGoToTheHubUnlessAHandlerIsInstalled)
{
    QObject context;
    QVariantMap seen;
    CommandHub::shared()->subscribe(&context, "KNTEditorTestCommand", [&](const QVariantMap& info) { seen = info; });
    // With no handler installed, post sends the name and info map to CommandHub::shared(), whose
    // subscriber sees n = 3.
    state.post("KNTEditorTestCommand", {{"n", 3}});
    EXPECT_EQ(seen.value("n").toInt(), 3);
    QString handled;
    state.setPostHandler([&](const QString& name, const QVariantMap&) { handled = name; });
    seen.clear();
    // Once a handler is set, it takes the command and the hub's subscriber gets nothing.
    state.post("KNTEditorTestCommand");
    EXPECT_EQ(handled, "KNTEditorTestCommand");
    EXPECT_TRUE(seen.isEmpty());
}

// ---- opening ----

TEST_F(EditorFixture, EditsDuringTheOpenSequenceAreNotUndoableAndTheRelinkCheckRunsBeforeTheClear)
{
    int relinkRuns = 0;
    // runOpenSequence runs the relink check later, not at once: after 100 ms it has not run, and
    // it has by the time openSequenceDone turns true, within 2 s.
    state.runOpenSequence([&] {
        ++relinkRuns;
        EXPECT_FALSE(state.openSequenceDone());
        edit("Reconnect Video", [](TweenScene& s) { s.name = "Relinked"; });
    });
    // Edits made before the sequence ends, whether inside the check or not, leave no step.
    edit("Early", [](TweenScene& s) { s.layers.push_back(Layer{}); });
    EXPECT_EQ(state.undoStack().count(), 0);
    EXPECT_FALSE(state.openSequenceDone());
    QTest::qWait(100);
    EXPECT_EQ(relinkRuns, 0); // not before 0.2 s
    QTRY_VERIFY_WITH_TIMEOUT(state.openSequenceDone(), 2000);
    EXPECT_EQ(relinkRuns, 1);
    EXPECT_EQ(state.activeScene().name, "Relinked");
    // The Relinked name stays, but the open sequence leaves nothing to undo.
    EXPECT_FALSE(state.undoStack().canUndo()); // undo right after opening does nothing
    edit("Later", [](TweenScene& s) { s.layers.push_back(Layer{}); });
    EXPECT_EQ(state.undoStack().count(), 1);

    // A second showing (a restored window) changes nothing.
    state.runOpenSequence([&] { ++relinkRuns; });
    QTest::qWait(400);
    EXPECT_EQ(state.undoStack().count(), 1);
    EXPECT_EQ(relinkRuns, 1);
}

// ---- selection reset ----

TEST_F(EditorFixture, ANewLayerSelectionDropsEveryItemSelection)
{
    const Uuid layer = Uuid::random(), span = Uuid::random(), key = Uuid::random();
    state.setTimelineSelection({TimelineItemRef::span(layer, span), TimelineItemRef::keyframe(layer, key)});
    state.setSelectedSpanID(span);
    state.setSelectedKeyframeID(key);
    QSignalSpy timeline(&state, &EditorState::timelineSelectionChanged);
    // A new layer selection clears the timeline selection and the selected span and keyframe, with
    // a single timelineSelectionChanged.
    state.setSelectedLayerIDs({layer});
    EXPECT_TRUE(state.timelineSelection().empty());
    EXPECT_FALSE(state.selectedSpanID());
    EXPECT_FALSE(state.selectedKeyframeID());
    EXPECT_EQ(timeline.count(), 1);
    EXPECT_EQ(state.primaryLayerID(), layer);
}

TEST_F(EditorFixture, ATimelineSelectionKeepsOnlyTheSpanAndKeyframeItStillHolds)
{
    const Uuid a = Uuid::random(), s = Uuid::random(), k = Uuid::random(), p = Uuid::random();
    const auto spanS = TimelineItemRef::span(a, s);
    const auto keyK = TimelineItemRef::keyframe(a, k);
    state.setTimelineSelection({spanS, keyK});
    state.setSelectedSpanID(s);
    state.setSelectedKeyframeID(k);

    // The selected span and keyframe stay while the new timeline selection still holds their
    // items, and go when it drops them.
    state.setTimelineSelection({spanS, keyK, TimelineItemRef::pulse(a, p)}); // only adds a pulse
    EXPECT_EQ(state.selectedSpanID(), s);
    EXPECT_EQ(state.selectedKeyframeID(), k);
    state.setTimelineSelection({spanS});
    EXPECT_EQ(state.selectedSpanID(), s);
    EXPECT_FALSE(state.selectedKeyframeID());
    state.setTimelineSelection({});
    EXPECT_FALSE(state.selectedSpanID());

    // K's wait tail alone does not hold K.
    state.setTimelineSelection({keyK});
    state.setSelectedKeyframeID(k);
    // A wait tail names k but is an item of its own, so the selected keyframe goes.
    state.setTimelineSelection({TimelineItemRef::waitTail(a, k)});
    EXPECT_FALSE(state.selectedKeyframeID());
    EXPECT_EQ(state.currentSelectedSpanCount(), 0);
    state.setTimelineSelection({spanS, TimelineItemRef::span(a, Uuid::random()), keyK, TimelineItemRef::pulse(a, p)});
    // Only span items count: two spans among four items give 2.
    EXPECT_EQ(state.currentSelectedSpanCount(), 2);
}

// ---- the history and the views' snapshots ----

TEST_F(EditorFixture, ScenesTakenBetweenEditsNeverStandInForChangedOnes)
{
    // The canvas takes the scene as the history keeps it at every paint; a scene taken while it is
    // as the history stored it is shared without comparing. Edits of every door, each followed by
    // such a take, must still undo and redo to exactly what was there, and the save mark must see
    // every difference.
    auto take = [&] { (void)state.undoCoordinator().snapshot(state.activeScene()); };
    // seen holds the scene after each recorded step: start, Add, Drag and Nudge.
    std::vector<Json> seen{state.activeScene().toJson()};
    take();
    edit("Add", [](TweenScene& s) { s.layers = {Layer{}, Layer{}, Layer{}}; });
    take();
    seen.push_back(state.activeScene().toJson());

    const TweenScene dragStart = state.activeScene();
    state.liveWrite([](TweenScene& s) { s.layers[0].transform.x = 5; });
    take();
    state.liveWrite([](TweenScene& s) { s.layers[0].transform.x = 9; });
    take();
    state.commit("Drag", dragStart);
    endTurn();
    take();
    seen.push_back(state.activeScene().toJson());

    edit("Nudge", [](TweenScene& s) { s.layers[1].transform.y += 1; });
    take();
    seen.push_back(state.activeScene().toJson());

    state.openNumericUndoGate();
    state.mutateScene("Rename", [](TweenScene& s) { s.layers[2].name = "Typed"; });
    take();
    // Cancelling the open numeric gate takes back the Typed rename, leaving the Nudge state.
    state.cancelNumericUndoGate();
    take();
    ASSERT_EQ(state.activeScene().toJson(), seen.back());

    // The mark is taken at the last state, so only that state has the content it marked.
    const EditorState::ContentMark mark = state.markContent();
    EXPECT_TRUE(state.hasContent(mark));
    for (std::size_t k = seen.size() - 1; k > 0; --k) {
        ASSERT_TRUE(state.undo());
        take();
        EXPECT_EQ(state.activeScene().toJson(), seen[k - 1]) << k;
        EXPECT_FALSE(state.hasContent(mark)) << k;
    }
    for (std::size_t k = 1; k < seen.size(); ++k) {
        ASSERT_TRUE(state.redo());
        take();
        EXPECT_EQ(state.activeScene().toJson(), seen[k]) << k;
        // Redo reaches the marked content again only at the last step.
        EXPECT_EQ(state.hasContent(mark), k + 1 == seen.size()) << k;
    }
}

// ---- selected layers that go away ----

TEST_F(EditorFixture, LayersAnUndoOrRedoTakesAwayLeaveTheSelection)
{
    Layer child;
    Layer group;
    group.kind = LayerKind::group;
    group.children = {child};
    const Layer kept;
    edit("Add", [&](TweenScene& s) { s.layers = {kept, group}; });

    // Paste, then undo it: the pasted layers were selected and are gone.
    state.setSelectedLayerIDs({group.id});
    copySelection(state);
    // The copied group is pasted as a third layer with a new id and becomes the selection.
    pasteSelection(state);
    endTurn();
    ASSERT_EQ(state.activeScene().layers.size(), 3u);
    const Uuid pasted = state.activeScene().layers[2].id;
    ASSERT_EQ(state.selectedLayerIDs().items(), std::vector<Uuid>{pasted});
    QSignalSpy selection(&state, &EditorState::selectionChanged);
    state.undo();
    // Undo removes the pasted layer, so its id leaves the selection, with one selectionChanged.
    EXPECT_TRUE(state.selectedLayerIDs().empty());
    EXPECT_EQ(selection.count(), 1);
    state.redo(); // the pasted layer is back, not selected again
    EXPECT_TRUE(state.selectedLayerIDs().empty());

    // Only the ids that went are dropped, the others keep their order; layers that only moved stay.
    state.setSelectedLayerIDs({child.id, pasted, kept.id});
    edit("Move", [](TweenScene& s) { std::swap(s.layers[0], s.layers[1]); });
    EXPECT_EQ(state.selectedLayerIDs().items(), (std::vector<Uuid>{child.id, pasted, kept.id}));
    state.undo(); // the move
    state.undo(); // the paste
    // After the two undos the pasted layer is gone: its id is dropped, and child and kept stay in
    // their order.
    EXPECT_EQ(state.selectedLayerIDs().items(), (std::vector<Uuid>{child.id, kept.id}));

    // A redo that deletes a selected layer, a child among them.
    state.setSelectedLayerIDs({child.id});
    deleteSelected(state);
    endTurn();
    state.undo();
    state.setSelectedLayerIDs({kept.id, child.id});
    // The redo deletes child again, from inside its group, and drops it from the new selection.
    state.redo();
    EXPECT_EQ(state.selectedLayerIDs().items(), std::vector<Uuid>{kept.id});

    // An edit that removes nothing leaves the selection and its signal alone.
    selection.clear();
    edit("Nudge", [](TweenScene& s) { s.layers[0].transform.x += 1; });
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(state.selectedLayerIDs().items(), std::vector<Uuid>{kept.id});

    // Many selected layers (looked for through a table): the same.
    std::vector<Layer> many(40);
    // 40 new layers go in at the front, so the scene now holds 42 layers, and all of them are
    // selected in scene order.
    edit("Add Many", [&](TweenScene& s) { s.layers.insert(s.layers.begin(), many.begin(), many.end()); });
    OrderedSet<Uuid> all;
    for (const Layer& layer : state.activeScene().layers)
        all.insert(layer.id);
    state.setSelectedLayerIDs(all);
    edit("Nudge", [](TweenScene& s) { s.layers.back().transform.x += 1; });
    EXPECT_EQ(state.selectedLayerIDs().items(), all.items());
    edit("Delete Some", [](TweenScene& s) { s.layers.erase(s.layers.begin() + 10, s.layers.begin() + 30); });
    std::vector<Uuid> left = all.items();
    // Layers 10 to 29 are among the new ones, so those same positions leave the selection.
    left.erase(left.begin() + 10, left.begin() + 30);
    EXPECT_EQ(state.selectedLayerIDs().items(), left);
}

// ---- ripple scope ----

TEST_F(EditorFixture, RippleScopeTakesSelectedAndPinnedLayersWithTheirDescendants)
{
    Layer grandchild, plain;
    Layer inner;
    inner.kind = LayerKind::group;
    inner.children = {grandchild};
    Layer leaf;
    Layer outer;
    outer.kind = LayerKind::group;
    outer.children = {leaf, inner};
    state.liveWrite([&](TweenScene& s) { s.layers = {outer, plain}; });

    state.setSelectedLayerIDs({outer.id});
    // With kntRippleScope unset, the scope is every layer, given as an empty result.
    EXPECT_FALSE(state.rippleScopeLayerIDs()); // scope "all"
    prefs.setValue("kntRippleScope", std::string("Current"));
    // The value is matched case-sensitively: "Current" is not "current" and leaves the scope at
    // every layer.
    EXPECT_FALSE(state.rippleScopeLayerIDs());
    prefs.setValue("kntRippleScope", std::string("current"));
    // With "current", the scope is the selected outer group plus every layer inside it, grandchild
    // included.
    EXPECT_EQ(state.rippleScopeLayerIDs(), (std::set<Uuid>{outer.id, leaf.id, inner.id, grandchild.id}));
    state.setSelectedLayerIDs({});
    EXPECT_FALSE(state.rippleScopeLayerIDs());
    // With nothing selected, pinned layers make up the scope, here plain alone.
    state.setTimelinePinnedLayerIDs({plain.id});
    EXPECT_EQ(state.rippleScopeLayerIDs(), (std::set<Uuid>{plain.id}));
}

} // namespace
} // namespace knt
