// The sprite image of one picture.
#include "render/StillImage.h"

#include <cstring>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "render/DisplayDevice.h"

namespace {

bool hasPalette(const CImage& image)
{
    // A palette counts only for an 8-bit indexed picture that has palette entries.
    return image.buffer.format == PixelFormatIndexed8 && image.palette && image.palette->entries;
}

}

CStillImage::~CStillImage()
{
    release();
}

bool CStillImage::load(CLump* lump, CSpriteImageOwner* newOwner)
{
    // Any picture held before is given up first, even when the lump then fails to open.
    release();
    if (!lump)
        return false;
    CImage* image = new CImage;
    bool opened = false;
    // Only image and JPEG lump kinds open; every other kind fails.
    switch (mapLumpKind(int(lump->kind), false)) {
    case LUMP_IMAGE:
        opened = image->attach(lump);
        break;
    case LUMP_JPG:
        opened = image->fromJpeg(lump, true);
        break;
    default:
        break;
    }
    if (!opened) {
        // The picture was never counted, so it is deleted directly.
        delete image;
        return false;
    }
    hold(image, newOwner);
    return true;
}

void CStillImage::attachImage(CImage* image, CSpriteImageOwner* newOwner)
{
    // The new picture is counted first, so that releasing the old one cannot free it when both
    // are the same.
    if (image)
        ++image->refCount;
    release();
    if (!image)
        return;
    hold(image, newOwner);
    // Taking the same picture again with count 1 goes to 2, then back to 1 on release, to 2 in
    // hold and back to 1 here. The count ends where it began.
    --image->refCount;
}

void CStillImage::hold(CImage* image, CSpriteImageOwner* newOwner)
{
    m_image = image;
    ++image->refCount;
    // A picture is one layer, one frame and one animation, with its registration point at (0, 0).
    layerCount = frameCount = animationCount = 1;
    regX = regY = savedRegX = savedRegY = 0;
    extent = pictureRect();
    owner = newOwner;
}

void CStillImage::release()
{
    // The picture is deleted only when the last count goes.
    if (m_image && --m_image->refCount == 0)
        delete m_image;
    m_image = nullptr;
    layerCount = frameCount = animationCount = 0;
    regX = regY = savedRegX = savedRegY = 0;
    extent = RECT {};
    owner = nullptr;
    // Flips, rotation, scale and blend are reset too.
    m_state = SpriteRenderState {};
    m_clipEmpty = false;
}

CLump* CStillImage::lump()
{
    return m_image ? m_image->lump : nullptr;
}

RECT CStillImage::pictureRect() const
{
    if (!m_image || !m_image->pixels)
        return RECT {};
    return RECT { 0, 0, m_image->buffer.width, m_image->buffer.height };
}

// A picture has no link points of its own, so every point asked for is (0, 0).
void CStillImage::linkPointAt(int, int, int* x, int* y)
{
    *x = 0;
    *y = 0;
}

void CStillImage::setTarget(PixelBuffer* target, const RECT* clip)
{
    if (!m_image)
        return;
    m_image->setTarget(target);
    // A clip without width or height stops all drawing. A null clip means no clip.
    m_clipEmpty = clip && (clip->left >= clip->right || clip->top >= clip->bottom);
    m_image->clip = clip && !m_clipEmpty ? *clip : RECT {};
}

PixelBuffer* CStillImage::target()
{
    return m_image ? m_image->target : nullptr;
}

void CStillImage::clipRect(RECT* out)
{
    *out = m_image ? m_image->clip : RECT {};
}

void CStillImage::draw(int x, int y, RECT* out)
{
    if (!m_image)
        return;
    const RECT picture = pictureRect();
    // The registration point lands on (x, y): for x 100 and regX 8, the left edge is 92. out
    // receives this rectangle even when nothing is drawn.
    const int32_t ox = screenCoordinate(int64_t(x) - regX);
    const int32_t oy = screenCoordinate(int64_t(y) - regY);
    if (out)
        *out = m_image->pixels ? RECT { ox, oy, ox + picture.right, oy + picture.bottom } : RECT {};
    if (!m_image->pixels || m_clipEmpty || !m_image->target)
        return;
    if (m_state.flags & RenderBlend) {
        // On an 8-bit target a blended picture is not drawn at all.
        if (m_image->target->format != PixelFormatIndexed8)
            m_image->renderBlended(ox, oy, picture, m_state.blendAlpha, m_state.blendMode);
        return;
    }
    // The picture may be a script's bitmap with switches of its own: they are put back afterwards.
    const uint8_t flipX = m_image->flipX;
    const uint8_t flipY = m_image->flipY;
    // The render state's flips replace the picture's own switches for this one draw.
    m_image->flipX = (m_state.flags & RenderFlipX) ? 1 : 0;
    m_image->flipY = (m_state.flags & RenderFlipY) ? 1 : 0;
    m_image->renderTransparent(ox, oy, picture);
    m_image->flipX = flipX;
    m_image->flipY = flipY;
}

void CStillImage::frameBounds(RECT* out, uint32_t, int)
{
    *out = pictureRect();
}

void CStillImage::currentFrameBounds(RECT* out, int)
{
    *out = pictureRect();
}

void CStillImage::layerBoundsAt(RECT* out, int, uint32_t, int)
{
    *out = pictureRect();
}

