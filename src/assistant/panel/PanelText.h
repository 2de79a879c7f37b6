#pragma once

// The texts the assistant panel shows: the model's light Markdown, tool-card titles and summaries,
// and the copied transcript. Pure functions.

#include "assistant/Conversation.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace knt {

struct MarkdownBlock {
    enum class Kind { heading, bullet, paragraph, blank };
    Kind kind = Kind::paragraph;
    int level = 0;  // heading 1…6
    int indent = 0; // bullet
    QString text;
    friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};

// Headings, bullets, paragraphs and blank lines of a text.
std::vector<MarkdownBlock> markdownBlocks(const QString& source);

// Rich text of one block's text: everything escaped first (model text is untrusted), then strong
// (**), emphasis (* or _), inline code (`) and links ([text](http…)) marked up; whitespace kept.
// An unbalanced marker leaves the text verbatim.
QString inlineMarkdownHtml(const QString& text);

// The first line of a text, cut to 80 characters and "…".
QString shortened(const QString& text);

struct ToolCallHeader {
    QString label;
    QString icon; // a freedesktop icon name
    std::optional<QString> badge;
};
// "Reading the scene", "Applying changes" with "5 changes · add keyframe ×3, edit layer ×2", or
// the tool's own name.
ToolCallHeader toolCallHeader(const std::string& name, const AssistantJson& input);
// "Applied 3 change(s)", "Read the scene", "Something went wrong: …", or the first line.
QString toolResultSummary(const std::string& content, bool isError);
// The input pretty printed with sorted keys; "<?>" when it cannot be written.
QString prettyInput(const AssistantJson& input);

// The conversation as plain text for the clipboard.
QString transcriptText(const std::vector<AssistantMessage>& history);

} // namespace knt
