#include "render/paint/PaintingThreads.h"

#include <QThreadPool>

#include <mutex>

namespace knt {

namespace {

std::mutex& limitMutex()
{
    static std::mutex mutex;
    return mutex;
}

void adjustLimit(int delta)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    std::lock_guard lock(limitMutex());
    pool->setMaxThreadCount(pool->maxThreadCount() + delta);
}

} // namespace

void startPaintingThreads(int count, const std::function<void(int)>& work)
{
    if (count <= 0)
        return;
    adjustLimit(count);
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int i = 0; i < count; ++i) {
        pool->reserveThread();
        pool->startOnReservedThread([work, i] { work(i); });
    }
}

void releasePaintingThreads(int count)
{
    if (count > 0)
        adjustLimit(-count);
}

} // namespace knt
