// Fuzz target: JPEG data of any content are decoded from memory into a 16-bit image, dithered or
// not as the first byte says.
#include <cstddef>
#include <cstdint>

#include "assets/Image.h"
#include "foundation/FileStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    PFileStream stream;
    if (!stream.openMemory(data + 1, unsigned(size - 1), PFileStream::ModeReadShared))
        return 0;
    CImage image;
    image.openJPG(&stream, (data[0] & 1) != 0);
    return 0;
}
