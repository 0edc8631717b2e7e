// SpriteRenderState: how one layer of a sprite image is drawn. All zero means a plain draw. The
// cel decoders and image renders apply flip X, flip Y and blend; rotation and scale are recorded
// and reported, and a CAN layer carrying one of their bits is not drawn.
#pragma once

#include <cstdint>

#include "pixels/blit/BlendOperators.h"

inline constexpr uint32_t RenderFlipX = 0x01;
inline constexpr uint32_t RenderFlipY = 0x02;
inline constexpr uint32_t RenderRotation0 = 0x04; // rotation of kind 0
inline constexpr uint32_t RenderScale0 = 0x08; // scale of kind 0
inline constexpr uint32_t RenderRotation1 = 0x10; // rotation of kind 1
inline constexpr uint32_t RenderScale1 = 0x20; // scale of kind 1
inline constexpr uint32_t RenderBlend = 0x40;

struct SpriteRenderState {
    uint32_t flags = 0;
    float scale = 0.0f;
    float angle = 0.0f;
    float blendAlpha = 0.0f;
    BlendMode blendMode = 0;
};
