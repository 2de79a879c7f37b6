// The item editors' edits without widgets: keyframe time and wait with the inspector ripple, the
// easing targets, pulse effects, the clip's end behaviour and trim, and the span fan-out.

#include "inspector/items/ItemEdits.h"
#include "model/Enums.h"

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::inspector;

namespace {

// Builds an opacity keyframe with value 1 at time t; these tests only vary its time and easing,
// and each call gets its own id that the selections refer to.
Keyframe key(double t, Easing e = Easing::easeInOut())
{
    return Keyframe(AnimatableProperty::opacity, t, KeyValue::number(1), e);
}

// A scene of the given duration (5 by default) with two top-level layers named A and B. The
// pointers a and b address elements of scene.layers, so they hold only while that vector is not
// reassigned or resized; tests set items through them and read results back through scene.layers.
struct Fixture {
    TweenScene scene;
    Layer* a;
    Layer* b;
    explicit Fixture(double duration = 5)
    {
        scene.duration = duration;
        Layer la, lb;
        la.name = "A";
        lb.name = "B";
        scene.layers = {la, lb};
        // The pointers are taken after the assignment above, because assigning the vector replaces
        // its elements.
        a = &scene.layers[0];
        b = &scene.layers[1];
    }
};

} // namespace

// The primary key on A moves to the typed time, and the other selected key on B moves by the same
// delta, clamped into [0, scene duration].
TEST(KeyframeTime, SelectedKeysFollowAndClampToTheScene)
{
    struct Case {
        double primary, other, time, expectOther;
    };
    // Case 1: 1.0 to 1.2 is +0.2, so 1.5 becomes 1.7. Case 2: +0.8 would put 4.5 at 5.3, past the
    // 5-second scene, so it stops at 5. Case 3: −1.5 would put 1.0 at −0.5, so it stops at 0.
    for (const Case& c : {Case{1.0, 1.5, 1.2, 1.7}, Case{4.0, 4.5, 4.8, 5.0}, Case{2.0, 1.0, 0.5, 0.0}}) {
        Fixture f;
        f.a->keyframes = {key(c.primary)};
        f.b->keyframes = {key(c.other)};
        const Uuid pk = f.a->keyframes[0].id, ok = f.b->keyframes[0].id;
        // B's key is selected both as a keyframe and through its wait tail; the expected 1.7
        // rather than 1.9 in case 1 shows it moves only once.
        OrderedSet<TimelineItemRef> sel{TimelineItemRef::keyframe(f.a->id, pk), TimelineItemRef::keyframe(f.b->id, ok),
                                        TimelineItemRef::waitTail(f.b->id, ok)};
        applyKeyframeTime(f.scene, sel, f.a->id, pk, c.time, TimelineRippleMode::none);
        EXPECT_DOUBLE_EQ(f.scene.layers[0].keyframes[0].time, c.time);
        EXPECT_NEAR(f.scene.layers[1].keyframes[0].time, c.expectOther, 1e-9) << c.primary << " → " << c.time;
    }
}

