// One arrow-key nudge of a small layer in a scene that also holds a text layer of 1.1 million
// letters (auto-grow and auto-fit), through the edit core with its tidy passes: the text is fitted
// once when the document is first edited, and after that an edit that does not touch the text
// must not lay it out again.
// Goals: the first edit (which fits the long text) under a second; each nudge after it under 5 ms.
//
//   knt_text_nudge_bench [letters]

#include "commands/Nudge.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace knt;

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::size_t letters = argc > 1 ? std::size_t(std::max(1, std::atoi(argv[1]))) : 1100000;

    std::string text;
    text.reserve(letters);
    const char* words = "lorem ipsum dolor sit amet consectetur adipiscing elit ";
    while (text.size() < letters)
        text += words;
    text.resize(letters);

    TweenDocument doc;
    Layer grow;
    grow.kind = LayerKind::text;
    grow.text = text;
    grow.textAutoFit = false;
    Layer fit = grow;
    fit.id = Uuid::random();
    fit.textAutoFit = true;
    Layer box;
    box.size = {100, 100};
    doc.scenes[0].layers = {grow, fit, box};

    MemoryPreferenceStore prefs;
    EditorState state(doc, prefs);
    auto nudge = [&] {
        QElapsedTimer timer;
        timer.start();
        state.mutate("Nudge",
                     [&](TweenDocument& d) { d.modifyScene([](TweenScene& s) { nudgeLayer(s.layers[2], 1, 0, 0); }); });
        return double(timer.nsecsElapsed()) / 1e6;
    };
    std::printf("%zu letters: first edit (fits the text) %.1f ms\n", letters, nudge());
    double worst = 0, total = 0;
    constexpr int kNudges = 20;
    for (int i = 0; i < kNudges; ++i) {
        const double ms = nudge();
        worst = std::max(worst, ms);
        total += ms;
    }
    std::printf("nudge after it: mean %.2f ms, worst %.2f ms over %d\n", total / kNudges, worst, kNudges);
    const auto& layers = state.document().scenes[0].layers;
    std::printf("boxes: auto-grow %.0f x %.0f, auto-fit %.0f x %.0f\n", layers[0].size.width, layers[0].size.height,
                layers[1].size.width, layers[1].size.height);
    return 0;
}
