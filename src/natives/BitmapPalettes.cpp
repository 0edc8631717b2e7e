// The Bitmap natives of palettes and colours: palettes copied from bitmaps and assets, entries set
// one by one, as ramps and from arrays, read into arrays, and the colours of 16-bit pixels shifted
// in RGB or HSV. Every native first needs the main window. Palette loops run over the entries and
// array elements that exist, whatever range a script passes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "natives/ArrayElements.h"
#include "natives/BitmapNatives.h"
#include "natives/BitmapPixels.h"
#include "engine/NativeDeclarations.h"

namespace {

// Natives that change palettes or 16-bit pixel colours first make the bitmap writable, so a shared
// asset lump is copied and never changed in place. The natives resolve a script id in one of two
// ways: a Found<CImage, ...> argument reports an unknown id with its own text, or a NativeName
// argument lets the native name itself in reports it writes. kPaletteNatives binds each native's
// number, name, signature and description to its function, and registerBitmapPaletteNatives enters
// the whole table in one call.
constexpr char kNoSuchBitmap[] = "Bitmap uid %d doesn't exist\n";

// True only for an 8-bit indexed bitmap whose palette and entry data both exist; getPalette reads
// 0 for every entry when this is false.
bool hasPalette(const CImage& bitmap)
{
    return bitmap.buffer.format == PixelFormatIndexed8 && bitmap.palette && bitmap.palette->entries;
}

// The palette of an 8-bit bitmap lies in its lump: a shared lump is copied before it changes.
void makePaletteWritable(CImage& bitmap)
{
    // Only 8-bit bitmaps are copied here; for other formats the lump stays as it is.
    if (bitmap.buffer.format == PixelFormatIndexed8)
        makeBitmapWritable(bitmap);
}

using PaletteBitmap = Found<CImage, unknownId(kNoSuchBitmap)>;

// The destination's id 0 is checked first, then the source is looked up before the destination.
void bitmapSetClutFromImage(NativeName native, int32_t destinationId, int32_t sourceId)
{
    // The checks run in a fixed order: destination id 0, then the source lookup, then the
    // destination lookup, so each failure gives its own report.
    if (destinationId == 0) {
        scriptError("%s image hasn't been created yet\n", native.text);
        return;
    }
    CImage* source = findBitmap(uint32_t(sourceId));
    if (!source) {
        scriptError("%s attempted to use source image id %d that doesn't exist\n", native.text, sourceId);
        return;
    }
    CImage* destination = findBitmap(uint32_t(destinationId));
    if (!destination) {
        scriptError("%s attempted to use dest image id %d that doesn't exist\n", native.text, destinationId);
        return;
    }
    // A source without a lump has no palette to copy, and copying a bitmap onto itself is skipped
    // before anything is made writable.
    if (!source->lump || destination == source)
        return;
    // The destination becomes a private copy before its palette changes, so the shared asset keeps
    // its palette.
    makePaletteWritable(*destination);
    destination->copyPaletteFrom(source->lump);
}

void bitmapSetClutFromResourceNative(NativeName native, int32_t id, int32_t assetId)
{
    // Passes the registered name on so the shared helper's reports carry it.
    bitmapSetClutFromResource(id, assetId, native.text);
}

void bitmapSetColorNative(NativeName native, int32_t id, int32_t index, int32_t colour)
{
    // The colour is taken as unsigned; bitmapSetColor uses only its low 24 bits.
    bitmapSetColor(id, index, uint32_t(colour), native.text);
}

void bitmapPaletteRamp(PaletteBitmap bitmap, int32_t first, int32_t last, int32_t from, int32_t to)
{
    // Computed in 64 bits so last - first cannot overflow for extreme INT32 values; for first 10
    // and last 19, n is 10.
    const int64_t n = int64_t(last) - first + 1;
    if (n < 1)
        return;
    makePaletteWritable(*bitmap);
    // a + (b - a) × k / n, truncated; k runs 0..n-1, so the ramp stops one step short of b. For a
    // 0, b 100 and n 10, k 0 gives 0 and k 9 gives 90.
    auto channel = [n](uint8_t a, uint8_t b, int64_t k) {
        return uint8_t(int32_t((double(b) - double(a)) / double(n) * double(k) + double(a)));
    };
    // Entries 0 and 255 never change.
    for (int64_t i = std::max<int64_t>(first, 1); i <= std::min<int64_t>(last, 254); ++i) {
        const int64_t k = i - first;
        bitmap->setPaletteEntry(int(i), channel(colourRed(uint32_t(from)), colourRed(uint32_t(to)), k),
            channel(colourGreen(uint32_t(from)), colourGreen(uint32_t(to)), k), channel(colourBlue(uint32_t(from)), colourBlue(uint32_t(to)), k),
            0);
    }
}

// Bitmap:getPalette pushes an INT32 array of the entries first..last that exist (0..255), each as
// flags << 24 | red << 16 | green << 8 | blue, from index 1; the INT32 0 on a failing path.
Pushed bitmapGetPalette(PaletteBitmap bitmap, int32_t first, int32_t last)
{
    // A bitmap that is not 8-bit gets the INT32 0 instead of an array.
    if (bitmap->buffer.format != PixelFormatIndexed8) {
        scriptWarning("%s", "Bitmap is not 8 bit indexed\n");
        vmPushInt(0);
        return {};
    }
    // The range is clamped to 0..255, so at most 256 values fit in entries; when first is above
    // last, count stays 0.
    const int32_t from = std::max(first, 0);
    const int32_t to = std::min(last, 255);
    uint32_t entries[256];
    int32_t count = 0;
    for (int32_t i = from; i <= to; ++i) {
        uint32_t value = 0;
        // An 8-bit bitmap without palette data yields 0 for each entry in range.
        if (hasPalette(*bitmap)) {
            // Each entry is 4 bytes; bytes {0x00, 0x12, 0x34, 0x56} give 0x00123456.
            const uint8_t* entry = bitmap->palette->entries + i * 4;
            value = (uint32_t(entry[0]) << 24) | (uint32_t(entry[1]) << 16) | (uint32_t(entry[2]) << 8) | entry[3];
        }
        entries[count++] = value;
    }
    vmPushArray(VESKO_INT32, entries, count);
    return {};
}

// The colours are popped as they are and checked after the lookup.
void bitmapSetPalette(NativeName native, PaletteBitmap bitmap, int32_t firstEntry, int32_t lastIndex, ArrayHandle colours)
{
    VeskoArrayInfo array;
    // A handle that is not an INT32 array is reported and nothing changes.
    if (!checkArrayArgument(colours.handle, VESKO_INT32, native.text, array))
        return;
    // When the array's lower bound is above last, there is nothing to copy.
    if (array.lo > lastIndex)
        return;
    makePaletteWritable(*bitmap);
    // last bounds the array index, not the palette index, and stops at the array's upper bound.
    const int64_t end = std::min<int64_t>(lastIndex, array.hi);
    for (int64_t j = array.lo; j <= end; ++j) {
        const uint32_t colour = arrayElementAt(array, int32_t(j));
        // The palette index is first + (j - lo) masked to 8 bits, so with first 250 and an array
        // 1..10, entries 250..255 and then 0..3 are set.
        bitmap->setPaletteEntry(int((int64_t(firstEntry) + j - array.lo) & 255), colourRed(colour), colourGreen(colour),
            colourBlue(colour), 0);
    }
}

// ---- Bitmap:adjustPalette ----

struct Channels {
    // The channels are 64-bit so that adding INT32 offsets cannot overflow before clampChannel.
    int64_t r, g, b;
};

// Hue, saturation and value (each 0..255) of 8-bit channels, as the palette shift measures them.
Channels toHsv(const Channels& c)
{
    // The channels are scaled to 0..1; the minimum is x and the maximum is v.
    const double r = double(c.r) / 255.0, g = double(c.g) / 255.0, b = double(c.b) / 255.0;
    const double x = std::min({ r, g, b });
    const double v = std::max({ r, g, b });
    // For grey (max equals min), hue and saturation are 0.
    if (v == x)
        return { 0, 0, int64_t(v * 255.0) };
    double f;
    double i;
    // The minimum channel picks the sector base i (3, 5 or 1), and f is the difference of the
    // other two.
    if (r == x) {
        f = g - b;
        i = 3;
    } else if (g == x) {
        f = b - r;
        i = 5;
    } else {
        f = r - g;
        i = 1;
    }
    // 42.5 is 255 / 6, so the six sectors span 0..255. Pure red (1, 0, 0) has g as minimum: f =
    // -1, i = 5, hue = 6 × 42.5 = 255. Pure green gives (3 - 1) × 42.5 = 85.
    return { int64_t((i - f / (v - x)) * 42.5), int64_t((v - x) / v * 255.0), int64_t(v * 255.0) };
}

// Holds a 64-bit sum to 0..255.
int32_t clampChannel(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, 0, 255));
}

