#include "AppTestSupport.h"
#include "PlaceholderWindow.h"

#include "app/CustomSizeSheet.h"
#include "app/KeychainSecretStore.h"
#include "app/ModalFocusReturn.h"
#include "app/PreferencesWindow.h"
#include "app/Shell.h"
#include "app/WelcomeWindow.h"
#include "editor/EditorState.h"
#include "window/AppMenus.h"
#include "window/CommandTable.h"
#include "window/MenuStateHub.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace knt;
using namespace knt::test;

TEST(CanvasSide, ParsesOnlyWholeFiniteNumbersInRange)
{
    struct Case {
        const char* text;
        std::optional<double> parsed;
        bool valid;
    };
    const Case cases[] = {
        {"1280", 1280, true}, {"720", 720, true},  {"100.5", 100.5, true}, {"1e3", 1000, true},   {"+64", 64, true},
        {"8192", 8192, true}, {"0", 0, false},     {"-5", -5, false},      {"8193", 8193, false}, {"1,920", {}, false},
        {" 800", {}, false},  {"800 ", {}, false}, {"", {}, false},        {"inf", {}, false},    {"nan", {}, false},
        {"1e999", {}, false}, {"0x10", {}, false}, {"12px", {}, false},    {"+-5", {}, false},    {"--5", {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseCanvasSide(c.text), c.parsed) << c.text;
        EXPECT_EQ(isValidCanvasSide(c.text), c.valid) << c.text;
    }
}

TEST(CustomSizeSheetWindow, CreateOnlyWithTwoValidSidesAndCancelPassesNothing)
{
    std::vector<std::pair<std::optional<double>, std::optional<double>>> results;
    CustomSizeSheet sheet([&](std::optional<double> w, std::optional<double> h) { results.emplace_back(w, h); });
    sheet.show();
    EXPECT_FALSE(sheet.createButton()->isEnabled());
    QTest::keyClicks(sheet.widthField(), "100.5");
    EXPECT_FALSE(sheet.createButton()->isEnabled());
    QTest::keyClicks(sheet.heightField(), "1e3");
    EXPECT_TRUE(sheet.createButton()->isEnabled());
    QTest::keyClick(sheet.heightField(), Qt::Key_Return);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, 100.5);
    EXPECT_EQ(results[0].second, 1000);

    CustomSizeSheet cancelled([&](std::optional<double> w, std::optional<double> h) { results.emplace_back(w, h); });
    cancelled.show();
    QTest::keyClicks(cancelled.widthField(), "1,920");
    QTest::keyClicks(cancelled.heightField(), "1080");
    EXPECT_FALSE(cancelled.createButton()->isEnabled());
    QTest::keyClick(cancelled.heightField(), Qt::Key_Return); // does nothing
    EXPECT_EQ(results.size(), 1u);
    QTest::keyClick(cancelled.heightField(), Qt::Key_Escape);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[1].first);
    EXPECT_FALSE(results[1].second);
}

namespace {

struct ShellFixture : ::testing::Test {
    ScopedMemoryPreferences prefs;
    MemorySecretStore secrets;
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    std::unique_ptr<Shell> shell = makeShell();

    // The shell with plain document windows: these tests are about the shell, not the editor window.
    std::unique_ptr<Shell> makeShell()
    {
        auto made = std::make_unique<Shell>(prefs.prefs(), secrets, prompts);
        DocumentController& documents = made->documents();
        documents.setWindowFactory(makePlaceholderWindow);
        return made;
    }

    void TearDown() override
    {
        shell.reset();
        flushDeletes();
    }
};

using Launch = ShellFixture;
using Welcome = ShellFixture;
using FileMenu = ShellFixture;

} // namespace

