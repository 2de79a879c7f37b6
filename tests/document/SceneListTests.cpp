/*
 * Checks TweenDocument's scene-list edits: moving and deleting scenes while activeSceneIndex keeps
 * naming the same scene, adding and duplicating scenes, display names, and document timing.
 * lettered builds a document whose scenes are named "A", "B", …, and order joins those names into
 * one string, so each expectation reads as a scene order such as "BCA". One ListCase table drives
 * the move and delete cases through a single parameterized test; the other tests stand alone.
 */
#include "model/Document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace knt {
namespace {

// A document of named scenes ("A", "B", …) with the given active index.
TweenDocument lettered(int count, std::int64_t active)
{
    TweenDocument doc;
    // A default TweenDocument already holds a scene (the add test below edits scenes[0] of a fresh
    // one), so the list is emptied to get exactly count scenes.
    doc.scenes.clear();
    for (int i = 0; i < count; ++i) {
        TweenScene s;
        s.name = std::string(1, static_cast<char>('A' + i));
        doc.scenes.push_back(s);
    }
    // Stored as given, without clamping, so a table row can start from an out-of-range active
    // index such as 9.
    doc.activeSceneIndex = active;
    return doc;
}

std::string order(const TweenDocument& doc)
{
    std::string out;
    for (const TweenScene& s : doc.scenes) {
        // A scene without a name shows as "?", so a lost name would show up in the order string.
        out += s.name.value_or("?");
    }
    return out;
}

struct ListCase {
    const char* label;
    int count;
    std::int64_t active;
    enum Op { Move, Delete } op;
    // For Move, a is the source index and b the destination slot; Delete uses only a, and its rows
    // leave b at 0.
    std::int64_t a;
    std::int64_t b;
    std::string expectedOrder;
    std::int64_t expectedActive;
};

class SceneListOperation : public ::testing::TestWithParam<ListCase> { };

TEST_P(SceneListOperation, ReordersAndKeepsTheActiveScene)
{
    const ListCase& c = GetParam();
    TweenDocument doc = lettered(c.count, c.active);
    if (c.op == ListCase::Move) {
        doc.moveScene(c.a, c.b);
    } else {
        doc.deleteScene(c.a);
    }
    EXPECT_EQ(order(doc), c.expectedOrder);
    EXPECT_EQ(doc.activeSceneIndex, c.expectedActive);
}

// Destinations are slots counted before the source is taken out: on ABC, moving 0 to 3 gives BCA,
// and moving 0 to 1 changes nothing. With B active at 1, BCA puts it at 0. Slots past either end
// clamp, and out-of-range sources do nothing. An active index of 9 stands for the last scene, C,
// which then moves to 0. Deleting before the active scene shifts it down, and the only scene is
// never deleted.
INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneListOperation,
    ::testing::Values(ListCase{"move_first_to_end", 3, 1, ListCase::Move, 0, 3, "BCA", 0},
                      ListCase{"move_to_own_next_is_noop", 3, 1, ListCase::Move, 0, 1, "ABC", 1},
                      ListCase{"move_to_own_index_is_noop", 3, 1, ListCase::Move, 2, 2, "ABC", 1},
                      ListCase{"move_last_to_front", 3, 1, ListCase::Move, 2, 0, "CAB", 2},
                      ListCase{"move_active_itself", 3, 1, ListCase::Move, 1, 0, "BAC", 0},
                      ListCase{"destination_past_end_clamps", 3, 1, ListCase::Move, 0, 99, "BCA", 0},
                      ListCase{"destination_negative_clamps", 3, 1, ListCase::Move, 2, -5, "CAB", 2},
                      ListCase{"negative_source_noop", 3, 1, ListCase::Move, -1, 0, "ABC", 1},
                      ListCase{"source_past_end_noop", 3, 1, ListCase::Move, 3, 0, "ABC", 1},
                      ListCase{"move_keeps_out_of_range_active_clamped", 3, 9, ListCase::Move, 2, 0, "CAB", 0},
                      ListCase{"delete_active_last", 3, 2, ListCase::Delete, 2, 0, "AB", 1},
                      ListCase{"delete_active_first", 3, 0, ListCase::Delete, 0, 0, "BC", 0},
                      ListCase{"delete_before_active", 3, 2, ListCase::Delete, 0, 0, "BC", 1},
                      ListCase{"delete_after_active", 3, 0, ListCase::Delete, 2, 0, "AB", 0},
                      ListCase{"delete_past_end_noop", 3, 1, ListCase::Delete, 3, 0, "ABC", 1},
                      ListCase{"delete_negative_noop", 3, 1, ListCase::Delete, -1, 0, "ABC", 1},
                      ListCase{"last_scene_is_kept", 1, 0, ListCase::Delete, 0, 0, "A", 0}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.label); });

