// The Sprite natives of attachment at link points, render state (flips, rotation, scale, blend),
// pixel reads and hit tests, and the palettes of a sprite's image.
//
// An attached child's attachment object is locked once the child hangs on its parent and
// unlocked by the family's detach hook whenever it stops hanging there, explicitly or not, so
// only what was really attached is ever unlocked. Palette loops run over the entries and array
// elements that exist, whatever range a script passes.
#include "engine/NativeDeclarations.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/IdTables.h"
#include "natives/BitmapPixels.h"
#include "natives/SpriteNativeParts.h"
#include "render/Sprite.h"
#include "vm/VmInterface.h"

namespace {

constexpr uint32_t kIntArray = VESKO_INT32 | VESKO_ARRAY_BIT;

// ---- Links and attachment ----

// Sprite:attach (parent id, parent link id, child id, child link id, object)
void spriteAttach()
{
    if (!requireMainWindow(5))
        return;
    const uint32_t object = vmPopRaw().payload;
    const auto [parentId, parentLink, childId, childLink] = popInts<4>();
    CSprite* parent = spriteOr(parentId, "Sprite:attach", SpriteMissing::LOADED);
    if (!parent)
        return;
    CSprite* child = findSprite(uint32_t(childId));
    if (!child) {
        nativeReport(NativeReport::WARNING, "Sprite:attach attempted to attach sprite id %d, which doesn't appear to be loaded\n",
            childId);
        return;
    }
    if (!vmIsObject(object)) {
        vmLockObject(object, 1); // the VM's refusal of a handle that is no live object
        return;
    }
    const bool wasFree = child->parentSprite == nullptr;
    const bool attached = parent->attach(parentLink, child, childLink);
    if (wasFree && child->parentSprite == parent) {
        child->attachObject = int32_t(object);
        vmLockObject(object, 1);
    }
    if (!attached)
        nativeReport(NativeReport::FATAL,
            "Sprite:attach - Unable to attach sprite id %d, probably still atached to something else\n", childId);
}

// Sprite:detach (parent id, child id)
void spriteDetach()
{
    if (!requireMainWindow(2))
        return;
    const auto [parentId, childId] = popInts<2>();
    CSprite* parent = spriteOr(parentId, "Sprite:detach", SpriteMissing::LOADED);
    CSprite* child = parent ? spriteOr(childId, "Sprite:detach", SpriteMissing::LOADED) : nullptr;
    if (child)
        parent->detach(child);
}

// Sprite:detachMe (id)
void spriteDetachMe()
{
    if (!requireMainWindow(1))
        return;
    const int32_t id = vmPopInt();
    CSprite* sprite = spriteOr(id, "Sprite:detachMe", SpriteMissing::LOADED);
    if (!sprite)
        return;
    const bool held = sprite->parentSprite && sprite->attachObject != 0;
    if (sprite->parentSprite)
        sprite->parentSprite->detach(sprite);
    if (!held)
        nativeReport(NativeReport::WARNING, "Sprite:detachMe attempted to detach sprite id %d which doesn't appear to be attached\n",
            id);
}

// Sprite:detachAt (id, parent link id)
void spriteDetachAt()
{
    if (!requireMainWindow(2))
        return;
    const auto [id, link] = popInts<2>();
    CSprite* sprite = spriteOr(id, "Sprite:detachAt", SpriteMissing::LOADED);
    if (!sprite)
        return;
    const CSprite* child = sprite->attachedAt(link);
    const bool held = child && child->attachObject != 0;
    sprite->detachAt(link);
    if (!held)
        nativeReport(NativeReport::WARNING, "Sprite:detachAt attempted to detach sprite which doesn't appear to be attached\n");
}

// Sprite:hasLink (id, link id, unused)
void spriteHasLink()
{
    if (!requireMainWindow(3, NativeResult::INT))
        return;
    const auto [id, link, unused] = popInts<3>();
    (void)unused;
    CSprite* sprite = spriteOr(id, "Sprite:hasLink", SpriteMissing::LOADED);
    vmPushInt(sprite ? sprite->hasLink(link) : 0);
}

// Sprite:links (id) -> INT32 array of link ids, or the array handle 0
void spriteLinks()
{
    if (!requireMainWindow(1)) {
        vmPushValue(kIntArray, 0);
        return;
    }
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:links", SpriteMissing::LOADED);
    const int count = sprite && sprite->image ? sprite->image->linkPointCount() : 0;
    if (count <= 0) {
        vmPushValue(kIntArray, 0);
        return;
    }
    std::vector<int32_t> ids(static_cast<size_t>(count));
    sprite->links(ids.data());
    vmPushArray(VESKO_INT32, ids.data(), count);
}

// Sprite:frameRegPoint (id, link id, frame) -> x, y
void spriteFrameRegPoint()
{
    if (!spriteWindow(3, 2))
        return;
    const auto [id, link, frame] = popInts<3>();
    CSprite* sprite = spriteOr(id, "Sprite:regPoint", SpriteMissing::CREATED);
    SpriteLinkPoint point;
    if (sprite && sprite->image && frame >= 1 && frame <= sprite->image->frameCount) {
        auto found = sprite->linkPoints.find(link);
        if (found != sprite->linkPoints.end() && size_t(frame) <= found->second.size())
            point = found->second[size_t(frame - 1)];
    }
    vmPushInt(point.x);
    vmPushInt(point.y);
}

// Sprite:attached (id, parent link id) -> the attachment object of the child there
void spriteAttached()
{
    if (!requireMainWindow(2, NativeResult::OBJECT))
        return;
    const auto [id, link] = popInts<2>();
    CSprite* sprite = spriteOr(id, "Sprite:attached", SpriteMissing::CREATED);
    const CSprite* child = sprite ? sprite->attachedAt(link) : nullptr;
    vmPushValue(VESKO_OBJECT, child ? uint32_t(child->attachObject) : 0);
}

// Sprite:hasParent (id)
void spriteHasParent()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:hasParent", SpriteMissing::CREATED);
    vmPushInt(sprite && sprite->parentSprite ? 1 : 0);
}

