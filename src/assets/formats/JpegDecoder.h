// The one shared JPEG decoder over the JPEG library (6b interface, library version 62): decoding a
// picture held in memory into 16-bit pixels, directly or with Floyd–Steinberg error diffusion. A
// busy flag keeps a second decode from starting while one runs; every call into the library has
// its own error return point, so a library error ends only the call that met it.
#pragma once

#include <cstdint>

#include "pixels/PixelBuffer.h"

// Reads the header and starts decompressing to RGB; false (the decoder idle again) when busy, for
// data the library refuses, CMYK and YCCK pictures, or sizes over the image limits.
bool jpegBeginDecode(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height);
// Writes every scanline into the target as 5-5-5 pixels when its format is 5-5-5, else 5-6-5;
// mode 0 dithers, any other mode converts directly. The target must hold width × height 16-bit
// pixels. False when the library failed on the way (the rows not reached keep their pixels).
bool jpegDecodeInto(PixelBuffer* target, int mode);
// Finishes (or abandons) the decompression and leaves the decoder idle.
void jpegEndDecode();

// The decoder's state for the encoder: a picture cannot be encoded while one decodes.
bool jpegDecoderBusy();
