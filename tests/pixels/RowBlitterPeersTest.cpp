// Row blitters against independent implementations on the same pixels: SDL's blitter for indexed
// and colour-keyed copies, pixman's nearest-neighbour transform for mirrored copies.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "pixels/PixelFormat.h"
#include "pixels/blit/RowBlitters.h"
#include "support/PixmanLibrary.h"

namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// The surface is tied to SDL_FreeSurface, so it is freed when its SurfacePtr goes out of scope.
// The format code alone sets the pixel layout.
SurfacePtr makeSurface(int w, int h, Uint32 sdlFormat)
{
    return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 0, sdlFormat), SDL_FreeSurface);
}

template <class Pixel>
Pixel& pixelAt(SDL_Surface* s, int x, int y)
{
    // Rows are pitch bytes apart, and the pitch can exceed w times the pixel size, so the row
    // start is found in bytes before indexing by pixel.
    return reinterpret_cast<Pixel*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
}

template <class Pixel>
void fillRandom(SDL_Surface* s, std::mt19937& random)
{
    // Pixel(random()) keeps the low bytes of each 32-bit draw, so every bit of a 16-bit pixel is
    // random, bit 15 of an RGB555 pixel included.
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            pixelAt<Pixel>(s, x, y) = Pixel(random());
}

struct Peer16 {
    Uint32 sdlFormat;
    PixelFormat format;
};
// Both 16-bit layouts go through the same tests, each pairing SDL's format code with ours.
const Peer16 SixteenBitFormats[] = {{SDL_PIXELFORMAT_RGB555, PixelFormatRgb555}, {SDL_PIXELFORMAT_RGB565, PixelFormatRgb565}};

// A random INDEX8 picture with a random palette, and the same palette converted for our blitters.
struct IndexedPicture {
    SurfacePtr surface{nullptr, SDL_FreeSurface};
    // The low half holds the palette colour packed for our format. The upper half is set to
    // 0xABCD0000 so that a blitter that used it would no longer match SDL.
    uint32_t table[256];

    // Each palette entry draws one random 24-bit colour, which SDL gets as an opaque colour and
    // our blitters get packed by packColour. The index plane is then filled with random bytes, so
    // any palette index can occur.
    IndexedPicture(int w, int h, PixelFormat format, std::mt19937& random)
    {
        surface = makeSurface(w, h, SDL_PIXELFORMAT_INDEX8);
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) {
            const uint32_t rgb = random() & 0xFFFFFF;
            colours[i] = SDL_Color{Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb), 255};
            table[i] = 0xABCD0000u | packColour(rgb, format);
        }
        // SDL_BlitSurface converts each index through this palette, which gives the reference
        // pixels.
        SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
        fillRandom<uint8_t>(surface.get(), random);
    }
};

// Our blit of the source rectangle (sx, sy, w, h) to (dx, dy), on a copy of the destination.
template <class Blit>
SurfacePtr ourBlit(SDL_Surface* dstTemplate, SDL_Surface* src, SDL_Rect from, int dx, int dy, Blit blit)
{
    // Each call starts from a new surface with the template's size, format and pixels. Every blit
    // therefore sees the same random background, and the template itself is never written.
    SurfacePtr dst = makeSurface(dstTemplate->w, dstTemplate->h, dstTemplate->format->format);
    // pitch times h covers the whole buffer, padding included. Both surfaces share size and
    // format, so their pitches are equal.
    std::memcpy(dst->pixels, dstTemplate->pixels, size_t(dst->pitch * dst->h));
    const int srcBytes = src->format->BytesPerPixel;
    // The rectangle starts from.y rows and from.x pixels into the source. For example, {3, 5, ...}
    // on an INDEX8 surface starts 5 * pitch + 3 bytes in.
    const uint8_t* from8 = static_cast<uint8_t*>(src->pixels) + from.y * src->pitch + from.x * srcBytes;
    uint16_t* to = &pixelAt<uint16_t>(dst.get(), dx, dy);
    // Both pitches are passed in bytes. The width is unsigned and the height signed, the same as
    // in the blitter lambdas.
    blit(to, dst->pitch, from8, src->pitch, uint32_t(from.w), from.h);
    return dst;
}

SurfacePtr sdlBlit(SDL_Surface* dstTemplate, SDL_Surface* src, SDL_Rect from, int dx, int dy)
{
    SurfacePtr dst = makeSurface(dstTemplate->w, dstTemplate->h, dstTemplate->format->format);
    std::memcpy(dst->pixels, dstTemplate->pixels, size_t(dst->pitch * dst->h));
    // When the source has a colour key, SDL skips keyed pixels. Otherwise it converts each pixel
    // to the destination format.
    SDL_Rect to{dx, dy, from.w, from.h};
    // EXPECT is used because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(SDL_BlitSurface(src, &from, dst.get(), &to), 0) << SDL_GetError();
    return dst;
}

