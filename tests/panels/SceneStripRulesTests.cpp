// The scene strip's Qt-free rules over a document value.

#include "model/Document.h"
#include "panels/SceneStripOps.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace knt;
using namespace knt::scenestrip;

namespace {

// Builds a document with one scene per name, in order. An empty name leaves the scene unnamed, so
// its display name falls back to its position, such as "Scene 2".
TweenDocument docWith(std::initializer_list<const char*> names, std::int64_t active = 0)
{
    TweenDocument doc;
    // Cleared so that only the listed scenes remain.
    doc.scenes.clear();
    for (const char* n : names) {
        TweenScene s;
        if (*n)
            s.name = n;
        doc.scenes.push_back(s);
    }
    doc.activeSceneIndex = active;
    return doc;
}

// Joins the scene names into one string, with "?" for an unnamed scene, so an order reads like
// "BCAD".
std::string order(const TweenDocument& doc)
{
    std::string out;
    for (const auto& s : doc.scenes)
        out += s.name.value_or("?");
    return out;
}

} // namespace

TEST(SceneStripRules, SelectDeleteDuplicate)
{
    TweenDocument doc = docWith({"A", "B", "C"}, 1);
    // Selecting the active index or one past the end returns false and leaves the document alone.
    EXPECT_FALSE(selectScene(doc, 1)); // the active chip: nothing
    EXPECT_FALSE(selectScene(doc, 7));
    EXPECT_TRUE(selectScene(doc, 2));
    EXPECT_EQ(doc.activeSceneIndex, 2);

    // Four scenes, index 2 active.
    struct Case {
        std::int64_t deleted;
        std::int64_t active;
        const char* activeName;
    };
    // Four scenes with C at index 2 active. Deleting C makes the scene before it, B, active.
    // Deleting D leaves C active at 2. Deleting A shifts C down to index 1, still active.
    for (Case c : {Case{2, 1, "B"}, Case{3, 2, "C"}, Case{0, 1, "C"}}) {
        TweenDocument d = docWith({"A", "B", "C", "D"}, 2);
        deleteSceneAt(d, c.deleted);
        EXPECT_EQ(d.activeSceneIndex, c.active) << c.deleted;
        EXPECT_EQ(d.scenes[static_cast<std::size_t>(d.activeSceneIndex)].name, c.activeName) << c.deleted;
    }
    TweenDocument one = docWith({"A"});
    // The last scene cannot be deleted, and deleteSceneAt leaves it in place.
    EXPECT_FALSE(canDeleteScene(one));
    deleteSceneAt(one, 0);
    EXPECT_EQ(one.scenes.size(), 1u);

    // Duplicating the unnamed scene at index 1: "Scene 2 Copy" at 2, active, same layer ids.
    TweenDocument dup = docWith({"A", "", "C"});
    // The layer shows that a duplicate gets a new scene id but keeps its layers' ids.
    dup.scenes[1].layers.push_back(Layer{});
    ASSERT_TRUE(duplicateSceneAt(dup, 1));
    ASSERT_EQ(dup.scenes.size(), 4u);
    EXPECT_EQ(dup.scenes[2].name, "Scene 2 Copy");
    EXPECT_EQ(dup.activeSceneIndex, 2);
    EXPECT_NE(dup.scenes[2].id, dup.scenes[1].id);
    EXPECT_EQ(dup.scenes[2].layers.at(0).id, dup.scenes[1].layers.at(0).id);
    ASSERT_TRUE(duplicateSceneAt(dup, 0));
    EXPECT_EQ(dup.scenes[1].name, "A Copy");
}

