#include "AppTestSupport.h"
#include "PlaceholderWindow.h"

#include "app/DocumentPrompts.h"
#include "app/WindowPlacement.h"
#include "editor/EditorState.h"
#include "model/Document.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace knt;
using namespace knt::test;

namespace {

QByteArray bytesOf(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TweenDocument twoSceneDocument()
{
    TweenDocument doc;
    doc.addScene();
    doc.activeSceneIndex = 0;
    Layer box;
    box.kind = LayerKind::rectangle;
    box.name = "Box";
    box.size = {40, 30};
    doc.scenes[0].layers.push_back(box);
    return doc;
}

// A document file whose first scene holds one unreadable layer next to a good one.
QByteArray fileWithDroppedLayer()
{
    Json json = twoSceneDocument().toJson();
    json["scenes"][0]["layers"].push_back(5);
    const std::string text = json.dump(2);
    return QByteArray("KNT\0", 4) + QByteArray::fromStdString(text);
}

// A document file whose first scene holds two layers of one id (and, when asked, an unreadable one).
QByteArray fileWithRepeatedLayerId(bool alsoDropped)
{
    Json json = twoSceneDocument().toJson();
    Json& layers = json["scenes"][0]["layers"];
    layers.push_back(layers[0]);
    if (alsoDropped)
        layers.push_back(5);
    const std::string text = json.dump(2);
    return QByteArray("KNT\0", 4) + QByteArray::fromStdString(text);
}

struct Fixture : ::testing::Test {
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

    QString path(const QString& name) const { return dir.filePath(name); }
    void TearDown() override
    {
        controller.reset();
        flushDeletes();
    }
};

using Documents = Fixture;

} // namespace

TEST_F(Documents, NewDocumentWindowSizeAndPendingPreset)
{
    prefs.prefs().setValue(prefkeys::pendingPresetWidth, 430.0);
    prefs.prefs().setValue(prefkeys::pendingPresetHeight, 932.0);
    DocumentHandle* doc = controller->newDocument();
    ASSERT_TRUE(doc && doc->window());
    EXPECT_EQ(doc->document().scene().width, 430);
    EXPECT_EQ(doc->document().scene().height, 932);
    EXPECT_FALSE(prefs.prefs().contains(prefkeys::pendingPresetWidth));
    // The default size where the screen has room for it; the test screen may be smaller.
    const QRect room = doc->window()->screen()->availableGeometry();
    if (room.width() >= 1600 && room.height() >= 1050) {
        EXPECT_EQ(doc->window()->size(), QSize(1500, 950));
        EXPECT_EQ(doc->window()->minimumSize(), QSize(1100, 720));
    }
    EXPECT_TRUE(doc->window()->screen()->availableGeometry().contains(doc->window()->frameGeometry()));
    EXPECT_EQ(doc->displayName(), "Untitled");
    EXPECT_EQ(controller->newDocument()->displayName(), "Untitled 2");

    // A document read from a file takes a pending size away too, without using it.
    prefs.prefs().setValue(prefkeys::pendingPresetWidth, 640.0);
    prefs.prefs().setValue(prefkeys::pendingPresetHeight, 480.0);
    writeAll(path("file.knt"), bytesOf(twoSceneDocument().encodedData()));
    DocumentHandle* opened = controller->openDocument(path("file.knt"));
    ASSERT_TRUE(opened);
    EXPECT_NE(opened->document().scene().width, 640);
    EXPECT_FALSE(prefs.prefs().contains(prefkeys::pendingPresetWidth));
    EXPECT_FALSE(prefs.prefs().contains(prefkeys::pendingPresetHeight));
}

// A new window keeps within the screen's free area, frame included: the default size where it
// fits, centred; cascaded from the last window, back to the top left where the cascade would
// hang past the screen.
TEST(WindowPlacement, NewWindowsStayOnTheScreen)
{
    const QMargins frame(1, 30, 1, 1);
    const QRect full(0, 0, 1920, 1200);
    struct Case {
        const char* name;
        QRect available;
        std::optional<QRect> previous;
        QRect expected;
    };
    const Case cases[] = {
        {"fits, centred", full, std::nullopt, QRect(210, 109 + 30, 1500, 950)},
        {"scaled screen: as large as fits", QRect(0, 0, 1280, 800), std::nullopt, QRect(1, 30, 1278, 769)},
        {"cascade", full, QRect(209, 110, 1502, 981), QRect(240, 170, 1500, 950)},
        {"cascade past the bottom: top left", full, QRect(209, 220, 1502, 981), QRect(1, 30, 1500, 950)},
        {"beside a panel", QRect(0, 32, 1920, 1168), std::nullopt, QRect(210, 32 + 93 + 30, 1500, 950)},
        {"second screen", QRect(1920, 0, 1280, 1024), std::nullopt, QRect(1920 + 1, 21 + 30, 1278, 950)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = placeDocumentWindow(c.available, QSize(1500, 950), frame, c.previous);
        EXPECT_EQ(placed, c.expected);
        EXPECT_TRUE(c.available.contains(placed + frame));
    }
}

// A document reopened gets its window back as it was: maximised stays maximised, and a window
// that was not is not.
TEST_F(Documents, ReopenedDocumentKeepsItsWindow)
{
    const QString file = path("frame.knt");
    writeAll(file, bytesOf(twoSceneDocument().encodedData()));
    DocumentHandle* doc = controller->openDocument(file);
    ASSERT_TRUE(doc);
    doc->window()->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(doc->window()->isMaximized());
    EXPECT_TRUE(controller->close(*doc));
    flushDeletes();

    doc = controller->openDocument(file);
    ASSERT_TRUE(doc);
    QApplication::processEvents();
    EXPECT_TRUE(doc->window()->isMaximized());
    doc->window()->showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(controller->close(*doc));
    flushDeletes();

    doc = controller->openDocument(file);
    ASSERT_TRUE(doc);
    QApplication::processEvents();
    EXPECT_FALSE(doc->window()->isMaximized());
    EXPECT_TRUE(doc->window()->screen()->availableGeometry().intersects(doc->window()->geometry()));
    // An untitled document has no place of its own.
    EXPECT_FALSE(controller->newDocument()->window()->isMaximized());
}

TEST_F(Documents, SaveWritesTheEncodedDocumentAndRemembersIt)
{
    DocumentHandle* doc = controller->newDocument();
    doc->state().mutate(std::string("Add Scene"), [](TweenDocument& d) { d.addScene(); });
    ASSERT_TRUE(doc->isModified());

    // Untitled: Save asks where; ".knt" is added.
    prompts.savePaths.push_back(path("First"));
    ASSERT_TRUE(controller->save(*doc));
    EXPECT_EQ(prompts.log, QStringList{"savePath"});
    EXPECT_EQ(doc->path(), QFileInfo(path("First.knt")).canonicalFilePath());
    EXPECT_EQ(readAll(doc->path()), bytesOf(doc->document().encodedData()));
    EXPECT_FALSE(doc->isModified());
    EXPECT_TRUE(doc->window()->windowTitle().startsWith("First"));
    EXPECT_EQ(controller->recentDocuments(), QStringList{doc->path()});

    // Titled: Save writes in place without asking.
    doc->state().mutate(std::string("Add Scene"), [](TweenDocument& d) { d.addScene(); });
    ASSERT_TRUE(controller->save(*doc));
    EXPECT_EQ(prompts.log, QStringList{"savePath"});
    EXPECT_EQ(TweenDocument::decode(readAll(doc->path()).toStdString()).document.scenes.size(), 3u);
}

TEST_F(Documents, SaveOverAFileAnotherProgramChangedAsksFirst)
{
    const QString file = path("shared.knt");
    writeAll(file, bytesOf(twoSceneDocument().encodedData()));
    DocumentHandle* doc = controller->openDocument(file);
    ASSERT_TRUE(doc);
    const QString name = doc->displayName();
    const auto edit = [&] { doc->state().mutate(std::string("Add Scene"), [](TweenDocument& d) { d.addScene(); }); };

    // Saves of our own are no change from outside.
    edit();
    ASSERT_TRUE(controller->save(*doc));
    edit();
    ASSERT_TRUE(controller->save(*doc));
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join(", ").toStdString();

    // Another program replaces the file: cancel keeps its content, overwrite writes ours.
    TweenDocument theirs;
    theirs.scenes[0].name = "Theirs";
    const QByteArray other = bytesOf(theirs.encodedData());
    writeAll(file, other);
    edit();
    prompts.changedChoices.push_back(DocumentPrompts::ChangedFileChoice::cancel);
    EXPECT_FALSE(controller->save(*doc));
    EXPECT_EQ(prompts.log, QStringList{"changed:" + name});
    EXPECT_EQ(readAll(file), other);
    EXPECT_TRUE(doc->isModified());
    // Closing asks to save, and the save asks again.
    prompts.saveChoices.push_back(DocumentPrompts::SaveChoice::save);
    prompts.changedChoices.push_back(DocumentPrompts::ChangedFileChoice::cancel);
    EXPECT_FALSE(controller->close(*doc));
    EXPECT_EQ(readAll(file), other);

    // Save elsewhere: the other program's file stays, the document moves to the new file.
    prompts.log.clear();
    prompts.changedChoices.push_back(DocumentPrompts::ChangedFileChoice::saveAs);
    prompts.savePaths.push_back(path("mine.knt"));
    ASSERT_TRUE(controller->save(*doc));
    EXPECT_EQ(prompts.log, (QStringList{"changed:" + name, "savePath"}));
    EXPECT_EQ(readAll(file), other);
    EXPECT_EQ(doc->path(), QFileInfo(path("mine.knt")).canonicalFilePath());

    // The same size and time, other bytes (a program that keeps the time): the bytes tell.
    const QByteArray ours = readAll(doc->path());
    QByteArray same = ours;
    same[same.size() - 2] = same[same.size() - 2] == ' ' ? '\n' : ' ';
    struct stat before { };
    ASSERT_EQ(::stat(QFile::encodeName(doc->path()).constData(), &before), 0);
    {
        QFile f(doc->path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(same);
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(doc->path()).constData(), times, 0), 0);
    edit();
    prompts.log.clear();
    prompts.changedChoices.push_back(DocumentPrompts::ChangedFileChoice::overwrite);
    ASSERT_TRUE(controller->save(*doc));
    EXPECT_EQ(prompts.log, QStringList{"changed:mine"});
    EXPECT_EQ(readAll(doc->path()), bytesOf(doc->document().encodedData()));

    // A file deleted while open is written again without a question.
    ASSERT_TRUE(QFile::remove(doc->path()));
    edit();
    prompts.log.clear();
    ASSERT_TRUE(controller->save(*doc));
    EXPECT_TRUE(prompts.log.isEmpty());
    EXPECT_EQ(readAll(doc->path()), bytesOf(doc->document().encodedData()));
}

TEST_F(Documents, FailedSaveKeepsTheOldFile)
{
    const QString file = path("keep.knt");
    const QByteArray original = bytesOf(twoSceneDocument().encodedData());
    writeAll(file, original);
    DocumentHandle* doc = controller->openDocument(file);
    ASSERT_TRUE(doc);

    // A value that cannot be written: nothing is produced, the error is shown.
    doc->state().mutate(std::string("Break"), [](TweenDocument& d) { d.scenes[0].layers[0].transform.x = NAN; });
    EXPECT_FALSE(controller->save(*doc));
    EXPECT_EQ(prompts.log.last(), "error:The document \u201Ckeep\u201D could not be saved.");
    EXPECT_EQ(readAll(file), original);
    EXPECT_TRUE(doc->isModified());

    // A folder that cannot be written (not testable as root, who writes anywhere).
    doc->state().mutate(std::string("Fix"), [](TweenDocument& d) { d.scenes[0].layers[0].transform.x = 1; });
    if (geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        EXPECT_FALSE(controller->save(*doc));
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(readAll(file), original);
    }
    // A target that is a folder.
    QDir(dir.path()).mkdir("folder.knt");
    prompts.savePaths.push_back(path("folder.knt"));
    EXPECT_FALSE(controller->saveAs(*doc));
    EXPECT_TRUE(prompts.log.last().startsWith("error:"));
    EXPECT_EQ(doc->path(), QFileInfo(file).canonicalFilePath());
}

TEST_F(Documents, CloseAsksOnlyWhenTheDocumentChanged)
{
    // An edit straight after opening (before undo registration starts) still counts.
    DocumentHandle* doc = controller->newDocument();
    QPointer<QWidget> window = doc->window();
    doc->state().mutate(std::string("Add Scene"), [](TweenDocument& d) { d.addScene(); });
    prompts.saveChoices = {DocumentPrompts::SaveChoice::cancel};
    EXPECT_FALSE(controller->close(*doc));
    EXPECT_EQ(prompts.log, QStringList{"saveChanges:Untitled"});
    EXPECT_EQ(controller->documents().size(), 1u);

    // The window's own close goes through the same question.
    prompts.saveChoices = {DocumentPrompts::SaveChoice::cancel};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    prompts.saveChoices = {DocumentPrompts::SaveChoice::dontSave};
    EXPECT_TRUE(window->close());
    flushDeletes();
    EXPECT_TRUE(controller->documents().empty());
    EXPECT_TRUE(window.isNull());

    // Switching scenes alone is no change worth saving.
    const QString file = path("two.knt");
    writeAll(file, bytesOf(twoSceneDocument().encodedData()));
    prompts.log.clear();
    DocumentHandle* two = controller->openDocument(file);
    ASSERT_TRUE(two);
    two->state().setActiveSceneIndex(1);
    EXPECT_FALSE(two->isModified());
    EXPECT_TRUE(controller->close(*two));
    EXPECT_TRUE(prompts.log.isEmpty());

    // Save from the question: a save that is cancelled keeps the window.
    DocumentHandle* third = controller->newDocument();
    third->state().mutate(std::string("Add Scene"), [](TweenDocument& d) { d.addScene(); });
    prompts.saveChoices = {DocumentPrompts::SaveChoice::save};
    EXPECT_FALSE(controller->close(*third)); // no save path given
    prompts.saveChoices = {DocumentPrompts::SaveChoice::save};
    prompts.savePaths.push_back(path("third.knt"));
    EXPECT_TRUE(controller->close(*third));
    EXPECT_TRUE(QFileInfo::exists(path("third.knt")));
}

// Quit asks about every changed document before any window goes: a cancel at any question keeps
// all of them open, the unchanged ones too.
TEST_F(Documents, QuitCancelKeepsEveryWindow)
{
    DocumentHandle* plain = controller->newDocument();
    DocumentHandle* changed = controller->newDocument();
    DocumentHandle* alsoChanged = controller->newDocument();
    for (DocumentHandle* d : {changed, alsoChanged})
        d->state().mutate(std::string("Add Scene"), [](TweenDocument& doc) { doc.addScene(); });
    QPointer<QWidget> windows[] = {plain->window(), changed->window(), alsoChanged->window()};

    for (const auto& choices :
         {std::deque{DocumentPrompts::SaveChoice::cancel},
          std::deque{DocumentPrompts::SaveChoice::dontSave, DocumentPrompts::SaveChoice::cancel}}) {
        prompts.log.clear();
        prompts.saveChoices = choices;
        EXPECT_FALSE(controller->closeAll());
        EXPECT_EQ(prompts.log.size(), qsizetype(choices.size()));
        flushDeletes();
        EXPECT_EQ(controller->documents().size(), 3u);
        for (const auto& w : windows)
            EXPECT_TRUE(w && w->isVisible());
    }

    prompts.saveChoices = {DocumentPrompts::SaveChoice::dontSave, DocumentPrompts::SaveChoice::dontSave};
    EXPECT_TRUE(controller->closeAll());
    flushDeletes();
    EXPECT_TRUE(controller->documents().empty());
    for (const auto& w : windows)
        EXPECT_TRUE(w.isNull());
}

TEST_F(Documents, DroppedPartsWarnOnOpenAndSaveAsksFirst)
{
    const QString file = path("damaged.knt");
    const QByteArray original = fileWithDroppedLayer();
    writeAll(file, original);
    DocumentHandle* doc = controller->openDocument(file);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->report().empty());
    EXPECT_EQ(prompts.log, QStringList{"warn:damaged"});
    EXPECT_EQ(doc->document().scenes[0].layers.size(), 1u);

    prompts.droppedChoices = {DocumentPrompts::DroppedPartsChoice::cancel};
    EXPECT_FALSE(controller->save(*doc));
    EXPECT_EQ(readAll(file), original);

    // Save As… (the default answer) writes elsewhere and leaves the damaged file alone.
    prompts.droppedChoices = {DocumentPrompts::DroppedPartsChoice::saveAs};
    prompts.savePaths.push_back(path("copy.knt"));
    EXPECT_TRUE(controller->save(*doc));
    EXPECT_EQ(readAll(file), original);
    EXPECT_EQ(QFileInfo(doc->path()).fileName(), "copy.knt");

    // Replace overwrites, after asking once.
    DocumentHandle* again = controller->openDocument(file);
    prompts.droppedChoices = {DocumentPrompts::DroppedPartsChoice::replace};
    EXPECT_TRUE(controller->save(*again));
    EXPECT_NE(readAll(file), original);
    const qsizetype asked = prompts.log.count("dropped:damaged");
    EXPECT_TRUE(controller->save(*again));
    EXPECT_EQ(prompts.log.count("dropped:damaged"), asked);
}

TEST_F(Documents, AReadThatOnlyRenewedIdsSaysNothingWasLost)
{
    // Two layers of one id: both kept, the second under a new id.
    const QString renewed = path("renewed.knt");
    writeAll(renewed, fileWithRepeatedLayerId(false));
    DocumentHandle* doc = controller->openDocument(renewed);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->report().onlyRenewedIds());
    EXPECT_EQ(doc->document().scenes[0].layers.size(), 2u);
    EXPECT_EQ(prompts.log, QStringList{"warnIds:renewed"});
    prompts.droppedChoices = {DocumentPrompts::DroppedPartsChoice::cancel};
    EXPECT_FALSE(controller->save(*doc));
    EXPECT_EQ(prompts.log.last(), "droppedIds:renewed");

