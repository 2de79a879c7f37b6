#pragma once

#include <QString>

namespace knt::test {

// A fresh temporary directory for one test, removed when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    QString path() const { return m_path; }
    QString file(const QString& name) const { return m_path + "/" + name; }

private:
    QString m_path;
};

// The source tree's root (for bundled examples and resources).
QString sourceDir();

} // namespace knt::test
