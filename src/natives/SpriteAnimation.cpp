// The Sprite natives of animation: frames, rate, animations, playback patterns and state, the
// layers of a CAN image and the triggers of its frames. The stepping itself is CSprite::advance,
// run by the per-frame sprite update.
#include "engine/NativeDeclarations.h"
#include <cstdint>

#include "engine/IdTables.h"
#include "foundation/Memory.h"
#include "natives/SpriteNativeParts.h"
#include "render/Sprite.h"
#include "vm/VmInterface.h"

namespace {

// A playback restart: no loops done, not done, playing unless the rate is 0.
void restartPlayback(CSprite* sprite)
{
    sprite->loopsDone = 0;
    sprite->done = false;
    if (sprite->rate != 0.0f)
        sprite->playing = true;
}

// Pushes a new INT32 array 1..count of the ids (from memAlloc, freed here); an empty array for
// none.
void pushIdArray(uint32_t* ids, int32_t count)
{
    vmPushArray(VESKO_INT32, ids, ids ? count : 0);
    memFree(ids);
}

bool frameExists(const CSprite* sprite, int32_t frame)
{
    return sprite->image && frame >= 1 && frame <= sprite->image->frameCount;
}

// Sprite:frame (id, frame)
void spriteFrame()
{
    if (!requireMainWindow(2))
        return;
    const auto [id, frame] = popInts<2>();
    CSprite* sprite = spriteOr(id, "Sprite:frame", SpriteMissing::LOADED);
    if (!sprite || !sprite->image)
        return;
    if (!frameExists(sprite, frame))
        nativeReport(NativeReport::WARNING, "Sprite:frame attempted to change to frame %d in sprite %d, which doesn't exist\n",
            frame, id);
    sprite->setFrame(frame);
}

// Sprite:rate (id, ticks per frame)
void spriteRate()
{
    if (!requireMainWindow(2))
        return;
    const float rate = vmPopFloat();
    if (CSprite* sprite = spriteOr(vmPopInt(), "Sprite:rate", SpriteMissing::LOADED)) {
        sprite->rate = rate;
        sprite->playing = rate != 0.0f;
    }
}

// Sprite:getRate (id) -> float
void spriteGetRate()
{
    if (!requireMainWindow(1, NativeResult::FLOAT))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:getRate", SpriteMissing::LOADED);
    vmPushFloat(sprite ? sprite->rate : 0.0f);
}

// Sprite:numFrames (id)
void spriteNumFrames()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:numFrames", SpriteMissing::LOADED);
    vmPushInt(sprite && sprite->image ? sprite->image->frameCount : 0);
}

// Sprite:getFrame (id)
void spriteGetFrame()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:getFrame", SpriteMissing::LOADED);
    vmPushInt(sprite && sprite->image ? sprite->frame : 0);
}

// Sprite:animation (id, animation id)
void spriteAnimation()
{
    if (!requireMainWindow(2))
        return;
    const auto [id, animation] = popInts<2>();
    CSprite* sprite = spriteOr(id, "Sprite:animation", SpriteMissing::LOADED);
    if (!sprite || !sprite->image)
        return;
    if (uint32_t(animation) != sprite->animation)
        sprite->setAnimation(uint32_t(animation));
    sprite->setFrame(1);
    sprite->repeat = 1;
    sprite->rate = 1.0f;
    sprite->loopsDone = 0;
    sprite->done = false;
    sprite->playing = true;
    sprite->mode = SpriteForward;
}

// Sprite:getAnimation (id)
void spriteGetAnimation()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:getAnimation", SpriteMissing::CREATED);
    vmPushInt(sprite ? int32_t(sprite->animation) : 0);
}

// Sprite:hasAnimation (id, animation id)
void spriteHasAnimation()
{
    if (!requireMainWindow(2, NativeResult::INT))
        return;
    const auto [id, animation] = popInts<2>();
    CSprite* sprite = spriteOr(id, "Sprite:hasAnimation", SpriteMissing::CREATED);
    vmPushInt(sprite && sprite->image ? sprite->image->hasAnimation(uint32_t(animation)) : 0);
}

