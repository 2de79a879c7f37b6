#include "render/paint/ScratchImage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace knt {

namespace {

struct Buffer {
    std::vector<uchar> bytes;
    std::atomic<bool> busy{false};
};

constexpr std::size_t kMaxBuffers = 24;
constexpr std::size_t kMaxKeptBytes = std::size_t(64) << 20;

void release(void* info)
{
    auto* holder = static_cast<std::shared_ptr<Buffer>*>(info);
    (*holder)->busy = false;
    delete holder;
}

} // namespace

QImage scratchImage(int width, int height, bool clear)
{
    if (width <= 0 || height <= 0)
        return {};
    thread_local std::vector<std::shared_ptr<Buffer>> pool;
    const std::size_t stride = std::size_t(width) * 4;
    const std::size_t need = stride * std::size_t(height);

    std::shared_ptr<Buffer> pick;
    for (const auto& b : pool)
        if (!b->busy && b->bytes.size() >= need && (!pick || b->bytes.size() < pick->bytes.size()))
            pick = b;
    if (!pick) {
        // Drop free buffers when the pool grows too large, smallest first.
        std::size_t kept = 0;
        for (const auto& b : pool)
            kept += b->bytes.size();
        while ((pool.size() >= kMaxBuffers || kept + need > kMaxKeptBytes) && !pool.empty()) {
            auto it = std::min_element(pool.begin(), pool.end(), [](const auto& a, const auto& b) {
                if (a->busy != b->busy)
                    return !a->busy;
                return a->bytes.size() < b->bytes.size();
            });
            if ((*it)->busy)
                break;
            kept -= (*it)->bytes.size();
            pool.erase(it);
        }
        pick = std::make_shared<Buffer>();
        pick->bytes.resize(need);
        pool.push_back(pick);
    }
    pick->busy = true;
    if (clear)
        std::memset(pick->bytes.data(), 0, need);
    return QImage(pick->bytes.data(), width, height, qsizetype(stride), QImage::Format_ARGB32_Premultiplied, &release,
                  new std::shared_ptr<Buffer>(pick));
}

} // namespace knt
