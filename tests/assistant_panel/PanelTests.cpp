#include "assistant/AssistantSession.h"
#include "assistant/panel/AssistantHost.h"
#include "assistant/panel/AssistantPanel.h"
#include "assistant/panel/PanelText.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "core/SecretStore.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"
#include "support/FakeMessagesServer.h"
#include "widgets/ElidedLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <tuple>

namespace knt {
namespace {

using K = MarkdownBlock::Kind;

TEST(Markdown, Blocks)
{
    struct Case {
        QString source;
        std::vector<MarkdownBlock> blocks;
    };
    const std::vector<Case> cases{
        {"# Word", {{K::heading, 1, 0, "Word"}}},
        {"#  Word", {{K::heading, 1, 0, "Word"}}},
        {"#Word", {{K::paragraph, 0, 0, "#Word"}}},
        {"###", {{K::paragraph, 0, 0, "###"}}},
        {"####### Seven", {{K::paragraph, 0, 0, "####### Seven"}}},
        {"   ## Indented", {{K::heading, 2, 0, "Indented"}}},
        {"- a\n  - b\n   * c\n    - d",
         {{K::bullet, 0, 0, "a"}, {K::bullet, 0, 1, "b"}, {K::bullet, 0, 1, "c"}, {K::bullet, 0, 2, "d"}}},
        {"\t- tab", {{K::paragraph, 0, 0, "- tab"}}},
        {"-word\n+ plus\n1. one", {{K::paragraph, 0, 0, "-word + plus 1. one"}}},
        {"one\ntwo\n\nthree", {{K::paragraph, 0, 0, "one two"}, {K::blank, 0, 0, ""}, {K::paragraph, 0, 0, "three"}}},
        {"para\n- item\n  more",
         {{K::paragraph, 0, 0, "para"}, {K::bullet, 0, 0, "item"}, {K::paragraph, 0, 0, "more"}}},
        {"end\n", {{K::paragraph, 0, 0, "end"}, {K::blank, 0, 0, ""}}},
        {"", {{K::blank, 0, 0, ""}}},
        {"a\r\nb\r\n", {{K::paragraph, 0, 0, "a b"}, {K::blank, 0, 0, ""}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markdownBlocks(c.source), c.blocks) << c.source.toStdString();
}

TEST(Markdown, InlineIsEscapedFirst)
{
    EXPECT_EQ(inlineMarkdownHtml("<b>x</b> and **y**"), "&lt;b&gt;x&lt;/b&gt; and <b>y</b>");
    EXPECT_EQ(inlineMarkdownHtml("<img src=\"file:///etc/passwd\">"), "&lt;img src=&quot;file:///etc/passwd&quot;&gt;");
    EXPECT_EQ(inlineMarkdownHtml("use `a<b>`"), "use <code>a&lt;b&gt;</code>");
    EXPECT_EQ(inlineMarkdownHtml("[site](https://example.com)"), "<a href=\"https://example.com\">site</a>");
    EXPECT_EQ(inlineMarkdownHtml("[file](file:///etc)"), "file");
    EXPECT_EQ(inlineMarkdownHtml("**unclosed"), "**unclosed");
    EXPECT_EQ(inlineMarkdownHtml("*em* text"), "<i>em</i> text");
}

AssistantJson J(const std::string& text)
{
    return AssistantJson::parse(text);
}

TEST(ToolCards, HeadersAndSummaries)
{
    EXPECT_FALSE(toolCallHeader("apply_patch", J(R"({"operations":[]})")).badge);
    EXPECT_FALSE(toolCallHeader("apply_patch", J("{}")).badge);
    EXPECT_EQ(toolCallHeader("apply_patch", J(R"({"operations":[{"op":"add_keyframe"}]})")).badge, "add keyframe");
    EXPECT_EQ(toolCallHeader("apply_patch", J(R"({"operations":[{"x":1}]})")).badge, "1 change");
    EXPECT_EQ(
        toolCallHeader(
            "apply_patch",
            J(R"({"operations":[{"op":"add_keyframe"},{"op":"set_property"},{"op":"add_keyframe"},{"op":"set_property"},{"op":"add_keyframe"}]})"))
            .badge,
        QString("5 changes \u00b7 add keyframe \u00d73, edit layer \u00d72"));
    EXPECT_EQ(
        toolCallHeader("apply_patch",
                       J(R"({"operations":[{"op":"delete_layer"},{"op":"add_pulse"},{"op":"set_scene_property"}]})"))
            .badge,
        QString("3 changes \u00b7 add pulse, remove layer, edit scene"));
    EXPECT_EQ(toolCallHeader("apply_patch", J(R"({"operations":[{"op":"add_layer"},{}]})")).badge,
              QString("2 changes \u00b7 add layer"));
    EXPECT_EQ(toolCallHeader("fly", J("{}")).label, "fly");
    EXPECT_EQ(toolCallHeader("get_document", J("{}")).label, "Reading the scene");

    EXPECT_EQ(toolResultSummary("applied 3 operation(s)", false), "Applied 3 change(s)");
    EXPECT_EQ(toolResultSummary("{\n \"scene\": {}}", false), "Read the scene");
    EXPECT_EQ(toolResultSummary("", false), "");
    const std::string longError(100, 'x');
    const QString summary = toolResultSummary(longError + "\nsecond", true);
    EXPECT_EQ(summary, QString("Something went wrong: ") + QString(58, 'x') + QChar(0x2026));
}

TEST(ToolCards, ShortenedTakesTheFirstLine)
{
    // A carriage return before a line feed makes one character with it: no line ends there.
    const QString ellipsis(QChar(0x2026));
    const std::vector<std::pair<QString, QString>> cases{
        {"", ""},
        {"\n\n", ""},
        {"one\ntwo", "one"},
        {"\n\nthird", "third"},
        {"one\r\ntwo", "one\r\ntwo"},
        {"\r\nnext", "\r\nnext"},
        {"one\r\ntwo\nthree", "one\r\ntwo"},
        {"one\r\n\ntwo", "one\r\n"},
        {"one\rtwo", "one\rtwo"},
        {QString(80, 'a'), QString(80, 'a')},
        {QString(81, 'a'), QString(80, 'a') + ellipsis},
        // The pair counts once toward the 80 characters.
        {QString(78, 'a') + "\r\nb", QString(78, 'a') + "\r\nb"},
        {QString(79, 'a') + "\r\nbc", QString(79, 'a') + "\r\n" + ellipsis},
    };
    for (const auto& [text, first] : cases)
        EXPECT_EQ(shortened(text), first) << text.toStdString();
}

TEST(ToolCards, ALongSummaryEndsInAnEllipsisWithTheWholeAsHoverHelp)
{
    const AssistantBlock call = AssistantBlock::makeToolUse(
        "c", "apply_patch",
        J(R"({"operations":[{"op":"add_keyframe"},{"op":"set_property"},{"op":"add_pulse"},{"op":"add_layer"}]})"));
    const QString whole("4 changes \u00b7 add keyframe, add layer, add pulse, edit layer");
    const AssistantBlock failure = AssistantBlock::makeToolResult("c", std::string(50, 'x'), true);
    for (const auto& [block, name, full] :
         {std::tuple{call, "toolCardBadge", whole},
          std::tuple{failure, "toolCardSummary", toolResultSummary(failure.content, true)}}) {
        ToolCard card(block);
        card.resize(200, 40);
        card.show();
        QApplication::processEvents();
        const auto* label = card.findChild<ElidedLabel*>(name);
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->toolTip(), full);
        EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026))) << label->shownText().toStdString();
        EXPECT_TRUE(full.startsWith(label->shownText().chopped(1))) << label->shownText().toStdString();
        card.resize(1600, 40);
        QApplication::processEvents();
        EXPECT_EQ(label->shownText(), full);
        EXPECT_EQ(label->toolTip(), full);
    }
}

