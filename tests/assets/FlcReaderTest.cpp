// The FLC reader against files from the project's FLC writer: every frame decodes to the same
// picture as in ffmpeg's FLIC decoder; refusals, the chunk rules, copies into targets, and damaged
// chunks and frames that must stay inside the buffers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "assets/formats/FlcReader.h"
#include "flcgen/FlcWriter.h"
#include "foundation/LastError.h"

namespace {

using flcgen::FlcChunk;
using flcgen::FlcPalette;
using flcgen::FlcWriter;

// ffmpeg reads COPY chunks as rows of a multiple of 4 bytes and writes a delta line's last-pixel
// word at the end of its own padded line, so the shared pictures have a width that is a multiple
// of 4; the last-pixel word is checked on its own below.
constexpr int width = 36;
constexpr int height = 23;

std::vector<uint8_t> picture(std::mt19937& rng)
{
    std::vector<uint8_t> pixels(width * height);
    std::uniform_int_distribution<int> value(0, 255), stretch(1, 9);
    for (size_t i = 0; i < pixels.size();) {
        const uint8_t v = uint8_t(value(rng));
        for (int n = stretch(rng); n > 0 && i < pixels.size(); --n)
            pixels[i++] = v;
    }
    return pixels;
}

FlcPalette palette(uint32_t seed)
{
    FlcPalette p;
    for (uint32_t i = 0; i < 256; ++i)
        p[i] = ((i * seed) & 255) << 16 | ((i * 7 + seed) & 255) << 8 | ((255 - i) & 255);
    return p;
}

// The frames of a file as our reader decodes them, as RGB bytes through the palette.
std::vector<std::vector<uint8_t>> decodeAll(const std::vector<uint8_t>& file)
{
    CFlcReader reader;
    EXPECT_TRUE(reader.open(file.data(), uint32_t(file.size())));
    std::vector<std::vector<uint8_t>> frames;
    while (reader.nextFrame()) {
        reader.decodeFrame(nullptr, 0, 0);
        const PixelBuffer* buffer = reader.frameBuffer();
        std::vector<uint8_t> rgb;
        for (int i = 0; i < buffer->width * buffer->height; ++i) {
            const uint32_t c = reader.palette()[buffer->pixels[i]];
            rgb.insert(rgb.end(), { uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c) });
        }
        frames.push_back(rgb);
    }
    return frames;
}

