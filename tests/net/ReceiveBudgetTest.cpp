// Receive budgets: a connection's bound, the total over all connections, and charges that move
// between budgets.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "net/layer/ReceiveBudget.h"

namespace {

TEST(ReceiveBudget, EachConnectionAndAllTogetherAreBounded)
{
    const uint64_t before = ReceiveBudget::heldByAll();
    ReceiveBudget one;
    EXPECT_TRUE(one.tryCharge(kConnectionReceiveBound - 10));
    EXPECT_FALSE(one.tryCharge(11)) << "past the connection's bound";
    EXPECT_EQ(one.chargeUpTo(100), 10u) << "what fits";
    EXPECT_EQ(one.held(), kConnectionReceiveBound);

    // Full connections until the total is reached: then no connection gets more.
    std::vector<std::unique_ptr<ReceiveBudget>> others;
    while (ReceiveBudget::heldByAll() + kConnectionReceiveBound <= kTotalReceiveBound) {
        others.push_back(std::make_unique<ReceiveBudget>());
        ASSERT_TRUE(others.back()->tryCharge(kConnectionReceiveBound));
    }
    ReceiveBudget last;
    const uint64_t left = kTotalReceiveBound - ReceiveBudget::heldByAll();
    ASSERT_LT(left, kConnectionReceiveBound);
    EXPECT_EQ(last.chargeUpTo(kConnectionReceiveBound), left) << "only what is left of the total";
    EXPECT_FALSE(last.tryCharge(1));
    one.release(1000);
    EXPECT_TRUE(last.tryCharge(1000)) << "room made by another connection";

    // A charge that moves between budgets leaves the total as it was.
    const uint64_t total = ReceiveBudget::heldByAll();
    one.release(500);
    last.charge(500);
    EXPECT_EQ(ReceiveBudget::heldByAll(), total);

    others.clear();
    EXPECT_LT(ReceiveBudget::heldByAll(), total) << "a budget that goes gives back what it held";
    EXPECT_EQ(ReceiveBudget::heldByAll(), before + one.held() + last.held());
}

}
