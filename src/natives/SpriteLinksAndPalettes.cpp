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

#include "assets/Image.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "engine/NativeDeclarations.h"
#include "natives/BitmapPixels.h"
#include "natives/SpriteNativeParts.h"
#include "render/Sprite.h"
#include "render/StillImage.h"
#include "vm/VmInterface.h"

namespace {

// Implements script natives for sprites and publishes them through the kLinkNatives table that
// spriteLinkNatives returns. Attachment natives go through the parent sprite's attach and detach
// calls and tie a VM object to the child while it hangs there. Render-state natives write flips,
// turns, scales and blends to the sprite's image and then invalidate the sprite. Pixel natives and
// detectHit read the image's layers and frame bounds. Palette natives read or write image palette
// entries, and each call that writes ends in redrawPaletteChange. Most natives first check the
// sprite's image pointer and do nothing or return 0 without one. kIntArray is the type tag under
// which an INT32 array value is pushed, used here for the null array.
constexpr uint32_t kIntArray = VESKO_INT32 | VESKO_ARRAY_BIT;

// ---- Links and attachment ----

void spriteAttach(NativeName native, LoadedSprite parent, int32_t parentLink,
    Found<CSprite, unknownId("%s attempted to attach sprite id %d, which doesn't appear to be loaded\n",
                       NativeReport::WARNING)> child,
    int32_t childLink, ObjectHandle object)
{
    // Checked before attach is called, so a handle that is no live object leaves both sprites as
    // they were.
    if (!vmIsObject(object.handle)) {
        vmLockObject(object.handle, 1); // the VM's refusal of a handle that is no live object
        return;
    }
    // Sampled before attach, so the object is locked only when this call took a free child and
    // left it hanging on this parent. A child that already hung somewhere is not locked again
    // here, so one attachment never locks its handle twice.
    const bool wasFree = child->parentSprite == nullptr;
    const bool attached = parent->attach(parentLink, child.object, childLink);
    // Tested on parentSprite rather than on attach's result. Attach can report failure and still
    // leave the child hanging (a link id either image lacks, per the declaration below), and that
    // child's object is then locked too, so the detach hook's unlock has a lock to match.
    if (wasFree && child->parentSprite == parent.object) {
        child->attachObject = int32_t(object.handle);
        vmLockObject(object.handle, 1);
    }
    // Reported even when the lock above was taken, since a false result can come with the child
    // hanging.
    if (!attached)
        nativeReport(NativeReport::FATAL, "%s - Unable to attach sprite id %d, probably still atached to something else\n",
            native.text, child.id);
}

// No report of its own: what parent->detach does with a child that does not hang on this parent is
// the whole effect, and releasing the attachment object is left to the detach hook.
void spriteDetach(LoadedSprite parent, LoadedSprite child)
{
    parent->detach(child.object);
}

void spriteDetachMe(NativeName native, LoadedSprite sprite)
{
    // Read before detach runs. A sprite that hangs on a parent but has attachObject 0 is still
    // detached, yet it warns as not attached.
    const bool held = sprite->parentSprite && sprite->attachObject != 0;
    if (sprite->parentSprite)
        sprite->parentSprite->detach(sprite.object);
    if (!held)
        nativeReport(NativeReport::WARNING, "%s attempted to detach sprite id %d which doesn't appear to be attached\n",
            native.text, sprite.id);
}

void spriteDetachAt(NativeName native, LoadedSprite sprite, int32_t link)
{
    // Looked up before detachAt, which is called even when no child is there. The warning covers
    // an empty link and also a child whose attachObject is 0.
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
    // hasLink's answer is returned unchanged as the INT32 result.
    return sprite->hasLink(link);
}

// A new INT32 array of the link ids; the null INT32 array when there are none.
Pushed spriteLinks(LoadedSprite sprite)
{
    // The count is zero without an image, and a negative count from the image is treated the same
    // as none.
    const int count = sprite->image ? sprite->image->linkPointCount() : 0;
    if (count <= 0) {
        // A value 0 under the INT32-array type is the null array. The result is pushed here, so
        // only an empty Pushed is returned.
        vmPushValue(kIntArray, 0);
        return {};
    }
    // The buffer holds exactly count ids. links fills it before an array of that length is pushed.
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
    // Returned as constructed unless every check passes: an image, a frame within 1..frameCount, a
    // link id in linkPoints and an entry for that frame. Frames count from 1, so frame 3 reads
    // element 2 and needs a vector of at least 3 entries; with only 2, point stays as it was.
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
    // spriteAttach stores a child's attachObject as int32, and it is turned back into a handle
    // here; no child gives handle 0.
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
    // Without an image, neither the link points nor any flag change, but flipAxes still
    // invalidates.
    if (!sprite.image)
        return;
    // The link points are mirrored with the same on value, passed as 1.0 or 0.0, so they follow
    // the whole-image flip. flipLayerAxes does not do this.
    sprite.mirrorLinkPoints(axis, on ? 1.0f : 0.0f);
    if (axis == AxisX)
        sprite.image->setFlipX(on);
    else
        sprite.image->setFlipY(on);
}

// The flips of Sprite:flipX, flipY and flipXY; the sprite is redrawn, also without an image.
void flipAxes(CSprite& sprite, bool x, bool y, int32_t on)
{
    // Each requested axis is flipped on its own with the same on. invalidate then runs once,
    // whether or not an image was there.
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
    // Set is the image member chosen in the declaration table (setRotation or setScale). kind is
    // reduced to a bool, so any nonzero kindFlag means kind 1.
    if (sprite->image)
        (sprite->image->*Set)(value, kind != 0);
    sprite->invalidate();
}

void spriteBlend(CreatedSprite sprite, float alpha, int32_t mode)
{
    // Unlike the flips and transforms, there is no invalidate without an image. The mode is cast
    // to BlendMode as passed; the declaration lists its meanings.
    if (!sprite->image)
        return;
    sprite->image->setBlend(alpha, BlendMode(mode));
    sprite->invalidate();
}

// The flips of one layer (Sprite:flipXLayer, flipYLayer, flipXYLayer): the link points stay as
// they are; the sprite is redrawn, also without an image.
void flipLayerAxes(CSprite& sprite, int32_t layer, bool x, bool y, int32_t on)
{
    // The layer id is reinterpreted as unsigned, so -1 reaches the image as 4294967295.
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
    // Uses the same member-pointer scheme as spriteTransform (setLayerRotation or setLayerScale),
    // with the unsigned layer id as the first argument.
    if (sprite->image)
        (sprite->image->*Set)(uint32_t(layer), value, kind != 0);
    sprite->invalidate();
}

void spriteBlendLayer(CreatedSprite sprite, int32_t layer, float alpha, int32_t mode)
{
    if (!sprite->image)
        return;
    // Works as spriteBlend does for one layer id: nothing, not even a redraw, happens without an
    // image.
    sprite->image->setLayerBlend(uint32_t(layer), alpha, BlendMode(mode));
    sprite->invalidate();
}

// Undoes the flips, rotations, scales and blends; the sprite is redrawn, as after a flip.
void spriteResetRenderState(CreatedSprite sprite)
{
    // Without an image nothing is reset or redrawn, unlike the flips, which still invalidate.
    if (!sprite->image)
        return;
    // The link points are unmirrored on both axes before the image's state is reset, as flipSprite
    // does with on 0 for each axis.
    sprite->mirrorLinkPoints(AxisX, 0.0f);
    sprite->mirrorLinkPoints(AxisY, 0.0f);
    sprite->image->resetRenderState();
    sprite->invalidate();
}

// The flip bits of a render state; 0 for none.
uint32_t flipBits(const SpriteRenderState* state)
{
    // Only the two flip bits survive the mask, and a null state counts as unflipped.
    return state ? state->flags & (RenderFlipX | RenderFlipY) : 0;
}

template <uint32_t Bit>
int32_t spriteIsFlipped(QuietSprite sprite)
{
    // The image check comes first in the &&, so renderState is never called without an image. The
    // image-wide render state is read, not a layer's.
    return sprite->image && (flipBits(sprite->image->renderState()) & Bit) ? 1 : 0;
}

template <uint32_t Bit>
int32_t spriteIsLayerFlipped(QuietSprite sprite, int32_t layer)
{
    // Works as spriteIsFlipped does, but reads the render state of the given layer id cast to
    // unsigned; a null layer state reads as unflipped through flipBits.
    return sprite->image && (flipBits(sprite->image->layerRenderState(uint32_t(layer))) & Bit) ? 1 : 0;
}

// ---- Pixels and hit tests ----

int32_t spriteIsPixelTransparent(CreatedSprite sprite, int32_t layer, int32_t x, int32_t y)
{
    // The layer id is passed as unsigned and the image's answer returned; the result is 0 without
    // an image.
    return sprite->image ? sprite->image->isTransparentAt(uint32_t(layer), x, y) : 0;
}

int32_t spriteGetPixel(CreatedSprite sprite, int32_t layer, int32_t x, int32_t y)
{
    // pixelAt's value is cast to int32, so a value with the top bit set comes back negative.
    return sprite->image ? int32_t(sprite->image->pixelAt(uint32_t(layer), x, y)) : 0;
}

// 1 for a hit on the frame rectangle of the visible layers (layer 0) or of one layer, as the flips
// draw it (an animation's frame mirrored about the registration point, a picture within its own
// rectangle), with both edges included.
int32_t spriteDetectHit(NativeName native, LoadedSprite sprite, int32_t x, int32_t y, int32_t layer)
{
    // A hidden sprite, or one without an image, never hits, and no frame warning is given for it.
    if (!sprite->visible || !sprite->image)
        return 0;
    CSpriteImage* image = sprite->image;
    const int32_t frame = sprite->frame;
    // frame counts from 1. frameSelectable, given the native's name for its report, decides
    // whether it can be used, and the bounds calls below take it from 0.
    if (!frameSelectable(native, sprite, frame))
        return 0;
    RECT r;
    // Layer 0 selects the current frame's bounds; any other id reads the layers with that id in
    // the current animation.
    if (layer == 0)
        image->currentFrameBounds(&r, frame - 1);
    else
        image->layerBounds(&r, uint32_t(layer), image->currentAnimation(), frame - 1);
    // Flip bits are used only when the sprite flips about its registration point; otherwise the
    // rectangle keeps its unflipped offset.
    const uint32_t flips = sprite->flipsAboutRegistration() ? flipBits(image->renderState()) : 0;
    // Offsets from the registration point are computed in 64 bits. Example: with r left 2, right
    // 12 and regX 5, unflipped dx = 2 - 5 = -3, so the frame spans -3..7. Flipped dx = 5 - 12 =
    // -7, so it spans -7..3, the mirror of -3..7 about the registration point.
    const int64_t dx = flips & RenderFlipX ? int64_t(image->regX) - r.right : int64_t(r.left) - image->regX;
    const int64_t dy = flips & RenderFlipY ? int64_t(image->regY) - r.bottom : int64_t(r.top) - image->regY;
    const int64_t left = sprite->x + dx, top = sprite->y + dy;
    // Both edges count: with left 97 and a width of 10, x from 97 to 107 hits, which is 11
    // columns. No pixel is examined, so transparency plays no part.
    const bool hit = left <= x && x <= left + (int64_t(r.right) - r.left) && top <= y
        && y <= top + (int64_t(r.bottom) - r.top);
    return hit ? 1 : 0;
}

// ---- Palettes ----

// The palette natives report an id that names no sprite as fatal, in a text of their own. A
// palette change shows at the next frame, as a frame change or a flip does: the sprite is redrawn
// (Sprite:setLayerPalette has every sprite of the asset redrawn through their images).
constexpr char kNoPaletteSprite[] = "Sprite uid %d doesn't exist\n";
using PaletteSprite = Found<CSprite, unknownId(kNoPaletteSprite)>;

// The picture a sprite shows as a still image; null for any other image.
const CImage* stillPicture(const CSprite& sprite)
{
    // Any image that is not a CStillImage gives null, and so does a still image whose image() is
    // null.
    const auto* still = dynamic_cast<const CStillImage*>(sprite.image);
    return still ? still->image() : nullptr;
}

// Redraws the sprite whose palette changed, and with a picture every sprite showing a picture of
// the same lump, whose palette lies there too.
void redrawPaletteChange(CSprite& sprite)
{
    // The sprite itself is always invalidated; other sprites are visited only when it shows a
    // still picture.
    sprite.invalidate();
    const CImage* picture = stillPicture(sprite);
    if (!picture)
        return;
    for (CSprite* other : getEngineState()->spriteList) {
        const CImage* shown = stillPicture(*other);
        // The sprite itself and sprites without a still picture are skipped; sharesPaletteWith
        // decides whether another picture's palette lies with this one.
        if (other != &sprite && shown && shown->sharesPaletteWith(*picture))
            other->invalidate();
    }
}

// The id 0 does nothing at all, without a report: it is checked before the lookup.
void spriteSetPaletteEntry(int32_t id, int32_t index, int32_t colour)
{
    // Handled before findSpriteOr, so id 0 produces no fatal report.
    if (id == 0)
        return;
    CSprite* sprite = findSpriteOr(uint32_t(id), NativeReport::FATAL, kNoPaletteSprite);
    // findSpriteOr reports an unknown id with kNoPaletteSprite, and a null result ends the call
    // here; a sprite without an image is left alone too.
    if (!sprite || !sprite->image)
        return;
    // The 0xRRGGBB colour is split into channels. The index goes to the image unchanged, and the
    // last argument is 0, as in every palette write here.
    sprite->image->setPaletteEntry(
        index, colourRed(uint32_t(colour)), colourGreen(uint32_t(colour)), colourBlue(uint32_t(colour)), 0);
    redrawPaletteChange(*sprite);
}

// Entries first..last from colour a toward colour b; entries 0 and 255 are never written.
void spritePaletteRamp(PaletteSprite sprite, int32_t first, int32_t last, int32_t a, int32_t b)
{
    if (!sprite->image)
        return;
    // The entry count is computed in 64 bits, so last - first cannot overflow. n is 0 or less only
    // when last < first, and then the loop below is empty, so channel never divides by 0.
    const int64_t n = int64_t(last) - first + 1;
    auto channel = [n](uint8_t from, uint8_t to, int64_t i) {
        // The result is truncated toward zero. Example: red from 0 to 100 with first 10 and last
        // 19 gives n 10, and entry 19 has i 9, so it gets 0 + 100 / 10 * 9 = 90; 100 itself is not
        // reached.
        return uint8_t(int32_t(float(from) + (float(to) - float(from)) / float(n) * float(i)));
    };
    // p is kept to 1..254, but i is still counted from first. With first 0 the loop starts at
    // entry 1 with i 1, so the ramp keeps its spacing and entry 0 is only skipped.
    for (int64_t p = std::max<int64_t>(first, 1); p <= std::min<int64_t>(last, 254); ++p) {
        const int64_t i = p - first;
        sprite->image->setPaletteEntry(int(p), channel(colourRed(uint32_t(a)), colourRed(uint32_t(b)), i),
            channel(colourGreen(uint32_t(a)), colourGreen(uint32_t(b)), i), channel(colourBlue(uint32_t(a)), colourBlue(uint32_t(b)), i), 0);
    }
    // Called even when the clamped range wrote no entry.
    redrawPaletteChange(*sprite);
}

// Writes the colours of array elements lo..min(last, hi) to the entries from start on, wrapping
// at 256, through write(index, colour).
template <class Write>
void writePalette(int32_t start, int32_t last, uint32_t colours, const char* name, Write write)
{
    // checkArrayArgument reports under name and fails for an unsuitable array, in which case
    // nothing is written.
    VeskoArrayInfo info;
    if (!checkArrayArgument(colours, VESKO_INT32, name, info))
        return;
    // last bounds the array index, not the number of entries: end is the smaller of last and hi,
    // and an end below lo writes nothing.
    const int64_t end = std::min<int64_t>(last, info.hi);
    for (int64_t k = info.lo; k <= end; ++k) {
        const uint32_t colour = vmArrayGet(colours, int32_t(k));
        // The destination counts from start by the element's offset from lo, masked to 0..255.
        // Example: with start 250 and lo 1, elements 1..10 land in entries 250..255 and then 0..3;
        // a start of -1 begins at entry 255.
        write(int((int64_t(start) + k - info.lo) & 255), colour);
    }
}

void spriteSetPalette(NativeName native, PaletteSprite sprite, int32_t start, int32_t last, ArrayHandle colours)
{
    if (!sprite->image)
        return;
    CSpriteImage* image = sprite->image;
    // The lambda captures the image pointer rather than the sprite and writes the three channels
    // of each 0xRRGGBB element.
    writePalette(start, last, colours.handle, native.text,
        [image](int index, uint32_t c) { image->setPaletteEntry(index, colourRed(c), colourGreen(c), colourBlue(c), 0); });
    redrawPaletteChange(*sprite);
}

void spriteSetLayerPalette(
    NativeName native, PaletteSprite sprite, int32_t layerId, int32_t start, int32_t last, ArrayHandle colours)
{
    if (!sprite->image)
        return;
    CSpriteImage* image = sprite->image;
    const uint32_t layer = uint32_t(layerId);
    // Follows the same walk as spriteSetPalette, but each element goes to the palette of the
    // unsigned layer id.
    writePalette(start, last, colours.handle, native.text, [image, layer](int index, uint32_t c) {
        image->SetLayerPaletteEntry(layer, index, colourRed(c), colourGreen(c), colourBlue(c), 0);
    });
    redrawPaletteChange(*sprite);
}

// Stores read(p) for p = first..last at array index lo + (p - first). Entries past the array's
// end are not read: the first of them is handed to the VM, which reports the write.
template <class Read>
void readPalette(int32_t first, int32_t last, uint32_t array, const char* name, Read read)
{
    VeskoArrayInfo info;
    if (!checkArrayArgument(array, VESKO_INT32, name, info))
        return;
    // This is the number of elements the array holds from lo to hi.
    const int64_t fits = int64_t(info.hi) - info.lo + 1;
    for (int64_t p = first; p <= last; ++p) {
        const int64_t index = info.lo + (p - first);
        // Example: with lo 1, hi 3, first 10 and last 20, entries 10, 11 and 12 go to indexes 1, 2
        // and 3. At entry 13, index 4 lies past hi and gets the single 0, and the loop stops
        // there.
        if (p - first >= fits) {
            vmArraySet(array, int32_t(std::min<int64_t>(index, INT32_MAX)), 0);
            return;
        }
        // Only the low 24 bits of each entry, the 0xRRGGBB part, are stored. A last below first
        // stores nothing.
        vmArraySet(array, int32_t(index), read(int(p)) & 0xFFFFFF);
    }
}

// Without an image the entries read 0.
void spriteGetPalette(NativeName native, PaletteSprite sprite, int32_t first, int32_t last, ArrayHandle array)
{
    // There is no early return without an image: the array is still checked and filled, with 0
    // from the lambda for each entry.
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

// The input is 64-bit so that a channel plus a script delta can be clamped without overflow;
// results are 0..255.
int32_t clampChannel(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, 0, 255));
}