// ---- Render state ----

enum Axis : int32_t { AxisX = 0, AxisY = 1 };

// Flips the whole image about one axis: the link points follow the image's flip state.
void flipSprite(CSprite* sprite, Axis axis, bool on)
{
    if (!sprite->image)
        return;
    sprite->mirrorLinkPoints(axis, on ? 1.0f : 0.0f);
    if (axis == AxisX)
        sprite->image->setFlipX(on);
    else
        sprite->image->setFlipY(on);
}

// Sprite:flipX, Sprite:flipY, Sprite:flipXY (id, on)
template <bool X, bool Y>
void spriteFlip(const char* name)
{
    if (!requireMainWindow(2))
        return;
    const auto [id, on] = popInts<2>();
    CSprite* sprite = spriteOr(id, name, SpriteMissing::CREATED);
    if (!sprite)
        return;
    if (X)
        flipSprite(sprite, AxisX, on != 0);
    if (Y)
        flipSprite(sprite, AxisY, on != 0);
    sprite->invalidate();
}

void spriteFlipX()
{
    spriteFlip<true, false>("Sprite:flipX");
}

void spriteFlipY()
{
    spriteFlip<false, true>("Sprite:flipY");
}

void spriteFlipXY()
{
    spriteFlip<true, true>("Sprite:flipXY");
}

// Sprite:rotate, Sprite:scale (id, value, kind flag)
template <void (CSpriteImage::*Set)(float, bool)>
void spriteTransform(const char* name)
{
    if (!requireMainWindow(3))
        return;
    const int32_t kind = vmPopInt();
    const float value = vmPopFloat();
    CSprite* sprite = spriteOr(vmPopInt(), name, SpriteMissing::CREATED);
    if (!sprite)
        return;
    if (sprite->image)
        (sprite->image->*Set)(value, kind != 0);
    sprite->invalidate();
}

void spriteRotate()
{
    spriteTransform<&CSpriteImage::setRotation>("Sprite:rotate");
}

void spriteScale()
{
    spriteTransform<&CSpriteImage::setScale>("Sprite:scale");
}

// Sprite:blend (id, alpha, mode)
void spriteBlend()
{
    if (!requireMainWindow(3))
        return;
    const int32_t mode = vmPopInt();
    const float alpha = vmPopFloat();
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:blend", SpriteMissing::CREATED);
    if (!sprite || !sprite->image)
        return;
    sprite->image->setBlend(alpha, BlendMode(mode));
    sprite->invalidate();
}

