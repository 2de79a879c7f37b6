#include "export/core/FramePipeline.h"

#include "render/paint/PaintingThreads.h"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace knt::exporter {

int pipelineWorkerCount(int maxConcurrency)
{
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (cores < 1)
        cores = 2;
    return std::clamp(std::min(maxConcurrency, cores), 1, 64);
}

std::int64_t FramePipelineCore::run(std::int64_t count, const FramePipelineOptions& options, int ringSize,
                                    const Produce& produce, const Keep& keep, const ConsumeSlot& consume,
                                    const CancelToken* cancel)
{
    if (count <= 0)
        return 0;
    using Clock = std::chrono::steady_clock;

    std::mutex mutex;
    std::condition_variable workCv; // workers wait for room in the window (or a stuck frame)
    std::condition_variable doneCv; // the consumer waits for its next frame
    std::int64_t nextToProduce = 0;
    std::int64_t nextToConsume = 0;
    // Per ring slot (each in-flight index has its own): the index whose frame is in it (−1: none
    // yet), when it was handed out, whether to an idle worker, and whether a second copy is on its way.
    std::vector<std::int64_t> readyIndex(std::size_t(ringSize), -1);
    std::vector<Clock::time_point> handedOut(std::size_t(ringSize), Clock::time_point{});
    std::vector<char> heldByIdle(std::size_t(ringSize), 0);
    std::vector<char> secondCopy(std::size_t(ringSize), 0);
    bool stop = false;
    int running = 0; // workers that have not yet returned
    std::condition_variable exitedCv;
    std::exception_ptr error;
    const bool idleWorkers = options.idleWorkers && options.workers > 1;

    // The frame the consumer waits for, when an idle worker has held it too long (under the lock).
    auto stuckFrame = [&]() -> std::int64_t {
        const std::int64_t index = nextToConsume;
        if (!idleWorkers || index >= nextToProduce)
            return -1;
        const auto slot = std::size_t(index % ringSize);
        if (readyIndex[slot] == index || !heldByIdle[slot] || secondCopy[slot] ||
            Clock::now() - handedOut[slot] < options.idlePatience)
            return -1;
        return index;
    };

    auto workerBody = [&](int workerIndex) {
        const bool idle = idleWorkers && workerIndex > 0;
#if defined(__linux__)
        if (idle) {
            // Per thread on Linux; failure leaves the thread as it was.
            sched_param param{};
            sched_setscheduler(0, SCHED_IDLE, &param);
        }
#endif
        // The normal-priority worker of an idle run also watches for stuck frames, so it wakes now
        // and then; it ends only when the run stops.
        const bool watches = idleWorkers && workerIndex == 0;
        while (true) {
            std::int64_t index = -1;
            {
                std::unique_lock lock(mutex);
                while (true) {
                    if (stop)
                        return;
                    if (watches) {
                        index = stuckFrame();
                        if (index >= 0) {
                            secondCopy[std::size_t(index % ringSize)] = 1;
                            break;
                        }
                    }
                    if (nextToProduce < count && nextToProduce < nextToConsume + ringSize) {
                        index = nextToProduce++;
                        const auto slot = std::size_t(index % ringSize);
                        handedOut[slot] = Clock::now();
                        heldByIdle[slot] = idle;
                        secondCopy[slot] = 0;
                        break;
                    }
                    if (nextToProduce >= count && !watches)
                        return;
                    if (watches)
                        workCv.wait_for(lock, options.idlePatience / 4 + std::chrono::milliseconds(1));
                    else
                        workCv.wait(lock);
                }
            }
            const int slot = static_cast<int>(index % ringSize);
            try {
                produce(index, workerIndex);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!error)
                    error = std::current_exception();
                stop = true;
                doneCv.notify_all();
                workCv.notify_all();
                return;
            }
            bool kept = false;
            {
                std::lock_guard lock(mutex);
                // The first copy of a frame still wanted goes into its slot; a late copy is dropped.
                if (index >= nextToConsume && readyIndex[std::size_t(slot)] != index) {
                    keep(workerIndex, slot);
                    readyIndex[std::size_t(slot)] = index;
                    kept = true;
                    doneCv.notify_all();
                }
            }
            if (!kept)
                keep(workerIndex, -1);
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
    // queued on it still finds threads. A single worker (a renderer bound to one thread) gets a
    // thread of its own.
    const bool onPool = options.workers > 1;
    std::vector<std::thread> threads;
    running = options.workers;
    if (onPool) {
        startPaintingThreads(options.workers, [&worker](int i) { worker(i); });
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
        if (onPool)
            releasePaintingThreads(options.workers);
    };

    std::int64_t consumed = 0;
    try {
        for (std::int64_t index = 0; index < count; ++index) {
            int slot = static_cast<int>(index % ringSize);
            {
                std::unique_lock lock(mutex);
                while (readyIndex[std::size_t(slot)] != index && !stop) {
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
                readyIndex[std::size_t(slot)] = -1;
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
