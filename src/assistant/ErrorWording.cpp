/*
 * Turns assistant failures into the short sentences the panel shows, and a prompt into the undo
 * name of its turn. friendlyError picks a wording for each error kind and hands HTTP and network
 * errors to their own helpers. friendlyHTTP reads the API's error document before falling back on
 * the status code. undoLabel flattens the prompt to one trimmed line and shortens it by grapheme
 * count.
 */
#include "assistant/ErrorWording.h"

#include "model/Json.h"

#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace knt {

std::string friendlyNetwork(const NetworkFailure& failure)
{
    // No class means the request was never written, so the raw description is shown as it is; the
    // class other gets a prefix instead.
    if (!failure.failureClass)
        return failure.description;
    switch (*failure.failureClass) {
    case NetworkFailure::Class::noNetwork:
        return "No internet connection.";
    case NetworkFailure::Class::timedOut:
        return "Anthropic took too long to respond. Try again, or simplify the request.";
    case NetworkFailure::Class::unreachable:
        return "Couldn't reach Anthropic's servers.";
    case NetworkFailure::Class::other:
        break;
    }
    return "Network problem: " + failure.description;
}

std::string friendlyError(const AssistantError& error)
{
    switch (error.kind) {
    case AssistantError::Kind::httpError:
        return friendlyHTTP(error.status, error.body);
    case AssistantError::Kind::transport:
        return friendlyNetwork(error.failure);
    case AssistantError::Kind::missingAPIKey:
        return "Add your Anthropic API key in Preferences \u2192 Assistant.";
    case AssistantError::Kind::invalidResponse:
        break;
    }
    return "Anthropic returned something unexpected. Try again.";
}

std::string friendlyError(const std::exception& error)
{
    return error.what();
}

// When the body is an error object with string "type" and "message", the type decides and the
// message is consulted only for invalid_request_error and the generic fallback. A body that is not
// JSON, or lacks those strings, leaves the decision to the status.
std::string friendlyHTTP(std::int64_t status, const std::string& body)
{
    static const std::string rejected = "Anthropic rejected the API key. Check Preferences \u2192 Assistant.";
    try {
        const Json doc = parseJson(body);
        if (doc.is_object()) {
            const auto err = doc.find("error");
            if (err != doc.end() && err->is_object()) {
                const auto type = err->find("type");
                const auto message = err->find("message");
                if (type != err->end() && type->is_string() && message != err->end() && message->is_string()) {
                    const std::string t = type->get<std::string>();
                    const std::string m = message->get<std::string>();
                    if (t == "authentication_error" || t == "permission_error")
                        return rejected;
                    if (t == "rate_limit_error")
                        return "Anthropic rate-limited the request. Wait a moment and try again.";
                    if (t == "overloaded_error")
                        return "Anthropic's servers are busy. Try again in a moment.";
                    if (t == "invalid_request_error") {
                        // The too-long check runs before the "model:" check, so a message that
                        // matches both is reported as too long.
                        if (m.find("prompt is too long") != std::string::npos ||
                            m.find("max_tokens") != std::string::npos)
                            return "The conversation got too long for the model. Start a new chat (trash icon) and "
                                   "retry.";
                        if (m.find("model:") != std::string::npos)
                            return "That model isn't available on your account. Pick another in Preferences.";
                        return "Request was malformed: " + m;
                    }
                    if (t == "not_found_error")
                        return "Anthropic couldn't find that model. Pick another in Preferences.";
                    return "Anthropic error (" + t + "): " + m;
                }
            }
        }
    } catch (const std::exception&) {
        // Not an error document: the status decides.
    }
    // For example, 503 with an HTML body gives the server-trouble sentence; 404 with plain text
    // gives "Anthropic returned an error (HTTP 404)."
    if (status == 401 || status == 403)
        return rejected;
    if (status == 429)
        return "Rate limited. Wait a moment and try again.";
    if (status >= 500)
        return "Anthropic is having server trouble. Try again shortly.";
    return "Anthropic returned an error (HTTP " + std::to_string(status) + ").";
}

std::string undoLabel(const std::string& prompt)
{
    QString text = QString::fromStdString(prompt);
    // Every kind of line break becomes a separator; runs collapse into one space.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Besides LF and CRLF, these cover vertical tab, form feed, lone CR, NEL and the Unicode line
    // and paragraph separators.
    for (QChar c : {QChar(0x0B), QChar(0x0C), QChar('\r'), QChar(0x85), QChar(0x2028), QChar(0x2029)})
        text.replace(c, QChar('\n'));
    QStringList pieces = text.split(QChar('\n'), Qt::SkipEmptyParts);
    text = pieces.join(QChar(' '));
    // Horizontal white space off both ends.
    int start = 0, end = text.size();
    // Covers tab and every Unicode space separator, such as a no-break space; line breaks are
    // already gone by this point.
    auto isSpace = [](QChar c) { return c == QChar('\t') || c.category() == QChar::Separator_Space; };
    while (start < end && isSpace(text[start]))
        ++start;
    while (end > start && isSpace(text[end - 1]))
        --end;
    text = text.mid(start, end - start);
    if (text.isEmpty())
        return "Assistant Edit";
    // Count user-perceived characters.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    int cut = -1;
    // Each boundary ends one user-perceived character, so "e" plus a combining accent counts as
    // one. The position after the 60th is kept as the cut. With 61 characters the label keeps 60
    // and adds "…"; with exactly 60 it is unchanged.
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == 60)
            cut = finder.position();
    }
    if (count > 60)
        text = text.left(cut) + QChar(0x2026);
    return "Assistant: " + text.toStdString();
}

} // namespace knt
