#pragma once

// The two tools offered to the model and the fixed system prompt, read once from the program's
// resources, byte for byte.

#include "assistant/Conversation.h"

#include <string>
#include <vector>

namespace knt::AssistantToolCatalog {

const AssistantTool& getDocument();
const AssistantTool& applyPatch();
// [get_document, apply_patch]: the order matters (the last tool carries the cache marker).
const std::vector<AssistantTool>& all();

} // namespace knt::AssistantToolCatalog

namespace knt::AssistantSchema {

// The document reference (183 lines).
const std::string& documentReference();
// The opening instructions followed directly by the document reference.
const std::string& systemPrompt();

} // namespace knt::AssistantSchema
