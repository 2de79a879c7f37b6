// Layer option enumerations, LayerKind and the other string enums.

#include "model/Enums.h"
#include "model/Keyframe.h"
#include "model/TimedItems.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

using namespace knt;

namespace {

// One expected case of an enum as three strings; an empty label or icon means the enum must return
// an empty string for that accessor, as every LayerKind row expects.
struct Row {
    std::string raw;
    std::string label;
    std::string icon;
};

// Every case in declaration order: raw string, label and icon as the file format and the menus use them; each round-trips
// through its JSON string; unknown and wrongly-cased strings are rejected.
template <class E>
void checkTable(const std::vector<Row>& rows)
{
    // allCases gives the cases in declaration order; ASSERT_EQ returns from this function on a
    // size mismatch, so the loop below never indexes cases or rows out of range when a case is
    // added or removed.
    const auto cases = allCases<E>();
    ASSERT_EQ(cases.size(), rows.size()) << EnumTraits<E>::name;
    std::set<std::string> raws;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const E e = cases[i];
        // The underlying value and caseIndex must both equal the position, so the cases are
        // numbered 0, 1, 2 … with no gaps; reordering the declarations fails here as well as on
        // the strings.
        EXPECT_EQ(static_cast<std::size_t>(e), i);
        EXPECT_EQ(caseIndex(e), i);
        EXPECT_EQ(std::string(toRaw(e)), rows[i].raw);
        EXPECT_EQ(std::string(label(e)), rows[i].label) << rows[i].raw;
        EXPECT_EQ(std::string(iconName(e)), rows[i].icon) << rows[i].raw;
        // fromRaw's result compares equal to the case for a valid raw string and tests false for
        // every rejected string below.
        EXPECT_EQ(fromRaw<E>(rows[i].raw), e);
        // Through JSON.
        const Json j = enumToJson(e);
        EXPECT_EQ(j, Json(rows[i].raw));
        // The JSON value is written with dumpSorted and parsed back, so decoding runs on written
        // text and not only on the in-memory value.
        EXPECT_EQ(enumFromJson<E>(Json::parse(dumpSorted(j))), e);
        raws.insert(rows[i].raw);
        // Wrong case, padded, label: rejected.
        std::string upper = rows[i].raw;
        // Only the first character is upper-cased, e.g. "freeform" becomes "Freeform", which
        // equals that case's label; the cast through unsigned char keeps toupper defined for
        // negative char values.
        upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
        // A raw string whose first character has no upper-case form stays unchanged; without this
        // guard the test would expect a valid raw string to be rejected.
        if (upper != rows[i].raw) {
            EXPECT_FALSE(fromRaw<E>(upper)) << upper;
        }
        // Surrounding spaces are not trimmed: "fadeIn " and " fadeIn" must both fail.
        EXPECT_FALSE(fromRaw<E>(rows[i].raw + " "));
        EXPECT_FALSE(fromRaw<E>(" " + rows[i].raw));
    }
    // The set drops equal strings, so a smaller size means two cases share a raw string and
    // fromRaw could not return both; uniqueness is only required within one enum, e.g. "end"
    // appears in both GroupAlignment and VideoEndBehavior.
    EXPECT_EQ(raws.size(), rows.size()) << "duplicate raw strings";
    // "NONE" is the upper-cased form of a valid raw string in several enums, so it checks case
    // sensitivity once more; "0" checks that a case index is not accepted in place of its string.
    for (const char* bad : {"", "unknown", "NONE", "0"})
        EXPECT_FALSE(fromRaw<E>(bad)) << bad;
    // enumFromJson throws DecodeError instead of returning an empty result: for an unknown string,
    // for the number 0 even though 0 is a valid index, and for null.
    EXPECT_THROW(enumFromJson<E>(Json("unknown")), DecodeError);
    EXPECT_THROW(enumFromJson<E>(Json(0)), DecodeError);
    EXPECT_THROW(enumFromJson<E>(Json(nullptr)), DecodeError);
}

} // namespace

TEST(Enums, GroupLayout)
{
    checkTable<GroupLayout>(
        {{"freeform", "Freeform", ""}, {"horizontal", "Horizontal", ""}, {"vertical", "Vertical", ""}});
}

TEST(Enums, GroupSizeMode)
{
    checkTable<GroupSizeMode>({{"dynamic", "Dynamic", ""}, {"fixed", "Fixed", ""}});
}

