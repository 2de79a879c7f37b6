/*
 * Runs the built kinetrope executable as a child process in its headless export mode and checks
 * what it prints, its exit code and the files it leaves. runKinetrope starts from the inherited
 * environment, strips the display and headless variables, adds the test's own, waits, and collects
 * standard output as lines and standard error as text. Inputs are made in a TempDir: documents
 * through TweenDocument::encodedData or as hand-written bytes, movies through MovieWriter, plus
 * pipes, links and devices. Outputs are checked with probeMovie or decodeFrame. The tests expect
 * exit code 0 for a written movie, 1 for a failed export and 2 when a variable is not set.
 */
#include "export/core/MovieWriter.h"
#include "model/Document.h"
#include "model/DocumentFile.h"
#include "model/Layer.h"
#include "model/Scene.h"
#include "render/media/FileBookmark.h"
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
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace knt;

namespace {

// A non-empty KNT_BINARY_DIR names the build folder; otherwise the path is taken two folders up
// from this test's own executable.
QString executable()
{
    const QByteArray binary = qgetenv("KNT_BINARY_DIR");
    if (!binary.isEmpty())
        return QString::fromLocal8Bit(binary) + "/app/kinetrope";
    return QCoreApplication::applicationDirPath() + "/../../app/kinetrope";
}

// exitCode stays -1 when the process did not exit normally, as after a crash or a signal, so such
// a run can never pass for exit code 0.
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
    // Removing the display variables keeps every run headless whatever the test's shell has set.
    // Removing the two headless variables stops inherited values from reaching the cases that
    // leave them out, such as the usage test.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KINETROPE_HEADLESS_EXPORT", "KINETROPE_HEADLESS_OUTPUT"})
        env.remove(name);
    for (const auto& [name, value] : vars)
        env.insert(name, value);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(executable(), {});
    // Waits up to 120 s; on a timeout the failure is recorded, but whatever the process wrote is
    // still read.
    EXPECT_TRUE(process.waitForFinished(120000));
    ProcessResult run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// 64 × 48 at 10 frames per second, so d seconds give d × 10 frames below: 0.5 → 5, 0.3 → 3, 0.2 →
// 2. The box at (8, 8) is 24 × 16.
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
    // encodedData gives raw bytes; they are copied into a QByteArray of the same length so that
    // embedded NUL bytes survive.
    writeFile(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

const QRegularExpression wroteLine(const QString& out)
{
    // Matches a line such as "[headless] wrote <out> in 1.23s". The path is escaped so its dots
    // match literally, and the time must have exactly two decimals.
    return QRegularExpression("^\\[headless\\] wrote " + QRegularExpression::escape(out) + " in \\d+\\.\\d\\ds$");
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A one-second movie of one colour, 64 × 48 at 10 frames per second.
void writeSolidMovie(const QString& path, QColor colour)
{
    // A frameCount of 10 at 10 fps makes the one second, and every frame is the same filled image.
    exporter::MovieSettings settings;
    settings.size = QSize(64, 48);
    settings.fps = 10;
    settings.frameCount = 10;
    QImage frame(settings.size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(colour);
    exporter::MovieWriter writer;
    writer.open(path.toStdString(), settings);
    for (int i = 0; i < settings.frameCount; ++i)
        writer.append(frame);
    writer.finish();
}

// A video layer covering a 64 × 48 scene for its first second.
Layer videoLayer(const std::string& name, const QString& file)
{
    Layer video;
    video.kind = LayerKind::video;
    video.name = name;
    video.videoURL = file.toStdString();
    video.size = {64, 48};
    video.videoDuration = 1;
    // The size matches smallScene's 64 × 48, so the video covers the whole scene.
    video.videoClip = VideoClip(0, 1, 0);
    return video;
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
    // The dropped part is named by its JSON path, the second layer of the first scene, on standard
    // error, while standard output keeps its two lines.
    EXPECT_TRUE(run.errors.contains("[headless] skipped /scenes/0/layers/1")) << run.errors.toStdString();
    // 0.3 s at 10 fps; dropping a layer does not shorten the scene.
    EXPECT_EQ(knt::test::probeMovie(out).frames, 3);
}

TEST(HeadlessRun, VideoLayersWhoseFileCannotBeReadAreNamedAndLeftOut)
{
    knt::test::TempDir dir;
    const QString in = dir.file("videos.knt"), out = dir.file("videos.mp4");
    const QString fifo = dir.file("pipe.mp4");
    // A named pipe and a folder, both named like movies, exercise the file-type checks.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QDir(dir.path()).mkdir("folder.mp4");
    // Regular files that are no movie, or only part of one: the header cut short, or the header
    // whole and the pictures cut off.
    writeSolidMovie(dir.file("whole.mp4"), Qt::red);
    const QByteArray movie = readFile(dir.file("whole.mp4"));
    // Offsets of the "mdat" and "moov" box names in the written movie; the cut files below are
    // made relative to where the pictures start.
    const qsizetype pictures = movie.indexOf("mdat");
    ASSERT_GT(pictures, movie.indexOf("moov")); // the header comes first
    writeFile(dir.file("empty.mp4"), {});
    writeFile(dir.file("text.mp4"), "not a movie\n");
    QByteArray garbage(64 * 1024, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + (i >> 3) * 104729) & 0xff);
    writeFile(dir.file("garbage.mp4"), garbage);
    // Half the pictures' offset cuts within the bytes before them; the other cut keeps everything
    // up to the pictures' box name plus 16 bytes.
    writeFile(dir.file("header-cut.mp4"), movie.left(pictures / 2));
    writeFile(dir.file("pictures-cut.mp4"), movie.left(pictures + 16));
    const QString cannotRead = "cannot be read as a movie (";
    const QString noPicture = "holds no picture that can be decoded";
    // Each case gives the layer's name, its file and the expected reason. Reasons are matched as
    // the start of the text after the prefix, so any detail after "cannot be read as a movie (" is
    // left open.
    const struct {
        const char* name;
        QString file;
        QString why; // what follows "its file "
    } cases[] = {
        {"Missing", dir.file("missing.mp4"), "\"" + dir.file("missing.mp4") + "\" does not exist"},
        {"Zero", "/dev/zero", "\"/dev/zero\" is not a regular file"},
        {"Pipe", fifo, "\"" + fifo + "\" is not a regular file"},
        {"Folder", dir.file("folder.mp4"), "\"" + dir.file("folder.mp4") + "\" is a folder"},
        {"Empty", dir.file("empty.mp4"), "\"" + dir.file("empty.mp4") + "\" " + cannotRead},
        {"Text", dir.file("text.mp4"), "\"" + dir.file("text.mp4") + "\" " + cannotRead},
        {"Garbage", dir.file("garbage.mp4"), "\"" + dir.file("garbage.mp4") + "\" " + cannotRead},
        {"Header cut", dir.file("header-cut.mp4"), "\"" + dir.file("header-cut.mp4") + "\" " + cannotRead},
        {"Pictures cut", dir.file("pictures-cut.mp4"), "\"" + dir.file("pictures-cut.mp4") + "\" " + noPicture},
        {"Status", "/proc/self/status", "\"/proc/self/status\" " + cannotRead},
        {"Memory", "/proc/self/mem", "\"/proc/self/mem\" " + cannotRead},
    };
    // The eleven video layers follow the box in the order of the cases, so the skipped lines are
    // expected in that same order.
    TweenScene scene = smallScene(0.3, {1, 1, 1, 1});
    for (const auto& c : cases)
        scene.layers.push_back(videoLayer(c.name, c.file));
    writeDocument(in, {scene});
    const ProcessResult run = runKinetrope({{"KINETROPE_HEADLESS_EXPORT", in}, {"KINETROPE_HEADLESS_OUTPUT", out}});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 2) << run.lines.join('\n').toStdString();
    EXPECT_TRUE(wroteLine(out).match(run.lines[1]).hasMatch()) << run.lines[1].toStdString();
    const QStringList skipped = run.errorLines("[headless] skipped ");
    ASSERT_EQ(skipped.size(), qsizetype(std::size(cases))) << run.errors.toStdString();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Scenes are counted from 1 in these messages.
        const QString start = QString("[headless] skipped video layer \"%1\" of scene 1: its file ").arg(cases[i].name);
        EXPECT_TRUE(skipped[qsizetype(i)].startsWith(start + cases[i].why)) << skipped[qsizetype(i)].toStdString();
    }
    // Every video layer is left out, yet the 0.3 s scene still yields its 3 frames.
    EXPECT_EQ(knt::test::probeMovie(out).frames, 3);
}

TEST(HeadlessRun, AMovedVideoIsFoundThroughItsBookmarkWithoutWritingTheDocument)
{
    knt::test::TempDir dir;
    QDir(dir.path()).mkpath("media");
    QDir(dir.path()).mkpath("document");
    const QString in = dir.file("document/moved.knt"), out = dir.file("moved.mp4");
    // Renamed in its folder, and moved beside the document: both are found, as on opening.
    const struct {
        QString linked;
        QString now;
    } cases[] = {
        {dir.file("media/clip.mp4"), dir.file("media/clip renamed.mp4")},
        {dir.file("media/beside.mp4"), dir.file("document/beside.mp4")},
    };
    // For each case a red movie is written and bookmarked at its linked path, then renamed, so the
    // document names a path that no longer exists and only the bookmark can lead to the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.toStdString());
        writeSolidMovie(c.linked, Qt::red);
        Layer video = videoLayer("Clip", c.linked);
        video.videoBookmark = media::makeBookmark(c.linked.toStdString());
        ASSERT_TRUE(QFile::rename(c.linked, c.now));
        TweenScene scene = smallScene(0.5, {1, 1, 1, 1});
        scene.layers.push_back(video);
        writeDocument(in, {scene});
        // The document's bytes before the run; comparing them afterwards shows that the found path
        // is not saved back.
        const QByteArray document = readFile(in);

        const ProcessResult run = runKinetrope({{"KINETROPE_HEADLESS_EXPORT", in}, {"KINETROPE_HEADLESS_OUTPUT", out}});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_TRUE(run.errorLines("[headless] skipped ").isEmpty()) << run.errors.toStdString();
        // Frame 2 at (56, 40) lies outside the box, so only the video or the white background can
        // show there. Red above 200 with green below 60 rules out white.
        const QColor shown = knt::test::decodeFrame(out, 2, QSize(64, 48)).pixelColor(56, 40);
        EXPECT_GT(shown.red(), 200);
        EXPECT_LT(shown.green(), 60) << "the video is not in the movie";
        EXPECT_EQ(readFile(in), document);
    }
}

