// Row blitters: the documented small cases, pitches and mirroring, the scaling rule, and the
// blended blitters against the blend operators pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pixels/blit/RowBlitters.h"
#include "pixels/blit/RowMove.h"
#include "support/BlendReference.h"

namespace {

// A rectangle of pixels with a pitch wider than its rows, so that blitters that ignore the pitch
// or write past a row show up; the padding holds a guard value.
template <class Pixel>
struct Surface {
    // For uint8_t the guard is truncated to 0xA5.
    static constexpr Pixel Guard = Pixel(0xA5A5);
    int width, height, stride;
    std::vector<Pixel> pixels;

    // Each row is three pixels wider than the picture, and those padding pixels hold Guard. Only
    // the w x h area gets fill.
    Surface(int w, int h, Pixel fill = 0) : width(w), height(h), stride(w + 3), pixels(size_t(stride * h), Guard)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = fill;
    }
    Pixel& at(int x, int y) { return pixels[size_t(y * stride + x)]; }
    Pixel* data() { return pixels.data(); }
    // The pitch is in bytes, as the blitters take it. For example, width 5 of uint16_t gives a
    // stride of 8 and a pitch of 16.
    int32_t pitch() const { return int32_t(stride * sizeof(Pixel)); }
    // Only the padding columns are checked. Any write past a row's width lands there before it
    // could reach the next row.
    bool paddingIntact() const
    {
        for (int y = 0; y < height; ++y)
            for (int x = width; x < stride; ++x)
                if (pixels[size_t(y * stride + x)] != Guard)
                    return false;
        return true;
    }
    // The visible pixels are flattened row by row, without padding, so results compare as plain
    // vectors.
    std::vector<Pixel> rows() const
    {
        std::vector<Pixel> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.push_back(pixels[size_t(y * stride + x)]);
        return out;
    }
};

