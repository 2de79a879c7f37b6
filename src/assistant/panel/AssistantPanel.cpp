/*
 * Builds the assistant panel's widgets and keeps them in step with an AssistantSession. The
 * constructor lays out a header, a scrolling transcript (setup card, starter prompts, message
 * list, thinking label, error label) and the composer, then connects the session's signals.
 * historyChanged appends widgets only for messages not yet shown, and updateState recomputes
 * visibility and enabled states from the session's history, in-flight flag, error and input
 * together with the cached configured flag. The composer text and the session input are synced in
 * both directions, each side comparing first so they do not echo each other.
 */
#include "assistant/panel/AssistantPanel.h"

#include "assistant/AssistantSession.h"
#include "assistant/panel/PanelText.h"
#include "widgets/ElidedLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace knt {

// The size 6 must match the header's declaration; the constructor makes one StarterPrompt per
// entry, in this order.
const char* const AssistantPanel::kStarterPrompts[6] = {
    "What's in this scene?",
    "Make every text layer's fill bright cyan",
    "Add a 1-second fade-in to all layers",
    "Stagger the layers' opacity animations 0.2s apart",
    "Add a pulse at the playhead to the topmost layer",
    "Trim the scene's duration to fit the last keyframe",
};

namespace {

// Returns a copy with its alpha set to a in 0..1; for example withAlpha(highlight, 0.18) gives an
// 18% tint.
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

// A rounded, filled background behind a widget's children.
class Bubble : public QWidget {
public:
    // The default outline is an invalid QColor, which paintEvent treats as no border.
    Bubble(QColor fill, double radius, QWidget* parent = nullptr, QColor outline = QColor())
        : QWidget(parent), m_fill(fill), m_outline(outline), m_radius(radius)
    { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so the thin outline stays inside the widget's rect instead of
        // being cut off at its edges.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_outline.isValid() ? QPen(m_outline, 0.5) : Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(r, m_radius, m_radius);
    }

private:
    QColor m_fill;
    QColor m_outline;
    double m_radius;
};

} // namespace

// A starter prompt: its text wrapped on a rounded card; a click puts it in the field.
StarterPrompt::StarterPrompt(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    auto* star = new QLabel(this);
    star->setPixmap(QIcon::fromTheme(QStringLiteral("tools-wizard")).pixmap(12, 12));
    layout->addWidget(star, 0, Qt::AlignTop);
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // A minimum width of 1 and the Ignored horizontal policy below let the card shrink with the
    // panel so the label wraps instead of widening the panel.
    label->setMinimumWidth(1);
    layout->addWidget(label, 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void StarterPrompt::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is the text color at 8% alpha, so it follows light and dark palettes.
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.08);
    p.setPen(QPen(outline, 0.5));
    p.setBrush(palette().color(QPalette::Button));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void StarterPrompt::mouseReleaseEvent(QMouseEvent* event)
{
    // Emits only if the release lands inside the card, so pressing and dragging off it cancels the
    // click.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

namespace {

// Builds a rich-text label whose links do not open by themselves: linkActivated opens only http
// and https URLs in the desktop handler, and any other scheme is ignored.
QLabel* richLabel(const QString& html, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString& link) {
        const QUrl url(link);
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            QDesktopServices::openUrl(url);
    });
    return label;
}

// Returns a copy with the point size multiplied, e.g. 10pt at 0.85 becomes 8.5pt, and the given
// weight.
QFont scaled(QFont f, double factor, QFont::Weight weight)
{
    f.setPointSizeF(f.pointSizeF() * factor);
    f.setWeight(weight);
    return f;
}

} // namespace

