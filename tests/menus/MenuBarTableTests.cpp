/*
 * Checks the menu bar table against the shortcuts and command names its entries must carry, and
 * checks that no two command-table shortcuts land on the same physical key press. The find helper
 * looks up action entries by menu and title for the first and third tests. physicalKey turns a
 * shortcut into the (unshifted key, modifiers) pair a US layout reports. The clash test keys a map
 * by that pair and also asks decideKey whether the window would take the press before the menus
 * do.
 */
#include "core/CommandInfo.h"
#include "window/KeyDecision.h"
#include "window/MenuBarTable.h"

#include <gtest/gtest.h>

#include <map>

namespace knt {
namespace {

// Returns the first action entry whose menu and title both match, skipping submenu markers with
// the same title. It returns nullptr when nothing matches, so callers that dereference the result
// assume the entry exists.
const MenuEntry* find(const QString& menu, const QString& title)
{
    for (const MenuEntry& e : menuBarTable())
        if (e.menu == menu && e.title == title && e.type == MenuEntry::Type::action)
            return &e;
    return nullptr;
}

TEST(MenuBarTable, EntriesPostTheirCommandsWithTheirShortcuts)
{
    // One expected entry: the text of its first shortcut (empty when it has none) and the name it
    // posts (empty when it posts no named command).
    struct Row {
        const char* menu;
        const char* title;
        const char* shortcut;
        const char* posts;
    };
    const Row rows[] = {
        {"View", "Toggle UI", "Ctrl+.", "KNTToggleAllChrome"},
        {"Timeline", "Retime\u2026", "Ctrl+Shift+R", "KNTShowRetime"},
        {"File", "Export MP4...", "Ctrl+E", ""},
        {"Edit", "Duplicate", "Ctrl+D", "KNTDuplicate"},
        {"Edit", "Delete Selection", "Backspace", "KNTDelete"},
        {"View", "Zoom In", "Ctrl+=", "KNTZoomIn"},
        {"View", "Toggle Layer Panel", "Ctrl+Alt+L", "KNTToggleLayers"},
        {"View", "Toggle Assistant", "Ctrl+Alt+A", "KNTToggleAssistant"},
        {"Timeline", "Play / Pause", "Space", "KNTTogglePlay"},
        {"Timeline", "Rewind", "Esc", "KNTRewind"},
        {"Timeline", "Step Back One Frame", "Ctrl+Left", "KNTStepBack"},
        {"Timeline", "Set Span In to Playhead", "I", "KNTSpanIn"},
        {"Timeline", "Move to Playhead", "M", "KNTMoveToPlayhead"},
        {"Timeline", "Move\u2026", "Ctrl+Shift+M", "KNTShowMoveModal"},
        {"Timeline", "Dilate\u2026", "Ctrl+Shift+D", "KNTShowDilateModal"},
        {"Timeline", "Quick Render From Playhead\u2026", "Ctrl+Alt+Shift+R", ""},
        {"Timeline", "Toggle Timeline Zoom", "Z", "KNTToggleTimelineZoom"},
        {"Arrange", "Group Selection", "Ctrl+G", "KNTGroup"},
        {"Arrange", "Ungroup", "Ctrl+Shift+G", "KNTUngroup"},
        {"Arrange", "Bring Forward", "Ctrl+]", "KNTBringForward"},
        {"Arrange", "Distribute Horizontally", "", "KNTDistributeH"},
        {"Edit", "Mix & Match\u2026", "Ctrl+Alt+M", "KNTMixAndMatch"},
    };
    // ASSERT stops this test on a missing entry, so the lines after it never dereference nullptr.
    for (const Row& r : rows) {
        const MenuEntry* e = find(QString::fromUtf8(r.menu), QString::fromUtf8(r.title));
        ASSERT_NE(e, nullptr) << r.title;
        // Only the first shortcut is compared here; second keys are checked below. An entry with
        // no shortcuts compares as an empty string, as Distribute Horizontally does.
        const QString first = e->shortcuts.isEmpty() ? QString() : e->shortcuts.front().toString();
        EXPECT_EQ(first.toStdString(), r.shortcut) << r.title;
        EXPECT_EQ(e->postName.toStdString(), r.posts) << r.title;
    }
    // The desktops' grabs keep their mapping and gain a free second key.
    EXPECT_EQ(find("View", "Toggle Layer Panel")->shortcuts.value(1).toString(), QStringLiteral("Ctrl+Shift+L"));
    // value(1) gives an empty sequence when there is no second shortcut, so a missing second key
    // fails the comparison instead of reading past the list.
    EXPECT_EQ(find("View", "Toggle Timeline")->shortcuts.value(1).toString(), QStringLiteral("Ctrl+Shift+T"));
    EXPECT_EQ(find("Edit", "Delete Selection")->shortcuts.value(1).toString(), QStringLiteral("Del"));
    // In the clash test's model "Ctrl++" is Ctrl+Shift+=, a different press from the first key
    // "Ctrl+=", so both can sit on one row.
    EXPECT_EQ(find("View", "Zoom In")->shortcuts.value(1).toString(), QStringLiteral("Ctrl++"));
}

TEST(MenuBarTable, InsertLayerSubmenu)
{
    // Actions nested in any submenu are split by the submenu that holds them: Cursor variants go
    // to cursor, everything else goes to insert.
    std::vector<const MenuEntry*> insert, cursor;
    int depth = 0;
    QString sub;
    for (const MenuEntry& e : menuBarTable()) {
        if (e.type == MenuEntry::Type::submenu) {
            ++depth;
            sub = e.title;
        } else if (e.type == MenuEntry::Type::endSubmenu) {
            --depth;
            // Closing a submenu while still at depth 1 returns to the enclosing Insert Layer
            // submenu; at depth 0 no submenu is open.
            sub = depth ? QStringLiteral("Insert Layer") : QString();
        } else if (e.type == MenuEntry::Type::action && depth > 0) {
            (sub == QLatin1String("Cursor") ? cursor : insert).push_back(&e);
        }
    }
    // Nine directly insertable kinds and seven cursor variants, counted in table order.
    ASSERT_EQ(insert.size(), 9u);
    ASSERT_EQ(cursor.size(), 7u);
    EXPECT_EQ(cursor.front()->title, QStringLiteral("Arrow"));
    EXPECT_EQ(cursor.back()->title, QStringLiteral("Wait"));
    // The last cursor entry's userInfo must equal what cmd::insertLayerInfo builds for the wait
    // variant.
    EXPECT_EQ(cursor.back()->userInfo, cmd::insertLayerInfo(LayerKind::cursor, CursorVariant::wait));
    // Index 4 is the fifth direct insert entry; the Cursor variants are not counted.
    EXPECT_EQ(insert[4]->title, QStringLiteral("Image\u2026"));
    for (const MenuEntry* e : insert) {
        EXPECT_EQ(e->postName, QStringLiteral("KNTInsertLayerOfKind"));
        // Direct kinds carry a single userInfo key. readLayerKind must decode it, and neither path
        // nor group may be offered for insertion.
        EXPECT_EQ(e->userInfo.size(), 1);
        const auto kind = cmd::readLayerKind(e->userInfo);
        ASSERT_TRUE(kind);
        EXPECT_NE(*kind, LayerKind::path);
        EXPECT_NE(*kind, LayerKind::group);
    }
}

// The key a desktop with a US layout reports for a combination, as (unshifted key, modifiers): a
// shifted symbol such as "}" is Shift with "]", so "Ctrl+}" and "Ctrl+Shift+]" are one key press.
std::pair<int, int> physicalKey(QKeyCombination combo)
{
    // Each shifted US symbol maps to the key it shares, for example '}' to ']' and '+' to '='.
    static const std::map<int, int> unshifted{
        {'~', '`'}, {'!', '1'},  {'@', '2'}, {'#', '3'},  {'$', '4'}, {'%', '5'}, {'^', '6'},
        {'&', '7'}, {'*', '8'},  {'(', '9'}, {')', '0'},  {'_', '-'}, {'+', '='}, {'{', '['},
        {'}', ']'}, {'|', '\\'}, {':', ';'}, {'"', '\''}, {'<', ','}, {'>', '.'}, {'?', '/'},
    };
    int key = int(combo.key());
    // The keypad flag is dropped, so a keypad key counts as the main-row key it sends.
    int mods = int(combo.keyboardModifiers() & ~Qt::KeypadModifier);
    // Example: Ctrl+} has key '}', which is in the map, so the result is (']', Ctrl|Shift), the
    // same pair as Ctrl+Shift+].
    if (auto it = unshifted.find(key); it != unshifted.end()) {
        key = it->second;
        mods |= int(Qt::ShiftModifier);
    }
    return {key, mods};
}

TEST(MenuBarTable, NoTwoShortcutsShareAKeyPress)
{
    // The command table's shortcuts all act in the document window. Two sequences that one key press
    // matches (on two rows, or twice on one row) make the press ambiguous: it then does nothing. A
    // key the window takes itself before the menus (arrows, R, L) may only post the row's own command.
    std::map<std::pair<int, int>, QString> owners;
    // decideKey is asked in a single context, a window that has a selection; each shortcut is
    // judged only there.
    KeyContext window;
    window.hasSelection = true;
    for (const CommandRow& row : commandTable()) {
        for (const QKeySequence& sequence : row.keySequences()) {
            // Every shortcut must be a single chord, since the clash model reads only sequence[0].
            ASSERT_EQ(sequence.count(), 1) << row.title;
            const auto key = physicalKey(sequence[0]);
            const QString who = row.qTitle() + QStringLiteral(" (") + sequence.toString() + QLatin1Char(')');
            // emplace keeps the first owner on a duplicate pair, so fresh is false and the message
            // names both the new and the existing owner.
            const auto [it, fresh] = owners.emplace(key, who);
            EXPECT_TRUE(fresh) << who.toStdString() << " clashes with " << it->second.toStdString();
            const KeyDecision d = decideKey(int(sequence[0].key()), sequence[0].keyboardModifiers(), window);
            // A shortcut passes when the window does not consume it, or consumes it only to post
            // this same row's command.
            EXPECT_TRUE(!d.consumes() || (d.action == KeyDecision::Action::post && d.name == row.qName()))
                << who.toStdString() << " is taken by the window's own keys";
        }
    }
    // Every entry of the menu bar carries its row's shortcuts, and no others.
    for (const MenuEntry& e : menuBarTable()) {
        // Only entries backed by a command row are compared; the row's sequences must match
        // exactly, order included.
        if (e.row && e.type == MenuEntry::Type::action) {
            EXPECT_EQ(e.shortcuts, e.row->keySequences()) << e.title.toStdString();
        }
    }
    // The model itself: the brace spelling is the Shift+bracket press.
    EXPECT_EQ(physicalKey(QKeySequence(QStringLiteral("Ctrl+}"))[0]),
              physicalKey(QKeySequence(QStringLiteral("Ctrl+Shift+]"))[0]));
    // Ctrl++ becomes ('=', Ctrl|Shift) while Ctrl+= stays ('=', Ctrl), so they do not clash.
    EXPECT_NE(physicalKey(QKeySequence(QStringLiteral("Ctrl++"))[0]),
              physicalKey(QKeySequence(QStringLiteral("Ctrl+="))[0]));
    // Bring to Front and Send to Back use the Shift+bracket spelling, which the model treats as
    // the same press as Ctrl+} and Ctrl+{.
    EXPECT_EQ(find("Arrange", "Bring to Front")->shortcuts.value(0).toString(), QStringLiteral("Ctrl+Shift+]"));
    EXPECT_EQ(find("Arrange", "Send to Back")->shortcuts.value(0).toString(), QStringLiteral("Ctrl+Shift+["));
}

} // namespace
} // namespace knt