// Each pixel holds its 1-based position, y * w + x + 1, so a copied value tells which source pixel
// it came from, and zero never appears. Every uint8_t use here stays under 256 pixels, so the
// values do not wrap.
template <class Pixel>
Surface<Pixel> numbered(int w, int h)
{
    Surface<Pixel> s(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.at(x, y) = Pixel(1 + y * w + x);
    return s;
}

// None of these may write: zero width, zero height and negative height for the row blitters, and a
// zero destination width or height for blitScaled16.
TEST(RowBlitters, EmptyRectanglesWriteNothing)
{
    Surface<uint16_t> src = numbered<uint16_t>(4, 4), dst(4, 4, 7);
    Surface<uint8_t> src8 = numbered<uint8_t>(4, 4), dst8(4, 4, 7);
    uint32_t table[256] = {};
    // The width is unsigned, so only the height can be negative.
    for (auto [w, h] : {std::pair{0u, 4}, std::pair{4u, 0}, std::pair{4u, -1}}) {
        copyRows(dst8.data(), dst8.pitch(), src8.data(), src8.pitch(), w, h);
        copyRows16(dst.data(), dst.pitch(), src.data(), src.pitch(), w, h);
        blitIndexedTo16(dst.data(), dst.pitch(), src8.data(), src8.pitch(), w, h, table);
        blitKeyed16(dst.data(), dst.pitch(), src.data(), src.pitch(), w, h, 0);
        blitFlipKeyed16(dst.data(), dst.pitch(), src.data(), src.pitch(), w, h, 0, 1, 1);
        blitBlend16(dst.data(), dst.pitch(), src.data(), src.pitch(), w, h, 0, PixelFormatRgb565, 1.0f, 10);
    }
    blitScaled16(dst.data(), dst.pitch(), 0, 4, src.data(), src.pitch(), 4, 4);
    blitScaled16(dst.data(), dst.pitch(), 4, 0, src.data(), src.pitch(), 4, 4);
    EXPECT_EQ(dst.rows(), std::vector<uint16_t>(16, 7));
    EXPECT_EQ(dst8.rows(), std::vector<uint8_t>(16, 7));
}

// Source and destination have different pixel data but the same padding, so reading or writing by
// the wrong pitch shows up in the rows or in the padding check.
TEST(RowBlitters, PlainCopiesFollowBothPitches)
{
    Surface<uint16_t> src = numbered<uint16_t>(5, 3), dst(5, 3);
    copyRows16(dst.data(), dst.pitch(), src.data(), src.pitch(), 5, 3);
    EXPECT_EQ(dst.rows(), src.rows());
    EXPECT_TRUE(dst.paddingIntact());

    Surface<uint8_t> src8 = numbered<uint8_t>(5, 3), dst8(5, 3);
    copyRows(dst8.data(), dst8.pitch(), src8.data(), src8.pitch(), 5, 3);
    EXPECT_EQ(dst8.rows(), src8.rows());
    EXPECT_TRUE(dst8.paddingIntact());

    // A negative source pitch walks a bottom-up picture.
    Surface<uint16_t> flipped(5, 3);
    // The pointer starts at the last source row, and the negative pitch steps upwards. For
    // numbered 5 x 3, destination (0,0) gets 11 from source (0,2), and (4,2) gets 5 from source
    // (4,0).
    copyRows16(flipped.data(), flipped.pitch(), &src.at(0, 2), -src.pitch(), 5, 3);
    EXPECT_EQ(flipped.at(0, 0), src.at(0, 2));
    EXPECT_EQ(flipped.at(4, 2), src.at(4, 0));
}

// The inline row move against memmove: every length to past the inline limit, with the row moved
// onto itself shifted either way (overlapping reads before writes) and apart.
TEST(RowBlitters, RowMovesEqualMemmoveForEveryLengthAndOverlap)
{
    // The bytes follow i * 37 + 11, truncated to 8 bits, so neighbouring bytes differ and a byte
    // moved to the wrong place changes the result.
    std::vector<uint8_t> start(512);
    for (size_t i = 0; i < start.size(); ++i)
        start[i] = uint8_t(i * 37 + 11);
    for (size_t n = 0; n <= 200; ++n)
        for (const int shift : {-65, -33, -17, -8, -3, -1, 0, 1, 2, 5, 16, 31, 64, 130, 260}) {
            std::vector<uint8_t> expected = start, moved = start;
            // A negative shift moves the row to lower addresses, a positive one to higher. Small
            // shifts overlap source and destination, and shift 0 moves the row onto itself.
            const size_t from = 140, to = size_t(140 + shift);
            std::memmove(expected.data() + to, expected.data() + from, n);
            moveRow(moved.data() + to, moved.data() + from, n);
            ASSERT_EQ(moved, expected) << n << " bytes shifted by " << shift;
        }
}

// Whole rectangles of every width across the inline sizes against a pixel-by-pixel copy.
TEST(RowBlitters, PlainCopiesOfEveryWidthEqualAPixelCopy)
{
    // Widths 1 to 70 cover every row length up to past the inline sizes. Each case has three rows,
    // so the pitch is followed between rows.
    for (int w = 1; w <= 70; ++w) {
        Surface<uint16_t> src = numbered<uint16_t>(w, 3), dst(w, 3);
        copyRows16(dst.data(), dst.pitch(), src.data(), src.pitch(), uint32_t(w), 3);
        ASSERT_EQ(dst.rows(), src.rows()) << w;
        ASSERT_TRUE(dst.paddingIntact()) << w;
        Surface<uint8_t> src8 = numbered<uint8_t>(w, 3), dst8(w, 3);
        copyRows(dst8.data(), dst8.pitch(), src8.data(), src8.pitch(), uint32_t(w), 3);
        ASSERT_EQ(dst8.rows(), src8.rows()) << w;
        ASSERT_TRUE(dst8.paddingIntact()) << w;
    }
}

// The low half of each entry is i * 257 and the upper half is set, so indices 1 to 6 from
// numbered(3, 2) must give 257 to 1542 and nothing from the upper half.
TEST(RowBlitters, IndexedCopiesUseTheLowHalfOfTheTable)
{
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = 0xDEAD0000u | (i * 257u);
    Surface<uint8_t> src = numbered<uint8_t>(3, 2);
    Surface<uint16_t> dst(3, 2);
    blitIndexedTo16(dst.data(), dst.pitch(), src.data(), src.pitch(), 3, 2, table);
    EXPECT_EQ(dst.rows(), (std::vector<uint16_t>{257, 514, 771, 1028, 1285, 1542}));
    EXPECT_TRUE(dst.paddingIntact());
}

TEST(RowBlitters, KeyedCopiesSkipTheRawKeyValue)
{
    const uint8_t row[] = {0, 5, 0, 7};
    Surface<uint8_t> dst(4, 1, 9);
    // The source pitch is 4 bytes for the single row. Key 0 skips positions 0 and 2, which keep
    // the fill 9.
    blitKeyed8(dst.data(), dst.pitch(), row, 4, 4, 1, 0);
    EXPECT_EQ(dst.rows(), (std::vector<uint8_t>{9, 5, 9, 7}));

    // The 8-bit key is the index, tested before the lookup: index 3 maps to the same colour as
    // index 1 and is still drawn.
    uint32_t table[256] = {};
    table[1] = 0x1111;
    table[3] = 0x1111;
    const uint8_t indices[] = {1, 2, 3, 2};
    Surface<uint16_t> dst16(4, 1, 0x7777);
    // With key index 2, both 2s keep the background 0x7777. Index 3, whose colour equals index
    // 1's, is still drawn.
    blitKeyedIndexedTo16(dst16.data(), dst16.pitch(), indices, 4, 4, 1, table, 2);
    EXPECT_EQ(dst16.rows(), (std::vector<uint16_t>{0x1111, 0x7777, 0x1111, 0x7777}));

    const uint16_t pixels[] = {0x8000, 0x0000, 0x7FFF, 0x0000};
    Surface<uint16_t> keyed(4, 1, 0x1234);
    // The pitch is 8 bytes, which is four 16-bit pixels. 0x8000 differs from the key only in bit
    // 15 and is still drawn, so all 16 bits take part in the key test.
    blitKeyed16(keyed.data(), keyed.pitch(), pixels, 8, 4, 1, 0x0000);
    EXPECT_EQ(keyed.rows(), (std::vector<uint16_t>{0x8000, 0x1234, 0x7FFF, 0x1234}));
}

TEST(RowBlitters, MirroredCopiesReadFromTheFarEdges)
{
    struct Case {
        uint8_t mirrorX, mirrorY;
        std::vector<uint16_t> expected; // of the 2 x 2 block a b / c d = 1 2 / 3 4
    };
    const Case cases[] = {
        {0, 0, {1, 2, 3, 4}},
        {1, 0, {2, 1, 4, 3}},
        {0, 1, {3, 4, 1, 2}},
        {1, 1, {4, 3, 2, 1}},
    };
    Surface<uint16_t> src = numbered<uint16_t>(2, 2);
    Surface<uint8_t> src8 = numbered<uint8_t>(2, 2);
    uint32_t table[256];
    // With an identity table, the indexed forms must give the same values as the 16-bit copies.
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = i;
    for (const Case& c : cases) {
        Surface<uint16_t> dst(2, 2);
        blitFlip16(dst.data(), dst.pitch(), src.data(), src.pitch(), 2, 2, c.mirrorX, c.mirrorY);
        EXPECT_EQ(dst.rows(), c.expected);
        EXPECT_TRUE(dst.paddingIntact());

        Surface<uint16_t> keyed(2, 2, 99);
        // Key 4 skips the value 4 wherever the mirroring puts it, so that position keeps the 99
        // background.
        blitFlipKeyed16(keyed.data(), keyed.pitch(), src.data(), src.pitch(), 2, 2, 4, c.mirrorX, c.mirrorY);
        std::vector<uint16_t> expectedKeyed = c.expected;
        for (uint16_t& p : expectedKeyed)
            p = p == 4 ? 99 : p;
        EXPECT_EQ(keyed.rows(), expectedKeyed);

        Surface<uint16_t> indexed(2, 2);
        blitFlipIndexedTo16(indexed.data(), indexed.pitch(), src8.data(), src8.pitch(), 2, 2, table, c.mirrorX,
            c.mirrorY);
        EXPECT_EQ(indexed.rows(), c.expected);

        Surface<uint16_t> keyedIndexed(2, 2, 99);
        blitFlipKeyedIndexedTo16(keyedIndexed.data(), keyedIndexed.pitch(), src8.data(), src8.pitch(), 2, 2, table,
            4, c.mirrorX, c.mirrorY);
        EXPECT_EQ(keyedIndexed.rows(), expectedKeyed);

        Surface<uint8_t> dst8(2, 2);
        blitFlip8(dst8.data(), dst8.pitch(), src8.data(), src8.pitch(), 2, 2, c.mirrorX, c.mirrorY);
        // The 8-bit results are the same values narrowed to bytes.
        EXPECT_EQ(dst8.rows(), std::vector<uint8_t>(c.expected.begin(), c.expected.end()));

        Surface<uint8_t> keyed8(2, 2, 99);
        blitFlipKeyed8(keyed8.data(), keyed8.pitch(), src8.data(), src8.pitch(), 2, 2, 4, c.mirrorX, c.mirrorY);
        EXPECT_EQ(keyed8.rows(), std::vector<uint8_t>(expectedKeyed.begin(), expectedKeyed.end()));
    }
}

// Source (column, row) pairs that a scaled blit of a numbered source took, in destination order.
std::vector<std::pair<int, int>> scaledPicks(int srcW, int srcH, int dstW, int dstH)
{
    Surface<uint8_t> src = numbered<uint8_t>(srcW, srcH);
    Surface<uint8_t> dst(dstW, dstH);
    // The blitter stretches or shrinks the source onto the full dstW x dstH, and the padding must
    // stay untouched.
    blitScaled8(dst.data(), dst.pitch(), dstW, dstH, src.data(), src.pitch(), srcW, srcH);
    EXPECT_TRUE(dst.paddingIntact());
    std::vector<std::pair<int, int>> picks;
    for (uint8_t v : dst.rows())
        picks.emplace_back((v - 1) % srcW, (v - 1) / srcW);
    return picks;
}

TEST(RowBlitters, ScaledCopiesTakeTheNearestSourcePixel)
{
    using Picks = std::vector<std::pair<int, int>>;
    // Halving steps 2 source pixels per destination pixel from 0, so columns and rows 0 and 2 are
    // taken.
    EXPECT_EQ(scaledPicks(4, 4, 2, 2), (Picks{{0, 0}, {2, 0}, {0, 2}, {2, 2}}));
    // With a step of 2/3, the running sums 0, 0.67 and 1.33 truncate to 0, 0 and 1 on both axes.
    EXPECT_EQ(scaledPicks(2, 2, 3, 3),
        (Picks{{0, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 1}}));
    Picks same;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            same.emplace_back(x, y);
    EXPECT_EQ(scaledPicks(5, 3, 5, 3), same);

    // The 16-bit and indexed forms take the same pixels.
    Surface<uint16_t> src = numbered<uint16_t>(4, 4), dst(2, 2);
    blitScaled16(dst.data(), dst.pitch(), 2, 2, src.data(), src.pitch(), 4, 4);
    // 1, 3, 9 and 11 are the numbered values at (0,0), (2,0), (0,2) and (2,2), the same picks as
    // the 8-bit form.
    EXPECT_EQ(dst.rows(), (std::vector<uint16_t>{1, 3, 9, 11}));
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = 1000 + i;
    Surface<uint8_t> src8 = numbered<uint8_t>(4, 4);
    Surface<uint16_t> indexed(2, 2);
    blitScaledIndexedTo16(indexed.data(), indexed.pitch(), 2, 2, src8.data(), src8.pitch(), 4, 4, table);
    // The table adds 1000 to each index, so the picks are the same, offset by 1000.
    EXPECT_EQ(indexed.rows(), (std::vector<uint16_t>{1001, 1003, 1009, 1011}));
}

TEST(RowBlitters, ScaledRowPositionStaysOnTheLastSourceRow)
{
    // Stretching one row onto 8194 rows: the single-precision row position sums past 1.0 on the
    // last row; the read must stay on row 0 (the source buffer holds exactly one row).
    std::vector<uint8_t> src(3, 42);
    const int rows = 8194;
    std::vector<uint8_t> dst(size_t(rows) * 2, 0);
    // The destination is 2 pixels wide with a pitch of 2, and the source is 3 wide with a pitch of
    // 3 and 1 row. Every destination byte must be 42.
    blitScaled8(dst.data(), 2, 2, rows, src.data(), 3, 3, 1);
    EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 42));
}