// Every pixel of the whole surface is compared, not only the target rectangle, so a write outside
// the rectangle also fails. The comparison stops at the first mismatch.
void expectSamePixels(SDL_Surface* ours, SDL_Surface* theirs)
{
    for (int y = 0; y < ours->h; ++y)
        for (int x = 0; x < ours->w; ++x)
            ASSERT_EQ(pixelAt<uint16_t>(ours, x, y), pixelAt<uint16_t>(theirs, x, y)) << "at " << x << ", " << y;
}

// Odd sizes and offsets so that row pitches and partial rows matter.
const SDL_Rect SourceRects[] = {{0, 0, 61, 37}, {3, 5, 17, 1}, {60, 36, 1, 1}, {7, 2, 40, 30}};

// For each 16-bit format, blitIndexedTo16 with the converted table must give the same surface as
// SDL converting the INDEX8 picture.
TEST(RowBlitterPeers, IndexedCopiesEqualSdlFromIndex8)
{
    std::mt19937 random(7);
    for (const Peer16& peer : SixteenBitFormats) {
        // The 61 x 37 source at offset (4, 6) ends at column 65 and row 43, inside the 70 x 45
        // target, so SDL does not clip any of the source rectangles.
        IndexedPicture picture(61, 37, peer.format, random);
        SurfacePtr target = makeSurface(70, 45, peer.sdlFormat);
        fillRandom<uint16_t>(target.get(), random);
        for (const SDL_Rect& rect : SourceRects) {
            SurfacePtr ours = ourBlit(target.get(), picture.surface.get(), rect, 4, 6,
                [&](uint16_t* d, int32_t dp, const uint8_t* s, int32_t sp, uint32_t w, int32_t h) {
                    blitIndexedTo16(d, dp, s, sp, w, h, picture.table);
                });
            SurfacePtr theirs = sdlBlit(target.get(), picture.surface.get(), rect, 4, 6);
            expectSamePixels(ours.get(), theirs.get());
        }
    }
}

// On an INDEX8 surface, SDL's colour key is a palette index, so both sides test the index 200
// before any colour lookup.
TEST(RowBlitterPeers, KeyedIndexedCopiesEqualSdlColourKeyOnIndex8)
{
    std::mt19937 random(11);
    for (const Peer16& peer : SixteenBitFormats) {
        // Keyed pixels sit in each row at x = 0, 3, 6, ...; the random fill can also put 200
        // elsewhere.
        IndexedPicture picture(61, 37, peer.format, random);
        // Make the key common so that plenty of pixels are skipped.
        for (int y = 0; y < 37; ++y)
            for (int x = 0; x < 61; x += 3)
                pixelAt<uint8_t>(picture.surface.get(), x, y) = 200;
        SDL_SetColorKey(picture.surface.get(), SDL_TRUE, 200);
        SurfacePtr target = makeSurface(70, 45, peer.sdlFormat);
        fillRandom<uint16_t>(target.get(), random);
        for (const SDL_Rect& rect : SourceRects) {
            SurfacePtr ours = ourBlit(target.get(), picture.surface.get(), rect, 2, 1,
                [&](uint16_t* d, int32_t dp, const uint8_t* s, int32_t sp, uint32_t w, int32_t h) {
                    blitKeyedIndexedTo16(d, dp, s, sp, w, h, picture.table, 200);
                });
            SurfacePtr theirs = sdlBlit(target.get(), picture.surface.get(), rect, 2, 1);
            expectSamePixels(ours.get(), theirs.get());
        }
    }
}

