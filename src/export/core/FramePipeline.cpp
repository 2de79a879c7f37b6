#include "export/core/FramePipeline.h"

#include <algorithm>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace knt::exporter {

namespace {

// Grows or shrinks the pool's thread limit for one run's workers. Exports can run at once, so the
// read-modify-write of the limit is serialised.
void adjustPoolLimit(QThreadPool& pool, int delta)
{
    static std::mutex limitMutex;
    std::lock_guard lock(limitMutex);
    pool.setMaxThreadCount(pool.maxThreadCount() + delta);
}

} // namespace

int pipelineWorkerCount(int maxConcurrency)
{
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (cores < 1)
        cores = 2;
    return std::clamp(std::min(maxConcurrency, cores), 1, 64);
}

std::int64_t FramePipelineCore::run(std::int64_t count, const FramePipelineOptions& options, int ringSize,
                                    const ProduceSlot& produce, const ConsumeSlot& consume, const CancelToken* cancel)
{
    if (count <= 0)
        return 0;

    std::mutex mutex;
    std::condition_variable workCv;  // workers wait for room in the window
    std::condition_variable doneCv;  // the consumer waits for its next frame
    std::int64_t nextToProduce = 0;
    std::int64_t nextToConsume = 0;
    std::vector<char> ready(std::size_t(ringSize), 0);
    bool stop = false;
    int running = 0;  // workers that have not yet returned
    std::condition_variable exitedCv;
    std::exception_ptr error;

    auto workerBody = [&](int workerIndex) {
#if defined(__linux__)
        if (options.workerNice > 0) {
            // Per thread on Linux: only this worker's priority changes; failure leaves it as it was.
            const auto tid = static_cast<id_t>(syscall(SYS_gettid));
            setpriority(PRIO_PROCESS, tid, std::min(getpriority(PRIO_PROCESS, tid) + options.workerNice, 19));
        }
#endif
        while (true) {
            std::int64_t index;
            {
                std::unique_lock lock(mutex);
                workCv.wait(lock, [&] {
                    return stop || nextToProduce >= count || nextToProduce < nextToConsume + ringSize;
                });
                if (stop || nextToProduce >= count)
                    return;
                index = nextToProduce++;
            }
            int slot = static_cast<int>(index % ringSize);
            try {
                produce(index, workerIndex, slot);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!error)
                    error = std::current_exception();
                stop = true;
                doneCv.notify_all();
                workCv.notify_all();
                return;
            }
            std::lock_guard lock(mutex);
            ready[std::size_t(slot)] = 1;
            doneCv.notify_all();
        }
    };

    auto worker = [&](int workerIndex) {
        workerBody(workerIndex);
        std::lock_guard lock(mutex);
        --running;
        exitedCv.notify_all();
    };

    // Several workers already keep the processor busy, so they run on threads of Qt's global pool:
    // QPainter then fills large areas on the calling thread instead of splitting every fill across
    // that pool and waiting for it, which costs more processor time (thread wake-ups) than it saves
    // once every core is drawing anyway. The pool grows by the workers for the run, so other work
    // queued on it still finds threads. A single worker (a renderer bound to one thread) and niced
    // workers (the pool's threads outlive the run and could not be un-niced) get threads of their own.
    QThreadPool* pool = options.workers > 1 && options.workerNice <= 0 ? QThreadPool::globalInstance() : nullptr;
    std::vector<std::thread> threads;
    running = options.workers;
    if (pool) {
        adjustPoolLimit(*pool, options.workers);
        for (int i = 0; i < options.workers; ++i) {
            pool->reserveThread();
            pool->startOnReservedThread([&worker, i] { worker(i); });
        }
    } else {
        threads.reserve(std::size_t(options.workers));
        for (int i = 0; i < options.workers; ++i)
            threads.emplace_back(worker, i);
    }

    auto stopAll = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        workCv.notify_all();
        for (std::thread& t : threads)
            t.join();
        std::unique_lock lock(mutex);
        exitedCv.wait(lock, [&] { return running == 0; });
        if (pool)
            adjustPoolLimit(*pool, -options.workers);
    };

    std::int64_t consumed = 0;
    try {
        for (std::int64_t index = 0; index < count; ++index) {
            int slot = static_cast<int>(index % ringSize);
            {
                std::unique_lock lock(mutex);
                while (!ready[std::size_t(slot)] && !stop) {
                    if (cancel && cancel->isCancelled())
                        break;
                    doneCv.wait_for(lock, std::chrono::milliseconds(20));
                }
                if (stop || (cancel && cancel->isCancelled()))
                    break;
            }
            consume(index, slot);
            consumed = index + 1;
            {
                std::lock_guard lock(mutex);
                ready[std::size_t(slot)] = 0;
                nextToConsume = index + 1;
            }
            workCv.notify_all();
        }
    } catch (...) {
        std::lock_guard lock(mutex);
        if (!error)
            error = std::current_exception();
    }
    stopAll();
    if (error)
        std::rethrow_exception(error);
    return consumed;
}

} // namespace knt::exporter
