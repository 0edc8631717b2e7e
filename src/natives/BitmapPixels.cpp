// Pixel values, the writable rule, pens, pixel reads, sizes and palettes of bitmaps.
#include "natives/BitmapPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "assets/formats/CanAnimation.h"
#include "assets/formats/FlcReader.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "foundation/Memory.h"
#include "natives/BitmapNatives.h"
#include "pixels/Canvas.h"

uint32_t toPixelValue(uint32_t colour, PixelFormat format)
{
    switch (format) {
    case PixelFormatRgb555:
        return ((colour >> 9) & 0x7C00) | ((colour >> 6) & 0x3E0) | ((colour >> 3) & 0x1F);
    case PixelFormatRgb565:
        // 0xFF8040 gives 0xF800 | 0x400 | 0x08 = 0xFC08.
        return ((colour >> 8) & 0xF800) | ((colour >> 5) & 0x7E0) | ((colour >> 3) & 0x1F);
    case PixelFormatIndexed8:
        return colour < 256 ? colour : 0;
    case PixelFormatRgb24:
    case PixelFormatRgb32:
        return colour;
    default:
        return 0;
    }
}

void makeBitmapWritable(CImage& bitmap)
{
    // There is nothing to do without a lump or when the lump is not read-only.
    if (!bitmap.lump || !bitmap.lump->readOnly)
        return;
    // The shared lump stays locked by this reader while the copy is made from it.
    CImage shared;
    // shared attaches the same lump, so its data stays available while copyFrom reads it.
    if (!shared.attach(bitmap.lump))
        return;
    // These are saved before copyFrom and restored after it, so the copy keeps the bitmap's
    // registration point and flips whatever copyFrom sets.
    const int32_t regX = bitmap.regX, regY = bitmap.regY;
    const uint8_t flipX = bitmap.flipX, flipY = bitmap.flipY;
    // If the copy fails, the bitmap stays on the shared lump.
    if (!bitmap.copyFrom(shared))
        return;
    bitmap.regX = regX;
    bitmap.regY = regY;
    bitmap.flipX = flipX;
    bitmap.flipY = flipY;
    // The new in-memory lump is handed to the lump cache.
    giveBitmapLumpToCache(bitmap);
}

CCanvas* bitmapCanvas(CImage& bitmap)
{
    makeBitmapWritable(bitmap);
    return bitmap.getCanvas();
}

void setBitmapPenColor(uint32_t colour, CImage& bitmap)
{
    // The pen stores the raw value in the bitmap's format, not the 0xRRGGBB colour.
    if (CCanvas* canvas = bitmapCanvas(bitmap))
        canvas->pen.colour = toPixelValue(colour, bitmap.buffer.format);
}

int32_t readBitmapPixel(const CImage& bitmap, int32_t x, int32_t y)
{
    // The missing-pixels check comes before the bounds check, so such a bitmap gives 0 even for
    // coordinates outside it.
    if (!bitmap.pixels)
        return 0;
    if (x < 0 || y < 0 || x >= bitmap.buffer.width || y >= bitmap.buffer.height)
        return -1;
    const int bytes = bytesPerPixel(bitmap.buffer.format);
    const uint8_t* p = bitmap.pixels + int64_t(y) * bitmap.buffer.pitch + int64_t(x) * bytes;
    switch (bytes) {
    case 1:
        return *p;
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 3:
        return int32_t((uint32_t(p[0]) << 16) | (uint32_t(p[2]) << 8) | p[1]);
    // Four-byte pixels, and any other size, are read as one 32-bit word.
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return int32_t(v);
    }
    }
}

int32_t bitDepthOf(const CImage& bitmap)
{
    switch (bytesPerPixel(bitmap.buffer.format)) {
    case 1:
        return 8;
    case 2:
        return 16;
    default:
        return 32;
    }
}

void bitmapClear(int32_t id, uint32_t colour, const char* native)
{
    // Id 0 is reported with the second text and an unknown id with the first.
    Found<CImage,
        withZero(unknownId("%s attempted to access image id %d that doesn't exist\n"),
            "%s - Bitmap %d hasn't been created yet\n")>
        bitmap { id };
    if (!bitmap.resolve(native))
        return;
    makeBitmapWritable(*bitmap);
    const int bytes = bytesPerPixel(bitmap->buffer.format);
    // Bitmaps without pixels and three-byte bitmaps are left unchanged.
    if (!bitmap->pixels || bytes == 3)
        return;
    const uint32_t value = toPixelValue(colour, bitmap->buffer.format);
    // The bitmap is filled row by row, with each row start found through pitch.
    for (int32_t y = 0; y < bitmap->buffer.height; ++y)
        fillPixels(bitmap->pixels + int64_t(y) * bitmap->buffer.pitch, bitmap->buffer.width, bytes, value);
}

