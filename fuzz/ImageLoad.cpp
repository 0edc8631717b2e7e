// Fuzz target: image lumps and IMAGE files of any content are attached as a lump and opened as a
// file; an image that loads is drawn, so that its pixels and palette are read in full.
#include "support/QuietLogger.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "foundation/FileStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    std::vector<uint8_t> bytes(data, data + size);
    CLump lump;
    lump.data = bytes.data();
    lump.size = uint32_t(size);
    CImage attached, opened;
    PFileStream stream;
    stream.openMemory(data, unsigned(size), PFileStream::ModeReadShared);
    for (CImage* image : {attached.attach(&lump) ? &attached : nullptr, opened.openIMAGE(&stream) ? &opened : nullptr}) {
        if (!image)
            continue;
        uint16_t pixels[8 * 8] = {};
        PixelBuffer target{reinterpret_cast<uint8_t*>(pixels), 16, 8, 8, PixelFormatRgb565};
        image->setTarget(&target);
        image->renderScaled(RECT{0, 0, 8, 8}, RECT{0, 0, image->buffer.width, image->buffer.height});
        image->renderTransparent(-1, -1, RECT{0, 0, image->buffer.width, image->buffer.height});
    }
    return 0;
}
