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
#include "foundation/Memory.h"
#include "natives/BitmapNatives.h"
#include "pixels/Canvas.h"

uint32_t toPixelValue(uint32_t colour, PixelFormat format)
{
    switch (format) {
    case PixelFormatRgb555:
        return ((colour >> 9) & 0x7C00) | ((colour >> 6) & 0x3E0) | ((colour >> 3) & 0x1F);
    case PixelFormatRgb565:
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
    if (!bitmap.lump || !bitmap.lump->readOnly)
        return;
    // The shared lump stays locked by this reader while the copy is made from it.
    CImage shared;
    if (!shared.attach(bitmap.lump))
        return;
    const int32_t regX = bitmap.regX, regY = bitmap.regY;
    const uint8_t flipX = bitmap.flipX, flipY = bitmap.flipY;
    if (!bitmap.copyFrom(shared))
        return;
    bitmap.regX = regX;
    bitmap.regY = regY;
    bitmap.flipX = flipX;
    bitmap.flipY = flipY;
    giveBitmapLumpToCache(bitmap);
}

CCanvas* bitmapCanvas(CImage& bitmap)
{
    makeBitmapWritable(bitmap);
    return bitmap.getCanvas();
}

void setBitmapPenColor(uint32_t colour, CImage& bitmap)
{
    if (CCanvas* canvas = bitmapCanvas(bitmap))
        canvas->pen.colour = toPixelValue(colour, bitmap.buffer.format);
}

int32_t readBitmapPixel(const CImage& bitmap, int32_t x, int32_t y)
{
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

namespace {

// The bitmap of a script id, or null after the fatal report for id 0 (created, a format with no
// arguments) or for an unknown id (missing, with one %d).
CImage* bitmapFor(int32_t id, const char* created, const char* missing)
{
    if (id == 0) {
        scriptError("%s", created);
        return nullptr;
    }
    return findBitmapOr(uint32_t(id), NativeReport::FATAL, missing);
}

}

int32_t bitmapGetPixel(int32_t id, int32_t x, int32_t y)
{
    const CImage* bitmap = bitmapFor(id, "Bitmap:getPixel image hasn't been created yet\n",
        "Bitmap:getPixel attempted to access image id %d that doesn't exist\n");
    return bitmap ? readBitmapPixel(*bitmap, x, y) : 0;
}

int32_t bitmapGetXSize(int32_t id)
{
    const CImage* bitmap = bitmapFor(id, "Bitmap:getXSize image hasn't been created yet\n",
        "Bitmap:getXsize attempted to access image id %d that doesn't exist\n");
    return bitmap ? bitmap->buffer.width : 0;
}

int32_t bitmapGetYSize(int32_t id)
{
    const CImage* bitmap = bitmapFor(id, "Bitmap:getYSize image hasn't been created yet\n",
        "Bitmap:getYsize attempted to access image id %d that doesn't exist\n");
    return bitmap ? bitmap->buffer.height : 0;
}

int32_t bitmapGetBitDepth(int32_t id)
{
    const CImage* bitmap = bitmapFor(id, "Bitmap:getBitDepth image hasn't been created yet\n",
        "Bitmap:getBitDepth attempted to access image id %d that doesn't exist\n");
    return bitmap ? bitDepthOf(*bitmap) : 0;
}

void bitmapClear(int32_t id, uint32_t colour)
{
    if (id == 0) {
        scriptError("Bitmap:clear - Bitmap %d hasn't been created yet\n", id);
        return;
    }
    CImage* bitmap = findBitmapOr(
        uint32_t(id), NativeReport::FATAL, "Bitmap:clear attempted to access image id %d that doesn't exist\n");
    if (!bitmap)
        return;
    makeBitmapWritable(*bitmap);
    const int bytes = bytesPerPixel(bitmap->buffer.format);
    if (!bitmap->pixels || bytes == 3)
        return;
    const uint32_t value = toPixelValue(colour, bitmap->buffer.format);
    for (int32_t y = 0; y < bitmap->buffer.height; ++y)
        fillPixels(bitmap->pixels + int64_t(y) * bitmap->buffer.pitch, bitmap->buffer.width, bytes, value);
}

void bitmapSetClutFromResource(int32_t id, int32_t assetId)
{
    if (id == 0) {
        scriptError("%s", "Bitmap:setClutFromResource image hasn't been created yet\n");
        return;
    }
    CLump* lump = getEngineState()->lumpController.getLump(uint32_t(assetId));
    if (!lump) {
        scriptError(
            "Bitmap:setClutFromResource attempted to load image reource id %d but couldn't find it\n", assetId);
        return;
    }
    CImage* bitmap = findBitmapOr(
        uint32_t(id), NativeReport::FATAL, "Bitmap:setClutFromResource attempted to use dest id %d that doesn't exist\n");
    if (!bitmap)
        return;
    // The palette lies inside the lump: a shared one is copied before it changes.
    makeBitmapWritable(*bitmap);
    ++lump->lockCount;
    switch (engineLumpKind(lump)) {
    case LUMP_IMAGE:
        bitmap->copyPaletteFrom(lump);
        break;
    case LUMP_CAN: {
        CCanAnimation can;
        if (!can.load(lump, nullptr)) {
            scriptError("Bitmap:setClutFromResource was unable to open CAN %d\n", assetId);
            break;
        }
        if (const uint32_t* palette = can.palette())
            bitmap->setPalette(palette);
        break;
    }
    case LUMP_FLC: {
        CFlcReader reader;
        if (reader.open(lump->data, lump->size)) {
            reader.nextFrame();
            reader.decodeFrame(nullptr, 0, 0);
        }
        bitmap->setPalette(reader.palette());
        break;
    }
    default:
        scriptError("Bitmap:setClutFromResource passed non image resource id %d to set palette from\n", assetId);
        break;
    }
    --lump->lockCount;
}

void bitmapSetColor(int32_t id, int32_t index, uint32_t colour)
{
    if (id == 0) {
        scriptError("%s", "Bitmap:setColor image hasn't been created yet\n");
        return;
    }
    CImage* bitmap = findBitmapOr(uint32_t(id), NativeReport::FATAL, "Bitmap uid %d doesn't exist\n");
    if (!bitmap)
        return;
    makeBitmapWritable(*bitmap);
    bitmap->setPaletteEntry(index & 255, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0);
}

RgbColour hsvToRgb(int32_t hue, int32_t saturation, int32_t value)
{
    hue = std::clamp(hue, 0, 255);
    saturation = std::clamp(saturation, 0, 255);
    value = std::clamp(value, 0, 255);
    const double h = hue * 6.0 / 255.0;
    const double s = saturation / 255.0;
    const double v = value / 255.0;
    auto channel = [](double c) { return int32_t(c * 255.0); };
    if (h == 0.0)
        return { channel(v), channel(v), channel(v) };
    const double i = std::floor(h);
    double f = h - i;
    if ((int64_t(i) & 1) == 0)
        f = 1.0 - f;
    const double m = (1.0 - s) * v;
    const double n = (1.0 - s * f) * v;
    switch (int(i)) {
    case 0:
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