TEST(Transcript, CopiedText)
{
    std::vector<AssistantMessage> history{
        {AssistantMessage::Role::user, {AssistantBlock::makeText("Fade in")}},
        {AssistantMessage::Role::assistant,
         {AssistantBlock::makeText(""), AssistantBlock::makeToolUse("a", "get_document", J("{}")),
          AssistantBlock::makeToolUse("b", "apply_patch", J("{}"))}},
        {AssistantMessage::Role::user,
         {AssistantBlock::makeToolResult("a", std::string(1000, 'r'), false),
          AssistantBlock::makeToolResult("b", "bad", true)}},
        {AssistantMessage::Role::assistant, {AssistantBlock::makeText("Done")}}};
    const QStringList paragraphs = transcriptText(history).split("\n\n");
    ASSERT_EQ(paragraphs.size(), 6);
    EXPECT_EQ(paragraphs[0], "You: Fade in");
    EXPECT_EQ(paragraphs[1], "[Read the scene]");
    EXPECT_EQ(paragraphs[2], "[Applied 0 change(s)]");
    EXPECT_EQ(paragraphs[3], "[result] " + QString(400, 'r'));
    EXPECT_EQ(paragraphs[4], "[error] bad");
    EXPECT_EQ(paragraphs[5], "Assistant: Done");
}

struct PanelRig {
    MemoryPreferenceStore prefs;
    EditorState state{TweenDocument{}, prefs};
    QNetworkAccessManager network;
    test::FakeMessagesServer server;
    std::unique_ptr<AssistantSession> session;
    bool configured = true;
    std::unique_ptr<AssistantPanel> panel;

    PanelRig()
    {
        EXPECT_TRUE(server.listen());
        AssistantSession::Hooks hooks;
        hooks.editor = &state;
        hooks.undoStack = &state.undoStack();
        hooks.apiKey = [] { return std::string("test-key"); };
        hooks.model = [] { return std::string("m"); };
        session =
            std::make_unique<AssistantSession>(hooks, std::make_unique<AssistantClient>(network, server.endpoint()));
        panel = std::make_unique<AssistantPanel>(
            *session, [this] { return configured; }, [] { return false; });
        panel->resize(360, 600);
        panel->show();
    }
};