    // A renewed id beside a part left out: the words of a loss.
    prompts.log.clear();
    const QString both = path("both.knt");
    writeAll(both, fileWithRepeatedLayerId(true));
    DocumentHandle* mixed = controller->openDocument(both);
    ASSERT_TRUE(mixed);
    EXPECT_FALSE(mixed->report().onlyRenewedIds());
    EXPECT_EQ(prompts.log, QStringList{"warn:both"});
    prompts.droppedChoices = {DocumentPrompts::DroppedPartsChoice::cancel};
    EXPECT_FALSE(controller->save(*mixed));
    EXPECT_EQ(prompts.log.last(), "dropped:both");

    using R = DocumentPrompts::ReadReport;
    const QString lost = documenttext::openedWithReport("x", R::partsLeftOut);
    EXPECT_EQ(lost, documenttext::droppedParts("x"));
    const QString ids = documenttext::openedWithReport("x", R::idsRenewed);
    EXPECT_TRUE(ids.contains("new ids")) << ids.toStdString();
    EXPECT_TRUE(ids.contains("Nothing was left out")) << ids.toStdString();
    EXPECT_FALSE(ids.contains("could not be read")) << ids.toStdString();
    EXPECT_TRUE(documenttext::saveOverReport("x", R::partsLeftOut).informative.contains("loses those parts"));
    const auto save = documenttext::saveOverReport("x", R::idsRenewed);
    EXPECT_FALSE(save.informative.contains("loses")) << save.informative.toStdString();
    EXPECT_TRUE(save.informative.contains("Nothing was lost")) << save.informative.toStdString();
    EXPECT_FALSE(save.text.contains("left out")) << save.text.toStdString();
}

