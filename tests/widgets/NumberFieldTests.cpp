// The shared number field: its one parse, format, step and drag rules, and the binding's gestures
// over a target that records what it was told.

#include "widgets/NumberField.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace knt;

// Rows are parsed in the C locale. By default nothing is trimmed and a comma counts as a group
// mark even where the grouping is irregular, so "1,5" is 15, not 1.5. Spaces at either end, unit
// suffixes, nan, inf, the overflowing "1e999", hex and doubled signs all give no number.
TEST(NumberText, ParseTable)
{
    // trim and commaGroups default, so most rows give only the text and the result; the last four
    // turn trimming on and commas off.
    struct Case {
        const char* text;
        std::optional<double> want;
        bool trim = false;
        bool commaGroups = true;
    };
    const QLocale c = QLocale::c();
    const Case cases[] = {
        {"1,250", 1250.0},
        {"1,5", 15.0},
        {"-5", -5.0},
        {"+2", 2.0},
        {"2.5e1", 25.0},
        {"1,234.5", 1234.5},
        {"", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"700px", std::nullopt},
        {"70%", std::nullopt},
        {"2s", std::nullopt},
        {"12abc", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e999", std::nullopt},
        {"0x10", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        // Sheets that trim, and keep "," as a character no number has.
        {" 0.5 ", 0.5, true, false},
        {"\n+2e-1\t", 0.2, true, false},
        {"0,5", std::nullopt, true, false},
        {"0.5 x", std::nullopt, true, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(parseNumberText(QString::fromLatin1(k.text), c, k.trim, k.commaGroups), k.want) << k.text;
    // In German the roles swap: "," is the decimal mark and "." groups, so "1.234,5" is 1234.5.
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(parseNumberText(QStringLiteral("2,5"), german), 2.5);
    EXPECT_EQ(parseNumberText(QStringLiteral("1.234,5"), german), 1234.5);
    // Formatted text, grouping included for 1e6, parses back to exactly the same double.
    for (double v : {1234.5, 0.125, -2.0, 1e6})
        EXPECT_EQ(parseNumberText(formatNumberText(v, german), german), v);
}

// Without a precision the text keeps at most six decimals, rounded (0.1234567 gives 0.123457), and
// drops trailing zeros. With one it keeps exactly that many digits, and a zero result, even from
// -0.0 or -0.001, has no minus sign.
TEST(NumberText, Format)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(formatNumberText(2.0, us), "2");
    EXPECT_EQ(formatNumberText(0.1234567, us), "0.123457");
    EXPECT_EQ(formatNumberText(869.3452837, us), "869.345284");
    EXPECT_EQ(formatNumberText(1250, us), "1,250");
    EXPECT_EQ(formatNumberText(-0.0, us), "0");
    EXPECT_EQ(formatNumberText(-0.001, us, 2), "0.00");
    EXPECT_EQ(formatNumberText(1.5, QLocale::c(), 3), "1.500");
}

TEST(NumberText, StepAndDragRules)
{
    EXPECT_DOUBLE_EQ(stepOffset(0.1, 1, true), 1.0);
    EXPECT_DOUBLE_EQ(stepOffset(0.05, -1, false), -0.05);
    EXPECT_DOUBLE_EQ(stepOffset(0.1, 1, true, 1), 0.1); // Shift ignored
    struct Case {
        ScrubRule rule;
        double dx;
        bool shift, alt;
        double want;
    };
    // The rows read as pixels times a per-pixel amount, times 10 with Shift or a tenth with Alt,
    // rounded to a grid. For grip, 37 px gives 0.37 and lands on 0.35, and 38 px gives 0.38 and
    // lands on 0.4; with Alt, 26 px gives 0.026, nearer 0.05, and 24 px gives 0.024, nearer 0. For
    // row, half a pixel rounds to ±1.
    const ScrubRule row{1, 1, true};
    const ScrubRule grip{0.01, 0.05, false};
    const Case cases[] = {
        {row, 7, false, false, 7},       {row, 7, true, false, 70},     {row, 7, false, true, 0.7},
        {row, 7, true, true, 7},         {row, 0.5, false, false, 1},   {row, -0.5, false, false, -1},
        {grip, 37, false, false, 0.35},  {grip, 38, false, false, 0.4}, {grip, -13, false, false, -0.15},
        {grip, 2.5, false, false, 0.05}, {grip, 26, false, true, 0.05}, {grip, 24, false, true, 0},
        {grip, 2, true, false, 0.2},
    };
    // The tolerance covers products such as 37 × 0.01 that have no exact binary value.
    for (const Case& k : cases)
        EXPECT_NEAR(scrubOffset(k.rule, k.dx, k.shift, k.alt), k.want, 1e-12) << k.dx << k.shift << k.alt;
}

namespace {

// A value with an undo log: begin/commit/cancel per gesture, as an editor would keep them.
struct RecordingTarget final : NumberTarget {
    // Every binding test starts from 10 and expects it back after a cancel or text that is no
    // number.
    double value = 10;
    // Snapshots taken at each gesture's begin: scrub writes are counted from scrubValue, and a
    // cancel restores the other two.
    std::optional<double> focusValue, typingValue, scrubValue;
    std::vector<std::string> log;

    std::optional<double> read() const override { return value; }
    // Any gesture other than focus or typing is stored as a scrub, and scrub writes read
    // scrubValue, so a scrub must begin before it writes.
    void begin(NumberGesture g) override
    {
        (g == NumberGesture::focus ? focusValue : g == NumberGesture::typing ? typingValue : scrubValue) = value;
    }
    // A scrub write sets the value from the drag's starting snapshot, so the binding's offsets for
    // a drag are totals, not increments.
    void write(const NumberChange& c) override
    {
        switch (c.kind) {
        case NumberChange::Kind::typed:
            value = c.value;
            log.push_back("typed");
            break;
        case NumberChange::Kind::step:
            value += c.offset;
            log.push_back("step");
            break;
        case NumberChange::Kind::scrub:
            value = *scrubValue + c.offset;
            break;
        }
    }
    void commit(NumberGesture g) override
    {
        if (g == NumberGesture::scrub)
            log.push_back("scrub");
    }
    // A cancel of any gesture other than focus is logged as "cancel typing".
    void cancel(NumberGesture g) override
    {
        if (g == NumberGesture::typing && typingValue)
            value = *typingValue;
        if (g == NumberGesture::focus && focusValue)
            value = *focusValue;
        log.push_back(g == NumberGesture::focus ? "cancel focus" : "cancel typing");
    }
};

// other exists only to take the focus from field. target points into the RecordingTarget that bind
// hands to the binding.
struct BindingFixture : ::testing::Test {
    QWidget window;
    NumberField* field = new NumberField(&window);
    NumberField* other = new NumberField(&window);
    ScrubLabel* label = new ScrubLabel(QStringLiteral("X"), &window);
    RecordingTarget* target = nullptr;
    NumberFieldBinding* binding = nullptr;

    // The raw pointer is taken before the move. The C locale keeps texts such as "700px" apart
    // from the machine's locale, and the window is made active so that focus and key clicks land.
    void bind(NumberFieldRules rules)
    {
        auto t = std::make_unique<RecordingTarget>();
        target = t.get();
        rules.locale = QLocale::c();
        binding = new NumberFieldBinding(std::move(t), field, label, std::move(rules));
        binding->refresh();
        window.resize(200, 100);
        other->move(0, 40);
        label->move(0, 70);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window, 500);
    }
    void type(const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
};

} // namespace

// Each keystroke is parsed as it lands: "70" writes 70 and "700" writes 700. "700p" cancels the
// typing back to the 10 held from its start, and leaving the field then shows that value.
TEST_F(BindingFixture, TypingCountsFromWhereItBeganAndNoNumberTakesItBack)
{
    bind({});
    type(QStringLiteral("70"));
    EXPECT_DOUBLE_EQ(target->value, 70);
    QTest::keyClicks(field, QStringLiteral("0px"));
    EXPECT_DOUBLE_EQ(target->value, 10);               // "700p" is no number: back to the value before the typing
    EXPECT_EQ(field->text(), QStringLiteral("700px")); // the text stays until the field lets go
    other->setFocus();
    EXPECT_EQ(field->text(), QStringLiteral("10"));
}

// clamp caps at 5, so typing 9 over 5 changes nothing and Return logs nothing. The typed 3 waits
// for finish; Up finishes it, then steps by 1 to 4.
TEST_F(BindingFixture, CommitOnFinishTakesTheTextOnceAndSkipsAnUnchangedValue)
{
    NumberFieldRules rules;
    rules.commitOnFinish = true;
    rules.clamp = [](double v) { return std::min(v, 5.0); };
    bind(std::move(rules));
    target->value = 5;
    binding->refresh();
    type(QStringLiteral("9")); // kept at 5: no change
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(target->log.empty());
    type(QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(target->value, 5); // not yet taken
    QTest::keyClick(field, Qt::Key_Up); // the typed text first, then the step
    EXPECT_DOUBLE_EQ(target->value, 4);
    EXPECT_EQ(target->log, (std::vector<std::string>{"typed", "step"}));
    EXPECT_EQ(field->text(), QStringLiteral("4"));
}

// Shift+Up with step 0.5 moves ten steps, 10 to 15. Escape cancels back to 10 and lets go of the
// focus.
TEST_F(BindingFixture, EscapeAndDrag)
{
    NumberFieldRules rules;
    rules.step = 0.5;
    bind(std::move(rules));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(target->value, 15);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_DOUBLE_EQ(target->value, 10);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("10"));
    // Moves of 3 px and then 6 px from this press give 16 = 10 + 6, one per pixel.
    const QPoint start(4, label->height() / 2);
    QTest::mousePress(label, Qt::LeftButton, {}, start);
    QTest::mouseMove(label, start + QPoint(3, 0));
    QTest::mouseMove(label, start + QPoint(6, 0));
    EXPECT_DOUBLE_EQ(target->value, 16); // from the drag's start, not added up
    QTest::mouseRelease(label, Qt::LeftButton, {}, start + QPoint(6, 0));
    EXPECT_EQ(target->log.back(), "scrub");
    EXPECT_EQ(field->text(), QStringLiteral("16"));
}
