// The cel decoders against pictures encoded by the project's RLE encoder: every decoder, mirrored
// or not, clipped or not, gives the source picture where it draws and leaves the rest of the target
// alone; the plain palette decoder equals SDL's colour-keyed INDEX8 blit of the same picture.
#include <gtest/gtest.h>

#include <SDL.h>

#include <random>
#include <vector>

#include "cangen/CanWriter.h"
#include "pixels/blit/CelDecoders.h"

namespace {

// The index that 8-bit cels treat as transparent. key16 plays the same part for 16-bit cels.
constexpr uint8_t key8 = 13;
constexpr uint16_t key16 = 0x1234;
constexpr uint16_t background = 0xBEEF; // bit 15 set: a 5-5-5 target keeps it where nothing draws

struct Cel {
    cangen::CanPicture picture;
    std::vector<uint8_t> bytes;
    // The decoders are given the encoded bytes from offset 16 onward.
    const uint8_t* rowTable() const { return bytes.data() + 16; }
};

// A picture of few distinct values (so runs occur) with about a third transparent.
Cel randomCel(std::mt19937& rng, uint32_t width, uint32_t height, bool sixteenBit)
{
    Cel cel;
    cel.picture.width = width;
    cel.picture.height = height;
    cel.picture.sixteenBit = sixteenBit;
    // Choices 4 and 5 both give the key, so about a third of pixels are transparent.
    std::uniform_int_distribution<int> pick(0, 5);
    std::uniform_int_distribution<int> stretch(1, 6);
    const uint16_t values[] = { 1, 7, 200, 255, 0 };
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width;) {
            const int choice = pick(rng);
            uint16_t v = choice == 5 || choice == 4 ? (sixteenBit ? key16 : key8) : values[choice];
            // 16-bit values are spread over the whole range. 1, 7, 200 and 255 become 254, 1760,
            // 50203 and 64008, none of which equals key16.
            if (sixteenBit && v != key16)
                v = uint16_t(v * 251 + 3);
            // Runs of 1 to 6 equal values are cut at the row end, so no run crosses rows.
            for (int n = stretch(rng); n > 0 && x < width; --n, ++x)
                cel.picture.pixels.push_back(v);
        }
    }
    // Encoded with the same key the decoders will be given.
    cel.bytes = cangen::encodeCel(cel.picture, sixteenBit ? key16 : key8);
    return cel;
}

struct Target {
    // 16-bit elements keep two-byte pixels aligned. The byte count is rounded up to whole
    // elements.
    std::vector<uint16_t> store;
    PixelBuffer buffer;
    Target(int width, int height, PixelFormat format, int bytesPerPixel)
        : store(size_t(width * height * bytesPerPixel + 1) / 2)
    {
        buffer = PixelBuffer { reinterpret_cast<uint8_t*>(store.data()), width * bytesPerPixel, width, height, format };
        // Every pixel starts as the background. An 8-bit target keeps only its low byte, 0xEF.
        for (int i = 0; i < width * height; ++i)
            set(i % width, i / width, background);
    }
    uint32_t at(int x, int y) const
    {
        // Only 0x80 is read as one byte per pixel here; every other format is read as 16 bits.
        if (buffer.format == 0x80)
            return buffer.pixels[y * buffer.pitch + x];
        return reinterpret_cast<const uint16_t*>(buffer.pixels + y * buffer.pitch)[x];
    }
    void set(int x, int y, uint32_t v)
    {
        if (buffer.format == 0x80)
            buffer.pixels[y * buffer.pitch + x] = uint8_t(v);
        else
            reinterpret_cast<uint16_t*>(buffer.pixels + y * buffer.pitch)[x] = uint16_t(v);
    }
};

