/*
 * Runs the assistant conversation. AssistantSession keeps the input, the history and the last
 * error, and each send starts an AssistantTurn that owns the network call. The turn sends the
 * history with the tool catalogue, appends the reply, runs any tool calls through its executor,
 * and requests again while tool results come back and its budget lasts; edits from tools are
 * applied to a copy of the document and grouped in one undo macro per turn. Every turn ends
 * through finish, which closes the macro, records any error, clears the session's busy state and
 * deletes the turn later. documentEnvelope serialises the active scene and the editor state for
 * the executor.
 */
#include "assistant/AssistantSession.h"

#include "assistant/ErrorWording.h"
#include "assistant/PatchEngine.h"
#include "assistant/ToolCatalog.h"
#include "commands/EditContext.h"

#include <QUndoStack>

namespace knt {

namespace {

// Ids are written in their string form, in the order given.
Json idArray(const std::vector<Uuid>& ids)
{
    Json out = Json::array();
    for (const Uuid& id : ids)
        out.push_back(id.toString());
    return out;
}

QString trimHorizontal(const QString& text)
{
    int start = 0, end = text.size();
    // Only tabs and Unicode space separators are trimmed; line breaks are not separators of that
    // kind, so they stay.
    auto isSpace = [](QChar c) { return c == QChar('\t') || c.category() == QChar::Separator_Space; };
    while (start < end && isSpace(text[start]))
        ++start;
    while (end > start && isSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

Json timelineSelectionJSON(const std::vector<TimelineItemRef>& selection)
{
    // All five keys are present even when empty, so the output has the same shape for any
    // selection.
    Json out{{"keyframes", Json::array()},
             {"pulses", Json::array()},
             {"spans", Json::array()},
             {"waits", Json::array()},
             {"video_clip_layer_ids", Json::array()}};
    for (const TimelineItemRef& item : selection) {
        const std::string layer = item.layerID.toString();
        switch (item.kind) {
        case TimelineItemRef::Kind::keyframe:
            out["keyframes"].push_back({{"layer_id", layer}, {"keyframe_id", item.itemID.toString()}});
            break;
        case TimelineItemRef::Kind::pulse:
            out["pulses"].push_back({{"layer_id", layer}, {"pulse_id", item.itemID.toString()}});
            break;
        case TimelineItemRef::Kind::span:
            out["spans"].push_back({{"layer_id", layer}, {"span_id", item.itemID.toString()}});
            break;
        case TimelineItemRef::Kind::waitTail:
            out["waits"].push_back({{"layer_id", layer}, {"keyframe_id", item.itemID.toString()}});
            break;
        // A video clip is recorded by its layer id alone; item.itemID is not used for it.
        case TimelineItemRef::Kind::videoClip:
            out["video_clip_layer_ids"].push_back(layer);
            break;
        }
    }
    return out;
}

std::string documentEnvelope(const TweenDocument& document, const AssistantEditorContext& editor)
{
    const std::int64_t index = document.activeSceneIndex;
    // An index outside the scene list yields a fixed error object instead of an out-of-range
    // access.
    if (index < 0 || index >= static_cast<std::int64_t>(document.scenes.size()))
        return R"({"error":"no active scene"})";
    // A non-finite playhead is written as 0.0, since JSON has no NaN or infinity.
    Json envelope{{"active_scene_index", index},
                  {"total_scenes", document.scenes.size()},
                  {"playhead_seconds", jsonNumber(std::isfinite(editor.playhead) ? editor.playhead : 0.0)},
                  {"is_playing", editor.isPlaying},
                  {"selected_layer_ids", idArray(editor.selectedLayerIDs)},
                  {"timeline_selection", timelineSelectionJSON(editor.timelineSelection)},
                  {"timeline_pinned_layer_ids", idArray(editor.timelinePinnedLayerIDs)},
                  {"expanded_layer_groups", idArray(editor.expandedLayerGroups)},
                  {"has_audio", editor.hasAudio},
                  {"can_undo", editor.canUndo},
                  {"can_redo", editor.canRedo},
                  {"scene", document.scenes[static_cast<std::size_t>(index)].toJson()}};
    return dumpSorted(envelope, 2);
}

void AssistantUndoTurn::openIfNeeded()
{
    // Opened on the first edit, so a turn that changes nothing leaves no empty undo step; with no
    // stack it stays closed.
    if (m_open || !m_stack)
        return;
    m_stack->beginMacro(m_name);
    m_open = true;
}

void AssistantUndoTurn::close()
{
    if (!m_open)
        return;
    // Cleared before endMacro, so a second close does nothing.
    m_open = false;
    if (m_stack)
        m_stack->endMacro();
}

// ---- session ----

AssistantSession::AssistantSession(Hooks hooks, std::unique_ptr<AssistantClient> client, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_client(std::move(client))
{ }

AssistantSession::~AssistantSession()
{
    // Ends any running turn, closing its undo macro, before the session and its children go away.
    shutDown();
}

void AssistantSession::setInput(const QString& text)
{
    if (text == m_input)
        return;
    m_input = text;
    emit inputChanged();
}

void AssistantSession::append(AssistantMessage message)
{
    m_history.push_back(std::move(message));
    emit historyChanged();
}

void AssistantSession::setLastError(std::optional<std::string> error)
{
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

void AssistantSession::send()
{
    const QString text = trimHorizontal(m_input);
    // Input that is empty after trimming, or a turn already running, is ignored.
    if (text.isEmpty() || m_inFlight)
        return;
    // Busy from here: a second Return before the turn starts does nothing.
    m_inFlight = true;
    setInput(QString());
    setLastError(std::nullopt);
    append({AssistantMessage::Role::user, {AssistantBlock::makeText(text.toStdString())}});
    emit inFlightChanged(true);
    // Missing hooks fall back to an empty key, which the client reports as a missing key without
    // sending anything, and to a built-in model name.
    const std::string key = m_hooks.apiKey ? m_hooks.apiKey() : std::string();
    const std::string model = m_hooks.model ? m_hooks.model() : std::string("claude-sonnet-4-6");
    // The turn is parented to the session; the editor snapshot taken now is the editor state every
    // tool call in this turn reports.
    auto* turn = new AssistantTurn(*this, undoLabel(text.toStdString()),
                                   m_hooks.snapshot ? m_hooks.snapshot() : AssistantEditorContext{}, key, model);
    m_turn = turn;
    turn->start();
}

void AssistantSession::stop()
{
    if (m_turn)
        m_turn->stop();
}

void AssistantSession::clear()
{
    // Abandon rather than stop: the turn ends with no error message before the history is wiped.
    if (m_turn)
        m_turn->abandon();
    m_history.clear();
    emit historyChanged();
    setLastError(std::nullopt);
}

void AssistantSession::shutDown()
{
    if (m_turn)
        m_turn->abandon();
}

void AssistantSession::turnEnded()
{
    // Called only from AssistantTurn::finish, before the turn deletes itself.
    m_turn = nullptr;
    m_inFlight = false;
    emit inFlightChanged(false);
}

// ---- turn ----

AssistantTurn::AssistantTurn(AssistantSession& session, const std::string& undoName, AssistantEditorContext editor,
                             std::string apiKey, std::string model)
    : QObject(&session)
    , m_session(session)
    , m_undo(session.m_hooks.undoStack, QString::fromStdString(undoName))
    , m_editor(std::move(editor))
    , m_apiKey(std::move(apiKey))
    , m_model(std::move(model))
    , m_executor(AssistantToolContext{[this] {
                                          // Read at each tool call, so the envelope shows the
                                          // document as earlier edits in this turn left it.
                                          EditContext* ctx = m_session.m_hooks.editor;
                                          return ctx ? documentEnvelope(ctx->document(), m_editor)
                                                     : std::string(R"({"error":"no active scene"})");
                                      },
                                      [this](const std::vector<PatchOperation>& ops) { return applyPatch(ops); }})
{ }

AssistantTurn::~AssistantTurn()
{
    // A call still held here has not replied; deleting it aborts its reply through ~AssistantCall.
    if (m_call)
        delete m_call;
}

void AssistantTurn::start()
{
    request();
}

void AssistantTurn::request()
{
    // Each request sends the whole history, including the tool results that earlier rounds
    // appended.
    AssistantCall* call = m_session.client().complete(m_session.history(), AssistantToolCatalog::all(),
                                                      AssistantSchema::systemPrompt(), m_model, m_apiKey);
    // Reparented to the turn, so the call goes with the turn if nothing else deletes it first.
    call->setParent(this);
    m_call = call;
    connect(call, &AssistantCall::finished, this, &AssistantTurn::replied);
}

int AssistantTurn::applyPatch(const std::vector<PatchOperation>& operations)
{
    EditContext* ctx = m_session.m_hooks.editor;
    if (!ctx)
        throw PatchError::sceneOutOfRange(-1);
    // The batch is tried on a copy first: a refused batch records nothing.
    TweenDocument working = ctx->document();
    // A throw here leaves the live document untouched and opens no undo macro.
    const int count = applyPatchOperations(operations, working);
    m_undo.openIfNeeded();
    // The edited copy replaces the document in one mutate call, inside the turn's macro.
    ctx->mutate("Assistant edit", [&](TweenDocument& doc) { doc = std::move(working); });
    return count;
}

void AssistantTurn::replied(const AssistantResult& result)
{
    if (m_call) {
        // deleteLater, because this slot runs from the call's own finished signal.
        m_call->deleteLater();
        m_call = nullptr;
    }
    // Any reply arriving after the turn finished is dropped.
    if (m_done)
        return;
    if (const auto* error = std::get_if<AssistantError>(&result)) {
        // After stop(), the abort comes back as a transport error; it is reported as Stopped. and
        // not as a network failure.
        finish(m_stopped ? std::optional<std::string>("Stopped.") : std::optional<std::string>(friendlyError(*error)));
        return;
    }
    const AssistantResponse& response = std::get<AssistantResponse>(result);
    // Empty text blocks are dropped and an empty reply is not kept: the service refuses empty
    // assistant content, which would fail every later request.
    AssistantMessage reply{AssistantMessage::Role::assistant, {}};
    for (const AssistantBlock& block : response.content) {
        if (block.kind == AssistantBlock::Kind::text && block.text.empty())
            continue;
        reply.content.push_back(block);
    }
    if (!reply.content.empty())
        m_session.append(reply);

    std::vector<AssistantBlock> results;
    for (const AssistantBlock& block : reply.content) {
        if (block.kind != AssistantBlock::Kind::toolUse)
            continue;
        // Tools run in reply order, and block.id ties each result to its call.
        const ToolResult r = m_executor.execute(block.name, block.input);
        results.push_back(AssistantBlock::makeToolResult(block.id, r.content, r.isError));
    }
    if (!results.empty()) {
        if (response.stopReason == AssistantResponse::StopReason::maxTokens)
            results.push_back(AssistantBlock::makeText(
                "You hit the per-turn output limit. Continue where you left off \u2014 the tool ran successfully."));
        m_session.append({AssistantMessage::Role::user, std::move(results)});
        // m_budget counts the requests still allowed: from 3 the turn makes two more requests and
        // then stops. Results appended when the budget runs out stay in the history and go out
        // with the next send.
        if (m_budget >= 2 && !m_stopped) {
            --m_budget;
            request();
            return;
        }
        finish(m_stopped ? std::optional<std::string>("Stopped.") : std::nullopt);
        return;
    }
    // With no tool calls the turn ends here; a text reply that was cut off asks the user to
    // continue.
    if (response.stopReason == AssistantResponse::StopReason::maxTokens)
        finish("Response was cut off at the token limit. Send 'continue' to keep going.");
    else
        finish(std::nullopt);
}

void AssistantTurn::finish(std::optional<std::string> error)
{
    if (m_done)
        return;
    m_done = true;
    // Closing here keeps every edit of the turn in one undo step, however the turn ended.
    m_undo.close();
    if (error)
        m_session.setLastError(std::move(error));
    m_session.turnEnded();
    // deleteLater, because finish can run inside this turn's own slots.
    deleteLater();
}

void AssistantTurn::stop()
{
    if (m_done)
        return;
    m_stopped = true;
    // With a call pending, the abort's finished signal reaches replied, which reports Stopped.;
    // without one the turn ends at once.
    if (m_call)
        m_call->abort();
    else
        finish("Stopped.");
}

void AssistantTurn::abandon()
{
    if (m_done)
        return;
    m_stopped = true;
    if (m_call) {
        // Disconnected first so the aborted reply never reaches replied; the turn ends with no
        // error.
        m_call->disconnect(this);
        m_call->abort();
    }
    finish(std::nullopt);
}

} // namespace knt
