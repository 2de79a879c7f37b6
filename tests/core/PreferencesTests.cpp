/*
 * Tests the Preferences facade over two stores: a memory store for defaults, change signals and
 * the shared instance, and a settings-file store for round trips through a file. Keys that were
 * never written read from a table of defaults. The changed signal is emitted once for each real
 * change, whether the write goes through Preferences or through its store() view. The assistant
 * API key is refused on both paths.
 */
#include "core/Preferences.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace knt;

namespace {

// Each call builds a new Preferences on its own memory store, so tests never see each other's
// writes.
std::unique_ptr<Preferences> memoryPreferences()
{
    return std::make_unique<Preferences>(std::make_unique<MemoryPreferenceStore>());
}

} // namespace

TEST(Preferences, DefaultsOfTheTable)
{
    auto prefs = memoryPreferences();
    EXPECT_FALSE(prefs->boolValue(prefkeys::suppressWelcomeAtLaunch));
    EXPECT_TRUE(prefs->boolValue(prefkeys::keyframeAtPlayhead));
    EXPECT_TRUE(prefs->boolValue(prefkeys::exportIncludeAudio));
    EXPECT_FALSE(prefs->boolValue(prefkeys::useGPUExporter));
    EXPECT_EQ(prefs->stringValue(prefkeys::assistantModel), "claude-sonnet-4-6");
    EXPECT_EQ(prefs->stringValue(prefkeys::timelinePlayheadSnap), "frame");
    EXPECT_EQ(prefs->stringValue(prefkeys::mixMatchCategories), "fill,strokeColor");
    EXPECT_EQ(prefs->integerValue(prefkeys::exportMotionBlurSamples), 1);
    EXPECT_EQ(prefs->doubleValue(prefkeys::exportOutputScale), 1.0);
    EXPECT_EQ(prefs->doubleValue(prefkeys::pendingPresetWidth), 0.0);
    EXPECT_TRUE(prefs->stringList(prefkeys::recentDocuments).isEmpty());
    // knownKeys leaves the API key out, and the loop names any known key that lacks the prefix.
    EXPECT_FALSE(Preferences::knownKeys().contains(prefkeys::assistantAPIKey));
    for (const QString& key : Preferences::knownKeys())
        EXPECT_TRUE(key.startsWith("knt")) << key.toStdString();
}

TEST(Preferences, ChangedFiresOncePerRealChange)
{
    auto prefs = memoryPreferences();
    QStringList changes;
    QObject::connect(prefs.get(), &Preferences::changed, [&](const QString& key) { changes << key; });

    // Only the first of these two identical writes emits changed.
    prefs->setValue(prefkeys::showTimeline, false);
    prefs->setValue(prefkeys::showTimeline, false); // same value: no signal
    EXPECT_FALSE(prefs->boolValue(prefkeys::showTimeline));
    // Writes by the model through the store view also notify.
    prefs->store().setValue(prefkeys::pendingPresetWidth, 430.0);
    prefs->store().remove(prefkeys::pendingPresetWidth);
    prefs->remove(prefkeys::pendingPresetWidth); // already absent: no signal
    EXPECT_EQ(changes, (QStringList{"kntShowTimeline", "kntPendingPresetWidth", "kntPendingPresetWidth"}));
    EXPECT_FALSE(prefs->contains(prefkeys::pendingPresetWidth));
}

TEST(Preferences, ApiKeyIsNeverWritten)
{
    auto prefs = memoryPreferences();
    // The store view is passed a std::string, so the refusal holds for that value type as well as
    // for the facade's write.
    prefs->setValue(prefkeys::assistantAPIKey, QStringLiteral("sk-secret"));
    prefs->store().setValue(prefkeys::assistantAPIKey, std::string("sk-secret"));
    EXPECT_FALSE(prefs->contains(prefkeys::assistantAPIKey));
}

TEST(Preferences, SettingsFileKeepsTypesAcrossReopen)
{
    // The directory and the file inside it are removed when `dir` goes out of scope at the end of
    // the test.
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    {
        Preferences prefs(std::make_unique<QSettingsPreferenceStore>(path));
        prefs.setValue(prefkeys::keyframeAtPlayhead, false);
        // A negative int, a fractional double, a string containing a colon, and paths with a space
        // or double quotes check that both types and awkward characters survive the file format.
        prefs.setValue(prefkeys::exportMotionBlurSamples, -2);
        prefs.setValue(prefkeys::mixMatchBias, 0.25);
        prefs.setValue(prefkeys::lastExportTarget, QStringLiteral("scene:2"));
        prefs.setStringList(prefkeys::recentDocuments, {"/tmp/a b.knt", "/tmp/\"q\".knt"});
    }
    Preferences reopened(std::make_unique<QSettingsPreferenceStore>(path));
    EXPECT_FALSE(reopened.boolValue(prefkeys::keyframeAtPlayhead));
    EXPECT_EQ(reopened.integerValue(prefkeys::exportMotionBlurSamples), -2);
    EXPECT_DOUBLE_EQ(reopened.doubleValue(prefkeys::mixMatchBias), 0.25);
    EXPECT_EQ(reopened.stringValue(prefkeys::lastExportTarget), "scene:2");
    EXPECT_EQ(reopened.stringList(prefkeys::recentDocuments), (QStringList{"/tmp/a b.knt", "/tmp/\"q\".knt"}));
    // showLayers was never written, so its value comes from the defaults table.
    EXPECT_TRUE(reopened.boolValue(prefkeys::showLayers)); // never written: default
}

TEST(Preferences, SharedCanBeReplacedForTests)
{
    auto prefs = memoryPreferences();
    // setShared returns the instance it replaces, so that instance can be put back afterwards.
    Preferences* previous = Preferences::setShared(prefs.get());
    EXPECT_EQ(&Preferences::shared(), prefs.get());
    Preferences::setShared(previous);
    EXPECT_NE(&Preferences::shared(), prefs.get());
    {
        // The scoped helper installs its own memory Preferences as shared and restores the earlier
        // instance when it is destroyed, as the last check shows.
        ScopedMemoryPreferences scoped;
        EXPECT_EQ(&Preferences::shared(), &scoped.prefs());
    }
    EXPECT_EQ(Preferences::setShared(nullptr), previous);
}