// Sprite:flipXLayer, Sprite:flipYLayer, Sprite:flipXYLayer (id, layer id, on): the link points
// stay as they are.
template <bool X, bool Y>
void spriteFlipLayer(const char* name)
{
    if (!requireMainWindow(3))
        return;
    const auto [id, layer, on] = popInts<3>();
    CSprite* sprite = spriteOr(id, name, SpriteMissing::CREATED);
    if (!sprite)
        return;
    if (sprite->image && X)
        sprite->image->setLayerFlipX(uint32_t(layer), on != 0);
    if (sprite->image && Y)
        sprite->image->setLayerFlipY(uint32_t(layer), on != 0);
    sprite->invalidate();
}

void spriteFlipXLayer()
{
    spriteFlipLayer<true, false>("Sprite:flipXLayer");
}

void spriteFlipYLayer()
{
    spriteFlipLayer<false, true>("Sprite:flipYLayer");
}

void spriteFlipXYLayer()
{
    spriteFlipLayer<true, true>("Sprite:flipXYLayer");
}

// Sprite:rotateLayer, Sprite:scaleLayer (id, layer id, value, kind flag)
template <void (CSpriteImage::*Set)(uint32_t, float, bool)>
void spriteTransformLayer(const char* name)
{
    if (!requireMainWindow(4))
        return;
    const int32_t kind = vmPopInt();
    const float value = vmPopFloat();
    const auto [id, layer] = popInts<2>();
    CSprite* sprite = spriteOr(id, name, SpriteMissing::CREATED);
    if (!sprite)
        return;
    if (sprite->image)
        (sprite->image->*Set)(uint32_t(layer), value, kind != 0);
    sprite->invalidate();
}

void spriteRotateLayer()
{
    spriteTransformLayer<&CSpriteImage::setLayerRotation>("Sprite:rotateLayer");
}

void spriteScaleLayer()
{
    spriteTransformLayer<&CSpriteImage::setLayerScale>("Sprite:scaleLayer");
}

// Sprite:blendLayer (id, layer id, alpha, mode)
void spriteBlendLayer()
{
    if (!requireMainWindow(4))
        return;
    const int32_t mode = vmPopInt();
    const float alpha = vmPopFloat();
    const auto [id, layer] = popInts<2>();
    CSprite* sprite = spriteOr(id, "Sprite:blendLayer", SpriteMissing::CREATED);
    if (!sprite || !sprite->image)
        return;
    sprite->image->setLayerBlend(uint32_t(layer), alpha, BlendMode(mode));
    sprite->invalidate();
}

// Sprite:resetRenderSate (id): shown at the sprite's next redraw
void spriteResetRenderState()
{
    if (!requireMainWindow(1))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:resetRenderSate", SpriteMissing::CREATED);
    if (!sprite || !sprite->image)
        return;
    sprite->mirrorLinkPoints(AxisX, 0.0f);
    sprite->mirrorLinkPoints(AxisY, 0.0f);
    sprite->image->resetRenderState();
}

// The flip bits of a render state; 0 for none.
uint32_t flipBits(const SpriteRenderState* state)
{
    return state ? state->flags & (RenderFlipX | RenderFlipY) : 0;
}

// Sprite:isFlippedX, Sprite:isFlippedY (id): silent
template <uint32_t Bit>
void spriteIsFlipped()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    CSprite* sprite = findSprite(uint32_t(vmPopInt()));
    vmPushInt(sprite && sprite->image && (flipBits(sprite->image->renderState()) & Bit) ? 1 : 0);
}

// Sprite:isLayerFlippedX, Sprite:isLayerFlippedY (id, layer id): silent
template <uint32_t Bit>
void spriteIsLayerFlipped()
{
    if (!requireMainWindow(2, NativeResult::INT))
        return;
    const auto [id, layer] = popInts<2>();
    CSprite* sprite = findSprite(uint32_t(id));
    vmPushInt(sprite && sprite->image && (flipBits(sprite->image->layerRenderState(uint32_t(layer))) & Bit) ? 1 : 0);
}

// ---- Pixels and hit tests ----