std::vector<uint32_t> testPalette(PixelFormat format)
{
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i) {
        // Channels come from i × 37, i × 91 and i × 53 + 7, each masked to 8 bits. For i = 1 that
        // is 37, 91, 60, packed as 5-6-5 to 0x22C7.
        const uint32_t c = 0xFF000000u | ((i * 37) & 255) << 16 | ((i * 91) & 255) << 8 | ((i * 53 + 7) & 255);
        // 0x8000 packs the top five bits of each channel as 5-5-5, which leaves bit 15 clear. Any
        // other format packs 5-6-5.
        palette[i] = format == 0x8000 ? ((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F)
                                      : ((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F);
    }
    return palette;
}

enum class Family { to8, to16, six, blendCopy };

// What the target should hold: background everywhere, the picture's drawn pixels inside the cel's
// box and the clip, mirrored by index arithmetic.
uint32_t expectedAt(const Cel& cel, Family family, const std::vector<uint32_t>& palette, int x, int y, bool flipX,
    bool flipY, const RECT& clip, int tx, int ty)
{
    const int w = int(cel.picture.width), h = int(cel.picture.height);
    // The pixel's column and row within the cel. They are negative or too large when the pixel
    // lies outside the cel's box.
    const int c = tx - x, r = ty - y;
    if (tx < clip.left || tx >= clip.right || ty < clip.top || ty >= clip.bottom || c < 0 || c >= w || r < 0 || r >= h)
        return family == Family::to8 ? (background & 0xFF) : background;
    // A mirrored axis reads the source from the opposite end, so column c shows source column w −
    // 1 − c.
    const uint16_t v = cel.picture.pixels[size_t((flipY ? h - 1 - r : r) * w + (flipX ? w - 1 - c : c))];
    const bool transparent = v == (family == Family::six ? key16 : key8);
    if (transparent)
        return family == Family::to8 ? (background & 0xFF) : background;
    // The 8-bit and XRL6 decoders store the cel value itself. The others store its palette colour,
    // and the blended family in mode 10 is expected to do the same at alpha 0.3.
    if (family == Family::to8 || family == Family::six)
        return v;
    return palette[v] & 0xFFFF;
}

// Draws a cel through the decoder table.
void decodeCel(CelKind kind, BlitKind drawKind, BlitMirror mirror, PixelBuffer& target, const RECT& clip, int x, int y,
    const uint8_t* rowTable, uint32_t width, uint32_t height, uint32_t key, const uint32_t* palette = nullptr,
    float alpha = 0.0f, BlendMode mode = 0)
{
    const CelDecoder decoder = findCelDecoder(kind, target.format, drawKind, mirror);
    // A fatal assertion here returns only from this helper. The caller goes on and then finds the
    // target wrong.
    ASSERT_NE(decoder, nullptr);
    decoder(CelBlitInfo { &target, clip, x, y, rowTable, width, height, key, palette, alpha, mode });
}

void decode(Family family, int variant, Target& t, const RECT& clip, int x, int y, const Cel& cel,
    const std::vector<uint32_t>& palette)
{
    const uint32_t w = cel.picture.width, h = cel.picture.height;
    // Bit 0 of the variant mirrors in x and bit 1 in y, matching how expectedAt reads it.
    const BlitMirror mirror = BlitMirror(variant);
    switch (family) {
    case Family::to8:
        decodeCel(CelKind::Xrl8, BlitKind::Transparent, mirror, t.buffer, clip, x, y, cel.rowTable(), w, h, key8);
        break;
    case Family::to16:
        decodeCel(CelKind::Xrl8, BlitKind::Transparent, mirror, t.buffer, clip, x, y, cel.rowTable(), w, h, key8,
            palette.data());
        break;
    case Family::six:
        decodeCel(CelKind::Xrl6, BlitKind::Transparent, mirror, t.buffer, clip, x, y, cel.rowTable(), w, h, key16);
        break;
    case Family::blendCopy:
        decodeCel(CelKind::Xrl8, BlitKind::Blended, mirror, t.buffer, clip, x, y, cel.rowTable(), w, h, key8,
            palette.data(), 0.3f, 10);
        break;
    }
}

struct FamilyCase {
    const char* name;
    Family family;
    PixelFormat format;
};

const FamilyCase families[] = {
    { "XRL8 to 8-bit", Family::to8, 0x80 },
    { "XRL8 to 5-6-5", Family::to16, 0x8001 },
    { "XRL8 to 5-5-5", Family::to16, 0x8000 },
    { "XRL6 to 16-bit", Family::six, 0x8001 },
    { "XRL8 blended, copy mode, 5-6-5", Family::blendCopy, 0x8001 },
    { "XRL8 blended, copy mode, 5-5-5", Family::blendCopy, 0x8000 },
};

TEST(CelDecoders, EveryDecoderDrawsTheEncodedPictureInsideAnyClip)
{
    std::mt19937 rng(20261212);
    // Zero-width and zero-height cels must leave the whole target as background.
    const uint32_t sizes[][2] = { { 1, 1 }, { 7, 5 }, { 40, 9 }, { 300, 4 }, { 0, 5 }, { 5, 0 }, { 64, 64 } };
    for (const FamilyCase& f : families) {
        // 0x80 targets hold one byte per pixel; all others hold two.
        const int bpp = f.format == 0x80 ? 1 : 2;
        // An 8-bit target is given a 5-6-5 palette, which its decoder does not read.
        const std::vector<uint32_t> palette = testPalette(f.format == 0x80 ? 0x8001 : f.format);
        for (const auto& size : sizes) {
            const Cel cel = randomCel(rng, size[0], size[1], f.family == Family::six);
            for (int trial = 0; trial < 12; ++trial) {
                // Target widths vary from 80 to 379, so the row pitch varies too.
                const int tw = 80 + int(rng() % 300), th = 70;
                std::uniform_int_distribution<int> spot(-80, 90);
                // Trial 0 places the cel fully inside the target. The other trials scatter it,
                // partly or wholly off the edges.
                const int x = trial == 0 ? 2 : spot(rng), y = trial == 0 ? 1 : spot(rng) / 2;
                RECT clip { 0, 0, tw, th };
                // Trials 0 and 1 keep the full clip. Later trials pick a random clip, which may be
                // empty when right equals left or bottom equals top.
                if (trial > 1) {
                    clip.left = int(rng() % 40);
                    clip.top = int(rng() % 30);
                    clip.right = clip.left + int(rng() % (tw - clip.left + 1));
                    clip.bottom = clip.top + int(rng() % (th - clip.top + 1));
                }
                for (int variant = 0; variant < 4; ++variant) {
                    SCOPED_TRACE(testing::Message() << f.name << " " << size[0] << "x" << size[1] << " at " << x
                                                    << "," << y << " clip " << clip.left << "," << clip.top << ","
                                                    << clip.right << "," << clip.bottom << " variant " << variant);
                    Target t(tw, th, f.format, bpp);
                    decode(f.family, variant, t, clip, x, y, cel, palette);
                    int wrong = 0;
                    for (int ty = 0; ty < th && wrong < 3; ++ty)
                        for (int tx = 0; tx < tw && wrong < 3; ++tx) {
                            const uint32_t want
                                = expectedAt(cel, f.family, palette, x, y, variant & 1, variant & 2, clip, tx, ty);
                            if (t.at(tx, ty) != want) {
                                ADD_FAILURE() << "pixel " << tx << "," << ty << " is " << t.at(tx, ty) << ", want "
                                              << want;
                                ++wrong;
                            }
                        }
                    if (wrong)
                        return;
                }
            }
        }
    }
}

// SDL's own colour-keyed blit of the same picture as an INDEX8 surface is the peer of the plain
// palette decoder, clipped by SDL's clip rectangle.
TEST(CelDecoders, PaletteDecoderEqualsSdlColourKeyedBlit)
{
    std::mt19937 rng(7);
    const Cel cel = randomCel(rng, 57, 33, false);
    for (auto [format, sdlFormat] : { std::pair { 0x8001u, SDL_PIXELFORMAT_RGB565 }, { 0x8000u, SDL_PIXELFORMAT_RGB555 } }) {
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormat(0, 57, 33, 8, SDL_PIXELFORMAT_INDEX8);
        ASSERT_NE(source, nullptr);
        SDL_Color colours[256];
        std::vector<uint32_t> converted(256);
        for (int i = 0; i < 256; ++i) {
            // uint8_t truncation equals the & 255 in testPalette, so both tests build the same
            // colours.
            colours[i] = SDL_Color { uint8_t(i * 37), uint8_t(i * 91), uint8_t(i * 53 + 7), 255 };
            const uint32_t c = 0xFF000000u | colours[i].r << 16 | colours[i].g << 8 | colours[i].b;
            converted[size_t(i)] = format == 0x8000 ? ((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F)
                                                    : ((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F);
        }
        SDL_SetPaletteColors(source->format->palette, colours, 0, 256);
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 57; ++x)
                static_cast<uint8_t*>(source->pixels)[y * source->pitch + x] = uint8_t(cel.picture.pixels[size_t(y * 57 + x)]);
        SDL_SetColorKey(source, SDL_TRUE, key8);

        Target ours(100, 60, format, 2);
        Target theirs(100, 60, format, 2);
        // SDL draws straight into theirs' storage. 200 bytes is 100 two-byte pixels.
        SDL_Surface* dest = SDL_CreateRGBSurfaceWithFormatFrom(theirs.buffer.pixels, 100, 60, 16, 200, sdlFormat);
        ASSERT_NE(dest, nullptr);
        const RECT clip { 5, 3, 90, 50 };
        // SDL's rectangle is x, y, width, height: 85 = 90 − 5 and 47 = 50 − 3 describe the same
        // area as clip.
        SDL_Rect sdlClip { 5, 3, 85, 47 };
        SDL_SetClipRect(dest, &sdlClip);
        // x = −9 places the cel past the left edge of the target and of the clip. Only the width
        // and height of at are ignored by the blit.
        SDL_Rect at { -9, 20, 0, 0 };
        ASSERT_EQ(SDL_BlitSurface(source, nullptr, dest, &at), 0);
        decodeCel(CelKind::Xrl8, BlitKind::Transparent, BlitMirror::None, ours.buffer, clip, -9, 20, cel.rowTable(), 57,
            33, key8, converted.data());
        // The whole stores are compared, so the pixels that neither blit draws must match as
        // background too.
        EXPECT_EQ(ours.store, theirs.store) << "format " << format;
        SDL_FreeSurface(dest);
        SDL_FreeSurface(source);
    }
}

// Hand-made rows: the drawing rules that random pictures may not reach.
struct RowCase {
    const char* name;
    std::vector<uint8_t> row;
    uint32_t width;
    int x;
    RECT clip;
    int variant;               // a BlitMirror: bit 0 mirror X
    std::vector<int> expected; // target row 0, -1 = untouched
};

// A one-row cel as the decoders see it: the row table (one offset, 4) and the row.
std::vector<uint8_t> oneRowCel(const std::vector<uint8_t>& row)
{
    // The row table holds one 4-byte offset. Byte 0 is 4 and bytes 1–3 stay zero, so the row
    // begins right after the table.
    std::vector<uint8_t> cel(4 + row.size(), 0);
    cel[0] = 4;
    std::copy(row.begin(), row.end(), cel.begin() + 4);
    return cel;
}

TEST(CelDecoders, RowsFollowTheOperationRules)
{
    const uint8_t k = key8;
    // A 200-pixel run of 9 clipped to columns 10..189 leaves 180 pixels of 9, with the rest
    // untouched.
    std::vector<int> run180(200, -1);
    for (int i = 10; i < 190; ++i)
        run180[size_t(i)] = 9;
    const RowCase cases[] = {
        { "literal left to right", { 2, 3, 5, 6, 7 }, 3, 0, { 0, 0, 8, 1 }, 0, { 5, 6, 7, -1 } },
        { "literal mirrored", { 2, 3, 5, 6, 7 }, 3, 0, { 0, 0, 8, 1 }, 1, { 7, 6, 5, -1 } },
        { "keyed literal skips the key", { 4, 3, k, 9, k }, 3, 0, { 0, 0, 8, 1 }, 0, { -1, 9, -1, -1 } },
        { "run draws the key", { 1, 3, k }, 3, 0, { 0, 0, 8, 1 }, 0, { k, k, k, -1 } },
        { "clip cuts a literal's first two pixels", { 2, 4, 1, 2, 3, 4 }, 4, -2, { 0, 0, 8, 1 }, 0, { 3, 4, -1 } },
        { "clip cuts a run's first two pixels", { 1, 4, 6 }, 4, -2, { 0, 0, 8, 1 }, 0, { 6, 6, -1 } },
        { "run clipped on both sides", { 1, 200, 9 }, 200, 0, { 10, 0, 190, 1 }, 0, run180 },
        { "skip, run, keyed literal", { 0, 3, 1, 4, 7, 4, 3, 7, k, 9 }, 10, 0, { 0, 0, 12, 1 }, 0,
            { -1, -1, -1, 7, 7, 7, 7, 7, -1, 9, -1 } },
        { "mirrored and clipped mid-literal", { 2, 5, 1, 2, 3, 4, 5 }, 5, 0, { 1, 0, 4, 1 }, 1, { -1, 4, 3, 2, -1 } },
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> cel = oneRowCel(c.row);
        // 0xEE marks untouched pixels. The row is four pixels wider than the checked part, so the
        // clip alone limits the writes.
        std::vector<uint8_t> target(c.expected.size() + 4, 0xEE);
        // One row of 8-bit pixels, whose pitch equals its width.
        PixelBuffer buffer { target.data(), int32_t(target.size()), int32_t(target.size()), 1, 0x80 };
        decodeCel(CelKind::Xrl8, BlitKind::Transparent, BlitMirror(c.variant), buffer, c.clip, c.x, 0, cel.data(),
            c.width, 1, k);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(target[i], c.expected[i] < 0 ? 0xEE : c.expected[i]) << "pixel " << i;
    }
}

TEST(CelDecoders, MirroredInYLosesTheLastRowsWhenTheTopIsCut)
{
    cangen::CanPicture picture { 1, 4, false, { 1, 2, 3, 4 } };
    const std::vector<uint8_t> cel = cangen::encodeCel(picture, key8);
    std::vector<uint8_t> target(4, 0);
    PixelBuffer buffer { target.data(), 1, 1, 4, 0x80 };
    const RECT clip { 0, 2, 1, 4 };
    // Row r of the target shows source row h − 1 − r. With rows 0–1 clipped, rows 2 and 3 get
    // values 2 and 1, and values 3 and 4 are never drawn.
    decodeCel(CelKind::Xrl8, BlitKind::Transparent, BlitMirror::Y, buffer, clip, 0, 0, cel.data() + 16, 1, 4, key8);
    EXPECT_EQ(target, (std::vector<uint8_t> { 0, 0, 2, 1 }));
}

// Which cels the table draws onto which targets; the same for every mirroring.
TEST(CelDecoders, TheTableHasADecoderWhereACelIsDrawn)
{
    struct Case {
        CelKind cel;
        PixelFormat target;
        BlitKind kind;
        bool drawn;
    };
    const Case cases[] = {
        { CelKind::Xrl8, 0x80, BlitKind::Transparent, true },
        { CelKind::Xrl8, 0x8001, BlitKind::Transparent, true },
        { CelKind::Xrl6, 0x8000, BlitKind::Transparent, true },
        { CelKind::Xrl6, 0x80, BlitKind::Transparent, false },
        { CelKind::Xrl8, 0x8001, BlitKind::Blended, true },
        { CelKind::Xrl8, 0x8002, BlitKind::Blended, true }, // walks the cel, writes nothing
        { CelKind::Xrl8, 0x80, BlitKind::Blended, false },
        { CelKind::Xrl6, 0x8001, BlitKind::Blended, false },
        // Only two-byte targets take the 16-bit decoders: wider pixels would get half pixels, and
        // the rows of one-byte pixels of an unknown format (an IMAGE file's header may name any)
        // would be written past their ends.
        { CelKind::Xrl8, 0x800000, BlitKind::Transparent, false },
        { CelKind::Xrl6, 0x80000000, BlitKind::Transparent, false },
        { CelKind::Xrl8, 0x80000000, BlitKind::Blended, false },
        { CelKind::Xrl8, 0x1234, BlitKind::Transparent, false },
        { CelKind::Xrl8, 0x8001, BlitKind::Opaque, false },
        { CelKind::Xrl8, 0x80, BlitKind::Scaled, false },
    };
    // The result must not depend on the mirroring: every BlitMirror value is tried for each case.
    for (const Case& c : cases)
        for (int mirror = 0; mirror < BlitMirrorCount; ++mirror)
            EXPECT_EQ(findCelDecoder(c.cel, c.target, c.kind, BlitMirror(mirror)) != nullptr, c.drawn)
                << "cel " << int(c.cel) << " onto " << std::hex << c.target << " kind " << int(c.kind) << " mirror "
                << mirror;
}

// Blending: one 1×3 cel (run of the key index, keyed literal of key, 5, key) over known pixels.
TEST(CelDecoders, BlendedDecoderCombinesWithTheTarget)
{
    const uint8_t k = key8;
    // Width 5: the run paints pixels 0–1 with the key's colour, pixel 2 is the key and stays as it
    // was, pixel 3 gets index 5, and pixel 4 is skipped.
    const std::vector<uint8_t> cel = oneRowCel({ 1, 2, k, 4, 3, k, 5, k });
    std::vector<uint32_t> palette(256, 0);
    palette[k] = 0x001F; // blue
    palette[5] = 0x0000; // black
    struct Case {
        const char* name;
        PixelFormat format;
        uint16_t under;
        float alpha;
        BlendMode mode;
        std::vector<uint16_t> expected;
    };
    // Darken takes each channel's minimum: 0x7BEF against blue 0x001F keeps only blue, at 15,
    // giving 0x000F. Against black it gives 0.
    const Case cases[] = {
        { "add over white stays white", 0x8001, 0xFFFF, 0.0f, 1, { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF } },
        { "darken with black gives black where drawn", 0x8001, 0x7BEF, 0.0f, 8, { 0x000F, 0x000F, 0x7BEF, 0x0000, 0x7BEF } },
        { "alpha 0 keeps the target but bit 15", 0x8000, 0xD6B5, 0.0f, 14, { 0x56B5, 0x56B5, 0xD6B5, 0x56B5, 0xD6B5 } },
        { "alpha 1 gives the palette colours", 0x8000, 0xD6B5, 1.0f, 14, { 0x001F, 0x001F, 0xD6B5, 0x0000, 0xD6B5 } },
        { "alpha above 1 is clamped", 0x8000, 0xD6B5, 7.0f, 14, { 0x001F, 0x001F, 0xD6B5, 0x0000, 0xD6B5 } },
        { "an unknown mode leaves the pixel", 0x8001, 0x1234, 0.5f, 99, { 0x1234, 0x1234, 0x1234, 0x1234, 0x1234 } },
        { "4-4-4-4 receives nothing", 0x8002, 0x1234, 1.0f, 10, { 0x1234, 0x1234, 0x1234, 0x1234, 0x1234 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Five pixels of the case's starting colour. Pixels 2 and 4 must stay unchanged in every
        // case.
        std::vector<uint16_t> target(5, c.under);
        // One row of 5 two-byte pixels, so the pitch is 10 bytes.
        PixelBuffer buffer { reinterpret_cast<uint8_t*>(target.data()), 10, 5, 1, c.format };
        const RECT clip { 0, 0, 5, 1 };
        decodeCel(CelKind::Xrl8, BlitKind::Blended, BlitMirror::None, buffer, clip, 0, 0, cel.data(), 5, 1, k,
            palette.data(), c.alpha, c.mode);
        EXPECT_EQ(target, c.expected);
    }
}

}
