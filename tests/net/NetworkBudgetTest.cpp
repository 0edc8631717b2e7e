// Network budgets: a holder's bound, the total over all holders of a pool, charges that move
// between budgets, and pools that count apart.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "net/layer/NetworkBudget.h"

namespace {

// The same checks run on each of the three pools in turn.
TEST(NetworkBudget, EachHolderAndAllTogetherAreBounded)
{
    struct Case {
        const char* name;
        NetworkBudget::Pool& pool;
        uint64_t holderBound;
        uint64_t totalBound;
    };
    const Case cases[] = {
        { "receive", NetworkBudget::receivePool(), kConnectionReceiveBound, kTotalReceiveBound },
        { "send", NetworkBudget::sendPool(), kConnectionSendBound, kTotalSendBound },
        { "HTTP reply", NetworkBudget::httpReplyPool(), kTotalHttpReplyBound, kTotalHttpReplyBound },
    };
    for (const Case& c : cases) {
        NetworkBudget::Pool& pool = c.pool;
        EXPECT_EQ(pool.holderBound(), c.holderBound) << c.name;
        EXPECT_EQ(pool.totalBound(), c.totalBound) << c.name;
        // What other holders already have in this pool, so the final check is relative to it.
        const uint64_t before = pool.heldByAll();
        NetworkBudget one(pool);
        EXPECT_TRUE(one.tryCharge(c.holderBound - 10)) << c.name;
        // Starting 10 under the bound, a charge of 11 would pass it by 1 and is refused as a
        // whole, while chargeUpTo then takes just the 10 that fit.
        EXPECT_FALSE(one.tryCharge(11)) << c.name << ": past the holder's bound";
        EXPECT_EQ(one.chargeUpTo(100), 10u) << c.name << ": what fits";
        EXPECT_EQ(one.held(), c.holderBound) << c.name;

        // Full holders until the total is reached: then no holder gets more.
        std::vector<std::unique_ptr<NetworkBudget>> others;
        // Adds full holders for as long as another full one fits under the total.
        while (pool.heldByAll() + c.holderBound <= c.totalBound) {
            others.push_back(std::make_unique<NetworkBudget>(pool));
            ASSERT_TRUE(others.back()->tryCharge(c.holderBound)) << c.name;
        }
        NetworkBudget last(pool);
        const uint64_t left = c.totalBound - pool.heldByAll();
        ASSERT_LT(left, c.holderBound) << c.name;
        // The remainder is below one holder's bound, and chargeUpTo grants exactly that remainder.
        EXPECT_EQ(last.chargeUpTo(c.holderBound), left) << c.name << ": only what is left of the total";
        EXPECT_FALSE(last.tryCharge(1)) << c.name;
        one.release(1000);
        EXPECT_TRUE(last.tryCharge(1000)) << c.name << ": room made by another holder";

        // A charge that moves between budgets leaves the total as it was.
        const uint64_t total = pool.heldByAll();
        one.release(500);
        last.charge(500);
        EXPECT_EQ(pool.heldByAll(), total) << c.name;
        for (const Case& other : cases) {
            if (&other.pool != &pool) {
                EXPECT_EQ(other.pool.heldByAll(), 0u) << c.name << " is counted apart from " << other.name;
            }
        }

        {
            NetworkBudget gone(pool);
            gone.charge(7);
        }
        // Destroying a budget releases its 7, so the total is back where it was.
        EXPECT_EQ(pool.heldByAll(), total) << c.name << ": a budget that goes gives back what it held";
        others.clear();
        // Clearing the full holders gives back their charges, leaving only one and last.
        EXPECT_EQ(pool.heldByAll(), before + one.held() + last.held()) << c.name;
    }
}

}
