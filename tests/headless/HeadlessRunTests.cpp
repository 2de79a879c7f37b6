#include "model/Document.h"
#include "model/DocumentFile.h"
#include "model/Layer.h"
#include "model/Scene.h"
#include "support/ExportTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

using namespace knt;

namespace {

QString executable()
{
    const QByteArray binary = qgetenv("KNT_BINARY_DIR");
    if (!binary.isEmpty())
        return QString::fromLocal8Bit(binary) + "/app/kinetrope";
    return QCoreApplication::applicationDirPath() + "/../../app/kinetrope";
}

struct ProcessResult {
    int exitCode = -1;
    QStringList lines; // standard output
    QString errors;    // standard error
    // The lines of standard error that begin with `start`.
    QStringList errorLines(const QString& start) const
    {
        QStringList out;
        for (const QString& line : errors.split('\n', Qt::SkipEmptyParts))
            if (line.startsWith(start))
                out << line;
        return out;
    }
};

// Runs the executable with no display and no platform choice of its own, plus `vars`.
ProcessResult runKinetrope(const QList<std::pair<QString, QString>>& vars)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KINETROPE_HEADLESS_EXPORT", "KINETROPE_HEADLESS_OUTPUT"})
        env.remove(name);
    for (const auto& [name, value] : vars)
        env.insert(name, value);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(executable(), {});
    EXPECT_TRUE(process.waitForFinished(120000));
    ProcessResult run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TweenScene smallScene(double duration, ColorRGBA background)
{
    TweenScene s;
    s.width = 64;
    s.height = 48;
    s.fps = 10;
    s.duration = duration;
    s.background = background;
    Layer box;
    box.kind = LayerKind::rectangle;
    box.transform.x = 8;
    box.transform.y = 8;
    box.size = {24, 16};
    s.layers.push_back(box);
    return s;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void writeDocument(const QString& path, std::vector<TweenScene> scenes)
{
    TweenDocument doc;
    doc.scenes = std::move(scenes);
    const auto bytes = doc.encodedData();
    writeFile(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

const QRegularExpression wroteLine(const QString& out)
{
    return QRegularExpression("^\\[headless\\] wrote " + QRegularExpression::escape(out) + " in \\d+\\.\\d\\ds$");
}

} // namespace

TEST(HeadlessRun, ExportsAOneSceneDocumentWithoutADisplay)
{
    knt::test::TempDir dir;
    const QString in = dir.file("doc.knt"), out = dir.file("out.mp4");
    writeDocument(in, {smallScene(0.5, {1, 1, 1, 1})});
    const ProcessResult run = runKinetrope({{"KINETROPE_HEADLESS_EXPORT", in}, {"KINETROPE_HEADLESS_OUTPUT", out}});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 2) << run.lines.join('\n').toStdString();
    EXPECT_EQ(run.lines[0], "[headless] loaded 1 scene(s) from " + in);
    EXPECT_TRUE(wroteLine(out).match(run.lines[1]).hasMatch()) << run.lines[1].toStdString();
    const knt::test::ProbeResult probe = knt::test::probeMovie(out);
    EXPECT_EQ(probe.width, 64);
    EXPECT_EQ(probe.height, 48);
    EXPECT_EQ(probe.frameRate, "10/1");
    EXPECT_EQ(probe.frames, 5);
}

TEST(HeadlessRun, UnreadablePartsAreListedBesideTheRun)
{
    knt::test::TempDir dir;
    const QString in = dir.file("partly.knt"), out = dir.file("partly.mp4");
    // The second layer is no object: it is dropped, the rest is exported.
    writeFile(in,
              QByteArray("KNT") + QByteArray(1, '\0') +
                  R"({"version": 2, "activeSceneIndex": 0, "scenes": [{"width": 64, "height": 48, "fps": 10,
                           "duration": 0.3, "background": {"r": 1, "g": 1, "b": 1, "a": 1},
                           "layers": [{"kind": "ellipse"}, 42]}]})");
    const ProcessResult run = runKinetrope({{"KINETROPE_HEADLESS_EXPORT", in}, {"KINETROPE_HEADLESS_OUTPUT", out}});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 2);
    EXPECT_TRUE(run.lines[1].startsWith("[headless] wrote "));
    EXPECT_TRUE(run.errors.contains("[headless] skipped /scenes/0/layers/1")) << run.errors.toStdString();
    EXPECT_EQ(knt::test::probeMovie(out).frames, 3);
}