// Sprite:getAnimations (id) -> INT32 array of animation ids
void spriteGetAnimations()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:getAnimations", SpriteMissing::CREATED);
    if (!sprite) {
        vmPushInt(0);
        return;
    }
    CSpriteImage* image = sprite->image;
    pushIdArray(image ? image->animationIds() : nullptr, image ? image->animationCount : 0);
}

// Sprite:animationBounds (id, animation id) -> left, top, width, height
void spriteAnimationBounds()
{
    if (!spriteWindow(2, 4))
        return;
    const auto [id, animation] = popInts<2>();
    CSprite* sprite = spriteOr(id, "Sprite:animationBounds", SpriteMissing::LOADED);
    if (!sprite || !sprite->image) {
        pushZeros(4);
        return;
    }
    // A temporary switch has setAnimation's effects: frame 1, link points rebuilt, attachments
    // revalidated.
    const uint32_t current = sprite->animation;
    const bool switched = uint32_t(animation) != current;
    if (switched)
        sprite->setAnimation(uint32_t(animation));
    const RECT r = sprite->image->extent;
    if (switched)
        sprite->setAnimation(current);
    vmPushInt(r.left);
    vmPushInt(r.top);
    vmPushInt(r.right - r.left);
    vmPushInt(r.bottom - r.top);
}

// Sprite:frameBounds (id, frame, layer: -1 all, -2 visible, else a layer id) -> left, top, width,
// height relative to the registration point
void spriteFrameBounds()
{
    if (!spriteWindow(3, 4))
        return;
    const auto [id, frame, layer] = popInts<3>();
    CSprite* sprite = spriteOr(id, "Sprite:frameBounds", SpriteMissing::LOADED);
    if (!sprite || !sprite->image) {
        pushZeros(4);
        return;
    }
    if (!frameExists(sprite, frame)) {
        nativeReport(NativeReport::WARNING,
            "Sprite:frameBounds attempted to select to frame %d in sprite %d, which doesn't exist\n", frame, id);
        pushZeros(4);
        return;
    }
    CSpriteImage* image = sprite->image;
    RECT r;
    if (layer == -1)
        image->frameBounds(&r, image->currentAnimation(), frame - 1);
    else if (layer == -2)
        image->currentFrameBounds(&r, frame - 1);
    else
        image->layerBounds(&r, uint32_t(layer), image->currentAnimation(), frame - 1);
    vmPushInt(r.left - image->regX);
    vmPushInt(r.top - image->regY);
    vmPushInt(r.right - r.left);
    vmPushInt(r.bottom - r.top);
}

// Sprite:loop (id, repeat)
void spriteLoop()
{
    if (!requireMainWindow(2))
        return;
    const auto [id, repeat] = popInts<2>();
    if (CSprite* sprite = spriteOr(id, "Sprite:loop", SpriteMissing::LOADED)) {
        sprite->mode = SpriteForward;
        sprite->setFrame(1);
        sprite->repeat = repeat;
        restartPlayback(sprite);
    }
}

// Sprite:reverse (id, repeat)
void spriteReverse()
{
    if (!requireMainWindow(2))
        return;
    const auto [id, repeat] = popInts<2>();
    if (CSprite* sprite = spriteOr(id, "Sprite:reverse", SpriteMissing::LOADED)) {
        sprite->mode = SpriteBackward;
        if (sprite->image)
            sprite->setFrame(sprite->image->frameCount);
        sprite->repeat = repeat;
        restartPlayback(sprite);
    }
}

// Sprite:rangeLoop (id, start, end, repeat)
void spriteRangeLoop()
{
    if (!requireMainWindow(4))
        return;
    const auto [id, start, end, repeat] = popInts<4>();
    if (CSprite* sprite = spriteOr(id, "Sprite:rangeLoop", SpriteMissing::LOADED)) {
        sprite->mode = SpriteForward;
        sprite->setFrame(start);
        sprite->startFrame = start;
        sprite->endFrame = end;
        sprite->repeat = repeat;
        restartPlayback(sprite);
    }
}

// Sprite:pingPong (id, repeat)
void spritePingPong()
{
    if (!requireMainWindow(2))
        return;
    const auto [id, repeat] = popInts<2>();
    if (CSprite* sprite = spriteOr(id, "Sprite:pingPong", SpriteMissing::LOADED)) {
        sprite->mode = SpritePingPong;
        sprite->setFrame(1);
        sprite->repeat = repeat;
        restartPlayback(sprite);
    }
}

