// The texts of the display media error codes, as the error-text provider gives them.
#include "render/DisplayErrors.h"

#include <gtest/gtest.h>

namespace {

// displayErrorText maps a code to a fixed text or to null. Codes at both ends of the known range
// and the gaps inside it are checked.
TEST(DisplayErrors, TextsOfTheCodes)
{
    // A code and its expected text, where null means the code has no text.
    struct Case {
        int code;
        const char* text;
    };
    // 0x10001 and 0x10013 are gaps inside the range, and 0x10023 lies just past its end. Like 0
    // and -1, these must give no text. The longer texts contain embedded newlines, which are
    // compared byte for byte.
    const Case cases[] = {
        { 0xFFFF, "Invalid display device" },
        { 0x10000, "Open Display Buffer Failed" },
        { 0x10004, "Unable to open specified video device" },
        { 0x10008, "Attempt to open invalid type into sprite" },
        { 0x10009, "Unable to open sprite target image" },
        { 0x10014, "Unable to open background window while creating Direct Draw object" },
        { 0x10015, "DirectX does not appear to be installed on your computer.\nPlease consult the README.HTM file." },
        { 0x10016,
            "On old or incompatible version of DirectX is installed on your computer.\nPlease consult the README.HTM "
            "file." },
        { 0x10017,
            "Unable to select your default video device for DirectX display.\nPlease consult the README.HTM file." },
        { 0x10018,
            "Unable to intialize DirectDraw due to QueryInterface(IID_IDirectDraw2) failure.\nYou may need to "
            "reinstall DirectX.\nPlease consult the README.HTM file." },
        { 0x10019,
            "Unable to intialize DirectDraw due to SetCooperativeLevel failure.\nYou may need to reinstall "
            "DirectX.\nPlease consult the README.HTM file." },
        { 0x1001A,
            "Unable to intialize DirectDraw due to SetDisplayMode failure.\nYou may need to reinstall DirectX.\nPlease "
            "consult the README.HTM file." },
        { 0x1001B,
            "Unable to intialize DirectDraw due to CreateSurface failure.\nYou may need to reinstall DirectX.\nPlease "
            "consult the README.HTM file." },
        { 0x1001C,
            "Unable to intialize DirectDraw due to QueryInterface(IID_IDirectDrawSurface3) failure.\nYou may need to "
            "reinstall DirectX.\nPlease consult the README.HTM file." },
        { 0x1001D,
            "Unable to intialize DirectDraw due to unsupported 8 bit pixel format failure.\nYou may need to reinstall "
            "DirectX.\nPlease consult the README.HTM file." },
        { 0x1001E,
            "Unable to intialize DirectDraw due to CountBits(green not 5 or 6) failure.\nYou may need to reinstall "
            "DirectX.\nPlease consult the README.HTM file." },
        { 0x1001F,
            "Unable to intialize DirectDraw due to CountBits(red or blue not 5) failure.\nYou may need to reinstall "
            "DirectX.\nPlease consult the README.HTM file." },
        { 0x10020,
            "Unable to intialize DirectDraw due to CountBits(unsupported pixel format) failure.\nYou may need to "
            "reinstall DirectX.\nPlease consult the README.HTM file." },
        { 0x10021,
            "Unable to intialize DirectDraw due to unsupported pixel format failure.\nYou may need to reinstall "
            "DirectX.\nPlease consult the README.HTM file." },
        { 0x10022, "Unable to create DirectDraw composite surface." },
        { 0x10013, nullptr },
        { 0x10001, nullptr },
        { 0x10023, nullptr },
        { 0, nullptr },
        { -1, nullptr },
    };
    // Each code is reported in hex on failure, matching how the table is written.
    for (const Case& c : cases) {
        // A case with no text must get a null pointer back, which EXPECT_EQ checks directly. An
        // empty string would fail it.
        if (c.text)
            EXPECT_STREQ(displayErrorText(c.code), c.text) << std::hex << c.code;
        else
            EXPECT_EQ(displayErrorText(c.code), nullptr) << std::hex << c.code;
    }
}

}