// Stacks one widget per block from markdownBlocks; the inline Markdown of headings, bullets and
// paragraphs becomes HTML through inlineMarkdownHtml and is shown in rich-text labels.
QWidget* makeMarkdownWidget(const QString& source, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const MarkdownBlock& block : markdownBlocks(source)) {
        switch (block.kind) {
        case MarkdownBlock::Kind::heading: {
            QLabel* label = richLabel(inlineMarkdownHtml(block.text), box);
            // Indexed by heading level, so level must be 0 to 6: level 1 is 1.25×, level 2 1.1×,
            // level 3 0.95×, and deeper levels stay at body size.
            const double factors[] = {1.0, 1.25, 1.1, 0.95, 1.0, 1.0, 1.0};
            label->setFont(scaled(label->font(), factors[block.level], QFont::DemiBold));
            label->setContentsMargins(0, block.level <= 2 ? 4 : 2, 0, 2);
            layout->addWidget(label);
            break;
        }
        case MarkdownBlock::Kind::bullet: {
            auto* row = new QWidget(box);
            auto* h = new QHBoxLayout(row);
            // Each indent step shifts the row 12px, e.g. indent 2 starts 24px in.
            h->setContentsMargins(block.indent * 12, 0, 0, 0);
            h->setSpacing(6);
            auto* dot = new QLabel(QStringLiteral("\u2022"), row);
            dot->setForegroundRole(QPalette::PlaceholderText);
            h->addWidget(dot, 0, Qt::AlignTop);
            h->addWidget(richLabel(inlineMarkdownHtml(block.text), row), 1);
            layout->addWidget(row);
            break;
        }
        case MarkdownBlock::Kind::paragraph:
            layout->addWidget(richLabel(inlineMarkdownHtml(block.text), box));
            break;
        case MarkdownBlock::Kind::blank: {
            auto* gap = new QWidget(box);
            // A blank block becomes a 2px spacer, added to the 4px layout spacing on each side of
            // it.
            gap->setFixedHeight(2);
            layout->addWidget(gap);
            break;
        }
        }
    }
    return box;
}

// ---- cards ----

ToolCard::ToolCard(const AssistantBlock& block, QWidget* parent) : QWidget(parent)
{
    // A block is treated as a call only when it is toolUse; every other kind is shown as a result.
    const bool isCall = block.kind == AssistantBlock::Kind::toolUse;
    // Calls use the button color at 60% alpha; results use a faint 6% red or green depending on
    // isError.
    QColor fill = isCall ? withAlpha(palette().color(QPalette::Button), 0.6)
                         : withAlpha(block.isError ? QColor(Qt::red) : QColor(Qt::green), 0.06);
    auto* bubble = new Bubble(fill, 6, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bubble);
    auto* layout = new QVBoxLayout(bubble);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(4);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_toggle = new QToolButton(bubble);
    m_toggle->setAutoRaise(true);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setCheckable(true);
    row->addWidget(m_toggle);
    auto* icon = new QLabel(bubble);
    QString detail;
    if (isCall) {
        const ToolCallHeader header = toolCallHeader(block.name, block.input);
        icon->setPixmap(QIcon::fromTheme(header.icon).pixmap(14, 14));
        // m_header gathers the label and any badge as plain text for headerText, apart from the
        // labels that may elide them on screen.
        m_header = header.label;
        auto* title = new QLabel(header.label, bubble);
        row->addWidget(icon);
        row->addWidget(title);
        if (header.badge) {
            // A long summary ends in "…" when the panel is narrow; the whole of it is the hover help.
            auto* badge = new ElidedLabel(*header.badge, bubble);
            badge->setObjectName(QStringLiteral("toolCardBadge"));
            badge->setFont(scaled(badge->font(), 0.85, QFont::Normal));
            badge->setForegroundRole(QPalette::PlaceholderText);
            row->addWidget(badge, 1);
            m_header += QStringLiteral(" ") + *header.badge;
        }
        detail = prettyInput(block.input);
    } else {
        icon->setPixmap(
            QIcon::fromTheme(block.isError ? QStringLiteral("dialog-warning") : QStringLiteral("dialog-ok-apply"))
                .pixmap(14, 14));
        m_header = toolResultSummary(block.content, block.isError);
        auto* summary = new ElidedLabel(m_header, bubble);
        summary->setObjectName(QStringLiteral("toolCardSummary"));
        summary->setFont(scaled(summary->font(), 0.9, QFont::Normal));
        summary->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(icon);
        row->addWidget(summary, 1);
        // An empty result shows "(empty)" so the expanded detail is never blank.
        detail = block.content.empty() ? QStringLiteral("(empty)") : QString::fromStdString(block.content);
    }
    row->addStretch();
    layout->addLayout(row);

    m_detail = new QLabel(detail, bubble);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The detail uses the system fixed-width font at 85% size and stays hidden until the toggle
    // expands it.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(mono.pointSizeF() * 0.85);
    m_detail->setFont(mono);
    m_detail->setContentsMargins(8, 8, 8, 8);
    m_detail->setAutoFillBackground(true);
    m_detail->setBackgroundRole(QPalette::Base);
    m_detail->hide();
    layout->addWidget(m_detail);
    // setExpanded sets the toggle's checked state again, but since it already matches, setChecked
    // does not emit toggled once more, so there is no loop.
    connect(m_toggle, &QToolButton::toggled, this, &ToolCard::setExpanded);
}

