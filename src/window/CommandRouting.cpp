/*
 * Decides, for each editor, whether a posted command runs there, from the routing kind, the
 * key-window facts and the registry's process-wide primary editor.
 */
#include "window/CommandRouting.h"

namespace knt {

PrimaryEditorRegistry& PrimaryEditorRegistry::shared()
{
    static PrimaryEditorRegistry registry;
    return registry;
}

bool shouldAct(CommandRouting routing, const Uuid& editor, bool isKeyEditor, bool anyEditorKey,
               const PrimaryEditorRegistry& registry)
{
    switch (routing) {
    case CommandRouting::plain:
        return true;
    case CommandRouting::key:
        return isKeyEditor;
    case CommandRouting::keyOrPrimary:
        if (isKeyEditor)
            return true;
        // Another document window is key: it acts, not the primary.
        if (anyEditorKey)
            return false;
        // An empty record never equals an editor, so with no primary recorded nothing acts.
        return registry.primaryID() == editor;
    }
    return false;
}

} // namespace knt
