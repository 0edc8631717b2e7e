// Fuzz target: an FLC file decoded frame by frame into the reader's buffer, an 8-bit target and a
// 16-bit target placed partly outside.
#include "support/QuietLogger.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/formats/FlcReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    CFlcReader reader;
    if (!reader.open(data, uint32_t(size)))
        return 0;
    std::vector<uint8_t> pixels(40 * 30 * 2);
    PixelBuffer eight { pixels.data(), 40, 40, 30, 0x80 }, sixteen { pixels.data(), 80, 40, 30, 0x8000 };
    for (int frame = 0; frame < 64 && reader.nextFrame(); ++frame) {
        if (frame % 3 == 0)
            reader.decodeFrame(nullptr, 0, 0);
        else
            reader.decodeFrame(frame % 3 == 1 ? &eight : &sixteen, frame - 20, 10 - frame);
    }
    return 0;
}
