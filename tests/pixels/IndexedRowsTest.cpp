// Palette rows: every vector path this processor runs against the plain one, over widths around
// the vector sizes, with the pixels after the row's end left alone.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pixels/blit/IndexedRows.h"

namespace {

constexpr uint16_t Guard = 0xA5A5;
constexpr uint32_t Slack = 70; // pixels after the row that no path may write

struct Row {
    std::vector<uint8_t> indices;
    std::vector<uint16_t> target;
};

Row makeRow(uint32_t width, std::mt19937& random, uint8_t key)
{
    Row row;
    row.indices.resize(width);
    for (uint32_t i = 0; i < width; ++i)
        row.indices[i] = i % 5 == 2 ? key : uint8_t(random()); // keys alone and in runs
    row.target.assign(width + Slack, Guard);
    for (uint32_t i = 0; i < width; ++i)
        row.target[i] = uint16_t(random());
    return row;
}

TEST(PaletteRows, EveryVectorPathMatchesThePlainOne)
{
    std::mt19937 random(11);
    uint32_t table[256];
    for (uint32_t& entry : table)
        entry = random(); // the upper 16 bits must not reach the pixels
    for (VectorPath path : {VectorPath::Avx2, VectorPath::Avx512}) {
        if (processorVectorPath() < path)
            continue;
        const PaletteRows fast(table, path), plain(table, VectorPath::Plain);
        for (uint32_t width : {0u, 1u, 15u, 16u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 128u, 200u, 640u}) {
            const uint8_t key = uint8_t(random());
            const Row row = makeRow(width, random, key);
            for (bool keyed : {false, true}) {
                Row a = row, b = row;
                if (keyed) {
                    fast.keyedLookup(a.target.data(), a.indices.data(), width, key);
                    plain.keyedLookup(b.target.data(), b.indices.data(), width, key);
                } else {
                    fast.lookup(a.target.data(), a.indices.data(), width);
                    plain.lookup(b.target.data(), b.indices.data(), width);
                }
                EXPECT_EQ(a.target, b.target) << vectorPathName(path) << " width " << width << " keyed " << keyed;
                for (uint32_t i = width; i < width + Slack; ++i)
                    ASSERT_EQ(a.target[i], Guard) << vectorPathName(path) << " width " << width;
            }
        }
    }
}

TEST(PaletteRows, PlainLookupTakesTheLowHalfAndKeepsKeyedPixels)
{
    uint32_t table[256] = {};
    table[1] = 0xFFFF1234;
    table[2] = 0x00005678;
    const uint8_t indices[] = {1, 2, 3, 1};
    uint16_t target[] = {9, 9, 9, 9};
    PaletteRows(table, VectorPath::Plain).keyedLookup(target, indices, 4, 2);
    EXPECT_EQ(std::vector<uint16_t>(target, target + 4), (std::vector<uint16_t>{0x1234, 9, 0, 0x1234}));
}

} // namespace
