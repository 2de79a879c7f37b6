// The numeric-field undo gate: while a text or number field of the window has focus, edits keep
// only their name and the scene held at focus becomes one step when the field lets go (or is put
// back on Escape). It follows keyboard focus inside the window.

#include "editor/EditorState.h"

#include "model/Interpolation.h"

#include <QGuiApplication>
#include <QVariant>

namespace knt {

// ---- gate ----

void EditorState::openNumericUndoGate()
{
    confirmNumericUndoGate();
    m_gateScene = m_undo.snapshot(activeScene());
    m_gateActionName.clear();
    Q_EMIT gateChanged(true);
}

void EditorState::confirmNumericUndoGate()
{
    if (!m_gateScene)
        return;
    UndoCoordinator::StoredScene held = std::move(*m_gateScene);
    m_gateScene.reset();
    if (!m_gateActionName.empty()) {
        const QString name = QString::fromStdString(m_gateActionName);
        m_gateActionName.clear();
        // The held scene carries its id: the step restores that scene even after a scene switch.
        m_undo.registerStep(&m_undoStack, std::move(held), name);
    }
    Q_EMIT gateChanged(false);
}

void EditorState::cancelNumericUndoGate()
{
    if (!m_gateScene)
        return;
    const UndoCoordinator::StoredScene held = std::move(*m_gateScene);
    m_gateScene.reset();
    // Written back to the scene it was taken from, whichever scene is active now.
    if (TweenScene* target = m_document.findScene(held.header.id)) {
        willWrite();
        *target = held.expanded();
        Interpolation::invalidate();
        documentDidChange();
    }
    Q_EMIT gateChanged(false);
}

void EditorState::followTextFocus(QObject* window)
{
    if (m_focusConnection)
        disconnect(m_focusConnection);
    m_focusConnection = {};
    m_gateWindow = window;
    m_gateField = nullptr;
    if (window && qGuiApp) {
        m_focusConnection =
            connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, &EditorState::onFocusObjectChanged);
    }
}

bool EditorState::isOwnGateField(QObject* object) const
{
    if (!object || !m_gateWindow)
        return false;
    const bool field = object->property("kntGateField").toBool() ||
        ((object->inherits("QLineEdit") || object->inherits("QAbstractSpinBox") || object->inherits("QTextEdit") ||
          object->inherits("QPlainTextEdit")) &&
         !object->property("readOnly").toBool());
    if (!field)
        return false;
    for (QObject* p = object; p; p = p->parent()) {
        if (p == m_gateWindow)
            return true;
    }
    return false;
}

void EditorState::onFocusObjectChanged(QObject* object)
{
    if (object && object == m_gateField)
        return;
    if (m_gateField) {
        m_gateField = nullptr;
        confirmNumericUndoGate();
    }
    if (isOwnGateField(object)) {
        m_gateField = object;
        openNumericUndoGate();
    }
}

} // namespace knt
