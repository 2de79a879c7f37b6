#pragma once

// Work split over threads of its own for the length of one call: long documents are read, written
// and compared, and scenes of many layers evaluated, in a few slices at once.

#include <cstddef>
#include <functional>

namespace knt {

// The threads a long job is split over: one a core, at most 8.
std::size_t sliceThreads();

// Runs work(0) … work(count − 1) at once, work(0) on the calling thread and every other on a thread
// of its own (on the calling thread too, after work(0), where no thread could be started), and
// returns when all have. What any of them throws is thrown here once all are done: the first in
// the order of k.
void runOnThreads(std::size_t count, const std::function<void(std::size_t)>& work);

} // namespace knt
