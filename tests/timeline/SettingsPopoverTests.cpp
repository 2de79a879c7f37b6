// The settings popover: sections, choice rows that mark only the exact stored string, writes
// through the preferences, the play-mode rows per scene count, and the ripple scope it drives.

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "timeline/EditorTimelineHost.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineSettingsPopover.h"

#include <QCheckBox>
#include <QTest>
#include <QToolButton>

using namespace knt;

namespace {

// Installs a shared Preferences over an in-memory store for the popover's lifetime. The destructor
// destroys the popover before putting back the previous shared preferences.
struct PopoverFixture {
    explicit PopoverFixture(int scenes) : prefs(std::make_unique<MemoryPreferenceStore>())
    {
        previous = Preferences::setShared(&prefs);
        // The lambda reads sceneCount each time it is called, so later calls see the value set on
        // the next line.
        popover = std::make_unique<TimelineSettingsPopover>(prefs, [this] { return sceneCount; });
        sceneCount = scenes;
    }
    ~PopoverFixture()
    {
        popover.reset();
        Preferences::setShared(previous);
    }
    // Lists the play-mode rows by label, with "*" added to the chosen row.
    QStringList playRows() const
    {
        QStringList out;
        for (const auto& o : popover->options())
            if (o.key == QLatin1String(timelinekeys::playMode))
                out << o.row->text() + (o.row->isChosen() ? QStringLiteral("*") : QString());
        return out;
    }
    int sceneCount = 1;
    Preferences prefs;
    Preferences* previous = nullptr;
    std::unique_ptr<TimelineSettingsPopover> popover;
};

} // namespace

TEST(SettingsPopover, SectionsAndPlayModeRows)
{
    PopoverFixture f(1);
    // The popover shows four section headers, in this order.
    EXPECT_EQ(f.popover->headers(), (QStringList{"SNAPPING INCREMENTS", "ALSO SNAP TO", "RIPPLE", "PLAYBACK"}));
    f.prefs.setValue(QString::fromLatin1(timelinekeys::playMode), QStringLiteral("allScenes"));
    // With one scene there is no "Play All Scenes" row. The stored "allScenes" matches neither of
    // the two rows, so neither is marked.
    EXPECT_EQ(f.playRows(), (QStringList{"Don't Loop", "Loop"})); // one scene: neither chosen

    PopoverFixture two(2);
    two.prefs.setValue(QString::fromLatin1(timelinekeys::playMode), QStringLiteral("loop"));
    // Two scenes add the all-scenes row, and the stored "loop" marks only "Loop Current Scene".
    EXPECT_EQ(two.playRows(), (QStringList{"Don't Loop", "Loop Current Scene*", "Play All Scenes"}));
}

TEST(SettingsPopover, RowsWriteTheirRawStringsAndTogglesTheirFlags)
{
    PopoverFixture f(1);
    const QString snapKey = QString::fromLatin1(timelinekeys::playheadSnap);
    // "sec02" is stored. The loop below checks that no snap row is chosen, because a row is marked
    // only on an exact match of its stored string.
    f.prefs.setValue(snapKey, QStringLiteral("sec02"));
    for (const auto& o : f.popover->options()) {
        if (o.key == snapKey) {
            EXPECT_FALSE(o.row->isChosen()) << o.row->text().toStdString();
        }
    }
    // Clicking the row writes its own string, "sec025", and the row then shows as chosen.
    QTest::mouseClick(f.popover->option(QStringLiteral("0.25 s")), Qt::LeftButton);
    EXPECT_EQ(f.prefs.stringValue(snapKey), QStringLiteral("sec025"));
    EXPECT_TRUE(f.popover->option(QStringLiteral("0.25 s"))->isChosen());

    // The toggle is found by its label. It starts checked, and clicking it writes false to the
    // preference.
    QCheckBox* pulses = f.popover->toggle(QStringLiteral("Pulses"));
    ASSERT_TRUE(pulses);
    EXPECT_TRUE(pulses->isChecked());
    pulses->click();
    EXPECT_FALSE(f.prefs.boolValue(QString::fromLatin1(timelinekeys::snapToPulses)));
    // A change made elsewhere shows at once.
    f.prefs.setValue(QString::fromLatin1(timelinekeys::snapToPulses), true);
    EXPECT_TRUE(pulses->isChecked());
}

TEST(SettingsPopover, CurrentInTimelineScopesTheEngineToTheGroupAndItsDescendants)
{
    // This test builds a full editor. The inner block destroys the panel, host and state before
    // the previous shared preferences come back.
    Preferences prefs(std::make_unique<MemoryPreferenceStore>());
    Preferences* previous = Preferences::setShared(&prefs);
    {
        Layer leaf;
        Layer inner;
        inner.kind = LayerKind::group;
        inner.children = {leaf};
        Layer group;
        group.kind = LayerKind::group;
        group.children = {inner};
        Layer other;
        TweenDocument doc;
        // Outer group containing an inner group containing a leaf, plus a sibling layer outside
        // the group.
        doc.scenes[0].layers = {group, other};
        EditorState state(doc, prefs.store());
        EditorTimelineHost host(state);
        TimelinePanel panel(host);
        const auto& layers = state.document().scenes[0].layers;
        state.setSelectedLayerIDs({layers[0].id});

        TimelineSettingsPopover* popover = panel.settingsPopover();
        QTest::mouseClick(popover->option(QStringLiteral("Current in Timeline")), Qt::LeftButton);
        EXPECT_EQ(prefs.stringValue(QString::fromLatin1(timelinekeys::rippleScope)), QStringLiteral("current"));
        // The ripple scope is the selected group and both of its descendants; the sibling layer is
        // left out.
        EXPECT_EQ(panel.rippleState().scopeLayerIDs(),
                  (std::set<Uuid>{layers[0].id, layers[0].children[0].id, layers[0].children[0].children[0].id}));
        EXPECT_EQ(panel.settingsButton()->toolTip(), QStringLiteral("Timeline snap settings"));
        // The panel is shown and exposed before the settings button is clicked, and the test then
        // expects the popover to be visible.
        panel.resize(900, 300);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        QTest::mouseClick(panel.settingsButton(), Qt::LeftButton);
        EXPECT_TRUE(popover->isVisible());
        EXPECT_GT(popover->height(), 100);
    }
    Preferences::setShared(previous);
}
