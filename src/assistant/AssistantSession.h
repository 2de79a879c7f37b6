#pragma once

// The conversation of one document window and the agent loop that runs a user turn: the whole
// history goes to the model, its tool calls run against the live document, their results go back,
// until the model stops calling tools (at most 12 requests a turn). Every change of one turn is
// one undo entry named after the prompt; a turn that changes nothing leaves none.

#include "assistant/AssistantClient.h"
#include "assistant/ToolExecutor.h"
#include "model/Document.h"
#include "model/OrderedSet.h"
#include "model/TimedItems.h"

#include <QObject>
#include <QPointer>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace knt {

class EditContext;

// The editor's state as it was when the user sent a message.
struct AssistantEditorContext {
    double playhead = 0;
    bool isPlaying = false;
    std::vector<Uuid> selectedLayerIDs;
    std::vector<TimelineItemRef> timelineSelection;
    std::vector<Uuid> timelinePinnedLayerIDs;
    std::vector<Uuid> expandedLayerGroups;
    bool hasAudio = false;
    bool canUndo = false;
    bool canRedo = false;
};

// The "timeline_selection" object: five arrays, empty when nothing of their kind is selected.
Json timelineSelectionJSON(const std::vector<TimelineItemRef>& selection);

// The get_document envelope: twelve keys, sorted, pretty printed; {"error":"no active scene"} when
// the active index is out of range.
std::string documentEnvelope(const TweenDocument& document, const AssistantEditorContext& editor);

// The undo entry of one turn: opened on the first change, closed on every way out. While open,
// Undo and Redo are off and other edits of the window join it.
class AssistantUndoTurn {
public:
    AssistantUndoTurn(QUndoStack* stack, QString name) : m_stack(stack), m_name(std::move(name)) { }
    ~AssistantUndoTurn() { close(); }
    AssistantUndoTurn(const AssistantUndoTurn&) = delete;
    AssistantUndoTurn& operator=(const AssistantUndoTurn&) = delete;
    void openIfNeeded();
    void close();
    bool isOpen() const { return m_open; }

private:
    QPointer<QUndoStack> m_stack;
    QString m_name;
    bool m_open = false;
};

class AssistantTurn;

class AssistantSession : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        EditContext* editor = nullptr;   // the live document and its undoable mutate
        QUndoStack* undoStack = nullptr; // the window's history (the turn's entry)
        std::function<AssistantEditorContext()> snapshot;
        std::function<std::string()> apiKey; // read at the start of a turn, never kept
        std::function<std::string()> model;
    };

    AssistantSession(Hooks hooks, std::unique_ptr<AssistantClient> client, QObject* parent = nullptr);
    ~AssistantSession() override;

    const std::vector<AssistantMessage>& history() const { return m_history; }
    const QString& input() const { return m_input; }
    void setInput(const QString& text);
    bool inFlight() const { return m_inFlight; }
    const std::optional<std::string>& lastError() const { return m_lastError; }

    // Starts a turn with the input (trimmed of spaces and tabs); nothing when blank or busy.
    void send();
    // Ends the running turn with "Stopped."; what it changed stays, in its one entry.
    void stop();
    // Empties the conversation; a running turn ends first (its results would follow nothing).
    void clear();
    // The window is closing: the request is abandoned, the undo entry closed.
    void shutDown();

    AssistantClient& client() { return *m_client; }

signals:
    void historyChanged();
    void inputChanged();
    void inFlightChanged(bool inFlight);
    void lastErrorChanged();

private:
    friend class AssistantTurn;
    void append(AssistantMessage message);
    void setLastError(std::optional<std::string> error);
    void turnEnded();

    Hooks m_hooks;
    std::unique_ptr<AssistantClient> m_client;
    std::vector<AssistantMessage> m_history;
    QString m_input;
    bool m_inFlight = false;
    std::optional<std::string> m_lastError;
    QPointer<AssistantTurn> m_turn;
};

// One user turn, driven by the client's replies.
class AssistantTurn : public QObject {
    Q_OBJECT
public:
    AssistantTurn(AssistantSession& session, const std::string& undoName, AssistantEditorContext editor,
                  std::string apiKey, std::string model);
    ~AssistantTurn() override;

    void start();
    void stop();
    void abandon();

    static constexpr int kRequestBudget = 12;

private:
    void request();
    void replied(const AssistantResult& result);
    void finish(std::optional<std::string> error);
    int applyPatch(const std::vector<PatchOperation>& operations);

    AssistantSession& m_session;
    AssistantUndoTurn m_undo;
    AssistantEditorContext m_editor;
    std::string m_apiKey;
    std::string m_model;
    AssistantToolExecutor m_executor;
    QPointer<AssistantCall> m_call;
    int m_budget = kRequestBudget;
    bool m_stopped = false;
    bool m_done = false;
};

} // namespace knt
