#include "model/Interpolation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <unordered_map>

namespace knt::Interpolation {

namespace {

// Static initialisation runs on the thread that runs main().
const std::thread::id kMainThread = std::this_thread::get_id();

std::atomic<std::uint64_t> g_generation{0};

struct CacheKey {
    Uuid scene;
    Uuid layer;
    friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

struct CacheKeyHash {
    std::size_t operator()(const CacheKey& k) const noexcept
    {
        const std::size_t a = std::hash<Uuid>{}(k.scene);
        const std::size_t b = std::hash<Uuid>{}(k.layer);
        return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};

struct CacheEntry {
    double time = 0;
    std::uint64_t gen = 0;
    Transform inputTransform;
    Size inputSize;
    std::size_t inputKfCount = 0;
    Layer resolved;
};

// Only layers of this many keyframes or more are kept: a layer of fewer is resolved afresh in less
// time than a lookup and the copy of a stored result take.
constexpr std::size_t kCachedFromKeyframes = 64;
// The cache holds at most this many layers.
constexpr std::size_t kMaxCacheEntries = 4096;
// invalidate() empties a cache of up to this many entries at once.
constexpr std::size_t kClearAtOnceUpTo = 1024;

// Main thread only.
std::unordered_map<CacheKey, CacheEntry, CacheKeyHash>& cache()
{
    static std::unordered_map<CacheKey, CacheEntry, CacheKeyHash> map;
    return map;
}

bool onMainThread()
{
    return std::this_thread::get_id() == kMainThread;
}

double lerp(double a, double b, double e)
{
    return a + e * (b - a);
}

// Orders by time; a time that is not a number sorts after every other, so the order stays strict.
bool earlier(const Keyframe* l, const Keyframe* r)
{
    const bool ln = std::isnan(l->time);
    const bool rn = std::isnan(r->time);
    if (ln || rn) {
        return !ln && rn;
    }
    return l->time < r->time;
}

KeyValue blend(const KeyValue& a, const KeyValue& b, double e)
{
    if (a.kind() != b.kind()) {
        return b;
    }
    switch (a.kind()) {
    case KeyValue::Kind::number:
        return KeyValue::number(lerp(*a.asNumber(), *b.asNumber(), e));
    case KeyValue::Kind::color: {
        const ColorRGBA& x = *a.asColor();
        const ColorRGBA& y = *b.asColor();
        return KeyValue::color({lerp(x.r, y.r, e), lerp(x.g, y.g, e), lerp(x.b, y.b, e), lerp(x.a, y.a, e)});
    }
    case KeyValue::Kind::point: {
        const Point& x = *a.asPoint();
        const Point& y = *b.asPoint();
        return KeyValue::point({lerp(x.x, y.x, e), lerp(x.y, y.y, e)});
    }
    case KeyValue::Kind::size: {
        const Size& x = *a.asSize();
        const Size& y = *b.asSize();
        return KeyValue::size({lerp(x.width, y.width, e), lerp(x.height, y.height, e)});
    }
    case KeyValue::Kind::shadow:
    case KeyValue::Kind::cursor:
    case KeyValue::Kind::fontName:
        return e >= 1 ? b : a;
    }
    return b;
}

// Writes a sampled value into the field its property drives; a value of another case is ignored.
void apply(Layer& layer, AnimatableProperty property, const KeyValue& v)
{
    if (v.kind() != valueKindFor(property)) {
        return;
    }
    const double* n = v.asNumber();
    switch (property) {
    case AnimatableProperty::x:
        layer.transform.x = *n;
        break;
    case AnimatableProperty::y:
        layer.transform.y = *n;
        break;
    case AnimatableProperty::rotation:
        layer.transform.rotation = *n;
        break;
    case AnimatableProperty::scaleX:
        layer.transform.scaleX = *n;
        break;
    case AnimatableProperty::scaleY:
        layer.transform.scaleY = *n;
        break;
    case AnimatableProperty::opacity:
        layer.opacity = *n;
        break;
    case AnimatableProperty::fill:
        layer.fill = *v.asColor();
        break;
    case AnimatableProperty::stroke:
        layer.stroke = *v.asColor();
        break;
    case AnimatableProperty::strokeWidth:
        layer.strokeWidth = *n;
        break;
    case AnimatableProperty::width:
        layer.size.width = *n;
        break;
    case AnimatableProperty::height:
        layer.size.height = *n;
        break;
    case AnimatableProperty::cornerRadius:
        layer.cornerRadius = *n;
        break;
    case AnimatableProperty::shadow:
        layer.shadow = *v.asShadow();
        break;
    case AnimatableProperty::cursorVariant:
        layer.cursorVariant = *v.asCursor();
        break;
    case AnimatableProperty::groupGap:
        layer.groupGap = *n;
        break;
    case AnimatableProperty::fontSize:
        layer.fontSize = *n;
        break;
    case AnimatableProperty::fontName:
        layer.fontName = *v.asFontName();
        break;
    case AnimatableProperty::textColor:
        layer.textColor = *v.asColor();
        break;
    case AnimatableProperty::lineArcBend:
        layer.lineArcBend = *n;
        break;
    case AnimatableProperty::lineWaveFrequency:
        layer.lineWaveFrequency = *n;
        break;
    case AnimatableProperty::lineWaveAmplitude:
        layer.lineWaveAmplitude = *n;
        break;
    }
}

// The value at t of the n keyframes from `list`, ordered by time.
KeyValue sampledValue(const Keyframe* const* list, std::size_t n, double t)
{
    if (t <= list[0]->time) {
        return list[0]->value;
    }
    if (list[n - 1]->time <= t || n == 1) {
        return list[n - 1]->value;
    }
    std::size_t i = 0;
    bool found = false;
    for (; i + 1 < n; ++i) {
        if (list[i]->time <= t && t <= list[i + 1]->time) {
            found = true;
            break;
        }
    }
    if (!found) {
        return list[n - 1]->value;
    }
    const Keyframe& k0 = *list[i];
    const Keyframe& k1 = *list[i + 1];
    const double holdEnd = std::min(k0.time + std::max(k0.wait, 0.0), k1.time);
    if (t <= holdEnd) {
        return k0.value;
    }
    const double d = k1.time - holdEnd;
    const double p = d > 0 ? (t - holdEnd) / d : 0.0;
    const double e = k0.easing.apply(p);
    return blend(k0.value, k1.value, e);
}

} // namespace

KeyValue sampledValue(const std::vector<const Keyframe*>& list, double t)
{
    return sampledValue(list.data(), list.size(), t);
}

Layer resolve(const Layer& layer, double t)
{
    Layer result = layer;
    if (layer.keyframes.empty()) {
        return result;
    }
    // The keyframes by property, each property's in time order and equal times in stored order
    // (their places in the one list order them). Reused by every call on this thread: resolving
    // many layers allocates nothing for it.
    thread_local std::vector<const Keyframe*> order;
    order.clear();
    for (const Keyframe& k : layer.keyframes) {
        order.push_back(&k);
    }
    std::sort(order.begin(), order.end(), [](const Keyframe* l, const Keyframe* r) {
        const std::size_t lp = caseIndex(l->property);
        const std::size_t rp = caseIndex(r->property);
        if (lp != rp) {
            return lp < rp;
        }
        if (earlier(l, r)) {
            return true;
        }
        if (earlier(r, l)) {
            return false;
        }
        return l < r;
    });
    for (std::size_t first = 0; first < order.size();) {
        std::size_t end = first + 1;
        while (end < order.size() && order[end]->property == order[first]->property) {
            ++end;
        }
        apply(result, order[first]->property, sampledValue(order.data() + first, end - first, t));
        first = end;
    }
    return result;
}

Layer resolveCached(const Uuid& sceneId, const Layer& layer, double t)
{
    if (layer.keyframes.size() < kCachedFromKeyframes || !onMainThread()) {
        return resolve(layer, t);
    }
    auto& map = cache();
    const CacheKey key{sceneId, layer.id};
    const std::uint64_t gen = g_generation.load(std::memory_order_relaxed);
    auto it = map.find(key);
    if (it != map.end()) {
        const CacheEntry& e = it->second;
        if (e.time == t && e.gen == gen && e.inputTransform == layer.transform && e.inputSize == layer.size &&
            e.inputKfCount == layer.keyframes.size()) {
            return e.resolved;
        }
    }
    Layer result = resolve(layer, t);
    if (it != map.end()) {
        // The entry is reused in place: its strings and lists keep their storage.
        CacheEntry& e = it->second;
        e.time = t;
        e.gen = gen;
        e.inputTransform = layer.transform;
        e.inputSize = layer.size;
        e.inputKfCount = layer.keyframes.size();
        e.resolved = result;
        return result;
    }
    if (map.size() >= kMaxCacheEntries) {
        // Full: stale entries go first; when every entry is current, the cache starts over.
        std::erase_if(map, [gen](const auto& entry) { return entry.second.gen != gen; });
        if (map.size() >= kMaxCacheEntries)
            map.clear();
    }
    map.emplace(key, CacheEntry{t, gen, layer.transform, layer.size, layer.keyframes.size(), result});
    return result;
}

void invalidate()
{
    g_generation.fetch_add(1, std::memory_order_relaxed);
    // Stale entries can never answer again. A small cache is emptied at once; a large one keeps its
    // entries to be overwritten in place by the next resolve of the same layer (dropping tens of
    // thousands of resolved layers after every edit costs more than the edit), and sheds the stale
    // ones when it reaches its bound.
    if (onMainThread() && cache().size() <= kClearAtOnceUpTo) {
        cache().clear();
    }
}

std::uint64_t generation()
{
    return g_generation.load(std::memory_order_relaxed);
}

std::size_t cacheCapacity()
{
    return kMaxCacheEntries;
}

std::size_t cachedFromKeyframes()
{
    return kCachedFromKeyframes;
}

std::size_t cacheClearedAtOnceUpTo()
{
    return kClearAtOnceUpTo;
}

std::size_t cacheEntryCount()
{
    return onMainThread() ? cache().size() : 0;
}

} // namespace knt::Interpolation