bool ToolCard::isExpanded() const
{
    // isHidden reflects the explicit hide, not whether an ancestor is shown, so this holds even
    // before the card is on screen.
    return !m_detail->isHidden();
}

void ToolCard::setExpanded(bool expanded)
{
    // Also callable directly; setting the toggle keeps its arrow and checked state in step with
    // the detail.
    m_toggle->setChecked(expanded);
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_detail->setVisible(expanded);
}

QString ToolCard::headerText() const
{
    return m_header;
}

QString ToolCard::detailText() const
{
    return m_detail->text();
}

// ---- panel ----

AssistantPanel::AssistantPanel(AssistantSession& session, std::function<bool()> configured,
                               std::function<bool()> keyringMissing, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_configured(std::move(configured))
    , m_keyringMissing(std::move(keyringMissing))
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    auto* star = new QLabel(this);
    star->setPixmap(QIcon::fromTheme(QStringLiteral("tools-wizard")).pixmap(16, 16));
    auto* title = new QLabel(QStringLiteral("Assistant"), this);
    title->setFont(scaled(title->font(), 1.0, QFont::DemiBold));
    m_copy = new QToolButton(this);
    m_copy->setAutoRaise(true);
    m_copy->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    m_copy->setToolTip(QStringLiteral("Copy transcript"));
    m_copy->setAccessibleName(QStringLiteral("Copy transcript"));
    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete")));
    m_clear->setToolTip(QStringLiteral("Clear conversation"));
    m_clear->setAccessibleName(QStringLiteral("Clear conversation"));
    header->addWidget(star);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(m_copy);
    header->addWidget(m_clear);
    root->addLayout(header);
    auto line = [this] {
        auto* f = new QFrame(this);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Plain);
        f->setForegroundRole(QPalette::Mid);
        return f;
    };
    root->addWidget(line());

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent until setWidget below hands it to the scroll area; the Ignored horizontal
    // policy makes it follow the viewport width, which together with the disabled horizontal
    // scroll bar makes long text wrap.
    auto* content = new QWidget;
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 8, 0, 8);
    m_content->setSpacing(10);

    // Setup card.
    auto* cardRow = new QWidget(content);
    auto* cardRowLayout = new QVBoxLayout(cardRow);
    cardRowLayout->setContentsMargins(12, 0, 12, 0);
    auto* card = new Bubble(palette().color(QPalette::Button), 6, cardRow);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->setSpacing(6);
    auto* cardTitle = new QLabel(QStringLiteral("Set up the assistant"), card);
    cardTitle->setFont(scaled(cardTitle->font(), 0.95, QFont::DemiBold));
    m_setupDetail = new QLabel(card);
    m_setupDetail->setWordWrap(true);
    m_setupDetail->setForegroundRole(QPalette::PlaceholderText);
    cardLayout->addWidget(cardTitle);
    cardLayout->addWidget(m_setupDetail);
    cardRowLayout->addWidget(card);
    m_setupCard = cardRow;
    m_content->addWidget(m_setupCard);

    // Starter prompts.
    m_starters = new QWidget(content);
    auto* starters = new QVBoxLayout(m_starters);
    starters->setContentsMargins(12, 12, 12, 12);
    starters->setSpacing(10);
    auto* tryLabel = new QLabel(QStringLiteral("Try asking\u2026"), m_starters);
    tryLabel->setFont(scaled(tryLabel->font(), 0.85, QFont::DemiBold));
    tryLabel->setForegroundRole(QPalette::PlaceholderText);
    starters->addWidget(tryLabel);
    // The lambda captures a pointer into the static array, which outlives every button.
    for (const char* prompt : kStarterPrompts) {
        auto* button = new StarterPrompt(QString::fromUtf8(prompt), m_starters);
        connect(button, &StarterPrompt::clicked, this, [this, prompt] {
            // Sets the session's input rather than the composer; the inputChanged handler then
            // copies it into the composer.
            m_session.setInput(QString::fromUtf8(prompt));
            m_composer->setFocus();
        });
        starters->addWidget(button);
    }
    m_content->addWidget(m_starters);

    auto* messages = new QWidget(content);
    m_messages = new QVBoxLayout(messages);
    m_messages->setContentsMargins(0, 0, 0, 0);
    m_messages->setSpacing(10);
    m_content->addWidget(messages);

    m_thinking = new QLabel(QStringLiteral("Thinking\u2026"), content);
    m_thinking->setContentsMargins(12, 0, 12, 0);
    m_thinking->setFont(scaled(m_thinking->font(), 0.85, QFont::Normal));
    m_thinking->setForegroundRole(QPalette::PlaceholderText);
    m_content->addWidget(m_thinking);
    m_error = new QLabel(content);
    m_error->setContentsMargins(12, 0, 12, 0);
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setFont(scaled(m_error->font(), 0.85, QFont::Normal));
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x2A));
    m_error->setPalette(red);
    m_content->addWidget(m_error);
    // The stretch keeps the content top-aligned when the transcript is shorter than the view.
    m_content->addStretch();
    m_scroll->setWidget(content);
    root->addWidget(m_scroll, 1);
    root->addWidget(line());

    auto* composerRow = new QHBoxLayout;
    composerRow->setContentsMargins(10, 10, 10, 10);
    composerRow->setSpacing(8);
    m_composer = new QPlainTextEdit(this);
    m_composer->setPlaceholderText(QStringLiteral("Ask the assistant\u2026"));
    // Tab moves focus instead of inserting a tab; Return is handled in eventFilter.
    m_composer->setTabChangesFocus(true);
    m_composer->installEventFilter(this);
    m_send = new QPushButton(this);
    m_send->setIcon(QIcon::fromTheme(QStringLiteral("document-send")));
    m_send->setToolTip(QStringLiteral("Send"));
    m_send->setDefault(true);
    composerRow->addWidget(m_composer, 1, Qt::AlignBottom);
    composerRow->addWidget(m_send, 0, Qt::AlignBottom);
    root->addLayout(composerRow);
    // Sized once before any text so the composer starts one line high.
    fitComposer();

    // The comparison stops a round trip: setInput emits inputChanged, whose handler finds equal
    // text and leaves the composer and its cursor alone.
    connect(m_composer, &QPlainTextEdit::textChanged, this, [this] {
        if (m_composer->toPlainText() != m_session.input())
            m_session.setInput(m_composer->toPlainText());
        fitComposer();
        updateState();
    });
    connect(&m_session, &AssistantSession::inputChanged, this, [this] {
        // Replaced only when different, since setPlainText moves the cursor and emits textChanged
        // again; the cursor then goes to the end so typing continues after the text.
        if (m_composer->toPlainText() != m_session.input()) {
            m_composer->setPlainText(m_session.input());
            m_composer->moveCursor(QTextCursor::End);
        }
        updateState();
    });
    connect(m_send, &QPushButton::clicked, this, [this] {
        // One button serves both actions: during a turn it stops it, otherwise it sends.
        if (m_session.inFlight())
            m_session.stop();
        else
            m_session.send();
    });
    connect(m_copy, &QToolButton::clicked, this, [this] {
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(transcriptText(m_session.history()));
    });
    connect(m_clear, &QToolButton::clicked, this, [this] { m_session.clear(); });
    connect(&m_session, &AssistantSession::historyChanged, this, &AssistantPanel::historyChanged);
    connect(&m_session, &AssistantSession::inFlightChanged, this, &AssistantPanel::updateState);
    connect(&m_session, &AssistantSession::lastErrorChanged, this, &AssistantPanel::updateState);

    // Both run once so the first state matches the session, which may already hold a conversation.
    refreshConfiguration();
    historyChanged();
}

