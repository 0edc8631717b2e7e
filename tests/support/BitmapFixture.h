// What the tests of the Bitmap natives share: a natives world with its window open, bitmaps made
// through Bitmap:newSize and found again by id, and the table of failing calls that every native
// family shows (each with the reports it must give and the results it must leave).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/FileTestKit.h"
#include "support/NativesWorld.h"
#include "vm/VeskoValue.h"

class CImage;

class BitmapFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.openWindow(64, 48)); }

    // Bitmap:newSize(width, height, depth).
    int32_t newBitmap(int32_t width, int32_t height, int32_t depth);
    // The bitmap of an id; fails the test (and gives an empty image) when there is none.
    CImage& bitmap(int32_t id);

    NativesWorld world;
    std::string folder = makeTestFolder();
};

// One failing call: the native, its arguments, what it must leave on the stack and report.
struct NativeFailure {
    int number;
    std::vector<CVeskoValue> args;
    std::vector<CVeskoValue> result;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// Calls each native and checks its results, fatal reports and warnings.
void expectFailures(ScriptReports& reports, const std::vector<NativeFailure>& failures);
