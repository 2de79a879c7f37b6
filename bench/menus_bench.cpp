// Menu state per edit: computeMenuState plus every entry's rule on a 1,000-layer scene with 100
// selected layers in nested groups; then 100 edits in a window, counting menus and actions made.

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "window/AppMenus.h"
#include "window/CommandTable.h"
#include "window/EditorWindow.h"
#include "window/MenuState.h"
#include "window/MenuStateHub.h"

#include <QApplication>
#include <QMenu>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace knt;

namespace {

// 100 groups of 9 children (one of them a group of 2), 100 top-level layers more: 1,000 layers.
TweenScene makeScene(OrderedSet<Uuid>& selected)
{
    // The counter n grows by 10 per group (the group, its 7 plain children, the inner group and
    // the inner group's one child), so the 100 groups reach 1,000 on their own.
    TweenScene scene;
    int n = 0;
    for (int g = 0; g < 100; ++g) {
        Layer group;
        group.kind = LayerKind::group;
        ++n;
        for (int c = 0; c < 7; ++c, ++n)
            group.children.push_back(Layer{});
        Layer inner;
        inner.kind = LayerKind::group;
        inner.children = {Layer{}};
        n += 2;
        group.children.push_back(inner);
        scene.layers.push_back(group);
    }
    while (n < 1000) {
        scene.layers.push_back(Layer{});
        ++n;
    }
    // 100 selected: the deepest children, spread over the groups.
    for (int g = 0; g < 100; ++g)
        selected.insert(scene.layers[std::size_t(g)].children.back().children.front().id);
    return scene;
}

// The vector is taken by copy so sorting leaves the caller's timings alone; the caller must pass a
// non-empty vector, and with an even count this picks the upper middle (2,000 samples give index
// 1,000).
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is set only if the caller chose none, and before QApplication, which
    // picks its platform when it is built.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    OrderedSet<Uuid> selected;
    const TweenScene scene = makeScene(selected);
    std::vector<double> ms;
    int enabled = 0;
    // Each of the 2,000 runs times building the input, computing the state and applying every
    // state-following entry's rule.
    for (int i = 0; i < 2000; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        MenuStateInput in;
        in.scene = &scene;
        in.selectedLayerIDs = &selected;
        in.timelineSelectionCount = 3;
        in.selectedSpanCount = 2;
        const MenuState state = computeMenuState(in);
        for (const CommandRow& row : commandTable())
            enabled += row.followsState() && viewOf(row, state).enabled;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf(
        "menu state + %d entry rules, 1,000 layers, 100 selected: median %.4f ms, worst %.4f ms (goal < 0.5 ms)\n",
        int(std::count_if(commandTable().begin(), commandTable().end(), [](auto& r) { return r.followsState(); })),
        median(ms), *std::max_element(ms.begin(), ms.end()));

    // Objects made after start-up while editing.
    Preferences prefs(std::make_unique<MemoryPreferenceStore>());
    // The shared preferences are set before the editor state and window are built.
    Preferences::setShared(&prefs);
    TweenDocument doc;
    doc.scenes.front() = scene;
    EditorState state(doc, prefs.store());
    EditorWindow window(state);
    window.show();
    // The hub is pointed at this window, and the events are run once, so start-up work is done
    // before the counts below are taken.
    MenuStateHub::shared().setActiveWindowOverride(&window);
    QCoreApplication::processEvents();
    // Actions under the application and under the shared menus are counted before and after the
    // edits, to show whether edits create QActions.
    const auto actionsBefore = app.findChildren<QAction*>().size() + AppMenus::shared().findChildren<QAction*>().size();
    const auto menusBefore = window.findChildren<QMenu*>().size();
    // The difference from this count is the number of menu-state computations the 100 edits
    // caused.
    const int computesBefore = MenuStateHub::shared().computeCount();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        // Each edit selects top-level layer i (one of the groups), and processEvents runs the
        // queued updates inside the timed span, so perEdit includes them.
        state.setSelectedLayerIDs({scene.layers[std::size_t(i)].id});
        QCoreApplication::processEvents();
    }
    const double perEdit =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 100;
    const auto actionsAfter = app.findChildren<QAction*>().size() + AppMenus::shared().findChildren<QAction*>().size();
    std::printf("100 selection edits in a window: %.3f ms per edit with events, %d menu-state computations, "
                "QActions %lld -> %lld, QMenus %lld -> %lld\n",
                perEdit, MenuStateHub::shared().computeCount() - computesBefore, (long long)actionsBefore,
                (long long)actionsAfter, (long long)menusBefore, (long long)window.findChildren<QMenu*>().size());
    // Only menus whose parent is neither a menu bar nor another menu are listed, with the parent's
    // class, tooltip and the grandparent's class.
    for (QMenu* m : window.findChildren<QMenu*>())
        if (m->parent() && !m->parent()->inherits("QMenuBar") && !m->parent()->inherits("QMenu"))
            std::printf("  menu under %s \"%s\" in %s\n", m->parent()->metaObject()->className(),
                        qPrintable(static_cast<QWidget*>(m->parent())->toolTip()),
                        m->parent()->parent() ? m->parent()->parent()->metaObject()->className() : "");
    MenuStateHub::shared().setActiveWindowOverride(nullptr, false);
    std::printf("(%d entries enabled over the runs)\n", enabled);
    return 0;
}
