#include "export/headless/HeadlessExport.h"

#include "export/gpu/ExporterGPU.h"
#include "model/Document.h"
#include "model/DocumentFile.h"
#include "model/MappedFile.h"
#include "render/media/FfmpegOpen.h"
#include "render/media/FileBookmark.h"
#include "render/media/VideoDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace knt {

namespace {

// Only a regular file of bounded size is read: a FIFO or a device would be read forever.
void checkDocumentPath(const std::string& path)
{
    struct stat st { };
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw std::runtime_error("Couldn't open \"" + path + "\": it is a folder");
        if (!S_ISREG(st.st_mode))
            throw std::runtime_error("Couldn't open \"" + path + "\": it is not a regular file");
        if (std::uint64_t(st.st_size) > kMaxDocumentFileBytes)
            throw std::runtime_error("Couldn't open \"" + path + "\": the file is too large to be a document");
    }
}

std::vector<std::uint8_t> readWholeFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Couldn't open \"" + path + "\": " + file.errorString().toStdString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("Couldn't read \"" + path + "\": " + file.errorString().toStdString());
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

// Why the video file of a layer cannot be read, or empty when it can: the file is opened and its
// first frame decoded, so an empty, cut-short or foreign file is found here, not by the export.
std::string unreadableVideo(const std::string& reference)
{
    const std::string path = media::localPathFromReference(reference);
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return "\"" + reference + "\" does not exist";
    if (S_ISDIR(st.st_mode))
        return "\"" + path + "\" is a folder";
    if (!S_ISREG(st.st_mode))
        return "\"" + path + "\" is not a regular file";
    media::VideoDecoder decoder(path);
    std::string error;
    if (!decoder.open(&error))
        return "\"" + path + "\" cannot be read as a movie (" + error + ")";
    if (!decoder.frameAt(0, 0, 0))
        return "\"" + path + "\" holds no picture that can be decoded" +
            (decoder.lastError().empty() ? std::string() : " (" + decoder.lastError() + ")");
    return {};
}

void reportUnreadableVideos(const std::vector<Layer>& layers, std::size_t scene, std::ostream& diagnostics)
{
    for (const Layer& layer : layers) {
        if (layer.kind == LayerKind::video && !layer.isHidden && !layer.videoURL.empty()) {
            if (const std::string why = unreadableVideo(layer.videoURL); !why.empty())
                diagnostics << "[headless] skipped video layer \"" << layer.name << "\" of scene " << scene + 1
                            << ": its file " << why << std::endl;
        }
        reportUnreadableVideos(layer.children, scene, diagnostics);
    }
}

// Where the movie goes. A symbolic link at the output path is followed (through a chain of links)
// and the file it names is replaced, never the link itself; what stands at the end must be a
// regular file or nothing: a folder, a device, a pipe or a socket there is refused as it is.
std::string movieDestination(const std::string& outPath)
{
    constexpr int kMaxLinks = 40; // as the system's own path lookup allows
    std::filesystem::path path = std::filesystem::absolute(outPath);
    for (int links = 0;; ++links) {
        struct stat st { };
        if (::lstat(path.c_str(), &st) != 0)
            return path.string(); // nothing there yet (or unreachable: writing will say why)
        if (S_ISDIR(st.st_mode))
            throw std::runtime_error("The output path \"" + outPath + "\" is a folder; give a movie file's path.");
        if (!S_ISLNK(st.st_mode)) {
            if (!S_ISREG(st.st_mode))
                throw std::runtime_error("The output path \"" + outPath +
                                         "\" is not a regular file; give a movie file's path.");
            return path.string();
        }
        if (links == kMaxLinks)
            throw std::runtime_error("The output path \"" + outPath + "\" goes through too many symbolic links.");
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            return path.string(); // writing will say why
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
}

std::string formatSeconds(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2fs", seconds);
    return text;
}

// Interrupts (Ctrl+C, a job runner's SIGTERM) cancel the running export.
std::atomic<exporter::CancelToken*> g_interruptToken{nullptr};
std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int)
{
    g_interrupted.store(true);
    if (exporter::CancelToken* token = g_interruptToken.load())
        token->cancel();
}

class InterruptGuard {
public:
    explicit InterruptGuard(exporter::CancelToken& token)
    {
        g_interrupted.store(false);
        g_interruptToken.store(&token);
        struct sigaction action { };
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~InterruptGuard()
    {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        g_interruptToken.store(nullptr);
    }
    bool interrupted() const { return g_interrupted.load(); }

private:
    struct sigaction m_oldInt { };
    struct sigaction m_oldTerm { };
};

} // namespace

