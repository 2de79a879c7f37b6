// knt-assistant-tool: runs the assistant's tools on a document file, without a window or a model.
//   knt-assistant-tool get_document doc.knt
//   knt-assistant-tool apply_patch doc.knt ops.json out.knt
// ops.json holds the apply_patch input ({"operations": [...]}) or the bare array. The patched
// document is written only when the whole batch applies.

#include "assistant/PatchEngine.h"
#include "assistant/ToolExecutor.h"
#include "model/Document.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

// Reads the whole file; ok reports whether the file opened, and the returned bytes are empty when
// it did not.
QByteArray readAll(const QString& path, bool& ok)
{
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    return ok ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // get_document needs at least DOC, and apply_patch needs exactly DOC, OPS and OUT; any other
    // tool name passes this check and is refused with 2 only after DOC has been read and decoded.
    if (args.size() < 3 || (args[1] == "apply_patch" && args.size() != 5)) {
        std::fprintf(stderr, "usage: knt-assistant-tool get_document DOC | apply_patch DOC OPS.json OUT\n");
        return 2;
    }
    bool ok = false;
    const QByteArray bytes = readAll(args[2], ok);
    if (!ok) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[2]));
        return 1;
    }
    knt::DecodedDocument decoded;
    // A decode failure prints the path with the exception's message and exits with 1.
    try {
        decoded =
            knt::TweenDocument::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[2]), e.what());
        return 1;
    }
    knt::TweenDocument document = decoded.document;

    knt::AssistantToolContext ctx;
    // Returns the active scene inside an envelope with its index and the scene count; an
    // out-of-range index, including a negative one that wraps to a huge size_t, yields a null
    // scene.
    ctx.readActiveSceneJSON = [&] {
        const auto index = static_cast<std::size_t>(document.activeSceneIndex);
        knt::Json envelope{{"active_scene_index", document.activeSceneIndex},
                           {"total_scenes", document.scenes.size()},
                           {"scene", index < document.scenes.size() ? document.scenes[index].toJson() : knt::Json()}};
        return envelope.dump();
    };
    // Patches a copy and moves it back only if applyPatchOperations returns; a throw leaves
    // document as it was, and the count the call returned is passed on.
    ctx.applyPatch = [&](const std::vector<knt::PatchOperation>& ops) {
        knt::TweenDocument working = document;
        const int n = knt::applyPatchOperations(ops, working);
        document = std::move(working);
        return n;
    };
    const knt::AssistantToolExecutor executor(ctx);
    if (args[1] == "get_document") {
        const auto result = executor.execute("get_document", knt::AssistantJson());
        std::printf("%s\n", result.content.c_str());
        return result.isError ? 1 : 0;
    }
    if (args[1] != "apply_patch") {
        std::fprintf(stderr, "unknown tool: %s\n", qPrintable(args[1]));
        return 2;
    }
    const QByteArray opsText = readAll(args[3], ok);
    if (!ok) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[3]));
        return 1;
    }
    knt::AssistantJson input;
    try {
        input = knt::AssistantJson::parse(opsText.toStdString());
        // A bare array such as [op1, op2] is wrapped as {"operations": [op1, op2]}.
        if (input.kind() == knt::AssistantJson::Kind::array)
            input = knt::AssistantJson(knt::Json{{"operations", input.json()}});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[3]), e.what());
        return 1;
    }
    // The tool's text is printed either way; an error exits with 1 before OUT is touched.
    const auto result = executor.execute("apply_patch", input);
    std::printf("%s\n", result.content.c_str());
    if (result.isError)
        return 1;
    // QSaveFile writes to a temporary file and replaces OUT only on commit, so a failed open, a
    // short write or a failed commit leaves OUT untouched and exits with 1.
    QSaveFile out(args[4]);
    const auto data = document.encodedData();
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size())) !=
            static_cast<qint64>(data.size()) ||
        !out.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[4]));
        return 1;
    }
    return 0;
}
