#include "app/core/CommandInfo.h"
#include "app/menus/MenuBarTable.h"

#include <gtest/gtest.h>

namespace knt {
namespace {

const MenuEntry* find(const QString& menu, const QString& title)
{
    for (const MenuEntry& e : menuBarTable())
        if (e.menu == menu && e.title == title && e.type == MenuEntry::Type::action)
            return &e;
    return nullptr;
}

TEST(MenuBarTable, EntriesPostTheirCommandsWithTheirShortcuts)
{
    struct Row { const char* menu; const char* title; const char* shortcut; const char* posts; };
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
    for (const Row& r : rows) {
        const MenuEntry* e = find(QString::fromUtf8(r.menu), QString::fromUtf8(r.title));
        ASSERT_NE(e, nullptr) << r.title;
        const QString first = e->shortcuts.isEmpty() ? QString() : e->shortcuts.front().toString();
        EXPECT_EQ(first.toStdString(), r.shortcut) << r.title;
        EXPECT_EQ(e->postName.toStdString(), r.posts) << r.title;
    }
    // The desktops' grabs keep their mapping and gain a free second key.
    EXPECT_EQ(find("View", "Toggle Layer Panel")->shortcuts.value(1).toString(), QStringLiteral("Ctrl+Shift+L"));
    EXPECT_EQ(find("View", "Toggle Timeline")->shortcuts.value(1).toString(), QStringLiteral("Ctrl+Shift+T"));
    EXPECT_EQ(find("Edit", "Delete Selection")->shortcuts.value(1).toString(), QStringLiteral("Del"));
    EXPECT_EQ(find("View", "Zoom In")->shortcuts.value(1).toString(), QStringLiteral("Ctrl++"));
}

TEST(MenuBarTable, InsertLayerSubmenu)
{
    std::vector<const MenuEntry*> insert, cursor;
    int depth = 0;
    QString sub;
    for (const MenuEntry& e : menuBarTable()) {
        if (e.type == MenuEntry::Type::submenu) {
            ++depth;
            sub = e.title;
        } else if (e.type == MenuEntry::Type::endSubmenu) {
            --depth;
            sub = depth ? QStringLiteral("Insert Layer") : QString();
        } else if (e.type == MenuEntry::Type::action && depth > 0) {
            (sub == QLatin1String("Cursor") ? cursor : insert).push_back(&e);
        }
    }
    ASSERT_EQ(insert.size(), 9u);
    ASSERT_EQ(cursor.size(), 7u);
    EXPECT_EQ(cursor.front()->title, QStringLiteral("Arrow"));
    EXPECT_EQ(cursor.back()->title, QStringLiteral("Wait"));
    EXPECT_EQ(cursor.back()->userInfo, cmd::insertLayerInfo(LayerKind::cursor, CursorVariant::wait));
    EXPECT_EQ(insert[4]->title, QStringLiteral("Image\u2026"));
    for (const MenuEntry* e : insert) {
        EXPECT_EQ(e->postName, QStringLiteral("KNTInsertLayerOfKind"));
        EXPECT_EQ(e->userInfo.size(), 1);
        const auto kind = cmd::readLayerKind(e->userInfo);
        ASSERT_TRUE(kind);
        EXPECT_NE(*kind, LayerKind::path);
        EXPECT_NE(*kind, LayerKind::group);
    }
}

} // namespace
} // namespace knt
