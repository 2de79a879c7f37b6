#pragma once

// A stand-in for the Messages API on 127.0.0.1 (a free port): answers each request with the next
// scripted reply and records what it received. For tests and for trying the assistant by hand;
// it never reaches the real service.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <vector>

namespace knt::test {

struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // besides Content-Length and Content-Type
    int delayMs = 0;                              // before answering
    bool stall = false;                           // never answer
    bool closeMidReply = false;                   // send the headers and half the body, then close
    qint64 oversizedBytes = 0;                    // answer 200 with a body of this many bytes
};

struct ReceivedRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
};

class FakeMessagesServer : public QObject {
    Q_OBJECT
public:
    explicit FakeMessagesServer(QObject* parent = nullptr);
    bool listen();
    QUrl endpoint() const;
    quint16 port() const { return m_server.serverPort(); }

    // Replies in order; once used up, the last one repeats (none: 200 with an end_turn text reply).
    void setScript(std::vector<ScriptedReply> replies) { m_script = std::move(replies); }
    const std::vector<ReceivedRequest>& requests() const { return m_requests; }

    // A Messages API reply with one text block.
    static QByteArray textReply(const QString& text, const QString& stopReason = "end_turn");
    // Reads a script file: a JSON array of {"status", "body" (string or JSON), "delay_ms", "stall",
    // "close_mid_reply", "oversized_bytes"}.
    static std::vector<ScriptedReply> loadScript(const QString& path, QString* error = nullptr);

signals:
    void requestReceived();

private:
    void onConnection();
    ScriptedReply nextReply();

    QTcpServer m_server;
    std::vector<ScriptedReply> m_script;
    std::size_t m_next = 0;
    std::vector<ReceivedRequest> m_requests;
};

} // namespace knt::test
