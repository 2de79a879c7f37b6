/*
 * Checks the desktop entry and MIME definition under data/ with the system tools
 * desktop-file-validate, update-mime-database and gio. Each test is skipped when its tools are not
 * found on the path. Files are taken from the source tree named by KNT_SOURCE_DIR, or from
 * KNT_TEST_SOURCE_DIR when that variable is unset or empty.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QString sourceDir()
{
    const QByteArray dir = qgetenv("KNT_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(KNT_TEST_SOURCE_DIR) : QString::fromLocal8Bit(dir);
}

struct ToolRun {
    int exitCode = -1;
    QString output;
};

// Merges standard output and standard error into one text; a process that does not exit normally
// reports -1 as its exit code.
ToolRun run(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

} // namespace

TEST(DesktopIntegration, DesktopEntryIsValid)
{
    const QString tool = QStandardPaths::findExecutable("desktop-file-validate");
    if (tool.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    const ToolRun r = run(tool, {sourceDir() + "/data/kinetrope.desktop"});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // The validator's output is checked as well as its exit code.
    EXPECT_FALSE(r.output.contains("error")) << r.output.toStdString();
}

TEST(DesktopIntegration, DocumentsAreKnownByNameAndByContent)
{
    const QString update = QStandardPaths::findExecutable("update-mime-database");
    const QString gio = QStandardPaths::findExecutable("gio");
    if (update.isEmpty() || gio.isEmpty())
        GTEST_SKIP() << "shared-mime-info or gio is not installed";
    // The MIME database is built in a temporary directory, so the system's own database is never
    // changed.
    QTemporaryDir data;
    QDir(data.path()).mkpath("mime/packages");
    ASSERT_TRUE(QFile::copy(sourceDir() + "/data/kinetrope.xml", data.filePath("mime/packages/kinetrope.xml")));
    ASSERT_EQ(run(update, {data.filePath("mime")}).exitCode, 0);

    // A copy without the extension, so its type has to come from its content rather than its name.
    const QString noExtension = data.filePath("document");
    ASSERT_TRUE(QFile::copy(sourceDir() + "/examples/showcase.knt", noExtension));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points gio at the temporary database through XDG_DATA_HOME.
    env.insert("XDG_DATA_HOME", data.path());
    // Both the named file and the copy without an extension must resolve to
    // application/x-kinetrope.
    for (const QString& file : {sourceDir() + "/examples/showcase.knt", noExtension}) {
        const ToolRun r = run(gio, {"info", "-a", "standard::content-type", file}, env);
        EXPECT_TRUE(r.output.contains("application/x-kinetrope")) << file.toStdString() << "\n"
                                                                  << r.output.toStdString();
    }
}
