// The performance bar over the display device's line drawing.
#include "shell/PerformanceBar.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "assets/FixedHeap.h"
#include "render/DisplayDevice.h"
#include "shell/Engine.h"

namespace {

constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kDarkGreen = 0x004000;

// The buffer shared by every formatStatic call. vsnprintf truncates text longer than 511
// characters.
char staticText[512];

// A gauge's two value rows at y 15 and 16.
void bar(PDisplayDevice& device, int x0, int x1, uint32_t colour)
{
    device.drawLine(x0, 15, x1, 15, colour);
    device.drawLine(x0, 16, x1, 16, colour);
}

// Vertical end lines at each x from y 10 to 20, the rows from left to right.
void frame(PDisplayDevice& device, int left, int right, bool rightEnd)
{
    device.drawLine(left, 10, left, 20, kBlue);
    if (rightEnd)
        device.drawLine(right, 10, right, 20, kBlue);
    bar(device, left, right, kBlue);
}

// min(100, (100 / total) × part) truncated; 0 when there is no total.
int percentUsed(uint64_t total, uint64_t part)
{
    if (total == 0)
        return 0;
    // With total 200 and part 50 this gives 25. A part of 300 gives 150, which is capped at 100.
    const double used = 100.0 / double(total) * double(part);
    return used >= 100.0 ? 100 : std::max(0, int(used));
}

int kilobytes(uint64_t bytes)
{
    // Whole kilobytes rounded down, so 5000 bytes gives 4. The value is capped so it fits an int.
    return int(std::min<uint64_t>(bytes / 1024, INT32_MAX));
}

}

const char* formatStatic(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(staticText, sizeof staticText, fmt, args);
    va_end(args);
    return staticText;
}

void updatePerformanceBar(int percent, int soundCpu, int vmTime, uint64_t bytesRead, uint64_t bytesCached, int heapSize)
{
    CEngine* engine = getEngine();
    PDisplayDevice* device = engine ? engine->displayDevice() : nullptr;
    if (!device)
        return;
    const unsigned streamLeft = engine->lumpController.preloadBytesLeft();
    if (!device->fullScreen) {
        device->setTitle(formatStatic("Time left: %4d%%   Sound CPU: %3d%%   Vesko: %02dms   Cache: %4dK/%-4dK   "
                                      "Loaded: %-4dK   PreLoad: %-4d   (%03d,%03d) ",
            percent, soundCpu, vmTime, kilobytes(bytesCached), heapSize / 1024, kilobytes(bytesRead), int(streamLeft),
            engine->mouseX, engine->mouseY));
    }

    // The spare-time gauge spans x 40 to 240 and is centred on 140. A positive value grows right
    // in green, up to 100 px. From -1 to -19 it grows left in yellow. At -20 or below it grows
    // left in red, capped at 100 px, so -30 fills x 110 to 140 in red. A value of 0 takes the
    // yellow branch.
    device->drawLine(140, 10, 140, 20, kBlue);
    bar(*device, 40, 240, kBlue);
    if (percent > 0)
        bar(*device, 140, 140 + std::min(percent, 100), kGreen);
    else if (percent > -20)
        bar(*device, 140 + percent, 140, kYellow);
    else
        bar(*device, 140 + std::max(percent, -100), 140, kRed);

    // The sound bar starts one pixel right of the frame's left end. Below 10 it is green, below 20
    // yellow, and red from 20 up; 15 draws yellow from 266 to 281.
    frame(*device, 265, 365, true);
    if (soundCpu > 0)
        bar(*device, 266, 266 + std::min(soundCpu, 100), soundCpu < 10 ? kGreen : soundCpu < 20 ? kYellow : kRed);

    frame(*device, 390, 490, true);
    bar(*device, 390, 390 + std::min(vmTime, 100), kGreen);

    frame(*device, 515, 615, true);
    const CFixedHeap* heap = engine->lumpController.fixedHeap;
    // With a fixed heap, use is the arena minus its free bytes, so an arena of 1000 with 250 free
    // gives 75. Without one, bytesCached is measured against heapSize.
    const int used = heap ? percentUsed(heap->arenaSize(), uint64_t(heap->arenaSize()) - heap->totalFree())
                          : percentUsed(uint64_t(std::max(heapSize, 0)), bytesCached);
    bar(*device, 515, 515 + used, kGreen);

    // Two squares, 11 wide and 10 tall, at x 2 and x 14. Each is bright green when bytes were read
    // or preload bytes remain, and dark green otherwise.
    for (int row = 2; row <= 11; ++row) {
        device->drawLine(2, row, 12, row, bytesRead != 0 ? kGreen : kDarkGreen);
        device->drawLine(14, row, 24, row, streamLeft != 0 ? kGreen : kDarkGreen);
    }
}
