#include "export/headless/HeadlessExport.h"

#include "export/gpu/ExporterGPU.h"
#include "model/Document.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace knt {

namespace {

std::vector<std::uint8_t> readWholeFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (QFileInfo(file.fileName()).isDir() || !file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Couldn't open \"" + path + "\": "
                                 + (QFileInfo(file.fileName()).isDir() ? std::string("it is a folder")
                                                                        : file.errorString().toStdString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("Couldn't read \"" + path + "\": " + file.errorString().toStdString());
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

std::string formatSeconds(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2fs", seconds);
    return text;
}

} // namespace

int runHeadlessExport(const std::string& inPath, const std::string& outPath, std::ostream& out, std::ostream& diagnostics)
{
    auto fail = [&](const std::string& description) {
        out << "[headless] export failed: " << description << std::endl;
        return 1;
    };

    DecodedDocument decoded;
    try {
        decoded = TweenDocument::decode(readWholeFile(inPath));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    const std::vector<TweenScene>& scenes = decoded.document.scenes;
    out << "[headless] loaded " << scenes.size() << " scene(s) from " << inPath << std::endl;
    for (const DecodeIssue& issue : decoded.report.issues)
        diagnostics << "[headless] skipped " << issue.path << ": " << issue.reason << std::endl;

    // The movie is moved into place at the end: aimed at the document itself, it would replace it.
    const QFileInfo input(QString::fromStdString(inPath)), output(QString::fromStdString(outPath));
    if (output.exists() && input.canonicalFilePath() == output.canonicalFilePath())
        return fail("The output file is the document itself; choose another output path.");
    if (output.isDir())
        return fail("The output path \"" + outPath + "\" is a folder; give a movie file's path.");

    const auto started = std::chrono::steady_clock::now();
    try {
        exporter::ExportOptions options;
        options.startTime = 0;
        options.motionBlurSamples = 1;
        options.outputScale = 1.0;
        if (scenes.size() == 1)
            gpu::ExporterGPU::exportMP4(scenes.front(), outPath, options);
        else
            gpu::ExporterGPU::exportMP4(scenes, outPath, options);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out << "[headless] wrote " << outPath << " in " << formatSeconds(elapsed) << std::endl;
    return 0;
}

} // namespace knt