// The selection reaches three keys: p as primary, k2 as a keyframe and again through its wait
// tail, and k3 only through its wait tail. All three end with wait 0.4.
TEST(KeyframeWait, KeyAndWaitTailTargetsEachOnceAndOnlyWaitSuppresses)
{
    Fixture f;
    f.a->keyframes = {key(1), key(2)};
    f.b->keyframes = {key(1.5)};
    // k2 starts with a different wait, so the loop below proves it was overwritten.
    f.a->keyframes[1].wait = 0.9;
    const Uuid p = f.a->keyframes[0].id, k2 = f.a->keyframes[1].id, k3 = f.b->keyframes[0].id;
    OrderedSet<TimelineItemRef> sel{TimelineItemRef::keyframe(f.a->id, p), TimelineItemRef::keyframe(f.a->id, k2),
                                    TimelineItemRef::waitTail(f.a->id, k2), TimelineItemRef::waitTail(f.b->id, k3)};
    int suppressed = 0;
    // The callback counts how often the edit asks to suppress; one call must invoke it exactly
    // once, however many keys it writes.
    applyKeyframeWait(f.scene, sel, f.a->id, p, 0.4, TimelineRippleMode::none, [&] { ++suppressed; });
    EXPECT_EQ(suppressed, 1);
    for (const Layer& l : f.scene.layers)
        for (const Keyframe& k : l.keyframes)
            EXPECT_DOUBLE_EQ(k.wait, 0.4);
    // A missing primary still hides the pills, and changes nothing.
    applyKeyframeWait(f.scene, sel, f.a->id, Uuid::random(), 1, TimelineRippleMode::after, [&] { ++suppressed; });
    // With an unknown primary the callback still runs and the count reaches 2. Neither the wait of
    // 1 nor the after ripple is applied, so the keys keep 0.4.
    EXPECT_EQ(suppressed, 2);
    EXPECT_DOUBLE_EQ(f.scene.layers[0].keyframes[0].wait, 0.4);
}

// Moving A's key from 1.0 to 1.5 with ripple after pushes items at or after the edit point 1.0 on
// the other layer, including its children, by +0.5.
TEST(InspectorRipple, PushAfterMovesItemsFromTheEditPointAndStopsAtTheEnd)
{
    Fixture f;
    f.a->keyframes = {key(1.0)};
    // The pulse at 1.0 moves to 1.5. The one at 0.99995 still counts as at the edit point and
    // moves to 1.49995. The one at 0.9 stays.
    f.b->pulses = {Pulse(1.0), Pulse(0.99995), Pulse(0.9)};
    // Span (3, 4.8) would end at 5.3, past the 5-second scene, so it moves only +0.2 and keeps its
    // 1.8 length: (3.2, 5.0). Span (2, 4) moves the full +0.5.
    f.b->spans = {TimeSpan(3, 4.8), TimeSpan(2, 4)};
    Layer child;
    child.keyframes = {key(3)};
    f.b->children = {child};
    const Uuid p = f.a->keyframes[0].id;
    applyKeyframeTime(f.scene, {}, f.a->id, p, 1.5, TimelineRippleMode::after);
    const Layer& b = f.scene.layers[1];
    EXPECT_DOUBLE_EQ(b.pulses[0].time, 1.5);
    EXPECT_NEAR(b.pulses[1].time, 1.49995, 1e-9);
    EXPECT_DOUBLE_EQ(b.pulses[2].time, 0.9);
    EXPECT_NEAR(b.spans[0].start, 3.2, 1e-9);
    EXPECT_NEAR(b.spans[0].end, 5.0, 1e-9);
    EXPECT_NEAR(b.spans[1].start, 2.5, 1e-9);
    // Keys of a child layer are pushed too: 3 becomes 3.5.
    EXPECT_DOUBLE_EQ(b.children[0].keyframes[0].time, 3.5);
    EXPECT_DOUBLE_EQ(f.scene.layers[0].keyframes[0].time, 1.5); // the moved key is not pushed again
}

