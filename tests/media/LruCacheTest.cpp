#include "render/LruCache.h"

#include <gtest/gtest.h>

#include <string>

namespace knt {
namespace {

// Both bounds: the total cost and, when given, the count; the least recently used goes first.
TEST(LruCache, BoundsCostAndCountLeastRecentlyUsedFirst)
{
    LruCache<std::string, int> cache(100, 3);
    cache.insert("a", 1, 10);
    cache.insert("b", 2, 10);
    cache.insert("c", 3, 10);
    ASSERT_EQ(cache.find("a"), 1); // "b" is now the least recently used
    cache.insert("d", 4, 10);
    EXPECT_FALSE(cache.find("b"));
    EXPECT_EQ(cache.count(), 3u);

    cache.insert("big", 5, 95); // over the cost: all older entries go, the newest stays
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.find("big"), 5);
    EXPECT_EQ(cache.totalCost(), 95);

    cache.erase("big");
    cache.erase("absent");
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalCost(), 0);
}

} // namespace
} // namespace knt
