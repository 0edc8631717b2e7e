// The number index: values found by number across the table's growth, including numbers that share
// their first slot, the extreme ints and negative ones; a number keeps its first value.
#include "foundation/NumberIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

TEST(NumberIndex, EveryNumberKeepsItsFirstValueThroughTheGrowth)
{
    NumberIndex index;
    EXPECT_EQ(index.find(0), -1);
    EXPECT_TRUE(index.numbers().empty());

    // Native-like numbers (family × 10000 + n), numbers 2^26 apart (one first slot in a small
    // table), and the extremes.
    std::vector<int> numbers;
    for (int family = 1; family <= 30; ++family)
        for (int n = 1; n <= 40; ++n)
            numbers.push_back(family * 10000 + n);
    for (int k = -8; k <= 8; ++k)
        numbers.push_back(k * (1 << 26));
    for (int extreme : { INT_MIN, INT_MIN + 1, -1, INT_MAX - 1, INT_MAX, 1 })
        numbers.push_back(extreme);

    for (size_t i = 0; i < numbers.size(); ++i) {
        ASSERT_TRUE(index.insert(numbers[i], int32_t(i))) << numbers[i];
        EXPECT_FALSE(index.insert(numbers[i], 99999)) << numbers[i];
        EXPECT_EQ(index.size(), i + 1);
    }
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(index.find(numbers[i]), int32_t(i)) << numbers[i];
    for (int absent : { 2, 10000, 310001, -2, 5 * (1 << 26) + 1 })
        EXPECT_EQ(index.find(absent), -1) << absent;

    std::vector<int> ascending = numbers;
    std::sort(ascending.begin(), ascending.end());
    EXPECT_EQ(index.numbers(), ascending);
}

} // namespace