TEST(SceneList, AddCopiesCanvasSettingsOfTheActiveScene)
{
    TweenDocument doc;
    TweenScene& active = doc.scenes[0];
    active.width = 1280;
    active.height = 720;
    active.fps = 30;
    active.duration = 8;
    active.background = ColorRGBA::black();
    active.endPause = 2;
    active.name = "Intro";
    active.transition = SceneTransition{};
    active.layers = {Layer{}};

    // The new scene copies size, frame rate, duration and background from the active scene but not
    // its end pause, name, transition or layers. It gets a new id and becomes active at index 1.
    doc.addScene();
    ASSERT_EQ(doc.scenes.size(), 2u);
    EXPECT_EQ(doc.activeSceneIndex, 1);
    const TweenScene& added = doc.scenes[1];
    EXPECT_NE(added.id, doc.scenes[0].id);
    EXPECT_EQ(added.width, 1280);
    EXPECT_EQ(added.height, 720);
    EXPECT_EQ(added.fps, 30);
    EXPECT_EQ(added.duration, 8);
    EXPECT_EQ(added.background, ColorRGBA::black());
    EXPECT_EQ(added.endPause, 0);
    EXPECT_FALSE(added.name.has_value());
    EXPECT_FALSE(added.transition.has_value());
    EXPECT_TRUE(added.layers.empty());

    TweenDocument empty;
    empty.scenes.clear();
    // With no scene to copy from, the new scene takes TweenScene defaults, of which width 1920 is
    // checked.
    empty.addScene();
    ASSERT_EQ(empty.scenes.size(), 1u);
    EXPECT_EQ(empty.scenes[0].width, 1920);
    EXPECT_EQ(empty.activeSceneIndex, 0);
}

TEST(SceneList, DuplicateNamesTheCopyAndKeepsLayerIds)
{
    TweenDocument doc = lettered(2, 1);
    doc.scenes[1].name.reset();
    doc.scenes[1].layers = {Layer{}};
    // Scene 1 has no name, so the copy is named from its display label, "Scene 2", plus " Copy";
    // its layers keep their ids while the scene itself gets a new one.
    doc.duplicateActiveScene();
    ASSERT_EQ(doc.scenes.size(), 3u);
    EXPECT_EQ(doc.activeSceneIndex, 2);
    EXPECT_EQ(doc.scenes[2].name, std::optional<std::string>("Scene 2 Copy"));
    EXPECT_NE(doc.scenes[2].id, doc.scenes[1].id);
    ASSERT_EQ(doc.scenes[2].layers.size(), 1u);
    EXPECT_EQ(doc.scenes[2].layers[0].id, doc.scenes[1].layers[0].id);

    // A present but empty name gives " Copy", unlike displayName, which falls back to the numbered
    // label for an empty name.
    const std::vector<std::pair<std::optional<std::string>, std::string>> names = {{std::string("Intro"), "Intro Copy"},
                                                                                   {std::string(""), " Copy"}};
    for (const auto& [name, expected] : names) {
        TweenDocument d;
        d.scenes[0].name = name;
        d.duplicateActiveScene();
        EXPECT_EQ(d.scenes[1].name, std::optional<std::string>(expected));
    }

    TweenDocument middle = lettered(3, 0);
    middle.duplicateActiveScene();
    // The copy goes right after its source, not at the end, and becomes active there.
    EXPECT_EQ(order(middle), "AA CopyBC");
    EXPECT_EQ(middle.scenes[1].name, std::optional<std::string>("A Copy"));
    EXPECT_EQ(middle.activeSceneIndex, 1);

    TweenDocument none;
    none.scenes.clear();
    none.duplicateActiveScene();
    EXPECT_TRUE(none.scenes.empty());
}

TEST(SceneList, DisplayName)
{
    TweenScene s;
    // The index is zero-based and the label one-based: index 0 gives "Scene 1".
    EXPECT_EQ(s.displayName(0), "Scene 1");
    s.name = "";
    EXPECT_EQ(s.displayName(0), "Scene 1");
    s.name = "Intro";
    EXPECT_EQ(s.displayName(4), "Intro");
}

TEST(SceneList, DocumentTimeCountsDurationsOnly)
{
    TweenDocument doc = lettered(3, 0);
    doc.scenes[0].duration = 5;
    doc.scenes[1].duration = 3;
    doc.scenes[2].duration = 4;
    for (TweenScene& s : doc.scenes) {
        s.endPause = 2;
        s.transition = SceneTransition{SceneTransitionKind::fade, 1};
    }
    // Only durations count: 5 + 3 + 4 = 12, leaving out the end pauses of 2 and the fades of 1. A
    // start time is the sum of the earlier durations, 5 + 3 = 8 for scene 2, and indices outside
    // the list, 3 and -1, give 0.
    EXPECT_EQ(doc.totalDuration(), 12);
    EXPECT_EQ(doc.sceneStartTime(0), 0);
    EXPECT_EQ(doc.sceneStartTime(1), 5);
    EXPECT_EQ(doc.sceneStartTime(2), 8);
    EXPECT_EQ(doc.sceneStartTime(3), 0);
    EXPECT_EQ(doc.sceneStartTime(-1), 0);
    doc.scenes.clear();
    EXPECT_EQ(doc.totalDuration(), 0);
}

} // namespace
} // namespace knt
