// CCanAnimation: the sprite image of a CAN lump. It reads the lump in place (kept locked while
// attached): animations of frames, one RLE cel per layer and frame, link points, triggers, shared
// and per-layer palettes, per-layer render states, hit tests, and drawing of the current frame
// through the cel decoders. A palette entry written into the lump reaches every animation attached
// to the lump, each of which has its owner redraw it. Offsets and counts from the lump are checked before they are used: a
// damaged header refuses the lump, a damaged animation record is never selected, a damaged cel
// is not drawn. The byte layout is in CanFormat.h.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <set>
#include <vector>

#include "pixels/SpriteImage.h"

class CCanAnimation final : public CSpriteImage {
public:
    CCanAnimation() = default;
    ~CCanAnimation() override;
    CCanAnimation(const CCanAnimation&) = delete;
    CCanAnimation& operator=(const CCanAnimation&) = delete;

    // release, then the hidden layer ids are forgotten too.
    void destroy();

    bool load(CLump* lump, CSpriteImageOwner* owner) override;
    void release() override;
    CLump* lump() override;

    void setAnimation(uint32_t id) override;
    uint32_t currentAnimation() override;
    bool hasAnimation(uint32_t id) override;
    uint32_t* animationIds() override;
    void setFrame(int index) override;

    bool hasTrigger(int frameIndex, uint32_t triggerId) override;
    bool hasTriggers(int frameIndex) override;
    uint32_t* triggerIds(int frameIndex) override;
    int triggerCount(int frameIndex) override;

    void showLayerAt(int index) override;
    void hideLayerAt(int index) override;
    void showLayer(uint32_t id) override;
    void hideLayer(uint32_t id) override;
    bool hasLayer(uint32_t id) override;
    bool isLayerHiddenAt(int index) override;
    bool isLayerHidden(uint32_t id) override;
    uint32_t* layerIds() override;

    int linkPointCount() override;
    uint32_t linkPointId(int i) override;
    void linkPointAt(int i, int frameIndex, int* x, int* y) override;

    void setTarget(PixelBuffer* target, const RECT* clip) override;
    PixelBuffer* target() override;
    void clipRect(RECT* out) override;
    void draw(int x, int y, RECT* out) override;

    void frameBounds(RECT* out, uint32_t animationId, int frameIndex) override;
    void currentFrameBounds(RECT* out, int frameIndex) override;
    void layerBoundsAt(RECT* out, int layerIndex, uint32_t animationId, int frameIndex) override;
    void layerBounds(RECT* out, uint32_t layerId, uint32_t animationId, int frameIndex) override;

    bool is8Bit() override;
    void setPaletteEntry(int index, uint8_t r, uint8_t g, uint8_t b, uint8_t flags) override;
    void setPalette(const uint32_t* entries) override;
    void resetPalette() override;
    uint32_t getPaletteEntry(int index) override;
    uint32_t* palette() override;
    uint32_t GetLayerPaletteEntry(uint32_t layerId, int index) override;
    void SetLayerPaletteEntry(uint32_t layerId, int index, uint8_t r, uint8_t g, uint8_t b, uint8_t flags) override;

    bool isTransparentAt(uint32_t layerId, int x, int y) override;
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

    // Per-layer forms of the render-state setters; an index outside the layers means layer 0.
    void setFlipXAt(int index, bool on);
    void setFlipYAt(int index, bool on);
    void setRotationAt(int index, float angle, bool kind);
    void setScaleAt(int index, float scale, bool kind);
    void setBlendAt(int index, float alpha, BlendMode mode);

    uint32_t key() const { return m_key; }
    // For a version-6 lump, the offset of the embedded script class inside the lump data when it
    // lies wholly inside the lump; 0 otherwise.
    uint32_t classCodeOffset() const { return m_classCodeOffset; }

private:
    using Palette = std::array<uint32_t, 256>;

    // Where one layer's cel lies in a frame, in animation coordinates.
    struct LayerCel {
        uint64_t celOffset = 0;
        int64_t left = 0, top = 0, right = 0, bottom = 0;
    };

    // Unlocks the lump attached and leaves its list of animations; nothing when none is.
    void letGoOfLump();
    const uint8_t* data() const;
    uint32_t word(uint64_t offset) const;
    bool recordIsUsable(uint32_t recordOffset) const;
    // A frame index of the selected animation held to its frames, and the offset of that frame's
    // record.
    int frameIndexOf(int index) const;
    uint32_t frameRecord(int index) const;
    uint32_t layerPaletteIndex(int layer) const;
    uint32_t layerId(int layer) const;
    int firstLayerWithId(uint32_t id) const;
    bool celUsable(uint32_t celIndex);
    bool layerCel(int layer, LayerCel* out);
    void convertPalettes();
    void convertEntry(uint32_t paletteIndex, int entry);
    // The lump's palette at paletteOffset has a new entry: every palette of this animation read
    // from there takes it (palette 0's copy too), and the owner redraws.
    void lumpPaletteEntryChanged(uint32_t paletteOffset, int entry);
    void uniteLayers(RECT* out, bool visibleOnly);
    void unite(RECT* out, const LayerCel& cel);
    void drawLayer(int layer, const LayerCel& cel, int64_t left, int64_t top);
    static constexpr int hitOutside = -1;
    int hitTest(uint32_t layerId, int x, int y, uint32_t* value, uint32_t* key);
    // Selects an animation and frame for a bounds query and restores the selection afterwards.
    class SelectionGuard;

    CLump* m_lump = nullptr;
    std::list<CCanAnimation*>::iterator m_attachedAt; // in the list of the lump's animations, while attached
    uint32_t m_key = 0;
    uint32_t m_classCodeOffset = 0;
    uint32_t m_animationTable = 0; // offset of the N {id, offset} entries
    uint32_t m_paletteCount = 0;
    uint32_t m_paletteTable = 0;
    uint32_t m_celCount = 0;
    uint32_t m_celTable = 0;
    std::vector<uint8_t> m_celState; // per cel: unchecked, usable or damaged
    std::vector<uint32_t> m_sharedPalette; // 256 entries while attached
    std::vector<Palette> m_convertedPalettes;

    PixelBuffer* m_target = nullptr;
    PixelFormat m_targetFormat = PixelFormatUnknown; // of the last target, kept by value
    RECT m_clip;

    uint32_t m_record = 0; // offset of the selected animation record; 0 when none
    uint32_t m_linkCount = 0;
    uint32_t m_linkIds = 0;
    uint32_t m_defaultPalette = 0;
    uint32_t m_layerIds = 0;
    uint32_t m_layerPalettes = 0;
    uint32_t m_frames = 0;
    uint32_t m_frame = 0; // offset of the selected frame record
    std::vector<uint8_t> m_visible;
    std::vector<std::vector<uint32_t>> m_triggers; // per frame
    std::vector<SpriteRenderState> m_renderStates;
    std::set<uint32_t> m_hiddenIds;
    uint32_t m_currentAnimation = 0;
    int m_currentFrame = 0;
};