// The playback state queries (id) -> INT32.
void spriteState(const char* name, int32_t (*read)(const CSprite&))
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), name, SpriteMissing::LOADED);
    vmPushInt(sprite ? read(*sprite) : 0);
}

void spriteGetLoop()
{
    spriteState("Sprite:getLoop", [](const CSprite& s) { return s.repeat; });
}

void spriteGetCurrentLoop()
{
    spriteState("Sprite:getCurrentLoop", [](const CSprite& s) { return s.loopsDone; });
}

void spritePlaying()
{
    spriteState("Sprite:playing", [](const CSprite& s) { return int32_t(s.playing); });
}

void spriteDone()
{
    spriteState("Sprite:done", [](const CSprite& s) { return int32_t(s.done); });
}

// The layer switches (id, layer): the image's operation, then the sprite is redrawn.
void spriteLayerSwitch(const char* name, void (*change)(CSpriteImage&, int32_t))
{
    if (!requireMainWindow(2))
        return;
    const auto [id, layer] = popInts<2>();
    CSprite* sprite = spriteOr(id, name, SpriteMissing::LOADED);
    if (!sprite || !sprite->image)
        return;
    change(*sprite->image, layer);
    sprite->invalidate();
}

void spriteShowLayer()
{
    spriteLayerSwitch("Sprite:showLayer", [](CSpriteImage& i, int32_t layer) { i.showLayer(uint32_t(layer)); });
}

void spriteHideLayer()
{
    spriteLayerSwitch("Sprite:hideLayer", [](CSpriteImage& i, int32_t layer) { i.hideLayer(uint32_t(layer)); });
}

void spriteShowLayerNum()
{
    spriteLayerSwitch("Sprite:showLayerNum", [](CSpriteImage& i, int32_t number) { i.showLayerAt(number - 1); });
}

void spriteHideLayerNum()
{
    spriteLayerSwitch("Sprite:hideLayerNum", [](CSpriteImage& i, int32_t number) { i.hideLayerAt(number - 1); });
}

// Sprite:hasLayer (id, layer id)
void spriteHasLayer()
{
    if (!requireMainWindow(2, NativeResult::INT))
        return;
    const auto [id, layer] = popInts<2>();
    CSprite* sprite = spriteOr(id, "Sprite:hasLayer", SpriteMissing::CREATED);
    vmPushInt(sprite && sprite->image ? sprite->image->hasLayer(uint32_t(layer)) : 0);
}

// Sprite:getLayerIDs (id) -> INT32 array of layer ids
void spriteGetLayerIds()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:getLayerIDs", SpriteMissing::CREATED);
    if (!sprite) {
        vmPushInt(0);
        return;
    }
    CSpriteImage* image = sprite->image;
    pushIdArray(image ? image->layerIds() : nullptr, image ? image->layerCount : 0);
}

// Sprite:isLayerHiddenNum (id, layer index from 0), Sprite:isLayerHidden (id, layer id): silent
void spriteIsLayerHiddenNum()
{
    if (!requireMainWindow(2, NativeResult::INT))
        return;
    const auto [id, index] = popInts<2>();
    CSprite* sprite = findSprite(uint32_t(id));
    vmPushInt(sprite && sprite->image ? sprite->image->isLayerHiddenAt(index) : 0);
}

void spriteIsLayerHidden()
{
    if (!requireMainWindow(2, NativeResult::INT))
        return;
    const auto [id, layer] = popInts<2>();
    CSprite* sprite = findSprite(uint32_t(id));
    vmPushInt(sprite && sprite->image ? sprite->image->isLayerHidden(uint32_t(layer)) : 0);
}

// The frame a trigger native asks about: 0 is the current frame where allowed; 0 when the frame
// is outside the animation or the sprite has no image.
int32_t triggerFrame(const CSprite* sprite, int32_t frame, bool zeroIsCurrent)
{
    if (frame == 0 && zeroIsCurrent)
        frame = sprite->frame;
    return frameExists(sprite, frame) ? frame : 0;
}

