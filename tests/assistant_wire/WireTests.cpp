/*
 * Tests the assistant's wire layer: the JSON value type and how its nodes are shared, the request
 * body builder, response decoding, the endpoint rule, the client against local servers, and the
 * wording users see for each error. The pure tests call the free functions directly. The client
 * tests drive an AssistantClient over a real QNetworkAccessManager and a FakeMessagesServer, which
 * records each request and plays a scripted reply. Calls complete asynchronously, so runCall spins
 * the Qt event loop until each call finishes. A test must call setScript before the runCall that
 * should meet that reply.
 */
#include "assistant/AssistantClient.h"
#include "assistant/AssistantJson.h"
#include "assistant/Conversation.h"
#include "assistant/ErrorWording.h"
#include "support/FakeMessagesServer.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace knt {
namespace {

// Shorthand for building AssistantJson values from literal text; it catches nothing, so whatever
// parse throws reaches the test.
AssistantJson J(const char* text)
{
    return AssistantJson::parse(text);
}

// Checks the kind each literal parses to, with the integer range as the boundary:
// 9223372036854775807 is the largest signed 64-bit value and stays integer, while one more becomes
// real.
TEST(AssistantJsonTests, KindsOfEveryNode)
{
    EXPECT_TRUE(J("null").isNull());
    EXPECT_EQ(J("true").kind(), AssistantJson::Kind::boolean);
    EXPECT_EQ(J("0").kind(), AssistantJson::Kind::integer);
    // toBool gives no value for an integer, even for 1 (see EqualityAndConversions), so a 0 never
    // reads as false.
    EXPECT_FALSE(J("0").toBool());
    EXPECT_EQ(J("-7").toInt(), -7);
    EXPECT_EQ(J("1.5").kind(), AssistantJson::Kind::real);
    EXPECT_EQ(J("9223372036854775807").kind(), AssistantJson::Kind::integer);
    EXPECT_EQ(J("9223372036854775808").kind(), AssistantJson::Kind::real);
    EXPECT_EQ(J("[]").array()->size(), 0u);
    EXPECT_EQ(J("{}").object()->size(), 0u);
    const auto nested = J(R"({"a":[1,"s",null]})");
    // operator[] returns an optional node, hence the dereference before array().
    const auto a = (*nested["a"]).array();
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), 3u);
    EXPECT_EQ((*a)[0].kind(), AssistantJson::Kind::integer);
    EXPECT_EQ((*a)[1].kind(), AssistantJson::Kind::string);
    EXPECT_TRUE((*a)[2].isNull());
    // Key lookup on an array, on a string or for a missing key yields an empty result rather than
    // throwing.
    EXPECT_FALSE(J("[1]")["a"]);
    EXPECT_FALSE(J("\"s\"")["a"]);
    EXPECT_FALSE(J("{}")["a"]);
}

TEST(AssistantJsonTests, AccessorsShareTheNodes)
{
    // A member or element is the node of the tree it came from, never a copy of its subtree.
    const auto v = J(R"({"a":{"b":2,"deep":[1,[2,3],{"x":"y"}]},"list":[[1],{"k":2}]})");
    // Identity is checked by comparing the addresses json() returns, so accessors or copies that
    // cloned the subtree would fail here even with equal values.
    const auto a1 = v["a"], a2 = v["a"];
    ASSERT_TRUE(a1 && a2);
    EXPECT_EQ(&a1->json(), &a2->json());
    EXPECT_EQ(&a1->json(), &v.json().at("a"));
    EXPECT_EQ(&v.object()->at("a").json(), &a1->json());
    const auto list = *v["list"]->array();
    EXPECT_EQ(&list[0].json(), &v.json().at("list").at(0));
    EXPECT_EQ(&(*list[1]["k"]).json(), &v.json().at("list").at(1).at("k"));
    // Copying an AssistantJson shares the same root node too.
    const AssistantJson copy = v;
    EXPECT_EQ(&copy.json(), &v.json());

    // A node handed out keeps its tree alive after the value it came from is gone.
    std::optional<AssistantJson> kept;
    {
        const auto temporary = J(R"({"a":{"b":2}})");
        kept = (*temporary["a"])["b"];
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->toInt(), 2);
    // dump serialises only the held node, giving "2" rather than the whole document.
    EXPECT_EQ(kept->dump(), "2");
}

