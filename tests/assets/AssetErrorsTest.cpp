// The texts of the asset media error codes, as the error-text provider gives them.
#include "assets/AssetErrors.h"

#include <gtest/gtest.h>

namespace {

// Each code maps to its text or, where none, to null; gaps between codes and values outside the
// range must give null.
TEST(AssetErrors, TextsOfTheCodes)
{
    struct Case {
        int code;
        const char* text;
    };
    // The null entries probe the code just past the last one, a value just below the range, one
    // well above it, zero and a negative code.
    const Case cases[] = {
        { 0x10001, "Unable to find resource map file" },
        { 0x10002, "Resource map file corrupt" },
        { 0x10003, "Unable to open FLC file" },
        { 0x10005, "Attempt to load image with an incorrect version" },
        { 0x10006, "Unable to find type file" },
        { 0x10007, "Resource type file corrupt" },
        { 0x1000A, "Attempted to access file with an incorrect open mode" },
        { 0x1000B, "The file you are attempting to open has an incorrect header" },
        { 0x1000C, "Unable to open selected file" },
        { 0x1000D, "Invalid PAN file" },
        { 0x1000E, "Incorrect PAN version" },
        { 0x1000F, "Invalid CAN file" },
        { 0x10010, "Incorrect CAN version" },
        { 0x10011, "Attempt to open incorrect lump type" },
        { 0x10012, "Attempt to open resource map file without any lump types defined" },
        { 0x10013, nullptr },
        { 0xFFFF, nullptr },
        { 0x10023, nullptr },
        { 0, nullptr },
        { -1, nullptr },
    };
    for (const Case& c : cases) {
        if (c.text)
            EXPECT_STREQ(assetErrorText(c.code), c.text) << std::hex << c.code;
        else
            EXPECT_EQ(assetErrorText(c.code), nullptr) << std::hex << c.code;
    }
}

}