TEST_F(Launch, WelcomeOrUntitledOrTheNamedFiles)
{
    shell->start({});
    ASSERT_TRUE(shell->welcomeWindow());
    EXPECT_TRUE(shell->welcomeWindow()->isVisible());
    EXPECT_EQ(shell->welcomeWindow()->width(), WelcomeWindow::kWidth);
    EXPECT_TRUE(shell->documents().documents().empty());
    EXPECT_EQ(AppActions::shared(), shell.get());
    TearDown();

    prefs.prefs().setValue(prefkeys::suppressWelcomeAtLaunch, true);
    shell = makeShell();
    shell->start({});
    EXPECT_FALSE(shell->welcomeWindow());
    ASSERT_EQ(shell->documents().documents().size(), 1u);
    QWidget* window = shell->documents().documents().front()->window();
    // The default size as far as the (small) test screen allows, frame included.
    const QRect room = window->screen()->availableGeometry();
    EXPECT_EQ(window->size().expandedTo(QSize(1500, 950)), QSize(1500, 950));
    EXPECT_TRUE(window->size() == QSize(1500, 950) || room.contains(window->frameGeometry()));
    EXPECT_EQ(window->minimumSize().expandedTo(QSize(1100, 720)), QSize(1100, 720));
    TearDown();

    const QString file = dir.filePath("arg.knt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const auto bytes = TweenDocument().encodedData();
        f.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    shell = makeShell();
    shell->start({file});
    EXPECT_FALSE(shell->welcomeWindow());
    ASSERT_EQ(shell->documents().documents().size(), 1u);
    EXPECT_EQ(shell->documents().documents().front()->displayName(), "arg");
    TearDown();

    // A file that does not open: its error, then the launch goes on as without files.
    prefs.prefs().setValue(prefkeys::suppressWelcomeAtLaunch, false);
    shell = makeShell();
    shell->start({dir.filePath("nothing.knt")});
    EXPECT_TRUE(prompts.log.last().startsWith("error:"));
    EXPECT_TRUE(shell->welcomeWindow());
}

TEST_F(Welcome, PresetMakesDocumentOfItsSizeAndCloses)
{
    shell->showWelcome();
    QPointer<WelcomeWindow> welcome = shell->welcomeWindow();
    QTest::mouseClick(welcome->presetButton("Mobile UI"), Qt::LeftButton);
    ASSERT_EQ(shell->documents().documents().size(), 1u);
    const TweenScene scene = shell->documents().documents().front()->document().scene();
    EXPECT_EQ(scene.width, 430);
    EXPECT_EQ(scene.height, 932);
    EXPECT_FALSE(prefs.prefs().contains(prefkeys::pendingPresetWidth));
    EXPECT_FALSE(prefs.prefs().contains(prefkeys::pendingPresetHeight));
    flushDeletes();
    EXPECT_TRUE(welcome.isNull());
}

TEST_F(Welcome, CustomSheetCancelAndCreate)
{
    shell->showWelcome();
    WelcomeWindow* welcome = shell->welcomeWindow();
    QTest::mouseClick(welcome->presetButton("Custom\u2026"), Qt::LeftButton);
    ASSERT_TRUE(welcome->customSheet());
    QTest::keyClick(welcome->customSheet()->widthField(), Qt::Key_Escape);
    flushDeletes();
    EXPECT_FALSE(welcome->customSheet());
    EXPECT_TRUE(shell->documents().documents().empty());
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_FALSE(prefs.prefs().contains(prefkeys::pendingPresetWidth));

    QTest::mouseClick(welcome->presetButton("Custom\u2026"), Qt::LeftButton);
    QTest::keyClicks(welcome->customSheet()->widthField(), "640");
    QTest::keyClicks(welcome->customSheet()->heightField(), "480");
    QTest::keyClick(welcome->customSheet()->heightField(), Qt::Key_Return);
    ASSERT_EQ(shell->documents().documents().size(), 1u);
    EXPECT_EQ(shell->documents().documents().front()->document().scene().width, 640);
}

TEST_F(Welcome, CancelledOpenKeepsTheWindowAndRecentsShowFive)
{
    shell->showWelcome();
    QPointer<WelcomeWindow> welcome = shell->welcomeWindow();
    EXPECT_TRUE(welcome->recentRows().isEmpty());
    QTest::mouseClick(welcome->openButton(), Qt::LeftButton); // the dialog is cancelled
    EXPECT_EQ(prompts.log, QStringList{"open"});
    flushDeletes();
    ASSERT_FALSE(welcome.isNull());
    EXPECT_TRUE(welcome->isVisible());

    for (int count : {5, 7}) {
        QStringList recents;
        for (int i = 0; i < count; ++i)
            recents << dir.filePath(QString("r%1.knt").arg(i));
        prefs.prefs().setStringList(prefkeys::recentDocuments, recents);
        WelcomeWindow fresh(shell->documents(), prefs.prefs());
        ASSERT_EQ(fresh.recentRows().size(), 5) << count;
        EXPECT_EQ(fresh.recentRows().front()->accessibleName(), "r0");
    }
}

TEST_F(Welcome, ShowOnLaunchIsTheNegatedPreferenceBothWays)
{
    shell->showWelcome();
    QCheckBox* box = shell->welcomeWindow()->showOnLaunchBox();
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_TRUE(prefs.prefs().boolValue(prefkeys::suppressWelcomeAtLaunch));

    // The preferences window's toggle shows and changes the same preference, live.
    shell->showPreferences();
    PreferencesWindow* window = shell->preferencesWindow();
    EXPECT_FALSE(window->showWelcomeBox()->isChecked());
    window->showWelcomeBox()->click();
    EXPECT_FALSE(prefs.prefs().boolValue(prefkeys::suppressWelcomeAtLaunch));
    EXPECT_TRUE(box->isChecked());
    window->showWelcomeBox()->click();
    EXPECT_FALSE(box->isChecked());
}

// Revert has something to go back to only for the key document with a file and changes since.
TEST_F(FileMenu, RevertNeedsTheKeyDocumentsFileAndChanges)
{
    DocumentHandle* doc = shell->documents().newDocument();
    ASSERT_TRUE(doc);
    QWidget* window = doc->window();
    MenuStateHub& hub = MenuStateHub::shared();
    hub.registerWindow({window, [] { return MenuState{}; }});
    hub.setActiveWindowOverride(window);
    QAction* revert = AppMenus::shared().specialAction(MenuSpecial::revert);
    ASSERT_TRUE(revert);
    const auto enabled = [&] {
        QApplication::processEvents();
        return revert->isEnabled();
    };
    const auto edit = [&] { doc->state().mutate(std::string("Edit"), [](TweenDocument& d) { d.addScene(); }); };

    EXPECT_FALSE(enabled()); // never saved
    edit();
    EXPECT_FALSE(enabled()); // never saved, changed
    ASSERT_TRUE(shell->documents().saveTo(*doc, dir.filePath("revert.knt")));
    EXPECT_FALSE(enabled()); // saved, unchanged
    edit();
    EXPECT_TRUE(enabled());
    hub.setActiveWindowOverride(nullptr); // another window is key
    EXPECT_FALSE(enabled());
    hub.setActiveWindowOverride(window);
    EXPECT_TRUE(enabled());
    prompts.revertAnswer = true;
    shell->revertDocument();
    EXPECT_EQ(doc->document().scenes.size(), 2u);
    EXPECT_FALSE(enabled());

    hub.setActiveWindowOverride(nullptr, false);
    hub.unregisterWindow(window);
}

// Nothing but the application gives the keyboard back when a dialog closes (no window manager, or
// one that does not follow a dialog's parent): the window under it is active again at once, so its
// menus show its state and its shortcuts work. A dialog that follows at once keeps the keyboard.
TEST(ModalFocusReturn, TheWindowUnderADialogIsActiveAgainWhenItCloses)
{
    static const bool installed = [] {
        installModalFocusReturn(*qApp);
        return true;
    }();
    (void)installed;
    const auto becomesActive = [](QWidget* w) {
        for (int i = 0; i < 200 && QApplication::activeWindow() != w; ++i)
            QTest::qWait(5);
        return QApplication::activeWindow() == w;
    };
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(becomesActive(&window));

    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.open();
    ASSERT_TRUE(becomesActive(&sheet));
    sheet.accept();
    EXPECT_TRUE(becomesActive(&window));

    // An alert answered, then at once a file dialog (Locate…): each in its own loop.
    QDialog alert(&window), chooser(&window);
    bool chooserHadTheKeyboard = false;
    QTimer::singleShot(20, &alert, &QDialog::accept);
    alert.exec();
    QTimer::singleShot(50, &chooser, [&] { // the alert's closing has been handled by now
        chooserHadTheKeyboard = QApplication::activeWindow() == &chooser;
        chooser.reject();
    });
    chooser.exec();
    EXPECT_TRUE(chooserHadTheKeyboard);
    EXPECT_TRUE(becomesActive(&window));
}

TEST(PreferencesPane, CleanStateAndAssistantRows)
{
    QTemporaryDir dir;
    const QString settingsPath = dir.filePath("settings.ini");
    auto* fileStore = new QSettingsPreferenceStore(settingsPath);
    Preferences prefs{std::unique_ptr<PreferenceStore>(fileStore)};
    MemorySecretStore secrets;
    PreferencesWindow window(prefs, secrets);
    window.show();
    EXPECT_EQ(window.width(), PreferencesWindow::kWidth);
    EXPECT_TRUE(window.showWelcomeBox()->isChecked());
    EXPECT_FALSE(window.gpuBox()->isChecked());
    EXPECT_FALSE(window.assistantBox()->isChecked());
    EXPECT_FALSE(window.assistantRows()->isVisible());

    window.assistantBox()->click();
    EXPECT_TRUE(prefs.boolValue(prefkeys::assistantEnabled));
    EXPECT_TRUE(window.assistantRows()->isVisible());
    EXPECT_TRUE(window.apiKeyField()->text().isEmpty());
    EXPECT_TRUE(window.apiKeyField()->isEnabled());
    EXPECT_EQ(window.apiKeyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(window.modelPicker()->currentText(), "Claude Sonnet 4.6");
    EXPECT_FALSE(window.keyringNotice()->isVisible());
    EXPECT_TRUE(window.keyNote()->text().contains("stored in your desktop keyring"));

    QTest::keyClicks(window.apiKeyField(), "sk-ant-test-123");
    EXPECT_EQ(secrets.read(secrets::assistantAPIKey), QString("sk-ant-test-123"));
    window.modelPicker()->setCurrentIndex(0);
    emit window.modelPicker()->activated(0);
    EXPECT_EQ(prefs.stringValue(prefkeys::assistantModel), "claude-opus-4-7");
    window.gpuBox()->click();
    EXPECT_TRUE(prefs.boolValue(prefkeys::useGPUExporter));

    // Turning the assistant off hides the rows and keeps what they hold.
    window.assistantBox()->click();
    EXPECT_FALSE(window.assistantRows()->isVisible());
    EXPECT_EQ(prefs.stringValue(prefkeys::assistantModel), "claude-opus-4-7");
    EXPECT_TRUE(secrets.read(secrets::assistantAPIKey));

    fileStore->sync();
    QFile settings(settingsPath);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray text = settings.readAll();
    EXPECT_TRUE(text.contains("kntUseGPUExporter"));
    EXPECT_FALSE(text.contains("sk-ant-test-123"));
    EXPECT_FALSE(text.contains("kntAssistantAPIKey"));

    // Escape closes the window, also from the key field, keeping what was typed.
    QTest::keyClick(window.apiKeyField(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(secrets.read(secrets::assistantAPIKey), QString("sk-ant-test-123"));
}

TEST(PreferencesPane, WithoutKeyringTheKeyFieldIsOffAndSaysWhy)
{
    ScopedMemoryPreferences prefs;
    prefs.prefs().setValue(prefkeys::assistantEnabled, true);
    MemorySecretStore noKeyring(false);
    PreferencesWindow window(prefs.prefs(), noKeyring);
    window.show();
    EXPECT_FALSE(window.apiKeyField()->isEnabled());
    EXPECT_TRUE(window.keyringNotice()->isVisible());
    EXPECT_EQ(window.keyringNotice()->text(), "No desktop keyring is available; the key cannot be stored.");
    // The note under the rows does not claim a keyring there is none of.
    EXPECT_FALSE(window.keyNote()->text().contains("keyring")) << window.keyNote()->text().toStdString();
    EXPECT_TRUE(window.keyNote()->text().contains("only sent to api.anthropic.com"));
}

TEST(PreferencesPane, WithoutKeyringATypedKeyServesThisRunOnly)
{
    QTemporaryDir dir;
    const QString settingsPath = dir.filePath("settings.ini");
    auto* fileStore = new QSettingsPreferenceStore(settingsPath);
    Preferences prefs{std::unique_ptr<PreferenceStore>(fileStore)};
    prefs.setValue(prefkeys::assistantEnabled, true);
    MemorySecretStore noKeyring(false);
    {
        SessionSecretStore session(noKeyring);
        PreferencesWindow window(prefs, session);
        window.show();
        EXPECT_TRUE(window.apiKeyField()->isEnabled());
        EXPECT_TRUE(window.keyringNotice()->isVisible());
        EXPECT_EQ(window.keyringNotice()->text(),
                  "No desktop keyring is available: the key is kept in memory until "
                  "Kinetrope quits and is never saved.");
        EXPECT_FALSE(window.keyNote()->text().contains("stored")) << window.keyNote()->text().toStdString();
        QTest::keyClicks(window.apiKeyField(), "sk-ant-run-only");
        EXPECT_EQ(session.read(secrets::assistantAPIKey), QString("sk-ant-run-only"));
        EXPECT_FALSE(noKeyring.read(secrets::assistantAPIKey));
        // Nothing treats the key as kept: a key left in the settings stays there, not moved into memory.
        EXPECT_FALSE(migrateApiKeyToSecretStore(prefs, session));

        // A second window of the same run shows the key held.
        PreferencesWindow again(prefs, session);
        EXPECT_EQ(again.apiKeyField()->text(), "sk-ant-run-only");
    }
    fileStore->sync();
    QFile settings(settingsPath);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains("sk-ant-run-only"));
    // The next run starts without it.
    SessionSecretStore nextRun(noKeyring);
    EXPECT_FALSE(nextRun.read(secrets::assistantAPIKey));

    // With a keyring nothing changes: the key goes to the keyring and the field says nothing more.
    MemorySecretStore keyring;
    SessionSecretStore withKeyring(keyring);
    EXPECT_FALSE(withKeyring.holdsForThisRunOnly());
    PreferencesWindow window(prefs, withKeyring);
    window.show();
    EXPECT_FALSE(window.keyringNotice()->isVisible());
    QTest::keyClicks(window.apiKeyField(), "sk-ant-kept");
    EXPECT_EQ(keyring.read(secrets::assistantAPIKey), QString("sk-ant-kept"));
}

TEST(PreferencesPane, KeyLeftInTheSettingsMovesToTheKeyring)
{
    MemoryPreferenceStore* raw = new MemoryPreferenceStore;
    raw->setValue(prefkeys::assistantAPIKey, std::string("sk-ant-old"));
    Preferences prefs{std::unique_ptr<PreferenceStore>(raw)};

    MemorySecretStore noKeyring(false);
    EXPECT_FALSE(migrateApiKeyToSecretStore(prefs, noKeyring));
    EXPECT_TRUE(prefs.contains(prefkeys::assistantAPIKey)); // not lost

    MemorySecretStore keyring;
    EXPECT_TRUE(migrateApiKeyToSecretStore(prefs, keyring));
    EXPECT_EQ(keyring.read(secrets::assistantAPIKey), QString("sk-ant-old"));
    EXPECT_FALSE(prefs.contains(prefkeys::assistantAPIKey));
}

TEST(Keyring, WithoutAKeyringServiceNothingIsStored)
{
    KeychainSecretStore keyring;
    if (keyring.isAvailable())
        GTEST_SKIP() << "a desktop keyring answers here; the test leaves it alone";
    EXPECT_FALSE(keyring.write(secrets::assistantAPIKey, "sk-ant-never"));
    EXPECT_FALSE(keyring.read(secrets::assistantAPIKey));
}