// Equality compares JSON kind and value, not text. Integer 1 differs from real 1.0, object key
// order is ignored, NaN never equals itself, 0.0 equals -0.0, and strings compare after Unicode
// normalisation.
TEST(AssistantJsonTests, EqualityAndConversions)
{
    EXPECT_FALSE(J("1") == J("1.0"));
    EXPECT_TRUE(J(R"({"a":1,"b":2})") == J(R"({"b":2,"a":1})"));
    EXPECT_FALSE(AssistantJson::fromDouble(std::nan("")) == AssistantJson::fromDouble(std::nan("")));
    EXPECT_TRUE(AssistantJson::fromDouble(0.0) == AssistantJson::fromDouble(-0.0));
    EXPECT_TRUE(AssistantJson::fromString("\u00e9") == AssistantJson::fromString("e\u0301")); // NFC
    EXPECT_EQ(AssistantJson::fromInt(3).toDouble(), 3.0);
    // toInt truncates toward zero: 2.9 gives 2 and -2.9 gives -2. Values outside the integer
    // range, such as 1e300, and NaN give no value.
    EXPECT_EQ(AssistantJson::fromDouble(2.9).toInt(), 2);
    EXPECT_EQ(AssistantJson::fromDouble(-2.9).toInt(), -2);
    EXPECT_FALSE(AssistantJson::fromDouble(1e300).toInt());
    EXPECT_FALSE(AssistantJson::fromDouble(std::nan("")).toInt());
    EXPECT_FALSE(AssistantJson::fromInt(1).toBool());
    // Input nested 10000 levels deep must be rejected with DecodeError.
    EXPECT_THROW(AssistantJson::parse(std::string(10000, '[') + std::string(10000, ']')), DecodeError);
    // Infinity has no JSON form, so dumping it raises EncodeError.
    EXPECT_THROW(AssistantJson::fromDouble(INFINITY).dump(), EncodeError);
}

// An empty body or message still keeps the trailing ": " in the description. Role and stop-reason
// parsing accept only exact known spellings, so "User" and "paused" yield nothing. Block equality
// covers the error flag and the JSON kind of the tool input.
TEST(ConversationTests, Descriptions)
{
    EXPECT_EQ(AssistantError::http(429, "xy").errorDescription(), "Anthropic API HTTP 429: xy");
    EXPECT_EQ(AssistantError::http(500, "").errorDescription(), "Anthropic API HTTP 500: ");
    EXPECT_EQ(AssistantError::transport({NetworkFailure::Class::other, ""}).errorDescription(), "Network: ");
    EXPECT_FALSE(AssistantMessage::roleFromRaw("User"));
    EXPECT_FALSE(AssistantResponse::stopReasonFromRaw("paused"));
    EXPECT_FALSE(AssistantBlock::makeToolResult("a", "b", true) == AssistantBlock::makeToolResult("a", "b", false));
    EXPECT_FALSE(AssistantBlock::makeToolUse("i", "n", J("1")) == AssistantBlock::makeToolUse("i", "n", J("1.0")));
}

Json bodyOf(const std::vector<AssistantMessage>& messages, const std::vector<AssistantTool>& tools,
            const std::string& system)
{
    // Fixes the model to "m" and the limit to 100, then parses the text back, so tests inspect the
    // structure rather than the string layout.
    return Json::parse(buildRequestBody(messages, tools, system, "m", 100));
}

