// The JPEG encoder: rows of the picture turned into RGB scanlines for the library.
#include "assets/formats/JpegEncoder.h"

#include <cstdio>
#include <string>

#include <jpeglib.h>

#include "assets/formats/JpegDecoder.h"
#include "assets/formats/JpegErrors.h"
#include "foundation/PathMapping.h"

namespace {

// Refuses empty or pixel-less pictures, and 8-bit pictures without palette entries; any format not
// listed is refused too.
bool canEncode(const PixelBuffer* source, const uint8_t* paletteEntries)
{
    if (!source || !source->pixels || source->width < 1 || source->height < 1)
        return false;
    switch (source->format) {
    case PixelFormatRgb555:
    case PixelFormatRgb565:
    case PixelFormatRgb32:
        return true;
    case PixelFormatIndexed8:
        return paletteEntries != nullptr;
    default:
        return false;
    }
}

// The dropped low bits are not refilled: 5-6-5 0xF800 gives red 0xF8, green 0 and blue 0, and
// 5-5-5 0x7C00 also gives red 0xF8.
void toScanline(const PixelBuffer* source, const uint8_t* paletteEntries, int32_t row, JSAMPLE* out)
{
    const uint8_t* pixels = source->pixels + int64_t(row) * source->pitch;
    for (int32_t x = 0; x < source->width; ++x, out += 3) {
        uint32_t r, g, b;
        switch (source->format) {
        case PixelFormatRgb565: {
            const uint32_t p = reinterpret_cast<const uint16_t*>(pixels)[x];
            r = (p >> 8) & 0xF8;
            g = (p >> 3) & 0xFC;
            // The low five bits, moved to the top of the byte.
            b = (p << 3) & 0xFF;
            break;
        }
        case PixelFormatRgb555: {
            const uint32_t p = reinterpret_cast<const uint16_t*>(pixels)[x];
            r = (p >> 7) & 0xF8;
            g = (p >> 2) & 0xF8;
            b = (p << 3) & 0xFF;
            break;
        }
        case PixelFormatRgb32: {
            // A 32-bit pixel is read as a word with red in bits 16-23; the top byte is ignored.
            const uint32_t p = reinterpret_cast<const uint32_t*>(pixels)[x];
            r = (p >> 16) & 0xFF;
            g = (p >> 8) & 0xFF;
            b = p & 0xFF;
            break;
        }
        default: {
            // Each palette entry is four bytes; byte 0 holds flags and is skipped.
            const uint8_t* entry = paletteEntries + pixels[x] * 4;
            r = entry[1];
            g = entry[2];
            b = entry[3];
            break;
        }
        }
        out[0] = JSAMPLE(r);
        out[1] = JSAMPLE(g);
        out[2] = JSAMPLE(b);
    }
}

} // namespace

bool jpegEncode(const char* fileName, const PixelBuffer* source, const uint8_t* paletteEntries, int quality)
{
    // These checks all run before the file is opened, so a refusal creates no file.
    if (jpegDecoderBusy() || !fileName || !canEncode(source, paletteEntries))
        return false;
    std::string hostName;
    if (!toHostPath(fileName, hostName))
        return false;

    jpeg_compress_struct compressor = {};
    // The error manager must be set before jpeg_create_compress, which reports through it.
    compressor.err = jpegErrorManager();
    if (!jpegGuard([&] { jpeg_create_compress(&compressor); }))
        return false;
    // The file is opened only after the compressor exists, so a failed creation leaves no file
    // behind.
    FILE* file = std::fopen(hostName.c_str(), "wb");
    if (!file) {
        jpeg_destroy_compress(&compressor);
        return false;
    }
    JSAMPARRAY scanline = nullptr;
    // One guard covers all the setup; an error anywhere in it skips the row loop and
    // jpeg_finish_compress.
    bool ok = jpegGuard([&] {
        jpeg_stdio_dest(&compressor, file);
        compressor.image_width = JDIMENSION(source->width);
        compressor.image_height = JDIMENSION(source->height);
        compressor.input_components = 3;
        compressor.in_color_space = JCS_RGB;
        jpeg_set_defaults(&compressor);
        jpeg_set_quality(&compressor, quality, TRUE);
        jpeg_start_compress(&compressor, TRUE);
        scanline = (*compressor.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&compressor), JPOOL_IMAGE,
            JDIMENSION(source->width) * 3, 1);
    });
    // The loop stops at the first row the library fails on.
    for (int32_t row = 0; ok && row < source->height; ++row) {
        toScanline(source, paletteEntries, row, scanline[0]);
        ok = jpegGuard([&] { jpeg_write_scanlines(&compressor, scanline, 1); });
    }
    ok = ok && jpegGuard([&] { jpeg_finish_compress(&compressor); });
    // Destroyed whether the encode succeeded or not, which frees the library's memory pools.
    jpeg_destroy_compress(&compressor);
    // The file is always closed, and a failed close fails the encode, since buffered output is
    // written out on close.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}
