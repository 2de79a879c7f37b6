#include "support/FakeMessagesServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace knt::test {

FakeMessagesServer::FakeMessagesServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeMessagesServer::onConnection);
}

bool FakeMessagesServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeMessagesServer::endpoint() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/messages").arg(m_server.serverPort()));
}

QByteArray FakeMessagesServer::textReply(const QString& text, const QString& stopReason)
{
    QJsonObject block{{"type", "text"}, {"text", text}};
    QJsonObject usage{{"input_tokens", 12}, {"output_tokens", 5}};
    QJsonObject reply{{"id", "msg_test"},          {"type", "message"},
                      {"role", "assistant"},       {"content", QJsonArray{block}},
                      {"stop_reason", stopReason}, {"usage", usage}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

std::vector<ScriptedReply> FakeMessagesServer::loadScript(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return {};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    std::vector<ScriptedReply> out;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        ScriptedReply r;
        r.status = o.value("status").toInt(200);
        const QJsonValue body = o.value("body");
        if (body.isString())
            r.body = body.toString().toUtf8();
        else if (body.isObject())
            r.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        r.delayMs = o.value("delay_ms").toInt(0);
        r.stall = o.value("stall").toBool(false);
        r.closeMidReply = o.value("close_mid_reply").toBool(false);
        r.oversizedBytes = static_cast<qint64>(o.value("oversized_bytes").toDouble(0));
        out.push_back(r);
    }
    if (out.empty() && error)
        *error = QStringLiteral("%1 holds no replies").arg(path);
    return out;
}

ScriptedReply FakeMessagesServer::nextReply()
{
    if (m_script.empty()) {
        ScriptedReply ok;
        ok.body = textReply(QStringLiteral("Hello from the test server."));
        return ok;
    }
    const ScriptedReply r = m_script[std::min(m_next, m_script.size() - 1)];
    ++m_next;
    return r;
}

void FakeMessagesServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const int headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            ReceivedRequest request;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const int length = request.headers.value("content-length", "0").toInt();
            if (buffer->size() < headerEnd + 4 + length)
                return;
            request.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            m_requests.push_back(request);
            emit requestReceived();

            const ScriptedReply reply = nextReply();
            if (reply.stall)
                return;
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(reply.delayMs, this, [guard, reply] {
                if (!guard)
                    return;
                QByteArray body = reply.body;
                int status = reply.status;
                if (reply.oversizedBytes > 0) {
                    status = 200;
                    body = QByteArray(reply.oversizedBytes, ' ');
                }
                QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
                head += "Content-Type: application/json\r\n";
                head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
                for (const auto& [name, value] : reply.headers)
                    head += name + ": " + value + "\r\n";
                head += "Connection: close\r\n\r\n";
                guard->write(head);
                if (reply.closeMidReply) {
                    guard->write(body.left(body.size() / 2));
                    guard->flush();
                    guard->abort();
                    return;
                }
                guard->write(body);
                guard->disconnectFromHost();
            });
        });
    }
}

} // namespace knt::test
