// Spans, span effects and blink ranges, pulses, video clips,
// timeline item references.

#include "model/TimedItems.h"
#include "model/Layer.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace knt;

// ---- spans -------------------------------------------------------------------------------------

TEST(TimeSpan, NewSpanAndContains)
{
    const TimeSpan s(1, 2);
    EXPECT_TRUE(s.effects.empty());
    EXPECT_EQ(s.zoomStart, ZoomTransition::zoom);
    EXPECT_EQ(s.zoomEnd, ZoomTransition::zoom);
    EXPECT_TRUE(s.cursorBlinkRanges.empty());
    // contains is inclusive at both ends: 1 and 2 are inside the span, while values just outside
    // are not.
    EXPECT_TRUE(s.contains(1));
    EXPECT_TRUE(s.contains(2));
    EXPECT_TRUE(s.contains(1.5));
    EXPECT_FALSE(s.contains(2.0001));
    EXPECT_FALSE(s.contains(0.999));
    // Every construction draws a new id, even for equal times.
    EXPECT_NE(TimeSpan(1, 2).id, TimeSpan(1, 2).id);
    const SpanEffect e(SpanEffectKind::fadeIn);
    // A span effect built with only a kind gets a duration of 0.4 and is not reversed.
    EXPECT_EQ(e.duration, 0.4);
    EXPECT_FALSE(e.reversed);
}

TEST(TimeSpan, WritesSevenKeysAndRoundTrips)
{
    TimeSpan s(2, 5);
    s.effects = {SpanEffect(SpanEffectKind::fadeIn, 0.3), SpanEffect(SpanEffectKind::drawOn, 0.5, true)};
    s.zoomEnd = ZoomTransition::fade;
    s.cursorBlinkRanges = {BlinkRange(3, 4)};
    const Json j = s.toJson();
    // A span writes seven keys. cursorBlinkDuration is never among them, an effect writes four
    // keys, and a blink range writes three.
    EXPECT_EQ(j.size(), 7u);
    EXPECT_FALSE(j.contains("cursorBlinkDuration"));
    EXPECT_EQ(j.at("effects")[1].size(), 4u);
    EXPECT_EQ(j.at("cursorBlinkRanges")[0].size(), 3u);
    DecodeReport report;
    // The round trip goes through the sorted text with a base path; a clean read leaves the report
    // empty.
    EXPECT_EQ(TimeSpan::fromJson(Json::parse(dumpSorted(j)), report, "/spans/0"), s);
    EXPECT_TRUE(report.empty());
    // The one-argument fromJson keeps the written id, so the hash of the read-back span equals the
    // original's.
    EXPECT_EQ(std::hash<TimeSpan>{}(TimeSpan::fromJson(j)), std::hash<TimeSpan>{}(s));
}