TEST(HeadlessRun, VideoLayersWhoseFileCannotBeReadAreNamedAndLeftOut)
{
    knt::test::TempDir dir;
    const QString in = dir.file("videos.knt"), out = dir.file("videos.mp4");
    const QString fifo = dir.file("pipe.mp4");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QDir(dir.path()).mkdir("folder.mp4");
    TweenScene scene = smallScene(0.3, {1, 1, 1, 1});
    const std::pair<const char*, QString> videos[] = {{"Missing", dir.file("missing.mp4")},
                                                      {"Zero", "/dev/zero"},
                                                      {"Pipe", fifo},
                                                      {"Folder", dir.file("folder.mp4")}};
    for (const auto& [name, file] : videos) {
        Layer video;
        video.kind = LayerKind::video;
        video.name = name;
        video.videoURL = file.toStdString();
        video.size = {32, 24};
        scene.layers.push_back(video);
    }
    writeDocument(in, {scene});
    const ProcessResult run = runKinetrope({{"KINETROPE_HEADLESS_EXPORT", in}, {"KINETROPE_HEADLESS_OUTPUT", out}});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 2) << run.lines.join('\n').toStdString();
    EXPECT_TRUE(wroteLine(out).match(run.lines[1]).hasMatch()) << run.lines[1].toStdString();
    const QStringList skipped = run.errorLines("[headless] skipped ");
    ASSERT_EQ(skipped.size(), 4) << run.errors.toStdString();
    const QString expected[] = {
        "[headless] skipped video layer \"Missing\" of scene 1: its file \"" + videos[0].second + "\" does not exist",
        "[headless] skipped video layer \"Zero\" of scene 1: its file \"/dev/zero\" is not a regular file",
        "[headless] skipped video layer \"Pipe\" of scene 1: its file \"" + fifo + "\" is not a regular file",
        "[headless] skipped video layer \"Folder\" of scene 1: its file \"" + videos[3].second + "\" is a folder",
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(skipped[i], expected[i]);
    EXPECT_EQ(knt::test::probeMovie(out).frames, 3);
}

TEST(HeadlessRun, ExportsEverySceneWithItsTransitions)
{
    knt::test::TempDir dir;
    const QString in = dir.file("three.knt"), out = dir.file("three.mp4");
    TweenScene a = smallScene(0.3, {1, 0, 0, 1});
    a.transition = SceneTransition{SceneTransitionKind::fade, 0.2};
    TweenScene b = smallScene(0.3, {0, 1, 0, 1});
    b.endPause = 0.1;
    writeDocument(in, {a, b, smallScene(0.3, {0, 0, 1, 1})});
    const ProcessResult run = runKinetrope({{"KINETROPE_HEADLESS_EXPORT", in}, {"KINETROPE_HEADLESS_OUTPUT", out}});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 2);
    EXPECT_EQ(run.lines[0], "[headless] loaded 3 scene(s) from " + in);
    EXPECT_EQ(knt::test::probeMovie(out).frames, 3 + 2 + 4 + 3);
}

