/*
 * Tests runOnThreads(count, fn), which calls fn once for each slice index from 0 to count - 1.
 * Slice 0 must run on the calling thread, and a count of 0 calls nothing. When slices throw, the
 * call waits for every slice and then rethrows the exception of the lowest-numbered failing slice.
 */
#include "model/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace knt {
namespace {

TEST(RunOnThreads, RunsEverySliceOnceTheFirstOnTheCallingThread)
{
    for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(5)}) {
        // Atomic counters, since slices may run at once on different threads.
        std::vector<std::atomic<int>> runs(count);
        std::thread::id first;
        runOnThreads(count, [&](std::size_t k) {
            ++runs[k];
            if (k == 0)
                first = std::this_thread::get_id();
        });
        for (std::size_t k = 0; k < count; ++k)
            EXPECT_EQ(runs[k].load(), 1) << count << " slices, slice " << k;
        if (count > 0) {
            EXPECT_EQ(first, std::this_thread::get_id());
        }
    }
}

TEST(RunOnThreads, ThrowsTheFirstErrorInSliceOrderOnceAllHaveRun)
{
    std::atomic<int> finished{0};
    try {
        runOnThreads(4, [&](std::size_t k) {
            if (k == 3)
                throw std::runtime_error("slice 3");
            if (k == 1) {
                // Later than slice 3's error, yet first in slice order.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                throw std::runtime_error("slice 1");
            }
            ++finished;
        });
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "slice 1");
    }
    // Slices 0 and 2 still finished, so the error was thrown only after every slice had run.
    EXPECT_EQ(finished.load(), 2);
}

} // namespace
} // namespace knt
