#include "render/media/OpenFailures.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <utility>

namespace knt::media {

namespace {

struct Failure {
    FileStamp stamp;
    std::string error;
    unsigned long long order = 0; // when it was remembered, for trimming the oldest first
};

struct Memory {
    std::mutex mutex;
    std::map<std::pair<int, std::string>, Failure> failures;
    unsigned long long next = 0;
};

Memory& memory()
{
    static Memory* instance = new Memory; // outlives every decoder
    return *instance;
}

} // namespace

std::optional<FileStamp> fileStamp(const std::string& path)
{
    struct stat info { };
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileStamp{static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                     static_cast<long long>(info.st_mtim.tv_nsec)};
}

std::optional<std::string> rememberedOpenFailure(const std::string& path, OpenStage stage)
{
    Memory& m = memory();
    {
        const std::lock_guard lock(m.mutex);
        if (m.failures.empty())
            return std::nullopt;
    }
    const auto stamp = fileStamp(path);
    const std::lock_guard lock(m.mutex);
    const auto it = m.failures.find({static_cast<int>(stage), path});
    if (it == m.failures.end())
        return std::nullopt;
    if (!stamp || !(it->second.stamp == *stamp)) {
        m.failures.erase(it); // changed (or gone): tried afresh
        return std::nullopt;
    }
    return it->second.error;
}

void rememberOpenFailure(const std::string& path, OpenStage stage, const FileStamp& stamp, const std::string& error)
{
    Memory& m = memory();
    const std::lock_guard lock(m.mutex);
    m.failures[{static_cast<int>(stage), path}] = Failure{stamp, error, m.next++};
    while (m.failures.size() > kMaxRememberedOpenFailures) {
        auto oldest = m.failures.begin();
        for (auto it = m.failures.begin(); it != m.failures.end(); ++it)
            if (it->second.order < oldest->second.order)
                oldest = it;
        m.failures.erase(oldest);
    }
}

void forgetOpenFailure(const std::string& path, OpenStage stage)
{
    Memory& m = memory();
    const std::lock_guard lock(m.mutex);
    m.failures.erase({static_cast<int>(stage), path});
}

void forgetAllOpenFailures()
{
    Memory& m = memory();
    const std::lock_guard lock(m.mutex);
    m.failures.clear();
}

} // namespace knt::media
