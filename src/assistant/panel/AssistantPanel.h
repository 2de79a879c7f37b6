#pragma once

// The assistant tab of the editor window's right-hand panel: header with copy and clear, the
// transcript (setup card or starter prompts, messages, tool cards, "Thinking…", the last error),
// and the composer. Message widgets are appended as the conversation grows, never rebuilt.

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace knt {

class AssistantSession;
struct AssistantBlock;

class AssistantPanel : public QWidget {
    Q_OBJECT
public:
    static const char* const kStarterPrompts[6];

    // `configured` answers whether the assistant is enabled and has a key; `keyringMissing`
    // whether there is no desktop keyring to keep one. Both are asked again on every change of
    // the preferences and whenever the panel is shown.
    AssistantPanel(AssistantSession& session, std::function<bool()> configured, std::function<bool()> keyringMissing,
                   QWidget* parent = nullptr);

    // Asks `configured` again and updates the card and the composer.
    void refreshConfiguration();

    QPlainTextEdit* composer() const { return m_composer; }
    QPushButton* sendButton() const { return m_send; }
    QWidget* setupCard() const { return m_setupCard; }
    QString setupDetailText() const;
    QWidget* starterPrompts() const { return m_starters; }
    QLabel* thinkingLabel() const { return m_thinking; }
    QLabel* errorLabel() const { return m_error; }
    QToolButton* copyButton() const { return m_copy; }
    QToolButton* clearButton() const { return m_clear; }
    // Message widgets shown (one per entry of the history).
    int messageWidgetCount() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void historyChanged();
    void updateState();
    QWidget* makeMessageWidget(int index);
    QWidget* makeBlockWidget(const AssistantBlock& block, bool fromUser);
    void fitComposer();
    void scrollToEnd();

    AssistantSession& m_session;
    std::function<bool()> m_configured;
    std::function<bool()> m_keyringMissing;
    bool m_isConfigured = false;
    QToolButton* m_copy = nullptr;
    QToolButton* m_clear = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_content = nullptr;
    QWidget* m_setupCard = nullptr;
    QLabel* m_setupDetail = nullptr;
    QWidget* m_starters = nullptr;
    QVBoxLayout* m_messages = nullptr;
    QLabel* m_thinking = nullptr;
    QLabel* m_error = nullptr;
    QPlainTextEdit* m_composer = nullptr;
    QPushButton* m_send = nullptr;
    int m_shownMessages = 0;
};

// One of the starter prompts the empty conversation offers.
class StarterPrompt : public QWidget {
    Q_OBJECT
public:
    StarterPrompt(const QString& text, QWidget* parent = nullptr);
    QString text() const { return m_text; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text;
};

// A collapsible card of one tool call or one tool result.
class ToolCard : public QWidget {
    Q_OBJECT
public:
    ToolCard(const AssistantBlock& block, QWidget* parent = nullptr);
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QString headerText() const;
    QString detailText() const;

private:
    QToolButton* m_toggle = nullptr;
    QLabel* m_detail = nullptr;
    QString m_header;
};

// A text of light Markdown as widgets: headings, bullets, paragraphs.
QWidget* makeMarkdownWidget(const QString& source, QWidget* parent = nullptr);

} // namespace knt
