#include "assistant/AssistantSession.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"
#include "support/FakeMessagesServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

namespace knt {
namespace {

QByteArray reply(const Json& content, const std::string& stop = "end_turn")
{
    return QByteArray::fromStdString(Json{{"content", content}, {"stop_reason", stop}}.dump());
}

Json toolUse(const std::string& id, const std::string& name, const Json& input)
{
    return Json{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
}

Json text(const std::string& t)
{
    return Json{{"type", "text"}, {"text", t}};
}

test::ScriptedReply ok(const QByteArray& body)
{
    test::ScriptedReply r;
    r.body = body;
    return r;
}

struct Rig {
    Uuid layer; // set while the document is made, so declared first
    MemoryPreferenceStore prefs;
    EditorState state;
    QNetworkAccessManager network;
    test::FakeMessagesServer server;
    std::unique_ptr<AssistantSession> session;

    static TweenDocument makeDocument(Uuid& layer)
    {
        TweenDocument doc;
        Layer l;
        l.kind = LayerKind::text;
        l.name = "Title";
        layer = l.id;
        doc.scenes.front().layers = {l};
        return doc;
    }

    Rig() : state(makeDocument(layer), prefs)
    {
        EXPECT_TRUE(server.listen());
        AssistantSession::Hooks hooks;
        hooks.editor = &state;
        hooks.undoStack = &state.undoStack();
        hooks.snapshot = [this] {
            AssistantEditorContext c;
            c.playhead = state.playhead();
            c.canUndo = state.undoStack().canUndo();
            return c;
        };
        hooks.apiKey = [] { return std::string("test-key"); };
        hooks.model = [] { return std::string("claude-test"); };
        session =
            std::make_unique<AssistantSession>(hooks, std::make_unique<AssistantClient>(network, server.endpoint()));
    }

    void ask(const QString& prompt)
    {
        session->setInput(prompt);
        session->send();
    }
    bool waitIdle(int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (session->inFlight() && t.elapsed() < ms)
            QTest::qWait(5);
        return !session->inFlight();
    }
    Json requestBody(std::size_t i) const { return Json::parse(server.requests().at(i).body.toStdString()); }
    std::string opacityPatch(double value) const
    {
        return Json{
            {"operations",
             Json::array({Json{
                 {"op", "set_property"}, {"layer_id", layer.toString()}, {"property", "opacity"}, {"value", value}}})}}
            .dump();
    }
};

TEST(AgentLoop, ReadsEditsAnswersAndUndoesAsOneEntry)
{
    Rig rig;
    rig.server.setScript(
        {ok(reply(Json::array({toolUse("call_1", "get_document", Json::object())}), "tool_use")),
         ok(reply(Json::array({toolUse("call_2", "apply_patch", Json::parse(rig.opacityPatch(0.25)))}), "tool_use")),
         ok(reply(Json::array({text("Done: the title is fainter.")})))});
    const TweenScene before = rig.state.activeScene();
    rig.ask("Make the title faint");
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_FALSE(rig.session->lastError());
    ASSERT_EQ(rig.server.requests().size(), 3u);
    const Json second = rig.requestBody(1);
    const Json& last = second["messages"].back();
    EXPECT_EQ(last["role"], "user");
    EXPECT_EQ(last["content"][0]["type"], "tool_result");
    EXPECT_EQ(last["content"][0]["tool_use_id"], "call_1");
    EXPECT_NE(last["content"][0]["content"].get<std::string>().find("\"selected_layer_ids\""), std::string::npos);
    EXPECT_EQ(rig.requestBody(0)["system"][0]["text"].get<std::string>().size(), 7616u);
    EXPECT_EQ(rig.state.activeScene().layers[0].opacity, 0.25);
    ASSERT_EQ(rig.state.undoStack().count(), 1);
    EXPECT_EQ(rig.state.undoStack().undoText(), "Assistant: Make the title faint");
    rig.state.undoStack().undo();
    EXPECT_EQ(rig.state.activeScene().layers[0].opacity, before.layers[0].opacity);
    ASSERT_EQ(rig.session->history().size(), 6u); // user, call, results, call, results, answer
}

TEST(AgentLoop, AFailedThirdRequestKeepsTheEditsInOneEntry)
{
    Rig rig;
    test::ScriptedReply busy;
    busy.status = 529;
    rig.server.setScript({ok(reply(Json::array({toolUse("c1", "apply_patch", Json::parse(rig.opacityPatch(0.5)))}))),
                          ok(reply(Json::array({toolUse("c2", "apply_patch", Json::parse(rig.opacityPatch(0.3)))}))),
                          busy});
    rig.ask("Make every text layer's fill bright cyan");
    ASSERT_TRUE(rig.waitIdle());
    ASSERT_TRUE(rig.session->lastError());
    EXPECT_EQ(*rig.session->lastError(), "Anthropic is having server trouble. Try again shortly.");
    EXPECT_EQ(rig.state.activeScene().layers[0].opacity, 0.3);
    ASSERT_EQ(rig.state.undoStack().count(), 1);
    EXPECT_EQ(rig.state.undoStack().undoText(), "Assistant: Make every text layer's fill bright cyan");
    rig.state.undoStack().undo();
    EXPECT_EQ(rig.state.activeScene().layers[0].opacity, 1.0);
}

TEST(AgentLoop, TextOnlyAndRefusedBatchesLeaveNoEntry)
{
    Rig rig;
    const std::string bad =
        Json{{"operations",
              Json::array({Json{
                  {"op", "set_property"}, {"layer_id", rig.layer.toString()}, {"property", "opactiy"}, {"value", 1}}})}}
            .dump();
    rig.server.setScript({ok(reply(Json::array({text("Hello")}))),
                          ok(reply(Json::array({toolUse("c1", "apply_patch", Json::parse(bad))}))),
                          ok(reply(Json::array({text("Sorry.")})))});
    rig.ask("What's in this scene?");
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.state.undoStack().count(), 0);
    rig.ask("Break it");
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.state.undoStack().count(), 0);
    const Json results = rig.requestBody(2)["messages"].back()["content"];
    EXPECT_EQ(results[0]["is_error"], true);
    EXPECT_NE(results[0]["content"].get<std::string>().find("unknown layer property"), std::string::npos);
}

TEST(AgentLoop, EmptyRepliesAreNotKeptAndQuickSendsStartOneTurn)
{
    Rig rig;
    rig.server.setScript({ok(reply(Json::array({text("")}))), ok(reply(Json::array({text("Hi")})))});
    rig.ask("One");
    rig.ask("Two"); // busy: ignored, the field keeps its text
    EXPECT_EQ(rig.session->input(), "Two");
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.server.requests().size(), 1u);
    ASSERT_EQ(rig.session->history().size(), 1u); // the empty reply is not kept
    rig.session->setInput("   \t");
    rig.session->send();
    EXPECT_FALSE(rig.session->inFlight());
    EXPECT_EQ(rig.session->input(), "   \t");
}

