#pragma once

#include "export/core/ExportTypes.h"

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
    int workers = 1;      // at least 1
    int maxInFlight = 0;  // 0: twice the workers
    // Scheduling niceness added to the worker threads (Linux), so that a consumer backed by its own
    // threads (the encoder) keeps the processor first and the workers use what it leaves.
    int workerNice = 0;
};

// Type-erased core; see runFramePipeline below.
class FramePipelineCore {
public:
    using ProduceSlot = std::function<void(std::int64_t index, int worker, int slot)>;
    using ConsumeSlot = std::function<void(std::int64_t index, int slot)>;
    static std::int64_t run(std::int64_t count, const FramePipelineOptions& options, int ringSize,
                            const ProduceSlot& produce, const ConsumeSlot& consume, const CancelToken* cancel);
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
    return FramePipelineCore::run(
        count, o, o.maxInFlight,
        [&](std::int64_t index, int worker, int slot) {
            ring[static_cast<std::size_t>(slot)] = functions.produce(index, worker);
        },
        [&](std::int64_t index, int slot) {
            Frame& frame = ring[static_cast<std::size_t>(slot)];
            functions.consume(index, frame);
            frame = Frame();
        },
        cancel);
}

} // namespace knt::exporter
