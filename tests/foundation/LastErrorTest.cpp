// The last-error code and the provider list.
#include "foundation/FileStream.h"
#include "foundation/LastError.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LastError, KeepsTheLastCodeSet)
{
    // Codes are kept as given, including negative ones.
    setLastErrorCode(9);
    EXPECT_EQ(getLastErrorCode(), 9);
    setLastErrorCode(-1);
    EXPECT_EQ(getLastErrorCode(), -1);
}

TEST(LastError, SuccessLeavesTheEarlierFailuresCode)
{
    setLastErrorCode(0);
    // A failed open sets LASTERR_FILE_NOT_FOUND.
    EXPECT_EQ(openFile("c:\\no-such-file.txt", PFileStream::ModeRead), nullptr);
    EXPECT_EQ(getLastErrorCode(), LASTERR_FILE_NOT_FOUND);
    // This open succeeds, and the check after it expects the earlier failure code still in place.
    PFileStream* created = openFile("c:\\last-error-test.txt", PFileStream::ModeUpdate);
    ASSERT_NE(created, nullptr);
    delete created;
    EXPECT_EQ(getLastErrorCode(), LASTERR_FILE_NOT_FOUND);
}

// Each provider returns text only for its own code and null for any other, so providers can be
// tried in turn.
const char* mediaText(int code)
{
    return code == 0x10001 ? "media" : nullptr;
}
const char* engineText(int code) { return code == 0x10023 ? "engine" : nullptr; }

TEST(LastError, ProvidersAreKeptInRegistrationOrder)
{
    // Other code or tests may have registered providers already, so positions are counted from
    // before.
    unsigned before = errorTextProviders().count();
    registerErrorTextProvider(mediaText);
    registerErrorTextProvider(engineText);
    // Registering the same function twice keeps both entries rather than merging them.
    registerErrorTextProvider(mediaText);
    std::vector<ErrorTextProvider> added;
    for (ErrorTextProvider provider : errorTextProviders())
        added.push_back(provider);
    ASSERT_EQ(added.size(), before + 3);
    EXPECT_EQ(added[before], mediaText);
    EXPECT_EQ(added[before + 1], engineText);
    EXPECT_EQ(added[before + 2], mediaText);
}

}