TEST(InspectorRipple, PushBeforeTinyDeltasAndEmptyClips)
{
    Fixture f;
    f.a->keyframes = {key(2.0)};
    f.b->keyframes = {key(0.5), key(3.0)};
    // Ripple before: A's key goes from 2.0 to 1.0, a delta of −1. B's key at 0.5, before the edit
    // point, would reach −0.5 and stops at 0. The key at 3.0 after it stays.
    applyKeyframeTime(f.scene, {}, f.a->id, f.a->keyframes[0].id, 1.0, TimelineRippleMode::before);
    EXPECT_DOUBLE_EQ(f.scene.layers[1].keyframes[0].time, 0.0);
    EXPECT_DOUBLE_EQ(f.scene.layers[1].keyframes[1].time, 3.0);

    Fixture g;
    g.a->keyframes = {key(1.0)};
    g.b->pulses = {Pulse(2)};
    g.b->kind = LayerKind::video;
    g.b->videoClip = VideoClip(3, 3);
    // A move of only 0.00005 with ripple both leaves the pulse at 2 untouched.
    applyKeyframeTime(g.scene, {}, g.a->id, g.a->keyframes[0].id, 1.00005, TimelineRippleMode::both);
    EXPECT_DOUBLE_EQ(g.scene.layers[1].pulses[0].time, 2);
    // From 1.00005 to 1.5 is a delta of 0.49995, so the pulse at 2 lands at 2.49995.
    applyKeyframeTime(g.scene, {}, g.a->id, g.a->keyframes[0].id, 1.5, TimelineRippleMode::both);
    EXPECT_NEAR(g.scene.layers[1].pulses[0].time, 2.49995, 1e-9);
    EXPECT_DOUBLE_EQ(g.scene.layers[1].videoClip.sceneStart, 3); // start ≥ end: never shifted
}

TEST(Easing, TargetsNamesAndShownPreset)
{
    Fixture f;
    f.a->keyframes = {key(1, Easing::linear()), key(2, Easing::easeIn()), key(3, Easing::spring(100, 10))};
    f.b->spans = {TimeSpan(0, 1)};
    const Uuid la = f.a->id;
    const auto& k = f.a->keyframes;
    // Primary + span: one target.
    OrderedSet<TimelineItemRef> sel{TimelineItemRef::keyframe(la, k[0].id),
                                    TimelineItemRef::span(f.b->id, f.b->spans[0].id)};
    // A span in the selection is never an easing target, so only the primary key remains and the
    // action name has no count.
    auto t = easingTargets(f.scene, sel, la, 0);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(easingActionName(t.size()), "Change Easing");
    // Three keys; a key only through its wait tail is no target.
    sel = {TimelineItemRef::keyframe(la, k[0].id), TimelineItemRef::keyframe(la, k[1].id),
           TimelineItemRef::keyframe(la, k[2].id), TimelineItemRef::waitTail(f.b->id, Uuid::random())};
    // Three keys give three targets; the wait-tail ref with a random id adds none, and the name
    // then carries the count.
    t = easingTargets(f.scene, sel, la, 0);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(easingActionName(t.size()), "Change Easing (3)");
    for (std::size_t i = 1; i < t.size(); ++i) // sorted by the ids' upper-case text
        EXPECT_LT(t[i - 1].first.toString() + t[i - 1].second.toString(),
                  t[i].first.toString() + t[i].second.toString());
    // The three keys have linear, easeIn and spring easing, so together they show mixed; a lone
    // spring key shows the easeInOut preset.
    EXPECT_EQ(shownEasingPreset(f.scene, t), EasingPreset::mixed);
    EXPECT_EQ(shownEasingPreset(f.scene, {{la, k[2].id}}), EasingPreset::easeInOut); // spring
    // Writing a preset replaces the easing of every target, so all three keys become easeOut.
    writeEasing(f.scene, t, EasingPreset::easeOut);
    for (const Keyframe& x : f.scene.layers[0].keyframes)
        EXPECT_EQ(x.easing, Easing::easeOut());
    // A primary absent from the timeline selection edits alone.
    EXPECT_EQ(
        easingTargets(f.scene, {TimelineItemRef::keyframe(la, k[1].id), TimelineItemRef::keyframe(la, k[2].id)}, la, 0)
            .size(),
        1u);
}

