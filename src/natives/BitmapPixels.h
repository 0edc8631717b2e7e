// What the natives that draw into bitmaps share (the Bitmap natives, the shapes, the input cursors;
// the Sprite natives' palettes read colours' channels here too): colours turned into a bitmap's raw
// pixel values, the rule that a bitmap is made writable before its pixels change, its canvas and
// pen, pixel reads, sizes, and the palette helpers.
//
// The canvas and pen rule: a bitmap's canvas (made on first use) draws with a pen whose colour is a
// raw pixel value of the bitmap's format and whose clip is the whole bitmap. Before anything draws
// into a bitmap whose pixels lie in a shared (read-only) asset lump, the bitmap becomes a private
// copy of itself, so other bitmaps and sprites showing the same asset never change.
#pragma once

#include <cstdint>

#include "pixels/PixelFormat.h"

class CCanvas;
class CImage;

// The channels of a 0xRRGGBB colour.
inline uint8_t colourRed(uint32_t colour)
{
    return uint8_t(colour >> 16);
}
inline uint8_t colourGreen(uint32_t colour)
{
    return uint8_t(colour >> 8);
}
inline uint8_t colourBlue(uint32_t colour)
{
    return uint8_t(colour);
}

// A 0xRRGGBB colour as a raw pixel value of format: 5-5-5 and 5-6-5 keep the top bits of each
// channel; 8-bit takes colours below 256 as palette indexes (others give 0); 24- and 32-bit keep
// the colour; any other format gives 0.
uint32_t toPixelValue(uint32_t colour, PixelFormat format);

// A bitmap whose lump is a shared asset becomes a private in-memory copy of itself (pixels,
// palette, key colour, flips and registration point kept; the new lump handed to the lump cache).
// Nothing for a bitmap that is writable already or has no lump.
void makeBitmapWritable(CImage& bitmap);

// The bitmap's canvas after makeBitmapWritable; null for a bitmap without pixels.
CCanvas* bitmapCanvas(CImage& bitmap);

// Pen colour = toPixelValue(colour) in the bitmap's format; nothing for a bitmap without pixels.
void setBitmapPenColor(uint32_t colour, CImage& bitmap);

// The raw value at (x, y): -1 outside the bitmap, 0 without pixels. One byte, a 16-bit or a 32-bit
// word by format; three-byte pixels b0, b1, b2 as (b0 << 16) | (b2 << 8) | b1.
int32_t readBitmapPixel(const CImage& bitmap, int32_t x, int32_t y);

// 8, 16 or 32 by the bitmap's bytes per pixel (three count as 32).
int32_t bitDepthOf(const CImage& bitmap);

// The work of Bitmap:clear, setClutFromResource and setColor by script id, for their natives and
// for other natives that do the same, with the reports for id 0, unknown ids and assets (fatal).
// native: the name the reports give; other natives report under the native's own name (the
// default), which titles may match.
// Every pixel = toPixelValue(colour); 24-bit bitmaps are left unchanged.
void bitmapClear(int32_t id, uint32_t colour, const char* native = "Bitmap:clear");
// The palette of an IMAGE, CAN or FLC asset becomes the bitmap's (8-bit bitmaps only).
void bitmapSetClutFromResource(int32_t id, int32_t assetId, const char* native = "Bitmap:setClutFromResource");
// Palette entry index (0..255) = the colour's red, green and blue, flags 0.
void bitmapSetColor(int32_t id, int32_t index, uint32_t colour, const char* native = "Bitmap:setColor");

// Red, green and blue (0..255) of a hue, saturation and value, each 0..255; hue 0 is grey.
struct RgbColour {
    int32_t r, g, b;
};
RgbColour hsvToRgb(int32_t hue, int32_t saturation, int32_t value);
