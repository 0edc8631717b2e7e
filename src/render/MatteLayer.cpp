// Drawables and matte layers. The root layer presents to the buffer the engine gives it, the
// display device's back buffer.
#include "render/MatteLayer.h"

#include "render/DisplayDevice.h"
#include "shell/EngineServices.h"

void CDrawable::invalidate()
{
    for (CDrawable* drawable = this; drawable && drawable->visible; drawable = drawable->parent)
        drawable->dirty = true;
}

CMatteLayer::CMatteLayer()
{
    uniqueId = nextUniqueId();
}

void CMatteLayer::setBuffer(PDisplayBuffer* target)
{
    buffer = target;
    const PixelBuffer* pixels = target ? target->pixelBuffer() : nullptr;
    setSize(pixels ? pixels->width : 0, pixels ? pixels->height : 0);
}

void CMatteLayer::setSize(int32_t width, int32_t height)
{
    bounds = RECT { 0, 0, width, height };
    dirtyRects.bounds = bounds;
}

void CMatteLayer::add(CDrawable* child)
{
    auto position = children.begin();
    while (position != children.end() && (*position)->depth <= child->depth)
        ++position;
    children.insert(position, child);
    child->parent = this;
}

void CMatteLayer::reset()
{
    buffer = nullptr;
    children.clear();
    dirtyRects.clear();
}

void CMatteLayer::addDirtyArea(PDisplayBuffer*)
{
    if (!getRenderPathFlag() && bounds.right > bounds.left && bounds.bottom > bounds.top)
        dirtyRects.rects.assign(1, bounds);
}

void CMatteLayer::render(PDisplayBuffer* target)
{
    PDisplayBuffer* screen = target ? target : buffer;
    if (screen) {
        for (const RECT& rect : dirtyRects.rects)
            screen->present(rect.left, rect.top, rect, 0);
    }
    dirtyRects.clear();
}