std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(FlcReader, FramesDecodeAsInFfmpeg)
{
    std::mt19937 rng(3);
    FlcWriter writer(width, height);
    std::vector<uint8_t> first = picture(rng);
    writer.addPicture(first, palette(3)); // COLOR_256 and BYTE_RUN
    std::vector<uint8_t> second = first;
    for (int i = 0; i < 60; ++i)
        second[rng() % second.size()] = uint8_t(rng());
    std::fill(second.begin() + width * 5, second.begin() + width * 5 + 20, 77);
    writer.addPicture(second, palette(3)); // DELTA_FLC
    writer.addPicture(std::vector<uint8_t>(width * height, 0), palette(5)); // COLOR_256 and BLACK
    writer.addPicture(picture(rng), palette(5)); // DELTA_FLC from black
    const std::vector<uint8_t> last = picture(rng);
    writer.addFrame({ flcgen::copyChunk(last.data(), width, height) }); // COPY
    const std::vector<uint8_t> file = writer.finish();

    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::filesystem::path flc = dir / "frames.flc", rgb = dir / "frames.rgb";
    std::ofstream(flc, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const std::string command = "ffmpeg -nostdin -v error -y -i " + flc.string()
        + " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 " + rgb.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<uint8_t> theirs = readFile(rgb);

    const std::vector<std::vector<uint8_t>> ours = decodeAll(file);
    ASSERT_EQ(ours.size(), 5u);
    ASSERT_EQ(theirs.size(), 5u * width * height * 3);
    for (size_t f = 0; f < ours.size(); ++f)
        EXPECT_TRUE(std::equal(ours[f].begin(), ours[f].end(), theirs.begin() + long(f * width * height * 3)))
            << "frame " << f + 1;
}

TEST(FlcReader, RefusesWhatIsNotAnFlcFile)
{
    FlcWriter fli(4, 4, 0xAF11);
    fli.addFrame({ flcgen::blackChunk() });
    FlcWriter other(4, 4, 0x1234);
    other.addFrame({ flcgen::blackChunk() });
    FlcWriter huge(4, 4);
    huge.addFrame({});
    std::vector<uint8_t> hugeFile = huge.finish();
    hugeFile[8] = hugeFile[9] = hugeFile[10] = hugeFile[11] = 0xFF; // 65535 × 65535
    const std::vector<uint8_t> files[] = {
        fli.finish(),
        other.finish(),
        std::vector<uint8_t>(100, 0),
        hugeFile,
    };
    for (const auto& file : files) {
        CFlcReader reader;
        setLastErrorCode(0);
        EXPECT_FALSE(reader.open(file.data(), uint32_t(file.size())));
        EXPECT_EQ(getLastErrorCode(), 20);
        EXPECT_FALSE(reader.nextFrame());
    }
}

TEST(FlcReader, ChunkRules)
{
    FlcWriter writer(6, 5);
    writer.addFrame({ flcgen::colorChunk(palette(9)), flcgen::copyChunk(std::vector<uint8_t>(30, 3).data(), 6, 5) });
    // DELTA_FLC: 2 lines; skip 2 lines, last pixel 0x40, one packet (skip 1, one pair 0x11 0x22);
    // then a line with no packets.
    writer.addFrame({ flcgen::rawChunk(7, { 2, 0, 0xFE, 0xFF, 0x40, 0x80, 1, 0, 1, 1, 0x11, 0x22, 0, 0 }) });
    writer.addFrame({ flcgen::blackChunk(), flcgen::rawChunk(11, {}), flcgen::rawChunk(99, {}) });
    const std::vector<uint8_t> file = writer.finish();
    CFlcReader reader;
    ASSERT_TRUE(reader.open(file.data(), uint32_t(file.size())));
    EXPECT_EQ(reader.frameCount(), 3);
    ASSERT_TRUE(reader.nextFrame());
    reader.decodeFrame(nullptr, 0, 0);
    EXPECT_EQ(reader.palette()[255], palette(9)[255]) << "a colour packet count of 0 sets 256 colours";
    ASSERT_TRUE(reader.nextFrame());
    reader.decodeFrame(nullptr, 0, 0);
    const uint8_t* p = reader.frameBuffer()->pixels;
    EXPECT_EQ(std::vector<uint8_t>(p + 12, p + 18), (std::vector<uint8_t> { 3, 0x11, 0x22, 3, 3, 0x40 }));
    EXPECT_EQ(std::vector<uint8_t>(p + 18, p + 24), std::vector<uint8_t>(6, 3));
    ASSERT_TRUE(reader.nextFrame());
    reader.decodeFrame(nullptr, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 30), std::vector<uint8_t>(30, 0)) << "BLACK without a target";
    EXPECT_FALSE(reader.nextFrame());
    EXPECT_FALSE(reader.nextFrame());
}

TEST(FlcReader, CopiesTheFrameIntoTargets)
{
    std::vector<uint8_t> pixels(6 * 5);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i);
    FlcPalette colours = palette(1);
    colours[7] = 0xFF8040;
    FlcWriter writer(6, 5);
    writer.addPicture(pixels, colours);
    const std::vector<uint8_t> file = writer.finish();
    CFlcReader reader;
    ASSERT_TRUE(reader.open(file.data(), uint32_t(file.size())));
    ASSERT_TRUE(reader.nextFrame());

    std::vector<uint8_t> small(4 * 8, 0xEE);
    PixelBuffer eight { small.data(), 4, 4, 8, 0x80 };
    reader.decodeFrame(&eight, -3, 5);
    EXPECT_EQ(std::vector<uint8_t>(small.begin(), small.begin() + 20), std::vector<uint8_t>(20, 0xEE));
    EXPECT_EQ(std::vector<uint8_t>(small.begin() + 20, small.begin() + 24), (std::vector<uint8_t> { 3, 4, 5, 0xEE }));
    EXPECT_EQ(small[28], 15);

    std::vector<uint16_t> wide(8 * 6, 0);
    PixelBuffer sixteen { reinterpret_cast<uint8_t*>(wide.data()), 16, 8, 6, 0x8001 };
    reader.decodeFrame(&sixteen, 2, 1);
    EXPECT_EQ(wide[1 * 8 + 2 + 7], 0); // outside the copied columns
    EXPECT_EQ(wide[2 * 8 + 2 + 1], 0x7E08) << "5-5-5 colours whatever the 16-bit target format";
}

