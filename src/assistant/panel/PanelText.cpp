/*
 * Turns the assistant model's reply text and tool traffic into what the panel shows.
 * markdownBlocks splits text into line-level blocks, and inlineMarkdownHtml marks up each block's
 * text through the recursive inlineToHtml scanner. When a marker is unbalanced, inlineMarkdownHtml
 * falls back to escaped plain text. shortened gives the one-line, 80-grapheme form that
 * toolResultSummary uses. toolCallHeader and transcriptText both count the "operations" array of
 * an apply_patch input.
 */
#include "assistant/panel/PanelText.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <map>

namespace knt {

// Each line is classified on its own. Consecutive plain lines collect in pending and become one
// paragraph joined by single spaces, so "a\nb" gives "a b". Every empty or whitespace-only line
// adds its own blank block.
std::vector<MarkdownBlock> markdownBlocks(const QString& source)
{
    std::vector<MarkdownBlock> blocks;
    QStringList pending;
    // Emits the collected paragraph before any other block, so block order follows the source.
    auto flush = [&] {
        if (!pending.isEmpty()) {
            blocks.push_back({MarkdownBlock::Kind::paragraph, 0, 0, pending.join(QChar(' '))});
            pending.clear();
        }
    };
    static const QRegularExpression trailing(QStringLiteral("\\s+$"));
    const QStringList lines = source.split(QChar('\n'));
    for (QString line : lines) {
        line.remove(trailing);
        int start = 0, end = line.size();
        while (start < end && (line[start] == QChar(' ') || line[start] == QChar('\t')))
            ++start;
        while (end > start && (line[end - 1] == QChar(' ') || line[end - 1] == QChar('\t')))
            --end;
        const QString trimmed = line.mid(start, end - start);
        if (trimmed.isEmpty()) {
            flush();
            blocks.push_back({MarkdownBlock::Kind::blank, 0, 0, {}});
            continue;
        }
        int hashes = 0;
        while (hashes < trimmed.size() && trimmed[hashes] == QChar('#'))
            ++hashes;
        // One to six '#' followed by a space: "## Plan" gives level 2 "Plan", while "#Plan" or
        // "####### x" stays paragraph text. Headings may be indented because trimmed is tested.
        if (hashes >= 1 && hashes <= 6 && hashes < trimmed.size() && trimmed[hashes] == QChar(' ')) {
            flush();
            int t = hashes;
            while (t < trimmed.size() && trimmed[t] == QChar(' '))
                ++t;
            blocks.push_back({MarkdownBlock::Kind::heading, hashes, 0, trimmed.mid(t)});
            continue;
        }
        // Only leading spaces of the untrimmed line count. A leading tab stops the count, so such
        // a line fails the "- " test and becomes paragraph text.
        int spaces = 0;
        while (spaces < line.size() && line[spaces] == QChar(' '))
            ++spaces;
        const QString rest = line.mid(spaces);
        if (rest.startsWith(QStringLiteral("- ")) || rest.startsWith(QStringLiteral("* "))) {
            flush();
            // Two spaces per level: "    - item" gives indent 2, and three spaces give 1.
            blocks.push_back({MarkdownBlock::Kind::bullet, 0, spaces / 2, rest.mid(2)});
            continue;
        }
        pending << trimmed;
    }
    // A paragraph running to the end of the text has no blank line after it to flush it.
    flush();
    return blocks;
}

namespace {

// Finds the closing marker after `from`; -1 when there is none.
int closing(const QString& text, const QString& marker, int from)
{
    return text.indexOf(marker, from);
}

bool inlineToHtml(const QString& text, QString& out)
{
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == QChar('`')) {
            const int end = closing(text, QStringLiteral("`"), i + 1);
            if (end < 0)
                return false;
            // Code spans are escaped but not scanned again, so markers inside backticks stay
            // literal.
            out += QStringLiteral("<code>") + text.mid(i + 1, end - i - 1).toHtmlEscaped() + QStringLiteral("</code>");
            i = end + 1;
            continue;
        }
        // Tested before single markers so "**" is not read as two emphasis openers.
        if (text.mid(i, 2) == QStringLiteral("**") || text.mid(i, 2) == QStringLiteral("__")) {
            const QString marker = text.mid(i, 2);
            const int end = closing(text, marker, i + 2);
            if (end < 0)
                return false;
            QString inner;
            if (!inlineToHtml(text.mid(i + 2, end - i - 2), inner))
                return false;
            out += QStringLiteral("<b>") + inner + QStringLiteral("</b>");
            i = end + 2;
            continue;
        }
        // A single * or _ opens emphasis only when a non-space follows and the same character
        // closes it at least one character later. Otherwise the marker is emitted literally and
        // scanning goes on, so a lone "*" never fails the text.
        if ((c == QChar('*') || c == QChar('_')) && i + 1 < text.size() && !text[i + 1].isSpace()) {
            const int end = closing(text, QString(c), i + 1);
            if (end > i + 1) {
                QString inner;
                if (!inlineToHtml(text.mid(i + 1, end - i - 1), inner))
                    return false;
                out += QStringLiteral("<i>") + inner + QStringLiteral("</i>");
                i = end + 1;
                continue;
            }
        }
        if (c == QChar('[')) {
            static const QRegularExpression link(QStringLiteral("^\\[([^\\]]*)\\]\\(([^)\\s]+)\\)"));
            const auto m = link.match(text.mid(i));
            if (m.hasMatch()) {
                const QString url = m.captured(2);
                const QString label = m.captured(1).toHtmlEscaped();
                if (url.startsWith(QStringLiteral("http://")) || url.startsWith(QStringLiteral("https://")))
                    out += QStringLiteral("<a href=\"") + url.toHtmlEscaped() + QStringLiteral("\">") + label +
                        QStringLiteral("</a>");
                else
                    out += label; // only web links open
                i += m.capturedLength();
                continue;
            }
        }
        out += QString(c).toHtmlEscaped();
        ++i;
    }
    return true;
}

} // namespace

