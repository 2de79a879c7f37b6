/*
 * Checks that dropped image files are accepted but imported only later from the event loop. Each
 * file becomes its own undo step, offset 20 px from the one before, and the last one ends up
 * selected.
 */
#include "editor/EditorState.h"
#include "media/MediaEntry.h"
#include "media_io/MediaFiles.h"
#include "model/PreferenceStore.h"
#include "support/TestSupport.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace knt {
namespace {

TEST(MediaEntryTests, DroppedFilesComeInOneStepEach)
{
    test::TempDir dir;
    QList<QUrl> urls;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        test::writePng(dir.file(name), 100, 100);
        urls << QUrl::fromLocalFile(dir.file(name));
    }
    MemoryPreferenceStore prefs;
    TweenDocument doc;
    doc.scenes.front().width = 1920;
    doc.scenes.front().height = 1080;
    EditorState state(doc, prefs);
    QWidget window;
    MediaEntry entry(
        &window, state, [] { return std::string(); }, [] { return std::string("Untitled"); });

    QMimeData text;
    text.setText("hello");
    EXPECT_FALSE(MediaEntry::acceptsDrop(&text));
    QMimeData files;
    files.setUrls(urls);
    ASSERT_TRUE(entry.handleDrop(&files));
    // handleDrop only accepts the files and returns before any layer exists.
    EXPECT_TRUE(state.activeScene().layers.empty()); // nothing happens inside the drop itself
    // Several short waits let each deferred import step run.
    for (int i = 0; i < 5; ++i)
        QTest::qWait(5);
    const auto& layers = state.activeScene().layers;
    ASSERT_EQ(layers.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        // A 100×100 image centred in 1920×1080 sits at (910, 490); each further file moves 20 px
        // right and down.
        EXPECT_EQ(layers[k].transform.x, 910 + 20 * k);
        EXPECT_EQ(layers[k].transform.y, 490 + 20 * k);
    }
    EXPECT_EQ(state.undoStack().count(), 3);
    EXPECT_EQ(state.undoStack().undoText(), "Add Image");
    EXPECT_EQ(state.selectedLayerIDs().size(), 1u);
    EXPECT_EQ(state.selectedLayerIDs().first(), layers[2].id);
}

} // namespace
} // namespace knt