// Damaged frames and chunks: decoding them reads and writes only inside the data and buffers
// (the sanitizers watch), and the frames after a damaged chunk still come.
TEST(FlcReader, DamagedChunksStayInsideTheBuffers)
{
    const std::vector<FlcChunk> damaged = {
        flcgen::rawChunk(7, { 3, 0, 0x00, 0xC0, 1, 0, 0, 100, 1, 2 }), // skip 16384 lines, then a packet
        flcgen::rawChunk(7, { 1, 0, 2, 0, 250, 127, 1, 2, 200, 0x81, 5, 6 }), // packets far past the width
        flcgen::rawChunk(7, { 0xFF, 0xFF, 0x40, 0x80 }), // lines and words past the chunk
        flcgen::rawChunk(15, { 0, 100, 7, 0, 0x80 }), // runs past the width, literal past the chunk
        flcgen::rawChunk(15, { 0, 0, 0, 0, 0, 0, 0, 0 }), // zero counts
        flcgen::rawChunk(16, std::vector<uint8_t>(5, 9)), // COPY shorter than the frame
        flcgen::rawChunk(4, { 3, 0, 250, 10, 1, 2, 3 }), // colours past entry 255, data cut short
        flcgen::rawChunk(4, { 1, 0, 0, 0 }), // 256 colours announced, none there
    };
    for (const FlcChunk& chunk : damaged) {
        FlcWriter writer(6, 5);
        writer.addFrame({ chunk });
        writer.addFrame({ flcgen::blackChunk() });
        std::vector<uint8_t> file = writer.finish();
        CFlcReader reader;
        ASSERT_TRUE(reader.open(file.data(), uint32_t(file.size())));
        ASSERT_TRUE(reader.nextFrame());
        std::vector<uint8_t> target(6 * 5);
        PixelBuffer eight { target.data(), 6, 6, 5, 0x80 };
        reader.decodeFrame(&eight, 0, 0);
        EXPECT_TRUE(reader.nextFrame());
    }

    // A frame of width 0: chunks have no pixels to write.
    FlcWriter empty(0, 5);
    empty.addFrame({ flcgen::rawChunk(15, { 0, 2, 7 }), flcgen::rawChunk(16, { 1, 2 }), flcgen::rawChunk(7, { 1, 0, 1, 0, 0, 1, 1, 2 }) });
    const std::vector<uint8_t> emptyFile = empty.finish();
    CFlcReader emptyReader;
    ASSERT_TRUE(emptyReader.open(emptyFile.data(), uint32_t(emptyFile.size())));
    ASSERT_TRUE(emptyReader.nextFrame());
    emptyReader.decodeFrame(nullptr, 0, 0);

    // Frame and chunk sizes that lie: a chunk longer than its frame, a chunk of size 0, more chunks
    // announced than present, a frame shorter than its header, a frame past the data.
    FlcWriter writer(6, 5);
    writer.addFrame({ flcgen::copyChunk(std::vector<uint8_t>(30, 1).data(), 6, 5) });
    const std::vector<uint8_t> good = writer.finish();
    auto patched = [&](size_t at, uint32_t value, int bytes) {
        std::vector<uint8_t> file = good;
        for (int i = 0; i < bytes; ++i)
            file[at + size_t(i)] = uint8_t(value >> (8 * i));
        return file;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool frameEntered;
    };
    const Case cases[] = {
        { "chunk longer than its frame", patched(128 + 16, 100000, 4), true },
        { "chunk of size 0", patched(128 + 16, 0, 4), true },
        { "more chunks than present", patched(128 + 6, 500, 2), true },
        { "frame shorter than its header", patched(128, 3, 4), false },
        { "frame past the data", patched(128, 0x7FFFFFFF, 4), true },
        { "first frame past the data", patched(80, 0x7FFFFFF0, 4), false },
        { "first frame inside the header's last bytes", patched(80, uint32_t(good.size() - 8), 4), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFlcReader reader;
        ASSERT_TRUE(reader.open(c.file.data(), uint32_t(c.file.size())));
        EXPECT_EQ(reader.nextFrame(), c.frameEntered);
        reader.decodeFrame(nullptr, 0, 0);
        EXPECT_FALSE(reader.nextFrame());
    }
}

}