int runHeadlessExport(const std::string& inPath, const std::string& outPath, std::ostream& out,
                      std::ostream& diagnostics)
{
    // The result line, success or failure, is on the run's output, where callers read it; what the
    // movie leaves out is listed beside it.
    auto fail = [&](const std::string& description) {
        out << "[headless] export failed: " << description << std::endl;
        return 1;
    };

    DecodedDocument decoded;
    try {
        checkDocumentPath(inPath);
        // Read mapped where it can be, as the editor reads; decodeDocumentFile sizes the document up
        // first and refuses one that would need more memory than one document may have.
        const MappedFile mapped(inPath);
        std::vector<std::uint8_t> bytes;
        DocumentReadLimits limits;
        std::string_view text;
        if (mapped.mapped()) {
            text = mapped.text();
            limits.textMapped = true;
        } else {
            bytes = readWholeFile(inPath);
            text = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        decoded = decodeDocumentFile(text, limits);
        if (mapped.changed())
            return fail("the file changed while it was being read");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    std::vector<TweenScene>& scenes = decoded.document.scenes;
    for (const DecodeIssue& issue : decoded.report.issues)
        diagnostics << "[headless] skipped " << issue.path << ": " << issue.reason << std::endl;
    // A document none of whose scenes could be read would export a new blank scene: a failure
    // reported as success for a script.
    if (decoded.defaultSceneOnly) {
        const std::string why = decoded.report.issues.empty()
            ? std::string("it holds no scenes")
            : decoded.report.issues.front().path + ": " + decoded.report.issues.front().reason;
        return fail("None of the document's scenes could be read (" + why + ").");
    }
    out << "[headless] loaded " << scenes.size() << " scene(s) from " << inPath << std::endl;
    // Moved videos are found through their bookmarks, as the editor finds them on opening (the
    // document file is not written); those still unreadable are left out of the movie, each named.
    const std::string documentFolder = QFileInfo(QString::fromStdString(inPath)).absolutePath().toStdString();
    for (std::size_t s = 0; s < scenes.size(); ++s) {
        media::relinkVideosViaBookmarks(scenes[s].layers, documentFolder);
        reportUnreadableVideos(scenes[s].layers, s, diagnostics);
    }

    std::string destination;
    try {
        destination = movieDestination(outPath);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    // The movie is moved into place at the end: aimed at the document itself, it would replace it.
    const QFileInfo input(QString::fromStdString(inPath)), output(QString::fromStdString(destination));
    if (output.exists() && input.canonicalFilePath() == output.canonicalFilePath())
        return fail("The output file is the document itself; choose another output path.");

    const auto started = std::chrono::steady_clock::now();
    exporter::CancelToken cancel;
    InterruptGuard interrupts(cancel);
    // The engine writes the movie under a private name beside the destination and it is moved into
    // place only when complete, so an interrupted run leaves an existing destination untouched and
    // no movie of its own behind.
    const QString privatePath =
        QDir(output.absolutePath())
            .filePath(QStringLiteral(".kinetrope-headless-%1.mp4").arg(QString::number(::getpid())));
    try {
        exporter::ExportOptions options;
        options.startTime = 0;
        options.motionBlurSamples = 1;
        options.outputScale = 1.0;
        options.yieldToEncoder = true; // this process only exports
        const auto choice = gpu::ExporterGPU::chooseFrameSource(options.gpuFrames);
        diagnostics << "[headless] frames drawn by " << choice.description() << std::endl;
        options.gpuFrames =
            choice.cpuRenderer ? exporter::GpuFrameSource::cpuRenderer : exporter::GpuFrameSource::openGL;
        if (scenes.size() == 1)
            gpu::ExporterGPU::exportMP4(scenes.front(), privatePath.toStdString(), options, {}, &cancel);
        else
            gpu::ExporterGPU::exportMP4(scenes, privatePath.toStdString(), options, {}, &cancel);
    } catch (const std::exception& e) {
        QFile::remove(privatePath);
        return fail(interrupts.interrupted() ? std::string("Export cancelled.") : std::string(e.what()));
    }
    if (interrupts.interrupted()) {
        QFile::remove(privatePath);
        return fail("Export cancelled.");
    }
    if (std::rename(privatePath.toLocal8Bit().constData(), destination.c_str()) != 0) {
        QFile::remove(privatePath);
        return fail("Couldn't move the movie into place at \"" + outPath + "\".");
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out << "[headless] wrote " << outPath << " in " << formatSeconds(elapsed) << std::endl;
    return 0;
}

} // namespace knt
