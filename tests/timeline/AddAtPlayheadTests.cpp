// Adding a pulse or a keyframe at the playhead: one undo step each, the value the layer has
// there, the interpolation cache renewed; the "+" menu per layer kind.

#include "support/FakeEditContext.h"
#include "timeline/AddAtPlayhead.h"

#include "model/Interpolation.h"

#include <QAction>
#include <QMenu>

using namespace knt;

namespace {

// Builds the "+" menu with no parent and holds it in a unique_ptr so it is deleted on return; each
// separator is written as "|" so the expected lists show where separators fall.
QStringList menuTitles(const Layer& layer, test::FakeEditContext& edit)
{
    std::unique_ptr<QMenu> menu(buildAddTrackMenu(edit, layer, nullptr));
    QStringList titles;
    for (QAction* a : menu->actions())
        titles << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return titles;
}

} // namespace

TEST(AddAtPlayhead, MenusPerKind)
{
    test::FakeEditContext edit;
    Layer hotspot;
    hotspot.kind = LayerKind::hotspot;
    // A hotspot offers only property rows, with no Pulse entry and no separator.
    EXPECT_EQ(menuTitles(hotspot, edit), (QStringList{"X", "Y", "Width", "Height", "Opacity"}));
    Layer zoom;
    zoom.kind = LayerKind::zoom;
    EXPECT_EQ(menuTitles(zoom, edit), (QStringList{"Pulse", "|", "X", "Y", "Width", "Height"}));
    // For each of these kinds only the absence of a "Bend" entry is checked, not the full list.
    for (LayerKind kind : {LayerKind::rectangle, LayerKind::text, LayerKind::image, LayerKind::group, LayerKind::cursor,
                           LayerKind::line, LayerKind::gradientField, LayerKind::video}) {
        Layer l;
        l.kind = kind;
        EXPECT_FALSE(menuTitles(l, edit).contains(QStringLiteral("Bend")));
    }
}

TEST(AddAtPlayhead, PulseClampsSelectsAndUndoes)
{
    test::FakeEditContext edit;
    edit.scene().duration = 10;
    Layer inner;
    // The pulse at 10 sits at the scene's end, and the layer is nested in a group so the add must
    // find a child by its id.
    inner.pulses = {Pulse(10)};
    Layer group;
    group.kind = LayerKind::group;
    group.children = {inner};
    edit.layers() = {group};
    // A copy of the scene taken before the add, compared through JSON after undo to show that undo
    // restores every field.
    const TweenScene before = edit.scene();
    const Uuid innerId = edit.layers()[0].children[0].id;

    // The playhead at 12 lies past the 10 s duration, so the new pulse is clamped to 10, the same
    // time as the existing one.
    edit.playheadSeconds = 12;
    ASSERT_TRUE(addPulseAtPlayhead(edit, innerId));
    const Layer& after = edit.layers()[0].children[0];
    ASSERT_EQ(after.pulses.size(), 2u);
    EXPECT_DOUBLE_EQ(after.pulses[1].time, 10); // beyond the end: the scene's end, beside the other
    // The added pulse becomes the whole timeline selection.
    EXPECT_EQ(edit.timelineItems.items(),
              (std::vector<TimelineItemRef>{TimelineItemRef::pulse(innerId, after.pulses[1].id)}));
    EXPECT_EQ(edit.undoTitle(), QStringLiteral("Add Pulse"));
    edit.stack.undo();
    EXPECT_EQ(edit.scene().toJson(), before.toJson());

    // A layer that is gone: nothing, not even an undo step.
    const int steps = edit.stack.count();
    // A random id matches no layer, so the call returns false and the undo stack keeps its count.
    EXPECT_FALSE(addPulseAtPlayhead(edit, Uuid::random()));
    EXPECT_EQ(edit.stack.count(), steps);
}

TEST(AddAtPlayhead, KeyframeTakesTheValueAtThePlayheadAndReplacesNearOnes)
{
    test::FakeEditContext edit;
    edit.scene().duration = 10;
    Layer l;
    l.opacity = 1;
    // Playhead 2 against these: 1.9995 and 2.0005 are 0.0005 s away and get replaced; 2.0015 is
    // 0.0015 s away and stays; the X keyframe at 2 is another property and stays. Six keyframes,
    // minus two, plus the new one, gives five.
    l.keyframes = {Keyframe(AnimatableProperty::opacity, 0, KeyValue::number(0)),
                   Keyframe(AnimatableProperty::opacity, 4, KeyValue::number(1)),
                   Keyframe(AnimatableProperty::opacity, 2 - 0.0005, KeyValue::number(0.9)),
                   Keyframe(AnimatableProperty::opacity, 2 + 0.0005, KeyValue::number(0.9)),
                   Keyframe(AnimatableProperty::opacity, 2.0015, KeyValue::number(0.9)),
                   Keyframe(AnimatableProperty::x, 2, KeyValue::number(5))};
    edit.layers() = {l};
    const Uuid id = edit.layers()[0].id;
    edit.playheadSeconds = 2;
    // Read before the add, so it is the opacity that interpolation gives at 2 s from the keyframes
    // then present, including the near ones that are later removed.
    const double expected = Interpolation::resolve(edit.layers()[0], 2).opacity;
    ASSERT_NE(expected, edit.layers()[0].opacity); // the keyframed value, not the stored one
    // Saved so the test can show that the add renews the interpolation cache.
    const auto generation = Interpolation::generation();
    const TweenScene before = edit.scene();

    ASSERT_TRUE(addKeyframeAtPlayhead(edit, id, AnimatableProperty::opacity));
    const auto& kfs = edit.layers()[0].keyframes;
    ASSERT_EQ(kfs.size(), 5u); // the two within 0.001 s gone, 2.0015 and the X keyframe stay
    // The new keyframe is appended at the end of the list.
    const Keyframe& added = kfs.back();
    EXPECT_EQ(added.property, AnimatableProperty::opacity);
    EXPECT_DOUBLE_EQ(added.time, 2);
    EXPECT_DOUBLE_EQ(std::get<0>(added.value.value), expected);
    EXPECT_EQ(added.easing, Easing::easeInOut());
    EXPECT_DOUBLE_EQ(added.wait, 0);
    EXPECT_EQ(edit.undoTitle(), QStringLiteral("Add Opacity Keyframe"));
    EXPECT_NE(Interpolation::generation(), generation);
    edit.stack.undo();
    EXPECT_EQ(edit.scene().toJson(), before.toJson());
}
