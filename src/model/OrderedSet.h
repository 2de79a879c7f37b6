#pragma once

// A set that keeps insertion order: "first selected" is the earliest selected, in every view and
// command. Membership tests on a small set are a scan; a large one (select all of thousands of
// layers) keeps a hash index beside the order, so building it, testing membership and comparing
// two sets grow linearly with the items.

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <unordered_set>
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

    // Appends `item` unless present; true when it was added.
    bool insert(const T& item)
    {
        if (contains(item))
            return false;
        m_items.push_back(item);
        if (!m_index.empty())
            m_index.insert(item);
        else if (m_items.size() > kIndexFrom)
            m_index.insert(m_items.begin(), m_items.end());
        return true;
    }
    // True when it was present.
    bool erase(const T& item)
    {
        if (!m_index.empty() && !m_index.count(item))
            return false;
        auto it = std::find(m_items.begin(), m_items.end(), item);
        if (it == m_items.end())
            return false;
        m_items.erase(it);
        if (!m_index.empty()) {
            m_index.erase(item);
            if (m_items.size() <= kIndexFrom)
                m_index.clear();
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
        if (!m_index.empty())
            return m_index.count(item) != 0;
        return std::find(m_items.begin(), m_items.end(), item) != m_items.end();
    }
    void clear()
    {
        m_items.clear();
        m_index.clear();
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
    // Past this many items the set keeps m_index (all of m_items); up to it, m_index is empty.
    static constexpr std::size_t kIndexFrom = 32;

    std::vector<T> m_items;
    std::unordered_set<T> m_index;
};

} // namespace knt
