// Blend operators over every (source, destination) channel pair, against integer forms of the
// operators' arithmetic, and the 16-bit splitting and packing around them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "pixels/blit/BlendOperators.h"

namespace {

// The operators' closed forms, in integers.
int expectedChannel(BlendMode mode, int s, int d)
{
    // Returns -1 for any mode it has no form for, a value no uint8_t channel can equal.
    switch (mode) {
    case 1: return std::min(s + d, 255);
    case 2: return std::max(s - d, 0);
    case 3: return std::abs(s - d);
    // Truncating product over 255: 128 and 128 give 16384 / 255 = 64.
    case 4: return s * d / 255;
    // s + 1 keeps the divisor above zero; s 0, d 255 gives 65280, clamped to 255, and s 255, d 100
    // gives 25600 / 256 = 100.
    case 5: return std::min(256 * d / (s + 1), 255);
    case 6: {
        // 255 - ceil(P / 255), one less where P is a non-zero multiple of 255 below 255 * 255.
        const int p = (255 - s) * (255 - d);
        // s 0, d 254 gives P = 255, a multiple below 65025, so 254 - 1 = 253; s 0, d 0 gives P =
        // 65025, which takes the general form, 255 - 65279 / 255 = 0.
        if (p != 0 && p % 255 == 0 && p < 255 * 255)
            return 254 - p / 255;
        return 255 - (p + 254) / 255;
    }
    case 7: {
        // Screen and multiply mixed by d as weight: s 0, d 128 gives screen 127 and multiply 0, so
        // 127 * 128 / 255 = 63.
        const int lit = expectedChannel(6, s, d);
        const int shaded = expectedChannel(4, s, d);
        return (lit * d + shaded * (255 - d)) / 255;
    }
    case 8: return std::min(s, d);
    case 9: return std::max(s, d);
    case 10:
    case 11:
    case 12:
    // Modes 10 to 13 are expected to give the source channel unchanged.
    case 13: return s;
    default: return -1;
    }
}

// Mode 14 with alpha = quarters / 4: trunc(d + (s - d) * alpha).
int expectedAlpha(int quarters, int s, int d)
{
    // Equal to (4 - quarters) * d + quarters * s, so integer division truncates as the float form
    // does; quarters 2, s 255, d 0 gives 510 / 4 = 127.
    const int scaled = 4 * d + (s - d) * quarters; // never negative for 0 <= quarters <= 4
    return scaled / 4;
}

TEST(BlendOperators, EveryChannelPairOfModes1To13MatchesTheClosedForms)
{
    // Red gets the pair (s, d), green the complements, blue red's pair again, so the mirrored pair
    // is checked in the same pass and blue must match red.
    for (BlendMode mode = 1; mode <= 13; ++mode) {
        for (int s = 0; s < 256; ++s) {
            for (int d = 0; d < 256; ++d) {
                uint8_t r = 0, g = 0, b = 0;
                blendChannels(&r, &g, &b, uint8_t(s), uint8_t(255 - s), uint8_t(s), uint8_t(d), uint8_t(255 - d),
                    uint8_t(d), 0.5f, mode);
                ASSERT_EQ(r, expectedChannel(mode, s, d)) << "mode " << mode << " s " << s << " d " << d;
                ASSERT_EQ(g, expectedChannel(mode, 255 - s, 255 - d)) << "mode " << mode;
                ASSERT_EQ(b, r);
            }
        }
    }
}

TEST(BlendOperators, EveryChannelPairOfTheAlphaModeAtExactAlphas)
{
    for (int quarters = 0; quarters <= 4; ++quarters) {
        // Quarters make alphas that floats hold exactly, so the float product can be compared with
        // the integer form.
        const float alpha = float(quarters) / 4.0f;
        for (int s = 0; s < 256; ++s) {
            for (int d = 0; d < 256; ++d) {
                uint8_t r = 0, g = 0, b = 0;
                blendChannels(&r, &g, &b, uint8_t(s), uint8_t(s), uint8_t(s), uint8_t(d), uint8_t(d), uint8_t(d),
                    alpha, BlendAlphaMode);
                ASSERT_EQ(r, expectedAlpha(quarters, s, d)) << "alpha " << alpha << " s " << s << " d " << d;
            }
        }
    }
}

TEST(BlendOperators, AlphaOutsideZeroToOneAndNanAreClamped)
{
    struct Case {
        float alpha;
        int quartersEquivalent;
    };
    // Negative, negative infinity and NaN alphas are expected to act as 0; alphas above 1 and
    // positive infinity as 1.
    const Case cases[] = {
        {-0.5f, 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1.5f, 4},
        {std::numeric_limits<float>::infinity(), 4},
    };
    for (const Case& c : cases) {
        // Strides of 5 and 3 sample the pairs instead of covering all of them.
        for (int s = 0; s < 256; s += 5) {
            for (int d = 0; d < 256; d += 3) {
                uint8_t r = 0, g = 0, b = 0;
                blendAlpha(&r, &g, &b, uint8_t(s), uint8_t(s), uint8_t(s), uint8_t(d), uint8_t(d), uint8_t(d), c.alpha);
                ASSERT_EQ(r, expectedAlpha(c.quartersEquivalent, s, d)) << "alpha " << c.alpha;
            }
        }
    }
}

TEST(BlendOperators, OperatorFunctionsAgreeWithTheDispatcher)
{
    using Operator = void (*)(uint8_t*, uint8_t*, uint8_t*, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t);
    // Listed in mode order 1 to 9, so operators[mode - 1] is the function for that mode.
    const Operator operators[] = {blendAdd, blendSubtract, blendDifference, blendMultiply, blendDivide, blendScreen,
        blendSoftLight, blendDarken, blendLighten};
    for (BlendMode mode = 1; mode <= 9; ++mode) {
        for (int s = 0; s < 256; s += 7) {
            for (int d = 0; d < 256; d += 11) {
                uint8_t r = 0, g = 0, b = 0;
                // The three channels are blended apart: red (s, d), green (d, s), blue the fixed
                // pair (9, 200).
                operators[mode - 1](&r, &g, &b, uint8_t(s), uint8_t(d), 9, uint8_t(d), uint8_t(s), 200);
                ASSERT_EQ(r, expectedChannel(mode, s, d));
                ASSERT_EQ(g, expectedChannel(mode, d, s));
                ASSERT_EQ(b, expectedChannel(mode, 9, 200));
            }
        }
    }
}

TEST(BlendOperators, DocumentedExamples)
{
    struct Case {
        BlendMode mode;
        int s, d, result;
    };
    const Case cases[] = {
        {1, 200, 100, 255}, {2, 100, 200, 0}, {4, 255, 255, 255}, {4, 255, 1, 1}, {4, 128, 128, 64},
        {5, 0, 255, 255}, {5, 77, 0, 0}, {5, 255, 100, 100}, {6, 0, 254, 253}, {6, 255, 3, 255}, {6, 3, 255, 255},
        {6, 0, 0, 0}, {7, 255, 255, 255}, {7, 0, 128, 63}, {7, 128, 128, 127},
    };
    for (const Case& c : cases) {
        uint8_t r = 0, g = 0, b = 0;
        // Only red carries the case; green and blue are 0 over 0.
        blendChannels(&r, &g, &b, uint8_t(c.s), 0, 0, uint8_t(c.d), 0, 0, 0.0f, c.mode);
        EXPECT_EQ(r, c.result) << "mode " << c.mode << " s " << c.s << " d " << c.d;
    }
    uint8_t r = 0, g = 0, b = 0;
    // Red is 255 over 0 and green 0 over 255 at alpha 0.5; both give 127.5, truncated to 127.
    blendAlpha(&r, &g, &b, 255, 0, 0, 0, 255, 0, 0.5f);
    EXPECT_EQ(r, 127);
    EXPECT_EQ(g, 127);
}

TEST(BlendOperators, UnknownModesWriteNothing)
{
    // Channels start at 1, 2, 3, so any write by an unknown mode shows.
    for (BlendMode mode : {0u, 15u, 255u, 0xFFFFFFFFu}) {
        uint8_t r = 1, g = 2, b = 3;
        blendChannels(&r, &g, &b, 100, 100, 100, 50, 50, 50, 0.5f, mode);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(g, 2);
        EXPECT_EQ(b, 3);
    }
}

TEST(BlendOperators, SplitAndPackRoundTripEveryPixel)
{
    // Splitting shifts each field up to eight bits with zero low bits, so packing gives p back
    // whole for 565 and without its top bit for 555.
    for (unsigned p = 0; p < 65536; ++p) {
        uint8_t r, g, b;
        splitRgb565(uint16_t(p), &r, &g, &b);
        ASSERT_EQ(r, ((p >> 11) & 31) << 3);
        ASSERT_EQ(g, ((p >> 5) & 63) << 2);
        ASSERT_EQ(b, (p & 31) << 3);
        ASSERT_EQ(packRgb565(r, g, b), p);
        splitRgb555(uint16_t(p), &r, &g, &b);
        ASSERT_EQ(r, ((p >> 10) & 31) << 3);
        ASSERT_EQ(g, ((p >> 5) & 31) << 3);
        ASSERT_EQ(packRgb555(r, g, b), p & 0x7FFF);
    }
    EXPECT_EQ(packRgb555(0xFF, 0xFF, 0xFF), 0x7FFF);
    // Packing drops low bits instead of rounding: 0x07 >> 3 and 0x03 >> 2 are both 0.
    EXPECT_EQ(packRgb565(0x07, 0x03, 0x07), 0);
}

} // namespace