TEST(Enums, GroupAlignment)
{
    checkTable<GroupAlignment>({{"start", "Start", ""}, {"center", "Center", ""}, {"end", "End", ""}});
    // The label of an alignment depends on the group's layout, so label takes both values; a
    // freeform layout keeps the enum's own labels.
    struct L {
        GroupAlignment a;
        GroupLayout l;
        const char* label;
    };
    const L rows[] = {
        {GroupAlignment::start, GroupLayout::freeform, "Start"},
        {GroupAlignment::center, GroupLayout::freeform, "Center"},
        {GroupAlignment::end, GroupLayout::freeform, "End"},
        {GroupAlignment::start, GroupLayout::horizontal, "Top"},
        {GroupAlignment::center, GroupLayout::horizontal, "Middle"},
        {GroupAlignment::end, GroupLayout::horizontal, "Bottom"},
        {GroupAlignment::start, GroupLayout::vertical, "Leading"},
        {GroupAlignment::center, GroupLayout::vertical, "Center"},
        {GroupAlignment::end, GroupLayout::vertical, "Trailing"},
    };
    // All nine alignment and layout pairs are listed; "Center" is produced by both freeform and
    // vertical, so label text alone cannot identify the layout.
    for (const auto& r : rows)
        EXPECT_EQ(label(r.a, r.l), r.label);
}

TEST(Enums, LineShape)
{
    checkTable<LineShape>({{"freeform", "Freeform", ""},
                           {"square", "Square", ""},
                           {"circle", "Circle", ""},
                           {"triangle", "Triangle", ""},
                           {"arc", "Arc", ""},
                           {"wave", "Wave", ""}});
    // The picker offers four of the six shapes, in this order; square and triangle still read and
    // write through their raw strings but are not offered.
    const auto picker = lineShapePickerCases();
    EXPECT_EQ(std::vector<LineShape>(picker.begin(), picker.end()),
              (std::vector<LineShape>{LineShape::freeform, LineShape::circle, LineShape::arc, LineShape::wave}));
}

TEST(Enums, ZoomType)
{
    checkTable<ZoomType>({{"fullScreen", "Full Screen", ""}, {"pictureInPicture", "Picture in Picture", ""}});
}

TEST(Enums, CropModeKeepsKeywordRawValue)
{
    checkTable<CropMode>({{"none", "None", ""}, {"auto", "Auto", ""}, {"manual", "Manual", ""}});
    // auto is a C++ keyword, so the enumerator is named automatic while its raw string stays
    // "auto"; "automatic" must be rejected, so only the raw string is accepted as input.
    EXPECT_EQ(toRaw(CropMode::automatic), "auto");
    EXPECT_EQ(fromRaw<CropMode>("auto"), CropMode::automatic);
    EXPECT_FALSE(fromRaw<CropMode>("automatic"));
}

TEST(Enums, TextAlignment)
{
    checkTable<TextAlignment>({{"left", "Left", "text.alignleft"},
                               {"center", "Center", "text.aligncenter"},
                               {"right", "Right", "text.alignright"}});
    EXPECT_FALSE(fromRaw<TextAlignment>("Center"));
    // systemImage returns the same string that the table expects from iconName for this case.
    EXPECT_EQ(systemImage(TextAlignment::right), "text.alignright");
}

TEST(Enums, TextVerticalAlignment)
{
    checkTable<TextVerticalAlignment>({{"top", "Top", "arrow.up.to.line.compact"},
                                       {"center", "Center", "arrow.up.and.down"},
                                       {"bottom", "Bottom", "arrow.down.to.line.compact"}});
    EXPECT_EQ(systemImage(TextVerticalAlignment::top), "arrow.up.to.line.compact");
}

TEST(Enums, ZoomTransition)
{
    checkTable<ZoomTransition>({{"none", "None", ""}, {"zoom", "Zoom", ""}, {"fade", "Fade", ""}});
}

TEST(Enums, CursorVariant)
{
    checkTable<CursorVariant>({{"arrow", "Arrow", "cursorarrow"},
                               {"pointer", "Pointer", "hand.point.up"},
                               {"grab", "Grab", "hand.raised"},
                               {"grabbing", "Grabbing", "hand.raised.fill"},
                               {"ibeam", "I-Beam", "character.cursor.ibeam"},
                               {"duplicate", "Duplicate", "plus.square.on.square"},
                               {"wait", "Wait", "circle.dotted"}});
    // Only the I-Beam case is checked: its file name is the raw string plus ".svg", not its label
    // or icon name.
    EXPECT_EQ(cursorImageFileName(CursorVariant::ibeam), "ibeam.svg");
}

