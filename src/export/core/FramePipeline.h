#pragma once

#include "export/core/ExportTypes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace knt::exporter {

// Runs `produce` for the frame indices 0 … count − 1 on a pool of worker threads and hands each
// result to `consume` on the calling thread, strictly in index order, so producing overlaps
// consuming. At most `maxInFlight` frames are produced but not yet consumed (or being produced),
// so memory stays flat however long the movie.
//
// With one worker every frame is produced on the same worker thread (a renderer bound to one
// thread, such as an OpenGL context, may rely on that).
//
// Cancellation is checked before each frame is consumed: once seen, no further frame is consumed,
// the workers stop after their current frame, and run() returns the number of frames consumed.
// The first exception thrown by `produce` or `consume` stops the pipeline and is rethrown here
// (after the workers have ended).
template <typename Frame>
struct FramePipelineFunctions {
    std::function<Frame(std::int64_t index, int worker)> produce;
    std::function<void(std::int64_t index, Frame& frame)> consume;
};

struct FramePipelineOptions {
    int workers = 1;     // at least 1
    int maxInFlight = 0; // 0: twice the workers
    // Every worker but the first runs at idle priority (Linux SCHED_IDLE), so that a consumer backed
    // by threads of its own (the encoder) keeps the processor and the workers draw with what it
    // leaves. The first worker keeps normal priority, and when the consumer has waited longer than
    // `idlePatience` for a frame an idle worker still holds, that frame is produced again by the
    // first worker (whichever copy is done first is used): on a machine busy with other work the
    // run keeps a fair share instead of waiting on starved threads. The pool's threads keep their
    // idle priority after the run, so this is for a process that only exports.
    bool idleWorkers = false;
    std::chrono::milliseconds idlePatience{250};
};

// Type-erased core; see runFramePipeline below. `produce` leaves the frame with the worker;
// `keep(worker, slot)` moves it into the ring slot (slot −1: the frame is dropped, another copy
// was used).
class FramePipelineCore {
public:
    using Produce = std::function<void(std::int64_t index, int worker)>;
    using Keep = std::function<void(int worker, int slot)>;
    using ConsumeSlot = std::function<void(std::int64_t index, int slot)>;
    static std::int64_t run(std::int64_t count, const FramePipelineOptions& options, int ringSize,
                            const Produce& produce, const Keep& keep, const ConsumeSlot& consume,
                            const CancelToken* cancel);
};

// The number of workers worth starting for a renderer that allows `maxConcurrency` concurrent calls.
int pipelineWorkerCount(int maxConcurrency);

template <typename Frame>
std::int64_t runFramePipeline(std::int64_t count, const FramePipelineOptions& options,
                              const FramePipelineFunctions<Frame>& functions, const CancelToken* cancel)
{
    FramePipelineOptions o = options;
    if (o.workers < 1)
        o.workers = 1;
    if (o.maxInFlight < 1)
        o.maxInFlight = 2 * o.workers;
    if (o.maxInFlight < o.workers)
        o.maxInFlight = o.workers;
    std::vector<Frame> ring(static_cast<std::size_t>(o.maxInFlight));
    std::vector<Frame> made(static_cast<std::size_t>(o.workers));
    return FramePipelineCore::run(
        count, o, o.maxInFlight,
        [&](std::int64_t index, int worker) {
            made[static_cast<std::size_t>(worker)] = functions.produce(index, worker);
        },
        [&](int worker, int slot) {
            Frame& frame = made[static_cast<std::size_t>(worker)];
            if (slot >= 0)
                ring[static_cast<std::size_t>(slot)] = std::move(frame);
            frame = Frame();
        },
        [&](std::int64_t index, int slot) {
            Frame& frame = ring[static_cast<std::size_t>(slot)];
            functions.consume(index, frame);
            frame = Frame();
        },
        cancel);
}

} // namespace knt::exporter
