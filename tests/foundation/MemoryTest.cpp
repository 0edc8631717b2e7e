// Heap blocks and their failure reports, and the fills and copy of the pixel code.
#include "foundation/Memory.h"
#include "support/RecordingLogger.h"
#include "support/SanitizedBuild.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// A heap that refuses every block above one megabyte.
void* smallHeap(std::size_t size, bool zeroed)
{
    if (size > (1u << 20))
        return nullptr;
    return zeroed ? std::calloc(size, 1) : std::malloc(size);
}

struct SmallHeap {
    SmallHeap() { setHeapFunction(smallHeap); }
    ~SmallHeap() { setHeapFunction(nullptr); }
};

TEST(Memory, SizesBelowOneGiveNullWithoutReport)
{
    RecordingLogger logger;
    EXPECT_EQ(memAlloc(0), nullptr);
    EXPECT_EQ(memAlloc(-5), nullptr);
    EXPECT_EQ(vmAlloc(0, "param list"), nullptr);
    EXPECT_TRUE(logger.reports.empty());
}

TEST(Memory, FailedAllocationsReportCodeSixAndGiveNull)
{
    struct Case {
        void* (*allocate)(int);
        int size;
        const char* message;
    };
    const Case cases[] = {
        { memAlloc, 1 << 30, "Out of memory allocating 1073741824 bytes" },
        { [](int size) { return vmAlloc(size, "tag"); }, 2000000, "Out of memory allocating 2000000 bytes" },
        { memAllocZeroed, 1 << 30, "out of memory allocating 1073741824 bytes" },
        { [](int size) { return vmAllocZeroed(size, "tag"); }, 1 << 21, "out of memory allocating 2097152 bytes" },
        { memAllocZeroed, -5, "out of memory allocating -5 bytes" },
        { [](int size) { return memResize(nullptr, 0, size); }, 1 << 21, "out of memory allocating 2097152 bytes" },
    };
    SmallHeap heap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RecordingLogger logger;
        EXPECT_EQ(c.allocate(c.size), nullptr);
        ASSERT_EQ(logger.reports.size(), 1u);
        EXPECT_EQ(logger.reports[0].level, "fatal");
        EXPECT_EQ(logger.reports[0].code, 6);
        EXPECT_EQ(logger.reports[0].text, c.message);
        EXPECT_EQ(logger.lastCode(), 6);
    }
}

// A resized block keeps its first bytes, from the system heap and from an installed one; a block
// that cannot be had leaves the old one as it was.
TEST(Memory, ResizedBlocksKeepTheirFirstBytes)
{
    RecordingLogger logger;
    for (bool installedHeap : { false, true }) {
        SCOPED_TRACE(installedHeap ? "installed heap" : "system heap");
        std::optional<SmallHeap> heap;
        if (installedHeap)
            heap.emplace();
        auto* block = static_cast<unsigned char*>(memAlloc(100));
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 100; ++i)
            block[i] = static_cast<unsigned char>(i);
        for (int size : { 5000, 1 << 20, 60 }) {
            block = static_cast<unsigned char*>(memResize(block, std::min(size, 60), size));
            ASSERT_NE(block, nullptr);
            for (int i = 0; i < 60; ++i)
                ASSERT_EQ(block[i], i) << size;
        }
        if (installedHeap) {
            EXPECT_EQ(memResize(block, 60, 2 << 20), nullptr);
            EXPECT_EQ(block[59], 59);
        }
        memFree(block);
    }
    ASSERT_EQ(logger.reports.size(), 1u);
    EXPECT_EQ(logger.reports[0].text, "out of memory allocating 2097152 bytes");
}

TEST(Memory, StrdupReportsNothingWhenTheHeapIsExhausted)
{
    SmallHeap heap;
    RecordingLogger logger;
    std::string huge((1u << 20) + 10, 'h');
    EXPECT_EQ(memStrdup(huge.c_str()), nullptr);
    EXPECT_TRUE(logger.reports.empty());
    char* copy = memStrdup("copy me");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "copy me");
    memFree(copy);
}

TEST(Memory, BlocksAreInterchangeableBetweenTheForms)
{
    auto* zeroed = static_cast<unsigned char*>(memAllocZeroed(100));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(zeroed[i], 0);
    vmFree(zeroed);
    void* block = vmAllocZeroed(0, "empty");
    memFree(block);
    memFree(vmAlloc(16, "tag"));
    vmFree(nullptr);
    memFree(nullptr);
    EXPECT_EQ(memReportNext(), 0);
}

TEST(Memory, FillsWriteExactlyTheirPixels)
{
    struct Case {
        int bytesPerPixel;
        int count;
        unsigned value;
        std::vector<unsigned char> expected; // the bytes after the first guard byte
    };
    const Case cases[] = {
        { 1, 3, 0x12345678, { 0x78, 0x78, 0x78, 0xEE } },
        { 2, 2, 0x12345678, { 0x78, 0x56, 0x78, 0x56, 0xEE } },
        { 2, 3, 0x12345678, { 0x78, 0x56, 0x78, 0x56, 0x78, 0x56, 0xEE } },
        { 2, 1, 0xABCD, { 0xCD, 0xAB, 0xEE } },
        { 4, 2, 0x12345678, { 0x78, 0x56, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xEE } },
        { 3, 4, 0x12345678, { 0xEE } },
        { 4, 0, 0x12345678, { 0xEE } },
        { 2, -3, 0x12345678, { 0xEE } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytesPerPixel);
        // Odd offset: pixel rows need not be aligned.
        std::vector<unsigned char> buffer(c.expected.size() + 1, 0xEE);
        fillPixels(buffer.data() + 1, c.count, c.bytesPerPixel, c.value);
        EXPECT_EQ(buffer[0], 0xEE);
        EXPECT_EQ(std::vector<unsigned char>(buffer.begin() + 1, buffer.end()), c.expected);
    }
}

TEST(Memory, CopyBytesCopiesCountBytesOnly)
{
    const unsigned char source[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    unsigned char destination[9];
    std::memset(destination, 0xEE, sizeof destination);
    EXPECT_EQ(copyBytes(destination + 1, source, 7), 7);
    const unsigned char expected[9] = { 0xEE, 1, 2, 3, 4, 5, 6, 7, 0xEE };
    EXPECT_EQ(std::memcmp(destination, expected, sizeof expected), 0);
    EXPECT_EQ(copyBytes(destination, source, 0), 0);
}

// Rounds of three 16 MiB messages taken, written and freed, as a stream of large messages makes
// them: once the heap keeps what is freed, later rounds write pages they touched before instead of
// faulting in fresh ones (without it, each round faults in all 12,288 pages anew). The sanitizer's
// allocator is not glibc's and keeps its own quarantine: the check needs the system heap.
TEST(Memory, FreedLargeBlocksAreReusedWithoutFreshPages)
{
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizer's allocator stands in for the system heap";
#endif
    keepFreedBlocksForReuse();
    constexpr int kBlock = 16 << 20;
    const auto round = [] {
        void* blocks[3];
        for (void*& block : blocks) {
            block = memAlloc(kBlock);
            ASSERT_NE(block, nullptr);
            std::memset(block, 0x5A, kBlock);
        }
        for (void* block : blocks)
            memFree(block);
    };
    round();
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    for (int i = 0; i < 4; ++i)
        round();
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_minflt - before.ru_minflt, 1024) << "page faults in four rounds";
}

}