void CStillImage::layerBounds(RECT* out, uint32_t, uint32_t, int)
{
    *out = pictureRect();
}

bool CStillImage::is8Bit()
{
    return m_image && m_image->buffer.format == PixelFormatIndexed8;
}

void CStillImage::setPaletteEntry(int index, uint8_t r, uint8_t g, uint8_t b, uint8_t flags)
{
    if (m_image)
        m_image->setPaletteEntry(index, r, g, b, flags);
}

void CStillImage::setPalette(const uint32_t* entries)
{
    if (m_image && entries)
        m_image->setPalette(entries);
}

uint32_t CStillImage::getPaletteEntry(int index)
{
    if (!m_image || !hasPalette(*m_image))
        return 0;
    // The index is masked to 0..255, and entries are 4 bytes each. Bytes 1, 2, 3, 4 pack to
    // 0x01020304, the first byte highest.
    const uint8_t* entry = m_image->palette->entries + (index & 255) * 4;
    return uint32_t(entry[0]) << 24 | uint32_t(entry[1]) << 16 | uint32_t(entry[2]) << 8 | entry[3];
}

uint32_t* CStillImage::palette()
{
    if (!m_image || !hasPalette(*m_image))
        return nullptr;
    // The palette is copied into m_palette on every call, so writes through the returned pointer
    // do not reach the picture.
    for (int i = 0; i < 256; ++i)
        m_palette[size_t(i)] = getPaletteEntry(i);
    return m_palette.data();
}

uint32_t CStillImage::GetLayerPaletteEntry(uint32_t, int index)
{
    // The layer argument is ignored; the picture has one palette.
    return getPaletteEntry(index);
}

void CStillImage::SetLayerPaletteEntry(uint32_t, int index, uint8_t r, uint8_t g, uint8_t b, uint8_t flags)
{
    setPaletteEntry(index, r, g, b, flags);
}

uint32_t CStillImage::pixelAt(uint32_t, int x, int y)
{
    if (!m_image || !m_image->pixels)
        return 0;
    const PixelBuffer& picture = m_image->buffer;
    // Pixels outside the picture read as 0.
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
        return 0;
    // pitch is the row length in bytes.
    const uint8_t* row = m_image->pixels + int64_t(y) * picture.pitch;
    switch (picture.format) {
    case PixelFormatIndexed8:
        return row[x];
    case PixelFormatRgb555:
    case PixelFormatRgb565: {
        uint16_t value;
        // memcpy reads the raw value without needing an aligned address.
        std::memcpy(&value, row + int64_t(x) * 2, 2);
        return value;
    }
    case PixelFormatRgb32: {
        uint32_t value;
        std::memcpy(&value, row + int64_t(x) * 4, 4);
        return value;
    }
    default:
        return 0;
    }
}

void CStillImage::setLayerFlipX(uint32_t, bool on)
{
    setFlipX(on);
}

void CStillImage::setFlipX(bool on)
{
    m_state.flags = on ? m_state.flags | RenderFlipX : m_state.flags & ~RenderFlipX;
}

void CStillImage::setLayerFlipY(uint32_t, bool on)
{
    setFlipY(on);
}

void CStillImage::setFlipY(bool on)
{
    m_state.flags = on ? m_state.flags | RenderFlipY : m_state.flags & ~RenderFlipY;
}

void CStillImage::setLayerRotation(uint32_t, float angle, bool kind)
{
    setRotation(angle, kind);
}

void CStillImage::setRotation(float angle, bool kind)
{
    // Both rotation bits are cleared first, so an angle of 0 leaves neither set.
    m_state.flags &= ~(RenderRotation0 | RenderRotation1);
    if (angle == 0.0f) {
        m_state.angle = 0.0f;
        return;
    }
    m_state.angle = angle;
    m_state.flags |= kind ? RenderRotation1 : RenderRotation0;
}

void CStillImage::setLayerScale(uint32_t, float scale, bool kind)
{
    setScale(scale, kind);
}

void CStillImage::setScale(float scale, bool kind)
{
    m_state.flags &= ~(RenderScale0 | RenderScale1);
    // A scale of 1 means no scaling: 0 is stored and no bit is set.
    if (scale == 1.0f) {
        m_state.scale = 0.0f;
        return;
    }
    m_state.scale = scale;
    m_state.flags |= kind ? RenderScale1 : RenderScale0;
}

void CStillImage::setLayerBlend(uint32_t, float alpha, BlendMode mode)
{
    setBlend(alpha, mode);
}

void CStillImage::setBlend(float alpha, BlendMode mode)
{
    // Mode 0 turns blending off. Any other mode makes the owner redraw on every render.
    if (mode != 0) {
        m_state.flags |= RenderBlend;
        m_state.blendAlpha = alpha;
        m_state.blendMode = mode;
    } else {
        m_state.flags &= ~RenderBlend;
        m_state.blendAlpha = 0.0f;
        m_state.blendMode = 0;
    }
    if (owner)
        owner->setAlwaysRedraw(mode != 0);
}

SpriteRenderState* CStillImage::layerRenderState(uint32_t)
{
    // The layer id is ignored; every layer shares the one state.
    return &m_state;
}

SpriteRenderState* CStillImage::renderState()
{
    return &m_state;
}

void CStillImage::resetRenderState()
{
    // The owner's alwaysRedraw stays as setBlend last set it.
    m_state = SpriteRenderState {};
}