TEST(HeadlessRun, AnOutputThatIsNoRegularFileIsRefusedAndLeftAsItWas)
{
    knt::test::TempDir dir;
    const QString in = dir.file("one.knt");
    writeDocument(in, {smallScene(0.2, {1, 1, 1, 1})});
    // type is the file type the output must still have after the refused run.
    struct Case {
        QString out;
        mode_t type;
    };
    std::vector<Case> cases;
    cases.push_back({dir.file("pipe.mp4"), S_IFIFO});
    ASSERT_EQ(::mkfifo(cases.back().out.toLocal8Bit().constData(), 0600), 0);
    cases.push_back({dir.file("null.mp4"), S_IFLNK});
    ASSERT_EQ(::symlink("/dev/null", cases.back().out.toLocal8Bit().constData()), 0);
    cases.push_back({dir.file("device.mp4"), S_IFCHR}); // a copy of /dev/null, where that may be made
    // Making a character device generally needs privileges, so this case is dropped where mknod
    // fails.
    if (::mknod(cases.back().out.toLocal8Bit().constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        cases.pop_back();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out.toStdString());
        const ProcessResult run =
            runKinetrope({{"KINETROPE_HEADLESS_EXPORT", in}, {"KINETROPE_HEADLESS_OUTPUT", c.out}});
        // Each refusal prints the loaded line, then the failure line, and exits with 1.
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.lines.size(), 2) << run.lines.join('\n').toStdString();
        EXPECT_EQ(run.lines[1].toStdString(),
                  ("[headless] export failed: The output path \"" + c.out +
                   "\" is not a regular file; give a movie file's path.")
                      .toStdString());
        // lstat rather than stat, so a link is examined as itself rather than through its target.
        // Its type, its target and a device's numbers must all be unchanged.
        struct stat st { };
        ASSERT_EQ(::lstat(c.out.toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        if (c.type == S_IFLNK) {
            EXPECT_EQ(QFileInfo(c.out).symLinkTarget().toStdString(), "/dev/null");
        }
        if (c.type == S_IFCHR) {
            EXPECT_EQ(st.st_rdev, makedev(1, 3));
        }
    }
    // Any entry whose name holds the app's name would be a file the run left beside the others.
    for (const QString& name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System))
        EXPECT_FALSE(name.contains("kinetrope")) << name.toStdString(); // no movie left beside
}

