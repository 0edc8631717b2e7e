// The cangen and flcgen command lines: pictures in, files out that the engine's readers decode
// back to the same pictures; bad arguments and bad pictures end with a message and a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "assets/LumpKind.h"
#include "assets/formats/CanAnimation.h"
#include "assets/formats/FlcReader.h"
#include "support/CanTestLump.h"

namespace {

// The built tools sit under the build tree's tools folder, each in a subfolder of its own name,
// such as cangen/cangen.
const std::filesystem::path tools = std::filesystem::path(GORVAX_BINARY_DIR) / "tools";
// Every test writes its inputs and outputs into the system temporary folder under fixed names.
const std::filesystem::path work = std::filesystem::temp_directory_path();

// The header text goes in exactly as given, so it must already end with the single whitespace the
// format puts before the raw samples.
void writeFile(const std::filesystem::path& path, const std::string& header, const std::vector<uint8_t>& samples)
{
    std::ofstream out(path, std::ios::binary);
    out << header;
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size()));
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// std::system returns a wait status, not an exit code: a tool that exits gives its code, and one
// ended by a signal gives -1. Standard error is discarded, so refusal messages stay out of the
// test log.
int run(const std::string& command)
{
    const int status = std::system((command + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Generators, CangenMakesAnAnimationOfItsPictures)
{
    const std::vector<uint8_t> first = { 0, 0, 5, 5, 5, 9, 0, 3, 0, 0, 7, 7 }; // 4 × 3, key 0
    const std::vector<uint8_t> rgb = { 255, 0, 0, 0, 255, 0, 0, 0, 255 }; // 3 × 1
    // The grey picture's header carries a comment line that cangen must skip, and the colour
    // picture puts every header field on one line.
    writeFile(work / "a.pgm", "P5\n# comment\n4 3\n255\n", first);
    writeFile(work / "b.ppm", "P6 3 1 255\n", rgb);
    const std::string can = (work / "out.can").string();
    // Each -l is frame:id:x:y, so link 7 is placed on frames 0 and 1 and link 9 only on frame 1.
    // The -t 1:44 gives frame 1 the trigger 44.
    ASSERT_EQ(run((tools / "cangen/cangen").string() + " -x 1 -y 2 -t 1:44 -l 0:7:3:-2 -l 1:7:5:6 -l 1:9:1:1 " + can + " "
                  + (work / "a.pgm").string() + " " + (work / "b.ppm").string()),
        0);

    // The file's bytes are wrapped as a CAN lump, so the animation loads them through its usual
    // lump path.
    TestLump lump(readFile(can), LUMP_CAN);
    CCanAnimation animation;
    ASSERT_TRUE(animation.load(lump.get(), nullptr));
    EXPECT_EQ(animation.frameCount, 2);
    EXPECT_EQ(animation.regX, 1);
    EXPECT_TRUE(animation.hasTrigger(1, 44));
    // Link points by frame; a frame that does not place a link has it at (0, 0).
    ASSERT_EQ(animation.linkPointCount(), 2);
    EXPECT_EQ(animation.linkPointId(0), 7u);
    EXPECT_EQ(animation.linkPointId(1), 9u);
    // Each row is {link index, frame, x, y}. Indices follow the order in which ids first appear (7
    // is link 0, 9 is link 1).
    const int links[][4] = { { 0, 0, 3, -2 }, { 0, 1, 5, 6 }, { 1, 0, 0, 0 }, { 1, 1, 1, 1 } };
    for (const auto& [link, frame, x, y] : links) {
        // The -1 start values make a call that writes nothing fail the checks.
        int atX = -1, atY = -1;
        animation.linkPointAt(link, frame, &atX, &atY);
        EXPECT_EQ(atX, x) << link << " on " << frame;
        EXPECT_EQ(atY, y) << link << " on " << frame;
    }
    // The 4 × 3 byte target starts as 0xEE, so any pixel the draw skips stays visibly untouched.
    std::vector<uint8_t> target(12, 0xEE);
    PixelBuffer eight { target.data(), 4, 4, 3, 0x80 };
    const RECT clip { 0, 0, 4, 3 };
    animation.setTarget(&eight, &clip);
    RECT drawn;
    // Drawing at (1, 2), the registration point set by -x 1 -y 2, puts the picture's top-left
    // corner at the target's origin, as the check below requires.
    animation.draw(1, 2, &drawn);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(target[i], first[i] ? first[i] : 0xEE) << i;

    // A PPM's pixels are stored in the display's format, 5-5-5, which the cel decoders copy.
    animation.setFrame(1);
    // Three 16-bit pixels in one row, so the row is 6 bytes long.
    std::vector<uint16_t> wide(3, 0);
    PixelBuffer sixteen { reinterpret_cast<uint8_t*>(wide.data()), 6, 3, 1, 0x8000 };
    const RECT strip { 0, 0, 3, 1 };
    animation.setTarget(&sixteen, &strip);
    animation.draw(1, 2, &drawn);
    // Each full channel becomes its five bits: red 255 gives 0x7C00, green 0x03E0 and blue 0x001F.
    EXPECT_EQ(wide, (std::vector<uint16_t> { 0x7C00, 0x03E0, 0x001F }));
}

TEST(Generators, FlcgenMakesAnAnimationOfItsPictures)
{
    // The two frames differ only at samples 1 and 5, so after both decodes the buffer must hold
    // the second frame.
    writeFile(work / "f1.pgm", "P5 3 2 255\n", { 1, 2, 3, 4, 5, 6 });
    writeFile(work / "f2.pgm", "P5 3 2 255\n", { 1, 9, 3, 4, 5, 8 });
    const std::string flc = (work / "out.flc").string();
    ASSERT_EQ(run((tools / "flcgen/flcgen").string() + " " + flc + " " + (work / "f1.pgm").string() + " "
                  + (work / "f2.pgm").string()),
        0);
    const std::vector<uint8_t> file = readFile(flc);
    CFlcReader reader;
    ASSERT_TRUE(reader.open(file.data(), uint32_t(file.size())));
    for (int frame = 1; frame <= 2; ++frame) {
        ASSERT_TRUE(reader.nextFrame());
        reader.decodeFrame(nullptr, 0, 0);
    }
    const uint8_t* p = reader.frameBuffer()->pixels;
    EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t> { 1, 9, 3, 4, 5, 8 }));
    // A grey level serves as its own palette index: entry 9 is grey 9 in all three channels,
    // 0x090909.
    EXPECT_EQ(reader.palette()[9], 0x090909u);
}