void bitmapSetClutFromResource(int32_t id, int32_t assetId, const char* native)
{
    // The checks run in this order: id 0, then the asset, then the bitmap.
    if (id == 0) {
        scriptError("%s image hasn't been created yet\n", native);
        return;
    }
    CLump* lump = getEngineState()->lumpController.getLump(uint32_t(assetId));
    if (!lump) {
        scriptError("%s attempted to load image reource id %d but couldn't find it\n", native, assetId);
        return;
    }
    CImage* bitmap = findBitmap(uint32_t(id));
    if (!bitmap) {
        scriptError("%s attempted to use dest id %d that doesn't exist\n", native, id);
        return;
    }
    // The palette lies inside the lump: a shared one is copied before it changes.
    makeBitmapWritable(*bitmap);
    // The lump is locked for the whole switch; every case ends in break, so the lock is released
    // at the end on each path.
    ++lump->lockCount;
    switch (engineLumpKind(lump)) {
    case LUMP_IMAGE:
        bitmap->copyPaletteFrom(lump);
        break;
    case LUMP_CAN: {
        CCanAnimation can;
        if (!can.load(lump, nullptr)) {
            scriptError("%s was unable to open CAN %d\n", native, assetId);
            break;
        }
        if (const uint32_t* palette = can.palette())
            bitmap->setPalette(palette);
        break;
    }
    case LUMP_FLC: {
        CFlcReader reader;
        if (reader.open(lump->data, lump->size)) {
            // The first frame is decoded without a target so that the reader's palette is that
            // frame's.
            reader.nextFrame();
            reader.decodeFrame(nullptr, 0, 0);
        }
        bitmap->setPalette(reader.palette());
        break;
    }
    default:
        scriptError("%s passed non image resource id %d to set palette from\n", native, assetId);
        break;
    }
    --lump->lockCount;
}

void bitmapSetColor(int32_t id, int32_t index, uint32_t colour, const char* native)
{
    Found<CImage, withZero(unknownId("Bitmap uid %d doesn't exist\n"), "%s image hasn't been created yet\n")> bitmap {
        id
    };
    if (!bitmap.resolve(native))
        return;
    makeBitmapWritable(*bitmap);
    // The index is masked, so 257 sets entry 1; the three bytes come from 0xRRGGBB, and the flags
    // are 0.
    bitmap->setPaletteEntry(index & 255, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0);
}

RgbColour hsvToRgb(int32_t hue, int32_t saturation, int32_t value)
{
    hue = std::clamp(hue, 0, 255);
    saturation = std::clamp(saturation, 0, 255);
    value = std::clamp(value, 0, 255);
    // h runs over 0..6, one unit per sector.
    const double h = hue * 6.0 / 255.0;
    const double s = saturation / 255.0;
    const double v = value / 255.0;
    auto channel = [](double c) { return int32_t(c * 255.0); };
    // Only hue 0 exactly is grey; red is hue 255.
    if (h == 0.0)
        return { channel(v), channel(v), channel(v) };
    const double i = std::floor(h);
    double f = h - i;
    // Even sectors use 1 - f, so n rises or falls across a sector.
    if ((int64_t(i) & 1) == 0)
        f = 1.0 - f;
    // m is the smallest channel and n is the middle one.
    const double m = (1.0 - s) * v;
    const double n = (1.0 - s * f) * v;
    switch (int(i)) {
    case 0:
    // Sector 6 is reached only at hue 255. With saturation and value 255, f becomes 1 and n
    // becomes 0, which gives 255, 0, 0.
    case 6:
        return { channel(v), channel(n), channel(m) };
    case 1:
        return { channel(n), channel(v), channel(m) };
    case 2:
        return { channel(m), channel(v), channel(n) };
    case 3:
        return { channel(m), channel(n), channel(v) };
    case 4:
        return { channel(n), channel(m), channel(v) };
    default:
        return { channel(v), channel(m), channel(n) };
    }
}