TEST(RowBlitters, WideScaledRowsMatchAStepByStepWalk)
{
    // Wider than one strip of the column table: every column is still the truncated running sum.
    const int srcW = 1999, dstW = 3001;
    std::vector<uint16_t> src(static_cast<size_t>(srcW));
    for (int i = 0; i < srcW; ++i)
        src[size_t(i)] = uint16_t(i);
    std::vector<uint16_t> dst(size_t(dstW) * 2);
    // The pitches are in bytes, twice the widths. The single source row is stretched onto two
    // destination rows, which must both match.
    blitScaled16(dst.data(), dstW * 2, dstW, 2, src.data(), srcW * 2, srcW, 1);
    // The reference walk takes the step as a float, as the check expects, and sums it in double.
    // Each column is the truncated sum.
    const float step = float(double(srcW) / double(dstW));
    double x = 0.0;
    for (int i = 0; i < dstW; ++i) {
        // Each source pixel holds its own column number, so a destination value is the column it
        // was taken from.
        ASSERT_EQ(dst[size_t(i)], uint16_t(int(x))) << i;
        ASSERT_EQ(dst[size_t(dstW + i)], uint16_t(int(x))) << i;
        x += double(step);
    }
}

TEST(RowBlitters, BlendedPixelsEqualSplitBlendPackForEveryFieldPair)
{
    for (PixelFormat format : {PixelFormatRgb555, PixelFormatRgb565}) {
        // Green starts at bit 5 in both formats. It has 6 bits in RGB565 and 5 in RGB555, and red
        // starts at 11 or 10 accordingly.
        const int greenLevels = format == PixelFormatRgb565 ? 64 : 32;
        const int greenShift = 5;
        const int redShift = format == PixelFormatRgb565 ? 11 : 10;
        // Source and destination rows hold every (source field, destination field) pair in each channel.
        std::vector<uint16_t> src, dst;
        for (int s = 0; s < greenLevels; ++s) {
            for (int d = 0; d < greenLevels; ++d) {
                // Red gets the level's low 5 bits and blue their complement. For example, s = 37
                // on RGB565 gives red 5, green 37 and blue 26. There are 1024 pixel pairs for
                // RGB555 and 4096 for RGB565.
                const int s5 = s & 31, d5 = d & 31;
                src.push_back(uint16_t(s5 << redShift | s << greenShift | (31 - s5)));
                dst.push_back(uint16_t(d5 << redShift | d << greenShift | (31 - d5)));
            }
        }
        const uint32_t width = uint32_t(src.size());
        for (BlendMode mode = 0; mode <= 15; ++mode) {
            // The alphas include both ends, 0 and 1, and -2, which is outside that range.
            for (float alpha : {0.0f, 0.3f, 0.5f, 0.77f, 1.0f, -2.0f}) {
                std::vector<uint16_t> out = dst;
                // src depends only on s, so src[5] equals src[0] to src[greenLevels - 1]. The
                // whole first run of pixels is keyed, and those pixels keep dst.
                const uint16_t key = src[5];
                // A pitch of 0 is used because there is only one row.
                blitBlend16(out.data(), 0, src.data(), 0, width, 1, key, format, alpha, mode);
                for (size_t i = 0; i < src.size(); ++i) {
                    // Keyed pixels, and modes 0 and 15, must leave the destination as it was.
                    // Other modes must match blendOne on the same pair.
                    const uint16_t expected = src[i] == key ? dst[i]
                        : (mode < 1 || mode > 14)        ? dst[i]
                                                         : blendOne(src[i], dst[i], format, alpha, mode);
                    ASSERT_EQ(out[i], expected) << "format " << format << " mode " << mode << " alpha " << alpha
                                                << " pixel " << i;
                }
                if (mode != BlendAlphaMode)
                    break; // alpha only matters to mode 14
            }
        }
    }
}

