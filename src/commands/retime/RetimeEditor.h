#pragma once

// The editing core of the retime table: starts and durations written live into the active scene,
// an optional ripple of the sheet's own, in-sheet undo and redo of whole-scene snapshots (edits of
// one cell less than a second apart share a step), one editor step "Retime" per opening, and the
// frozen row order released one second after the last edit. The editor step is a live edit opened
// at the first edit (a way to open one is handed in: the editor's LiveEdit lives above this
// folder), so an editor dropped without finalizeUndo() puts the scene back. No widgets: the clock
// and the timer are handed in, so tests drive them.

#include "commands/LiveSceneEdit.h"
#include "commands/retime/RetimeRows.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace knt {

class EditContext;
struct Layer;

class RetimeEditor {
public:
    // Seconds on a wall clock.
    using Clock = std::function<double()>;
    // Runs `fire` once after `milliseconds` (or never, when the owner goes away first).
    using Timer = std::function<void(int milliseconds, std::function<void()> fire)>;

    static constexpr double burstWindow = 1.0;
    static constexpr int resortDelayMs = 1000;

    // `ctx` must outlive the editor; `openEdit` (required) opens live edits over it. `scope`: the
    // layers the ripple may push (none: every layer).
    RetimeEditor(EditContext& ctx, OpenLiveSceneEdit openEdit, std::optional<std::set<Uuid>> scope, Clock clock,
                 Timer timer);
    ~RetimeEditor();
    RetimeEditor(const RetimeEditor&) = delete;
    RetimeEditor& operator=(const RetimeEditor&) = delete;

    // The table as it stands (frozen order applied).
    std::vector<RetimeRow> rows() const;

    RetimeRipple ripple() const { return m_ripple; }
    void setRipple(RetimeRipple ripple) { m_ripple = ripple; }

    // A typed, stepped or scrubbed value for one row. Non-finite values and changes of 0.0001 s
    // or less are ignored (false). A start is kept inside the scene; a duration is at least 0.
    bool commitStart(double value, const RetimeRow& row);
    bool commitDuration(double value, const RetimeRow& row);

    // In-sheet history.
    bool canUndo() const { return !m_undoStack.empty(); }
    bool canRedo() const { return !m_redoStack.empty(); }
    void undo();
    void redo();

    // Records one editor step "Retime" holding the scene from before the first edit; nothing when
    // nothing was committed. Safe to call again.
    void finalizeUndo();
    bool hasSession() const { return m_session != nullptr; }

    const std::optional<std::vector<std::string>>& stableRowOrder() const { return m_stableRowOrder; }
    int resortCounter() const { return m_resortCounter; }
    // Called when the frozen order is released (re-sort), or dropped by undo and redo.
    std::function<void()> onOrderReleased;
    // Called after every write of the document made here (commit, undo, redo).
    std::function<void()> onChanged;

    // The sources a row edits: a group's members, else its own (none without one).
    static std::vector<RetimeSource> rowSourceIDs(const RetimeRow& row);

private:
    struct Hit {
        RetimeSource source;
        double start = 0;
        std::optional<double> duration;
    };

    void beginSessionIfNeeded();
    // Writes the active scene through the session.
    void writeSession(const std::function<void(TweenScene&)>& edit);
    void pushUndoStep(const std::string& key);
    std::vector<std::string> currentOrderIfLoose() const;
    void scheduleResort(std::vector<std::string> shownOrder);
    void restore(std::vector<TweenScene>& from, std::vector<TweenScene>& to);
    void applyRipple(TweenScene& scene, double delta, double anchorStart, const std::vector<RetimeSource>& excluded,
                     bool durationEdit) const;
    TweenScene currentScene() const;

    EditContext& m_ctx;
    OpenLiveSceneEdit m_openEdit;
    std::optional<std::set<Uuid>> m_scope;
    Clock m_clock;
    Timer m_timer;
    RetimeRipple m_ripple = RetimeRipple::off;
    std::optional<std::vector<std::string>> m_stableRowOrder;
    int m_resortCounter = 0;
    std::vector<TweenScene> m_undoStack;
    std::vector<TweenScene> m_redoStack;
    std::optional<std::string> m_lastEditKey;
    std::optional<double> m_lastEditAt;
    // The editor step, from the first edit to finalizeUndo().
    std::unique_ptr<LiveSceneEdit> m_session;
};

// Writes of one item (exposed for tests): a start moves spans and clips rigidly, a wait's start
// moves its keyframe; a duration sets a span's or clip's end, or a keyframe's wait. Missing layer
// or item: nothing.
void writeRetimeStart(TweenScene& scene, const RetimeSource& source, double value);
void writeRetimeStartIn(Layer* layer, const RetimeSource& source, double value);
void writeRetimeDuration(TweenScene& scene, const RetimeSource& source, double value);

} // namespace knt
