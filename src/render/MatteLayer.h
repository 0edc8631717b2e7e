// Drawables and matte layers: a layer holds depth-ordered children and draws the dirty ones into
// its target; the root layer presents its dirty rectangles to the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "render/DirtyRectList.h"

class PDisplayBuffer;

class CDrawable {
public:
    virtual ~CDrawable() = default;
    // Marks the drawable and its visible ancestors dirty.
    void invalidate();
    void setDepth(int32_t newDepth) { depth = newDepth; }

    CDrawable* parent = nullptr;
    bool visible = true;
    bool dirty = false;
    bool alwaysRedraw = false;
    int32_t depth = 0;
    uint32_t uniqueId = 0;
};

class CMatteLayer : public CDrawable {
public:
    CMatteLayer();
    ~CMatteLayer() override = default;
    CMatteLayer(const CMatteLayer&) = delete;
    CMatteLayer& operator=(const CMatteLayer&) = delete;

    // The layer draws into its own buffer, with bounds (0, 0, width, height) of the buffer.
    void setBuffer(PDisplayBuffer* target);
    // The size of a layer without a buffer of its own.
    void setSize(int32_t width, int32_t height);
    // Inserts the child after every child of equal or lower depth.
    void add(CDrawable* child);
    // Drops the buffer and empties the child and dirty lists.
    void reset();
    virtual void addDirtyArea(PDisplayBuffer* target);
    // Presents the dirty rectangles to target, or to the layer's own buffer when target is null (the
    // root layer's is the display's back buffer), and empties the list.
    virtual void render(PDisplayBuffer* target);

    const char* name = "";
    uint32_t showBlitRegions = 0;
    RECT bounds;
    CDirtyRectList dirtyRects;
    PDisplayBuffer* buffer = nullptr;
    std::vector<CDrawable*> children;
};
