/*
 * Serves the two tool definitions and the system prompt from compiled-in Qt resources under
 * ":/assistant/". Each accessor keeps its value in a function-local static, so the file behind it
 * is read on the first call and the same object is returned afterwards. The resource block is
 * registered once, just before the first file is read, and a missing file surfaces as a
 * std::runtime_error naming it.
 */
#include "assistant/ToolCatalog.h"

#include <QFile>

#include <stdexcept>

// Kept at global scope because Q_INIT_RESOURCE must not be expanded inside a namespace.
static void initAssistantTexts()
{
    Q_INIT_RESOURCE(assistant_texts);
}

namespace knt {

namespace {

std::string readText(const char* name)
{
    // The comma expression runs the registration once, the first time any text is read, before the
    // file is opened.
    static const bool ready = (initAssistantTexts(), true);
    (void)ready;
    QFile file(QStringLiteral(":/assistant/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing assistant text ") + name);
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

namespace AssistantToolCatalog {

const AssistantTool& getDocument()
{
    static const AssistantTool tool{"get_document", readText("get_document.txt"),
                                    AssistantJson(Json{{"type", "object"}, {"properties", Json::object()}})};
    return tool;
}

const AssistantTool& applyPatch()
{
    static const AssistantTool tool{
        "apply_patch", readText("apply_patch.txt"),
        AssistantJson(Json{{"type", "object"},
                           {"properties", {{"operations", {{"type", "array"}, {"items", {{"type", "object"}}}}}}},
                           {"required", Json::array({"operations"})}})};
    return tool;
}

const std::vector<AssistantTool>& all()
{
    // Copies the two tools in this order. If either one throws while its static is being built,
    // the static stays unset and a later call tries to build it again.
    static const std::vector<AssistantTool> tools{getDocument(), applyPatch()};
    return tools;
}

} // namespace AssistantToolCatalog

namespace AssistantSchema {

const std::string& documentReference()
{
    static const std::string text = readText("document_reference.txt");
    return text;
}

const std::string& systemPrompt()
{
    // The opening text and the reference are joined with nothing between them.
    static const std::string text = readText("prompt_opening.txt") + documentReference();
    return text;
}

} // namespace AssistantSchema
} // namespace knt
