#include <gtest/gtest.h>

#include "foundation/VectorPaths.h"

// The limit narrows the path and never widens it past what the processor runs.
TEST(VectorPaths, LimitNarrowsButNeverWidensPastTheProcessor)
{
    const VectorPath before = vectorPath();
    for (VectorPath limit : {VectorPath::Plain, VectorPath::Avx2, VectorPath::Avx512}) {
        limitVectorPath(limit);
        EXPECT_EQ(vectorPath(), std::min(limit, processorVectorPath())) << vectorPathName(limit);
    }
    limitVectorPath(before);
    EXPECT_EQ(vectorPath(), before);
}
