/*
 * Turns a conversation into the JSON text of a request and an HTTP reply into a response or an
 * error. buildRequestBody writes each message's blocks through blockJson, adds the cache marks,
 * and checks that every number is finite before the body is dumped. decodeResponse turns a status
 * outside 2xx straight into an HTTP error. Otherwise it parses the body, and the optional readers
 * throw Unreadable when a key holds a value of the wrong type; that exception becomes an invalid
 * response. readBlock keeps text blocks and complete tool calls and skips the rest.
 */
#include "assistant/AssistantWire.h"

#include <QStringDecoder>

namespace knt {

namespace {

// Writes only the fields of the block's kind, so unused fields never reach the wire; "is_error"
// appears only when true.
Json blockJson(const AssistantBlock& block)
{
    switch (block.kind) {
    case AssistantBlock::Kind::text:
        return Json{{"type", "text"}, {"text", block.text}};
    case AssistantBlock::Kind::toolUse:
        return Json{{"type", "tool_use"}, {"id", block.id}, {"name", block.name}, {"input", block.input.json()}};
    case AssistantBlock::Kind::toolResult: {
        Json j{{"type", "tool_result"}, {"tool_use_id", block.toolUseID}, {"content", block.content}};
        if (block.isError)
            j["is_error"] = true;
        return j;
    }
    }
    // Reached only for a kind value outside the enum, which gives an empty object.
    return Json::object();
}

// The same prompt-caching mark goes on the system block and on the last tool.
Json cacheMark()
{
    return Json{{"type", "ephemeral"}};
}

// Reading the reply: a missing required key or a value of another type makes it unreadable.
struct Unreadable { };

// An absent key and a JSON null read alike, so "stop_reason": null counts as missing.
const Json* optionalMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<std::string> optionalString(const Json& object, const char* key)
{
    const Json* v = optionalMember(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw Unreadable{};
    return v->get<std::string>();
}

// A missing or null count reads as 0; a value of 12.0 or "12" makes the whole reply unreadable.
std::int64_t optionalCount(const Json& object, const char* key)
{
    const Json* v = optionalMember(object, key);
    if (!v)
        return 0;
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    throw Unreadable{};
}

// Checks the type of every known key even when this block's type does not use it. For example
// {"type":"x","text":5} makes the whole reply unreadable instead of being skipped. An unknown
// type, or a tool_use without an id or a name, gives none, and the caller drops it.
std::optional<AssistantBlock> readBlock(const Json& block)
{
    if (!block.is_object())
        throw Unreadable{};
    const auto type = optionalString(block, "type");
    if (!type)
        throw Unreadable{};
    const auto text = optionalString(block, "text");
    const auto id = optionalString(block, "id");
    const auto name = optionalString(block, "name");
    const Json* input = optionalMember(block, "input");
    // Read only so that a non-string value refuses the reply; the values themselves are not kept.
    optionalString(block, "tool_use_id");
    optionalString(block, "content");
    if (const Json* isError = optionalMember(block, "is_error"); isError && !isError->is_boolean())
        throw Unreadable{};
    if (*type == "text")
        return AssistantBlock::makeText(text.value_or(""));
    if (*type == "tool_use" && id && name)
        return AssistantBlock::makeToolUse(*id, *name, input ? AssistantJson(*input) : AssistantJson::emptyObject());
    return std::nullopt;
}

} // namespace

std::string buildRequestBody(const std::vector<AssistantMessage>& messages, const std::vector<AssistantTool>& tools,
                             const std::string& system, const std::string& model, std::int64_t maxTokens)
{
    Json body = Json::object();
    body["model"] = model;
    body["max_tokens"] = maxTokens;
    body["system"] = Json::array({Json{{"type", "text"}, {"text", system}, {"cache_control", cacheMark()}}});
    Json toolList = Json::array();
    for (std::size_t i = 0; i < tools.size(); ++i) {
        Json t{{"name", tools[i].name},
               {"description", tools[i].description},
               {"input_schema", tools[i].inputSchema.json()}};
        // Only the last tool is marked. With no tools nothing is marked, and "tools" is an empty
        // array.
        if (i + 1 == tools.size())
            t["cache_control"] = cacheMark();
        toolList.push_back(std::move(t));
    }
    body["tools"] = std::move(toolList);
    Json messageList = Json::array();
    for (const AssistantMessage& message : messages) {
        Json content = Json::array();
        for (const AssistantBlock& block : message.content)
            content.push_back(blockJson(block));
        messageList.push_back(
            Json{{"role", AssistantMessage::rawValue(message.role)}, {"content", std::move(content)}});
    }
    body["messages"] = std::move(messageList);
    ensureFinite(body);
    return body.dump();
}

AssistantResult decodeResponse(int status, const QByteArray& body)
{
    if (status < 200 || status > 299) {
        // A stateless decoder reports any invalid byte anywhere in the body. For example, status
        // 500 with a 0xFF byte in its body gives http(500, "<binary>"), not a partly decoded text.
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(body);
        if (decoder.hasError())
            return AssistantError::http(status, "<binary>");
        return AssistantError::http(status, text.toStdString());
    }
    try {
        // Passes the byte count explicitly, so a NUL byte inside the body does not cut it short.
        const Json reply = parseJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        if (!reply.is_object())
            return AssistantError::invalid();
        const auto content = reply.find("content");
        if (content == reply.end() || !content->is_array())
            return AssistantError::invalid();
        AssistantResponse response;
        for (const Json& block : *content) {
            // Blocks that readBlock declines are left out, so a readable reply may still have
            // empty content.
            if (auto read = readBlock(block))
                response.content.push_back(std::move(*read));
        }
        const auto stop = optionalString(reply, "stop_reason");
        // A missing, null or unlisted stop reason becomes other; for example "pause_turn" reads as
        // other.
        response.stopReason = stop
            ? AssistantResponse::stopReasonFromRaw(*stop).value_or(AssistantResponse::StopReason::other)
            : AssistantResponse::StopReason::other;
        // With no usage, all four counts stay 0; a usage that is present but not an object refuses
        // the reply.
        if (const Json* usage = optionalMember(reply, "usage")) {
            if (!usage->is_object())
                return AssistantError::invalid();
            response.usage.inputTokens = optionalCount(*usage, "input_tokens");
            response.usage.outputTokens = optionalCount(*usage, "output_tokens");
            response.usage.cacheReadInputTokens = optionalCount(*usage, "cache_read_input_tokens");
            response.usage.cacheCreationInputTokens = optionalCount(*usage, "cache_creation_input_tokens");
        }
        return response;
    } catch (const Unreadable&) {
        return AssistantError::invalid();
    } catch (const std::exception&) {
        // Not JSON, nested too deep, or a number beyond the double range ("1e999"): kept in the
        // history such a value would make every later request fail to encode.
        return AssistantError::invalid();
    }
}

} // namespace knt