void AssistantPanel::refreshConfiguration()
{
    // A missing callback counts as not configured and as a keyring being present.
    m_isConfigured = m_configured && m_configured();
    const bool noKeyring = m_keyringMissing && m_keyringMissing();
    m_setupDetail->setText(noKeyring ? QStringLiteral("No desktop keyring is available; the key cannot be stored.")
                                     : QStringLiteral("Open Preferences \u2192 Assistant, enable it, and paste your "
                                                      "Anthropic API key."));
    updateState();
}

QString AssistantPanel::setupDetailText() const
{
    return m_setupDetail->text();
}

int AssistantPanel::messageWidgetCount() const
{
    return m_messages->count();
}

void AssistantPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asked again on each show, so a change made while the panel was hidden appears the moment it
    // is shown.
    refreshConfiguration();
}

bool AssistantPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_composer && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return or Enter without Shift sends, while Shift+Return falls through and inserts a
        // newline; the key is consumed even when not configured, so it adds no line break then.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            if (m_isConfigured)
                m_session.send();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AssistantPanel::fitComposer()
{
    const QFontMetrics fm(m_composer->font());
    // For a QPlainTextEdit the document height counts lines, not pixels, and is clamped to 1..5.
    // With lineSpacing 16 and a margin of 4, three lines give 3×16 + 8 + 4 = 60px; eight lines
    // still give five lines' height and scroll inside.
    const int lines = std::clamp(static_cast<int>(m_composer->document()->size().height()), 1, 5);
    m_composer->setFixedHeight(lines * fm.lineSpacing() +
                               2 * static_cast<int>(m_composer->document()->documentMargin()) + 4);
}