// The key is the format's defaultKeyColour, applied by SDL and by blitKeyed16 to the same raw
// 16-bit values.
TEST(RowBlitterPeers, KeyedSixteenBitCopiesEqualSdlColourKey)
{
    std::mt19937 random(13);
    for (const Peer16& peer : SixteenBitFormats) {
        SurfacePtr picture = makeSurface(61, 37, peer.sdlFormat);
        fillRandom<uint16_t>(picture.get(), random);
        const uint16_t key = uint16_t(defaultKeyColour(peer.format));
        // Row y holds the key at x = y % 4, then every fourth column; row 5, for example, at 1, 5,
        // 9, ... This gives runs of drawn pixels between keyed ones.
        for (int y = 0; y < 37; ++y)
            for (int x = y % 4; x < 61; x += 4)
                pixelAt<uint16_t>(picture.get(), x, y) = key;
        SDL_SetColorKey(picture.get(), SDL_TRUE, key);
        SurfacePtr target = makeSurface(70, 45, peer.sdlFormat);
        fillRandom<uint16_t>(target.get(), random);
        for (const SDL_Rect& rect : SourceRects) {
            SurfacePtr ours = ourBlit(target.get(), picture.get(), rect, 5, 3,
                [&](uint16_t* d, int32_t dp, const uint8_t* s, int32_t sp, uint32_t w, int32_t h) {
                    // ourBlit hands over a byte pointer, so it is read back as 16-bit pixels here.
                    blitKeyed16(d, dp, reinterpret_cast<const uint16_t*>(s), sp, w, h, key);
                });
            SurfacePtr theirs = sdlBlit(target.get(), picture.get(), rect, 5, 3);
            expectSamePixels(ours.get(), theirs.get());
        }
    }
}

// pixman needs row strides that are multiples of 4 bytes.
template <class Pixel>
struct PixmanPicture {
    // The stride rounds the row bytes up to a multiple of 4. For example, 37 uint16_t pixels take
    // 74 bytes, rounded to 76, and one uint8_t pixel takes a stride of 4.
    int width, height, stride;
    // Storing the pixels as 32-bit words keeps the buffer 4-byte aligned. It also lets the check
    // compare whole buffers, padding included, which starts at zero.
    std::vector<uint32_t> words;
    // stride is a multiple of 4, so stride * h / 4 counts the words exactly.
    PixmanPicture(int w, int h) : width(w), height(h), stride((w * int(sizeof(Pixel)) + 3) & ~3), words(size_t(stride * h / 4)) {}
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
    Pixel& at(int x, int y) { return reinterpret_cast<Pixel*>(bytes() + y * stride)[x]; }
};

template <class Pixel, class Blit>
void compareMirroredWithPixman(uint32_t format, Blit blit)
{
    // A null result means the library could not be loaded, and the test then fails.
    const PixmanLibrary* pixman = PixmanLibrary::get();
    ASSERT_NE(pixman, nullptr) << "libpixman-1 is not installed";
    std::mt19937 random(17);
    // The sizes include a single column and a single row, where one mirror axis has only one
    // pixel.
    for (auto [w, h] : {std::pair{37, 23}, std::pair{1, 9}, std::pair{64, 1}}) {
        PixmanPicture<Pixel> src(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                src.at(x, y) = Pixel(random());
        for (bool mirrorX : {false, true}) {
            for (bool mirrorY : {false, true}) {
                PixmanPicture<Pixel> theirs(w, h), ours(w, h);
                // Both images wrap these vectors' buffers, so pixman writes its result straight
                // into theirs.words.
                PixmanLibrary::Image* source = pixman->createBits(format, w, h, src.words.data(), src.stride);
                PixmanLibrary::Image* target = pixman->createBits(format, w, h, theirs.words.data(), theirs.stride);
                // The transform maps each destination pixel back to its mirrored source pixel.
                // Nearest filtering then copies it without interpolation.
                const PixmanLibrary::Transform mirror = PixmanLibrary::mirror(w, h, mirrorX, mirrorY);
                pixman->setTransform(source, &mirror);
                pixman->setFilter(source, PixmanLibrary::FilterNearest, nullptr, 0);
                // OpSrc replaces the destination with the source over the whole w x h area from
                // the origin.
                pixman->composite32(PixmanLibrary::OpSrc, source, nullptr, target, 0, 0, 0, 0, 0, 0, w, h);
                // The images are released before the comparison. The vectors keep ownership of the
                // pixel memory.
                pixman->unref(source);
                pixman->unref(target);

                blit(reinterpret_cast<Pixel*>(ours.bytes()), ours.stride, reinterpret_cast<const Pixel*>(src.bytes()),
                    src.stride, uint32_t(w), h, uint8_t(mirrorX), uint8_t(mirrorY));
                // Whole word buffers are compared, so a blitter that writes into the row padding
                // also fails.
                ASSERT_EQ(ours.words, theirs.words) << w << " x " << h << " mirror " << mirrorX << mirrorY;
            }
        }
    }
}

// R5G6B5 and A8 serve as 16-bit and 8-bit pixel layouts that pixman copies bit for bit under
// OpSrc.
TEST(RowBlitterPeers, MirroredCopiesEqualPixmanNegativeScale)
{
    compareMirroredWithPixman<uint16_t>(PixmanLibrary::R5G6B5, blitFlip16);
    compareMirroredWithPixman<uint8_t>(PixmanLibrary::A8, blitFlip8);
}

} // namespace
