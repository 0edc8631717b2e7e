// Every drawing, pixel, palette and text native of the Bitmap family reached from a title: each row
// is a method body written in the assembler's text and run by the real VM (its arguments pushed in
// script order, the syscall, and what it leaves recorded through syscall 990001), with the values
// it must record and the fatal reports it must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/Image.h"
#include "assets/LumpKind.h"
#include "cangen/CanWriter.h"
#include "support/BitmapFixture.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/VmArrays.h"

namespace {

// Replaces every "$A" in text by the id of bitmap A, "$B" by B's.
std::string withIds(std::string text, int32_t a, int32_t b)
{
    // Each mark is searched from the start again after every replacement; this ends because the
    // decimal text of an id never holds a "$". For example, "push_int32 $A|push_int32 $A" with a =
    // 5 becomes "push_int32 5|push_int32 5".
    for (auto [mark, id] : { std::pair { std::string("$A"), a }, std::pair { std::string("$B"), b } })
        for (size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), std::to_string(id));
    // $A is replaced before $B, so a body may use either mark, both, or neither.
    return text;
}

// Adds no members of its own and only gives this test its name over BitmapFixture.
class BitmapTitleCalls : public BitmapFixture {};

// One MethodRunner serves every row, but each row gets new bitmaps. The outcome of a row therefore
// depends only on its own body, except for the shared font asset and widths array.
TEST_F(BitmapTitleCalls, EveryNativeOfDrawingPalettesAndTextRunsFromATitle)
{
    // A one-glyph font: code 65 ('A') is frame 64, a 2 × 2 block of index 1.
    cangen::CanFileSpec spec;
    // The single palette is index 0, and that is the index the animation's only layer refers to.
    spec.palettes.push_back(cangen::CanPalette {});
    cangen::CanAnimationSpec animation;
    // One layer, id 1, drawn with palette 0.
    animation.layerIds = { 1 };
    animation.layerPalettes = { 0 };
    // The animation's bounds are 2 × 2, the same size as every cel.
    animation.right = animation.bottom = 2;
    // Codes 1 to 255 give 255 cels and 255 frames. Frame code - 1 shows cel code - 1, so code 65
    // reaches frame and cel 64.
    for (int code = 1; code < 256; ++code) {
        // Only the cel for 'A' holds index 1 in its four pixels; every other cel is all 0.
        spec.cels.push_back({ 2, 2, false, std::vector<uint16_t>(4, code == 'A' ? 1 : 0) });
        // Each frame has one layer entry that places its cel at offset 0, 0.
        animation.frames.push_back({ { { uint32_t(code - 1), 0, 0 } }, {}, {} });
    }
    spec.animations.push_back(animation);
    // The generated .can bytes are written to a host file and registered as asset 77. That is the
    // resource id that setClutFromResource, newText and printAt push.
    const std::vector<uint8_t> can = cangen::writeCan(spec);
    writeHostFile(folder + "/font.can", std::string(can.begin(), can.end()));
    world.addAsset(77, LUMP_CAN, folder + "/font.can");

    // native labels the row in failure traces. body is pipe-separated assembler text with $A and
    // $B marks. recorded lists the values syscall 990001 records, in order. errors lists the fatal
    // reports exactly.
    struct Row {
        const char* native;
        std::string body;
        std::vector<int32_t> recorded;
        std::vector<std::string> errors;
    };
    // Starts with "|" so it can be appended to a body. It reads pixel (0, 0) of A and records it,
    // which is the only check most drawing rows need.
    const std::string getA00 = "|push_int32 $A|push_int8 0|push_int8 0|syscall 100024|syscall 990001";
    // The widths array (element 65, for 'A', is 3) comes in through syscall 990004.
    const std::string widths = "syscall 990004";
    const Row rows[] = {
        { "clear", "push_int32 $A|push_int8 9|syscall 100007" + getA00, { 9 }, {} },
        { "penColor + plot", "push_int32 $A|push_int8 4|syscall 100028|push_int32 $A|push_int8 0|push_int8 0|syscall 100018" + getA00, { 4 }, {} },
        { "line", "push_int32 $A|push_int8 5|syscall 100028|push_int32 $A|push_int8 0|push_int8 0|push_int8 3|push_int8 0|syscall 100011" + getA00, { 5 }, {} },
        { "rect", "push_int32 $A|push_int8 6|syscall 100028|push_int32 $A|push_int8 0|push_int8 0|push_int8 3|push_int8 3|syscall 100012" + getA00, { 6 }, {} },
        { "circle", "push_int32 $A|push_int8 7|syscall 100028|push_int32 $A|push_int8 2|push_int8 0|push_int8 2|syscall 100013"
                    "|push_int32 $A|push_int8 0|push_int8 0|syscall 100024|syscall 990001", { 7 }, {} },
        { "ellipse", "push_int32 $A|push_int8 8|syscall 100028|push_int32 $A|push_int8 3|push_int8 0|push_int8 3|push_int8 1|push_string \"x\"|syscall 100015" + getA00, { 8 }, {} },
        { "penSize + fill", "push_int32 $A|push_int8 1|syscall 100029|push_int32 $A|push_int8 5|push_int8 5|push_int8 12|syscall 100017"
                            "|push_int32 $A|push_int8 9|push_int8 7|syscall 100024|syscall 990001", { 12 }, {} },
        { "rectFilled", "push_int32 $A|push_int8 0|push_int8 0|push_int8 1|push_int8 1|push_int8 13|syscall 100020" + getA00, { 13 }, {} },
        { "sizes and depth", "push_int32 $A|syscall 100025|syscall 990001|push_int32 $A|syscall 100026|syscall 990001|push_int32 $B|syscall 100027|syscall 990001",
            { 10, 8, 16 }, {} },
        { "getPixel outside", "push_int32 $A|push_int8 10|push_int8 0|syscall 100024|syscall 990001", { -1 }, {} },
        { "compare", "push_int32 $A|push_int32 $A|syscall 100041|syscall 990001", { 1 }, {} },
        { "opaqueBounds", "push_int32 $A|push_int8 0|syscall 100007|push_int32 $A|push_int8 2|push_int8 3|push_int8 5|push_int8 4|push_int8 1|syscall 100020"
                          "|push_int32 $A|syscall 100037|syscall 990001|syscall 990001|syscall 990001|syscall 990001",
            { 1, 3, 3, 2 }, {} }, // recorded from the top: height, width, y, x
        { "registrationPoint", "push_int32 $A|syscall 100047|syscall 990001|syscall 990001", { 0, 0 }, {} },
        { "flips", "push_int32 $A|push_int8 1|syscall 100049|push_int32 $A|push_int8 1|syscall 100050", {}, {} },
        { "renderInto", "push_int32 $A|push_int8 2|syscall 100007|push_int32 $A|push_int32 $A|push_int8 0|push_int8 0|syscall 100036" + getA00, { 2 }, {} },
        { "renderIntoSimple", "push_int32 $A|push_int8 2|syscall 100007|push_int32 $A|push_int32 $A|syscall 100038" + getA00, { 2 }, {} },
        { "draw", "push_int8 0|push_int32 $A|push_int8 1|push_int8 1|syscall 100003", {}, {} },
        { "renderSprite", "push_int32 $A|push_int8 99|push_int8 0|push_int8 0|syscall 100052", {},
            { "Bitmap:renderSprite attempted to use sprite id 99 that doesn't exist.\n" } },
        { "accepted, not implemented",
            "push_int32 $A|push_string \"p\"|syscall 100014|push_int32 $A|push_int8 1|push_int8 2|push_int8 3|push_int8 4|push_string \"c\"|syscall 100016"
            "|push_int32 $A|push_string \"a\"|syscall 100019|push_int32 $A|push_int8 1|push_int8 2|push_int8 3|push_int8 4|syscall 100021"
            "|push_int32 $A|push_string \"f\"|push_int8 1|syscall 100022|push_int32 $A|push_int8 1|push_int8 2|push_int8 3|push_int8 4|push_int8 5|push_int8 6|syscall 100023"
            "|push_int32 $A|push_int8 1|syscall 100030|push_int8 42|syscall 990001",
            { 42 }, {} },
        { "setColor + getPalette", "push_int32 $A|push_int8 3|push_int32 1193046|syscall 100034|push_int32 $A|push_int8 3|push_int8 3|syscall 100045"
                                   "|pop_local 1|push_int8 1|push_local[] 1|syscall 990001", { 0x123456 }, {} },
        { "setPalette", "push_int32 $A|push_int8 10|push_int8 1|push_int32 65793|push_int8 1|poppush_array INT32|syscall 100046"
                        "|push_int32 $A|push_int8 10|push_int8 10|syscall 100045|pop_local 1|push_int8 1|push_local[] 1|syscall 990001", { 0x010101 }, {} },
        { "paletteRamp", "push_int32 $A|push_int8 1|push_int8 2|push_int8 0|push_int32 16777215|syscall 100044"
                         "|push_int32 $A|push_int8 2|push_int8 2|syscall 100045|pop_local 1|push_int8 1|push_local[] 1|syscall 990001", { 0x7F7F7F }, {} },
        { "setClutFromImage", "push_int32 $A|push_int32 $A|syscall 100032|push_int8 1|syscall 990001", { 1 }, {} },
        { "setClutFromResource", "push_int32 $A|push_int8 77|syscall 100033|push_int32 $A|push_int8 0|push_int8 0|syscall 100045|pop_local 1|push_int8 1|push_local[] 1|syscall 990001",
            { 0 }, {} },
        { "adjustPalette", "push_int32 $B|push_int8 2|push_int8 8|push_int8 0|push_int8 0|syscall 100048"
                           "|push_int32 $B|push_int8 0|push_int8 0|syscall 100024|syscall 990001", { 0x4410 }, {} },
        { "newText", "push_int8 0|push_string \"AA\"|push_int8 77|" + widths + "|push_int8 2|push_int8 0|push_int8 0|push_int8 0|push_int8 0|push_int8 0"
                     "|syscall 100010|syscall 100025|syscall 990001", { 6 }, {} },
        { "printAt", "push_int32 $A|push_int8 0|syscall 100007|push_int32 $A|push_int8 1|push_int8 1|push_string \"A\"|push_int8 77|" + widths
                     + "|push_int8 2|push_int8 0|push_int8 0|push_int8 0|push_int8 0|syscall 100009"
                       "|push_int32 $A|push_int8 2|push_int8 2|syscall 100024|syscall 990001", { 1 }, {} },
        { "setFont", "push_int32 $A|push_int8 1|syscall 100008|push_int8 7|syscall 990001", { 7 }, {} },
    };
    // The runner is built before the widths array because, per the note below, the array must
    // belong to the runner's fresh machine.
    MethodRunner runner;
    // This one handle is passed to every row as the method's INT32[] argument.
    const uint32_t widthsArray = makeIntArray(65, { 3 })->handle(); // made after the runner's fresh machine
    for (const Row& row : rows) {
        // Names the failing row in each failed expectation, because all rows run inside one test.
        SCOPED_TRACE(row.native);
        // New bitmaps for every row mean that no row sees pixels, palettes or pens left by an
        // earlier one. The "sizes and depth" row records 10 and 8 for A and 16 for B. The
        // "getPixel outside" row reads x = 10 of the 10-wide A and records -1.
        const int32_t a = newBitmap(10, 8, 8), b = newBitmap(3, 2, 16);
        // The marks are replaced before the body is assembled, so the text the VM runs holds only
        // numbers.
        MethodOutcome outcome = runner.run("", "INT32[]", withIds(row.body, a, b), { arrayArg(VESKO_INT32, widthsArray) });
        std::vector<CVeskoValue> expected;
        // Each expected value is an int argument, because every row records plain INT32 values
        // only.
        for (int32_t v : row.recorded)
            expected.push_back(intArg(v));
        // The whole vector is compared, so both count and order matter. opaqueBounds, for
        // instance, must record exactly four values, in the order its four 990001 calls pop them.
        EXPECT_EQ(outcome.values, expected);
        // Errors are compared exactly as well. An empty list demands that no fatal report was
        // given, and renderSprite must give its one message about sprite 99 and nothing else.
        EXPECT_EQ(outcome.errors, row.errors);
    }
}

} // namespace
