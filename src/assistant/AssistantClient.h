#pragma once

// One request to the Anthropic Messages API: the conversation, the tools and the system text go out
// as one HTTPS POST; the reply comes back as blocks with a stop reason and token usage, or as one
// of the assistant's four errors. No retries, no streaming. Nothing here logs a request, a header
// or the key.

#include "assistant/AssistantWire.h"
#include "assistant/Conversation.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <variant>

class QNetworkAccessManager;
class QNetworkReply;

namespace knt {

inline constexpr const char* kMessagesEndpoint = "https://api.anthropic.com/v1/messages";
inline constexpr const char* kAnthropicVersion = "2023-06-01";
inline constexpr std::int64_t kDefaultMaxTokens = 16384;
// A reply larger than this is abandoned as unreadable.
inline constexpr qint64 kMaxResponseBytes = 32ll * 1024 * 1024;

// Whether requests may go to `endpoint`: HTTPS anywhere, plain HTTP only to this machine's
// loopback addresses (the tests' fake server), so the key never travels in the clear.
bool isAllowedEndpoint(const QUrl& endpoint);

// One running request. finished() is emitted once, on the thread that made the call.
class AssistantCall : public QObject {
    Q_OBJECT
public:
    ~AssistantCall() override;
    // Stops the request; finished() then reports a transport failure ("Operation canceled").
    void abort();
    bool isFinished() const { return m_done; }
    const std::optional<AssistantResult>& result() const { return m_result; }

signals:
    void finished(const knt::AssistantResult& result);

private:
    friend class AssistantClient;
    explicit AssistantCall(QObject* parent = nullptr);
    void finish(AssistantResult result);
    void start(QNetworkAccessManager& network, const QUrl& endpoint, const QByteArray& body, const std::string& apiKey,
               int idleTimeoutMs, int totalTimeoutMs);
    void onFinished();
    void onTimeout();

    QPointer<QNetworkReply> m_reply;
    QTimer m_idle;
    QTimer m_total;
    QByteArray m_body;
    bool m_done = false;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    std::optional<AssistantResult> m_result;
};

class AssistantClient {
public:
    explicit AssistantClient(QNetworkAccessManager& network,
                             QUrl endpoint = QUrl(QString::fromLatin1(kMessagesEndpoint)));

    // One model turn. An empty key finishes at once with missingAPIKey (nothing is sent); a body
    // that cannot be written, or an endpoint that is not allowed, with a transport error.
    // The call belongs to the caller (parent it or delete it).
    AssistantCall* complete(const std::vector<AssistantMessage>& messages, const std::vector<AssistantTool>& tools,
                            const std::string& system, const std::string& model, const std::string& apiKey,
                            std::int64_t maxTokens = kDefaultMaxTokens);

    // Time-outs of the client's own: no byte for `idle`, or the whole exchange past `total`.
    void setTimeouts(int idleMs, int totalMs);
    const QUrl& endpoint() const { return m_endpoint; }

private:
    QNetworkAccessManager& m_network;
    QUrl m_endpoint;
    int m_idleMs = 300'000;
    int m_totalMs = 600'000;
};

} // namespace knt

Q_DECLARE_METATYPE(knt::AssistantResult)