TEST(TimeSpan, LegacyBlinkDurationTable)
{
    struct Row {
        const char* extra; // keys added to {"start": 2, "end": 5}
        std::vector<std::pair<double, double>> ranges;
    };
    // All rows use the span 2..5. A duration d is used only when the range list is missing,
    // unreadable, or loses every element, and it gives the range max(start, end−d)..end: 0.8 gives
    // 4.2..5 and 10 gives 2..5. Zero, negative and non-number durations give no range. An empty
    // array, or at least one readable range, blocks the duration.
    const Row rows[] = {
        {R"("cursorBlinkDuration": 0.8)", {{4.2, 5}}},
        {R"("cursorBlinkDuration": 10)", {{2, 5}}},
        {R"("cursorBlinkDuration": 0)", {}},
        {R"("cursorBlinkDuration": -1)", {}},
        {R"("cursorBlinkDuration": "1")", {}},
        {R"("cursorBlinkRanges": [], "cursorBlinkDuration": 0.8)", {}},
        {R"("cursorBlinkRanges": [{"start": 3}], "cursorBlinkDuration": 0.8)", {{4.2, 5}}},
        {R"("cursorBlinkRanges": [{"start": 3}])", {}},
        {R"("cursorBlinkRanges": "x", "cursorBlinkDuration": 1)", {{4, 5}}},
        {R"("cursorBlinkRanges": [{"start": 2.5, "end": 3}], "cursorBlinkDuration": 0.8)", {{2.5, 3}}},
        // A readable range next to a broken one is kept, the broken one dropped.
        {R"("cursorBlinkRanges": [{"start": 2.5, "end": 3}, {"end": 4}], "cursorBlinkDuration": 0.8)", {{2.5, 3}}},
    };
    for (const auto& r : rows) {
        // Each row's extra keys are spliced into a fixed span object before parsing.
        const Json j = Json::parse(std::string(R"({"start": 2, "end": 5, )") + r.extra + "}");
        const TimeSpan s = TimeSpan::fromJson(j);
        ASSERT_EQ(s.cursorBlinkRanges.size(), r.ranges.size()) << r.extra;
        for (std::size_t i = 0; i < r.ranges.size(); ++i) {
            EXPECT_NEAR(s.cursorBlinkRanges[i].start, r.ranges[i].first, 1e-12) << r.extra;
            EXPECT_NEAR(s.cursorBlinkRanges[i].end, r.ranges[i].second, 1e-12) << r.extra;
        }
        // Whatever the input form, the span writes the converted ranges and never the old duration
        // key.
        const Json back = s.toJson();
        EXPECT_TRUE(back.contains("cursorBlinkRanges"));
        EXPECT_FALSE(back.contains("cursorBlinkDuration"));
    }
}

TEST(TimeSpan, ReadingFallbacksAndRequiredKeys)
{
    // Two reads of the same text draw two different ids.
    const TimeSpan a = TimeSpan::fromJson(Json::parse(R"({"start": 1, "end": 2})"));
    const TimeSpan b = TimeSpan::fromJson(Json::parse(R"({"start": 1, "end": 2})"));
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.zoomStart, ZoomTransition::zoom);
    // The unknown zoomEnd "warp" falls back to zoom, while the known "none" is kept.
    const TimeSpan z =
        TimeSpan::fromJson(Json::parse(R"({"start": 1, "end": 2, "zoomEnd": "warp", "zoomStart": "none"})"));
    EXPECT_EQ(z.zoomEnd, ZoomTransition::zoom);
    EXPECT_EQ(z.zoomStart, ZoomTransition::none);
    // start and end are required numbers, and the span must be an object; otherwise fromJson
    // throws rather than falling back.
    EXPECT_THROW(TimeSpan::fromJson(Json::parse(R"({"start": 1})")), DecodeError);
    EXPECT_THROW(TimeSpan::fromJson(Json::parse(R"({"end": 1})")), DecodeError);
    EXPECT_THROW(TimeSpan::fromJson(Json::parse(R"({"start": "1", "end": 2})")), DecodeError);
    EXPECT_THROW(TimeSpan::fromJson(Json::parse(R"([1, 2])")), DecodeError);
}

TEST(TimeSpan, UnreadableEffectIsDroppedAndReported)
{
    // A fadeIn and an effect of no known kind → the fadeIn is kept.
    const Json j = Json::parse(R"({"start": 0, "end": 3, "effects": [
        {"kind": "fadeIn", "duration": 0.4},
        {"kind": "wobble", "duration": 0.4},
        {"kind": "fadeOut"}]})");
    DecodeReport report;
    // The base path prefixes each effect issue, just as it does for layer issues.
    const TimeSpan s = TimeSpan::fromJson(j, report, "/layers/0/spans/0");
    ASSERT_EQ(s.effects.size(), 1u);
    EXPECT_EQ(s.effects[0].kind, SpanEffectKind::fadeIn);
    // Two issues: one for the unknown kind, and one for the fadeOut that lacks its required
    // duration.
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report.issues[0].path, "/layers/0/spans/0/effects/1");
    EXPECT_EQ(report.issues[1].path, "/layers/0/spans/0/effects/2");
    // The reason quotes the unknown kind, so the report shows which value was rejected.
    EXPECT_NE(report.issues[0].reason.find("wobble"), std::string::npos) << report.issues[0].reason;
}

