#pragma once

// The assistant's conversation as the rest of the assistant sees it: messages of text, tool-call
// and tool-result blocks; a model reply with its stop reason and token usage; tools offered to
// the model; the errors of a request. Held in memory only.

#include "assistant/AssistantJson.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace knt {

struct AssistantBlock {
    enum class Kind { text, toolUse, toolResult };
    Kind kind = Kind::text;
    std::string text;      // text
    std::string id;        // toolUse: the call's id
    std::string name;      // toolUse: the tool's name
    AssistantJson input;   // toolUse: the call's input
    std::string toolUseID; // toolResult: the call answered
    std::string content;   // toolResult: the result text
    bool isError = false;  // toolResult

    static AssistantBlock makeText(std::string t);
    static AssistantBlock makeToolUse(std::string id, std::string name, AssistantJson input);
    static AssistantBlock makeToolResult(std::string toolUseID, std::string content, bool isError);

    friend bool operator==(const AssistantBlock& l, const AssistantBlock& r);
};

struct AssistantMessage {
    enum class Role { user, assistant };
    Role role = Role::user;
    std::vector<AssistantBlock> content;

    static std::optional<Role> roleFromRaw(const std::string& raw);
    static const char* rawValue(Role role);
    friend bool operator==(const AssistantMessage&, const AssistantMessage&) = default;
};

struct AssistantResponse {
    enum class StopReason { endTurn, maxTokens, toolUse, stopSequence, other };
    struct Usage {
        std::int64_t inputTokens = 0;
        std::int64_t outputTokens = 0;
        std::int64_t cacheReadInputTokens = 0;
        std::int64_t cacheCreationInputTokens = 0;
        friend bool operator==(const Usage&, const Usage&) = default;
    };

    std::vector<AssistantBlock> content;
    StopReason stopReason = StopReason::other;
    Usage usage;

    // "end_turn", "max_tokens", "tool_use", "stop_sequence", "other"; none for anything else.
    static std::optional<StopReason> stopReasonFromRaw(const std::string& raw);
    friend bool operator==(const AssistantResponse&, const AssistantResponse&) = default;
};

struct AssistantTool {
    std::string name;
    std::string description;
    AssistantJson inputSchema;
    friend bool operator==(const AssistantTool&, const AssistantTool&) = default;
};

// A failure below HTTP, classed by what the person can do about it.
struct NetworkFailure {
    enum class Class { noNetwork, timedOut, unreachable, other };
    std::optional<Class> failureClass; // none: not a network failure (the request could not be written)
    std::string description;
};

struct AssistantError {
    enum class Kind { httpError, transport, missingAPIKey, invalidResponse };
    Kind kind = Kind::invalidResponse;
    std::int64_t status = 0; // httpError
    std::string body;        // httpError
    NetworkFailure failure;  // transport

    static AssistantError http(std::int64_t status, std::string body);
    static AssistantError transport(NetworkFailure failure);
    static AssistantError missingKey() { return {Kind::missingAPIKey, 0, {}, {}}; }
    static AssistantError invalid() { return {Kind::invalidResponse, 0, {}, {}}; }

    // "Anthropic API HTTP 429: xy", "Network: …", "No API key set. Open Preferences → Assistant to
    // add one.", "Couldn't parse the Anthropic response."
    std::string errorDescription() const;
};

} // namespace knt