// The channels are int64 so that spriteAdjustPalette can add a delta to a byte channel before
// clamping.
struct Rgb {
    int64_t r, g, b;
};

// One entry shifted in HSV space, in the hexcone model on 0..255 scales (single precision as the
// title's palettes were made); a hue of 0 stands for a grey.
Rgb shiftHsv(uint8_t r8, uint8_t g8, uint8_t b8, int32_t dh, int32_t ds, int32_t dv)
{
    // The channels are scaled to 0..1, and mx and mn then give the value and the spread.
    const float R = float(r8) / 255.0f, G = float(g8) / 255.0f, B = float(b8) / 255.0f;
    const float mx = std::max({ R, G, B }), mn = std::min({ R, G, B });
    int32_t H = 0, S = 0;
    // Equal channels are a grey, and H and S stay 0.
    if (mx != mn) {
        float d, k;
        // The minimum channel picks the sector base k, and d places the hue within it; ties
        // resolve in the order R, G, B. 42.5 is 255 / 6, so each sector spans 42.5 of the 0..255
        // hue. Example: pure green (0, 1, 0) has mn == R and d = 1 - 0 = 1, so H = (3 - 1) * 42.5
        // = 85; pure blue gives (3 + 1) * 42.5 = 170.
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
        // mx is above 0 here, since mx > mn >= 0, so the division is defined.
        S = int32_t((mx - mn) / mx * 255.0f);
    }
    int32_t V = int32_t(mx * 255.0f);
    // The deltas are added in 64 bits and each component is clamped to 0..255. A hue shifted to 0
    // or below becomes 0 and so turns grey below.
    H = clampChannel(int64_t(H) + dh);
    S = clampChannel(int64_t(S) + ds);
    V = clampChannel(int64_t(V) + dv);

    // 0.0235294122 is about 1 / 42.5, the inverse of the scale used above, so h runs over 0..6
    // across the sectors.
    const float h = float(H) * 0.0235294122f, s = float(S) / 255.0f, v = float(V) / 255.0f;
    auto byte = [](float x) { return int64_t(x * 255.0f); };
    // A hue of exactly 0 gives a grey of value v, whatever the saturation.
    if (h == 0.0f)
        return { byte(v), byte(v), byte(v) };
    // The integer part selects the sector. In even sectors f becomes 1 - f, so q = v(1 - s f)
    // rises from m to v across the sector; in odd sectors it falls from v to m.
    const float i = std::floor(h);
    float f = h - i;
    const int sector = int(i);
    if (sector % 2 == 0)
        f = 1.0f - f;
    const float m = v * (1.0f - s), q = v * (1.0f - s * f);
    // Sector 6 is reached only at the top of the hue scale and is drawn like sector 0. The results
    // are whole numbers in 0..255 before the caller's clamp.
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
    // Without an image, nothing changes and nothing is redrawn.
    if (!sprite->image)
        return;
    CSpriteImage* image = sprite->image;
    // All 256 entries, including 0 and 255 (unlike paletteRamp), are read, shifted and written
    // back one by one.
    for (int p = 0; p < 256; ++p) {
        const uint32_t colour = image->getPaletteEntry(p);
        // Mode 1 shifts hue, saturation and value by a, b and c; any other mode adds a, b and c to
        // red, green and blue in 64 bits. Example: in RGB mode, red 250 with a 10 gives 260, which
        // is stored as 255.
        const Rgb out = mode == 1 ? shiftHsv(colourRed(colour), colourGreen(colour), colourBlue(colour), a, b, c)
                                  : Rgb { int64_t(colourRed(colour)) + a, int64_t(colourGreen(colour)) + b, int64_t(colourBlue(colour)) + c };
        image->setPaletteEntry(p, uint8_t(clampChannel(out.r)), uint8_t(clampChannel(out.g)), uint8_t(clampChannel(out.b)), 0);
    }
    redrawPaletteChange(*sprite);
}

