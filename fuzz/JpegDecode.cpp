// Fuzz target: JPEG data of any content are decoded from memory into a 16-bit image, dithered or
// not as the first byte says. Pictures over a quarter megapixel are only started and ended: whole
// decodes of huge declared sizes would make each run slow without reaching new code.
#include "support/QuietLogger.h"

#include <cstddef>
#include <cstdint>

#include "assets/Image.h"
#include "assets/formats/JpegDecoder.h"
#include "foundation/FileStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    if (size < 1)
        return 0;
    uint32_t width = 0, height = 0;
    if (!jpegBeginDecode(data + 1, uint32_t(size - 1), &width, &height))
        return 0;
    jpegEndDecode();
    if (uint64_t(width) * height > 512 * 512)
        return 0;
    PFileStream stream;
    if (!stream.openMemory(data + 1, unsigned(size - 1), PFileStream::ModeReadShared))
        return 0;
    CImage image;
    image.openJPG(&stream, (data[0] & 1) != 0);
    return 0;
}