// Each pair of spaces becomes "&nbsp; ", left to right. Four spaces give "&nbsp; &nbsp; ", which
// keeps the run visible in rich text, and a single space is left as it is.
QString inlineMarkdownHtml(const QString& text)
{
    QString html;
    // Any unbalanced marker shows the whole text escaped, without markup.
    if (!inlineToHtml(text, html))
        html = text.toHtmlEscaped();
    // Whitespace kept: runs of spaces stay visible.
    html.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
    return html;
}

// Steps line by line until one is non-empty: "\n\nabc" gives "abc", and a text of only line feeds
// gives an empty string.
QString shortened(const QString& text)
{
    // The first non-empty line. A carriage return and line feed together are one character, not
    // a line feed, so they do not end a line.
    QString first;
    // start may equal text.size(), so a final empty line is still visited before the loop ends.
    for (qsizetype start = 0; start <= text.size() && first.isEmpty();) {
        qsizetype end = start;
        while (end < text.size() && !(text[end] == QChar('\n') && (end == 0 || text[end - 1] != QChar('\r'))))
            ++end;
        first = text.mid(start, end - start);
        start = end + 1;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, first);
    int count = 0, cut = -1;
    // count ends as the number of grapheme clusters, and cut is the position after the 80th. An
    // 85-grapheme line returns its first 80 plus the ellipsis, while one of exactly 80 returns
    // unchanged.
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == 80)
            cut = finder.position();
    }
    if (count <= 80)
        return first;
    return first.left(cut) + QChar(0x2026);
}

