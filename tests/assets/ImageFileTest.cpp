// IMAGE files: the chunk tree the engine writes (sizes of the examples), reading both byte orders
// back, damaged files, and the stream-mode and read-only-lump rules of saving.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "assets/formats/ChunkWriter.h"
#include "foundation/FileStream.h"
#include "foundation/LastError.h"
#include "support/FileTestKit.h"

namespace {

// Reads four bytes in host order through memcpy, so the offset need not be aligned.
uint32_t u32At(const std::string& bytes, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// Saves the image to a new file and returns the file's bytes.
std::string saved(CImage& image)
{
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros compile only in functions
    // returning void.
    const std::string path = makeTestFolder() + "/saved.image";
    PFileStream stream;
    EXPECT_TRUE(stream.open(path.c_str(), PFileStream::ModeWrite));
    EXPECT_TRUE(image.saveIMAGE(&stream));
    stream.close();
    return readHostFile(path);
}

// Opens bytes as an IMAGE file through a memory stream.
bool opened(CImage& image, const std::string& bytes)
{
    PFileStream stream;
    // ModeReadShared is the read mode openIMAGE accepts; StreamModesAreChecked shows ModeRead and
    // ModeReadAsync being refused.
    EXPECT_TRUE(stream.openMemory(bytes.data(), unsigned(bytes.size()), PFileStream::ModeReadShared));
    return image.openIMAGE(&stream);
}

// The same file with big-endian chunk tags and sizes (the magic then reads "MIFF").
std::string bigEndian(const std::string& file)
{
    // Walks the chunk headers after the 4-byte magic, reversing each tag and size. A size with the
    // top bit set marks a container whose children follow at once, so only its 8-byte header is
    // stepped over. Sizes are read from the unswapped input. For the 1086-byte file: IMAG at 4
    // steps to 12, HEAD (24) to 44, CLUT (1024) to 1076, DATA (2) to 1086.
    std::string out = file;
    auto swapAt = [&](size_t at) { std::reverse(out.begin() + long(at), out.begin() + long(at) + 4); };
    swapAt(0);
    size_t at = 4;
    while (at + 8 <= out.size()) {
        const uint32_t size = u32At(file, at + 4);
        swapAt(at);
        swapAt(at + 4);
        at += 8 + ((size & 0x80000000u) ? 0 : size);
    }
    return out;
}

TEST(ImageFile, TwoByOneEightBitImageSavesAs1086Bytes)
{
    CImage image;
    ASSERT_TRUE(image.create(2, 1, PixelFormatIndexed8, 0));
    image.pixels[0] = 1;
    image.pixels[1] = 2;
    image.setPaletteEntry(2, 10, 20, 30, 0);
    const std::string file = saved(image);
    // 4 magic + 8 IMAG header + 8 + 24 HEAD + 8 + 1024 CLUT + 8 + 2 DATA = 1086. IMAG's size 1074
    // counts everything after its own header, and its top bit marks it as a container.
    ASSERT_EQ(file.size(), 1086u);
    // Tags are written as little-endian words, so each one reads reversed in the bytes.
    EXPECT_EQ(file.substr(0, 8), "FFIMGAMI");
    EXPECT_EQ(u32At(file, 8), 1074u | 0x80000000u);
    EXPECT_EQ(file.substr(12, 4), "DAEH");
    EXPECT_EQ(u32At(file, 16), 24u);
    EXPECT_EQ(file.substr(44, 4), "TULC");
    EXPECT_EQ(u32At(file, 48), 1024u);
    EXPECT_EQ(file.substr(1076, 4), "ATAD");
    EXPECT_EQ(u32At(file, 1080), 2u);

    for (const std::string& form : {file, bigEndian(file)}) {
        CImage back;
        ASSERT_TRUE(opened(back, form));
        // Both byte orders read back as an equal image (compare gives 100) in a writable lump.
        // entries[2 · 4 + 3] is the blue of entry 2.
        EXPECT_EQ(back.compare(image), 100);
        EXPECT_EQ(back.palette->entries[2 * 4 + 3], 30);
        EXPECT_FALSE(back.lump->readOnly);
    }
}

TEST(ImageFile, SixteenBitImagesSaveWithoutAPalette)
{
    CImage image;
    ASSERT_TRUE(image.create(3, 2, PixelFormatRgb555, 0x4010));
    const std::string file = saved(image);
    // There is no CLUT chunk: magic, IMAG header, HEAD, and DATA holding 3 · 2 pixels of 2 bytes.
    EXPECT_EQ(file.size(), 4u + 8 + 32 + 8 + 12);
    EXPECT_EQ(file.find("TULC"), std::string::npos);
    CImage back;
    ASSERT_TRUE(opened(back, file));
    EXPECT_EQ(back.buffer.format, PixelFormatRgb555);
    EXPECT_EQ(back.keyColour(), 0x4010u);
}

TEST(ImageFile, DamagedFilesAreRefused)
{
    CImage image;
    ASSERT_TRUE(image.create(2, 2, PixelFormatIndexed8, 0));
    const std::string file = saved(image);
    CImage wide;
    ASSERT_TRUE(wide.create(2, 2, PixelFormatRgb565, 0));
    const std::string wideFile = saved(wide);

    std::string noPalette = file;
    // Offsets follow the layout of the first test: 44 is the CLUT tag and 1080 is the DATA size,
    // which must be 4 for 2 × 2 pixels.
    std::memcpy(&noPalette[44], "XXXX", 4); // the CLUT chunk becomes an unknown one
    std::string shortData = file;
    shortData[1080] = 3; // DATA claims 3 bytes of the 4 the header needs
    std::string overlongData = file;
    overlongData[1080] = 9; // DATA runs past the end
    std::string noHead = wideFile;
    // In the 16-bit file, 12 is the HEAD tag and 16 its size; 4 is the IMAG tag.
    std::memcpy(&noHead[12], "XXXX", 4);
    std::string shortHead = wideFile;
    shortHead[16] = 20;
    std::string firstNotImage = file;
    std::memcpy(&firstNotImage[4], "XXXX", 4);
    std::string bigHeader = wideFile;
    const uint32_t huge = 60000;
    // The HEAD payload starts at 20, and its words 1 and 2 are width and height. 60000 × 60000
    // pixels need far more than the 8 bytes of DATA.
    std::memcpy(&bigHeader[20 + 4], &huge, 4);
    std::memcpy(&bigHeader[20 + 8], &huge, 4);

    // The last case keeps magic, IMAG and HEAD, while IMAG's size still counts the DATA chunk that
    // was cut off.
    const std::pair<const char*, std::string> cases[] = {
        {"neither magic", "XXXX" + file.substr(4)},
        {"empty", ""},
        {"first chunk not IMAG", firstNotImage},
        {"8-bit without CLUT", noPalette},
        {"DATA shorter than the pixels", shortData},
        {"DATA past the end", overlongData},
        {"no HEAD", noHead},
        {"HEAD shorter than a header", shortHead},
        {"header larger than its DATA", bigHeader},
        {"cut in the middle", file.substr(0, 600)},
        {"cut before its pixels", wideFile.substr(0, 44)},
    };
    for (const auto& [what, bytes] : cases) {
        CImage back;
        EXPECT_FALSE(opened(back, bytes)) << what;
        // A refused file leaves the image without a lump.
        EXPECT_EQ(back.lump, nullptr) << what;
    }

    // A file without a DATA chunk is an image without pixels.
    std::string headOnly = wideFile.substr(0, 44);
    // Rewriting IMAG's size to cover only HEAD (44 − 12 = 32 bytes) makes the absence of DATA
    // legitimate.
    const uint32_t container = (44 - 12) | 0x80000000u;
    std::memcpy(&headOnly[8], &container, 4);
    CImage noPixels;
    ASSERT_TRUE(opened(noPixels, headOnly));
    EXPECT_EQ(noPixels.pixels, nullptr);
    EXPECT_EQ(noPixels.buffer.width, 2);
}

TEST(ImageFile, StreamModesAreChecked)
{
    const std::string folder = makeTestFolder();
    writeHostFile(folder + "/a.image", "FFIM");
    PFileStream writeOnly;
    ASSERT_TRUE(writeOnly.open((folder + "/w.image").c_str(), PFileStream::ModeWrite));
    CImage image;
    setLastErrorCode(0);
    EXPECT_FALSE(image.openIMAGE(&writeOnly));
    // The code is cleared first, so only openIMAGE's refusal of a write-only stream can leave
    // 0x1000A.
    EXPECT_EQ(getLastErrorCode(), 0x1000A);
    for (int mode : { PFileStream::ModeRead, PFileStream::ModeReadAsync }) {
        PFileStream unsharedRead;
        ASSERT_TRUE(unsharedRead.open((folder + "/a.image").c_str(), mode));
        setLastErrorCode(0);
        EXPECT_FALSE(image.openIMAGE(&unsharedRead)) << mode;
        EXPECT_EQ(getLastErrorCode(), 0x1000A) << mode;
    }

    PFileStream readOnly;
    ASSERT_TRUE(readOnly.open((folder + "/a.image").c_str(), PFileStream::ModeReadShared));
    CChunkWriter writer;
    setLastErrorCode(0);
    // A chunk writer refuses a read-only stream with code 16. A save through that stream also
    // fails and leaves the file's four bytes as they were.
    EXPECT_FALSE(writer.open(&readOnly, ImageTagImage, true));
    EXPECT_EQ(getLastErrorCode(), 16);
    ASSERT_TRUE(image.create(2, 2, PixelFormatRgb565, 0));
    EXPECT_FALSE(image.saveIMAGE(&readOnly));
    EXPECT_EQ(readHostFile(folder + "/a.image"), "FFIM");

    CImage empty;
    // An image never created is refused, while a created 0 × 0 image saves.
    EXPECT_FALSE(empty.saveIMAGE(&writeOnly));
    ASSERT_TRUE(empty.create(0, 0, PixelFormatRgb565, 0));
    EXPECT_TRUE(empty.saveIMAGE(&writeOnly));
}

TEST(ImageFile, ASharedLumpSavesItsBytesUnchanged)
{
    // An image lump as an asset source delivers it: read-only, in the compact form.
    std::vector<uint8_t> bytes(28 + 8, 0);
    // Seven words make 28 bytes: tag, version 1, width 2, height 2, format, key 0x8010 and no
    // compression. Then come 8 bytes of 2 × 2 pixels, in which byte 30 lies.
    const uint32_t header[] = {ImageTagImage, 1, 2, 2, PixelFormatRgb565, 0x8010, ImageTagNone};
    std::memcpy(bytes.data(), header, sizeof header);
    bytes[30] = 0x42;
    CLump lump;
    lump.data = bytes.data();
    lump.size = uint32_t(bytes.size());
    lump.kind = uint32_t(mapLumpKind(LUMP_IMAGE, true));
    lump.readOnly = true;
    CImage image;
    ASSERT_TRUE(image.attach(&lump));
    // The saved file is the lump's 36 bytes as they are, not the chunk tree a created image gets.
    EXPECT_EQ(saved(image), std::string(bytes.begin(), bytes.end()));
}

TEST(ImageFile, WriterEndsNestedContainers)
{
    const std::string path = makeTestFolder() + "/nested.image";
    PFileStream stream;
    ASSERT_TRUE(stream.open(path.c_str(), PFileStream::ModeUpdate));
    {
        CChunkWriter writer;
        ASSERT_TRUE(writer.open(&stream, ImageTagImage, true));
        ASSERT_TRUE(writer.beginChunk(0x41414141));
        ASSERT_TRUE(writer.writeChunk(0x42424242, 3, "xyz"));
    } // the destructor ends both containers
    stream.close();
    const std::string file = readHostFile(path);
    // Magic, IMAG header, AAAA header, BBBB header and 3 payload bytes. Each container's size
    // counts what follows its header, with the top bit set: 19 and 11.
    ASSERT_EQ(file.size(), 4u + 8 + 8 + 8 + 3);
    EXPECT_EQ(u32At(file, 8), (8u + 8 + 3) | 0x80000000u);
    EXPECT_EQ(u32At(file, 16), (8u + 3) | 0x80000000u);
}

TEST(ImageFile, SavesOntoAFullDeviceReportFailure)
{
    CImage image;
    ASSERT_TRUE(image.create(64, 64, PixelFormatRgb565, 0x8010));
    PFileStream full;
    // On Linux /dev/full opens for writing, but every write fails for lack of space, so each save
    // path must report the failed write.
    ASSERT_TRUE(full.open("/dev/full", PFileStream::ModeWrite));
    EXPECT_FALSE(image.saveIMAGE(&full));
    EXPECT_FALSE(image.saveBMP(&full));
    EXPECT_FALSE(image.saveJPG("/dev/full", 90));
}

} // namespace