TEST(SpanEffect, Reading)
{
    const SpanEffect e = SpanEffect::fromJson(Json::parse(R"({"kind": "drawOn", "duration": 0.7})"));
    EXPECT_EQ(e.kind, SpanEffectKind::drawOn);
    EXPECT_EQ(e.duration, 0.7);
    EXPECT_FALSE(e.reversed);
    // A non-boolean reversed value such as 1 is not read as true.
    EXPECT_FALSE(SpanEffect::fromJson(Json::parse(R"({"kind": "drawOn", "duration": 0.7, "reversed": 1})")).reversed);
    EXPECT_THROW(SpanEffect::fromJson(Json::parse(R"({"duration": 0.7})")), DecodeError);
    EXPECT_THROW(SpanEffect::fromJson(Json::parse(R"({"kind": "drawOn"})")), DecodeError);
    // Kind names are case-sensitive, so "DrawOn" is rejected, as are a missing kind or a missing
    // duration.
    EXPECT_THROW(SpanEffect::fromJson(Json::parse(R"({"kind": "DrawOn", "duration": 1})")), DecodeError);
    const BlinkRange br = BlinkRange::fromJson(Json::parse(R"({"start": 1, "end": 2})"));
    EXPECT_EQ(br.start, 1);
    // A blink range needs both start and end.
    EXPECT_THROW(BlinkRange::fromJson(Json::parse(R"({"start": 1})")), DecodeError);
}

TEST(SpanEffectKind, IntroAndAppliesTo)
{
    // isIntro is checked against a fixed set of raw enum values, across every case of
    // SpanEffectKind.
    const std::set<int> intro{0, 2, 4, 6, 7, 8, 9, 14, 16, 18};
    for (auto k : allCases<SpanEffectKind>())
        EXPECT_EQ(isIntro(k), intro.contains(static_cast<int>(k))) << toRaw(k);
    for (auto lk : allCases<LayerKind>()) {
        // The blinking-caret kinds apply to no layer kind. Type-on and delete-off apply only to
        // text, and draw-on and erase-off only to lines.
        EXPECT_FALSE(appliesTo(SpanEffectKind::blinkingCursorStart, lk));
        EXPECT_FALSE(appliesTo(SpanEffectKind::blinkingCursorEnd, lk));
        EXPECT_EQ(appliesTo(SpanEffectKind::typeOn, lk), lk == LayerKind::text);
        EXPECT_EQ(appliesTo(SpanEffectKind::deleteOff, lk), lk == LayerKind::text);
        EXPECT_EQ(appliesTo(SpanEffectKind::drawOn, lk), lk == LayerKind::line);
        EXPECT_EQ(appliesTo(SpanEffectKind::eraseOff, lk), lk == LayerKind::line);
        EXPECT_TRUE(appliesTo(SpanEffectKind::fadeIn, lk));
        EXPECT_TRUE(appliesTo(SpanEffectKind::slideOutBottom, lk));
    }
}

TEST(SpanEffects, NormalisationTable)
{
    struct Row {
        double start, end, duration, expected;
    };
    // The rule these rows follow is cap = max(end − start, 0.05) and duration = min(duration,
    // cap). For example, 1..1.02 with 0.4 gives min(0.4, 0.05) = 0.05, while 0..0.02 with 0.03
    // gives min(0.03, 0.05) = 0.03, because the cap only ever shortens a duration.
    const Row rows[] = {
        {0, 0.3, 0.4, 0.3},    // capped to the span
        {1, 1.02, 0.4, 0.05},  // floor 0.05
        {3, 2, 0.4, 0.05},     // end before start
        {0, 0.02, 0.03, 0.03}, // only shortens
        {0, 5, 0.4, 0.4},      // fits
        {0, 0.3, 0.3, 0.3},    // equal stays
        {0, 1, 2, 1},
    };
    for (const auto& r : rows) {
        Layer layer;
        TimeSpan s(r.start, r.end);
        s.effects = {SpanEffect(SpanEffectKind::fadeIn, r.duration), SpanEffect(SpanEffectKind::fadeOut, r.duration)};
        layer.spans = {s};
        // Both effects of the only span are normalised to the same expected duration.
        normalizeSpanEffects(layer);
        for (const auto& e : layer.spans[0].effects)
            EXPECT_NEAR(e.duration, r.expected, 1e-12) << r.start << "…" << r.end << " d=" << r.duration;
    }
    // Children are untouched.
    Layer group;
    group.kind = LayerKind::group;
    Layer child;
    TimeSpan cs(0, 0.1);
    cs.effects = {SpanEffect(SpanEffectKind::popIn, 1)};
    child.spans = {cs};
    group.children = {child};
    // Only the layer's own spans are normalised; a child's 0..0.1 span keeps its duration of 1.
    normalizeSpanEffects(group);
    EXPECT_EQ(group.children[0].spans[0].effects[0].duration, 1);
}