// Each case toggles one effect on a single pulse. An empty set behaves as scale plus glow:
// clicking scale on {} leaves {glow}, and clicking radiate on {radiate} empties the set, which
// then plays scale and glow but not radiate.
TEST(Pulse, TogglesFlipThePlayedSet)
{
    using E = PulseEffect;
    struct Case {
        PulseEffectSet start;
        E click;
        PulseEffectSet expect;
    };
    for (const Case& c : {Case{{E::scale, E::glow}, E::radiate, {E::scale, E::glow, E::radiate}},
                          Case{{}, E::scale, {E::glow}}, Case{{E::radiate}, E::radiate, {}}}) {
        Layer l;
        l.pulses = {Pulse(1, c.start)};
        EXPECT_TRUE(togglePulseEffect(l, 0, c.click));
        EXPECT_EQ(l.pulses[0].effects, c.expect);
    }
    Layer l;
    l.pulses = {Pulse(1, {E::radiate})};
    togglePulseEffect(l, 0, E::radiate);
    EXPECT_TRUE(l.pulses[0].plays(E::scale) && l.pulses[0].plays(E::glow) && !l.pulses[0].plays(E::radiate));
    // An index past the pulses returns false and changes nothing.
    EXPECT_FALSE(togglePulseEffect(l, 5, E::glow));
}

TEST(VideoClip, EndBehaviorAndTrim)
{
    Layer l;
    l.kind = LayerKind::video;
    l.videoDuration = 10;
    // From the checks below, this clip runs in the scene from 1 to 4 on a 10-second video.
    l.videoClip = VideoClip(1, 4, 2);
    ASSERT_TRUE(setEndBehavior(l, 1)); // Loop
    // Choosing Loop (index 1) sets the source trim length to 3, the clip's 1-to-4 scene length.
    EXPECT_DOUBLE_EQ(*l.videoClip.sourceTrimLength, 3);
    EXPECT_DOUBLE_EQ(l.videoClip.sceneEnd, 4.5);
    setEndBehavior(l, 2); // Freeze: only the behaviour
    EXPECT_EQ(l.videoClip.endBehavior, VideoEndBehavior::freezeFrame);
    EXPECT_DOUBLE_EQ(l.videoClip.sceneEnd, 4.5);
    // The copy keeps the loop state with its trim of 3, for the setTrim check below.
    Layer trimmed = l;
    setEndBehavior(l, 0);
    // Going back to index 0 clears the trim, and the end returns to 4.0: start 1 plus the former
    // trim of 3.
    EXPECT_DOUBLE_EQ(l.videoClip.sceneEnd, 4.0);
    EXPECT_FALSE(l.videoClip.sourceTrimLength);
    setTrim(trimmed, 2);
    setEndBehavior(trimmed, 0);
    // On the copy, a trim of 2 makes the end 1 + 2 = 3.0 once the behaviour returns to index 0.
    EXPECT_DOUBLE_EQ(trimmed.videoClip.sceneEnd, 3.0);
    // Only indexes 0 to 2 are accepted.
    EXPECT_FALSE(setEndBehavior(l, 3));
    EXPECT_FALSE(setEndBehavior(l, -1));
    // Trims are held between 0.05 and, for this clip on a 10-second video, 8; with no video length
    // the result is 0.05.
    EXPECT_DOUBLE_EQ(clampTrim(l, 12), 8);
    EXPECT_DOUBLE_EQ(clampTrim(l, 0), 0.05);
    l.videoDuration = 0;
    EXPECT_DOUBLE_EQ(clampTrim(l, 3), 0.05);
}

