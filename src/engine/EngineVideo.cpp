// The engine's display device, which it owns, and CEngineState::resizeVideo: the display's size and the
// three screen layers built on it, and the per-frame render of those layers. A resize that fails
// keeps the old display, and the layers are built at the size the display really has. Rebuilding
// drops the layers' children: a sprite that was on screen is forgotten by its layer (its parent
// cleared), never left pointing at a layer that no longer lists it, and no layer keeps a buffer
// the resize replaced or the closed display freed. The sprites of the engine's sprite list then
// join the new layers again: those that were in the Background Matte Layer (a tile map's background
// tiles) that layer, the others (those the Sprite natives showed among them) the Foreground Matte
// Layer.
#include <vector>

#include "engine/EngineState.h"
#include "foundation/Logger.h"
#include "render/DisplayDevice.h"
#include "render/Sprite.h"

namespace {

constexpr int32_t kForegroundDepth = 0x10000000;

void forgetChildren(CMatteLayer& layer)
{
    for (CDrawable* child : layer.children)
        if (child->parent == &layer)
            child->parent = nullptr;
}

}

void CEngineState::setDisplayDevice(std::unique_ptr<PDisplayDevice> device)
{
    closeDisplayDevice();
    m_displayDevice = std::move(device);
}

void CEngineState::closeDisplayDevice()
{
    if (!m_displayDevice)
        return;
    releaseLayers(); // they borrow its back buffer
    m_displayDevice->close();
    m_displayDevice.reset();
}

void CEngineState::resizeVideo(int32_t width, int32_t height)
{
    PDisplayDevice* device = displayDevice();
    if (!device)
        return;
    if ((device->width != width || device->height != height) && !device->resize(width, height))
        getLogger()->errorCode(ENGINEERR_RESIZE_VIDEO, "Unable to resize video device");
    PDisplayBuffer* screen = device->displayBuffer();
    if (!screen)
        return;

    std::vector<CDrawable*> inBackground;
    for (CSprite* sprite : spriteList)
        if (sprite->parent == &backgroundLayer)
            inBackground.push_back(sprite);
    forgetChildren(backgroundLayer);
    forgetChildren(foregroundLayer);
    primaryLayer.setBuffer(screen);
    primaryLayer.name = "Primary Matte Layer";
    if (config.getBool("debug", "ShowBlitRegions", false))
        primaryLayer.presentFlags = 1;

    if (backgroundBuffer.create(screen, device->width, device->height, PixelFormat(device->pixelFormat)))
        backgroundLayer.setBuffer(&backgroundBuffer);
    else
        backgroundLayer.setSize(device->width, device->height);
    backgroundLayer.setDepth(0);
    backgroundLayer.name = "Background Matte Layer";

    foregroundLayer.setSize(device->width, device->height);
    foregroundLayer.setDepth(kForegroundDepth);
    foregroundLayer.name = "Foreground Matte Layer";

    primaryLayer.add(&backgroundLayer);
    primaryLayer.add(&foregroundLayer);
    // The sprites on screen stay there, each in its layer.
    backgroundLayer.addAll(inBackground);
    for (CSprite* sprite : spriteList)
        if (!sprite->parent)
            foregroundLayer.add(sprite);

    redrawWholeScreen();
}

void CEngineState::followDisplayBuffer()
{
    PDisplayDevice* device = displayDevice();
    PDisplayBuffer* screen = device ? device->displayBuffer() : nullptr;
    if (!screen || primaryLayer.buffer == screen)
        return;
    // Taking a buffer empties a layer: its children are put back in their order.
    std::vector<CDrawable*> children;
    for (CDrawable* child : primaryLayer.children)
        children.push_back(child);
    primaryLayer.setBuffer(screen);
    for (CDrawable* child : children)
        primaryLayer.add(child);
    if (!backgroundBuffer.setDestination(screen))
        backgroundBuffer.setDestination(nullptr);
    redrawWholeScreen();
}

void CEngineState::releaseLayers()
{
    forgetChildren(backgroundLayer);
    forgetChildren(foregroundLayer);
    foregroundLayer.reset();
    backgroundLayer.reset();
    backgroundBuffer.release();
    primaryLayer.reset();
    primaryLayer.vblankDevice = nullptr;
}

void CEngineState::redrawWholeScreen()
{
    primaryLayer.invalidate();
    primaryLayer.target.addRect(primaryLayer.bounds);
}

void CEngineState::renderLayers()
{
    primaryLayer.addDirtyArea(nullptr);
    primaryLayer.render(nullptr);
    primaryLayer.dirty = false;
}
