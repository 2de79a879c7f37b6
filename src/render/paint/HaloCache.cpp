// The halo cache: the images of halos kept for every painting thread, least recently used out.

#include "render/paint/HaloCache.h"

#include "render/LruCache.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace knt::painting {

namespace {

// Images every painting thread shares (the bands of one picture, pictures painted ahead, export
// frames): blurred halo masks and halos scaled up to device pixels. A thread asking for an image
// another thread is making waits for it instead of making it twice. Within a budget of bytes and
// entries, least recently used first out; an image being made is not counted until it is kept.
template <class Key, class KeyHash>
class SharedImages {
public:
    SharedImages(std::size_t maxBytes, std::size_t maxEntries)
        : maxBytes_(maxBytes), kept_(static_cast<std::int64_t>(maxBytes), maxEntries)
    { }

    // The image for `key`, made by `make(true)` and kept. With `keepFromSecondSight` a key asked for
    // the first time is only noted: what `make(false)` returns is returned and not kept; a second
    // asking makes and keeps it.
    QImage get(const Key& key, bool keepFromSecondSight, const std::function<QImage(bool keep)>& make)
    {
        std::unique_lock lock(mutex_);
        if (const std::optional<Kept> kept = kept_.find(key)) {
            if (!kept->noted)
                return kept->image;
            kept_.erase(key); // seen before: made and kept this time
        } else if (const auto it = making_.find(key); it != making_.end()) {
            // Being made on another thread.
            const std::shared_ptr<Making> other = it->second;
            wake_.wait(lock, [&] { return other->done; });
            if (other->made)
                return other->image;
            lock.unlock();
            return make(false);
        } else if (keepFromSecondSight) {
            kept_.insert(key, Kept{QImage(), true}, 0);
            lock.unlock();
            return make(false);
        }
        const auto making = std::make_shared<Making>();
        making_.emplace(key, making);
        lock.unlock();
        QImage image;
        try {
            image = make(true);
        } catch (...) {
            finish(key, *making, nullptr);
            throw;
        }
        finish(key, *making, &image);
        return image;
    }

private:
    struct Kept {
        QImage image;
        bool noted = false; // seen once, nothing kept
    };
    struct Making {
        QImage image;
        bool done = false;
        bool made = false; // done with an image (not a failure)
    };

    // Ends the making of `key`: the image (none when making it failed) is kept, within the budget,
    // and handed to the threads waiting for it.
    void finish(const Key& key, Making& making, const QImage* image)
    {
        std::lock_guard lock(mutex_);
        making_.erase(key);
        making.done = true;
        if (image) {
            making.image = *image;
            making.made = true;
            const auto bytes = std::size_t(std::max<qsizetype>(image->sizeInBytes(), 0));
            if (bytes <= maxBytes_)
                kept_.insert(key, Kept{*image, false}, static_cast<std::int64_t>(bytes));
        }
        wake_.notify_all();
    }

    const std::size_t maxBytes_;
    std::mutex mutex_; // over making_ and the steps from finding a key to making it
    std::condition_variable wake_;
    LruCache<Key, Kept, KeyHash> kept_;
    std::unordered_map<Key, std::shared_ptr<Making>, KeyHash> making_;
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
        hashIn(h, std::size_t(k.size.width()) << 32 | std::size_t(k.size.height()));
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
