// CSpriteImage: what a sprite shows. An image selects animations and frames, shows and hides
// layers, reports triggers, link points and bounds, keeps palettes and per-layer render states,
// and draws its current frame into a pixel buffer. Sprites, the Sprite and Window natives and the
// tile map use images only through this interface; the CAN animation and the still image
// implement it. Indexes count from 0; a layer argument is a layer id unless the name ends in At.
#pragma once

#include <cstdint>

#include "pixels/PixelBuffer.h"
#include "pixels/Rect.h"
#include "pixels/SpriteRenderState.h"

class CLump;

// The drawable that shows an image: blended layers need it redrawn on every frame, and an image
// whose colours change without a call through the drawable (a palette of its asset written through
// another image) has it redrawn at the next frame.
class CSpriteImageOwner {
public:
    virtual void setAlwaysRedraw(bool on) = 0;
    virtual void redraw() = 0;

protected:
    ~CSpriteImageOwner() = default;
};

class CSpriteImage {
public:
    virtual ~CSpriteImage() = default;

    // Attaches a lump record and remembers the sprite that shows the image.
    virtual bool load(CLump* lump, CSpriteImageOwner* owner) = 0;
    // Detaches the lump and clears all state.
    virtual void release() = 0;
    virtual CLump* lump() = 0;

    virtual void setAnimation(uint32_t id) = 0; // 0 selects the first animation
    virtual uint32_t currentAnimation() = 0;
    virtual bool hasAnimation(uint32_t id) = 0;
    virtual uint32_t* animationIds() = 0; // from memAlloc, animationCount entries; the caller frees it
    virtual void setFrame(int index) = 0;

    // Triggers of a frame of the selected animation.
    virtual bool hasTrigger(int frameIndex, uint32_t triggerId) = 0;
    virtual bool hasTriggers(int frameIndex) = 0;
    virtual uint32_t* triggerIds(int frameIndex) = 0; // from memAlloc, or null when none
    virtual int triggerCount(int frameIndex) = 0;

    virtual void showLayerAt(int index) = 0;
    virtual void hideLayerAt(int index) = 0;
    virtual void showLayer(uint32_t id) = 0;
    virtual void hideLayer(uint32_t id) = 0;
    virtual bool hasLayer(uint32_t id) = 0;
    virtual bool isLayerHiddenAt(int index) = 0;
    virtual bool isLayerHidden(uint32_t id) = 0;
    virtual uint32_t* layerIds() = 0; // from memAlloc, layerCount entries

    virtual int linkPointCount() = 0;
    virtual uint32_t linkPointId(int i) = 0;
    // Link point i in a frame, in image coordinates; the selected frame stays selected.
    virtual void linkPointAt(int i, int frameIndex, int* x, int* y) = 0;

    virtual void setTarget(PixelBuffer* target, const RECT* clip) = 0;
    virtual PixelBuffer* target() = 0;
    virtual void clipRect(RECT* out) = 0;
    // Draws the current frame with the registration point at (x, y); out receives the rectangle
    // drawn.
    virtual void draw(int x, int y, RECT* out) = 0;

    // Bounds relative to the image origin; the selection is restored afterwards.
    virtual void frameBounds(RECT* out, uint32_t animationId, int frameIndex) = 0;
    virtual void currentFrameBounds(RECT* out, int frameIndex) = 0; // visible layers only
    virtual void layerBoundsAt(RECT* out, int layerIndex, uint32_t animationId, int frameIndex) = 0;
    virtual void layerBounds(RECT* out, uint32_t layerId, uint32_t animationId, int frameIndex) = 0;

    virtual bool is8Bit() = 0;
    virtual void setPaletteEntry(int index, uint8_t r, uint8_t g, uint8_t b, uint8_t flags) = 0;
    virtual void setPalette(const uint32_t* entries) = 0; // 256 × 0xXXRRGGBB
    virtual void resetPalette() = 0;
    virtual uint32_t getPaletteEntry(int index) = 0; // index taken modulo 256
    virtual uint32_t* palette() = 0;
    virtual uint32_t GetLayerPaletteEntry(uint32_t layerId, int index) = 0;
    virtual void SetLayerPaletteEntry(uint32_t layerId, int index, uint8_t r, uint8_t g, uint8_t b, uint8_t flags)
        = 0;

    // Hit tests on the current frame; (x, y) relative to the registration point.
    virtual bool isTransparentAt(uint32_t layerId, int x, int y) = 0;
    virtual uint32_t pixelAt(uint32_t layerId, int x, int y) = 0;

    virtual void setLayerFlipX(uint32_t layerId, bool on) = 0;
    virtual void setFlipX(bool on) = 0;
    virtual void setLayerFlipY(uint32_t layerId, bool on) = 0;
    virtual void setFlipY(bool on) = 0;
    virtual void setLayerRotation(uint32_t layerId, float angle, bool kind) = 0;
    virtual void setRotation(float angle, bool kind) = 0;
    virtual void setLayerScale(uint32_t layerId, float scale, bool kind) = 0;
    virtual void setScale(float scale, bool kind) = 0;
    virtual void setLayerBlend(uint32_t layerId, float alpha, BlendMode mode) = 0;
    virtual void setBlend(float alpha, BlendMode mode) = 0;
    virtual SpriteRenderState* layerRenderState(uint32_t layerId) = 0; // null when no layer has the id
    virtual SpriteRenderState* renderState() = 0; // the first layer's
    virtual void resetRenderState() = 0;

    int32_t layerCount = 0;
    int32_t frameCount = 0; // frames of the selected animation
    int32_t animationCount = 0;
    int32_t regX = 0; // registration point of the selected animation
    int32_t regY = 0;
    int32_t savedRegX = 0; // the registration point as loaded
    int32_t savedRegY = 0;
    RECT extent; // the selected animation relative to its own registration point (savedRegX, savedRegY)
    int32_t refCount = 0; // sprites showing this image
    CSpriteImageOwner* owner = nullptr;
};
