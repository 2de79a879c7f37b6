#pragma once

// A set that keeps insertion order: "first selected" is the earliest selected, in every view and
// command. Membership tests on a small set are a scan; a large one (select all of thousands of
// layers) keeps a hash index beside the order, so building it, testing membership and comparing
// two sets grow linearly with the items. The index is one flat table of positions (open
// addressing, linear probing, at most half full): a set of a million ids is copied, built and let
// go as two blocks of memory, not a million separate nodes.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <unordered_set> // (kept for the files that take it from here)
#include <vector>

namespace knt {

template <class T>
class OrderedSet {
public:
    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> items)
    {
        for (const T& item : items)
            insert(item);
    }
    template <class It>
    OrderedSet(It first, It last)
    {
        for (; first != last; ++first)
            insert(*first);
    }

    // Room for `count` items without growing again.
    void reserve(std::size_t count)
    {
        m_items.reserve(count);
        if (count > kIndexFrom && m_slots.size() < 2 * count)
            rebuildIndex(count);
    }

    // Appends `item` unless present; true when it was added.
    bool insert(const T& item)
    {
        if (m_slots.empty()) {
            if (std::find(m_items.begin(), m_items.end(), item) != m_items.end())
                return false;
            m_items.push_back(item);
            if (m_items.size() > kIndexFrom)
                rebuildIndex(m_items.size());
            return true;
        }
        const std::size_t slot = probe(item);
        if (m_slots[slot] != 0)
            return false;
        m_items.push_back(item);
        if (2 * m_items.size() > m_slots.size())
            rebuildIndex(m_items.size());
        else
            m_slots[slot] = static_cast<std::uint32_t>(m_items.size());
        return true;
    }
    // True when it was present.
    bool erase(const T& item)
    {
        if (m_slots.empty()) {
            auto it = std::find(m_items.begin(), m_items.end(), item);
            if (it == m_items.end())
                return false;
            m_items.erase(it);
            return true;
        }
        std::size_t slot = probe(item);
        if (m_slots[slot] == 0)
            return false;
        const std::uint32_t position = m_slots[slot]; // index + 1
        // Backward-shift deletion: later entries of the same run move up into the hole.
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t next = (slot + 1) & mask; m_slots[next] != 0; next = (next + 1) & mask) {
            const std::size_t home = hashOf(m_items[m_slots[next] - 1]) & mask;
            const bool stays = slot <= next ? (slot < home && home <= next) : (slot < home || home <= next);
            if (stays)
                continue;
            m_slots[slot] = m_slots[next];
            slot = next;
        }
        m_slots[slot] = 0;
        m_items.erase(m_items.begin() + std::ptrdiff_t(position - 1));
        if (m_items.size() <= kIndexFrom) {
            m_slots.clear();
            return true;
        }
        for (std::uint32_t& s : m_slots) {
            if (s > position)
                --s;
        }
        return true;
    }
    // Removes it when present, else appends it.
    void toggle(const T& item)
    {
        if (!erase(item))
            insert(item);
    }
    bool contains(const T& item) const
    {
        if (!m_slots.empty())
            return m_slots[probe(item)] != 0;
        return std::find(m_items.begin(), m_items.end(), item) != m_items.end();
    }
    void clear()
    {
        m_items.clear();
        m_slots.clear();
    }
    bool empty() const { return m_items.empty(); }
    std::size_t size() const { return m_items.size(); }
    // The earliest inserted item; the set must not be empty.
    const T& first() const { return m_items.front(); }
    const std::vector<T>& items() const { return m_items; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    // Same members, order ignored.
    friend bool operator==(const OrderedSet& l, const OrderedSet& r)
    {
        if (l.size() != r.size())
            return false;
        return std::all_of(l.begin(), l.end(), [&](const T& item) { return r.contains(item); });
    }

private:
    // Past this many items the set keeps m_slots (all of m_items); up to it, m_slots is empty.
    static constexpr std::size_t kIndexFrom = 32;

    static std::size_t hashOf(const T& item)
    {
        // Spread the bits: the table takes the low ones.
        std::uint64_t h = static_cast<std::uint64_t>(std::hash<T>{}(item));
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }

    // The slot that holds `item`, or the free slot where it would go.
    std::size_t probe(const T& item) const
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hashOf(item) & mask;; i = (i + 1) & mask) {
            const std::uint32_t s = m_slots[i];
            if (s == 0 || m_items[s - 1] == item)
                return i;
        }
    }

    // A table for at least `count` items, filled with the items there are.
    void rebuildIndex(std::size_t count)
    {
        std::size_t capacity = 64;
        while (capacity < 2 * count)
            capacity *= 2;
        m_slots.assign(capacity, 0);
        const std::size_t mask = capacity - 1;
        for (std::size_t k = 0; k < m_items.size(); ++k) {
            std::size_t i = hashOf(m_items[k]) & mask;
            while (m_slots[i] != 0)
                i = (i + 1) & mask;
            m_slots[i] = static_cast<std::uint32_t>(k + 1);
        }
    }

    std::vector<T> m_items;
    std::vector<std::uint32_t> m_slots; // position + 1 of the item in m_items; 0: free
};

} // namespace knt
