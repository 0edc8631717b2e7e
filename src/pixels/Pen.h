// CPen: paints square dots of a settable size, spans and flood fills in one raw pixel value into
// a pixel buffer. Every access is clipped to the buffer.
#pragma once

#include <cstdint>

#include "pixels/PixelBuffer.h"

class CPen {
public:
    // False for a null target; otherwise paints into it from now on.
    bool attach(PixelBuffer* newTarget);
    // The size × size square whose top-left pixel is (x - size / 2, y - size / 2), when (x, y) is
    // inside the target and size is at least 1.
    void dot(int x, int y);
    // Pixels x0 to x1 - 1 of row y, cut to the target.
    void hspan(int y, int x0, int x1);
    // The raw value at (x, y); 0 outside the target and for 3-byte targets.
    uint32_t getPixel(int x, int y) const;
    // Fills the 4-connected area of pixels equal to oldValue that holds (x, y) with dots; every
    // position is examined at most once. A one-pixel pen fills whole runs of a row at a time.
    void floodFill(int x, int y, uint32_t oldValue);

    int32_t size = 1;
    uint32_t colour = 0;            // raw pixel value in the target's format
    PixelBuffer* target = nullptr;  // not owned
    uint32_t bytesPerPixel = 0;

private:
    bool inside(int64_t x, int64_t y) const
    {
        return x >= 0 && y >= 0 && x < target->width && y < target->height;
    }
    uint8_t* address(int x, int y) const
    {
        return target->pixels + int64_t(y) * target->pitch + int64_t(x) * bytesPerPixel;
    }
    // Fills count pixels from (x, y) with the colour.
    void fillRun(int x, int y, int count);
};