QWidget* AssistantPanel::makeBlockWidget(const AssistantBlock& block, bool fromUser)
{
    // Every non-text block becomes a ToolCard; an empty text block yields nullptr, which
    // makeMessageWidget skips.
    if (block.kind != AssistantBlock::Kind::text)
        return new ToolCard(block);
    if (block.text.empty())
        return nullptr;
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    const QColor fill =
        fromUser ? withAlpha(palette().color(QPalette::Highlight), 0.18) : palette().color(QPalette::Button);
    auto* bubble = new Bubble(fill, 8, row);
    auto* inner = new QVBoxLayout(bubble);
    inner->setContentsMargins(10, 6, 10, 6);
    inner->addWidget(makeMarkdownWidget(QString::fromStdString(block.text), bubble));
    // A 32px spacer on the far side offsets the bubble: user messages sit to the right, others to
    // the left.
    if (fromUser)
        h->addSpacing(32);
    h->addWidget(bubble, 1);
    if (!fromUser)
        h->addSpacing(32);
    return row;
}

QWidget* AssistantPanel::makeMessageWidget(int index)
{
    // index must be below the history size; historyChanged passes only such indices.
    const AssistantMessage& message = m_session.history()[static_cast<std::size_t>(index)];
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(4);
    for (const AssistantBlock& block : message.content) {
        if (QWidget* w = makeBlockWidget(block, message.role == AssistantMessage::Role::user))
            layout->addWidget(w);
    }
    return box;
}

void AssistantPanel::historyChanged()
{
    const int count = static_cast<int>(m_session.history().size());
    // A history shorter than the number of widgets shown is taken as cleared and everything is
    // rebuilt. Otherwise existing widgets are kept and only entries from m_shownMessages on are
    // added; e.g. with 3 shown and 5 in the history, widgets for entries 3 and 4 are appended.
    if (count < m_shownMessages) {
        // Cleared: start over.
        while (QLayoutItem* item = m_messages->takeAt(0)) {
            // Deleting the widget detaches it from its parent; the layout item is deleted
            // separately because takeAt hands it over.
            delete item->widget();
            delete item;
        }
        m_shownMessages = 0;
    }
    for (; m_shownMessages < count; ++m_shownMessages)
        m_messages->addWidget(makeMessageWidget(m_shownMessages));
    updateState();
    if (count > 0)
        scrollToEnd();
}

void AssistantPanel::scrollToEnd()
{
    // Deferred to the event loop so the new widgets are laid out first and the scroll bar's
    // maximum already includes them.
    QTimer::singleShot(0, this,
                       [this] { m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum()); });
}

void AssistantPanel::updateState()
{
    // Recomputes every dependent widget from scratch, so it can run from any signal in any order.
    const bool empty = m_session.history().empty();
    const bool busy = m_session.inFlight();
    // Unconfigured shows the setup card and hides the starters; the starters appear only while a
    // configured conversation is empty.
    m_setupCard->setVisible(!m_isConfigured);
    m_starters->setVisible(m_isConfigured && empty);
    m_copy->setVisible(!empty);
    m_clear->setVisible(!empty);
    m_thinking->setVisible(busy);
    m_error->setVisible(m_session.lastError().has_value());
    m_error->setText(m_session.lastError() ? QString::fromStdString(*m_session.lastError()) : QString());
    // The composer is locked during a turn and until the assistant is configured.
    m_composer->setEnabled(!busy && m_isConfigured);
    // During a turn the send button stops it.
    m_send->setIcon(QIcon::fromTheme(busy ? QStringLiteral("process-stop") : QStringLiteral("document-send")));
    m_send->setToolTip(busy ? QStringLiteral("Stop") : QStringLiteral("Send"));
    const bool hasText = !m_session.input().trimmed().isEmpty();
    // While busy, Send stays enabled even with an empty field so it can stop the turn; otherwise
    // it needs non-blank text, so input of only spaces leaves it disabled.
    m_send->setEnabled(m_isConfigured && (busy || hasText));
}

} // namespace knt
