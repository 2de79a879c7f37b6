// Documents that are large: refused before reading when they would not fit, and whether a
// document counts as changed follows its content, undo included.

#include "AppTestSupport.h"
#include "PlaceholderWindow.h"

#include "editor/EditorState.h"
#include "model/Document.h"
#include "model/DocumentFile.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace knt;
using namespace knt::test;

namespace {

struct LargeDocuments : ::testing::Test {
    ScopedMemoryPreferences prefs;
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    std::unique_ptr<DocumentController> controller = makeController();

    // Plain document windows: these tests are about documents, not the editor window.
    std::unique_ptr<DocumentController> makeController()
    {
        auto made = std::make_unique<DocumentController>(prefs.prefs(), prompts);
        made->setWindowFactory(makePlaceholderWindow);
        return made;
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    void TearDown() override
    {
        controller.reset();
        flushDeletes();
    }
};

} // namespace

TEST_F(LargeDocuments, TooLargeForMemoryIsRefusedBeforeReading)
{
    // A few megabytes of empty layers that would take more memory than a document may have.
    const std::size_t n = std::size_t(kMaxDocumentMemory / (2 * sizeof(Layer))) + 1;
    QByteArray bytes("KNT\0{\"scenes\":[{\"layers\":[", 26);
    bytes.reserve(qsizetype(n * 3 + 64));
    for (std::size_t i = 0; i < n; ++i)
        bytes.append(i ? ",{}" : "{}");
    bytes.append("]}]}");
    const QString path = write("huge.knt", bytes);

    EXPECT_EQ(controller->openDocument(path), nullptr);
    EXPECT_TRUE(controller->documents().empty());
    ASSERT_EQ(prompts.errorReasons.size(), 1);
    EXPECT_TRUE(prompts.errorReasons.front().contains("4.0 GB")) << qPrintable(prompts.errorReasons.front());
    EXPECT_TRUE(prompts.log.last().startsWith("error:"));
}

TEST_F(LargeDocuments, ChangedFollowsTheContent)
{
    TweenDocument doc;
    doc.addScene();
    doc.activeSceneIndex = 0;
    for (int i = 0; i < 50; ++i)
        doc.scenes[0].layers.push_back(Layer());
    const QString path = write("fifty.knt", [&] {
        const auto b = doc.encodedData();
        return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    }());
    DocumentHandle* handle = controller->openDocument(path);
    ASSERT_TRUE(handle);
    EditorState& state = handle->state();
    EXPECT_FALSE(handle->isModified());

    struct Edit {
        const char* name;
        std::function<void(TweenDocument&)> edit;
    };
    const std::vector<Edit> edits{
        {"last layer moved", [](TweenDocument& d) { d.scenes[0].layers.back().transform.x += 1; }},
        {"layer removed", [](TweenDocument& d) { d.scenes[0].layers.pop_back(); }},
        {"scene renamed", [](TweenDocument& d) { d.scenes[0].name = "Renamed"; }},
        {"other scene's layer", [](TweenDocument& d) { d.scenes[1].layers.push_back(Layer()); }},
        {"music bed", [](TweenDocument& d) { d.audio = DocumentAudio{}; }},
        {"version", [](TweenDocument& d) { d.version = 9; }},
    };
    for (const Edit& e : edits) {
        state.mutate(std::string(e.name), e.edit);
        EXPECT_TRUE(handle->isModified()) << e.name;
        state.undoCoordinator().closeGroup();
    }
    // An edit that changes nothing is a step but no change.
    state.mutate(std::string("Nothing"), [](TweenDocument&) {});
    state.undoCoordinator().closeGroup();
    // Undoing the edits of the active scene's layers and name brings back the saved content except
    // where whole-scene undo does not reach (the other scene, the music bed, the version).
    while (state.undo()) {
    }
    EXPECT_TRUE(handle->isModified());
    state.liveWrite([&](TweenDocument& d) {
        d.scenes[1].layers.clear();
        d.audio.reset();
        d.version = 2;
    });
    EXPECT_FALSE(handle->isModified());
    EXPECT_EQ(state.document().scenes[0].layers.size(), 50u);

    // A switch of the active scene alone is no change; a save makes the new content the mark.
    state.setActiveSceneIndex(1);
    EXPECT_FALSE(handle->isModified());
    state.setActiveSceneIndex(0);
    state.mutate(std::string("Move"), [](TweenDocument& d) { d.scenes[0].layers.front().transform.y += 3; });
    EXPECT_TRUE(handle->isModified());
    ASSERT_TRUE(controller->save(*handle));
    EXPECT_FALSE(handle->isModified());
    state.undoCoordinator().closeGroup();
    state.undo();
    EXPECT_TRUE(handle->isModified());
    state.redo();
    EXPECT_FALSE(handle->isModified());
}