TEST(Enums, ShadowPresetNumbers)
{
    checkTable<ShadowPreset>(
        {{"none", "None", ""}, {"low", "Low", ""}, {"medium", "Medium", ""}, {"high", "High", ""}});
    // The none preset yields no parameters, so a caller must test the result before using it.
    EXPECT_FALSE(shadowParams(ShadowPreset::none));
    // The first number rises from 0.3 to 0.55 and the other two from 8 and 4 to 40 and 30 across
    // the three non-empty presets.
    EXPECT_EQ(shadowParams(ShadowPreset::low), (ShadowParams{0.3, 8, 4}));
    EXPECT_EQ(shadowParams(ShadowPreset::medium), (ShadowParams{0.4, 18, 12}));
    EXPECT_EQ(shadowParams(ShadowPreset::high), (ShadowParams{0.55, 40, 30}));
    // Through the canvas's shadow modifier at scale 2.
    EXPECT_EQ(shadowParams(ShadowPreset::medium, 2), (ShadowParams{0.4, 36, 24}));
}

TEST(Enums, LayerKind)
{
    checkTable<LayerKind>({{"rectangle", "", ""},
                           {"ellipse", "", ""},
                           {"path", "", ""},
                           {"text", "", ""},
                           {"image", "", ""},
                           {"group", "", ""},
                           {"cursor", "", ""},
                           {"line", "", ""},
                           {"gradientField", "", ""},
                           {"hotspot", "", ""},
                           {"video", "", ""},
                           {"zoom", "", ""}});
    // "Rectangle" and "rect" are a capitalised and a shortened form of a valid raw string; both
    // must be rejected.
    EXPECT_FALSE(fromRaw<LayerKind>("Rectangle"));
    EXPECT_FALSE(fromRaw<LayerKind>("rect"));
    // This lowers a letter in the middle of the camel-case raw string, a case the first-character
    // check in checkTable does not cover.
    EXPECT_FALSE(fromRaw<LayerKind>("gradientfield"));
}

TEST(Enums, AnimatableProperty)
{
    checkTable<AnimatableProperty>({{"x", "X", ""},
                                    {"y", "Y", ""},
                                    {"rotation", "Rotation", ""},
                                    {"scaleX", "Scale X", ""},
                                    {"scaleY", "Scale Y", ""},
                                    {"opacity", "Opacity", ""},
                                    {"fill", "Fill", ""},
                                    {"stroke", "Stroke", ""},
                                    {"strokeWidth", "Stroke Width", ""},
                                    {"width", "Width", ""},
                                    {"height", "Height", ""},
                                    {"cornerRadius", "Corner Radius", ""},
                                    {"shadow", "Shadow", ""},
                                    {"cursorVariant", "Cursor", ""},
                                    {"groupGap", "Gap", ""},
                                    {"fontSize", "Font Size", ""},
                                    {"fontName", "Font", ""},
                                    {"textColor", "Text Color", ""},
                                    {"lineArcBend", "Bend", ""},
                                    {"lineWaveFrequency", "Frequency", ""},
                                    {"lineWaveAmplitude", "Amplitude", ""}});
    // displayName gives the same text as the table's label for this case.
    EXPECT_EQ(displayName(AnimatableProperty::groupGap), "Gap");
}

TEST(Enums, SpanEffectKind)
{
    // The direction arrows in the labels are opposite for in and out on the same side: slideInLeft
    // shows → while slideOutLeft shows ←, and the top and bottom cases follow the same rule.
    checkTable<SpanEffectKind>({{"fadeIn", "Fade In", ""},
                                {"fadeOut", "Fade Out", ""},
                                {"popIn", "Pop In", ""},
                                {"popOut", "Pop Out", ""},
                                {"bounceIn", "Bounce In", ""},
                                {"bounceOut", "Bounce Out", ""},
                                {"slideInLeft", "Slide In \u2192", ""},
                                {"slideInRight", "Slide In \u2190", ""},
                                {"slideInTop", "Slide In \u2193", ""},
                                {"slideInBottom", "Slide In \u2191", ""},
                                {"slideOutLeft", "Slide Out \u2190", ""},
                                {"slideOutRight", "Slide Out \u2192", ""},
                                {"slideOutTop", "Slide Out \u2191", ""},
                                {"slideOutBottom", "Slide Out \u2193", ""},
                                {"typeOn", "Type On", ""},
                                {"deleteOff", "Delete Off", ""},
                                {"blinkingCursorStart", "Blink Cursor In", ""},
                                {"blinkingCursorEnd", "Blink Cursor Out", ""},
                                {"drawOn", "Draw On", ""},
                                {"eraseOff", "Erase Off", ""}});
}

TEST(Enums, PulseEffectAndEndBehavior)
{
    checkTable<PulseEffect>({{"scale", "Scale", ""}, {"glow", "Glow", ""}, {"radiate", "Radiate", ""}});
    // Both enums are checked independently with the same table rules.
    checkTable<VideoEndBehavior>({{"end", "End", ""}, {"loop", "Loop", ""}, {"freezeFrame", "Freeze Frame", ""}});
}
