/*
 * Test fixture that installs fresh in-memory preferences as the shared instance for each window
 * test and restores the previous ones afterwards. open() builds an EditorState from a document,
 * then an EditorWindow over it, and waits until the window is shown. activate() makes a window
 * active both in Qt and as MenuStateHub's override, which tests do before triggering menu
 * commands.
 */
#pragma once

// A document window over an in-memory document with fresh preferences, for the window tests.

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "window/CommandRouting.h"
#include "window/EditorWindow.h"
#include "window/MenuStateHub.h"

#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace knt {

// A rectangle layer at the given position; every other field keeps its default.
inline Layer rect(double x, double y)
{
    Layer l;
    l.kind = LayerKind::rectangle;
    l.transform.x = x;
    l.transform.y = y;
    return l;
}

inline TweenDocument threeLayers()
{
    TweenDocument doc;
    doc.scenes.front().layers = {rect(100, 100), rect(300, 100), rect(500, 100)};
    return doc;
}

// Fresh in-memory preferences for each test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(std::make_unique<MemoryPreferenceStore>());
        previous = Preferences::setShared(prefs.get());
        PrimaryEditorRegistry::shared().resetForTesting();
    }
    void TearDown() override
    {
        // Windows go before states: each window was built on a reference to its EditorState, so no
        // window may outlive it.
        windows.clear();
        states.clear();
        MenuStateHub::shared().setActiveWindowOverride(nullptr, false);
        Preferences::setShared(previous);
    }
    EditorWindow* open(TweenDocument doc = threeLayers())
    {
        states.push_back(std::make_unique<EditorState>(std::move(doc), prefs->store()));
        windows.push_back(std::make_unique<EditorWindow>(*states.back()));
        EditorWindow* w = windows.back().get();
        // The height adds the menu bar's size hint, so the area below the menu bar is about 900
        // pixels tall.
        w->resize(1500, 900 + w->menuBar()->sizeHint().height());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }
    void activate(EditorWindow* w)
    {
        w->activateWindow();
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        MenuStateHub::shared().setActiveWindowOverride(w);
    }
    std::unique_ptr<Preferences> prefs;
    Preferences* previous = nullptr;
    std::vector<std::unique_ptr<EditorState>> states;
    std::vector<std::unique_ptr<EditorWindow>> windows;
};

} // namespace knt
