/*
 * Keeps one process-wide hub that maps the application's active window to a registered document
 * window and recomputes that window's MenuState. Activation and focus changes call
 * followActiveWindow, which switches the current window and the active undo stack and recomputes
 * at once. Editors call invalidate instead, and any number of those calls collapse into one
 * zero-delay recompute. Windows drop out through their destroyed signal, and also through the
 * null-pointer pruning in unregisterWindow.
 */
#include "window/MenuStateHub.h"

#include "commands/LayerStyleClipboard.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

namespace knt {

MenuStateHub& MenuStateHub::shared()
{
    static MenuStateHub* hub = new MenuStateHub; // lives as long as the process
    return *hub;
}

MenuStateHub::MenuStateHub()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, [this] { followActiveWindow(); });
        connect(app, &QGuiApplication::focusWindowChanged, this, [this] { followActiveWindow(); });
    }
    // A copied style changes what Paste Properties may do, without an editor change.
    m_clipboardToken = LayerStyleClipboard::shared().addChangeListener([this] { invalidate(); });
}

void MenuStateHub::registerWindow(Source source)
{
    // Registering a window again first removes its earlier entry, so it never has two entries or
    // its undo stack added twice.
    unregisterWindow(source.window);
    if (source.undoStack)
        m_undoGroup.addStack(source.undoStack);
    QWidget* w = source.window;
    m_sources.push_back(std::move(source));
    // The raw pointer is captured because `source` has been moved from; when the window dies, its
    // entry and undo stack are removed.
    connect(w, &QObject::destroyed, this, [this, w] { unregisterWindow(w); });
    followActiveWindow();
}

void MenuStateHub::unregisterWindow(QWidget* window)
{
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        // Entries whose window is already gone are pruned on every call as well.
        if (it->window == window || it->window.isNull()) {
            if (it->undoStack)
                m_undoGroup.removeStack(it->undoStack);
            it = m_sources.erase(it);
        } else {
            ++it;
        }
    }
    // If the current window left, the state empties right away instead of waiting for the next
    // activation.
    if (m_current == window || m_current.isNull()) {
        m_current = nullptr;
        recomputeNow();
    }
}

const MenuStateHub::Source* MenuStateHub::sourceFor(QWidget* window) const
{
    // A window-modal dialog belongs to the window it sits on.
    for (QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        for (const Source& s : m_sources)
            if (s.window == w)
                return &s;
        // Only modal windows are climbed past, to the window of their parent. A plain widget or a
        // non-modal window stops the search.
        if (!w->isWindow() || w->windowModality() == Qt::NonModal)
            break;
    }
    return nullptr;
}

QWidget* MenuStateHub::activeWindow() const
{
    if (m_overrideActive)
        return m_override;
    return QApplication::activeWindow();
}

void MenuStateHub::followActiveWindow()
{
    const Source* s = sourceFor(activeWindow());
    QWidget* next = s ? s->window.data() : nullptr;
    // Focus moves inside the same window cause no recompute.
    if (next == m_current)
        return;
    m_current = next;
    m_undoGroup.setActiveStack(s ? s->undoStack : nullptr);
    recomputeNow();
}

void MenuStateHub::setActiveWindowOverride(QWidget* window, bool enabled)
{
    m_overrideActive = enabled;
    m_override = window;
    followActiveWindow();
}

bool MenuStateHub::undoHeldBack() const
{
    const Source* s = sourceFor(m_current);
    return s && s->undoHeldBack && s->undoHeldBack();
}

void MenuStateHub::invalidate()
{
    // Repeated invalidations within one event-loop turn schedule a single recompute.
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        // A recomputeNow in the meantime clears m_pending, so the queued call then does nothing.
        if (m_pending)
            recomputeNow();
    });
}

void MenuStateHub::recomputeNow()
{
    m_pending = false;
    const Source* s = sourceFor(m_current);
    // With no source or no compute function, the state is default-constructed, every value absent.
    m_state = s && s->compute ? s->compute() : MenuState{};
    ++m_computeCount;
    emit stateChanged();
}

} // namespace knt
