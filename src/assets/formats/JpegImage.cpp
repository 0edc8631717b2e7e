// JPEG pictures as images: decoded from a file stream or a JPG lump, always into 16 bits (5-6-5
// on a 5-6-5 display, 5-5-5 otherwise), and saved as JPEG files.
#include "assets/Image.h"

#include "assets/ImageEngineLink.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "assets/formats/JpegDecoder.h"
#include "assets/formats/JpegEncoder.h"
#include "foundation/FileStream.h"
#include "foundation/Memory.h"

namespace {

// The largest JPEG file read whole into memory.
constexpr uint32_t MaxJpegFileBytes = 64u << 20;

PixelFormat decodedFormat()
{
    return imageDisplayFormat() == PixelFormatRgb565 ? PixelFormatRgb565 : PixelFormatRgb555;
}

// Decodes the picture into a new image of the 16-bit format with the key; false (the image
// empty) when the decoder or the image refuses it.
bool decodeJpegInto(CImage& image, const uint8_t* data, uint32_t size, uint32_t key, bool dither)
{
    uint32_t width = 0, height = 0;
    if (!jpegBeginDecode(data, size, &width, &height))
        return false;
    const PixelFormat format = decodedFormat();
    const bool decoded = image.create(int(width), int(height), format, key)
        && (!image.pixels || jpegDecodeInto(&image.buffer, dither ? 0 : 2));
    jpegEndDecode();
    if (!decoded)
        image.clear();
    return decoded;
}

} // namespace

bool CImage::openJPG(PFileStream* stream, bool dither)
{
    clear();
    const uint32_t size = stream ? stream->size() : 0;
    if (size == 0 || size > MaxJpegFileBytes)
        return false;
    uint8_t* data = static_cast<uint8_t*>(memAlloc(int(size)));
    if (!data)
        return false;
    stream->rewind();
    const bool ok = stream->read(data, size) == size
        && decodeJpegInto(*this, data, size, defaultKeyColour(decodedFormat()), dither);
    memFree(data);
    return ok;
}

bool CImage::fromJpeg(CLump* source, bool dither)
{
    if (!source || source->kind != uint32_t(mapLumpKind(LUMP_JPG, true)) || !source->data)
        return false;
    clear();
    ++source->lockCount;
    const bool ok = decodeJpegInto(*this, source->data, source->size, 0x8010, dither);
    --source->lockCount;
    return ok;
}

bool CImage::saveJPG(const char* fileName, int quality)
{
    return jpegEncode(fileName, &buffer, palette ? palette->entries : nullptr, quality);
}