TEST(SpanEffects, MenuOffersTheLayersKindsWithSlidesGrouped)
{
    // Flattens the menu to text: a plain entry gives its kind's label, and a submenu gives its
    // name with its group's size, e.g. "Slide In(4)".
    auto names = [](bool intro, LayerKind k) {
        std::vector<std::string> out;
        for (const auto& e : effectMenu(intro, k))
            out.push_back(e.kind ? std::string(label(*e.kind))
                                 : e.submenu + "(" + std::to_string(e.group.size()) + ")");
        return out;
    };
    using V = std::vector<std::string>;
    // Every kind shares fade, pop, bounce and the slide group; text adds Type On, lines add Draw
    // On, and images add nothing.
    EXPECT_EQ(names(true, LayerKind::text), (V{"Fade In", "Pop In", "Bounce In", "Slide In(4)", "Type On"}));
    EXPECT_EQ(names(true, LayerKind::line), (V{"Fade In", "Pop In", "Bounce In", "Slide In(4)", "Draw On"}));
    EXPECT_EQ(names(true, LayerKind::image).size(), 4u);
    EXPECT_EQ(names(false, LayerKind::text), (V{"Fade Out", "Pop Out", "Bounce Out", "Slide Out(4)", "Delete Off"}));
    // Entry 3 is the slide group; its first and last members are checked by label.
    const auto slides = effectMenu(true, LayerKind::text)[3].group;
    EXPECT_EQ(label(slides[0]), "Slide In \u2192");
    EXPECT_EQ(label(slides[3]), "Slide In \u2191");
    // The pop-up keeps a current kind that applies nowhere.
    const auto opts = kindOptions(true, LayerKind::text, SpanEffectKind::blinkingCursorStart);
    EXPECT_NE(std::find(opts.begin(), opts.end(), SpanEffectKind::blinkingCursorStart), opts.end());
    // The same options still leave out Draw On for a text layer.
    EXPECT_EQ(std::find(opts.begin(), opts.end(), SpanEffectKind::drawOn), opts.end());
}

TEST(SpanEffects, AddNormalisesSkipsDuplicatesAndForeignKinds)
{
    struct Case {
        double len, expect;
    };
    // Adding fadeIn to spans 2, 0.3 and 0.02 long gives 0.4, then 0.3 (held to the span) and 0.05
    // (the floor); the second identical add does nothing.
    for (const Case& c : {Case{2, 0.4}, Case{0.3, 0.3}, Case{0.02, 0.05}}) {
        Layer l;
        l.spans = {TimeSpan(0, c.len)};
        addSpanEffect(l, 0, SpanEffectKind::fadeIn);
        addSpanEffect(l, 0, SpanEffectKind::fadeIn);
        ASSERT_EQ(l.spans[0].effects.size(), 1u);
        EXPECT_NEAR(l.spans[0].effects[0].duration, c.expect, 1e-9);
    }
    Fixture f;
    f.a->kind = LayerKind::text;
    f.b->kind = LayerKind::image;
    f.a->spans = {TimeSpan(0, 2)};
    f.b->spans = {TimeSpan(0, 2)};
    // Ids of the primary span on A plus B's selected span, so each helper call edits both.
    const auto ids = selectedSpanIDs(f.a->spans[0].id, {TimelineItemRef::span(f.b->id, f.b->spans[0].id)});
    for (SpanEffectKind k : {SpanEffectKind::typeOn, SpanEffectKind::slideInBottom})
        applyToSelectedSpans(f.scene.layers, ids, [&](Layer& l, std::size_t si) { addSpanEffect(l, si, k); });
    // typeOn and slideInBottom both land on the text layer; the image layer takes only
    // slideInBottom.
    EXPECT_EQ(f.scene.layers[0].spans[0].effects.size(), 2u);
    EXPECT_EQ(f.scene.layers[1].spans[0].effects.size(), 1u);
}

TEST(SpanEffects, ClampedDuration)
{
    TimeSpan s(0, 2);
    s.effects = {SpanEffect(SpanEffectKind::fadeOut, 0.5)};
    const Uuid none = Uuid::random(); // an unknown id counts as an intro
    // On a 2-long span with a 0.5 outro, an intro of 3 is held to 2 − 0.5 = 1.5; 0.01 rises to the
    // 0.05 floor; 1 fits as typed.
    EXPECT_DOUBLE_EQ(clampedEffectDuration(3, s, none), 1.5);
    EXPECT_DOUBLE_EQ(clampedEffectDuration(0.01, s, none), 0.05);
    EXPECT_DOUBLE_EQ(clampedEffectDuration(1, s, none), 1);
    TimeSpan full(0, 1);
    full.effects = {SpanEffect(SpanEffectKind::fadeOut, 1)};
    // An outro filling the whole 1-long span leaves no room, so the result is the floor of 0.05.
    EXPECT_DOUBLE_EQ(clampedEffectDuration(0.7, full, none), 0.05);
    TimeSpan two(0, 2);
    two.effects = {SpanEffect(SpanEffectKind::fadeIn, 0.8), SpanEffect(SpanEffectKind::popIn, 0.8)};
    // Another intro does not limit the one being edited: 1.9 stands beside a second intro of 0.8.
    EXPECT_DOUBLE_EQ(clampedEffectDuration(1.9, two, two.effects[0].id), 1.9);
    TimeSpan backwards(2, 1);
    // A span whose end comes before its start gives the floor.
    EXPECT_DOUBLE_EQ(clampedEffectDuration(1, backwards, none), 0.05);
}

