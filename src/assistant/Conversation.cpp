/*
 * Builds conversation blocks, compares them by kind, maps roles and stop reasons to and from their
 * wire strings, and turns errors into their technical descriptions.
 */
#include "assistant/Conversation.h"

namespace knt {

// Each factory sets only the fields of its kind; the rest keep their defaults.
AssistantBlock AssistantBlock::makeText(std::string t)
{
    AssistantBlock b;
    b.kind = Kind::text;
    b.text = std::move(t);
    return b;
}

AssistantBlock AssistantBlock::makeToolUse(std::string id, std::string name, AssistantJson input)
{
    AssistantBlock b;
    b.kind = Kind::toolUse;
    b.id = std::move(id);
    b.name = std::move(name);
    b.input = std::move(input);
    return b;
}

AssistantBlock AssistantBlock::makeToolResult(std::string toolUseID, std::string content, bool isError)
{
    AssistantBlock b;
    b.kind = Kind::toolResult;
    b.toolUseID = std::move(toolUseID);
    b.content = std::move(content);
    b.isError = isError;
    return b;
}

// Compares only the fields that belong to the block's kind. Two text blocks with the same text are
// equal even if stray id or name fields differ.
bool operator==(const AssistantBlock& l, const AssistantBlock& r)
{
    if (l.kind != r.kind)
        return false;
    switch (l.kind) {
    case AssistantBlock::Kind::text:
        return l.text == r.text;
    case AssistantBlock::Kind::toolUse:
        return l.id == r.id && l.name == r.name && l.input == r.input;
    case AssistantBlock::Kind::toolResult:
        return l.toolUseID == r.toolUseID && l.content == r.content && l.isError == r.isError;
    }
    return false;
}

std::optional<AssistantMessage::Role> AssistantMessage::roleFromRaw(const std::string& raw)
{
    if (raw == "user")
        return Role::user;
    if (raw == "assistant")
        return Role::assistant;
    return std::nullopt;
}

// Any role other than assistant is written as "user". roleFromRaw reads both strings back and
// gives none for anything else.
const char* AssistantMessage::rawValue(Role role)
{
    return role == Role::assistant ? "assistant" : "user";
}

std::optional<AssistantResponse::StopReason> AssistantResponse::stopReasonFromRaw(const std::string& raw)
{
    if (raw == "end_turn")
        return StopReason::endTurn;
    if (raw == "max_tokens")
        return StopReason::maxTokens;
    if (raw == "tool_use")
        return StopReason::toolUse;
    if (raw == "stop_sequence")
        return StopReason::stopSequence;
    if (raw == "other")
        return StopReason::other;
    return std::nullopt;
}

AssistantError AssistantError::http(std::int64_t status, std::string body)
{
    // The failure is left empty here, and transport errors carry status 0, so each kind uses only
    // its own fields.
    return {Kind::httpError, status, std::move(body), {}};
}

AssistantError AssistantError::transport(NetworkFailure failure)
{
    return {Kind::transport, 0, {}, std::move(failure)};
}

std::string AssistantError::errorDescription() const
{
    switch (kind) {
    case Kind::httpError:
        return "Anthropic API HTTP " + std::to_string(status) + ": " + body;
    case Kind::transport:
        return "Network: " + failure.description;
    case Kind::missingAPIKey:
        return "No API key set. Open Preferences \u2192 Assistant to add one.";
    case Kind::invalidResponse:
        // An invalid response falls through to the closing sentence after the switch.
        break;
    }
    return "Couldn't parse the Anthropic response.";
}

} // namespace knt
