// The Bitmap natives (family 10), their first part: bitmaps made from sizes, from assets (IMAGE,
// CAN, FLC and JPG lumps) and from BMP, JPEG and IMAGE files, copied, saved and destroyed, and the
// debugger page "bitmaps". A bitmap is a CImage entered in the bitmap table under its own id; the
// table's entry holds one reference on it.
#pragma once

#include <cstdint>

#include "vm/NativeFamilies.h"

class CImage;

// Enters a new bitmap: one reference for the table, its id in the bitmap table and, when its lump
// was made in memory, the lump handed to the lump cache (which owns it from then on).
void registerNewBitmap(CImage* image);
// Hands a lump the bitmap made in memory to the lump cache (which frees it when it trims).
void giveBitmapLumpToCache(CImage& image);
// Drops one reference of an image; the last one destroys it (its lump unlocked, its id given back).
void releaseBitmapReference(CImage* image);

// A new bitmap of width × height in the format of depth (16: the display's 16-bit format, 24, 32,
// anything else 8-bit), every pixel the format's key colour; its id, or 0 after a fatal report for a
// negative size or a side above 10000.
// native: the name the reports give; the other natives that make or destroy bitmaps report under
// Bitmap:newSize's and Bitmap:destroy's own names (the defaults), which titles may match.
uint32_t bitmapNewSize(int32_t width, int32_t height, int32_t depth, const char* native = "Bitmap:newSize");
// Removes the id from the bitmap table and drops its reference; warns for 0 and unknown ids.
void bitmapDestroy(uint32_t id, const char* native = "Bitmap:destroy");

// Registers all 53 numbers of the family (with the drawing, palette and text natives of their own
// files) and, with a debugger, the "bitmaps" page.
void registerBitmapNatives();
// The drawing, pixel and size natives; the palette and colour natives; the text natives.
void registerBitmapDrawingNatives();
void registerBitmapPaletteNatives();
void registerBitmapTextNatives();

extern const NativeFamily bitmapNativeFamily;
