#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdlib>

namespace knt::test {

TempDir::TempDir()
{
    m_path = QDir::tempPath() + "/knt-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(m_path);
}

TempDir::~TempDir()
{
    QDir(m_path).removeRecursively();
}

QString sourceDir()
{
    if (const char* dir = std::getenv("KNT_SOURCE_DIR"))
        return QString::fromLocal8Bit(dir);
#ifdef KNT_TEST_SOURCE_DIR
    return QStringLiteral(KNT_TEST_SOURCE_DIR);
#else
    return QDir::currentPath();
#endif
}

} // namespace knt::test
