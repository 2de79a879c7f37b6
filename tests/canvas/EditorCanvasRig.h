#pragma once

// A canvas over a real editor, wired to it as in the window (followEditor): the document's edits,
// undo and redo, the selection, the playhead and the preferences reach it as they reach a window's.

#include "canvas/EditorCanvasModel.h"
#include "canvas/SceneCanvas.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <optional>

namespace knt::test {

struct EditorCanvasRig {
    // The application's preferences, held in memory: the rig's own while it lives, unless the rigs
    // of a test (its windows) share one set.
    std::optional<ScopedMemoryPreferences> ownPrefs;
    EditorState state;
    EditorCanvasModel model{state};
    SceneCanvas canvas{model};
    QImage target;

    EditorCanvasRig(TweenDocument doc, QSize size, ScopedMemoryPreferences* shared = nullptr)
        : state(std::move(doc), (shared ? *shared : ownPrefs.emplace()).prefs().store())
        , target(size, QImage::Format_ARGB32_Premultiplied)
    {
        followEditor(&canvas, state);
        canvas.resize(size);
        canvas.fitSelection(true);
    }

    // Paints the canvas once, waits `settleMs` for what the paint left to its threads, and gives
    // the scene picture it showed.
    QImage paint(int settleMs = 0)
    {
        {
            QPainter painter(&target);
            canvas.render(&painter);
        }
        if (settleMs > 0)
            QTest::qWait(settleMs);
        return canvas.shownScenePicture();
    }
};

} // namespace knt::test
