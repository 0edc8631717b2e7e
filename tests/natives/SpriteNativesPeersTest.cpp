// The Sprite natives against independent peers: a sprite flipped by Sprite:flipX, flipY and
// flipXY shows what ImageMagick's -flop and -flip make of the unflipped frame as it was presented;
// Sprite:adjustPalette's HSV shift equals Python's colorsys conversions with the hexcone's 0..255
// quantisation around them.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "assets/LumpKind.h"
#include "support/CommandOutput.h"
#include "support/FileTestKit.h"
#include "support/NativeCalls.h"
#include "support/PictureFiles.h"
#include "support/SpriteTitle.h"
#include "vm/VmInterface.h"

namespace {

using SpriteNativesPeers = SpriteTitle;

// A CAN of one frame: a w × h cel of random 16-bit colours, none black (the screen's background),
// whose top-left lies at (dx, dy) from the registration point.
std::vector<uint8_t> randomCan(int w, int h, int dx, int dy, std::mt19937& random)
{
    cangen::CanFileSpec spec = solidCan(1, w, h);
    spec.key = 0;
    for (uint16_t& pixel : spec.cels[0].pixels)
        pixel = uint16_t(0x0821 | (random() & 0xFFFF));
    spec.cels[0].sixteenBit = true;
    spec.animations[0].frames[0].layers[0].x = dx;
    spec.animations[0].frames[0].layers[0].y = dy;
    return cangen::writeCan(spec);
}

TEST_F(SpriteNativesPeers, FlipsShowWhatImageMagickMakesOfTheUnflippedFrame)
{
    ASSERT_FALSE(commandOutput("command -v convert").empty()) << "ImageMagick is not installed";
    std::mt19937 random(2201);
    addAsset(901, randomCan(13, 9, 3, -2, random), LUMP_CAN);
    MethodOutcome made = run("syscall 30001|pop_local 1|push_local 1|syscall 990001|"
                             "push_local 1|push_int32 0|push_int32 901|syscall 30003|pop_local 2|"
                             "push_local 1|push_float 40.0|push_float 30.0|syscall 30002|"
                             "push_local 1|push_float 0.0|syscall 30016");
    ASSERT_EQ(made.errors, std::vector<std::string> {});
    const int32_t id = int32_t(made.values.at(0).payload);

    // The presented picture: the non-black pixels' bounding box.
    auto presented = [&] {
        tick();
        int left = W, top = H, right = 0, bottom = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (screenPixel(x, y) != 0) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x + 1);
                    bottom = std::max(bottom, y + 1);
                }
        RgbPicture picture;
        picture.width = std::max(0, right - left);
        picture.height = std::max(0, bottom - top);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                for (int shift : { 16, 8, 0 })
                    picture.rgb.push_back(uint8_t(screenPixel(x, y) >> shift));
        return std::make_pair(picture, RECT { left, top, right, bottom });
    };
    const auto [plain, plainRect] = presented();
    ASSERT_EQ(plain.width, 13);
    ASSERT_EQ(plain.height, 9);
    EXPECT_EQ(plainRect, (RECT { 43, 28, 56, 37 }));
    const std::string folder = makeTestFolder();
    writePpm(folder + "/plain.ppm", plain);

    struct Case {
        int native;
        const char* magick;
        RECT where; // mirrored about the registration point (40, 30)
    };
    const Case cases[] = {
        { 30057, "-flop", { 24, 28, 37, 37 } },
        { 30058, "-flip", { 43, 23, 56, 32 } },
        { 30059, "-flop -flip", { 24, 23, 37, 32 } },
    };
    for (const Case& c : cases) {
        callNative(c.native, { intArg(id), intArg(1) });
        const auto [flipped, flippedRect] = presented();
        commandOutput("convert '" + folder + "/plain.ppm' " + c.magick + " '" + folder + "/magick.ppm'");
        const RgbPicture magick = readPnm(folder + "/magick.ppm");
        EXPECT_EQ(flippedRect, c.where) << c.magick;
        EXPECT_EQ(flipped.rgb, magick.rgb) << c.magick;
        callNative(30076, { intArg(id) }); // reset, shown at the next redraw
        callNative(30024, { intArg(id) });
        const auto [again, againRect] = presented();
        EXPECT_EQ(again.rgb, plain.rgb) << c.magick;
    }
}