Channels adjusted(Channels c, int32_t mode, int32_t a, int32_t b, int32_t d)
{
    // Any mode other than 1 adds the offsets straight to red, green and blue, unclamped; the
    // caller clamps them.
    if (mode != 1)
        return { c.r + a, c.g + b, c.b + d };
    // Mode 1 converts to HSV, adds and clamps each component, then converts back.
    const Channels hsv = toHsv(c);
    const RgbColour rgb = hsvToRgb(clampChannel(hsv.r + a), clampChannel(hsv.g + b), clampChannel(hsv.b + d));
    return { rgb.r, rgb.g, rgb.b };
}

// An unknown bitmap is reported here as a sprite, a text titles may match.
void bitmapAdjustPalette(
    Found<CImage, unknownId("Sprite uid %d doesn't exist\n")> bitmap, int32_t mode, int32_t a, int32_t b, int32_t c)
{
    // 8-bit bitmaps return silently, before any copy is made.
    if (bitmap->buffer.format == PixelFormatIndexed8)
        return;
    // The pixels are checked after the copy, because the buffer written is the writable one.
    makeBitmapWritable(*bitmap);
    if (!bitmap->pixels)
        return;
    const PixelFormat format = bitmap->buffer.format;
    if (format != PixelFormatRgb555 && format != PixelFormatRgb565) {
        // Once for the bitmap: one report per pixel would flood the debugger.
        scriptWarning("%s", "Invalid pixel format in adjustPalette()\n");
        return;
    }
    const bool is565 = format == PixelFormatRgb565;
    for (int32_t y = 0; y < bitmap->buffer.height; ++y) {
        // Rows are stepped by pitch, which can be wider than width × 2.
        uint8_t* row = bitmap->pixels + int64_t(y) * bitmap->buffer.pitch;
        for (int32_t x = 0; x < bitmap->buffer.width; ++x) {
            uint16_t p;
            // memcpy reads the 16-bit pixel without assuming alignment.
            std::memcpy(&p, row + x * 2, 2);
            // Each field is moved to the top of a byte and the low bits are zero: white 0xFFFF in
            // 5-6-5 reads as 248, 252, 248.
            const Channels in = is565 ? Channels { (p >> 8) & 0xF8, (p >> 3) & 0xFC, (p << 3) & 0xFF }
                                      : Channels { (p >> 7) & 0xF8, (p >> 2) & 0xF8, (p << 3) & 0xFF };
            const Channels out = adjusted(in, mode, a, b, c);
            // The clamp keeps each channel within one byte before its top bits are packed back.
            const int32_t r = clampChannel(out.r), g = clampChannel(out.g), bl = clampChannel(out.b);
            // Repacking keeps only the top 5 or 6 bits of each channel, so 248, 252, 248 gives
            // 0xFFFF again.
            p = is565 ? uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (bl >> 3))
                      : uint16_t(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (bl >> 3));
            std::memcpy(row + x * 2, &p, 2);
        }
    }
}

