#pragma once

// What an edit operation may reach of the editor: the document, the selections, the playhead,
// preferences, the command hub and a few services. The editor state implements it; tests use a
// fake over a real QUndoStack. Every change to the document goes through mutate(), which records
// one undo step (or, while a numeric field gathers edits, remembers the name for its one step).

#include "model/Document.h"
#include "model/Geometry.h"
#include "model/OrderedSet.h"
#include "model/TimedItems.h"
#include "model/Uuid.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>

class QClipboard;

namespace knt {

class PreferenceStore;

class EditContext {
public:
    virtual ~EditContext();

    // ---- document ----
    // The open document. Read freely; change it only inside an edit handed to mutate().
    virtual const TweenDocument& document() const = 0;
    // Runs `edit` on the document once, tidies it (full-screen zoom frames, text sizes),
    // invalidates the interpolation cache and records one undo step named `actionName`
    // ("Edit" when blank). An edit that changes nothing still records a step.
    virtual void mutate(const std::string& actionName, const std::function<void(TweenDocument&)>& edit) = 0;
    // Convenience: the edit changes the active scene in place.
    void mutateScene(const std::string& actionName, const std::function<void(TweenScene&)>& edit)
    {
        mutate(actionName, [&](TweenDocument& doc) { doc.modifyScene(edit); });
    }

    // ---- selections (insertion-ordered; setters signal only on real change) ----
    virtual const OrderedSet<Uuid>& selectedLayerIDs() const = 0;
    virtual void setSelectedLayerIDs(const OrderedSet<Uuid>& ids) = 0;
    virtual const OrderedSet<TimelineItemRef>& timelineSelection() const = 0;
    virtual void setTimelineSelection(const OrderedSet<TimelineItemRef>& items) = 0;
    // The single keyframe or span the inspector shows, when one is selected on its own.
    virtual std::optional<Uuid> selectedKeyframeID() const = 0;
    virtual void setSelectedKeyframeID(std::optional<Uuid> id) = 0;
    virtual std::optional<Uuid> selectedSpanID() const = 0;
    virtual void setSelectedSpanID(std::optional<Uuid> id) = 0;

    // ---- time ----
    // Seconds, local to the active scene.
    virtual double playhead() const = 0;
    virtual void setPlayhead(double seconds) = 0;

    // ---- settings and services ----
    virtual PreferenceStore& preferences() = 0;
    // The layers a ripple may push: none means every layer (scope "all"); with scope "current",
    // the selected and pinned layers with all their descendants.
    virtual std::optional<std::set<Uuid>> rippleScopeLayerIDs() const = 0;
    // The system alert sound.
    virtual void beep() = 0;
    // Posts a command to the application's command hub.
    virtual void post(const QString& name, const QVariantMap& userInfo = {}) = 0;
    // Random orders (stagger "random", mix and match).
    virtual std::mt19937_64& randomEngine() = 0;
    // Changes the document in place without an undo step, for repairs found by looking (moved
    // media found again): interpolation cache invalidated, one change signal. Contexts that can
    // write without recording override it; the default records a step through mutate().
    virtual void writeWithoutUndo(const std::function<void(TweenDocument&)>& edit) { mutate("", edit); }

    // ---- layer commands' services (defaults serve a context without a window) ----
    // An edit that may change every scene (Replace Font): runs `edit` once, tidies, and records one
    // undo step that restores every scene the edit changed. The default records the active scene
    // through mutate() and each other changed scene through commit(), in the same turn of the event
    // loop (one undo entry where steps of one turn are grouped).
    virtual void mutateEveryScene(const std::string& actionName, const std::function<void(TweenDocument&)>& edit);
    // A write in place without tidy passes or an undo step (drags, the crop editor); views repaint.
    // The default goes through mutate() and so records a step.
    virtual void liveWrite(const std::function<void(TweenDocument&)>& edit);
    // Records one undo step holding `before` (a scene of this document, by its id) for changes
    // already written with liveWrite(). The default records nothing.
    virtual void commit(const std::string& actionName, const TweenScene& before);
    // The system clipboard that Cut, Copy and Paste use; by default the application's clipboard
    // (nullptr without a QGuiApplication).
    virtual QClipboard* clipboard();
    // Asks for image files to add ("Choose images to add to the scene."); empty when cancelled.
    // The default asks nothing and returns none (no window to ask in).
    virtual QStringList chooseImageFiles(const QString& message);
    // Hands files to media import: one layer per file centred on `at`, item k moved by
    // 20 × (cascadeOffset + k) points; one step, new layers selected. Default: nothing.
    virtual void importMediaFiles(const QStringList& paths, Point at, int cascadeOffset);
    // Asks for a movie and adds a linked video layer placed at `at` ("Add Video"). Default: nothing.
    virtual void insertVideoLayer(Point at);
};

} // namespace knt