// Sprite:isPixelTransparent (id, layer id, x, y)
void spriteIsPixelTransparent()
{
    if (!requireMainWindow(4, NativeResult::INT))
        return;
    const auto [id, layer, x, y] = popInts<4>();
    CSprite* sprite = spriteOr(id, "Sprite:isPixelTransparent", SpriteMissing::CREATED);
    vmPushInt(sprite && sprite->image ? sprite->image->isTransparentAt(uint32_t(layer), x, y) : 0);
}

// Sprite:getPixel (id, layer id, x, y)
void spriteGetPixel()
{
    if (!requireMainWindow(4, NativeResult::INT))
        return;
    const auto [id, layer, x, y] = popInts<4>();
    CSprite* sprite = spriteOr(id, "Sprite:getPixel", SpriteMissing::CREATED);
    vmPushInt(sprite && sprite->image ? int32_t(sprite->image->pixelAt(uint32_t(layer), x, y)) : 0);
}

// Sprite:detectHit (id, x, y, layer: 0 the visible layers, else a layer id) -> 1 for a hit. The
// frame rectangle, mirrored about the registration point as the flips draw it, with both edges
// included. No main-window check.
void spriteDetectHit()
{
    const auto [id, x, y, layer] = popInts<4>();
    CSprite* sprite = spriteOr(id, "Sprite:detectHit", SpriteMissing::LOADED);
    if (!sprite || !sprite->visible || !sprite->image) {
        vmPushInt(0);
        return;
    }
    CSpriteImage* image = sprite->image;
    const int32_t frame = sprite->frame;
    if (frame < 1 || frame > image->frameCount) {
        nativeReport(NativeReport::WARNING,
            "Sprite:detectHit attempted to select to frame %d in sprite %d, which doesn't exist\n", frame, id);
        vmPushInt(0);
        return;
    }
    RECT r;
    if (layer == 0)
        image->currentFrameBounds(&r, frame - 1);
    else
        image->layerBounds(&r, uint32_t(layer), image->currentAnimation(), frame - 1);
    const uint32_t flips = flipBits(image->renderState());
    const int64_t dx = flips & RenderFlipX ? int64_t(image->regX) - r.right : int64_t(r.left) - image->regX;
    const int64_t dy = flips & RenderFlipY ? int64_t(image->regY) - r.bottom : int64_t(r.top) - image->regY;
    const int64_t left = sprite->x + dx, top = sprite->y + dy;
    const bool hit = left <= x && x <= left + (int64_t(r.right) - r.left) && top <= y
        && y <= top + (int64_t(r.bottom) - r.top);
    vmPushInt(hit ? 1 : 0);
}

// ---- Palettes ----

// The sprite of a palette native; null after the fatal report.
CSprite* paletteSprite(int32_t id)
{
    CSprite* sprite = findSprite(uint32_t(id));
    if (!sprite)
        nativeReport(NativeReport::FATAL, "Sprite uid %d doesn't exist\n", id);
    return sprite;
}

// Sprite:setPaletteEntry (id, index, colour)
void spriteSetPaletteEntry()
{
    if (!requireMainWindow(3))
        return;
    const auto [id, index, colour] = popInts<3>();
    if (id == 0)
        return;
    CSprite* sprite = paletteSprite(id);
    if (sprite && sprite->image)
        sprite->image->setPaletteEntry(index, colourRed(uint32_t(colour)), colourGreen(uint32_t(colour)), colourBlue(uint32_t(colour)), 0);
}

// Sprite:paletteRamp (id, first, last, colour A, colour B): entries first..last from A toward B;
// entries 0 and 255 are never written.
void spritePaletteRamp()
{
    if (!requireMainWindow(5))
        return;
    const auto [id, first, last, a, b] = popInts<5>();
    CSprite* sprite = paletteSprite(id);
    if (!sprite || !sprite->image)
        return;
    const int64_t n = int64_t(last) - first + 1;
    auto channel = [n](uint8_t from, uint8_t to, int64_t i) {
        return uint8_t(int32_t(float(from) + (float(to) - float(from)) / float(n) * float(i)));
    };
    for (int64_t p = std::max<int64_t>(first, 1); p <= std::min<int64_t>(last, 254); ++p) {
        const int64_t i = p - first;
        sprite->image->setPaletteEntry(int(p), channel(colourRed(uint32_t(a)), colourRed(uint32_t(b)), i),
            channel(colourGreen(uint32_t(a)), colourGreen(uint32_t(b)), i), channel(colourBlue(uint32_t(a)), colourBlue(uint32_t(b)), i), 0);
    }
}

