// A document window over one empty 1920 × 1080 scene, for trying the layer commands by hand or with
// xdotool under Xvfb: Insert ▸ Rectangle, Ctrl+D, Shift+Right, Ctrl+G, Ctrl+C, Ctrl+V.

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"
#include "window/EditorWindow.h"

#include <QApplication>
#include <QMenuBar>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    knt::Preferences prefs(std::make_unique<knt::MemoryPreferenceStore>());
    knt::Preferences::setShared(&prefs);
    knt::EditorState state(knt::TweenDocument(), prefs.store());
    knt::EditorWindow window(state);
    window.resize(1500, 900 + window.menuBar()->sizeHint().height());
    window.show();
    window.activateWindow(); // no window manager under Xvfb hands out the focus
    return app.exec();
}