TEST(SceneStripRules, AddingScenes)
{
    TweenDocument doc = docWith({"A", "B", "C"}, 1);
    doc.scenes[1].width = 1280;
    doc.scenes[1].height = 720;
    doc.scenes[1].fps = 30;
    doc.scenes[1].duration = 8;
    doc.scenes[1].background = ColorRGBA{0, 0, 0, 1};
    doc.scenes[1].endPause = 1.5;
    doc.scenes[1].transition = SceneTransition{SceneTransitionKind::push, 1};
    // A new scene takes the active scene's size, fps, duration and background, but not its end
    // pause, transition or name. It is appended at index 3 and made active.
    TweenDocument added = doc;
    added.addScene();
    EXPECT_EQ(added.activeSceneIndex, 3);
    const TweenScene& n = added.scenes[3];
    EXPECT_EQ(n.width, 1280);
    EXPECT_EQ(n.height, 720);
    EXPECT_EQ(n.fps, 30);
    EXPECT_EQ(n.duration, 8);
    EXPECT_EQ(n.background, (ColorRGBA{0, 0, 0, 1}));
    EXPECT_EQ(n.endPause, 0);
    EXPECT_FALSE(n.transition);
    EXPECT_FALSE(n.name);
    TweenDocument duplicated = doc;
    // Duplicating inserts the copy right after the active scene, at index 2, with the end pause
    // kept.
    duplicated.duplicateActiveScene();
    EXPECT_EQ(duplicated.activeSceneIndex, 2);
    EXPECT_EQ(duplicated.scenes[2].name, "B Copy");
    EXPECT_EQ(duplicated.scenes[2].endPause, 1.5);

    // With no scene to copy, the defaults are 1920×1080, 60 fps, 5 s and white.
    TweenDocument empty = docWith({});
    empty.addScene();
    ASSERT_EQ(empty.scenes.size(), 1u);
    EXPECT_EQ(empty.scenes[0].width, 1920);
    EXPECT_EQ(empty.scenes[0].height, 1080);
    EXPECT_EQ(empty.scenes[0].fps, 60);
    EXPECT_EQ(empty.scenes[0].duration, 5);
    EXPECT_EQ(empty.scenes[0].background, ColorRGBA::white());
}

TEST(SceneStripRules, RenameTexts)
{
    TweenDocument doc = docWith({"", "Named"});
    EXPECT_EQ(nameFieldText(doc.scenes[0], 0), "Scene 1");
    EXPECT_EQ(nameFieldText(doc.scenes[1], 1), "Named");
    // Stored names are trimmed of spaces and newlines. An all-blank name clears the name, so the
    // display falls back to "Scene 1".
    storeSceneName(doc, 0, "  Intro \n");
    EXPECT_EQ(doc.scenes[0].name, "Intro");
    storeSceneName(doc, 0, "   ");
    EXPECT_FALSE(doc.scenes[0].name);
    EXPECT_EQ(doc.scenes[0].displayName(0), "Scene 1");
}

TEST(SceneStripRules, ReorderByDragMarker)
{
    // A B C D, A dragged into C → B C A D, A still active.
    TweenDocument doc = docWith({"A", "B", "C", "D"}, 0);
    // The marker holds the id of the dragged scene. dragEnter moves that scene to the entered
    // index straight away.
    std::optional<Uuid> marker = doc.scenes[0].id;
    const Uuid aID = doc.scenes[0].id;
    EXPECT_TRUE(dragEnter(doc, marker, doc.scenes[2].id, 2));
    EXPECT_EQ(order(doc), "BCAD");
    EXPECT_EQ(doc.scenes[static_cast<std::size_t>(doc.activeSceneIndex)].id, aID);
    // Released over its own place: accepted, nothing moves, marker cleared.
    EXPECT_FALSE(dragEnter(doc, marker, aID, 2));
    EXPECT_TRUE(performDrop(doc, marker, 2));
    EXPECT_EQ(order(doc), "BCAD");
    EXPECT_FALSE(marker);
    // Without a marker, an outside text drag moves nothing.
    EXPECT_FALSE(dragEnter(doc, marker, doc.scenes[0].id, 0));
    EXPECT_FALSE(performDrop(doc, marker, 0));
    EXPECT_EQ(order(doc), "BCAD");

    TweenDocument d2 = docWith({"A", "B", "C", "D"});
    std::optional<Uuid> m2 = d2.scenes[3].id;
    // D entering index 1 is taken out and reinserted there: A D B C.
    dragEnter(d2, m2, d2.scenes[1].id, 1);
    EXPECT_EQ(order(d2), "ADBC");
    // A marker whose scene is gone is refused and cleared.
    std::optional<Uuid> gone = Uuid::random();
    EXPECT_FALSE(performDrop(d2, gone, 1));
    EXPECT_FALSE(gone);
}