// For operations add_keyframe, add_keyframe, set_property the tally reads "add keyframe ×2, edit
// layer" and the badge "3 changes · add keyframe ×2, edit layer".
ToolCallHeader toolCallHeader(const std::string& name, const AssistantJson& input)
{
    if (name == "get_document")
        return {QStringLiteral("Reading the scene"), QStringLiteral("document-preview"), std::nullopt};
    if (name != "apply_patch")
        return {QString::fromStdString(name), QStringLiteral("configure"), std::nullopt};
    ToolCallHeader header{QStringLiteral("Applying changes"), QStringLiteral("tools-wizard"), std::nullopt};
    // A missing or non-array "operations" gives count 0 and no badge.
    const auto ops = input["operations"] ? input["operations"]->array() : std::nullopt;
    const std::size_t count = ops ? ops->size() : 0;
    std::map<std::string, int> tally; // ordered by the op strings
    if (ops) {
        for (const AssistantJson& op : *ops) {
            // Operations without a string "op" still count in count but are not tallied.
            if (const auto name = op["op"] ? op["op"]->string() : std::nullopt)
                ++tally[*name];
        }
    }
    static const std::map<std::string, QString> phrases{
        {"set_scene_property", "edit scene"}, {"set_property", "edit layer"},
        {"add_keyframe", "add keyframe"},     {"delete_keyframe", "remove keyframe"},
        {"add_pulse", "add pulse"},           {"delete_pulse", "remove pulse"},
        {"add_layer", "add layer"},           {"delete_layer", "remove layer"}};
    std::optional<QString> summary;
    if (!tally.empty()) {
        QStringList parts;
        for (const auto& [op, n] : tally) {
            const auto phrase = phrases.find(op);
            QString part = phrase != phrases.end() ? phrase->second : QString::fromStdString(op);
            if (n != 1)
                part += QStringLiteral(" \u00d7%1").arg(n);
            parts << part;
        }
        summary = parts.join(QStringLiteral(", "));
    }
    // A single operation shows its phrase alone, or "1 change" when it had no op name.
    if (count >= 2)
        header.badge =
            QStringLiteral("%1 changes").arg(count) + (summary ? QStringLiteral(" \u00b7 ") + *summary : QString());
    else if (count == 1)
        header.badge = summary.value_or(QStringLiteral("1 change"));
    return header;
}

// Only text starting with "applied " is reworded, and every "applied " and "operation(s)" in it is
// replaced. Text starting with '{' is taken as the scene document. Errors and all other text keep
// only their shortened first line.
QString toolResultSummary(const std::string& content, bool isError)
{
    const QString text = QString::fromStdString(content);
    if (isError)
        return shortened(QStringLiteral("Something went wrong: ") + text);
    if (text.startsWith(QStringLiteral("applied "))) {
        QString out = text;
        out.replace(QStringLiteral("applied "), QStringLiteral("Applied "));
        out.replace(QStringLiteral("operation(s)"), QStringLiteral("change(s)"));
        return out;
    }
    if (text.startsWith(QChar('{')))
        return QStringLiteral("Read the scene");
    return shortened(text);
}

QString prettyInput(const AssistantJson& input)
{
    try {
        return QString::fromStdString(dumpSorted(input.json(), 2));
    } catch (const std::exception&) {
        return QStringLiteral("<?>");
    }
}

// Roles other than user are labelled "Assistant", and empty text blocks are dropped. Tool results
// keep their first 400 characters, and entries are separated by blank lines.
QString transcriptText(const std::vector<AssistantMessage>& history)
{
    QStringList lines;
    for (const AssistantMessage& message : history) {
        const QString role =
            message.role == AssistantMessage::Role::user ? QStringLiteral("You") : QStringLiteral("Assistant");
        for (const AssistantBlock& block : message.content) {
            switch (block.kind) {
            case AssistantBlock::Kind::text:
                if (!block.text.empty())
                    lines << role + QStringLiteral(": ") + QString::fromStdString(block.text);
                break;
            case AssistantBlock::Kind::toolUse: {
                QString label;
                if (block.name == "get_document") {
                    label = QStringLiteral("Read the scene");
                } else if (block.name == "apply_patch") {
                    const auto ops = block.input["operations"] ? block.input["operations"]->array() : std::nullopt;
                    label = QStringLiteral("Applied %1 change(s)").arg(ops ? ops->size() : 0);
                } else {
                    label = QString::fromStdString(block.name);
                }
                lines << QStringLiteral("[") + label + QStringLiteral("]");
                break;
            }
            case AssistantBlock::Kind::toolResult:
                lines << (block.isError ? QStringLiteral("[error] ") : QStringLiteral("[result] ")) +
                        QString::fromStdString(block.content).left(400);
                break;
            }
        }
    }
    return lines.join(QStringLiteral("\n\n"));
}

} // namespace knt