TEST(RequestBodyTests, KeysMarkersAndBlocks)
{
    const AssistantTool a{"a", "first", J(R"({"type":"object"})")};
    const AssistantTool b{"b", "second", J(R"({"type":"object"})")};
    Json body = bodyOf({}, {}, "");
    // Even with no messages, tools or system text the body has five top-level keys, and tools is
    // an empty array rather than absent.
    EXPECT_EQ(body.size(), 5u);
    EXPECT_TRUE(body["tools"].is_array() && body["tools"].empty());
    // The system prompt is always sent as a one-element array of text blocks with an ephemeral
    // cache marker, even when the prompt is empty.
    ASSERT_EQ(body["system"].size(), 1u);
    EXPECT_EQ(body["system"][0]["text"], "");
    EXPECT_EQ(body["system"][0]["cache_control"]["type"], "ephemeral");
    body = bodyOf({}, {a, b}, "sys");
    // With tools a and b, only b, the last one, carries cache_control.
    EXPECT_FALSE(body["tools"][0].contains("cache_control"));
    EXPECT_EQ(body["tools"][1]["cache_control"]["type"], "ephemeral");

    AssistantMessage empty{AssistantMessage::Role::user, {}};
    AssistantMessage results{
        AssistantMessage::Role::user,
        {AssistantBlock::makeToolResult("t1", "ok", false), AssistantBlock::makeToolResult("t2", "bad", true)}};
    body = bodyOf({empty, results}, {}, "");
    // A message with no blocks still serialises its content as an empty array.
    EXPECT_TRUE(body["messages"][0]["content"].is_array() && body["messages"][0]["content"].empty());
    // is_error is left out for successful tool results and written as true only for failed ones.
    EXPECT_FALSE(body["messages"][1]["content"][0].contains("is_error"));
    EXPECT_EQ(body["messages"][1]["content"][1]["is_error"], true);

    AssistantMessage nan{AssistantMessage::Role::assistant,
                         {AssistantBlock::makeToolUse("x", "y", AssistantJson::fromDouble(std::nan("")))}};
    // A NaN inside a tool input cannot be encoded, so building the body throws EncodeError.
    EXPECT_THROW(buildRequestBody({nan}, {}, "", "m", 1), EncodeError);
}

TEST(DecodeResponseTests, StatusBlocksStopReasonsAndUsage)
{
    const QByteArray ok =
        R"({"content":[{"type":"text","text":"hi"}],"stop_reason":"max_tokens","usage":{"input_tokens":3}})";
    // Every status from 200 to 299 counts as success, and both ends are checked. Missing usage
    // counters default to zero, so input_tokens 3 gives {3, 0, 0, 0}.
    for (int status : {200, 299}) {
        const auto r = decodeResponse(status, ok);
        ASSERT_TRUE(std::holds_alternative<AssistantResponse>(r)) << status;
        const auto& response = std::get<AssistantResponse>(r);
        EXPECT_EQ(response.stopReason, AssistantResponse::StopReason::maxTokens);
        EXPECT_EQ(response.usage, (AssistantResponse::Usage{3, 0, 0, 0}));
    }
    // Statuses just outside that range, 199 and 300, become httpError carrying the raw body text.
    for (int status : {199, 300}) {
        const auto r = decodeResponse(status, "oops");
        ASSERT_TRUE(std::holds_alternative<AssistantError>(r));
        EXPECT_EQ(std::get<AssistantError>(r).kind, AssistantError::Kind::httpError);
        EXPECT_EQ(std::get<AssistantError>(r).body, "oops");
    }
    // A body of two bytes that are not valid UTF-8 is reported as the literal "<binary>".
    EXPECT_EQ(std::get<AssistantError>(decodeResponse(500, QByteArray("\xff\xfe", 2))).body, "<binary>");

    // Of four blocks, the thinking block and the tool_use without an id are dropped. The text
    // block without text becomes empty text, and the remaining tool_use gets an empty-object
    // input. A null stop_reason maps to other, and absent usage gives all zeros.
    const QByteArray mixed = R"({"content":[{"type":"thinking","thinking":"x"},{"type":"tool_use","name":"n"},
        {"type":"text"},{"type":"tool_use","id":"i","name":"n"}],"stop_reason":null})";
    const auto r = std::get<AssistantResponse>(decodeResponse(200, mixed));
    ASSERT_EQ(r.content.size(), 2u);
    EXPECT_EQ(r.content[0], AssistantBlock::makeText(""));
    EXPECT_EQ(r.content[1], AssistantBlock::makeToolUse("i", "n", AssistantJson::emptyObject()));
    EXPECT_EQ(r.stopReason, AssistantResponse::StopReason::other);
    EXPECT_EQ(r.usage, AssistantResponse::Usage{});

    // Each body arrives with status 200 but must still fail as invalidResponse: no content key,
    // text that is not JSON, a tool_result block whose content is [1], a text field holding an
    // out-of-range number, and a fractional token count.
    for (const char* bad :
         {"{}", "not json", R"({"content":[{"type":"tool_result","content":[1]}]})",
          R"({"content":[{"type":"text","text":1.5e999}]})", R"({"content":[],"usage":{"input_tokens":1.5}})"}) {
        const auto e = decodeResponse(200, bad);
        ASSERT_TRUE(std::holds_alternative<AssistantError>(e)) << bad;
        EXPECT_EQ(std::get<AssistantError>(e).kind, AssistantError::Kind::invalidResponse) << bad;
    }
}