// Writes the colours of array elements lo..min(last, hi) to the entries from start on, wrapping
// at 256, through write(index, colour).
template <class Write>
void writePalette(int32_t start, int32_t last, uint32_t colours, const char* name, Write write)
{
    VeskoArrayInfo info;
    if (!checkArrayArgument(colours, VESKO_INT32, name, info))
        return;
    const int64_t end = std::min<int64_t>(last, info.hi);
    for (int64_t k = info.lo; k <= end; ++k) {
        const uint32_t colour = vmArrayGet(colours, int32_t(k));
        write(int((int64_t(start) + k - info.lo) & 255), colour);
    }
}

// Sprite:setPalette (id, start, last, colours)
void spriteSetPalette()
{
    if (!requireMainWindow(4))
        return;
    const uint32_t colours = vmPopRaw().payload;
    const auto [id, start, last] = popInts<3>();
    CSprite* sprite = paletteSprite(id);
    if (!sprite || !sprite->image)
        return;
    CSpriteImage* image = sprite->image;
    writePalette(start, last, colours, "Sprite:setPalette",
        [image](int index, uint32_t c) { image->setPaletteEntry(index, colourRed(c), colourGreen(c), colourBlue(c), 0); });
}

// Sprite:setLayerPalette (id, layer id, start, last, colours)
void spriteSetLayerPalette()
{
    if (!requireMainWindow(5))
        return;
    const uint32_t colours = vmPopRaw().payload;
    const auto [id, layerId, start, last] = popInts<4>();
    const uint32_t layer = uint32_t(layerId);
    CSprite* sprite = paletteSprite(id);
    if (!sprite || !sprite->image)
        return;
    CSpriteImage* image = sprite->image;
    writePalette(start, last, colours, "Sprite:setLayerPalette", [image, layer](int index, uint32_t c) {
        image->SetLayerPaletteEntry(layer, index, colourRed(c), colourGreen(c), colourBlue(c), 0);
    });
}

// Stores read(p) for p = first..last at array index lo + (p - first). Entries past the array's
// end are not read: the first of them is handed to the VM, which reports the write.
template <class Read>
void readPalette(int32_t first, int32_t last, uint32_t array, const char* name, Read read)
{
    VeskoArrayInfo info;
    if (!checkArrayArgument(array, VESKO_INT32, name, info))
        return;
    const int64_t fits = int64_t(info.hi) - info.lo + 1;
    for (int64_t p = first; p <= last; ++p) {
        const int64_t index = info.lo + (p - first);
        if (p - first >= fits) {
            vmArraySet(array, int32_t(std::min<int64_t>(index, INT32_MAX)), 0);
            return;
        }
        vmArraySet(array, int32_t(index), read(int(p)) & 0xFFFFFF);
    }
}

// Sprite:getPalette (id, first, last, array)
void spriteGetPalette()
{
    if (!requireMainWindow(4))
        return;
    const uint32_t array = vmPopRaw().payload;
    const auto [id, first, last] = popInts<3>();
    CSprite* sprite = paletteSprite(id);
    if (!sprite)
        return;
    CSpriteImage* image = sprite->image;
    readPalette(first, last, array, "Sprite:getPalette",
        [image](int p) { return image ? image->getPaletteEntry(p) : 0u; });
}

// Sprite:getLayerPalette (id, layer id, first, last, array)
void spriteGetLayerPalette()
{
    if (!requireMainWindow(5))
        return;
    const uint32_t array = vmPopRaw().payload;
    const auto [id, layerId, first, last] = popInts<4>();
    const uint32_t layer = uint32_t(layerId);
    CSprite* sprite = paletteSprite(id);
    if (!sprite)
        return;
    CSpriteImage* image = sprite->image;
    readPalette(first, last, array, "Sprite:getLayerPalette",
        [image, layer](int p) { return image ? image->GetLayerPaletteEntry(layer, p) : 0u; });
}

