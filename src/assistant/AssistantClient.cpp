/*
 * Sends one JSON POST for an assistant turn and turns the reply into an AssistantResult.
 * AssistantClient::complete checks the key, the endpoint and the request body, then hands a new
 * AssistantCall its request; the call gathers the body under an idle timer and a total timer and,
 * once the reply finishes, maps it to a transport error, an invalid reply or the decoded response.
 * Every outcome passes through finish, which reports only once and stops both timers, and failures
 * found before sending are queued so they arrive after complete returns.
 */
#include "assistant/AssistantClient.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace knt {

namespace {

// Sorts Qt network errors into the failure classes the assistant reports; any code not listed
// becomes other.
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
    // Registering the type lets finished() carry the result through queued connections.
    qRegisterMetaType<knt::AssistantResult>();
    m_idle.setSingleShot(true);
    m_total.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &AssistantCall::onTimeout);
    connect(&m_total, &QTimer::timeout, this, &AssistantCall::onTimeout);
}

AssistantCall::~AssistantCall()
{
    if (m_reply) {
        // Disconnecting first keeps the abort's finished signal from reaching onFinished on an
        // object being destroyed.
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
    // Redirects are not followed, so the request and its key are never resent elsewhere; a
    // redirect comes back as its own status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    m_reply = network.post(request, body);
    m_reply->setParent(this);
    // Each chunk restarts the idle timer with the interval set below; once the gathered body
    // passes kMaxResponseBytes the reply is aborted and onFinished reports it as invalid.
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        m_idle.start();
        m_body += m_reply->readAll();
        if (m_body.size() > kMaxResponseBytes) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
    // Upload progress counts as activity, so sending a large body slowly does not trip the idle
    // timer.
    connect(m_reply, &QNetworkReply::uploadProgress, this, [this] { m_idle.start(); });
    connect(m_reply, &QNetworkReply::finished, this, &AssistantCall::onFinished);
    m_idle.start(idleTimeoutMs);
    m_total.start(totalTimeoutMs);
}

void AssistantCall::onTimeout()
{
    // Both timers share this slot; the flag tells onFinished that the abort came from a time-out
    // and not from abort().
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
    // Checked before anything else, so an oversized reply aborted midway is reported as invalid
    // and not as the cancellation its abort produces.
    if (m_tooLarge || m_body.size() > kMaxResponseBytes)
        return finish(AssistantError::invalid());
    if (m_timedOut)
        return finish(AssistantError::transport({NetworkFailure::Class::timedOut, "The request timed out."}));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Failures of the connection itself (codes below 100) count even when headers had arrived: a
    // reply cut off midway is a network failure, not an unreadable answer.
    const int code = static_cast<int>(reply->error());
    // Qt's connection errors sit below 100; HTTP-level errors are 100 or above and carry a status.
    // A refused connection (code 1) becomes a transport error, while an error status with its own
    // error code falls through to decodeResponse with the body.
    if (code != QNetworkReply::NoError && (code < 100 || !status.isValid()))
        return finish(AssistantError::transport(classify(reply->error(), reply->errorString())));
    if (!status.isValid())
        return finish(AssistantError::invalid());
    finish(decodeResponse(status.toInt(), m_body));
}

AssistantClient::AssistantClient(QNetworkAccessManager& network, QUrl endpoint)
    : m_network(network), m_endpoint(std::move(endpoint))
{ }

void AssistantClient::setTimeouts(int idleMs, int totalMs)
{
    m_idleMs = idleMs;
    m_totalMs = totalMs;
}

AssistantCall* AssistantClient::complete(const std::vector<AssistantMessage>& messages,
                                         const std::vector<AssistantTool>& tools, const std::string& system,
                                         const std::string& model, const std::string& apiKey, std::int64_t maxTokens)
{
    // Made before any check, so every path, early failures included, returns a call the caller can
    // connect to.
    auto* call = new AssistantCall;
    // Queued on the call itself, so a caller that connects to finished() after complete() returns
    // still hears about an early failure.
    auto finishLater = [call](AssistantResult result) {
        // Reported after complete() returns, like every other outcome.
        QMetaObject::invokeMethod(
            call, [call, result] { call->finish(result); }, Qt::QueuedConnection);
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
    // A body that cannot be built throws; its message becomes a transport failure with no failure
    // class.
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
