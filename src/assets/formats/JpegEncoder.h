// Writes a picture as a JPEG file through the JPEG library.
#pragma once

#include <cstdint>

#include "pixels/PixelBuffer.h"

// Encodes 5-5-5, 5-6-5, 32-bit and (with its palette entries [flags, red, green, blue]) 8-bit
// pictures at the quality (0-100, baseline). False, without creating the file, for other formats
// and while a decode is in progress; false when the file cannot be written.
bool jpegEncode(const char* fileName, const PixelBuffer* source, const uint8_t* paletteEntries, int quality);