// ---- pulses ------------------------------------------------------------------------------------

TEST(Pulse, EffectSetReadingTable)
{
    using S = PulseEffectSet;
    // scale plus glow is the fallback set for missing, null, empty or non-array effects, for any
    // non-string element, and for a list where no name is known.
    const S scaleGlow{PulseEffect::scale, PulseEffect::glow};
    struct Row {
        const char* effects; // JSON of "effects", or nullptr for a missing key
        S expected;
    };
    // Unknown names are dropped while known ones are kept, "scaleGlow" expands to scale and glow,
    // and duplicates collapse into one.
    const Row rows[] = {
        {R"(["radiate"])", S{PulseEffect::radiate}},
        {R"([])", scaleGlow},
        {nullptr, scaleGlow},
        {R"(null)", scaleGlow},
        {R"(["scaleGlow"])", scaleGlow},
        {R"(["radiate", "scaleGlow"])", S{PulseEffect::radiate, PulseEffect::scale, PulseEffect::glow}},
        {R"(["sparkle"])", scaleGlow},
        {R"(["glow", "glow"])", S{PulseEffect::glow}},
        {R"("scale")", scaleGlow},
        {R"(["glow", 3])", scaleGlow},
        {R"(["glow", "sparkle"])", S{PulseEffect::glow}},
        {R"(["scale", "glow", "radiate"])", S{PulseEffect::scale, PulseEffect::glow, PulseEffect::radiate}},
    };
    for (const auto& r : rows) {
        // The time is the same in every row, so it is always read alongside the effects.
        Json j = Json::parse(R"({"time": 1.5})");
        if (r.effects)
            j["effects"] = Json::parse(r.effects);
        const Pulse p = Pulse::fromJson(j);
        EXPECT_EQ(p.effects, r.expected) << (r.effects ? r.effects : "(missing)");
        EXPECT_EQ(p.time, 1.5);
    }
}

TEST(Pulse, PlaysAndWriting)
{
    const Pulse radiate(1, {PulseEffect::radiate});
    EXPECT_TRUE(radiate.plays(PulseEffect::radiate));
    EXPECT_FALSE(radiate.plays(PulseEffect::scale));
    const Pulse empty(1, {});
    // An empty set plays the fallback effects, scale and glow, but not radiate.
    EXPECT_TRUE(empty.plays(PulseEffect::scale));
    EXPECT_TRUE(empty.plays(PulseEffect::glow));
    EXPECT_FALSE(empty.plays(PulseEffect::radiate));
    // An empty set is written as an empty array, and reading that array back gives the
    // scale-plus-glow set.
    EXPECT_EQ(empty.toJson().at("effects"), Json::array());
    EXPECT_EQ(Pulse::fromJson(empty.toJson()).effects, (PulseEffectSet{PulseEffect::scale, PulseEffect::glow}));

    // Effects are written as sorted names, so the same set built in another order gives identical
    // text.
    EXPECT_EQ(Pulse(1).toJson().at("effects"), Json::parse(R"(["glow", "scale"])"));
    const Pulse all(2, {PulseEffect::radiate, PulseEffect::scale, PulseEffect::glow});
    EXPECT_EQ(all.toJson().at("effects"), Json::parse(R"(["glow", "radiate", "scale"])"));
    // The third constructor argument reuses the first pulse's id, so the two pulses can compare
    // equal.
    const Pulse allOtherOrder(2, {PulseEffect::glow, PulseEffect::radiate, PulseEffect::scale}, all.id);
    EXPECT_EQ(dumpSorted(all.toJson()), dumpSorted(allOtherOrder.toJson()));
    EXPECT_EQ(all, allOtherOrder);
    EXPECT_EQ(Pulse::fromJson(all.toJson()), all);
    EXPECT_EQ(all.toJson().size(), 3u);

    // time is a required number; a missing or string time throws.
    EXPECT_THROW(Pulse::fromJson(Json::parse(R"({"effects": []})")), DecodeError);
    EXPECT_THROW(Pulse::fromJson(Json::parse(R"({"time": "1"})")), DecodeError);
    EXPECT_NE(Pulse::fromJson(Json::parse(R"({"time": 1})")).id, Pulse::fromJson(Json::parse(R"({"time": 1})")).id);
}