const NativeDeclaration kPaletteNatives[] = {
    NATIVE(100032, "Bitmap:setClutFromImage", "destination:BITMAP, source:BITMAP", "", MAIN_WINDOW,
        bitmapSetClutFromImage,
        "Copies an 8-bit source bitmap's palette (one without pixels too) into an 8-bit destination's; another source "
        "or destination, or the bitmap itself, changes nothing; id 0 and unknown ids are reported."),
    NATIVE(100033, "Bitmap:setClutFromResource", "bitmap:BITMAP, asset:ASSET", "", MAIN_WINDOW,
        bitmapSetClutFromResourceNative,
        "Copies the palette of an IMAGE asset, a CAN asset (its first palette) or an FLC asset (its first frame's) "
        "into the bitmap (8-bit bitmaps); id 0, an unknown bitmap, a missing asset, a CAN that does not open or "
        "another kind of asset is reported."),
    NATIVE(100034, "Bitmap:setColor", "bitmap:BITMAP, index:INT32, colour:INT32", "", MAIN_WINDOW, bitmapSetColorNative,
        "Sets palette entry index (its low 8 bits) to the 0xRRGGBB colour (8-bit bitmaps); id 0 or an unknown id is "
        "reported."),
    NATIVE(100044, "Bitmap:paletteRamp", "bitmap:BITMAP, first:INT32, last:INT32, from:INT32, to:INT32", "",
        MAIN_WINDOW, bitmapPaletteRamp,
        "Fills the palette entries first..last (entries 0 and 255 never change) with a ramp from the 0xRRGGBB colour "
        "from towards to, which it stops one step short of (8-bit bitmaps); an unknown id (0 too) is reported."),
    NATIVE(100045, "Bitmap:getPalette", "bitmap:BITMAP, first:INT32, last:INT32", "INT32[] or INT32; failing INT32",
        MAIN_WINDOW, bitmapGetPalette,
        "A new array 1..n of the palette entries first..last that exist (0..255), each as flags << 24 | 0xRRGGBB; the "
        "INT32 0 (not an array) for a bitmap that is not 8-bit (warning) and an unknown id (reported)."),
    NATIVE(100046, "Bitmap:setPalette", "bitmap:BITMAP, first:INT32, last:INT32, colours:INT32[]", "", MAIN_WINDOW,
        bitmapSetPalette,
        "Sets the palette entries from first on (wrapping after 255) to the array's 0xRRGGBB colours, from its lower "
        "bound up to the array index last (8-bit bitmaps); an unknown id (0 too) or an argument that is not a 1-D "
        "INT32 array is reported."),
    NATIVE(100048, "Bitmap:adjustPalette", "bitmap:BITMAP, mode:INT32, a:INT32, b:INT32, c:INT32", "", MAIN_WINDOW,
        bitmapAdjustPalette,
        "Shifts the colour of every pixel of a 16-bit bitmap: mode 1 adds a, b, c to its hue, saturation and value "
        "(0..255 each), any other mode to its red, green and blue, each held to 0..255; 8-bit bitmaps are left alone, "
        "other formats warn, an unknown id is reported."),
};
}

void registerBitmapPaletteNatives()
{
    // Registers all seven rows of kPaletteNatives together.
    registerNatives(kPaletteNatives);
}