// Each NATIVE entry ties a number and a script name to its argument and result signatures, its
// window requirement, its function and its description. Sprite:detectHit is the only entry with
// ANY_WINDOW. The template natives are instantiated here with the image member or flip bit they
// use.
constexpr NativeDeclaration kLinkNatives[] = {
    NATIVE(30041, "Sprite:attach",
        "parent:SPRITE, parentLinkId:INT32, child:SPRITE, childLinkId:INT32, object:OBJECT", "", MAIN_WINDOW,
        spriteAttach,
        "Hangs the child by its link point childLinkId on the parent's link point parentLinkId: the child then "
        "follows the parent's moves, frames, flips and registration point, and its own registration point reads "
        "0, 0 until it is detached. The object is kept alive while the child hangs there (Sprite:attached gives it). Unknown ids "
        "warn; a handle that is no live object is reported before anything is attached; a parent or child "
        "without an image, a child that hangs elsewhere, or a child that is the parent or one of its ancestors "
        "is reported and nothing changes; a link id either image lacks is reported with the child left hanging."),
    NATIVE(30042, "Sprite:detach", "parent:SPRITE, child:SPRITE", "", MAIN_WINDOW, spriteDetach,
        "Takes the child off the parent: its registration point comes back and its attachment object is let go; "
        "a child that does not hang on this parent is left as it is; an unknown parent or child warns."),
    NATIVE(30043, "Sprite:detachMe", "id:SPRITE", "", MAIN_WINDOW, spriteDetachMe,
        "Takes the sprite off its parent, as Sprite:detach does; warns when it hangs on no parent, or for an "
        "unknown id."),
    NATIVE(30044, "Sprite:detachAt", "id:SPRITE, parentLinkId:INT32", "", MAIN_WINDOW, spriteDetachAt,
        "Takes off the child hanging at the sprite's link parentLinkId, as Sprite:detach does; warns when none hangs "
        "there, or for an unknown id."),
    NATIVE(30045, "Sprite:hasLink", "id:SPRITE, linkId:INT32, unused:INT32", "INT32", MAIN_WINDOW, spriteHasLink,
        "1 when the current animation of the sprite's image has a link point of that id (a picture has the one "
        "link 1); 0 without an image or for an unknown id (warning). The third argument is popped and not used."),
    NATIVE(30046, "Sprite:links", "id:SPRITE", "INT32[]", MAIN_WINDOW, spriteLinks,
        "A new array 1..n of the link ids of the current animation (a picture: the one id 1); the null INT32 array "
        "when it has none, without an image or for an unknown id (warning)."),
    NATIVE(30048, "Sprite:frameRegPoint", "id:SPRITE, linkId:INT32, frame:INT32", "INT32, INT32", MAIN_WINDOW,
        spriteFrameRegPoint,
        "The x, y in image pixels of the link point at the frame (from 1) of the current animation, mirrored about "
        "the registration point as it is now while the whole image is flipped (Sprite:flipX, flipY, flipXY; not "
        "by one layer's flip); a picture's is 0, 0, flipped or not; 0, 0 for a link or frame it lacks, without an "
        "image, and for an unknown id (warning under the name Sprite:regPoint)."),
    NATIVE(30049, "Sprite:attached", "id:SPRITE, parentLinkId:INT32", "OBJECT", MAIN_WINDOW, spriteAttached,
        "The object given to Sprite:attach for the child hanging at the sprite's link parentLinkId; the null object "
        "when none hangs there or for an unknown id (warning)."),
    NATIVE(30050, "Sprite:paletteRamp", "id:SPRITE, first:INT32, last:INT32, colourA:INT32, colourB:INT32", "",
        MAIN_WINDOW, spritePaletteRamp,
        "Fills the entries first..last of the sprite's own palette (see Sprite:setPalette) with a ramp from "
        "0xRRGGBB colour A toward B, each channel A + (B - A) * i / n truncated for the i-th of n entries (B itself "
        "is not reached); entries 0 and 255 are never written; shown at the next frame; nothing without an image "
        "or for a picture without a palette; an unknown id is reported as \"Sprite uid %d doesn't exist\"."),
    NATIVE(30051, "Sprite:getPalette", "id:SPRITE, first:INT32, last:INT32, array:INT32[]", "", MAIN_WINDOW,
        spriteGetPalette,
        "Copies the entries first..last (indexes taken modulo 256) of the sprite's own palette (see "
        "Sprite:setPalette), each as 0xRRGGBB, into the array from its lower bound on (0s without an image or "
        "palette); an unknown id (\"Sprite uid %d doesn't exist\"), an array that is no 1-D INT32 array or an "
        "entry past the array's end is reported, the entries before it written."),
    NATIVE(30052, "Sprite:setPalette", "id:SPRITE, start:INT32, last:INT32, colours:INT32[]", "", MAIN_WINDOW,
        spriteSetPalette,
        "Sets the entries from start on (wrapping after 255) of the sprite's own palette to the 0xRRGGBB colours of "
        "the array's elements from its lower bound up to index last (at most its upper bound); shown at the next "
        "frame. A CAN image's palette here is the sprite's own copy of the asset's first palette, which other "
        "sprites of the asset do not share (Sprite:setLayerPalette writes the asset's); a picture's lies in its "
        "asset or bitmap, shared by every sprite showing it, each of which shows the change at the next frame. "
        "Nothing without an image; an unknown id (\"Sprite uid %d doesn't exist\") or an array that is "
        "no 1-D INT32 array is reported."),
    NATIVE(30053, "Sprite:setPaletteEntry", "id:SPRITE, index:INT32, colour:INT32", "", MAIN_WINDOW,
        spriteSetPaletteEntry,
        "Sets the entry (index modulo 256) of the sprite's own palette (see Sprite:setPalette) to the 0xRRGGBB "
        "colour, shown at the next frame; nothing without an image or for a picture without a palette; id 0 does "
        "nothing, another unknown id is reported as \"Sprite uid %d doesn't exist\"."),
    NATIVE(30054, "Sprite:hasParent", "id:SPRITE", "INT32", MAIN_WINDOW, spriteHasParent,
        "1 when the sprite hangs on a parent (Sprite:attach), else 0; 0 for an unknown id (warning)."),
    NATIVE(30057, "Sprite:flipX", "id:SPRITE, on:INT32", "", MAIN_WINDOW, spriteFlipX,
        "Mirrors every layer of the image left to right about the registration point (on not 0) or draws it "
        "unmirrored (on 0), the link points and the sprites hanging on them with it (a picture is mirrored within "
        "its own rectangle, its link point staying at its corner); nothing without an image (the next image "
        "starts unmirrored); an unknown id warns."),
    NATIVE(30058, "Sprite:flipY", "id:SPRITE, on:INT32", "", MAIN_WINDOW, spriteFlipY,
        "Mirrors every layer of the image top to bottom about the registration point (on not 0) or draws it "
        "unmirrored (on 0), the link points and the sprites hanging on them with it (a picture is mirrored within "
        "its own rectangle, its link point staying at its corner); nothing without an image (the next image "
        "starts unmirrored); an unknown id warns."),
    NATIVE(30059, "Sprite:flipXY", "id:SPRITE, on:INT32", "", MAIN_WINDOW, spriteFlipXY,
        "Sprite:flipX and Sprite:flipY at once, with the same on; an unknown id warns."),
    NATIVE(30060, "Sprite:rotate", "id:SPRITE, angle:FLOAT, kindFlag:INT32", "", MAIN_WINDOW,
        spriteTransform<&CSpriteImage::setRotation>,
        "Records a turn of every layer by the angle, of kind 1 (kindFlag not 0) or 0; no renderer turns images: a "
        "CAN image's layers are not drawn at all while a turn is recorded, a picture is drawn unturned. Angle 0.0 "
        "clears it. Nothing is recorded without an image (the next image starts unturned). An unknown id warns."),
    NATIVE(30061, "Sprite:scale", "id:SPRITE, scale:FLOAT, kindFlag:INT32", "", MAIN_WINDOW,
        spriteTransform<&CSpriteImage::setScale>,
        "Records a scale of every layer, of kind 1 (kindFlag not 0) or 0; no renderer scales images: a CAN image's "
        "layers are not drawn at all while a scale is recorded (0.0 clears it; 1.0 is recorded), a picture is "
        "drawn unscaled (1.0 clears it). Nothing is recorded without an image (the next image starts unscaled). An "
        "unknown id warns."),
    NATIVE(30062, "Sprite:blend", "id:SPRITE, alpha:FLOAT, blendMode:INT32", "", MAIN_WINDOW, spriteBlend,
        "Draws every layer blended onto what lies under it, redrawn each frame: mode 1 add, 2 subtract, 3 "
        "difference, 4 multiply, 5 divide, 6 screen, 7 soft light, 8 darken, 9 lighten, 10 to 13 copy, 14 alpha "
        "(the only mode that reads alpha, clamped to 0.0 to 1.0, NaN as 0.0); 0 switches blending off; another "
        "mode leaves the "
        "pixels under it unchanged. A blended image is not drawn at all on an 8-bit or 4-4-4-4 screen. Nothing "
        "without an image; an unknown id warns."),
    NATIVE(30063, "Sprite:adjustPalette", "id:SPRITE, mode:INT32, a:INT32, b:INT32, c:INT32", "", MAIN_WINDOW,
        spriteAdjustPalette,
        "Shifts every entry of the sprite's own palette (see Sprite:setPalette) by a, b, c: in mode 1 hue, "
        "saturation and value on 0-255 scales (a hue of 0 stays grey), in any other mode red, green and blue; each "
        "result clamped to 0-255; shown at the next frame; nothing without an image; an unknown id is reported as "
        "\"Sprite uid %d doesn't exist\"."),
    NATIVE(30064, "Sprite:isPixelTransparent", "id:SPRITE, layerId:INT32, x:INT32, y:INT32", "INT32", MAIN_WINDOW,
        spriteIsPixelTransparent,
        "1 when the first layer with that id has no opaque pixel at x, y (from the registration point as it is "
        "now: one Sprite:setRegPoint set, 0, 0 while the sprite hangs on a parent) of the current frame, also "
        "outside the layer or when no layer has the id, whether the layer is shown or not, unflipped; a picture "
        "always gives 0; 0 without an image or for an unknown id (warning)."),
    NATIVE(30069, "Sprite:detectHit", "id:SPRITE, x:INT32, y:INT32, layer:INT32", "INT32", ANY_WINDOW,
        spriteDetectHit,
        "1 when the screen point x, y lies on the rectangle of the current frame (while the sprite plays, the "
        "frame its next step shows) where the sprite draws it (edges included; the shown layers for layer 0, else "
        "the layers with that id; a flipped animation's mirrored about the registration point, a flipped "
        "picture's where it lies); transparent pixels count as hits. 0 for a hidden sprite, without an image, for a frame outside the animation (warning) or for an "
        "unknown id (warning). Works without the main window."),
    NATIVE(30070, "Sprite:flipXLayer", "id:SPRITE, layerId:INT32, on:INT32", "", MAIN_WINDOW, spriteFlipXLayer,
        "Mirrors every layer with that id left to right (on not 0) or not; the link points stay; a picture's one "
        "layer whatever the id; nothing without an image (the next image starts unmirrored); an unknown id warns."),
    NATIVE(30071, "Sprite:flipYLayer", "id:SPRITE, layerId:INT32, on:INT32", "", MAIN_WINDOW, spriteFlipYLayer,
        "Mirrors every layer with that id top to bottom (on not 0) or not; the link points stay; a picture's one "
        "layer whatever the id; nothing without an image (the next image starts unmirrored); an unknown id warns."),
    NATIVE(30072, "Sprite:flipXYLayer", "id:SPRITE, layerId:INT32, on:INT32", "", MAIN_WINDOW, spriteFlipXYLayer,
        "Sprite:flipXLayer and Sprite:flipYLayer at once, with the same on; an unknown id warns."),
    NATIVE(30073, "Sprite:rotateLayer", "id:SPRITE, layerId:INT32, angle:FLOAT, kindFlag:INT32", "", MAIN_WINDOW,
        spriteTransformLayer<&CSpriteImage::setLayerRotation>,
        "Records a turn of every layer with that id, as Sprite:rotate does for all (such CAN layers are then not "
        "drawn); nothing without an image; an unknown id warns."),
    NATIVE(30074, "Sprite:scaleLayer", "id:SPRITE, layerId:INT32, scale:FLOAT, kindFlag:INT32", "", MAIN_WINDOW,
        spriteTransformLayer<&CSpriteImage::setLayerScale>,
        "Records a scale of every layer with that id, as Sprite:scale does for all (such CAN layers are then not "
        "drawn); nothing without an image; an unknown id warns."),
    NATIVE(30075, "Sprite:blendLayer", "id:SPRITE, layerId:INT32, alpha:FLOAT, blendMode:INT32", "", MAIN_WINDOW,
        spriteBlendLayer,
        "Blends every layer with that id as Sprite:blend does (mode 0 switches their blending off); nothing without "
        "an image; an unknown id warns."),
    NATIVE(30076, "Sprite:resetRenderSate", "id:SPRITE", "", MAIN_WINDOW, spriteResetRenderState,
        "Undoes the flips, turns, scales and blends of the image and its layers, the link points unmirrored; the "
        "sprite is redrawn at the next frame. Nothing without an image; an unknown id warns."),
    NATIVE(30080, "Sprite:getPixel", "id:SPRITE, layerId:INT32, x:INT32, y:INT32", "INT32", MAIN_WINDOW,
        spriteGetPixel,
        "The raw pixel value (a palette index in an 8-bit cel) of the first layer with that id at x, y (from the "
        "registration point as it is now, as Sprite:isPixelTransparent reads it) of the current frame, unflipped: "
        "the image's key colour where it is transparent, 0 outside the layer or when no layer has the id; a "
        "picture reads x, y from its top-left corner whatever the layer: 0 outside it, and everywhere in a 24-bit "
        "picture; 0 without an image or for an unknown id (warning)."),
    NATIVE(30081, "Sprite:isFlippedX", "id:SPRITE", "INT32", MAIN_WINDOW, spriteIsFlipped<RenderFlipX>,
        "1 when the image's first layer is mirrored left to right; 0 without an image or for an unknown id "
        "(silently)."),
    NATIVE(30082, "Sprite:isFlippedY", "id:SPRITE", "INT32", MAIN_WINDOW, spriteIsFlipped<RenderFlipY>,
        "1 when the image's first layer is mirrored top to bottom; 0 without an image or for an unknown id "
        "(silently)."),
    NATIVE(30083, "Sprite:isLayerFlippedX", "id:SPRITE, layerId:INT32", "INT32", MAIN_WINDOW,
        spriteIsLayerFlipped<RenderFlipX>,
        "1 when the first layer with that id is mirrored left to right; a picture answers for any layer id; 0 when "
        "no layer of an animation has it, without an image or for an unknown id (silently)."),
    NATIVE(30084, "Sprite:isLayerFlippedY", "id:SPRITE, layerId:INT32", "INT32", MAIN_WINDOW,
        spriteIsLayerFlipped<RenderFlipY>,
        "1 when the first layer with that id is mirrored top to bottom; a picture answers for any layer id; 0 when "
        "no layer of an animation has it, without an image or for an unknown id (silently)."),
    NATIVE(30092, "Sprite:getLayerPalette", "id:SPRITE, layerId:INT32, first:INT32, last:INT32, array:INT32[]", "",
        MAIN_WINDOW, spriteGetLayerPalette,
        "Sprite:getPalette on the palette that the first layer with the id (taken modulo 256) uses; entries of a "
        "layer id no layer has read 0, each warning \"GetLayerPaletteEntry: Layer id %d not found\"; a picture "
        "reads its palette (see Sprite:setPalette) whatever the id."),
    NATIVE(30093, "Sprite:setLayerPalette", "id:SPRITE, layerId:INT32, start:INT32, last:INT32, colours:INT32[]", "",
        MAIN_WINDOW, spriteSetLayerPalette,
        "Sprite:setPalette on the palette that the first layer with the id (taken modulo 256) uses, written into "
        "the asset itself: every sprite showing the asset shows the change at the next frame (for a layer on the "
        "asset's first palette, each sprite's own palette takes the entries written too); a layer id no layer has "
        "writes nothing, each entry warning \"SetLayerPaletteEntry: Layer id %d not found\"; a picture writes its "
        "palette (see Sprite:setPalette) whatever the id."),
};

}

// The table has static storage, so the returned span stays valid for the whole run of the program.
std::span<const NativeDeclaration> spriteLinkNatives()
{
    return kLinkNatives;
}
