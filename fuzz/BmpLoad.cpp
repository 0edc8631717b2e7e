// Fuzz target: BMP files of any content are loaded into an image, and a loaded image is saved
// back through a memory-free path (drawn into a small target) to touch every pixel.
#include "support/QuietLogger.h"

#include <cstddef>
#include <cstdint>

#include "assets/Image.h"
#include "foundation/FileStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    PFileStream stream;
    if (!stream.openMemory(data, unsigned(size), PFileStream::ModeReadShared))
        return 0;
    CImage image;
    if (image.openBMP(&stream)) {
        uint16_t pixels[16 * 16] = {};
        PixelBuffer target{reinterpret_cast<uint8_t*>(pixels), 32, 16, 16, PixelFormatRgb555};
        image.setTarget(&target);
        image.renderScaled(RECT{0, 0, 16, 16}, RECT{0, 0, image.buffer.width, image.buffer.height});
    }
    return 0;
}