// Sprite:trigger (id, trigger id, frame)
void spriteTrigger()
{
    if (!requireMainWindow(3, NativeResult::INT))
        return;
    const auto [id, trigger, frame] = popInts<3>();
    CSprite* sprite = spriteOr(id, "Sprite:trigger", SpriteMissing::LOADED);
    const int32_t f = sprite ? triggerFrame(sprite, frame, true) : 0;
    vmPushInt(f ? sprite->image->hasTrigger(f - 1, uint32_t(trigger)) : 0);
}

// Sprite:triggers (id, frame)
void spriteTriggers()
{
    if (!requireMainWindow(2, NativeResult::INT))
        return;
    const auto [id, frame] = popInts<2>();
    CSprite* sprite = spriteOr(id, "Sprite:triggers", SpriteMissing::LOADED);
    const int32_t f = sprite ? triggerFrame(sprite, frame, true) : 0;
    vmPushInt(f ? sprite->image->hasTriggers(f - 1) : 0);
}

// Sprite:getTriggers (id, frame) -> INT32 array of the frame's trigger ids, or 0
void spriteGetTriggers()
{
    if (!requireMainWindow(2, NativeResult::INT))
        return;
    const auto [id, frame] = popInts<2>();
    CSprite* sprite = spriteOr(id, "Sprite:getTriggers", SpriteMissing::CREATED);
    const int32_t f = sprite ? triggerFrame(sprite, frame, false) : 0;
    const int count = f ? sprite->image->triggerCount(f - 1) : 0;
    uint32_t* ids = count > 0 ? sprite->image->triggerIds(f - 1) : nullptr;
    if (!ids) {
        vmPushInt(0);
        return;
    }
    pushIdArray(ids, count);
}

