// A text layer of 1.1 million letters without a space (a hostile document), selected in the
// inspector and painted there, and its text laid out as the canvas and the export lay it out.
// Goals: selecting the layer (the panel's refresh and its first paint) under a second; one layout
// of the text in its box under a second.
//
//   knt_inspector_long_text_bench [letters]

#include "editor/EditorState.h"
#include "inspector/InspectorPanel.h"
#include "model/PreferenceStore.h"
#include "render/text/FontResolver.h"
#include "render/text/TextLayout.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace knt;

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::size_t letters = argc > 1 ? std::size_t(std::max(1, std::atoi(argv[1]))) : 1100000;

    TweenDocument doc;
    Layer text;
    text.kind = LayerKind::text;
    text.text = std::string(letters, 'a');
    text.size = {600, 200};
    doc.scenes[0].layers = {text};
    MemoryPreferenceStore prefs;
    EditorState state(doc, prefs);
    inspector::InspectorPanel panel(state);
    panel.resize(280, 900);
    panel.show();
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    state.setSelectedLayerIDs({text.id});
    panel.refreshNow();
    const double refreshMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    panel.grab();
    const double paintMs = timer.nsecsElapsed() / 1e6;
    std::printf("select (refresh): %8.1f ms\nfirst paint:      %8.1f ms  (goal: under 1000 ms together)\n", refreshMs,
                paintMs);

    timer.restart();
    const QSizeF size = text::measureText(text.text, text.fontName, text.fontSize, text.size.width);
    std::printf("layout in its box: %7.1f ms  (goal < 1000 ms; %.0f points tall)\n", timer.nsecsElapsed() / 1e6,
                size.height());
    return 0;
}