int32_t clampChannel(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, 0, 255));
}

struct Rgb {
    int64_t r, g, b;
};

// One entry shifted in HSV space, in the hexcone model on 0..255 scales (single precision as the
// title's palettes were made); a hue of 0 stands for a grey.
Rgb shiftHsv(uint8_t r8, uint8_t g8, uint8_t b8, int32_t dh, int32_t ds, int32_t dv)
{
    const float R = float(r8) / 255.0f, G = float(g8) / 255.0f, B = float(b8) / 255.0f;
    const float mx = std::max({ R, G, B }), mn = std::min({ R, G, B });
    int32_t H = 0, S = 0;
    if (mx != mn) {
        float d, k;
        if (mn == R) {
            d = G - B;
            k = 3.0f;
        } else if (mn == G) {
            d = B - R;
            k = 5.0f;
        } else {
            d = R - G;
            k = 1.0f;
        }
        H = int32_t((k - d / (mx - mn)) * 42.5f);
        S = int32_t((mx - mn) / mx * 255.0f);
    }
    int32_t V = int32_t(mx * 255.0f);
    H = clampChannel(int64_t(H) + dh);
    S = clampChannel(int64_t(S) + ds);
    V = clampChannel(int64_t(V) + dv);

    const float h = float(H) * 0.0235294122f, s = float(S) / 255.0f, v = float(V) / 255.0f;
    auto byte = [](float x) { return int64_t(x * 255.0f); };
    if (h == 0.0f)
        return { byte(v), byte(v), byte(v) };
    const float i = std::floor(h);
    float f = h - i;
    const int sector = int(i);
    if (sector % 2 == 0)
        f = 1.0f - f;
    const float m = v * (1.0f - s), q = v * (1.0f - s * f);
    switch (sector) {
    case 0:
    case 6:
        return { byte(v), byte(q), byte(m) };
    case 1:
        return { byte(q), byte(v), byte(m) };
    case 2:
        return { byte(m), byte(v), byte(q) };
    case 3:
        return { byte(m), byte(q), byte(v) };
    case 4:
        return { byte(q), byte(m), byte(v) };
    default:
        return { byte(v), byte(m), byte(q) };
    }
}

// Sprite:adjustPalette (id, mode: 1 HSV shift, else RGB shift, a, b, c)
void spriteAdjustPalette()
{
    if (!requireMainWindow(5))
        return;
    const auto [id, mode, a, b, c] = popInts<5>();
    CSprite* sprite = paletteSprite(id);
    if (!sprite || !sprite->image)
        return;
    CSpriteImage* image = sprite->image;
    for (int p = 0; p < 256; ++p) {
        const uint32_t colour = image->getPaletteEntry(p);
        const Rgb out = mode == 1 ? shiftHsv(colourRed(colour), colourGreen(colour), colourBlue(colour), a, b, c)
                                  : Rgb { int64_t(colourRed(colour)) + a, int64_t(colourGreen(colour)) + b, int64_t(colourBlue(colour)) + c };
        image->setPaletteEntry(p, uint8_t(clampChannel(out.r)), uint8_t(clampChannel(out.g)), uint8_t(clampChannel(out.b)), 0);
    }
}

