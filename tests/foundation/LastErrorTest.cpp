// The last-error code, the media error texts and the provider list.
#include "foundation/FileStream.h"
#include "foundation/LastError.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LastError, KeepsTheLastCodeSet)
{
    setLastErrorCode(9);
    EXPECT_EQ(getLastErrorCode(), 9);
    setLastErrorCode(-1);
    EXPECT_EQ(getLastErrorCode(), -1);
}

TEST(LastError, MediaTexts)
{
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        { 0xFFFF, "Invalid display device" },
        { 0x10000, "Open Display Buffer Failed" },
        { 0x10001, "Unable to find resource map file" },
        { 0x10002, "Resource map file corrupt" },
        { 0x10003, "Unable to open FLC file" },
        { 0x10004, "Unable to open specified video device" },
        { 0x10005, "Attempt to load image with an incorrect version" },
        { 0x10006, "Unable to find type file" },
        { 0x10007, "Resource type file corrupt" },
        { 0x10008, "Attempt to open invalid type into sprite" },
        { 0x10009, "Unable to open sprite target image" },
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
        { 0x10014, "Unable to open background window while creating Direct Draw object" },
        { 0x10015, "DirectX does not appear to be installed on your computer.\nPlease consult the README.HTM file." },
        { 0x10016, "On old or incompatible version of DirectX is installed on your computer.\nPlease consult the README.HTM file." },
        { 0x10017, "Unable to select your default video device for DirectX display.\nPlease consult the README.HTM file." },
        { 0x10018, "Unable to intialize DirectDraw due to QueryInterface(IID_IDirectDraw2) failure.\nYou may need to reinstall DirectX.\nPlease consult the README.HTM file." },
        { 0x10019, "Unable to intialize DirectDraw due to SetCooperativeLevel failure.\nYou may need to reinstall DirectX.\nPlease consult the README.HTM file." },
        { 0x1001A, "Unable to intialize DirectDraw due to SetDisplayMode failure.\nYou may need to reinstall DirectX.\nPlease consult the README.HTM file." },
        { 0x1001B, "Unable to intialize DirectDraw due to CreateSurface failure.\nYou may need to reinstall DirectX.\nPlease consult the README.HTM file." },
        { 0x1001C, "Unable to intialize DirectDraw due to QueryInterface(IID_IDirectDrawSurface3) failure.\nYou may need to reinstall DirectX.\nPlease consult the README.HTM file." },
        { 0x1001D, "Unable to intialize DirectDraw due to unsupported 8 bit pixel format failure.\nYou may need to reinstall DirectX.\nPlease consult the README.HTM file." },
        { 0x1001E, "Unable to intialize DirectDraw due to CountBits(green not 5 or 6) failure.\nYou may need to reinstall DirectX.\nPlease consult the README.HTM file." },
        { 0x1001F, "Unable to intialize DirectDraw due to CountBits(red or blue not 5) failure.\nYou may need to reinstall DirectX.\nPlease consult the README.HTM file." },
        { 0x10020, "Unable to intialize DirectDraw due to CountBits(unsupported pixel format) failure.\nYou may need to reinstall DirectX.\nPlease consult the README.HTM file." },
        { 0x10021, "Unable to intialize DirectDraw due to unsupported pixel format failure.\nYou may need to reinstall DirectX.\nPlease consult the README.HTM file." },
        { 0x10022, "Unable to create DirectDraw composite surface." },
        { 0xFFFE, nullptr },
        { 0x10023, nullptr },
        { 0, nullptr },
        { -1, nullptr },
    };
    for (const Case& c : cases) {
        if (c.text)
            EXPECT_STREQ(mediaErrorText(c.code), c.text) << std::hex << c.code;
        else
            EXPECT_EQ(mediaErrorText(c.code), nullptr) << std::hex << c.code;
    }
}

TEST(LastError, SuccessLeavesTheEarlierFailuresCode)
{
    setLastErrorCode(0);
    EXPECT_EQ(openFile("c:\\no-such-file.txt", PFileStream::ModeRead), nullptr);
    EXPECT_EQ(getLastErrorCode(), LASTERR_FILE_NOT_FOUND);
    PFileStream* created = openFile("c:\\last-error-test.txt", PFileStream::ModeUpdate);
    ASSERT_NE(created, nullptr);
    delete created;
    EXPECT_EQ(getLastErrorCode(), LASTERR_FILE_NOT_FOUND);
}

const char* engineText(int code) { return code == 0x10023 ? "engine" : nullptr; }

TEST(LastError, ProvidersAreKeptInRegistrationOrder)
{
    unsigned before = errorTextProviders().count();
    registerErrorTextProvider(mediaErrorText);
    registerErrorTextProvider(engineText);
    registerErrorTextProvider(mediaErrorText);
    std::vector<ErrorTextProvider> added;
    for (ErrorTextProvider provider : errorTextProviders())
        added.push_back(provider);
    ASSERT_EQ(added.size(), before + 3);
    EXPECT_EQ(added[before], mediaErrorText);
    EXPECT_EQ(added[before + 1], engineText);
    EXPECT_EQ(added[before + 2], mediaErrorText);
}

}