// ---- video clips ---------------------------------------------------------------------------------

TEST(VideoClip, SourceTimeTable)
{
    struct Row {
        double sceneStart, sceneEnd, sourceStart;
        VideoEndBehavior behavior;
        std::optional<double> trim;
        double videoDuration;
        double t;
        double expected;
    };
    using B = VideoEndBehavior;
    // Elapsed time is e = t − sceneStart, and the section is the trim, or the movie's length minus
    // sourceStart when there is no trim. Loop gives sourceStart + (e mod section): t = 6.5 gives 1
    // + (4.5 mod 3) = 2.5. Freeze holds at sourceStart + section − 0.001 (3.999). End and the
    // fallback cases give sourceStart + e.
    const Row rows[] = {
        // sceneStart 2, sceneEnd 10, sourceStart 1, trim 3, videoDuration 30.
        {2, 10, 1, B::loop, 3, 30, 4, 3},
        {2, 10, 1, B::loop, 3, 30, 5, 1},
        {2, 10, 1, B::loop, 3, 30, 6.5, 2.5},
        {2, 10, 1, B::loop, 3, 30, 8.5, 1.5},
        {2, 10, 1, B::freezeFrame, 3, 30, 4, 3},
        {2, 10, 1, B::freezeFrame, 3, 30, 5, 3.999},
        {2, 10, 1, B::freezeFrame, 3, 30, 9, 3.999},
        {2, 10, 1, B::end, 3, 30, 9, 8},
        {2, 10, 1, B::end, 3, 30, 2, 1},
        // No trim: the clip's own length; the section is limited by what the movie has left.
        {0, 10, 8, B::loop, std::nullopt, 10, 3, 9},
        {0, 10, 8, B::loop, std::nullopt, 10, 1.5, 9.5},
        {0, 10, 8, B::freezeFrame, std::nullopt, 10, 3, 9.999},
        // Unknown duration: plain playback whatever the behaviour.
        {2, 10, 1, B::loop, 3, 0, 9, 8},
        {2, 10, 1, B::freezeFrame, 3, 0, 9, 8},
        {2, 10, 1, B::freezeFrame, 3, -1, 9, 8},
        // Negative trim: plain playback.
        {2, 10, 1, B::loop, -2, 30, 9, 8},
        // Nothing left of the movie after sourceStart: plain playback.
        {0, 10, 40, B::loop, std::nullopt, 30, 5, 45},
        // Before the clip starts.
        {2, 10, 1, B::loop, 3, 30, 1, 0},
    };
    for (const auto& r : rows) {
        VideoClip c(r.sceneStart, r.sceneEnd, r.sourceStart, r.behavior);
        c.sourceTrimLength = r.trim;
        // A tolerance of 1e-9 absorbs the rounding of the modulo; the 0.001 freeze hold-back is
        // checked exactly.
        EXPECT_NEAR(c.sourceTime(r.t, r.videoDuration), r.expected, 1e-9)
            << toRaw(r.behavior) << " t=" << r.t << " dur=" << r.videoDuration;
    }
}

