#pragma once

// Runs one tool call of the model and turns it into a tool result. It never fails: every problem
// becomes a result marked as an error, which goes back to the model.

#include "assistant/AssistantJson.h"
#include "assistant/PatchOperations.h"

#include <functional>
#include <string>
#include <vector>

namespace knt {

struct AssistantToolContext {
    // The get_document envelope as UTF-8 JSON; may throw.
    std::function<std::string()> readActiveSceneJSON;
    // Applies a batch as one undoable edit; returns the count; may throw (PatchError and others).
    std::function<int(const std::vector<PatchOperation>&)> applyPatch;
};

struct ToolResult {
    std::string content;
    bool isError = false;
    friend bool operator==(const ToolResult&, const ToolResult&) = default;
};

class AssistantToolExecutor {
public:
    explicit AssistantToolExecutor(AssistantToolContext context) : m_context(std::move(context)) { }

    ToolResult execute(const std::string& name, const AssistantJson& input) const;
    ToolResult runApplyPatch(const AssistantJson& input) const;

private:
    AssistantToolContext m_context;
};

// A copy with media bytes replaced by notes: a non-empty "imageData" string becomes
// "<image bytes: N chars omitted>", a non-empty "videoBookmark" string "<bookmark omitted>".
Json stripMediaBlobs(const Json& value);

} // namespace knt
