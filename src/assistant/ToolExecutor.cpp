/*
 * Runs one tool call from the model by name and returns its text together with an error flag.
 * get_document reads the active scene, parses it, replaces embedded media with short placeholders,
 * and prints the result with sorted keys and an indent of 2. apply_patch decodes every element
 * before applying any of them, so a malformed element stops the batch before the scene is touched.
 * Exceptions become error results and do not leave execute, and an unknown tool name is reported
 * back in the same way.
 */
#include "assistant/ToolExecutor.h"

#include <QStringDecoder>

namespace knt {

// Copies the tree recursively. Only non-empty string values under imageData or videoBookmark are
// replaced. Empty or non-string values are kept as they are and are not descended into. For
// example, a 12-char imageData becomes "<image bytes: 12 chars omitted>".
Json stripMediaBlobs(const Json& value)
{
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& element : value)
            out.push_back(stripMediaBlobs(element));
        return out;
    }
    if (!value.is_object())
        return value;
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        const Json& member = it.value();
        if (key == "imageData" || key == "videoBookmark") {
            if (member.is_string() && !member.get_ref<const std::string&>().empty())
                out[key] = key == "imageData"
                    ? "<image bytes: " + std::to_string(member.get_ref<const std::string&>().size()) + " chars omitted>"
                    : std::string("<bookmark omitted>");
            else
                out[key] = member;
            continue;
        }
        out[key] = stripMediaBlobs(member);
    }
    return out;
}

ToolResult AssistantToolExecutor::execute(const std::string& name, const AssistantJson& input) const
{
    if (name == "get_document") {
        try {
            const std::string bytes = m_context.readActiveSceneJSON();
            const Json tree = parseJson(bytes);
            // A scalar at the top level is rejected. The catch below turns it into "read failed:
            // the document is not a JSON object".
            if (!tree.is_object() && !tree.is_array())
                throw DecodeError("the document is not a JSON object");
            const std::string text = dumpSorted(stripMediaBlobs(tree), 2);
            auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            (void)decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
            return {decoder.hasError() ? std::string() : text, false};
        } catch (const std::exception& e) {
            return {std::string("read failed: ") + e.what(), true};
        }
    }
    if (name == "apply_patch")
        return runApplyPatch(input);
    return {"unknown tool: " + name, true};
}

ToolResult AssistantToolExecutor::runApplyPatch(const AssistantJson& input) const
{
    const auto operations = input["operations"];
    // An absent key and a non-array value produce the same error message.
    const auto elements = operations ? operations->array() : std::nullopt;
    if (!elements)
        return {"apply_patch: missing 'operations' array", true};
    std::vector<PatchOperation> decoded;
    decoded.reserve(elements->size());
    // Decoding stops at the first bad element, with k as its zero-based position, e.g. "op 1:
    // Missing key \"value\".".
    for (std::size_t k = 0; k < elements->size(); ++k) {
        try {
            decoded.push_back(decodePatchOperation((*elements)[k]));
        } catch (const std::exception& e) {
            return {"op " + std::to_string(k) + ": " + e.what(), true};
        }
    }
    try {
        const int count = m_context.applyPatch(decoded);
        return {"applied " + std::to_string(count) + " operation(s)", false};
    } catch (const PatchError& e) {
        return {"apply failed: " + e.plainText(), true};
    } catch (const std::exception& e) {
        return {std::string("apply failed: ") + e.what(), true};
    }
}

} // namespace knt