TEST(HeadlessRun, FailuresPrintOneLineExitOneAndWriteNothing)
{
    knt::test::TempDir dir;
    static const char garbage[] = "KNT\0{ this is not json";
    writeFile(dir.file("garbage.knt"), QByteArray(garbage, sizeof garbage - 1));
    QDir(dir.path()).mkdir("folder.knt");
    struct Case {
        const char* name;
        QString in;
        QString out;
        QList<std::pair<QString, QString>> extra;
        QString expected; // the failure line, or its start
        bool loadedFirst;
    };
    const Case cases[] = {
        {"missing input",
         dir.file("missing.knt"),
         dir.file("a.mp4"),
         {},
         "[headless] export failed: Couldn't open",
         false},
        {"malformed input", dir.file("garbage.knt"), dir.file("b.mp4"), {}, "[headless] export failed: ", false},
        {"folder as input",
         dir.file("folder.knt"),
         dir.file("c.mp4"),
         {},
         "[headless] export failed: Couldn't open",
         false},
        {"empty paths", "", "", {}, "[headless] export failed: Couldn't open", false},
        // No EGL vendor library: no OpenGL device.
        {"no OpenGL device",
         dir.file("one.knt"),
         dir.file("e.mp4"),
         {{"__EGL_VENDOR_LIBRARY_FILENAMES", dir.file("none.json")}, {"__EGL_VENDOR_LIBRARY_DIRS", dir.path()}},
         "[headless] export failed: No OpenGL device available.",
         true},
        {"folder as output",
         dir.file("one.knt"),
         dir.file("folder.knt"),
         {},
         "[headless] export failed: The output path",
         true},
        {"output over the document",
         dir.file("one.knt"),
         dir.file("one.knt"),
         {},
         "[headless] export failed: The output file is the document itself; choose another output path.",
         true},
    };
    writeDocument(dir.file("one.knt"), {smallScene(0.2, {1, 1, 1, 1})});
    const QByteArray document = [&] {
        QFile f(dir.file("one.knt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<std::pair<QString, QString>> vars = {{"KINETROPE_HEADLESS_EXPORT", c.in},
                                                   {"KINETROPE_HEADLESS_OUTPUT", c.out}};
        vars += c.extra;
        const ProcessResult run = runKinetrope(vars);
        EXPECT_EQ(run.exitCode, 1);
        // The loaded line (when it got that far) on standard output, the reason on standard error.
        EXPECT_EQ(run.lines.size(), c.loadedFirst ? 1 : 0) << run.lines.join('\n').toStdString();
        const QStringList failed = run.errorLines("[headless] export failed: ");
        ASSERT_EQ(failed.size(), 1) << run.errors.toStdString();
        EXPECT_TRUE(failed.first().startsWith(c.expected)) << failed.first().toStdString();
        if (c.expected.endsWith('.')) {
            EXPECT_EQ(failed.first(), c.expected);
        }
        if (!c.out.isEmpty() && c.out != c.in && !QFileInfo(c.out).isDir()) {
            EXPECT_FALSE(QFileInfo::exists(c.out));
        }
    }
    QFile f(dir.file("one.knt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), document); // never replaced by a movie
}

TEST(HeadlessRun, WithoutBothVariablesPrintsUsageAndExitsTwo)
{
    for (const auto& vars : QList<QList<std::pair<QString, QString>>>{
             {}, {{"KINETROPE_HEADLESS_EXPORT", "doc.knt"}}, {{"KINETROPE_HEADLESS_OUTPUT", "out.mp4"}}}) {
        const ProcessResult run = runKinetrope(vars);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.lines.isEmpty());
        EXPECT_TRUE(run.errors.startsWith("usage:")) << run.errors.toStdString();
    }
}

TEST(HeadlessRun, NonFilesAndUnreadableSceneListsFailAtOnce)
{
    knt::test::TempDir dir;
    const QString fifo = dir.file("pipe.knt");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    writeFile(dir.file("seven.knt"), QByteArray("KNT\0", 4) + QByteArray(R"({"scenes": 7})"));
    writeFile(dir.file("none.knt"), QByteArray("KNT\0", 4) + QByteArray(R"({"scenes": [{"width": "x"}]})"));
    // A few megabytes of empty layers that would take more memory than a document may have: refused
    // with the editor's message before anything is decoded.
    QByteArray huge("KNT\0{\"scenes\":[{\"layers\":[", 26);
    const std::size_t emptyLayers = std::size_t(kMaxDocumentMemory / (2 * sizeof(Layer))) + 1;
    for (std::size_t i = 0; i < emptyLayers; ++i)
        huge.append(i ? ",{}" : "{}");
    huge.append("]}]}");
    writeFile(dir.file("huge.knt"), huge);
    const std::string tooLarge = documentTooLargeMessage(
        measureDocumentFile(std::string_view(huge.constData(), std::size_t(huge.size()))).estimatedMemory());
    ASSERT_NE(tooLarge.find("4.0 GB"), std::string::npos) << tooLarge;
    const struct {
        QString in;
        QString expected;
    } cases[] = {
        {"/dev/zero", "[headless] export failed: Couldn't open \"/dev/zero\": it is not a regular file"},
        {fifo, "[headless] export failed: Couldn't open \"" + fifo + "\": it is not a regular file"},
        {dir.file("seven.knt"), "[headless] export failed: None of the document's scenes could be read (/scenes: "},
        {dir.file("none.knt"), "[headless] export failed: None of the document's scenes could be read (/scenes/0: "},
        {dir.file("huge.knt"), "[headless] export failed: " + QString::fromStdString(tooLarge)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        const QString out = dir.file("out.mp4");
        const ProcessResult run =
            runKinetrope({{"KINETROPE_HEADLESS_EXPORT", c.in}, {"KINETROPE_HEADLESS_OUTPUT", out}});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.lines.isEmpty()) << run.lines.join('\n').toStdString();
        const QStringList failed = run.errorLines("[headless] export failed: ");
        ASSERT_EQ(failed.size(), 1) << run.errors.toStdString();
        EXPECT_TRUE(failed.first().startsWith(c.expected)) << failed.first().toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST(HeadlessRun, AnInterruptCancelsCleanly)
{
    knt::test::TempDir dir;
    TweenScene long_ = smallScene(600, {1, 1, 1, 1});
    long_.width = 640;
    long_.height = 360;
    long_.fps = 30;
    writeDocument(dir.file("long.knt"), {long_});
    const QString out = dir.file("movie.mp4");
    writeFile(out, QByteArray("an older movie"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("KINETROPE_HEADLESS_EXPORT", dir.file("long.knt"));
    env.insert("KINETROPE_HEADLESS_OUTPUT", out);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(executable(), {});
    ASSERT_TRUE(process.waitForStarted());
    // Wait until frames are being written, then interrupt.
    QByteArray stdoutText;
    for (int i = 0; i < 200 && !stdoutText.contains("loaded"); ++i) {
        process.waitForReadyRead(100);
        stdoutText += process.readAllStandardOutput();
    }
    QThread::msleep(800);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    stdoutText += process.readAllStandardOutput();
    const QByteArray stderrText = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(stderrText.contains("[headless] export failed: Export cancelled.")) << stderrText.toStdString();
    EXPECT_FALSE(stdoutText.contains("export failed")) << stdoutText.toStdString();
    QFile kept(out);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("an older movie"));
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : left)
        EXPECT_TRUE(name == "long.knt" || name == "movie.mp4") << name.toStdString();
}