constexpr NativeDeclaration kAnimationNatives[] = {
    DECLARED(30015, "Sprite:frame", "id:SPRITE, frame:INT32", "", MAIN_WINDOW, spriteFrame,
        "With an image: a frame from 1 to the frame count is selected with CSprite::setFrame(frame)."),
    DECLARED(30016, "Sprite:rate", "id:SPRITE, rate:FLOAT", "", MAIN_WINDOW, spriteRate,
        "Frame duration = rate."),
    DECLARED(30017, "Sprite:numFrames", "id:SPRITE", "INT32", MAIN_WINDOW, spriteNumFrames,
        "The image's frame count. An unknown id warns and pushes 0."),
    DECLARED(30021, "Sprite:getFrame", "id:SPRITE", "INT32", MAIN_WINDOW, spriteGetFrame,
        "The current frame; 0 without an image. An unknown id warns and pushes 0."),
    DECLARED(30022, "Sprite:getRate", "id:SPRITE", "FLOAT", MAIN_WINDOW, spriteGetRate,
        "The frame duration. An unknown id warns and pushes 0.0."),
    DECLARED(30025, "Sprite:animation", "id:SPRITE, animationId:INT32", "", MAIN_WINDOW, spriteAnimation,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30026, "Sprite:showLayer", "id:SPRITE, layerId:INT32", "", ANY_WINDOW, spriteShowLayer,
        "With an image: CSpriteImage::showLayer(layer id), then CDrawable::invalidate."),
    DECLARED(30027, "Sprite:hideLayer", "id:SPRITE, layerId:INT32", "", ANY_WINDOW, spriteHideLayer,
        "With an image: CSpriteImage::hideLayer(layer id), then invalidate."),
    DECLARED(30028, "Sprite:animationBounds", "id:SPRITE, animationId:INT32", "INT32", ANY_WINDOW, spriteAnimationBounds,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30029, "Sprite:loop", "id:SPRITE, repeatCount:INT32", "", MAIN_WINDOW, spriteLoop,
        "Mode forward; CSprite::setFrame(1)."),
    DECLARED(30030, "Sprite:getLoop", "id:SPRITE", "INT32", ANY_WINDOW, spriteGetLoop,
        "The repeat count. An unknown id warns and pushes 0."),
    DECLARED(30031, "Sprite:getCurrentLoop", "id:SPRITE", "INT32", ANY_WINDOW, spriteGetCurrentLoop,
        "Loops done. An unknown id warns and pushes 0."),
    DECLARED(30032, "Sprite:playing", "id:SPRITE", "INT32", ANY_WINDOW, spritePlaying,
        "Playing flag != 0. An unknown id warns and pushes 0."),
    DECLARED(30033, "Sprite:done", "id:SPRITE", "INT32", ANY_WINDOW, spriteDone,
        "Done flag != 0. An unknown id warns and pushes 0."),
    DECLARED(30034, "Sprite:frameBounds", "id:SPRITE, frame:INT32, layer:INT32", "INT32", ANY_WINDOW, spriteFrameBounds,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30035, "Sprite:showLayerNum", "id:SPRITE, layerNumber:INT32", "", ANY_WINDOW, spriteShowLayerNum,
        "With an image: CSpriteImage::showLayerAt(number - 1), then invalidate."),
    DECLARED(30036, "Sprite:hideLayerNum", "id:SPRITE, layerNumber:INT32", "", ANY_WINDOW, spriteHideLayerNum,
        "With an image: CSpriteImage::hideLayerAt(number - 1), then invalidate."),
    DECLARED(30037, "Sprite:trigger", "id:SPRITE, triggerId:INT32, frame:INT32", "INT32", MAIN_WINDOW, spriteTrigger,
        "Frame 0 means the current frame. An unknown id warns and pushes 0."),
    DECLARED(30038, "Sprite:triggers", "id:SPRITE, frame:INT32", "INT32", MAIN_WINDOW, spriteTriggers,
        "Frame 0 means the current frame. An unknown id warns and pushes 0."),
    DECLARED(30065, "Sprite:getAnimation", "id:SPRITE", "INT32", MAIN_WINDOW, spriteGetAnimation,
        "The current animation id (also without an image). An unknown id warns and pushes 0."),
    DECLARED(30066, "Sprite:hasLayer", "id:SPRITE, layerId:INT32", "INT32", MAIN_WINDOW, spriteHasLayer,
        "CSpriteImage::hasLayer(layer id). An unknown id warns and pushes 0."),
    DECLARED(30067, "Sprite:hasAnimation", "id:SPRITE, animationId:INT32", "INT32", MAIN_WINDOW, spriteHasAnimation,
        "The image's CSpriteImage::hasAnimation(id). An unknown id warns and pushes 0."),
    DECLARED(30077, "Sprite:getAnimations", "id:SPRITE", "INT32[]", MAIN_WINDOW, spriteGetAnimations,
        "A new INT32 array with bounds 1 to the animation count holding the image's animation ids in its order (CSpriteImage::animationIds). An unknown id warns and pushes INT32 0."),
    DECLARED(30078, "Sprite:getLayerIDs", "id:SPRITE", "INT32[]", MAIN_WINDOW, spriteGetLayerIds,
        "A new INT32 array with bounds 1 to the layer count holding the image's layer ids (CSpriteImage::layerIds). An unknown id warns and pushes INT32 0."),
    DECLARED(30085, "Sprite:reverse", "id:SPRITE, repeatCount:INT32", "", MAIN_WINDOW, spriteReverse,
        "Mode backward; CSprite::setFrame(frame count) (nothing without an image)."),
    DECLARED(30086, "Sprite:rangeLoop", "id:SPRITE, startFrame:INT32, endFrame:INT32, repeatCount:INT32", "", MAIN_WINDOW, spriteRangeLoop,
        "Mode forward; CSprite::setFrame(start)."),
    DECLARED(30087, "Sprite:pingPong", "id:SPRITE, repeatCount:INT32", "", MAIN_WINDOW, spritePingPong,
        "Mode ping-pong; CSprite::setFrame(1)."),
    DECLARED(30088, "Sprite:isLayerHiddenNum", "id:SPRITE, layerIndex:INT32", "INT32", MAIN_WINDOW, spriteIsLayerHiddenNum,
        "CSpriteImage::isLayerHiddenAt(index), the index passed unchanged. An unknown id pushes 0."),
    DECLARED(30089, "Sprite:isLayerHidden", "id:SPRITE, layerId:INT32", "INT32", MAIN_WINDOW, spriteIsLayerHidden,
        "CSpriteImage::isLayerHidden(layer id). An unknown id pushes 0."),
    DECLARED(30090, "Sprite:getTriggers", "id:SPRITE, frame:INT32", "INT32[]", MAIN_WINDOW, spriteGetTriggers,
        "N = CSpriteImage::triggerCount(frame - 1). An unknown id warns and pushes 0."),
};

}

std::span<const NativeDeclaration> spriteAnimationNatives()
{
    return kAnimationNatives;
}
