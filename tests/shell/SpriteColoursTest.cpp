// Colour sprites made with the project's own tool show their colours: a PPM picture written by
// ImageMagick goes through cangen (its key colour given as 0xRRGGBB), is packed into a title and
// shown by the engine as a sprite, and Window:getPixel reads every pixel as the picture's colour
// with each channel's low three bits cleared (the display is 5-5-5), and the key colour's pixels
// as the black screen beneath. The picture has runs of each colour, a row of single pixels of
// alternating colours and lone key pixels between drawn ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/CommandOutput.h"
#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/PanFixture.h"
#include "support/PictureFiles.h"

namespace {

struct Colour {
    int r, g, b;
};

// The colours of the picture; the last is the key.
const Colour kColours[] = { { 40, 80, 230 }, { 255, 210, 0 }, { 160, 110, 0 }, { 255, 255, 255 }, { 12, 200, 99 },
    { 250, 5, 130 }, { 7, 7, 255 }, { 255, 0, 255 } };
constexpr int kColourCount = int(std::size(kColours));
constexpr int kSwatch = 4; // each colour's block is kSwatch wide and kSwatch - 1 high
constexpr int kWidth = kColourCount * kSwatch;
constexpr int kHeight = kSwatch;
constexpr int kLeft = 10; // where the sprite stands
constexpr int kTop = 20;

std::string imageMagickColour(const Colour& c)
{
    return "xc:'rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")'";
}

// The swatches side by side over one row in which the colours take turns pixel by pixel.
std::string pictureCommand(const std::string& path)
{
    std::string command = "convert -size " + std::to_string(kSwatch) + "x" + std::to_string(kSwatch - 1);
    for (const Colour& c : kColours)
        command += " " + imageMagickColour(c);
    command += " +append '(' -size 1x1";
    for (int x = 0; x < kWidth; ++x)
        command += " " + imageMagickColour(kColours[(x * 3) % kColourCount]);
    return command + " +append ')' -append -depth 8 '" + path + "'";
}

// Shows lump 6 as a sprite at kLeft, kTop, waits for a frame to be drawn, prints the screen
// colour under every pixel of the picture as "t: pixel <x> <y> <colour>" and quits; unboot()V
// lets the sprite go (Sprite:destroyAll).
std::string titleSource()
{
    std::string text = R"(
.class t
.method look()V script static
.locals INT32 INT32
  breakhere
  breakhere
  push_int8 0
  pop_local 2
rows:
  push_int8 0
  pop_local 1
columns:
  push_string "t: pixel "
  push_local 1
  itos
  add_str
  push_string " "
  add_str
  push_local 2
  itos
  add_str
  push_string " "
  add_str
  push_local 1
  push_int8 LEFT
  add_int
  push_local 2
  push_int8 TOP
  add_int
  syscall 90012
  itos
  add_str
  debugprint
  push_local 1
  push_int8 1
  add_int
  pop_local 1
  push_local 1
  push_int8 WIDTH
  lt_int
  if_eq columns
  push_local 2
  push_int8 1
  add_int
  pop_local 2
  push_local 2
  push_int8 HEIGHT
  lt_int
  if_eq rows
  push_int8 0
  quit
  end

.method unboot()V script static
  syscall 30014
  end

.method boot()V script static
.locals INT32
  push_int32 -1
  push_int32 -1
  push_int8 64
  push_int8 32
  push_int8 0
  syscall 90001
  pop
  syscall 30001
  pop_local 1
  push_local 1
  push_int8 0
  push_int8 6
  syscall 30003
  pop
  push_local 1
  push_float LEFT.0
  push_float TOP.0
  syscall 30002
  start_static 1 look()V
  end
)";
    const std::pair<std::string, int> numbers[]
        = { { "LEFT", kLeft }, { "TOP", kTop }, { "WIDTH", kWidth }, { "HEIGHT", kHeight } };
    for (const auto& [name, value] : numbers)
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
            text.replace(at, name.size(), std::to_string(value));
    return text;
}

TEST(SpriteColours, APpmThroughCangenShowsEachColourTruncatedToFiveBitsAChannel)
{
    const std::string work = makeTestFolder();
    const std::string ppm = work + "/colours.ppm";
    ASSERT_EQ(runShellStatus(pictureCommand(ppm)), 0) << pictureCommand(ppm);
    const RgbPicture picture = readPnm(ppm);
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);

    const Colour& key = kColours[kColourCount - 1];
    char keyText[16];
    std::snprintf(keyText, sizeof keyText, "0x%02X%02X%02X", key.r, key.g, key.b);
    const std::string can = work + "/colours.can";
    ASSERT_EQ(runShellStatus("'" + std::string(GORVAX_BINARY_DIR) + "/tools/cangen/cangen' -k " + keyText + " '" + can
                  + "' '" + ppm + "'"),
        0);

    std::vector<PanLumpInput> lumps = titleLumps(
        "t", "[Video]\r\nDevice=GDI\r\nDisplayWidth=64\r\nDisplayHeight=32\r\n", titleSource());
    lumps.push_back({ 6, 2, "colours.can", readBytes(can) });
    const std::string folder = makeTitleFolder("t", lumps);
    const EngineRun run = runTitle(folder, "t", {});
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;

    std::map<std::pair<int, int>, int> shown;
    for (const std::string& line : outputLines(run.errorOutput)) {
        std::istringstream words(line);
        std::string title, pixel;
        int x = 0, y = 0, colour = 0;
        if (words >> title >> pixel >> x >> y >> colour && title == "t:" && pixel == "pixel")
            shown[{ x, y }] = colour;
    }
    ASSERT_EQ(shown.size(), size_t(kWidth * kHeight)) << run.errorOutput;
    int keyPixels = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = picture.at(x, y);
            const bool transparent = p[0] == key.r && p[1] == key.g && p[2] == key.b;
            keyPixels += transparent;
            const int expected = transparent ? 0 : (p[0] & 0xF8) << 16 | (p[1] & 0xF8) << 8 | (p[2] & 0xF8);
            EXPECT_EQ(shown[std::make_pair(x, y)], expected)
                << "pixel " << x << ", " << y << " of colour (" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2])
                << ")";
        }
    }
    EXPECT_GT(keyPixels, kSwatch) << "the key colour's swatch and some lone pixels";
}

}
