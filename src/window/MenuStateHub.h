#pragma once

// Holds the menu state of the active document window. Each document window registers itself
// with a function computing its state; the hub follows window activation (a window-modal dialog
// counts as its parent window) and recomputes once per event-loop turn after a change.
// While the welcome window, the preferences window or no window is active, every value is absent.

#include "window/MenuState.h"

#include <QObject>
#include <QPointer>
#include <QUndoGroup>
#include <QWidget>

#include <functional>
#include <vector>

namespace knt {

class MenuStateHub final : public QObject {
    Q_OBJECT
public:
    static MenuStateHub& shared();

    struct Source {
        QPointer<QWidget> window;
        std::function<MenuState()> compute;
        QUndoStack* undoStack = nullptr;
        std::function<bool()> undoHeldBack; // the numeric-field gate is open
    };

    void registerWindow(Source source);
    void unregisterWindow(QWidget* window);

    // The document window whose state the menus show, or nullptr.
    QWidget* currentWindow() const { return m_current; }
    const MenuState& state() const { return m_state; }
    bool undoHeldBack() const;
    QUndoGroup& undoGroup() { return m_undoGroup; }

    // An editor changed: recompute once, at the end of this event-loop turn.
    void invalidate();
    // Recompute now (activation).
    void recomputeNow();
    // Looks at the active window again (called on activation changes; tests call it directly).
    void followActiveWindow();
    // Tests: treat `window` as the active window (nullptr: none), without a window system.
    void setActiveWindowOverride(QWidget* window, bool enabled = true);

    // The active window as routing sees it (the override in tests, else the application's).
    QWidget* activeWindowForRouting() const { return activeWindow(); }

    // How many times the state was computed (benchmarks, tests).
    int computeCount() const { return m_computeCount; }

Q_SIGNALS:
    void stateChanged();

private:
    MenuStateHub();
    const Source* sourceFor(QWidget* window) const;
    QWidget* activeWindow() const;

    std::vector<Source> m_sources;
    QPointer<QWidget> m_current;
    MenuState m_state;
    QUndoGroup m_undoGroup;
    bool m_pending = false;
    bool m_overrideActive = false;
    QPointer<QWidget> m_override;
    int m_computeCount = 0;
    int m_clipboardToken = 0;
};

} // namespace knt
