#pragma once

// The short English sentences the assistant panel shows: for a failed turn, for an error answer
// of the Messages API, and the undo name of a turn after its prompt.

#include "assistant/Conversation.h"

#include <exception>
#include <string>

namespace knt {

std::string friendlyError(const AssistantError& error);
// Any other failure: its own description.
std::string friendlyError(const std::exception& error);
std::string friendlyNetwork(const NetworkFailure& failure);
std::string friendlyHTTP(std::int64_t status, const std::string& body);
// "Assistant: " + the prompt on one line (60 characters at most, then "…"); "Assistant Edit" when
// nothing is left.
std::string undoLabel(const std::string& prompt);

} // namespace knt
