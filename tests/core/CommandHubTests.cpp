/*
 * Checks the command layer: the name constants keep their exact text, the info readers accept a
 * value only in the type they expect, the builders emit only keys their readers take, and the
 * shared hub delivers a post to every listener before returning. Both kinds of listener are
 * covered: a plain connection to the posted signal, which sees every name with its info, and a
 * subscription filtered by one name. Every connection made here is tied to a local context object,
 * so each one ends when its object is destroyed.
 */
#include "core/CommandHub.h"
#include "core/CommandInfo.h"
#include "core/CommandNames.h"

#include <gtest/gtest.h>

using namespace knt;

// The literal text is asserted, so changing a constant's value fails here.
TEST(CommandNames, Spellings)
{
    EXPECT_STREQ(cmd::togglePlay, "KNTTogglePlay");
    EXPECT_STREQ(cmd::editorWindowClosing, "KNTEditorWindowClosing");
    EXPECT_STREQ(cmd::rippleApplied, "KNTRippleApplied");
    EXPECT_STREQ(cmd::deleteSelection, "KNTDelete");
}

TEST(CommandInfo, ReadersAcceptOnlyTheTypedValue)
{
    const Uuid id = Uuid::random();
    // Each key holds exactly the type its reader wants: enums and Uuid wrapped with
    // QVariant::fromValue, and a plain bool and int.
    const QVariantMap typed{
        {"kind", QVariant::fromValue(LayerKind::rectangle)},
        {"cursorVariant", QVariant::fromValue(CursorVariant::grab)},
        {"layerID", QVariant::fromValue(id)},
        {"shift", true},
        {"count", 3},
    };
    EXPECT_EQ(cmd::readLayerKind(typed), LayerKind::rectangle);
    EXPECT_EQ(cmd::readCursorVariant(typed), CursorVariant::grab);
    EXPECT_EQ(cmd::readUuid(typed), id);
    EXPECT_EQ(cmd::readBool(typed, cmd::info::shift), true);
    EXPECT_EQ(cmd::readInteger(typed), 3);
    // Other integer widths are accepted when the value fits: qint64 7 and unsigned 7 both read as
    // 7.
    EXPECT_EQ(cmd::readInteger(QVariantMap{{"count", qint64(7)}}), 7);
    EXPECT_EQ(cmd::readInteger(QVariantMap{{"count", 7u}}), 7);

    // Text forms, other types and missing keys read as absent.
    const QVariantMap wrong{
        {"kind", QStringLiteral("rectangle")},
        {"cursorVariant", 1},
        {"layerID", QString::fromStdString(id.toString())},
        {"shift", 1},
        {"count", QStringLiteral("3")},
    };
    EXPECT_FALSE(cmd::readLayerKind(wrong));
    EXPECT_FALSE(cmd::readCursorVariant(wrong));
    EXPECT_FALSE(cmd::readUuid(wrong));
    EXPECT_FALSE(cmd::readBool(wrong, cmd::info::shift));
    EXPECT_FALSE(cmd::readInteger(wrong));
    // A double 3.0 and a bool true are refused even though QVariant could convert them, and so is
    // the largest qulonglong value.
    EXPECT_FALSE(cmd::readInteger(QVariantMap{{"count", 3.0}}));
    EXPECT_FALSE(cmd::readInteger(QVariantMap{{"count", true}}));
    EXPECT_FALSE(cmd::readInteger(QVariantMap{{"count", std::numeric_limits<qulonglong>::max()}}));
    // An empty map reads as absent, not as some default kind.
    EXPECT_FALSE(cmd::readLayerKind({}));
}

TEST(CommandInfo, BuildersCarryOnlyTheKeysTheirReadersTake)
{
    // Without a cursor variant the map carries only "kind"; the second overload adds the variant,
    // which readCursorVariant can read back.
    const QVariantMap plain = cmd::insertLayerInfo(LayerKind::text);
    EXPECT_EQ(plain.keys(), QStringList{"kind"});
    const QVariantMap cursor = cmd::insertLayerInfo(LayerKind::cursor, CursorVariant::ibeam);
    EXPECT_EQ(cmd::readCursorVariant(cursor), CursorVariant::ibeam);

    const Uuid id = Uuid::random();
    // freshToggle is written only when true; false leaves the key out instead of storing false.
    EXPECT_FALSE(cmd::showCropEditorInfo(id, false).contains("freshToggle"));
    EXPECT_EQ(cmd::readBool(cmd::showCropEditorInfo(id, true), cmd::info::freshToggle), true);
    EXPECT_EQ(cmd::readUuid(cmd::showCropEditorInfo(id, true)), id);
    EXPECT_EQ(cmd::readBool(cmd::arrowStepInfo(false), cmd::info::shift), false);
    EXPECT_EQ(cmd::readInteger(cmd::rippleAppliedInfo(3)), 3);
}

TEST(CommandHub, PostReachesEverySubscriberBeforeReturning)
{
    QObject a;
    QObject b;
    QStringList seen;
    QVariantMap infoSeen;
    // The context object `a` bounds this connection's lifetime.
    QObject::connect(CommandHub::shared(), &CommandHub::posted, &a, [&](const QString& name, const QVariantMap& info) {
        seen << "a:" + name;
        infoSeen = info;
    });
    // The expected list below puts this name-filtered subscriber after the signal listener
    // connected above.
    CommandHub::shared()->subscribe(&b, cmd::rippleApplied, [&](const QVariantMap&) { seen << "b"; });

    CommandHub::shared()->post(cmd::rippleApplied, cmd::rippleAppliedInfo(3));
    // Both entries are already present when post returns, which shows that delivery is
    // synchronous.
    EXPECT_EQ(seen, (QStringList{"a:KNTRippleApplied", "b"}));
    EXPECT_EQ(cmd::readInteger(infoSeen), 3);

    // A subscription by name ignores other names; a destroyed context stops receiving.
    seen.clear();
    // `b` listens only for rippleApplied, so only the generic listener records this name.
    postCommand(cmd::togglePlay);
    EXPECT_EQ(seen, QStringList{"a:KNTTogglePlay"});
    {
        // This context lives only in this block, and its destruction must end the subscription.
        QObject gone;
        int calls = 0;
        CommandHub::shared()->subscribe(&gone, cmd::rewind, [&](const QVariantMap&) { ++calls; });
        postCommand(cmd::rewind);
        EXPECT_EQ(calls, 1);
    }
    // No assertion follows. The lambda holds `calls` by reference, so this post relies on the
    // subscription having been dropped along with `gone`.
    postCommand(cmd::rewind); // must not reach the destroyed subscriber
}
