// CStillImage: the sprite image of one picture (a CImage): one animation of one frame with one
// layer, one link point (id 1 at the origin), and a single render state. It draws the picture with
// its key colour transparent, mirrored by the flip bits or blended; rotation and scale are recorded
// but drawn as if absent. A picture held in compressed form has no pixels: it draws nothing and
// its bounds are {0, 0, 0, 0}.
#pragma once

#include <array>
#include <cstdint>

#include "pixels/SpriteImage.h"

class CImage;

class CStillImage final : public CSpriteImage {
public:
    CStillImage() = default;
    ~CStillImage() override;
    CStillImage(const CStillImage&) = delete;
    CStillImage& operator=(const CStillImage&) = delete;

    // An IMAGE lump is attached, a JPG lump decoded (dithered); any other kind, or data that do not
    // open, gives false and leaves the image empty.
    bool load(CLump* lump, CSpriteImageOwner* owner) override;
    // Shows an existing image (a script's bitmap), holding one count of its reference count.
    void attachImage(CImage* image, CSpriteImageOwner* owner);
    // Gives back the image's count (deleting it at 0) and clears every field.
    void release() override;
    CLump* lump() override;
    CImage* image() const { return m_image; }

    void setAnimation(uint32_t) override { }
    uint32_t currentAnimation() override { return 0; }
    bool hasAnimation(uint32_t) override { return false; }
    uint32_t* animationIds() override { return nullptr; }
    void setFrame(int) override { }

    bool hasTrigger(int, uint32_t) override { return false; }
    bool hasTriggers(int) override { return false; }
    uint32_t* triggerIds(int) override { return nullptr; }
    int triggerCount(int) override { return 0; }

    void showLayerAt(int) override { }
    void hideLayerAt(int) override { }
    void showLayer(uint32_t) override { }
    void hideLayer(uint32_t) override { }
    bool hasLayer(uint32_t) override { return false; }
    bool isLayerHiddenAt(int) override { return false; }
    bool isLayerHidden(uint32_t) override { return false; }
    uint32_t* layerIds() override { return nullptr; }

    // One link point, id 1, at the picture's origin in its one frame.
    int linkPointCount() override { return 1; }
    uint32_t linkPointId(int) override { return 1; }
    void linkPointAt(int i, int frameIndex, int* x, int* y) override;

    // An empty clip (no width or no height) draws nothing; a null clip draws anywhere in the target.
    void setTarget(PixelBuffer* target, const RECT* clip) override;
    PixelBuffer* target() override;
    void clipRect(RECT* out) override;
    // Blended when the blend bit is set (nothing onto an 8-bit target), else with the key colour
    // transparent and mirrored by the flip bits. out is the picture's rectangle at its place, drawn
    // or not.
    void draw(int x, int y, RECT* out) override;

    void frameBounds(RECT* out, uint32_t animationId, int frameIndex) override;
    void currentFrameBounds(RECT* out, int frameIndex) override;
    void layerBoundsAt(RECT* out, int layerIndex, uint32_t animationId, int frameIndex) override;
    void layerBounds(RECT* out, uint32_t layerId, uint32_t animationId, int frameIndex) override;

    bool is8Bit() override;
    void setPaletteEntry(int index, uint8_t r, uint8_t g, uint8_t b, uint8_t flags) override;
    void setPalette(const uint32_t* entries) override;
    void resetPalette() override { }
    uint32_t getPaletteEntry(int index) override;
    // The picture's palette as 256 entries 0xXXRRGGBB, read when asked; null without a palette.
    uint32_t* palette() override;
    uint32_t GetLayerPaletteEntry(uint32_t layerId, int index) override;
    void SetLayerPaletteEntry(uint32_t layerId, int index, uint8_t r, uint8_t g, uint8_t b, uint8_t flags) override;

    bool isTransparentAt(uint32_t, int, int) override { return false; }
    // The stored value of picture pixel (x, y) for 8-bit, 16-bit 5-5-5 and 5-6-5 and 32-bit
    // pictures; 0 for other formats and for points outside the picture.
    uint32_t pixelAt(uint32_t layerId, int x, int y) override;

    void setLayerFlipX(uint32_t layerId, bool on) override;
    void setFlipX(bool on) override;
    void setLayerFlipY(uint32_t layerId, bool on) override;
    void setFlipY(bool on) override;
    void setLayerRotation(uint32_t layerId, float angle, bool kind) override;
    void setRotation(float angle, bool kind) override;
    void setLayerScale(uint32_t layerId, float scale, bool kind) override;
    void setScale(float scale, bool kind) override;
    void setLayerBlend(uint32_t layerId, float alpha, BlendMode mode) override;
    void setBlend(float alpha, BlendMode mode) override;
    SpriteRenderState* layerRenderState(uint32_t layerId) override;
    SpriteRenderState* renderState() override;
    void resetRenderState() override;

private:
    void hold(CImage* image, CSpriteImageOwner* newOwner);
    // The picture's area {0, 0, width, height}; empty without pixels.
    RECT pictureRect() const;

    CImage* m_image = nullptr;
    SpriteRenderState m_state;
    bool m_clipEmpty = false; // the last clip given had no area
    std::array<uint32_t, 256> m_palette {};
};
