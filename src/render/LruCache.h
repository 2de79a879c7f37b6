#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace knt {

// A thread-safe least-recently-used table bounded by the total cost of its entries (an entry's cost
// is given when it is stored; use 1 to bound the count) and, when given, by their count as well.
// The most recently stored entry is always kept, even when it alone exceeds the capacity. Every
// hand-kept table of recent things in the painter and its bodies is one of these.
template <class Key, class Value, class Hash = std::hash<Key>>
class LruCache {
public:
    explicit LruCache(std::int64_t capacity, std::size_t maxCount = std::numeric_limits<std::size_t>::max())
        : m_capacity(capacity), m_maxCount(maxCount)
    { }

    std::optional<Value> find(const Key& key)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_index.find(key);
        if (it == m_index.end())
            return std::nullopt;
        m_order.splice(m_order.begin(), m_order, it->second);
        return it->second->value;
    }

    void insert(const Key& key, Value value, std::int64_t cost = 1)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_index.find(key); it != m_index.end()) {
            m_total -= it->second->cost;
            m_order.erase(it->second);
            m_index.erase(it);
        }
        m_order.push_front(Entry{key, std::move(value), cost});
        m_index.emplace(key, m_order.begin());
        m_total += cost;
        evict();
    }

    void erase(const Key& key)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_index.find(key); it != m_index.end()) {
            m_total -= it->second->cost;
            m_order.erase(it->second);
            m_index.erase(it);
        }
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_order.clear();
        m_index.clear();
        m_total = 0;
    }

    void setCapacity(std::int64_t capacity)
    {
        std::lock_guard lock(m_mutex);
        m_capacity = capacity;
        evict();
    }

    std::int64_t capacity() const
    {
        std::lock_guard lock(m_mutex);
        return m_capacity;
    }

    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_index.size();
    }

    std::int64_t totalCost() const
    {
        std::lock_guard lock(m_mutex);
        return m_total;
    }

private:
    struct Entry {
        Key key;
        Value value;
        std::int64_t cost;
    };

    void evict()
    {
        while ((m_total > m_capacity || m_order.size() > m_maxCount) && m_order.size() > 1) {
            const Entry& last = m_order.back();
            m_total -= last.cost;
            m_index.erase(last.key);
            m_order.pop_back();
        }
    }

    mutable std::mutex m_mutex;
    std::list<Entry> m_order;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> m_index;
    std::int64_t m_capacity;
    std::size_t m_maxCount;
    std::int64_t m_total = 0;
};

} // namespace knt
