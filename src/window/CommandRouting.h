#pragma once

// Which document window acts on a posted command. A command acts in the key editor (the active
// window is the editor's own, or a window-modal dialog of it); a few act in every editor; a few,
// when no document window is key, fall back to the primary editor: the one whose window most
// recently became key, or the first one shown while none is recorded.

#include "model/Uuid.h"

#include <optional>

namespace knt {

enum class CommandRouting {
    plain,        // every open editor acts
    key,          // only the key editor
    keyOrPrimary, // the key editor, else (no document window key) the primary editor
};

class PrimaryEditorRegistry {
public:
    static PrimaryEditorRegistry& shared();

    std::optional<Uuid> primaryID() const { return m_primary; }
    // The editor's window became key: it takes the role.
    void windowBecameKey(const Uuid& editor) { m_primary = editor; }
    // The editor came on screen: it takes the role only while none is recorded.
    void editorShown(const Uuid& editor)
    {
        if (!m_primary)
            m_primary = editor;
    }
    // Tests start from an empty record; the running program never clears it.
    void resetForTesting() { m_primary.reset(); }

private:
    std::optional<Uuid> m_primary;
};

// Whether the editor `editor` acts on a command routed by `routing`. `isKeyEditor`: the active
// window belongs to this editor; `anyEditorKey`: the active window belongs to some editor.
bool shouldAct(CommandRouting routing, const Uuid& editor, bool isKeyEditor, bool anyEditorKey,
               const PrimaryEditorRegistry& registry = PrimaryEditorRegistry::shared());

} // namespace knt