TEST(SceneStripRules, Transitions)
{
    TweenDocument doc = docWith({"A", "B"});
    EXPECT_EQ(transitionTooltip(doc.scenes[0].transition), "No transition");
    // A new transition starts at 0.5 s and shows as "Kind · seconds" with two decimals. Clearing
    // it forgets the 1.25 s, so fade set afterwards starts again at 0.5.
    setTransitionKind(doc, 0, SceneTransitionKind::zoom);
    EXPECT_EQ(transitionTooltip(doc.scenes[0].transition), "Zoom \u00B7 0.50s");
    setTransitionKind(doc, 0, SceneTransitionKind::push);
    EXPECT_EQ(doc.scenes[0].transition->duration, 0.5);
    doc.scenes[0].transition = SceneTransition{SceneTransitionKind::fade, 1.25};
    setTransitionKind(doc, 0, std::nullopt);
    EXPECT_FALSE(doc.scenes[0].transition);
    setTransitionKind(doc, 0, SceneTransitionKind::fade);
    EXPECT_EQ(doc.scenes[0].transition->duration, 0.5);

    struct Case {
        double typed;
        double stored;
    };
    // Typed durations are clamped to 0.1–5.0 and rounded to one decimal. 0, −3 and NaN store 0.1;
    // 12 stores 5.0; 0.25 becomes 0.3, 0.24 becomes 0.2 and 1.234 becomes 1.2.
    for (Case c : {Case{0, 0.1}, Case{12, 5.0}, Case{0.25, 0.3}, Case{0.24, 0.2}, Case{4.96, 5.0}, Case{1.234, 1.2},
                   Case{-3, 0.1}, Case{NAN, 0.1}})
        EXPECT_DOUBLE_EQ(clampedTransitionDuration(c.typed), c.stored) << c.typed;

    struct Step {
        double from;
        int step;
        double to;
    };
    // A step moves the duration by 0.1 within the same 0.1–5.0 range, so 5.0 up and 0.1 down stay
    // put. The kind is kept.
    for (Step s : {Step{5.0, +1, 5.0}, Step{0.1, -1, 0.1}, Step{0.5, +1, 0.6}}) {
        doc.scenes[0].transition = SceneTransition{SceneTransitionKind::push, s.from};
        stepTransitionDuration(doc, 0, s.step);
        EXPECT_DOUBLE_EQ(doc.scenes[0].transition->duration, s.to) << s.from;
        EXPECT_EQ(doc.scenes[0].transition->kind, SceneTransitionKind::push);
    }
    // An index that is gone changes nothing.
    setTransitionKind(doc, 5, SceneTransitionKind::zoom);
    setTransitionDuration(doc, -1, 2);
    EXPECT_EQ(doc.scenes.size(), 2u);
}

TEST(SceneStripRules, MusicName)
{
    DocumentAudio a;
    a.urlString = "/music/Long Song.mp3";
    // Without a display name, the last component of the path is shown. A display name, when set,
    // wins.
    EXPECT_EQ(musicDisplayName(a), "Long Song.mp3");
    a.displayName = "Bed";
    EXPECT_EQ(musicDisplayName(a), "Bed");
    TweenDocument doc;
    EXPECT_FALSE(hasMusic(doc));
    // An audio value with its default url counts as no music; only one given a url does.
    doc.audio = DocumentAudio{};
    EXPECT_FALSE(hasMusic(doc));
    doc.audio->urlString = "/x.wav";
    EXPECT_TRUE(hasMusic(doc));
}
