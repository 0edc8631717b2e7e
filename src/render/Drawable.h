// CDrawable: something on screen in the tree of matte layers: a layer or a sprite. It knows where
// it was drawn last and the area it covers, its depth among its siblings (higher is drawn later, on
// top) and whether it needs redrawing; the layer holding it is its parent.
#pragma once

#include <cstdint>

#include "pixels/Rect.h"

class CDirtyRectList;
class CMatteLayer;

class CDrawable {
public:
    CDrawable() = default;
    // A drawable destroyed while its layer still lists it leaves the layer (its area is queued).
    virtual ~CDrawable();
    CDrawable(const CDrawable&) = delete;
    CDrawable& operator=(const CDrawable&) = delete;

    // Draws into target's buffer within target's clip and adds the rectangle drawn to target.
    virtual void render(CDirtyRectList* target) = 0;
    // Redraws a clean drawable where it lies under target's rectangles, each pixel once, and adds
    // nothing: what lies beneath was repainted there, the rest of it is still on screen. By
    // default the drawable is rendered whole, which adds its area for the drawables above it.
    virtual void renderWithin(CDirtyRectList* target) { render(target); }
    // Hiding queues the area last drawn; showing queues the drawable to be drawn again.
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual void setPosition(int32_t x, int32_t y) = 0;
    // Adds to target the areas that must be repainted this frame before anything is drawn.
    virtual void addDirtyArea(CDirtyRectList* target) = 0;

    // Marks this drawable dirty and its ancestors up to the first one already dirty. An invisible
    // drawable stops the walk unmarked, and the root (no parent) is never marked.
    void invalidate();
    // A new depth re-sorts the parent's children at its next render.
    void setDepth(int32_t newDepth);

    bool visible = true;
    int32_t x = 0;
    int32_t y = 0;
    int32_t depth = 0;
    bool dirty = false;
    bool alwaysRedraw = false; // adds its last drawn area every frame (set while a sprite blends)
    RECT lastDrawn;            // the pixels drawn last time
    RECT bounds;               // the area covered; a layer's is {0, 0, width, height}
    CMatteLayer* parent = nullptr;
    const char* name = nullptr; // the layers' fixed names; null for sprites
};
