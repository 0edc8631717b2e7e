// The id-range registry: registration errors, handing out, release and exhaustion. Every test
// uses owners and ranges of its own, since the registry lives for the whole test process.
#include "foundation/IdRanges.h"
#include "foundation/LastError.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(IdRanges, RegistrationErrors)
{
    ASSERT_TRUE(registerIdRange(1, 10000000, 19999999));
    setLastErrorCode(0);
    EXPECT_FALSE(registerIdRange(1, 50000000, 59999999));
    EXPECT_EQ(getLastErrorCode(), 21);

    struct Case {
        int lo, hi;
        const char* what;
    };
    const Case overlapping[] = {
        { 15000000, 25000000, "low end inside" },
        { 5000000, 15000000, "high end inside" },
        { 10000000, 19999999, "equal" },
        { 5000000, 25000000, "enclosing" },
        { 19999999, 25000000, "sharing the last id" },
        { 1, 10000000, "sharing the first id" },
    };
    for (const Case& c : overlapping) {
        setLastErrorCode(0);
        EXPECT_FALSE(registerIdRange(101, c.lo, c.hi)) << c.what;
        EXPECT_EQ(getLastErrorCode(), 22) << c.what;
    }
    EXPECT_TRUE(registerIdRange(101, 20000000, 29999999));
}

TEST(IdRanges, HandsOutIdsUpwardsFromTheStartPlusOne)
{
    ASSERT_TRUE(registerIdRange(3, 500000000, 999999999));
    EXPECT_EQ(allocateId(3), 500000001);
    EXPECT_EQ(allocateId(3), 500000002);
    EXPECT_EQ(allocateId(777), 0);
}

TEST(IdRanges, ReleasedIdsAreNotHandedOutWhileTheWindowLasts)
{
    ASSERT_TRUE(registerIdRange(4, 30000000, 39999999));
    int first = allocateId(4);
    int second = allocateId(4);
    releaseId(4, first);
    releaseId(4, 5); // outside the range: nothing happens
    releaseId(888, second); // unknown owner
    EXPECT_EQ(allocateId(4), second + 1);
}

TEST(IdRanges, ExhaustedWindowContinuesAtTheWidestFreeRun)
{
    ASSERT_TRUE(registerIdRange(200, 100, 105));
    for (int expected = 101; expected <= 105; ++expected)
        EXPECT_EQ(allocateId(200), expected);
    EXPECT_EQ(allocateId(200), 0); // every id is in use

    releaseId(200, 102);
    releaseId(200, 104);
    releaseId(200, 105);
    EXPECT_EQ(allocateId(200), 104);
    EXPECT_EQ(allocateId(200), 105);
    EXPECT_EQ(allocateId(200), 102);
    EXPECT_EQ(allocateId(200), 0);

    releaseId(200, 101);
    releaseId(200, 100); // the range's start is never handed out nor in use
    EXPECT_EQ(allocateId(200), 101);
}

TEST(IdRanges, RangeEndingAtTheLargestInt)
{
    ASSERT_TRUE(registerIdRange(201, INT_MAX - 2, INT_MAX));
    EXPECT_EQ(allocateId(201), INT_MAX - 1);
    EXPECT_EQ(allocateId(201), INT_MAX);
    EXPECT_EQ(allocateId(201), 0);
    releaseId(201, INT_MAX);
    EXPECT_EQ(allocateId(201), INT_MAX);
}

}