// Python's colorsys with the hexcone quantisation: hue, saturation and value truncated to 0..255,
// shifted and clamped; hue 255 for the reds colorsys calls 0; a hue of 0 made grey; channels
// truncated. Each line gives the colour for the hue as computed and for its two neighbours: the
// engine works in single precision, colorsys in double, and the two may truncate a hue that lies
// on a step to neighbouring values.
const char* kColorsysReference = R"PY(
import colorsys, sys
def clamp(x): return max(0, min(255, x))
lines = sys.stdin.read().split('\n')
a, b, c = map(int, lines[0].split())
for line in lines[1:]:
    if not line.strip(): continue
    r, g, bl = map(int, line.split())
    h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, bl / 255)
    if max(r, g, bl) == min(r, g, bl):
        H, S = 0, 0
    else:
        H = int(h * 255) if h > 0 else 255
        S = int(s * 255)
    V = int(v * 255)
    outs = []
    for dh in (0, -1, 1):
        h2, S2, V2 = clamp(H + dh + a), clamp(S + b), clamp(V + c)
        if h2 == 0:
            out = (int(V2 / 255 * 255),) * 3
        else:
            out = tuple(int(x * 255) for x in colorsys.hsv_to_rgb((h2 / 255) % 1.0, S2 / 255, V2 / 255))
        outs += [clamp(x) for x in out]
    print(*outs)
)PY";

TEST_F(SpriteNativesPeers, HsvPaletteShiftMatchesColorsys)
{
    std::mt19937 random(2202);
    cangen::CanFileSpec spec = solidCan(1, 4, 4);
    for (int i = 0; i < 256; ++i)
        spec.palettes[0][size_t(i)] = 0xFF000000u | (random() & 0xFFFFFF);
    spec.palettes[0][1] = 0xFFFF0000u; // pure red
    spec.palettes[0][2] = 0xFF808080u; // grey
    addAsset(902, cangen::writeCan(spec), LUMP_CAN);
    MethodOutcome made = run("syscall 30001|pop_local 1|push_local 1|syscall 990001|"
                             "push_local 1|push_int32 0|push_int32 902|syscall 30003|pop_local 2");
    const int32_t id = int32_t(made.values.at(0).payload);

    struct Shift {
        int a, b, c;
    };
    for (const Shift& shift : { Shift { 0, 0, 0 }, Shift { 20, -30, 10 }, Shift { -300, 0, 0 }, Shift { 100, 255, -40 } }) {
        // Read the palette, shift it, read it again; then put the original back.
        VeskoArrayInfo before = vmNewArray(VESKO_INT32, 1, 256);
        callNative(30051, { intArg(id), intArg(0), intArg(255), arrayArg(VESKO_INT32, before.handle) });
        std::string input = std::to_string(shift.a) + " " + std::to_string(shift.b) + " " + std::to_string(shift.c) + "\n";
        for (int i = 1; i <= 256; ++i) {
            const uint32_t colour = vmArrayGet(before.handle, i);
            input += std::to_string(colour >> 16 & 255) + " " + std::to_string(colour >> 8 & 255) + " "
                + std::to_string(colour & 255) + "\n";
        }
        callNative(30063, { intArg(id), intArg(1), intArg(shift.a), intArg(shift.b), intArg(shift.c) });
        VeskoArrayInfo after = vmNewArray(VESKO_INT32, 1, 256);
        callNative(30051, { intArg(id), intArg(0), intArg(255), arrayArg(VESKO_INT32, after.handle) });
        std::istringstream reference(programOutput({ "/usr/bin/python3", "-c", kColorsysReference }, input));
        int mismatches = 0;
        for (int i = 1; i <= 256; ++i) {
            const uint32_t got = vmArrayGet(after.handle, i);
            bool matched = false;
            int r = -1, g = -1, b = -1;
            for (int candidate = 0; candidate < 3; ++candidate) {
                int cr = -1, cg = -1, cb = -1;
                reference >> cr >> cg >> cb;
                if (candidate == 0) {
                    r = cr;
                    g = cg;
                    b = cb;
                }
                // ... and a channel truncated on the other side of a step.
                matched = matched
                    || std::max({ std::abs(int(got >> 16 & 255) - cr), std::abs(int(got >> 8 & 255) - cg),
                           std::abs(int(got & 255) - cb) })
                        <= 1;
            }
            if (!matched && mismatches++ < 5)
                ADD_FAILURE() << "entry " << i - 1 << " shift " << shift.a << "," << shift.b << "," << shift.c
                              << ": got 0x" << std::hex << got << std::dec << ", colorsys " << r << " " << g << " " << b;
        }
        EXPECT_EQ(mismatches, 0);
        if (shift.a == 0 && shift.b == 0 && shift.c == 0) {
            // No shift leaves greys and pure red as they are.
            EXPECT_EQ(vmArrayGet(after.handle, 2), 0xFF0000u);
            EXPECT_EQ(vmArrayGet(after.handle, 3), 0x808080u);
        }
        VeskoArrayInfo original = vmNewArray(VESKO_INT32, 1, 256);
        for (int i = 1; i <= 256; ++i)
            vmArraySet(original.handle, i, vmArrayGet(before.handle, i));
        callNative(30052, { intArg(id), intArg(0), intArg(255), arrayArg(VESKO_INT32, original.handle) });
    }
}

}