TEST_F(Documents, OpenFailuresAndRecents)
{
    const QString good = path("good.knt");
    writeAll(good, bytesOf(twoSceneDocument().encodedData()));
    const QString garbage = path("garbage.knt");
    writeAll(garbage, QByteArray("KNT\0{ not json", 14));
    const QString missing = path("missing.knt");
    prefs.prefs().setStringList(prefkeys::recentDocuments, {missing, garbage});

    for (const QString& bad : {missing, garbage}) {
        EXPECT_EQ(controller->openDocument(bad), nullptr);
        EXPECT_EQ(prompts.log.last(),
                  "error:The document \u201C" + QFileInfo(bad).fileName() + "\u201D could not be opened.");
        EXPECT_FALSE(prompts.errorReasons.last().isEmpty());
        EXPECT_FALSE(controller->recentDocuments().contains(bad));
    }
    EXPECT_TRUE(controller->documents().empty());

    // Opening an open file raises its window instead of opening it twice.
    DocumentHandle* doc = controller->openDocument(good);
    EXPECT_EQ(controller->openDocument(dir.path() + "/./good.knt"), doc);
    EXPECT_EQ(controller->documents().size(), 1u);

    // The list keeps ten, newest first.
    for (int i = 0; i < 12; ++i) {
        const QString p = path(QString("d%1.knt").arg(i));
        writeAll(p, bytesOf(TweenDocument().encodedData()));
        ASSERT_TRUE(controller->openDocument(p));
    }
    const QStringList recents = controller->recentDocuments();
    EXPECT_EQ(recents.size(), 10);
    EXPECT_TRUE(recents.front().endsWith("d11.knt"));
}