// The key 17 is compared with the index. The colour used for blending is only the low half of
// table[i], since the upper half is set in every entry.
TEST(RowBlitters, BlendedIndexedPixelsLookUpTheColourAfterTheKeyTest)
{
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = 0xFFFF0000u | (i * 131u);
    std::vector<uint8_t> src(256);
    for (int i = 0; i < 256; ++i)
        src[size_t(i)] = uint8_t(i);
    for (PixelFormat format : {PixelFormatRgb555, PixelFormatRgb565}) {
        for (BlendMode mode : {1u, 4u, 6u, 10u, 14u}) {
            std::vector<uint16_t> dst(256);
            for (int i = 0; i < 256; ++i)
                dst[size_t(i)] = uint16_t(0x5A5A + i * 77);
            std::vector<uint16_t> out = dst;
            blitBlendIndexedTo16(out.data(), 0, src.data(), 0, 256, 1, table, 17, format, 0.25f, mode);
            for (size_t i = 0; i < 256; ++i) {
                // The indexes run 0 to 255, so index 17 is the only keyed pixel.
                const uint16_t expected = i == 17 ? dst[i] : blendOne(uint16_t(table[i]), dst[i], format, 0.25f, mode);
                ASSERT_EQ(out[i], expected) << "mode " << mode << " index " << i;
            }
        }
    }
}

