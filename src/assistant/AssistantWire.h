#pragma once

// The Messages API's wire format: the request body a conversation becomes, and the reply an HTTP
// response's body becomes (blocks with their stop reason and token usage, or one of the assistant's
// errors). The reply is outside input.

#include "assistant/Conversation.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace knt {

using AssistantResult = std::variant<AssistantResponse, AssistantError>;

// The request body: exactly "model", "max_tokens", "system" (one block, cache marked), "tools"
// (the last one cache marked) and "messages". Throws EncodeError for a non-finite number.
std::string buildRequestBody(const std::vector<AssistantMessage>& messages, const std::vector<AssistantTool>& tools,
                             const std::string& system, const std::string& model, std::int64_t maxTokens);

// The reply for an HTTP status and body: httpError outside 200…299 (the body as text, "<binary>"
// when it is not UTF-8); invalidResponse for an unreadable 2xx body.
AssistantResult decodeResponse(int status, const QByteArray& body);

} // namespace knt