TEST(PanelWidget, SetupCardStartersAndComposer)
{
    PanelRig rig;
    rig.configured = false;
    rig.panel->refreshConfiguration();
    EXPECT_FALSE(rig.panel->setupCard()->isHidden());
    EXPECT_TRUE(rig.panel->starterPrompts()->isHidden());
    EXPECT_FALSE(rig.panel->composer()->isEnabled());
    EXPECT_FALSE(rig.panel->sendButton()->isEnabled());

    rig.configured = true; // enabled live
    rig.panel->refreshConfiguration();
    EXPECT_TRUE(rig.panel->setupCard()->isHidden());
    EXPECT_FALSE(rig.panel->starterPrompts()->isHidden());
    EXPECT_TRUE(rig.panel->copyButton()->isHidden());
    const auto buttons = rig.panel->starterPrompts()->findChildren<StarterPrompt*>();
    ASSERT_EQ(buttons.size(), 6);
    QTest::mouseClick(buttons[3], Qt::LeftButton);
    EXPECT_EQ(rig.panel->composer()->toPlainText(), "Stagger the layers' opacity animations 0.2s apart");
    EXPECT_EQ(rig.session->history().size(), 0u); // filled, not sent

    rig.panel->composer()->setPlainText("   ");
    EXPECT_FALSE(rig.panel->sendButton()->isEnabled());
}

TEST(PanelWidget, ATurnShowsThinkingThenMessages)
{
    PanelRig rig;
    test::ScriptedReply slow;
    slow.body = test::FakeMessagesServer::textReply("**Hi** there");
    slow.delayMs = 100;
    rig.server.setScript({slow});
    rig.panel->composer()->setFocus();
    rig.panel->composer()->setPlainText("Hello");
    QTest::keyClick(rig.panel->composer(), Qt::Key_Return);
    EXPECT_TRUE(rig.session->inFlight());
    EXPECT_FALSE(rig.panel->thinkingLabel()->isHidden());
    EXPECT_EQ(rig.panel->composer()->toPlainText(), "");
    for (int i = 0; i < 400 && rig.session->inFlight(); ++i)
        QTest::qWait(5);
    EXPECT_TRUE(rig.panel->thinkingLabel()->isHidden());
    EXPECT_EQ(rig.panel->messageWidgetCount(), 2);
    EXPECT_FALSE(rig.panel->copyButton()->isHidden());
    bool boldShown = false;
    for (QLabel* label : rig.panel->findChildren<QLabel*>())
        boldShown |= label->text().contains("<b>Hi</b>");
    EXPECT_TRUE(boldShown);
    QTest::mouseClick(rig.panel->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "You: Hello\n\nAssistant: **Hi** there");
    QTest::mouseClick(rig.panel->clearButton(), Qt::LeftButton);
    EXPECT_EQ(rig.panel->messageWidgetCount(), 0);
}

TEST(PanelWidget, ErrorsShowInRed)
{
    PanelRig rig;
    test::ScriptedReply busy;
    busy.status = 529;
    rig.server.setScript({busy});
    rig.session->setInput("Hi");
    rig.session->send();
    for (int i = 0; i < 400 && rig.session->inFlight(); ++i)
        QTest::qWait(5);
    EXPECT_FALSE(rig.panel->errorLabel()->isHidden());
    EXPECT_EQ(rig.panel->errorLabel()->text(), "Anthropic is having server trouble. Try again shortly.");
}

} // namespace
} // namespace knt

namespace knt {
namespace {

// Without a keyring a key typed for this run makes the assistant usable; the setup card no longer
// says a key cannot be kept.
TEST(PanelHost, WithoutKeyringAKeyHeldForThisRunConfiguresTheAssistant)
{
    Preferences prefs{std::make_unique<MemoryPreferenceStore>()};
    prefs.setValue(prefkeys::assistantEnabled, true);
    MemoryPreferenceStore editorPrefs;
    EditorState state{TweenDocument{}, editorPrefs};
    MemorySecretStore noKeyring(false);
    SessionSecretStore session(noKeyring);
    AssistantHost host(state, prefs, session);
    host.resize(360, 600);
    host.show();
    EXPECT_FALSE(host.isConfigured());
    EXPECT_FALSE(host.panel().setupCard()->isHidden());
    EXPECT_FALSE(host.panel().setupDetailText().contains("cannot be stored"));

    // The panel follows the key as it is written and removed, with nothing else changing.
    session.write(secrets::assistantAPIKey, "sk-ant-run-only");
    EXPECT_TRUE(host.isConfigured());
    EXPECT_TRUE(host.panel().setupCard()->isHidden());
    EXPECT_TRUE(host.panel().composer()->isEnabled());
    session.remove(secrets::assistantAPIKey);
    EXPECT_FALSE(host.panel().setupCard()->isHidden());
    session.write(secrets::assistantAPIKey, "sk-ant-run-only");
    EXPECT_TRUE(host.panel().setupCard()->isHidden());

    // A store that cannot hold a key at all still says so.
    AssistantHost bare(state, prefs, noKeyring);
    EXPECT_TRUE(bare.panel().setupDetailText().contains("cannot be stored"));
}

} // namespace
} // namespace knt