TEST_F(Documents, RevertReadsTheFileAgain)
{
    const QString file = path("revert.knt");
    writeAll(file, bytesOf(twoSceneDocument().encodedData()));
    DocumentHandle* doc = controller->openDocument(file);
    doc->state().mutate(std::string("Add Scene"), [](TweenDocument& d) { d.addScene(); });
    prompts.revertAnswer = false;
    EXPECT_FALSE(controller->revert(*doc));
    EXPECT_EQ(doc->document().scenes.size(), 3u);
    prompts.revertAnswer = true;
    EXPECT_TRUE(controller->revert(*doc));
    EXPECT_EQ(doc->document().scenes.size(), 2u);
    EXPECT_FALSE(doc->isModified());
}

// A failed save says why in words people read: a full disk says so, never "Unknown error".
TEST_F(Documents, SaveFailuresNameTheCause)
{
    struct Case {
        int number;
        QString reported;
        QString says;
    };
    const std::vector<Case> cases = {
        {ENOSPC, QString(), QStringLiteral("The disk is full")},
        {EDQUOT, QStringLiteral("Unknown error"), QStringLiteral("quota")},
        {EROFS, QString(), QStringLiteral("read-only")},
        {0, QString::fromLocal8Bit(std::strerror(ENOSPC)), QStringLiteral("The disk is full")},
        {0, QStringLiteral("Some other trouble"), QStringLiteral("Some other trouble")},
        {0, QStringLiteral("Unknown error"), QStringLiteral("could not be written")},
        {EBADF, QStringLiteral("Unknown error"), QStringLiteral("system error")},
    };
    for (const Case& c : cases) {
        const QString reason = documenttext::writeFailureReason(c.number, c.reported);
        EXPECT_TRUE(reason.contains(c.says)) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QStringLiteral("Unknown error"))) << reason.toStdString();
    }

    // "No such file" names a gone folder only when the folder is really gone: a system folder that
    // refuses new files is named as such.
    const QString gone = path("gone/doc.knt");
    const QString refusing = QStringLiteral("/proc/kinetrope-save-test.knt");
    DocumentHandle* doc = controller->newDocument();
    ASSERT_TRUE(doc);
    for (const QString& target : {gone, refusing}) {
        EXPECT_FALSE(controller->saveTo(*doc, target));
        ASSERT_FALSE(prompts.errorReasons.isEmpty());
        EXPECT_EQ(prompts.errorReasons.last().contains(QStringLiteral("no longer exists")), target == gone)
            << prompts.errorReasons.last().toStdString();
    }
    EXPECT_TRUE(prompts.errorReasons.last().contains(QStringLiteral("/proc")))
        << prompts.errorReasons.last().toStdString();
}

