// The halo cache: the images of halos kept for every painting thread, least recently used out.

#include "render/paint/HaloCache.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace knt::painting {

namespace {

// Images every painting thread shares (the bands of one picture, pictures painted ahead, export
// frames): blurred halo masks and halos scaled up to device pixels. They are keyed by what they
// show, never by where it is drawn, so a halo moved by whole pixels is found again. A thread asking
// for an image another thread is making waits for it instead of making it twice. Within a budget of
// bytes and entries, least recently used first out.
template <class Key, class KeyHash>
class SharedImages {
public:
    SharedImages(std::size_t maxBytes, std::size_t maxEntries) : maxBytes_(maxBytes), maxEntries_(maxEntries) { }

    // The image for `key`, made by `make(true)` and kept. With `keepFromSecondSight` a key asked for
    // the first time is only noted: what `make(false)` returns is returned and not kept; a second
    // asking makes and keeps it.
    QImage get(const Key& key, bool keepFromSecondSight, const std::function<QImage(bool keep)>& make)
    {
        std::unique_lock lock(mutex_);
        std::shared_ptr<Slot> slot;
        auto it = slots_.find(key);
        if (it == slots_.end()) {
            slot = std::make_shared<Slot>();
            slot->noted = keepFromSecondSight;
            slot->use = order_.insert(order_.end(), key);
            slots_.emplace(key, slot);
            trim();
            if (keepFromSecondSight) {
                lock.unlock();
                return make(false);
            }
        } else {
            slot = it->second;
            order_.splice(order_.end(), order_, slot->use);
            if (slot->ready)
                return slot->image;
            if (slot->noted) {
                slot->noted = false;
            } else {
                // Being made on another thread.
                wake_.wait(lock, [&] { return slot->ready || slot->failed; });
                if (slot->ready)
                    return slot->image;
                lock.unlock();
                return make(false);
            }
        }
        lock.unlock();
        QImage image;
        try {
            image = make(true);
        } catch (...) {
            drop(key, slot);
            throw;
        }
        lock.lock();
        slot->image = image;
        slot->ready = true;
        bytes_ += std::size_t(std::max<qsizetype>(image.sizeInBytes(), 0));
        trim();
        wake_.notify_all();
        return image;
    }

    std::size_t bytes() const
    {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    struct Slot {
        QImage image;
        typename std::list<Key>::iterator use; // its place in order_
        bool noted = false;                    // seen once, nothing kept
        bool ready = false;
        bool failed = false;
    };

    void drop(const Key& key, const std::shared_ptr<Slot>& slot)
    {
        std::lock_guard lock(mutex_);
        slot->failed = true;
        auto it = slots_.find(key);
        if (it != slots_.end() && it->second == slot) {
            order_.erase(slot->use);
            slots_.erase(it);
        }
        wake_.notify_all();
    }

    // Mutex held.
    void trim()
    {
        while (bytes_ > maxBytes_ || slots_.size() > maxEntries_) {
            auto oldest = slots_.end();
            for (const Key& key : order_) {
                const auto it = slots_.find(key);
                if (it->second->ready || it->second->noted) {
                    oldest = it;
                    break;
                }
            }
            if (oldest == slots_.end())
                return; // all being made
            bytes_ -= std::size_t(std::max<qsizetype>(oldest->second->image.sizeInBytes(), 0));
            order_.erase(oldest->second->use);
            slots_.erase(oldest);
        }
    }

    const std::size_t maxBytes_, maxEntries_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_map<Key, std::shared_ptr<Slot>, KeyHash> slots_;
    std::list<Key> order_; // least recently used first
    std::size_t bytes_ = 0;
};

inline void hashIn(std::size_t& h, std::size_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}
inline void hashIn(std::size_t& h, double v)
{
    hashIn(h, std::hash<double>{}(v));
}
inline void hashIn(std::size_t& h, const QRectF& r)
{
    hashIn(h, r.x());
    hashIn(h, r.y());
    hashIn(h, r.width());
    hashIn(h, r.height());
}

struct BlurKeyHash {
    std::size_t operator()(const BlurKey& k) const
    {
        std::size_t h = std::size_t(k.maskHash);
        hashIn(h, std::size_t(k.width) << 32 | std::size_t(k.height));
        hashIn(h, k.sigma);
        return h;
    }
};

struct ScaledHaloKeyHash {
    std::size_t operator()(const ScaledHaloKey& k) const
    {
        std::size_t h = BlurKeyHash{}(k.blur);
        hashIn(h, std::size_t(k.k) << 32 | std::size_t(k.color));
        hashIn(h, k.at);
        hashIn(h, k.hidden);
        return h;
    }
};

// Halos of layers that stay put are the same picture frame after frame, and layers alike in shape
// and size cast the same halo elsewhere. Blurred masks are kept as they come (the blur is the
// expensive part of a halo); halos scaled up from reduced masks once drawn a second time.
constexpr std::size_t kBlurCacheBytes = std::size_t(8) << 20;
constexpr std::size_t kScaledHaloCacheBytes = std::size_t(32) << 20;

SharedImages<BlurKey, BlurKeyHash>& blurCache()
{
    static auto* cache = new SharedImages<BlurKey, BlurKeyHash>(kBlurCacheBytes, 512); // lives until exit
    return *cache;
}

SharedImages<ScaledHaloKey, ScaledHaloKeyHash>& scaledHaloCache()
{
    static auto* cache = new SharedImages<ScaledHaloKey, ScaledHaloKeyHash>(kScaledHaloCacheBytes, 256);
    return *cache;
}

} // namespace

std::uint64_t hashOfMask(const QImage& mask)
{
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < mask.height(); ++y) {
        const std::string_view row(reinterpret_cast<const char*>(mask.constScanLine(y)), std::size_t(mask.width()) * 4);
        h = (h ^ std::hash<std::string_view>{}(row)) * 1099511628211ull;
    }
    return h;
}

QImage cachedBlurredMask(const BlurKey& key, const std::function<QImage()>& make)
{
    return blurCache().get(key, false, [&](bool) { return make(); });
}

QImage cachedScaledHalo(const ScaledHaloKey& key, const std::function<QImage(bool keep)>& make)
{
    return scaledHaloCache().get(key, true, make);
}

} // namespace knt::painting
