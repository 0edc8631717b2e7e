// CLinkedList, with and without its index by value, against std::list, and its edge cases.
#include "foundation/LinkedList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Walks begin to end with the forward links.
template <typename T, ListIndex Index>
std::vector<T> forward(const CLinkedList<T, Index>& list)
{
    return std::vector<T>(list.begin(), list.end());
}

// Walks from end back to begin by decrementing, so only the backward links are exercised. A list
// whose forward and backward walks disagree fails one of the two comparisons.
template <typename T, ListIndex Index>
std::vector<T> backward(const CLinkedList<T, Index>& list)
{
    std::vector<T> values;
    auto at = list.end();
    while (at != list.begin())
        values.push_back(*--at);
    return values;
}

TEST(LinkedList, EraseRangeOfEverythingEmptiesTheList)
{
    CLinkedList<int> list;
    for (int value : { 1, 2, 3 })
        list.pushBack(value);
    // Erasing the whole range returns end, and the list must be left empty with begin equal to
    // end.
    EXPECT_EQ(list.eraseRange(list.begin(), list.end()), list.end());
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.begin(), list.end());
}

TEST(LinkedList, InsertBeforeBeginOfAnEmptyList)
{
    CLinkedList<int> list;
    // On an empty list begin equals end, so this inserts into an empty list. Both walks must then
    // agree on the single node.
    auto inserted = list.insert(list.begin(), 7);
    EXPECT_EQ(*inserted, 7);
    EXPECT_EQ(forward(list), std::vector<int> { 7 });
    EXPECT_EQ(backward(list), std::vector<int> { 7 });
}

TEST(LinkedList, PushFrontWalksNewestFirst)
{
    CLinkedList<int> list;
    for (int value : { 1, 2, 3 })
        list.pushFront(value);
    EXPECT_EQ(forward(list), (std::vector<int> { 3, 2, 1 }));
}

TEST(LinkedList, AppendRangeOfItself)
{
    CLinkedList<int> list;
    list.pushBack(1);
    list.pushBack(2);
    // The range is taken before appending: the result is the two original values once more, not a
    // copy that keeps growing.
    list.appendRange(list.begin(), list.end());
    EXPECT_EQ(forward(list), (std::vector<int> { 1, 2, 1, 2 }));
}

struct Rect {
    int left, top, right, bottom;
    bool operator==(const Rect&) const = default;
};

// The derived type adds nothing, so this test only concerns destruction through the base.
class CRectListForTest : public CLinkedList<Rect> { };

TEST(LinkedList, DeletedThroughTheBaseFreesEveryNode)
{
    // The unique_ptr deletes through a CLinkedList<Rect> pointer, so the nodes are destroyed
    // through the base type.
    std::unique_ptr<CLinkedList<Rect>> list = std::make_unique<CRectListForTest>();
    list->pushBack({ 0, 0, 10, 10 });
    list->pushBack({ 5, 5, 20, 20 });
    EXPECT_EQ(list->back(), (Rect { 5, 5, 20, 20 }));
    EXPECT_EQ(list->begin()->right, 10);
}

template <typename List>
class LinkedListKinds : public testing::Test { };
using ListKinds = testing::Types<CLinkedList<int>, CLinkedList<int, ListIndex::ByValue>>;
// Every typed test runs on both the plain list and the list indexed by value.
TYPED_TEST_SUITE(LinkedListKinds, ListKinds);

TYPED_TEST(LinkedListKinds, BehavesLikeStdList)
{
    // A fixed seed makes any failing sequence of steps repeat exactly.
    std::mt19937 random(12345);
    auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    TypeParam list;
    TypeParam other;
    std::list<int> model;
    std::list<int> otherModel;
    for (int step = 0; step < 20000; ++step) {
        int value = pick(20);
        // position ranges from 0 to size, where size means end, so inserts at the back and erase
        // attempts at end both occur.
        int position = pick(static_cast<int>(model.size()) + 1);
        auto at = std::next(list.begin(), position);
        auto modelAt = std::next(model.begin(), position);
        // Twelve outcomes: cases 2 and 3 both insert, making insertion twice as likely. The
        // default branch clears the list only once in 50 draws.
        switch (pick(12)) {
        case 0:
            list.pushBack(value);
            model.push_back(value);
            break;
        case 1:
            list.pushFront(value);
            model.push_front(value);
            break;
        case 2:
        case 3: {
            auto inserted = list.insert(at, value);
            auto modelInserted = model.insert(modelAt, value);
            EXPECT_EQ(std::distance(list.begin(), inserted), std::distance(model.begin(), modelInserted));
            break;
        }
        case 4:
            // Erasing at end is undefined for both lists, so a draw at end skips the step.
            if (modelAt != model.end()) {
                auto following = list.eraseNode(at);
                auto modelFollowing = model.erase(modelAt);
                EXPECT_EQ(std::distance(list.begin(), following), std::distance(model.begin(), modelFollowing));
            }
            break;
        case 5: {
            // length runs from 0 to the count of nodes after position, so the range never passes
            // end.
            int length = pick(static_cast<int>(model.size()) - position + 1);
            list.eraseRange(at, std::next(at, length));
            model.erase(modelAt, std::next(modelAt, length));
            break;
        }
        case 6:
            // eraseValue must report how many nodes it removed.
            EXPECT_EQ(list.eraseValue(value), static_cast<unsigned>(std::count(model.begin(), model.end(), value)));
            model.remove(value);
            break;
        case 7:
            // Copies the tail into other and leaves list itself unchanged.
            other.appendRange(at, list.end());
            otherModel.insert(otherModel.end(), modelAt, model.end());
            break;
        case 8:
            EXPECT_EQ(list.eraseIf([value](int held) { return held % 7 == value % 7; }),
                static_cast<unsigned>(std::count_if(model.begin(), model.end(), [value](int held) { return held % 7 == value % 7; })));
            model.remove_if([value](int held) { return held % 7 == value % 7; });
            break;
        case 9:
            EXPECT_EQ(list.contains(value), std::count(model.begin(), model.end(), value) != 0);
            break;
        case 10: {
            // reorder takes a permutation where order[k] is the old index of the value placed
            // k-th. From {a, b, c}, order {2, 0, 1} gives {c, a, b}, as the model's rebuild shows.
            std::vector<uint32_t> order(model.size());
            std::iota(order.begin(), order.end(), 0u);
            std::shuffle(order.begin(), order.end(), random);
            const std::vector<int> before(model.begin(), model.end());
            list.reorder(order);
            model.clear();
            for (uint32_t place : order)
                model.push_back(before[place]);
            break;
        }
        default:
            if (pick(50) == 0) {
                list.clear();
                model.clear();
            }
            break;
        }
        ASSERT_EQ(list.count(), model.size());
        // Full walks are linear, so they run only every 97 steps; the count is compared on every
        // step.
        if (step % 97 == 0) {
            ASSERT_EQ(forward(list), std::vector<int>(model.begin(), model.end()));
            ASSERT_EQ(backward(list), std::vector<int>(model.rbegin(), model.rend()));
            ASSERT_EQ(forward(other), std::vector<int>(otherModel.begin(), otherModel.end()));
        }
        // other only grows through appends, so it is capped to keep the walks short.
        if (otherModel.size() > 200) {
            other.clear();
            otherModel.clear();
        }
    }
    EXPECT_EQ(forward(list), std::vector<int>(model.begin(), model.end()));
}

}