TEST(HeadlessRun, AnOutputLinkIsWrittenThroughAndStaysALink)
{
    knt::test::TempDir dir;
    const QString in = dir.file("one.knt");
    writeDocument(in, {smallScene(0.2, {1, 1, 1, 1})});
    QDir(dir.path()).mkdir("movies");
    // To an older movie by its full path; to nothing yet, relative to the link's folder; a link to a link.
    const struct {
        QString link;
        QByteArray target;
        QString movie;
    } cases[] = {
        {dir.file("old.mp4"), dir.file("movies/old.mp4").toLocal8Bit(), dir.file("movies/old.mp4")},
        {dir.file("new.mp4"), "movies/new.mp4", dir.file("movies/new.mp4")},
        {dir.file("chain.mp4"), "new.mp4", dir.file("movies/new.mp4")},
    };
    // Order matters: the third link points at new.mp4, the link made by the second case, so it
    // reaches movies/new.mp4 through two links.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        ASSERT_EQ(::symlink(c.target.constData(), c.link.toLocal8Bit().constData()), 0);
        // Each case starts with no movie at the target; only the first case puts older bytes there
        // for the export to replace.
        QFile::remove(c.movie);
        if (c.movie.endsWith("old.mp4")) {
            writeFile(c.movie, "an older movie");
        }
        const ProcessResult run =
            runKinetrope({{"KINETROPE_HEADLESS_EXPORT", in}, {"KINETROPE_HEADLESS_OUTPUT", c.link}});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        ASSERT_EQ(run.lines.size(), 2) << run.lines.join('\n').toStdString();
        // The line names the link's path as given, not the resolved movie.
        EXPECT_TRUE(wroteLine(c.link).match(run.lines[1]).hasMatch()) << run.lines[1].toStdString();
        // Zero-filled and read with one byte to spare, so the link text stays NUL-terminated for
        // the comparison.
        char target[4096] = {};
        ASSERT_GT(::readlink(c.link.toLocal8Bit().constData(), target, sizeof target - 1), 0);
        // Unchanged link text shows the movie was written through the link rather than replacing
        // it.
        EXPECT_EQ(QByteArray(target), c.target);
        // 0.2 s at 10 fps gives 2 frames.
        EXPECT_EQ(knt::test::probeMovie(c.movie).frames, 2);
    }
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
    // 12 frames in all, read as 3 of the first scene, 2 of its 0.2 s fade, 4 of the second with
    // its 0.1 s end pause, and 3 of the third.
    EXPECT_EQ(knt::test::probeMovie(out).frames, 3 + 2 + 4 + 3);
}