TEST(AgentLoop, StopAndClearEndTheTurnCleanly)
{
    Rig rig;
    test::ScriptedReply stall;
    stall.stall = true;
    rig.server.setScript({ok(reply(Json::array({toolUse("c1", "apply_patch", Json::parse(rig.opacityPatch(0.5)))}))),
                          stall, ok(reply(Json::array({text("Fresh start")})))});
    rig.ask("Fade it");
    QElapsedTimer t;
    t.start();
    while (rig.server.requests().size() < 2 && t.elapsed() < 10000)
        QTest::qWait(5);
    EXPECT_TRUE(rig.session->inFlight());
    EXPECT_FALSE(rig.state.undoStack().canUndo()); // the turn's entry is open
    rig.session->stop();
    ASSERT_TRUE(rig.waitIdle());
    ASSERT_TRUE(rig.session->lastError());
    EXPECT_EQ(*rig.session->lastError(), "Stopped.");
    EXPECT_TRUE(rig.state.undoStack().canUndo());
    EXPECT_EQ(rig.state.undoStack().count(), 1);

    rig.session->clear();
    EXPECT_TRUE(rig.session->history().empty());
    rig.ask("Again");
    ASSERT_TRUE(rig.waitIdle());
    const Json messages = rig.requestBody(2)["messages"];
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["role"], "user");
}

TEST(AgentLoop, MaxTokensAndTheRequestBudget)
{
    Rig rig;
    rig.server.setScript({ok(reply(Json::array({toolUse("c", "get_document", Json::object())}), "max_tokens"))});
    rig.ask("Loop forever");
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.server.requests().size(), 12u);
    EXPECT_FALSE(rig.session->lastError());
    const auto& last = rig.session->history().back();
    EXPECT_EQ(last.content.back().text,
              "You hit the per-turn output limit. Continue where you left off \u2014 the tool ran successfully.");

    Rig cut;
    cut.server.setScript({ok(reply(Json::array({text("Half an ans")}), "max_tokens"))});
    cut.ask("Talk");
    ASSERT_TRUE(cut.waitIdle());
    EXPECT_EQ(*cut.session->lastError(), "Response was cut off at the token limit. Send 'continue' to keep going.");
}

TEST(AgentLoop, ClosingMidRequestLeavesNoOpenEntry)
{
    auto rig = std::make_unique<Rig>();
    test::ScriptedReply stall;
    stall.stall = true;
    rig->server.setScript(
        {ok(reply(Json::array({toolUse("c1", "apply_patch", Json::parse(rig->opacityPatch(0.5)))}))), stall});
    rig->ask("Fade it");
    QElapsedTimer t;
    t.start();
    while (rig->server.requests().size() < 2 && t.elapsed() < 10000)
        QTest::qWait(5);
    rig->session->shutDown();
    EXPECT_TRUE(rig->state.undoStack().canUndo());
    rig.reset();
    QTest::qWait(20);
}

TEST(Envelope, KeysAndSelection)
{
    TweenDocument doc;
    AssistantEditorContext editor;
    const Uuid layer = Uuid::random(), kf = Uuid::random();
    editor.timelineSelection = {TimelineItemRef::keyframe(layer, kf), TimelineItemRef::videoClip(layer)};
    const Json envelope = Json::parse(documentEnvelope(doc, editor));
    EXPECT_EQ(envelope.size(), 12u);
    EXPECT_EQ(envelope["timeline_selection"]["keyframes"][0]["keyframe_id"], kf.toString());
    EXPECT_EQ(envelope["timeline_selection"]["video_clip_layer_ids"][0], layer.toString());
    EXPECT_TRUE(envelope["timeline_selection"]["spans"].empty());
    doc.activeSceneIndex = 4;
    EXPECT_EQ(documentEnvelope(doc, editor), R"({"error":"no active scene"})");
}

} // namespace
} // namespace knt