constexpr NativeDeclaration kLinkNatives[] = {
    DECLARED(30041, "Sprite:attach", "parentId:INT32, parentLinkId:INT32, childId:INT32, childLinkId:INT32, object:OBJECT", "", MAIN_WINDOW, spriteAttach,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30042, "Sprite:detach", "parentId:INT32, childId:INT32", "", MAIN_WINDOW, spriteDetach,
        "CSprite::detach(child). An unknown id warns for the parent, the same text with the child id for the child."),
    DECLARED(30043, "Sprite:detachMe", "id:SPRITE", "", MAIN_WINDOW, spriteDetachMe,
        "When the sprite has a parent: the parent's CSprite::detach(sprite)."),
    DECLARED(30044, "Sprite:detachAt", "id:SPRITE, parentLinkId:INT32", "", MAIN_WINDOW, spriteDetachAt,
        "Child = CSprite::detachAt(link id)."),
    DECLARED(30045, "Sprite:hasLink", "id:SPRITE, linkId:INT32, value:INT32", "INT32", MAIN_WINDOW, spriteHasLink,
        "CSprite::hasLink(link id). An unknown id warns and pushes 0."),
    DECLARED(30046, "Sprite:links", "id:SPRITE", "INT32[]", MAIN_WINDOW, spriteLinks,
        "N = CSpriteImage::linkPointCount. An unknown id warns and pushes the array handle 0."),
    DECLARED(30048, "Sprite:frameRegPoint", "id:SPRITE, linkId:INT32, frame:INT32", "INT32", ANY_WINDOW, spriteFrameRegPoint,
        "The point of the link id at that frame (1-based) in the sprite's link-point table. An unknown id warns under the name Sprite:regPoint, pushes 0, 0."),
    DECLARED(30049, "Sprite:attached", "id:SPRITE, parentLinkId:INT32", "OBJECT", MAIN_WINDOW, spriteAttached,
        "The attachment object of the child attached at that link (CSprite::attachedAt), or 0. An unknown id warns and pushes the object handle 0."),
    DECLARED(30050, "Sprite:paletteRamp", "id:SPRITE, first:INT32, last:INT32, colourA:INT32, colourB:INT32", "", MAIN_WINDOW, spritePaletteRamp,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30051, "Sprite:getPalette", "id:SPRITE, first:INT32, last:INT32, array:INT32[]", "", MAIN_WINDOW, spriteGetPalette,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30052, "Sprite:setPalette", "id:SPRITE, start:INT32, last:INT32, colours:INT32[]", "", MAIN_WINDOW, spriteSetPalette,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30053, "Sprite:setPaletteEntry", "id:SPRITE, index:INT32, colour:INT32", "", MAIN_WINDOW, spriteSetPaletteEntry,
        "Id 0: nothing at all."),
    DECLARED(30054, "Sprite:hasParent", "id:SPRITE", "INT32", MAIN_WINDOW, spriteHasParent,
        "1 when the sprite is attached to a parent. An unknown id warns and pushes 0."),
    DECLARED(30057, "Sprite:flipX", "id:SPRITE, on:INT32", "", ANY_WINDOW, spriteFlipX,
        "With an image: CSprite::mirrorLinkPoints(axis X, 1.0 when on is not 0, else 0.0), then CSpriteImage::setFlipX(on != 0)."),
    DECLARED(30058, "Sprite:flipY", "id:SPRITE, on:INT32", "", ANY_WINDOW, spriteFlipY,
        "The same about axis Y with CSpriteImage::setFlipY."),
    DECLARED(30059, "Sprite:flipXY", "id:SPRITE, on:INT32", "", ANY_WINDOW, spriteFlipXY,
        "The X steps of Sprite:flipX, then the Y steps of Sprite:flipY, then invalidate."),
    DECLARED(30060, "Sprite:rotate", "id:SPRITE, angle:FLOAT, kindFlag:INT32", "", ANY_WINDOW, spriteRotate,
        "With an image: CSpriteImage::setRotation(angle, kind flag != 0)."),
    DECLARED(30061, "Sprite:scale", "id:SPRITE, scale:FLOAT, kindFlag:INT32", "", ANY_WINDOW, spriteScale,
        "With an image: CSpriteImage::setScale(scale, kind flag != 0)."),
    DECLARED(30062, "Sprite:blend", "id:SPRITE, alpha:FLOAT, blendMode:INT32", "", MAIN_WINDOW, spriteBlend,
        "With an image: CSpriteImage::setBlend(alpha, mode) (a mode of 0 switches blending off), then invalidate."),
    DECLARED(30063, "Sprite:adjustPalette", "id:SPRITE, mode:INT32, a:INT32, b:INT32, c:INT32", "", MAIN_WINDOW, spriteAdjustPalette,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30064, "Sprite:isPixelTransparent", "id:SPRITE, layerId:INT32, x:INT32, y:INT32", "INT32", MAIN_WINDOW, spriteIsPixelTransparent,
        "CSpriteImage::isTransparentAt(layer id, x, y). An unknown id warns and pushes 0."),
    DECLARED(30069, "Sprite:detectHit", "id:SPRITE, x:INT32, y:INT32, layer:INT32", "INT32", ANY_WINDOW, spriteDetectHit,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30070, "Sprite:flipXLayer", "id:SPRITE, layerId:INT32, on:INT32", "", ANY_WINDOW, spriteFlipXLayer,
        "With an image: CSpriteImage::setLayerFlipX(layer id, on != 0)."),
    DECLARED(30071, "Sprite:flipYLayer", "id:SPRITE, layerId:INT32, on:INT32", "", ANY_WINDOW, spriteFlipYLayer,
        "The same with CSpriteImage::setLayerFlipY."),
    DECLARED(30072, "Sprite:flipXYLayer", "id:SPRITE, layerId:INT32, on:INT32", "", ANY_WINDOW, spriteFlipXYLayer,
        "CSpriteImage::setLayerFlipX, then CSpriteImage::setLayerFlipY, then invalidate."),
    DECLARED(30073, "Sprite:rotateLayer", "id:SPRITE, layerId:FLOAT, angle:FLOAT, kindFlag:INT32", "", ANY_WINDOW, spriteRotateLayer,
        "With an image: CSpriteImage::setLayerRotation(layer id, angle, kind flag != 0)."),
    DECLARED(30074, "Sprite:scaleLayer", "id:SPRITE, layerId:FLOAT, scale:FLOAT, kindFlag:INT32", "", ANY_WINDOW, spriteScaleLayer,
        "With an image: CSpriteImage::setLayerScale(layer id, scale, kind flag != 0)."),
    DECLARED(30075, "Sprite:blendLayer", "id:SPRITE, layerId:FLOAT, alpha:FLOAT, blendMode:INT32", "", MAIN_WINDOW, spriteBlendLayer,
        "With an image: CSpriteImage::setLayerBlend(layer id, alpha, mode) (mode 0 switches the layer's blending off), then invalidate."),
    DECLARED(30076, "Sprite:resetRenderSate", "id:SPRITE", "", MAIN_WINDOW, spriteResetRenderState,
        "With an image: CSprite::mirrorLinkPoints(axis X, 0.0), CSprite::mirrorLinkPoints(axis Y, 0.0), then CSpriteImage::resetRenderState."),
    DECLARED(30080, "Sprite:getPixel", "id:SPRITE, layerId:INT32, x:INT32, y:INT32", "INT32", MAIN_WINDOW, spriteGetPixel,
        "CSpriteImage::pixelAt(layer id, x, y): the raw pixel or palette index. An unknown id warns and pushes 0."),
    DECLARED(30081, "Sprite:isFlippedX", "id:SPRITE", "INT32", MAIN_WINDOW, spriteIsFlipped<RenderFlipX>,
        "Flip X bit of CSpriteImage::renderState. An unknown id pushes 0."),
    DECLARED(30082, "Sprite:isFlippedY", "id:SPRITE", "INT32", MAIN_WINDOW, spriteIsFlipped<RenderFlipY>,
        "Flip Y bit. An unknown id pushes 0."),
    DECLARED(30083, "Sprite:isLayerFlippedX", "id:SPRITE, layerId:INT32", "INT32", MAIN_WINDOW, spriteIsLayerFlipped<RenderFlipX>,
        "Flip X bit of CSpriteImage::layerRenderState(layer id). An unknown id pushes 0."),
    DECLARED(30084, "Sprite:isLayerFlippedY", "id:SPRITE, layerId:INT32", "INT32", MAIN_WINDOW, spriteIsLayerFlipped<RenderFlipY>,
        "Flip Y bit of the same. An unknown id pushes 0."),
    DECLARED(30092, "Sprite:getLayerPalette", "id:SPRITE, layerId:INT32, first:INT32, last:INT32, array:INT32[]", "", MAIN_WINDOW, spriteGetLayerPalette,
        "As Sprite:getPalette with CSpriteImage::GetLayerPaletteEntry(layer id, index)."),
    DECLARED(30093, "Sprite:setLayerPalette", "id:SPRITE, layerId:INT32, start:INT32, last:INT32, colours:INT32[]", "", MAIN_WINDOW, spriteSetLayerPalette,
        "As Sprite:setPalette with CSpriteImage::SetLayerPaletteEntry(layer id, index, r, g, b, 0)."),
};

}

std::span<const NativeDeclaration> spriteLinkNatives()
{
    return kLinkNatives;
}