TEST(SpanEffects, SlotFanOutAndShareTests)
{
    Fixture f;
    f.a->spans = {TimeSpan(0, 2)};
    f.b->spans = {TimeSpan(0, 2)};
    f.a->spans[0].effects = {SpanEffect(SpanEffectKind::fadeIn), SpanEffect(SpanEffectKind::popIn)};
    f.b->spans[0].effects = {SpanEffect(SpanEffectKind::fadeIn, 0.45)};
    const Uuid pa = f.a->spans[0].id;
    OrderedSet<TimelineItemRef> sel{TimelineItemRef::span(f.a->id, pa),
                                    TimelineItemRef::span(f.b->id, f.b->spans[0].id)};
    const auto ids = selectedSpanIDs(pa, sel);
    auto sameKind = [](const SpanEffect& x, const SpanEffect& y) { return x.kind == y.kind; };
    auto sameDur = [](const SpanEffect& x, const SpanEffect& y) { return x.duration == y.duration; };
    const SpanEffect first = f.a->spans[0].effects[0], second = f.a->spans[0].effects[1];
    // Slot 0 holds fadeIn on both spans, so the kind is shared. A's default duration differs from
    // B's 0.45, so the duration is not.
    EXPECT_TRUE(selectedSpansShareEffectValue(f.scene, sel, true, 0, pa, first, sameKind));
    EXPECT_FALSE(selectedSpansShareEffectValue(f.scene, sel, true, 0, pa, first, sameDur));
    EXPECT_TRUE(selectedSpansShareEffectValue(f.scene, sel, true, 1, pa, second, sameKind)); // lacking the slot
    // A duration typed in slot 2 reaches only the span that has it.
    applyToSelectedSpanEffects(f.scene.layers, ids, true, 1, false, SpanEffectKind::fadeIn,
                               [](Layer& l, std::size_t si, std::size_t ei) { l.spans[si].effects[ei].duration = 1; });
    // With append false the edit skips B, which has no slot 1, so B keeps one effect.
    EXPECT_EQ(f.scene.layers[1].spans[0].effects.size(), 1u);
    // A kind chosen there appends one effect to the other span.
    applyToSelectedSpanEffects(
        f.scene.layers, ids, true, 1, true, SpanEffectKind::bounceIn,
        [](Layer& l, std::size_t si, std::size_t ei) { l.spans[si].effects[ei].kind = SpanEffectKind::bounceIn; });
    // With append true, A's slot 1 changes kind and B gains a bounceIn of 0.4, the same default a
    // 2-long span got in the add test.
    EXPECT_EQ(f.scene.layers[0].spans[0].effects[1].kind, SpanEffectKind::bounceIn);
    ASSERT_EQ(f.scene.layers[1].spans[0].effects.size(), 2u);
    EXPECT_EQ(f.scene.layers[1].spans[0].effects[1].kind, SpanEffectKind::bounceIn);
    EXPECT_DOUBLE_EQ(f.scene.layers[1].spans[0].effects[1].duration, 0.4);
    // Zoom transitions: differing starts are not shared.
    f.scene.layers[1].spans[0].zoomStart = ZoomTransition::fade;
    auto zs = [](const TimeSpan& x, const TimeSpan& y) { return x.zoomStart == y.zoomStart; };
    auto ze = [](const TimeSpan& x, const TimeSpan& y) { return x.zoomEnd == y.zoomEnd; };
    // A changed zoomStart on B breaks sharing while zoomEnd still matches; an unknown primary id
    // reports shared.
    EXPECT_FALSE(spansShareValue(f.scene, sel, f.a->id, pa, zs));
    EXPECT_TRUE(spansShareValue(f.scene, sel, f.a->id, pa, ze));
    EXPECT_TRUE(spansShareValue(f.scene, sel, f.a->id, Uuid::random(), zs));
}