TEST(Generators, BadArgumentsAndPicturesFail)
{
    // bad.pgm holds 2 of the 6 samples its header promises, deep.pgm has two-byte samples (maximum
    // 65535), and other.pgm differs in size from ok.pgm.
    writeFile(work / "bad.pgm", "P5 3 2 255\n", { 1, 2 });
    writeFile(work / "deep.pgm", "P5 3 2 65535\n", std::vector<uint8_t>(12, 0));
    writeFile(work / "other.pgm", "P5 2 2 255\n", { 1, 2, 3, 4 });
    writeFile(work / "ok.pgm", "P5 3 2 255\n", { 1, 2, 3, 4, 5, 6 });
    const std::string cangen = (tools / "cangen/cangen").string(), flcgen = (tools / "flcgen/flcgen").string();
    const std::string out = (work / "x").string();
    // Status 2 means a usage error and status 1 means a picture that cannot be read or used.
    EXPECT_EQ(run(cangen), 2);
    // Refused options include missing fields, trailing junk, non-numbers, keys beyond 24 bits or
    // negative ones, 256 with a grey picture, and an empty -y.
    for (const char* option : { "-t 3", "-t 1:b", "-t x:2", "-l 1:2:3", "-l 1:2:3:4x", "-l a:2:3:4", "-k zz", "-k 5x",
             "-k -1", "-k 0x1000000", "-k 256", "-x 3q", "-y ''" })
        EXPECT_EQ(run(cangen + " " + option + " " + out + " " + (work / "ok.pgm").string()), 2) << option;
    // One key word serves grey levels and colours alike: only 0 means the same to both.
    writeFile(work / "ok.ppm", "P6 1 1 255\n", { 1, 2, 3 });
    EXPECT_EQ(run(cangen + " -k 5 " + out + " " + (work / "ok.pgm").string() + " " + (work / "ok.ppm").string()), 2);
    EXPECT_EQ(run(cangen + " -k 0 " + out + " " + (work / "ok.pgm").string() + " " + (work / "ok.ppm").string()), 0);
    // With only a colour picture, a 24-bit key is accepted.
    EXPECT_EQ(run(cangen + " -k 0xFF00FF " + out + " " + (work / "ok.ppm").string()), 0);
    EXPECT_EQ(run(cangen + " " + out + " " + (work / "bad.pgm").string()), 1);
    EXPECT_EQ(run(cangen + " " + out + " " + (work / "missing.pgm").string()), 1);
    // flcgen refuses two-byte samples and frames of differing sizes; given no pictures at all, it
    // reports a usage error.
    EXPECT_EQ(run(flcgen + " " + out + " " + (work / "deep.pgm").string()), 1);
    EXPECT_EQ(run(flcgen + " " + out + " " + (work / "ok.pgm").string() + " " + (work / "other.pgm").string()), 1);
    EXPECT_EQ(run(flcgen + " " + out), 2);
}

}
