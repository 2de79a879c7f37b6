// Documents that are large: refused before reading when they would not fit, and whether a
// document counts as changed follows its content, undo included.

#include "AppTestSupport.h"
#include "PlaceholderWindow.h"

#include "editor/EditorState.h"
#include "model/Document.h"
#include "model/DocumentFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <limits>

#include <sys/resource.h>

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

TEST_F(LargeDocuments, SaveRefusesAFileTheEditorWouldNotOpen)
{
    // Thousands of layers, read a layer at a time; the limits are lowered around what the edited
    // document's file would take, so that a save refused is exactly a file an open would refuse.
    TweenDocument doc;
    doc.scenes[0].layers.resize(3000);
    const std::vector<std::uint8_t> original = doc.encodedData();
    const QString path =
        write("many.knt", QByteArray(reinterpret_cast<const char*>(original.data()), qsizetype(original.size())));
    DocumentHandle* handle = controller->openDocument(path);
    ASSERT_TRUE(handle);
    handle->state().mutate(std::string("Add"), [](TweenDocument& d) { d.scenes[0].layers.emplace_back(); });
    DocumentFileMeasure measure;
    for (const std::string& piece : encodeDocumentFilePieces(handle->document()))
        measure.feed(piece);
    const DocumentFileSize size = measure.result();
    const std::uint64_t needed = size.estimatedMemory(true);
    const auto fileBytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    struct Case {
        const char* name;
        std::uint64_t memory, bytes;
        const char* reason; // nullptr: saved
    };
    const Case cases[] = {
        {"memory one byte short", needed - 1, kMaxDocumentFileBytes, "opening its file again would need about"},
        {"file one byte too long", kMaxDocumentMemory, size.bytes - 1, "its file would be"},
        {"both just enough", needed, size.bytes, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentReadLimits limits;
        limits.memory = c.memory;
        limits.fileBytes = c.bytes;
        controller->setReadLimits(limits);
        prompts.errorReasons.clear();
        const bool saved = controller->save(*handle);
        if (c.reason) {
            EXPECT_FALSE(saved);
            ASSERT_EQ(prompts.errorReasons.size(), 1);
            EXPECT_TRUE(prompts.errorReasons.front().startsWith("The document is too large to save: ") &&
                        prompts.errorReasons.front().contains(c.reason))
                << qPrintable(prompts.errorReasons.front());
            // Neither the file nor the document is touched.
            const QByteArray now = fileBytes();
            EXPECT_TRUE(std::equal(now.begin(), now.end(), original.begin(), original.end()));
            EXPECT_TRUE(handle->isModified());
            EXPECT_EQ(handle->document().scenes[0].layers.size(), 3001u);
            continue;
        }
        EXPECT_TRUE(saved);
        EXPECT_TRUE(prompts.errorReasons.isEmpty());
        // What was saved opens again under the same limits.
        auto other = makeController();
        other->setReadLimits(limits);
        DocumentHandle* reopened = other->openDocument(path);
        ASSERT_TRUE(reopened) << qPrintable(prompts.errorReasons.join('\n'));
        EXPECT_EQ(reopened->document().scenes[0].layers.size(), 3001u);
        // One byte less and the open refuses it, as the save refused it above.
        auto strict = makeController();
        limits.memory = needed - 1;
        strict->setReadLimits(limits);
        EXPECT_EQ(strict->openDocument(path), nullptr);
        ASSERT_FALSE(prompts.errorReasons.isEmpty());
        EXPECT_TRUE(prompts.errorReasons.last().startsWith("The document is too large to open"))
            << qPrintable(prompts.errorReasons.last());
        strict.reset();
        other.reset();
        flushDeletes();
    }
}

// A long document is written while it is coded, on several threads: a save that fails part way,
// in the coding or in the writing, leaves the old file as it was and nothing else in its folder,
// and a save after it writes the whole document.
TEST_F(LargeDocuments, ASaveThatFailsPartWayLeavesNothingBehind)
{
    TweenDocument doc;
    doc.scenes[0].layers.resize(3000);
    const std::vector<std::uint8_t> bytes = doc.encodedData();
    const QByteArray original(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    const QString path = write("long.knt", original);
    DocumentHandle* handle = controller->openDocument(path);
    ASSERT_TRUE(handle);
    const auto fileBytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // A value that cannot be written, late in the list.
    handle->state().mutate(std::string("Break"), [](TweenDocument& d) {
        d.scenes[0].layers[2900].opacity = std::numeric_limits<double>::quiet_NaN();
        d.scenes[0].layers.emplace_back();
    });
    EXPECT_FALSE(controller->save(*handle));
    ASSERT_EQ(prompts.errorReasons.size(), 1);
    EXPECT_TRUE(prompts.errorReasons.last().contains("non-finite")) << qPrintable(prompts.errorReasons.last());
    EXPECT_EQ(fileBytes(), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"long.knt"});

    // The system refuses the writing part way (a file size limit stands in for a full disk).
    handle->state().mutate(std::string("Fix"), [](TweenDocument& d) { d.scenes[0].layers[2900].opacity = 1; });
    struct rlimit old { };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = rlim_t(original.size() / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = controller->save(*handle);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    ASSERT_EQ(prompts.errorReasons.size(), 2);
    EXPECT_TRUE(prompts.errorReasons.last().contains("too large")) << qPrintable(prompts.errorReasons.last());
    EXPECT_EQ(fileBytes(), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"long.knt"});
    EXPECT_TRUE(handle->isModified());

    ASSERT_TRUE(controller->save(*handle));
    const std::vector<std::uint8_t> now = handle->document().encodedData();
    EXPECT_EQ(fileBytes(), QByteArray(reinterpret_cast<const char*>(now.data()), qsizetype(now.size())));
    EXPECT_EQ(TweenDocument::decode(fileBytes().toStdString()).document.scenes[0].layers.size(), 3001u);
}