TEST(VideoClip, JsonForms)
{
    // An empty object reads as a 0..0 clip with the end behaviour and no trim, and without a trim
    // it writes five keys.
    const VideoClip empty = VideoClip::fromJson(Json::object());
    EXPECT_EQ(empty.sceneStart, 0);
    EXPECT_EQ(empty.sceneEnd, 0);
    EXPECT_EQ(empty.endBehavior, VideoEndBehavior::end);
    EXPECT_FALSE(empty.sourceTrimLength);
    EXPECT_EQ(empty.toJson().size(), 5u);
    // Every read of a clip draws a new id.
    EXPECT_NE(VideoClip::fromJson(Json::object()).id, empty.id);

    // Each unreadable key falls back on its own: the unknown behaviour gives end, a null trim
    // gives none, and the string sceneStart gives 0, while sceneEnd 4 is still read.
    const VideoClip odd = VideoClip::fromJson(
        Json::parse(R"({"endBehavior": "bounce", "sourceTrimLength": null, "sceneStart": "x", "sceneEnd": 4})"));
    EXPECT_EQ(odd.endBehavior, VideoEndBehavior::end);
    EXPECT_FALSE(odd.sourceTrimLength);
    EXPECT_EQ(odd.sceneStart, 0);
    EXPECT_EQ(odd.sceneEnd, 4);
    EXPECT_THROW(VideoClip::fromJson(Json::array()), DecodeError);

    VideoClip c(1, 5, 0.5, VideoEndBehavior::freezeFrame);
    c.sourceTrimLength = 2;
    const Json j = c.toJson();
    // Setting a trim adds a sixth key, and the clip reads back equal from the sorted text.
    EXPECT_EQ(j.size(), 6u);
    EXPECT_EQ(VideoClip::fromJson(Json::parse(dumpSorted(j))), c);
    // contains is inclusive at both ends of the scene range.
    EXPECT_TRUE(c.contains(1));
    EXPECT_TRUE(c.contains(5));
    EXPECT_FALSE(c.contains(5.01));
    VideoClip noTrim = c;
    noTrim.sourceTrimLength.reset();
    // The trim takes part in equality, so removing it makes the clips differ.
    EXPECT_NE(noTrim, c);
}

// ---- timeline item references --------------------------------------------------------------------

TEST(TimelineItemRef, SetSemantics)
{
    const Uuid L = Uuid::random(), L2 = Uuid::random(), K = Uuid::random();
    std::unordered_set<TimelineItemRef> set;
    // A keyframe reference and a waitTail reference with the same ids are different set members;
    // inserting an identical reference again leaves the size unchanged.
    set.insert(TimelineItemRef::keyframe(L, K));
    set.insert(TimelineItemRef::waitTail(L, K));
    EXPECT_EQ(set.size(), 2u);
    set.insert(TimelineItemRef::keyframe(L, K));
    EXPECT_EQ(set.size(), 2u);

    std::unordered_set<TimelineItemRef> clips;
    // Video clip references are identified by their layer alone, so two built for L are one set
    // member.
    clips.insert(TimelineItemRef::videoClip(L));
    clips.insert(TimelineItemRef::videoClip(L));
    EXPECT_EQ(clips.size(), 1u);

    EXPECT_NE(TimelineItemRef::keyframe(L, K), TimelineItemRef::keyframe(L2, K));
    EXPECT_NE(TimelineItemRef::span(L, K), TimelineItemRef::pulse(L, K));
    TimelineItemRef clipWithJunk = TimelineItemRef::videoClip(L);
    // For the videoClip kind, itemID is ignored by both equality and the hash, so a stray item id
    // changes neither.
    clipWithJunk.itemID = K;
    EXPECT_EQ(clipWithJunk, TimelineItemRef::videoClip(L));
    EXPECT_EQ(std::hash<TimelineItemRef>{}(clipWithJunk), std::hash<TimelineItemRef>{}(TimelineItemRef::videoClip(L)));
    // The raw value of waitTail is pinned at 4.
    EXPECT_EQ(static_cast<int>(TimelineItemRef::Kind::waitTail), 4);
}