TEST_F(Documents, AWriteRefusedPartWayNamesTheCause)
{
    // A real write that the system refuses part way (a file size limit stands in for a full disk:
    // both fail while the buffered bytes go out).
    const QString file = path("big.knt");
    const QByteArray original = bytesOf(twoSceneDocument().encodedData());
    writeAll(file, original);
    DocumentHandle* doc = controller->openDocument(file);
    ASSERT_TRUE(doc);
    doc->state().mutate(std::string("Grow"), [](TweenDocument& d) {
        for (int i = 0; i < 200; ++i)
            d.scenes[0].layers.push_back(Layer{});
    });
    struct rlimit old { };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = rlim_t(original.size() + 4096);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = controller->save(*doc);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    ASSERT_FALSE(prompts.errorReasons.isEmpty());
    EXPECT_TRUE(prompts.errorReasons.last().contains(QStringLiteral("too large")))
        << prompts.errorReasons.last().toStdString();
    EXPECT_EQ(readAll(file), original);
    EXPECT_TRUE(doc->isModified());
}

// Ctrl+S saves while a popover, a menu or a sheet of the document's window has the keyboard: a
// popover closes first, a sheet stays open.
TEST_F(Documents, SaveKeyWorksOverPopoversAndSheets)
{
    const QString file = path("keys.knt");
    writeAll(file, bytesOf(twoSceneDocument().encodedData()));
    DocumentHandle* doc = controller->openDocument(file);
    ASSERT_TRUE(doc);
    doc->window()->show();
    QApplication::processEvents();

    auto edit = [&](const char* name) {
        doc->state().mutate(std::string(name), [name](TweenDocument& d) { d.scenes[0].name = name; });
        ASSERT_TRUE(doc->isModified());
    };

    edit("Over a popover");
    auto* popover = new QFrame(doc->window(), Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto* field = new QLineEdit(popover);
    popover->show();
    field->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activePopupWidget(), popover);
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_FALSE(doc->isModified());
    EXPECT_EQ(readAll(file), bytesOf(doc->document().encodedData()));

    edit("Over a sheet");
    QDialog sheet(doc->window());
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    QApplication::processEvents();
    QTest::keyClick(&sheet, Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(doc->isModified());
    EXPECT_EQ(readAll(file), bytesOf(doc->document().encodedData()));
    sheet.close();

    // Another window's popover is none of this document's business.
    edit("Elsewhere");
    QWidget other;
    auto* foreign = new QFrame(&other, Qt::Popup);
    foreign->show();
    QApplication::processEvents();
    QTest::keyClick(foreign, Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(doc->isModified());
    foreign->close();
}