TEST(BlinkRanges, DefaultsFromTypingEffects)
{
    struct Case {
        double start, end;
        std::vector<SpanEffect> effects;
        bool hasRange;
        std::vector<std::pair<double, double>> expect;
    };
    // Span 1–4 with a 1.2 typeOn gives 1–2.2. With a range already present, the new one covers the
    // last 0.5: 3.5–4. typeOn plus a 0.8 deleteOff gives 1–2.2 and 3.2–4. No effects gives the
    // whole span. On a 0.3-long span the last-0.5 range is held to 0–0.3.
    const std::vector<Case> cases{
        {1, 4, {SpanEffect(SpanEffectKind::typeOn, 1.2)}, false, {{1, 2.2}}},
        {1, 4, {SpanEffect(SpanEffectKind::typeOn, 1.2)}, true, {{3.5, 4}}},
        {1,
         4,
         {SpanEffect(SpanEffectKind::typeOn, 1.2), SpanEffect(SpanEffectKind::deleteOff, 0.8)},
         false,
         {{1, 2.2}, {3.2, 4}}},
        {1, 4, {}, false, {{1, 4}}},
        {0, 0.3, {}, true, {{0, 0.3}}},
    };
    for (const Case& c : cases) {
        TimeSpan s(c.start, c.end);
        s.effects = c.effects;
        if (c.hasRange)
            s.cursorBlinkRanges = {BlinkRange(c.start, c.start)};
        addBlinkRanges(s);
        // Ranges already present stay first, so the new ones are read after them.
        ASSERT_EQ(s.cursorBlinkRanges.size(), c.expect.size() + (c.hasRange ? 1 : 0));
        for (std::size_t i = 0; i < c.expect.size(); ++i) {
            const BlinkRange& r = s.cursorBlinkRanges[i + (c.hasRange ? 1 : 0)];
            EXPECT_NEAR(r.start, c.expect[i].first, 1e-9);
            EXPECT_NEAR(r.end, c.expect[i].second, 1e-9);
        }
    }
}

TEST(BlinkRanges, WritesStayInsideTheSpan)
{
    Layer l;
    l.spans = {TimeSpan(1, 4)};
    l.spans[0].cursorBlinkRanges = {BlinkRange(1.5, 2.5)};
    const Uuid id = l.spans[0].cursorBlinkRanges[0].id;
    // r refers into the vector, which the writes below never resize, so it keeps tracking the same
    // range.
    auto& r = l.spans[0].cursorBlinkRanges[0];
    writeBlinkRange(l, 0, id, 10, std::nullopt); // start past the end pushes the end
    // Start 10 is held to the span end 4, and the end, 2.5, is pushed up to meet it.
    EXPECT_DOUBLE_EQ(r.start, 4);
    EXPECT_DOUBLE_EQ(r.end, 4);
    writeBlinkRange(l, 0, id, 2, std::nullopt);
    writeBlinkRange(l, 0, id, std::nullopt, 1.2); // an end below the start pulls it
    // After start 2, an end of 1.2 pulls the start down to 1.2 as well.
    EXPECT_DOUBLE_EQ(r.start, 1.2);
    EXPECT_DOUBLE_EQ(r.end, 1.2);
    // An unknown range id or a span index past the spans returns false.
    EXPECT_FALSE(writeBlinkRange(l, 0, Uuid::random(), 2, 3));
    EXPECT_FALSE(writeBlinkRange(l, 3, id, 2, 3));
}
