// Saving a document of many layers, stage by stage: coding the file (with and without measuring
// it for the size check), coding it straight into a save file (the pieces written at their
// offsets as they are coded), committing that file (its sync to disk), and the whole save of the
// document controller (a bare window, so the editor's views are not in the figure).
//
//   knt_save_bench [sizes…]      default 2000 20000; each stage the best of three runs
//
// Goal: the 20,000-layer save well under 300 ms, and each stage at most 10 × its cost at 2,000.

#include "BenchSupport.h"
#include "LargeDocument.h"
#include "SilentPrompts.h"

#include "app/DocumentController.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "model/Document.h"
#include "model/DocumentFile.h"

#include <QApplication>
#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

using namespace knt;

namespace {

double best(int runs, const std::function<void()>& step)
{
    double ms = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        step();
        ms = std::min(ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return ms;
}

const std::vector<std::string> kStages{"encode", "encode+size", "to file", "commit", "save"};

std::map<std::string, double> measure(DocumentController& controller, const QString& folder, int layers)
{
    std::map<std::string, double> ms;
    const QString path = QDir(folder).filePath(QStringLiteral("save-%1.knt").arg(layers));
    {
        const std::vector<std::uint8_t> bytes = makeLargeDocument(layers).encodedData();
        std::ofstream file(path.toStdString(), std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    DocumentHandle* handle = controller.openDocument(path);
    if (!handle) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(path));
        std::exit(1);
    }
    const TweenDocument& document = handle->document();
    ms["encode"] = best(3, [&] { (void)encodeDocumentFilePieces(document); });
    ms["encode+size"] = best(3, [&] {
        DocumentFileSize size;
        (void)encodeDocumentFilePieces(document, &size);
    });
    const QString copy = QDir(folder).filePath(QStringLiteral("copy-%1.knt").arg(layers));
    double write = 1e300, commit = 1e300;
    for (int i = 0; i < 3; ++i) {
        QSaveFile file(copy);
        const auto t0 = std::chrono::steady_clock::now();
        if (!file.open(QIODevice::WriteOnly))
            std::exit(1);
        const int handle = file.handle();
        encodeDocumentFileTo(document, [&](std::uint64_t offset, std::string_view piece) {
            if (::pwrite(handle, piece.data(), piece.size(), off_t(offset)) != ssize_t(piece.size()))
                std::exit(1);
        });
        const auto t1 = std::chrono::steady_clock::now();
        if (!file.commit())
            std::exit(1);
        const auto t2 = std::chrono::steady_clock::now();
        write = std::min(write, std::chrono::duration<double, std::milli>(t1 - t0).count());
        commit = std::min(commit, std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    ms["to file"] = write;
    ms["commit"] = commit;
    ms["save"] = best(3, [&] {
        if (!controller.saveTo(*handle, path))
            std::exit(1);
    });
    controller.close(*handle);
    QFile::remove(path);
    QFile::remove(copy);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenPlatform();
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {2000, 20000};
    QTemporaryDir folder;
    Preferences prefs(std::make_unique<MemoryPreferenceStore>());
    bench::SilentPrompts prompts;
    DocumentController controller(prefs, prompts);
    controller.setWindowFactory([](DocumentHandle&) { return new QWidget; });
    std::map<int, std::map<std::string, double>> all;
    std::printf("%8s", "layers");
    for (const std::string& stage : kStages)
        std::printf(" %12s", stage.c_str());
    std::printf("   (ms, best of 3)\n");
    for (int n : sizes) {
        all[n] = measure(controller, folder.path(), n);
        std::printf("%8d", n);
        for (const std::string& stage : kStages)
            std::printf(" %12.1f", all[n][stage]);
        std::printf("\n");
    }
    if (sizes.size() >= 2) {
        std::printf("%8s", "ratio");
        for (const std::string& stage : kStages)
            std::printf(" %12.1f", all[sizes.back()][stage] / all[sizes.front()][stage]);
        std::printf("\n");
    }
    return 0;
}
