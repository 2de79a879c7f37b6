#include "assistant/AssistantClient.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

namespace knt {

namespace {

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
    return Json::object();
}

Json cacheMark()
{
    return Json{{"type", "ephemeral"}};
}

// Reading the reply: a missing required key or a value of another type makes it unreadable.
struct Unreadable {};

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

std::int64_t optionalCount(const Json& object, const char* key)
{
    const Json* v = optionalMember(object, key);
    if (!v)
        return 0;
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    throw Unreadable{};
}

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

NetworkFailure classify(QNetworkReply::NetworkError error, const QString& description)
{
    NetworkFailure failure;
    failure.description = description.toStdString();
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        failure.failureClass = NetworkFailure::Class::noNetwork;
        break;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
        failure.failureClass = NetworkFailure::Class::unreachable;
        break;
    case QNetworkReply::TimeoutError:
        failure.failureClass = NetworkFailure::Class::timedOut;
        break;
    default:
        failure.failureClass = NetworkFailure::Class::other;
        break;
    }
    return failure;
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
        Json t{{"name", tools[i].name}, {"description", tools[i].description}, {"input_schema", tools[i].inputSchema.json()}};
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
        messageList.push_back(Json{{"role", AssistantMessage::rawValue(message.role)}, {"content", std::move(content)}});
    }
    body["messages"] = std::move(messageList);
    ensureFinite(body);
    return body.dump();
}

AssistantResult decodeResponse(int status, const QByteArray& body)
{
    if (status < 200 || status > 299) {
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(body);
        if (decoder.hasError())
            return AssistantError::http(status, "<binary>");
        return AssistantError::http(status, text.toStdString());
    }
    try {
        const Json reply = parseJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        if (!reply.is_object())
            return AssistantError::invalid();
        const auto content = reply.find("content");
        if (content == reply.end() || !content->is_array())
            return AssistantError::invalid();
        AssistantResponse response;
        for (const Json& block : *content) {
            if (auto read = readBlock(block))
                response.content.push_back(std::move(*read));
        }
        const auto stop = optionalString(reply, "stop_reason");
        response.stopReason =
            stop ? AssistantResponse::stopReasonFromRaw(*stop).value_or(AssistantResponse::StopReason::other)
                 : AssistantResponse::StopReason::other;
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

bool isAllowedEndpoint(const QUrl& endpoint)
{
    if (!endpoint.isValid() || endpoint.host().isEmpty())
        return false;
    const QString scheme = endpoint.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = endpoint.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

AssistantCall::AssistantCall(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<knt::AssistantResult>();
    m_idle.setSingleShot(true);
    m_total.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &AssistantCall::onTimeout);
    connect(&m_total, &QTimer::timeout, this, &AssistantCall::onTimeout);
}

AssistantCall::~AssistantCall()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void AssistantCall::finish(AssistantResult result)
{
    if (m_done)
        return;
    m_done = true;
    m_idle.stop();
    m_total.stop();
    m_result = result;
    emit finished(result);
}

void AssistantCall::start(QNetworkAccessManager& network, const QUrl& endpoint, const QByteArray& body,
                          const std::string& apiKey, int idleTimeoutMs, int totalTimeoutMs)
{
    QNetworkRequest request(endpoint);
    request.setRawHeader("content-type", "application/json");
    request.setRawHeader("x-api-key", QByteArray::fromStdString(apiKey));
    request.setRawHeader("anthropic-version", kAnthropicVersion);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    m_reply = network.post(request, body);
    m_reply->setParent(this);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        m_idle.start();
        m_body += m_reply->readAll();
        if (m_body.size() > kMaxResponseBytes) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::uploadProgress, this, [this] { m_idle.start(); });
    connect(m_reply, &QNetworkReply::finished, this, &AssistantCall::onFinished);
    m_idle.start(idleTimeoutMs);
    m_total.start(totalTimeoutMs);
}

void AssistantCall::onTimeout()
{
    if (!m_reply || m_done)
        return;
    m_timedOut = true;
    m_reply->abort();
}

void AssistantCall::abort()
{
    if (m_reply && !m_done)
        m_reply->abort();
}

void AssistantCall::onFinished()
{
    if (m_done || !m_reply)
        return;
    QNetworkReply* reply = m_reply;
    if (reply->isOpen())
        m_body += reply->readAll();
    if (m_tooLarge || m_body.size() > kMaxResponseBytes)
        return finish(AssistantError::invalid());
    if (m_timedOut)
        return finish(AssistantError::transport(
            {NetworkFailure::Class::timedOut, "The request timed out."}));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Failures of the connection itself (codes below 100) count even when headers had arrived: a
    // reply cut off midway is a network failure, not an unreadable answer.
    const int code = static_cast<int>(reply->error());
    if (code != QNetworkReply::NoError && (code < 100 || !status.isValid()))
        return finish(AssistantError::transport(classify(reply->error(), reply->errorString())));
    if (!status.isValid())
        return finish(AssistantError::invalid());
    finish(decodeResponse(status.toInt(), m_body));
}

AssistantClient::AssistantClient(QNetworkAccessManager& network, QUrl endpoint)
    : m_network(network), m_endpoint(std::move(endpoint))
{
}

void AssistantClient::setTimeouts(int idleMs, int totalMs)
{
    m_idleMs = idleMs;
    m_totalMs = totalMs;
}

AssistantCall* AssistantClient::complete(const std::vector<AssistantMessage>& messages,
                                         const std::vector<AssistantTool>& tools, const std::string& system,
                                         const std::string& model, const std::string& apiKey, std::int64_t maxTokens)
{
    auto* call = new AssistantCall;
    auto finishLater = [call](AssistantResult result) {
        // Reported after complete() returns, like every other outcome.
        QMetaObject::invokeMethod(call, [call, result] { call->finish(result); }, Qt::QueuedConnection);
    };
    if (apiKey.empty()) {
        finishLater(AssistantError::missingKey());
        return call;
    }
    if (!isAllowedEndpoint(m_endpoint)) {
        finishLater(AssistantError::transport(
            {NetworkFailure::Class::other, "Requests go only over HTTPS (plain HTTP only to this machine)."}));
        return call;
    }
    std::string body;
    try {
        body = buildRequestBody(messages, tools, system, model, maxTokens);
    } catch (const std::exception& e) {
        finishLater(AssistantError::transport({std::nullopt, e.what()}));
        return call;
    }
    call->start(m_network, m_endpoint, QByteArray::fromStdString(body), apiKey, m_idleMs, m_totalMs);
    return call;
}

} // namespace knt
