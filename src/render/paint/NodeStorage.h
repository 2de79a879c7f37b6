#pragma once

// Node storage: long vectors of per-node data kept for the next vector of their kind, so that the
// plan of a large scene's next picture is written into memory the process has already touched.

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace knt::painting {

// Storage of long vectors kept for the next one of their kind: a million nodes are planned at every
// picture of an edit, and in memory the process has already touched that is many times faster than
// in fresh memory. Vectors shorter than kKeptFrom are left to the allocator.
template <class T>
class KeptStorage {
public:
    static constexpr std::size_t kKeptFrom = 65536;

    // A vector of `count` default elements: the storage of one let go before, when one holds them.
    static std::vector<T> take(std::size_t count)
    {
        std::vector<T> out;
        if (count >= kKeptFrom) {
            std::lock_guard lock(mutex());
            std::vector<std::vector<T>>& spare = spares();
            // The smallest that holds them, so that a small list does not take a large list's.
            auto best = spare.end();
            for (auto it = spare.begin(); it != spare.end(); ++it)
                if (it->capacity() >= count && (best == spare.end() || it->capacity() < best->capacity()))
                    best = it;
            if (best != spare.end()) {
                out = std::move(*best);
                spare.erase(best);
            }
        }
        out.assign(count, T{});
        return out;
    }

    static void giveBack(std::vector<T>&& storage)
    {
        if (storage.capacity() < kKeptFrom)
            return;
        std::lock_guard lock(mutex());
        std::vector<std::vector<T>>& spare = spares();
        if (spare.size() >= kMaxKept) {
            // The smallest kept goes, unless this one is smaller still.
            auto smallest = std::min_element(spare.begin(), spare.end(),
                                             [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
            if (smallest->capacity() >= storage.capacity())
                return;
            spare.erase(smallest);
        }
        spare.push_back(std::move(storage));
    }

private:
    // As many as are planned at once (a picture now, pictures ahead, exports).
    static constexpr std::size_t kMaxKept = 4;
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::vector<T>>& spares()
    {
        static auto* kept = new std::vector<std::vector<T>>(); // lives until exit
        return *kept;
    }
};

} // namespace knt::painting
