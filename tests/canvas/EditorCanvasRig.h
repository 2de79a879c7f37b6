#pragma once

// A canvas over a real editor: the document's edits, undo and redo reach it as in the window.

#include "canvas/EditorCanvasModel.h"
#include "canvas/SceneCanvas.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace knt::test {

struct EditorCanvasRig {
    MemoryPreferenceStore prefs;
    EditorState state;
    EditorCanvasModel model{state};
    SceneCanvas canvas{model};
    QImage target;

    EditorCanvasRig(TweenDocument doc, QSize size)
        : state(std::move(doc), prefs), target(size, QImage::Format_ARGB32_Premultiplied)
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