TEST(HeadlessRun, FailuresPrintOneLineExitOneAndWriteNothing)
{
    knt::test::TempDir dir;
    static const char garbage[] = "KNT\0{ this is not json";
    // sizeof garbage - 1 drops only the literal's terminating NUL and keeps the NUL after KNT,
    // which a plain char-pointer constructor would stop at.
    writeFile(dir.file("garbage.knt"), QByteArray(garbage, sizeof garbage - 1));
    QDir(dir.path()).mkdir("folder.knt");
    struct Case {
        const char* name;
        QString in;
        QString out;
        QList<std::pair<QString, QString>> extra;
        QString expected; // the failure line, or its start
        // Set where the failure comes after the document has loaded, so a loaded line comes before
        // it.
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
    // one.knt is written before any run. Its bytes are kept to check at the end that no case
    // replaced it, including the case that names it as the output.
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
        // The loaded line (when it got that far), then the failure line, on standard output.
        ASSERT_EQ(run.lines.size(), c.loadedFirst ? 2 : 1) << run.lines.join('\n').toStdString();
        const QString& failed = run.lines.last();
        EXPECT_TRUE(failed.startsWith(c.expected)) << failed.toStdString();
        // An expected text ending in '.' is a whole message and is compared exactly; shorter
        // starts leave the rest, such as a path or a library message, open.
        if (c.expected.endsWith('.')) {
            EXPECT_EQ(failed, c.expected);
        }
        // The failure line belongs on standard output only.
        EXPECT_FALSE(run.errors.contains("export failed")) << run.errors.toStdString();
        // No output may appear afterwards, except where the output path is empty, is the input
        // itself, or is a folder.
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
    // No variables, only the input, only the output: each run lacks one of the two.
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
    // "KNT\0" with an explicit length of 4 keeps its NUL. scenes as a number, and a scene whose
    // width is a string, give the two unreadable-scene cases.
    writeFile(dir.file("seven.knt"), QByteArray("KNT\0", 4) + QByteArray(R"({"scenes": 7})"));
    writeFile(dir.file("none.knt"), QByteArray("KNT\0", 4) + QByteArray(R"({"scenes": [{"width": "x"}]})"));
    // A few megabytes of empty layers that would take more memory than a document may have: refused
    // with the editor's message before anything is decoded.
    QByteArray huge("KNT\0{\"scenes\":[{\"layers\":[", 26);
    // One layer more than the memory limit divided by twice a Layer's size. Each empty layer adds
    // three bytes (",{}") to the file, so the file stays at a few megabytes.
    const std::size_t emptyLayers = std::size_t(kMaxDocumentMemory / (2 * sizeof(Layer))) + 1;
    for (std::size_t i = 0; i < emptyLayers; ++i)
        huge.append(i ? ",{}" : "{}");
    huge.append("]}]}");
    writeFile(dir.file("huge.knt"), huge);
    // The expected message comes from measureDocumentFile and documentTooLargeMessage applied to
    // the same bytes the app will read, so the test pins down only that it mentions 4.0 GB.
    const std::string tooLarge = documentTooLargeMessage(
        measureDocumentFile(std::string_view(huge.constData(), std::size_t(huge.size()))).estimatedMemory());
    ASSERT_NE(tooLarge.find("4.0 GB"), std::string::npos) << tooLarge;
    // /dev/zero and the pipe fail on their file type. The JSON cases must name the path of the
    // part that could not be read.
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
        // A single line, because each of these fails before the loaded line is printed.
        ASSERT_EQ(run.lines.size(), 1) << run.lines.join('\n').toStdString();
        EXPECT_TRUE(run.lines.first().startsWith(c.expected)) << run.lines.first().toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST(HeadlessRun, AnInterruptCancelsCleanly)
{
    knt::test::TempDir dir;
    // 600 s at 30 fps is 18000 frames of 640 × 360, far more than the run can write before it is
    // interrupted.
    TweenScene long_ = smallScene(600, {1, 1, 1, 1});
    long_.width = 640;
    long_.height = 360;
    long_.fps = 30;
    writeDocument(dir.file("long.knt"), {long_});
    const QString out = dir.file("movie.mp4");
    // Older bytes that a cancelled export must leave as they were.
    writeFile(out, QByteArray("an older movie"));

    // The process is started by hand instead of through runKinetrope because the test must signal
    // it while it runs.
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
    // Polls for up to 200 × 100 ms = 20 s until standard output shows the loaded line, then waits
    // another 0.8 s so that the export is under way.
    for (int i = 0; i < 200 && !stdoutText.contains("loaded"); ++i) {
        process.waitForReadyRead(100);
        stdoutText += process.readAllStandardOutput();
    }
    QThread::msleep(800);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    // The interrupt must end in a normal exit with code 1, not in death by the signal.
    ASSERT_TRUE(process.waitForFinished(60000));
    stdoutText += process.readAllStandardOutput();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(stdoutText.endsWith("[headless] export failed: Export cancelled.\n")) << stdoutText.toStdString();
    QFile kept(out);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("an older movie"));
    // Only the document and the untouched older movie may remain: no partial movie is left behind.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : left)
        EXPECT_TRUE(name == "long.knt" || name == "movie.mp4") << name.toStdString();
}