// Only https passes, or plain http to a loopback address in IPv4 or IPv6 form. Another host, a
// private-range address, or another scheme on loopback is refused.
TEST(EndpointTests, OnlyHttpsOrLoopback)
{
    EXPECT_TRUE(isAllowedEndpoint(QUrl("https://api.anthropic.com/v1/messages")));
    EXPECT_TRUE(isAllowedEndpoint(QUrl("http://127.0.0.1:4000/v1/messages")));
    EXPECT_TRUE(isAllowedEndpoint(QUrl("http://[::1]:4000/v1/messages")));
    EXPECT_FALSE(isAllowedEndpoint(QUrl("http://example.invalid/v1/messages")));
    EXPECT_FALSE(isAllowedEndpoint(QUrl("http://10.0.0.1/v1/messages")));
    EXPECT_FALSE(isAllowedEndpoint(QUrl("ftp://127.0.0.1/v1/messages")));
}

// Sends one user message "Hi" with a fixed system prompt and model name, then polls the event loop
// every 5 ms until the call finishes or timeoutMs passes.
AssistantResult runCall(AssistantClient& client, const std::string& key, int timeoutMs = 20000)
{
    AssistantCall* call = client.complete({{AssistantMessage::Role::user, {AssistantBlock::makeText("Hi")}}}, {}, "sys",
                                          "claude-test", key);
    QElapsedTimer timer;
    timer.start();
    while (!call->isFinished() && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    EXPECT_TRUE(call->isFinished());
    // A call that never finished has already failed the EXPECT above; it is returned as
    // AssistantError::invalid so the caller still gets a result to inspect.
    AssistantResult result = call->result().value_or(AssistantResult(AssistantError::invalid()));
    // The call object is deleted here, once its result has been copied out.
    delete call;
    return result;
}

std::string friendly(const AssistantResult& r)
{
    // Empty for a successful response, so assertions can compare the wording and print it on
    // failure.
    return std::holds_alternative<AssistantError>(r) ? friendlyError(std::get<AssistantError>(r)) : "";
}

TEST(ClientTests, TalksToTheFakeServer)
{
    QNetworkAccessManager network;
    test::FakeMessagesServer server;
    ASSERT_TRUE(server.listen());
    AssistantClient client(network, server.endpoint());

    // The fake server's default reply is a plain text response.
    const auto r = runCall(client, "test-key");
    ASSERT_TRUE(std::holds_alternative<AssistantResponse>(r)) << friendly(r);
    EXPECT_EQ(std::get<AssistantResponse>(r).content[0].text, "Hello from the test server.");
    // Exactly one request arrives for one call.
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/messages");
    EXPECT_EQ(request.headers.value("x-api-key"), "test-key");
    // The key travels in x-api-key, and the API version header is pinned to a fixed value.
    EXPECT_EQ(request.headers.value("anthropic-version"), "2023-06-01");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");

    // An empty key: nothing reaches the server.
    EXPECT_EQ(std::get<AssistantError>(runCall(client, "")).kind, AssistantError::Kind::missingAPIKey);
    // The count is still 1 from the first call.
    EXPECT_EQ(server.requests().size(), 1u);

    test::ScriptedReply busy;
    busy.status = 529;
    server.setScript({busy});
    // Status 529 gets the server-trouble wording.
    EXPECT_EQ(friendly(runCall(client, "k")), "Anthropic is having server trouble. Try again shortly.");

    test::ScriptedReply cut;
    cut.body = test::FakeMessagesServer::textReply("a long enough reply to cut in half");
    // closeMidReply drops the connection partway through the body, and the client words this as a
    // lost connection.
    cut.closeMidReply = true;
    server.setScript({cut});
    EXPECT_EQ(friendly(runCall(client, "k")), "No internet connection.");

    test::ScriptedReply huge;
    // A 40 MiB reply must not be accepted and ends as an unexpected response. The 60 s wait leaves
    // room for the bytes to stream.
    huge.oversizedBytes = 40ll * 1024 * 1024;
    server.setScript({huge});
    EXPECT_EQ(friendly(runCall(client, "k", 60000)), "Anthropic returned something unexpected. Try again.");

    test::ScriptedReply stall;
    stall.stall = true;
    server.setScript({stall});
    // Lowering the client's timeouts to 200 and 5000 lets the stalled reply end with the time-out
    // wording well within runCall's 20 s wait.
    client.setTimeouts(200, 5000);
    EXPECT_EQ(friendly(runCall(client, "k")),
              "Anthropic took too long to respond. Try again, or simplify the request.");
}

TEST(ClientTests, UnreachableRefusedAndAborted)
{
    QNetworkAccessManager network;
    // The probe binds a free port and closes it as it leaves scope, leaving a loopback port that
    // nothing listens on.
    quint16 closedPort = 0;
    {
        test::FakeMessagesServer probe;
        ASSERT_TRUE(probe.listen());
        closedPort = probe.port();
    }
    AssistantClient closed(network, QUrl(QStringLiteral("http://127.0.0.1:%1/v1/messages").arg(closedPort)));
    EXPECT_EQ(friendly(runCall(closed, "k")), "Couldn't reach Anthropic's servers.");

    // A plain-http endpoint that is not loopback fails as a transport error, never as an HTTP one.
    AssistantClient plain(network, QUrl("http://example.invalid/v1/messages"));
    const auto refused = runCall(plain, "k");
    ASSERT_TRUE(std::holds_alternative<AssistantError>(refused));
    EXPECT_EQ(std::get<AssistantError>(refused).kind, AssistantError::Kind::transport);

    test::FakeMessagesServer server;
    ASSERT_TRUE(server.listen());
    test::ScriptedReply stall;
    stall.stall = true;
    server.setScript({stall});
    AssistantClient client(network, server.endpoint());
    // An empty conversation is enough, since the stalled server never answers.
    AssistantCall* call = client.complete({}, {}, "", "m", "k");
    QTest::qWait(50);
    // Aborting 50 ms in must still bring the call to finished, even though no reply ever comes.
    call->abort();
    QElapsedTimer timer;
    timer.start();
    while (!call->isFinished() && timer.elapsed() < 5000)
        QTest::qWait(5);
    EXPECT_TRUE(call->isFinished());
    delete call;
}

TEST(ClientTests, TheKeyAppearsInNoLogOutput)
{
    // Static because the handler is a capture-less lambda, which is what lets it convert to Qt's
    // message-handler function pointer.
    static QStringList messages;
    messages.clear();
    // Enables Qt's network debug categories, so any logging of headers would be caught.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.network*=true"));
    const auto previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    {
        QNetworkAccessManager network;
        test::FakeMessagesServer server;
        ASSERT_TRUE(server.listen());
        AssistantClient client(network, server.endpoint());
        // The result is ignored; only the captured log text matters.
        runCall(client, "sk-secret-test-key");
    }
    // Restores the previous handler and filter rules so later tests log as before.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    for (const QString& m : messages)
        EXPECT_FALSE(m.contains("sk-secret-test-key")) << m.toStdString();
}

TEST(ClientTests, SelfSignedTlsIsRefusedBeforeAnyRequest)
{
    const QString openssl = QStandardPaths::findExecutable("openssl");
    // Skips rather than fails where no openssl binary exists to make the certificate.
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl not installed";
    QTemporaryDir dir;
    QProcess gen;
    gen.start(openssl,
              {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout",
               dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    ASSERT_TRUE(gen.waitForFinished(30000));
    QFile keyFile(dir.filePath("key.pem")), certFile(dir.filePath("cert.pem"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
    QSslServer server;
    server.setSslConfiguration(tls);
    int requestsSeen = 0;
    // Counts sockets that deliver any application bytes; a handshake the client refuses never
    // yields any.
    QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket* s = server.nextPendingConnection())
            QObject::connect(s, &QTcpSocket::readyRead, [&requestsSeen, s] {
                if (!s->readAll().isEmpty())
                    ++requestsSeen;
            });
    });
    // Port 0 lets the system choose a free port.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QNetworkAccessManager network;
    AssistantClient client(network, QUrl(QStringLiteral("https://127.0.0.1:%1/v1/messages").arg(server.serverPort())));
    const std::string message = friendly(runCall(client, "k"));
    // The certificate failure comes through as the generic network wording with the error text
    // appended.
    EXPECT_TRUE(message.starts_with("Network problem: ")) << message;
    // No bytes reached the server, so the request and its headers were never sent.
    EXPECT_EQ(requestsSeen, 0);
}

TEST(WordingTests, HttpErrorsAndUndoLabels)
{
    const std::string overloaded = R"({"type":"error","error":{"type":"overloaded_error","message":"x"}})";
    // overloaded_error is recognised from the body, whatever the status.
    EXPECT_EQ(friendlyHTTP(500, overloaded), "Anthropic's servers are busy. Try again in a moment.");
    const std::string noMessage = R"({"error":{"type":"authentication_error"}})";
    // The authentication error type on 401 gets the key wording. The same body on 400, or a
    // "<binary>" body, falls back to the generic status wording.
    EXPECT_EQ(friendlyHTTP(401, noMessage), "Anthropic rejected the API key. Check Preferences \u2192 Assistant.");
    EXPECT_EQ(friendlyHTTP(400, noMessage), "Anthropic returned an error (HTTP 400).");
    EXPECT_EQ(friendlyHTTP(404, "<binary>"), "Anthropic returned an error (HTTP 404).");
    // 429 is worded from the status alone, even with an empty body.
    EXPECT_EQ(friendlyHTTP(429, ""), "Rate limited. Wait a moment and try again.");
    auto invalid = [](const std::string& m) {
        // Wraps a message in an invalid_request_error body on status 400.
        return friendlyHTTP(400, R"({"error":{"type":"invalid_request_error","message":")" + m + "\"}}");
    };
    // Prompt-length and model messages get specific advice. Any other invalid-request message is
    // passed through after "Request was malformed: ".
    EXPECT_EQ(invalid("prompt is too long: 300000 tokens"),
              "The conversation got too long for the model. Start a new chat (trash icon) and retry.");
    EXPECT_EQ(invalid("model: nope"), "That model isn't available on your account. Pick another in Preferences.");
    EXPECT_EQ(invalid("bad field"), "Request was malformed: bad field");
    // An unknown type on an unknown status shows both the type and the message.
    EXPECT_EQ(friendlyHTTP(418, R"({"error":{"type":"teapot","message":"short"}})"), "Anthropic error (teapot): short");
    // Transport failures are worded by their class: timedOut gets the time-out advice, and other
    // appends the failure text.
    EXPECT_EQ(friendlyError(AssistantError::transport({NetworkFailure::Class::timedOut, "t"})),
              "Anthropic took too long to respond. Try again, or simplify the request.");
    EXPECT_EQ(friendlyError(AssistantError::transport({NetworkFailure::Class::other, "certificate rejected"})),
              "Network problem: certificate rejected");

    // Undo labels prefix the instruction with "Assistant: ".
    EXPECT_EQ(undoLabel("Make it blue"), "Assistant: Make it blue");
    // A run of line breaks becomes one space while other spaces are kept, so "First\n\n  second"
    // has three spaces in the label.
    EXPECT_EQ(undoLabel("First\n\n  second"), "Assistant: First   second");
    // Input that is only line breaks or whitespace falls back to the fixed "Assistant Edit".
    EXPECT_EQ(undoLabel("\n\r\n"), "Assistant Edit");
    EXPECT_EQ(undoLabel(" \t\n "), "Assistant Edit");
    // U+2028, the Unicode line separator, counts as a line break too.
    EXPECT_EQ(undoLabel("a\u2028b"), "Assistant: a b");
    // Up to 60 characters are kept as they are; a 61st is cut, and an ellipsis is added.
    const std::string sixty(60, 'x');
    EXPECT_EQ(undoLabel(sixty), "Assistant: " + sixty);
    EXPECT_EQ(undoLabel(sixty + "y"), "Assistant: " + sixty + "\u2026");
    // A decomposed é counts as one character.
    std::string decomposed;
    // 60 decomposed é are 120 code points, yet they still fit untruncated.
    for (int i = 0; i < 60; ++i)
        decomposed += "e\u0301";
    EXPECT_EQ(undoLabel(decomposed), "Assistant: " + decomposed);
}

} // namespace
} // namespace knt
