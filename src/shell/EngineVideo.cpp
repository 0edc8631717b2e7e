// CEngine::resizeVideo: the display's size and the three screen layers built on it. A resize that
// fails keeps the old display, and the layers are built at the size the display really has; a
// second call rebuilds the same layers without adding them twice and reuses the background cache.
#include <algorithm>

#include "foundation/Logger.h"
#include "render/DisplayDevice.h"
#include "shell/Engine.h"

namespace {

constexpr int32_t kForegroundDepth = 0x10000000;

void addOnce(CMatteLayer& parent, CMatteLayer& child)
{
    if (std::find(parent.children.begin(), parent.children.end(), &child) == parent.children.end())
        parent.add(&child);
}

}

void CEngine::resizeVideo(int32_t width, int32_t height)
{
    PDisplayDevice* device = displayDevice();
    if (!device)
        return;
    if ((device->width != width || device->height != height) && !device->resize(width, height))
        getLogger()->errorCode(ENGINEERR_RESIZE_VIDEO, "Unable to resize video device");
    PDisplayBuffer* screen = device->displayBuffer();
    if (!screen)
        return;

    primaryLayer.setBuffer(screen);
    primaryLayer.name = "Primary Matte Layer";
    if (config.getBool("debug", "ShowBlitRegions", false))
        primaryLayer.showBlitRegions = 1;

    if (backgroundBuffer.create(screen, device->width, device->height, PixelFormat(device->pixelFormat)))
        backgroundLayer.setBuffer(&backgroundBuffer);
    else
        backgroundLayer.setBuffer(nullptr);
    backgroundLayer.setDepth(0);
    backgroundLayer.name = "Background Matte Layer";

    foregroundLayer.setSize(device->width, device->height);
    foregroundLayer.setDepth(kForegroundDepth);
    foregroundLayer.name = "Foreground Matte Layer";

    addOnce(primaryLayer, backgroundLayer);
    addOnce(primaryLayer, foregroundLayer);

    primaryLayer.invalidate();
    primaryLayer.dirtyRects.addRect(primaryLayer.bounds.left, primaryLayer.bounds.top, primaryLayer.bounds.right,
        primaryLayer.bounds.bottom);
}