// For modes 10 to 13 the source is copied. On RGB555, bit 15 is cleared, so 0xFFFF becomes 0x7FFF
// and 0x8001 becomes 0x0001. On RGB565 the pixels come through unchanged. The 0x1234 pixel matches
// the key and keeps 0.
TEST(RowBlitters, CopyModeOnto555ClearsBit15AndOnto565KeepsThePixel)
{
    const uint16_t src[] = {0xFFFF, 0x1234, 0x8001};
    for (BlendMode mode = 10; mode <= 13; ++mode) {
        uint16_t dst555[3] = {};
        // The pitch is 6 bytes, three pixels, for one row. Alpha 0 does not stop the copy in these
        // modes.
        blitBlend16(dst555, 6, src, 6, 3, 1, 0x1234, PixelFormatRgb555, 0.0f, mode);
        EXPECT_EQ(dst555[0], 0x7FFF);
        EXPECT_EQ(dst555[1], 0);
        EXPECT_EQ(dst555[2], 0x0001);
        uint16_t dst565[3] = {};
        blitBlend16(dst565, 6, src, 6, 3, 1, 0x1234, PixelFormatRgb565, 0.0f, mode);
        EXPECT_EQ(dst565[0], 0xFFFF);
        EXPECT_EQ(dst565[2], 0x8001);
    }
}

// With any destination format other than RGB555 or RGB565, both blend blitters leave every checked
// pixel as it was.
TEST(RowBlitters, BlendingOntoOtherFormatsWritesNothing)
{
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = 0xFFFF;
    const uint8_t src8[] = {1, 2, 3};
    const uint16_t src16[] = {1, 2, 3};
    for (PixelFormat format : {PixelFormatArgb4444, PixelFormatIndexed8, PixelFormatRgb32}) {
        uint16_t dst[3] = {9, 9, 9};
        // The indexed source has a pitch of 3 bytes, and its table maps every index to 0xFFFF, so
        // any write would change dst.
        blitBlendIndexedTo16(dst, 6, src8, 3, 3, 1, table, 0, format, 1.0f, 10);
        blitBlend16(dst, 6, src16, 6, 3, 1, 0, format, 1.0f, 10);
        EXPECT_EQ(dst[0], 9);
        EXPECT_EQ(dst[2], 9);
    }
}

} // namespace
