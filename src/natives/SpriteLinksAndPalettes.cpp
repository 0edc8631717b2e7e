// The Sprite natives of attachment at link points, render state (flips, rotation, scale, blend),
// pixel reads and hit tests, and the palettes of a sprite's image.
//
// An attached child's attachment object is locked once the child hangs on its parent and
// unlocked by the family's detach hook whenever it stops hanging there, explicitly or not, so
// only what was really attached is ever unlocked. Palette loops run over the entries and array
// elements that exist, whatever range a script passes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "engine/IdTables.h"
#include "engine/NativeDeclarations.h"
#include "natives/BitmapPixels.h"
#include "natives/SpriteNativeParts.h"
#include "render/Sprite.h"
#include "vm/VmInterface.h"

namespace {

constexpr uint32_t kIntArray = VESKO_INT32 | VESKO_ARRAY_BIT;

// ---- Links and attachment ----

void spriteAttach(NativeName native, LoadedSprite parent, int32_t parentLink,
    Found<CSprite, unknownId("%s attempted to attach sprite id %d, which doesn't appear to be loaded\n",
                       NativeReport::WARNING)> child,
    int32_t childLink, ObjectHandle object)
{
    if (!vmIsObject(object.handle)) {
        vmLockObject(object.handle, 1); // the VM's refusal of a handle that is no live object
        return;
    }
    const bool wasFree = child->parentSprite == nullptr;
    const bool attached = parent->attach(parentLink, child.object, childLink);
    if (wasFree && child->parentSprite == parent.object) {
        child->attachObject = int32_t(object.handle);
        vmLockObject(object.handle, 1);
    }
    if (!attached)
        nativeReport(NativeReport::FATAL, "%s - Unable to attach sprite id %d, probably still atached to something else\n",
            native.text, child.id);
}

void spriteDetach(LoadedSprite parent, LoadedSprite child)
{
    parent->detach(child.object);
}

void spriteDetachMe(NativeName native, LoadedSprite sprite)
{
    const bool held = sprite->parentSprite && sprite->attachObject != 0;
    if (sprite->parentSprite)
        sprite->parentSprite->detach(sprite.object);
    if (!held)
        nativeReport(NativeReport::WARNING, "%s attempted to detach sprite id %d which doesn't appear to be attached\n",
            native.text, sprite.id);
}

void spriteDetachAt(NativeName native, LoadedSprite sprite, int32_t link)
{
    const CSprite* child = sprite->attachedAt(link);
    const bool held = child && child->attachObject != 0;
    sprite->detachAt(link);
    if (!held)
        nativeReport(NativeReport::WARNING, "%s attempted to detach sprite which doesn't appear to be attached\n",
            native.text);
}

// The third argument is popped as an INT32 and not used.
int32_t spriteHasLink(LoadedSprite sprite, int32_t link, int32_t)
{
    return sprite->hasLink(link);
}

// A new INT32 array of the link ids; the null INT32 array when there are none.
Pushed spriteLinks(LoadedSprite sprite)
{
    const int count = sprite->image ? sprite->image->linkPointCount() : 0;
    if (count <= 0) {
        vmPushValue(kIntArray, 0);
        return {};
    }
    std::vector<int32_t> ids(static_cast<size_t>(count));
    sprite->links(ids.data());
    vmPushArray(VESKO_INT32, ids.data(), count);
    return {};
}

// Warns under the name of Sprite:regPoint, which titles may match.
std::tuple<int32_t, int32_t> spriteFrameRegPoint(
    Found<CSprite, unknownId("Sprite:regPoint attempted to use sprite ID %d which has not been created\n",
                       NativeReport::WARNING)> sprite,
    int32_t link, int32_t frame)
{
    SpriteLinkPoint point;
    if (sprite->image && frame >= 1 && frame <= sprite->image->frameCount) {
        auto found = sprite->linkPoints.find(link);
        if (found != sprite->linkPoints.end() && size_t(frame) <= found->second.size())
            point = found->second[size_t(frame - 1)];
    }
    return { point.x, point.y };
}

// The attachment object of the child attached at the link, or the null object.
ObjectHandle spriteAttached(CreatedSprite sprite, int32_t link)
{
    const CSprite* child = sprite->attachedAt(link);
    return ObjectHandle { child ? uint32_t(child->attachObject) : 0 };
}

int32_t spriteHasParent(CreatedSprite sprite)
{
    return sprite->parentSprite ? 1 : 0;
}

// ---- Render state ----

enum Axis : int32_t { AxisX = 0, AxisY = 1 };

// Flips the whole image about one axis: the link points follow the image's flip state.
void flipSprite(CSprite& sprite, Axis axis, bool on)
{
    if (!sprite.image)
        return;
    sprite.mirrorLinkPoints(axis, on ? 1.0f : 0.0f);
    if (axis == AxisX)
        sprite.image->setFlipX(on);
    else
        sprite.image->setFlipY(on);
}

// The flips of Sprite:flipX, flipY and flipXY; the sprite is redrawn, also without an image.
void flipAxes(CSprite& sprite, bool x, bool y, int32_t on)
{
    if (x)
        flipSprite(sprite, AxisX, on != 0);
    if (y)
        flipSprite(sprite, AxisY, on != 0);
    sprite.invalidate();
}

void spriteFlipX(CreatedSprite sprite, int32_t on)
{
    flipAxes(*sprite, true, false, on);
}

void spriteFlipY(CreatedSprite sprite, int32_t on)
{
    flipAxes(*sprite, false, true, on);
}

void spriteFlipXY(CreatedSprite sprite, int32_t on)
{
    flipAxes(*sprite, true, true, on);
}

// Sprite:rotate, Sprite:scale: the image's setting; the sprite is redrawn, also without an image.
template <void (CSpriteImage::*Set)(float, bool)>
void spriteTransform(CreatedSprite sprite, float value, int32_t kind)
{
    if (sprite->image)
        (sprite->image->*Set)(value, kind != 0);
    sprite->invalidate();
}

void spriteBlend(CreatedSprite sprite, float alpha, int32_t mode)
{
    if (!sprite->image)
        return;
    sprite->image->setBlend(alpha, BlendMode(mode));
    sprite->invalidate();
}

// The flips of one layer (Sprite:flipXLayer, flipYLayer, flipXYLayer): the link points stay as
// they are; the sprite is redrawn, also without an image.
void flipLayerAxes(CSprite& sprite, int32_t layer, bool x, bool y, int32_t on)
{
    if (sprite.image && x)
        sprite.image->setLayerFlipX(uint32_t(layer), on != 0);
    if (sprite.image && y)
        sprite.image->setLayerFlipY(uint32_t(layer), on != 0);
    sprite.invalidate();
}

void spriteFlipXLayer(CreatedSprite sprite, int32_t layer, int32_t on)
{
    flipLayerAxes(*sprite, layer, true, false, on);
}

void spriteFlipYLayer(CreatedSprite sprite, int32_t layer, int32_t on)
{
    flipLayerAxes(*sprite, layer, false, true, on);
}

void spriteFlipXYLayer(CreatedSprite sprite, int32_t layer, int32_t on)
{
    flipLayerAxes(*sprite, layer, true, true, on);
}

// Sprite:rotateLayer, Sprite:scaleLayer: the layer's setting; the sprite is redrawn, also without
// an image.
template <void (CSpriteImage::*Set)(uint32_t, float, bool)>
void spriteTransformLayer(CreatedSprite sprite, int32_t layer, float value, int32_t kind)
{
    if (sprite->image)
        (sprite->image->*Set)(uint32_t(layer), value, kind != 0);
    sprite->invalidate();
}

void spriteBlendLayer(CreatedSprite sprite, int32_t layer, float alpha, int32_t mode)
{
    if (!sprite->image)
        return;
    sprite->image->setLayerBlend(uint32_t(layer), alpha, BlendMode(mode));
    sprite->invalidate();
}

// Shown at the sprite's next redraw.
void spriteResetRenderState(CreatedSprite sprite)
{
    if (!sprite->image)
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

template <uint32_t Bit>
int32_t spriteIsFlipped(QuietSprite sprite)
{
    return sprite->image && (flipBits(sprite->image->renderState()) & Bit) ? 1 : 0;
}

template <uint32_t Bit>
int32_t spriteIsLayerFlipped(QuietSprite sprite, int32_t layer)
{
    return sprite->image && (flipBits(sprite->image->layerRenderState(uint32_t(layer))) & Bit) ? 1 : 0;
}

// ---- Pixels and hit tests ----

int32_t spriteIsPixelTransparent(CreatedSprite sprite, int32_t layer, int32_t x, int32_t y)
{
    return sprite->image ? sprite->image->isTransparentAt(uint32_t(layer), x, y) : 0;
}

int32_t spriteGetPixel(CreatedSprite sprite, int32_t layer, int32_t x, int32_t y)
{
    return sprite->image ? int32_t(sprite->image->pixelAt(uint32_t(layer), x, y)) : 0;
}

// 1 for a hit on the frame rectangle of the visible layers (layer 0) or of one layer, mirrored
// about the registration point as the flips draw it, with both edges included.
int32_t spriteDetectHit(NativeName native, LoadedSprite sprite, int32_t x, int32_t y, int32_t layer)
{
    if (!sprite->visible || !sprite->image)
        return 0;
    CSpriteImage* image = sprite->image;
    const int32_t frame = sprite->frame;
    if (!frameSelectable(native, sprite, frame))
        return 0;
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
    return hit ? 1 : 0;
}

// ---- Palettes ----

// The palette natives report an id that names no sprite as fatal, in a text of their own.
constexpr char kNoPaletteSprite[] = "Sprite uid %d doesn't exist\n";
using PaletteSprite = Found<CSprite, unknownId(kNoPaletteSprite)>;

// The id 0 does nothing at all, without a report: it is checked before the lookup.
void spriteSetPaletteEntry(int32_t id, int32_t index, int32_t colour)
{
    if (id == 0)
        return;
    CSprite* sprite = findSpriteOr(uint32_t(id), NativeReport::FATAL, kNoPaletteSprite);
    if (sprite && sprite->image)
        sprite->image->setPaletteEntry(
            index, colourRed(uint32_t(colour)), colourGreen(uint32_t(colour)), colourBlue(uint32_t(colour)), 0);
}

// Entries first..last from colour a toward colour b; entries 0 and 255 are never written.
void spritePaletteRamp(PaletteSprite sprite, int32_t first, int32_t last, int32_t a, int32_t b)
{
    if (!sprite->image)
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

void spriteSetPalette(NativeName native, PaletteSprite sprite, int32_t start, int32_t last, ArrayHandle colours)
{
    if (!sprite->image)
        return;
    CSpriteImage* image = sprite->image;
    writePalette(start, last, colours.handle, native.text,
        [image](int index, uint32_t c) { image->setPaletteEntry(index, colourRed(c), colourGreen(c), colourBlue(c), 0); });
}

void spriteSetLayerPalette(
    NativeName native, PaletteSprite sprite, int32_t layerId, int32_t start, int32_t last, ArrayHandle colours)
{
    if (!sprite->image)
        return;
    CSpriteImage* image = sprite->image;
    const uint32_t layer = uint32_t(layerId);
    writePalette(start, last, colours.handle, native.text, [image, layer](int index, uint32_t c) {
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

// Without an image the entries read 0.
void spriteGetPalette(NativeName native, PaletteSprite sprite, int32_t first, int32_t last, ArrayHandle array)
{
    CSpriteImage* image = sprite->image;
    readPalette(first, last, array.handle, native.text,
        [image](int p) { return image ? image->getPaletteEntry(p) : 0u; });
}

void spriteGetLayerPalette(
    NativeName native, PaletteSprite sprite, int32_t layerId, int32_t first, int32_t last, ArrayHandle array)
{
    CSpriteImage* image = sprite->image;
    const uint32_t layer = uint32_t(layerId);
    readPalette(first, last, array.handle, native.text,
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

// Every entry shifted in HSV (mode 1) or RGB (any other mode) by a, b, c, each channel clamped.
void spriteAdjustPalette(PaletteSprite sprite, int32_t mode, int32_t a, int32_t b, int32_t c)
{
    if (!sprite->image)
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
    NATIVE(30041, "Sprite:attach",
        "parent:SPRITE, parentLinkId:INT32, child:SPRITE, childLinkId:INT32, object:OBJECT", "", MAIN_WINDOW,
        spriteAttach,
        "Hangs the child's link point on the parent's and keeps the object alive while it hangs there; unknown ids "
        "warn, a handle that is no live object is refused, a child attached elsewhere is reported."),
    NATIVE(30042, "Sprite:detach", "parent:SPRITE, child:SPRITE", "", MAIN_WINDOW, spriteDetach,
        "Takes the child off the parent; an unknown parent or child warns."),
    NATIVE(30043, "Sprite:detachMe", "id:SPRITE", "", MAIN_WINDOW, spriteDetachMe,
        "Takes the sprite off its parent; warns when it was not attached with an object, or for an unknown id."),
    NATIVE(30044, "Sprite:detachAt", "id:SPRITE, parentLinkId:INT32", "", MAIN_WINDOW, spriteDetachAt,
        "Takes off the child hanging at the sprite's link; warns when none hung there with an object, or for an "
        "unknown id."),
    NATIVE(30045, "Sprite:hasLink", "id:SPRITE, linkId:INT32, unused:INT32", "INT32", MAIN_WINDOW, spriteHasLink,
        "1 when the sprite's image has the link point; 0 for an unknown id (warning)."),
    NATIVE(30046, "Sprite:links", "id:SPRITE", "INT32[]", MAIN_WINDOW, spriteLinks,
        "A new array 1..n of the image's link ids; the null INT32 array without any or for an unknown id "
        "(warning)."),
    NATIVE(30048, "Sprite:frameRegPoint", "id:SPRITE, linkId:INT32, frame:INT32", "INT32, INT32", MAIN_WINDOW,
        spriteFrameRegPoint,
        "The x, y of the link point at the frame (from 1); 0, 0 for a link or frame it lacks, and for an unknown id "
        "(warning under the name Sprite:regPoint)."),
    NATIVE(30049, "Sprite:attached", "id:SPRITE, parentLinkId:INT32", "OBJECT", MAIN_WINDOW, spriteAttached,
        "The object of the child attached at the link; the null object without one or for an unknown id "
        "(warning)."),
    NATIVE(30050, "Sprite:paletteRamp", "id:SPRITE, first:INT32, last:INT32, colourA:INT32, colourB:INT32", "",
        MAIN_WINDOW, spritePaletteRamp,
        "Fills the palette entries first..last (never 0 or 255) with a ramp from one colour toward the other; an "
        "unknown id is reported."),
    NATIVE(30051, "Sprite:getPalette", "id:SPRITE, first:INT32, last:INT32, array:INT32[]", "", MAIN_WINDOW,
        spriteGetPalette,
        "Copies the palette entries first..last into the array from its first element (0s without an image); an "
        "unknown id, a bad array or an entry past the array's end is reported."),
    NATIVE(30052, "Sprite:setPalette", "id:SPRITE, start:INT32, last:INT32, colours:INT32[]", "", MAIN_WINDOW,
        spriteSetPalette,
        "Sets the palette entries from start on (wrapping after 255) to the array's colours up to index last; an "
        "unknown id or a bad array is reported."),
    NATIVE(30053, "Sprite:setPaletteEntry", "id:SPRITE, index:INT32, colour:INT32", "", MAIN_WINDOW,
        spriteSetPaletteEntry,
        "Sets one palette entry to the 0xRRGGBB colour; id 0 does nothing, another unknown id is reported."),
    NATIVE(30054, "Sprite:hasParent", "id:SPRITE", "INT32", MAIN_WINDOW, spriteHasParent,
        "1 when the sprite hangs on a parent, else 0; 0 for an unknown id (warning)."),
    NATIVE(30057, "Sprite:flipX", "id:SPRITE, on:INT32", "", MAIN_WINDOW, spriteFlipX,
        "Mirrors the image left to right (on not 0) or not, its link points with it; an unknown id warns."),
    NATIVE(30058, "Sprite:flipY", "id:SPRITE, on:INT32", "", MAIN_WINDOW, spriteFlipY,
        "Mirrors the image top to bottom (on not 0) or not, its link points with it; an unknown id warns."),
    NATIVE(30059, "Sprite:flipXY", "id:SPRITE, on:INT32", "", MAIN_WINDOW, spriteFlipXY,
        "Both flips at once; an unknown id warns."),
    NATIVE(30060, "Sprite:rotate", "id:SPRITE, angle:FLOAT, kindFlag:INT32", "", MAIN_WINDOW,
        spriteTransform<&CSpriteImage::setRotation>,
        "Turns the image by the angle, of the kind the flag chooses; an unknown id warns."),
    NATIVE(30061, "Sprite:scale", "id:SPRITE, scale:FLOAT, kindFlag:INT32", "", MAIN_WINDOW,
        spriteTransform<&CSpriteImage::setScale>,
        "Scales the image, of the kind the flag chooses; an unknown id warns."),
    NATIVE(30062, "Sprite:blend", "id:SPRITE, alpha:FLOAT, blendMode:INT32", "", MAIN_WINDOW, spriteBlend,
        "Blends the image with the alpha in the mode (0 switches blending off); nothing without an image, an unknown "
        "id warns."),
    NATIVE(30063, "Sprite:adjustPalette", "id:SPRITE, mode:INT32, a:INT32, b:INT32, c:INT32", "", MAIN_WINDOW,
        spriteAdjustPalette,
        "Shifts every palette entry by a, b, c in HSV (mode 1) or RGB (other modes), clamped; an unknown id is "
        "reported."),
    NATIVE(30064, "Sprite:isPixelTransparent", "id:SPRITE, layerId:INT32, x:INT32, y:INT32", "INT32", MAIN_WINDOW,
        spriteIsPixelTransparent,
        "1 when the layer's pixel at x, y of the current frame is transparent; 0 without an image or for an unknown "
        "id (warning)."),
    NATIVE(30069, "Sprite:detectHit", "id:SPRITE, x:INT32, y:INT32, layer:INT32", "INT32", ANY_WINDOW,
        spriteDetectHit,
        "1 when x, y lies on the current frame as drawn, of the visible layers (layer 0) or one layer; 0 for a "
        "hidden sprite, without an image, for a frame outside (warning) or an unknown id (warning)."),
    NATIVE(30070, "Sprite:flipXLayer", "id:SPRITE, layerId:INT32, on:INT32", "", MAIN_WINDOW, spriteFlipXLayer,
        "Mirrors one layer left to right (on not 0) or not; an unknown id warns."),
    NATIVE(30071, "Sprite:flipYLayer", "id:SPRITE, layerId:INT32, on:INT32", "", MAIN_WINDOW, spriteFlipYLayer,
        "Mirrors one layer top to bottom (on not 0) or not; an unknown id warns."),
    NATIVE(30072, "Sprite:flipXYLayer", "id:SPRITE, layerId:INT32, on:INT32", "", MAIN_WINDOW, spriteFlipXYLayer,
        "Both flips of one layer at once; an unknown id warns."),
    NATIVE(30073, "Sprite:rotateLayer", "id:SPRITE, layerId:INT32, angle:FLOAT, kindFlag:INT32", "", MAIN_WINDOW,
        spriteTransformLayer<&CSpriteImage::setLayerRotation>,
        "Turns one layer by the angle, of the kind the flag chooses; an unknown id warns."),
    NATIVE(30074, "Sprite:scaleLayer", "id:SPRITE, layerId:INT32, scale:FLOAT, kindFlag:INT32", "", MAIN_WINDOW,
        spriteTransformLayer<&CSpriteImage::setLayerScale>,
        "Scales one layer, of the kind the flag chooses; an unknown id warns."),
    NATIVE(30075, "Sprite:blendLayer", "id:SPRITE, layerId:INT32, alpha:FLOAT, blendMode:INT32", "", MAIN_WINDOW,
        spriteBlendLayer,
        "Blends one layer with the alpha in the mode (0 switches its blending off); nothing without an image, an "
        "unknown id warns."),
    NATIVE(30076, "Sprite:resetRenderSate", "id:SPRITE", "", MAIN_WINDOW, spriteResetRenderState,
        "Undoes the flips, turns, scales and blends of the image and its layers from the next redraw; an unknown id "
        "warns."),
    NATIVE(30080, "Sprite:getPixel", "id:SPRITE, layerId:INT32, x:INT32, y:INT32", "INT32", MAIN_WINDOW,
        spriteGetPixel,
        "The layer's pixel value (a palette index for 8-bit images) at x, y of the current frame; 0 without an image "
        "or for an unknown id (warning)."),
    NATIVE(30081, "Sprite:isFlippedX", "id:SPRITE", "INT32", MAIN_WINDOW, spriteIsFlipped<RenderFlipX>,
        "1 when the image is mirrored left to right; 0 without an image or for an unknown id, silently."),
    NATIVE(30082, "Sprite:isFlippedY", "id:SPRITE", "INT32", MAIN_WINDOW, spriteIsFlipped<RenderFlipY>,
        "1 when the image is mirrored top to bottom; 0 without an image or for an unknown id, silently."),
    NATIVE(30083, "Sprite:isLayerFlippedX", "id:SPRITE, layerId:INT32", "INT32", MAIN_WINDOW,
        spriteIsLayerFlipped<RenderFlipX>,
        "1 when the layer is mirrored left to right; 0 without an image or for an unknown id, silently."),
    NATIVE(30084, "Sprite:isLayerFlippedY", "id:SPRITE, layerId:INT32", "INT32", MAIN_WINDOW,
        spriteIsLayerFlipped<RenderFlipY>,
        "1 when the layer is mirrored top to bottom; 0 without an image or for an unknown id, silently."),
    NATIVE(30092, "Sprite:getLayerPalette", "id:SPRITE, layerId:INT32, first:INT32, last:INT32, array:INT32[]", "",
        MAIN_WINDOW, spriteGetLayerPalette,
        "Copies the layer's palette entries first..last into the array from its first element (0s without an "
        "image); an unknown id, a bad array or an entry past the array's end is reported."),
    NATIVE(30093, "Sprite:setLayerPalette", "id:SPRITE, layerId:INT32, start:INT32, last:INT32, colours:INT32[]", "",
        MAIN_WINDOW, spriteSetLayerPalette,
        "Sets the layer's palette entries from start on (wrapping after 255) to the array's colours up to index "
        "last; an unknown id or a bad array is reported."),
};

}

std::span<const NativeDeclaration> spriteLinkNatives()
{
    return kLinkNatives;
}
