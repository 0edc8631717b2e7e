// The Sprite natives of animation: frames, rate, animations, playback patterns and state, the
// layers of a CAN image and the triggers of its frames. The stepping itself is CSprite::advance,
// run by the per-frame sprite update.
#include <cstdint>
#include <tuple>

#include "engine/IdTables.h"
#include "engine/NativeDeclarations.h"
#include "foundation/Memory.h"
#include "natives/SpriteNativeParts.h"
#include "render/Sprite.h"
#include "vm/VmInterface.h"

namespace {

// A playback restart: no loops done, not done, playing unless the rate is 0.
void restartPlayback(CSprite& sprite)
{
    // Only the pass counter and the done mark are reset. At rate 0 playing is left as it was, so a
    // stopped sprite stays stopped until Sprite:rate. Callers set mode, frame and repeat before
    // calling this.
    sprite.loopsDone = 0;
    sprite.done = false;
    if (sprite.rate != 0.0f)
        sprite.playing = true;
}

// Pushes a new INT32 array 1..count of the ids (from memAlloc, freed here); an empty array for
// none.
Pushed pushIdArray(uint32_t* ids, int32_t count)
{
    // A null list pushes an empty array whatever count holds, so callers can pass the image's
    // count even when no list was built.
    vmPushArray(VESKO_INT32, ids, ids ? count : 0);
    memFree(ids);
    return {};
}

bool frameExists(const CSprite& sprite, int32_t frame)
{
    // Frames are numbered from 1 up to frameCount inclusive: with 8 frames, 1 to 8 exist and 0 and
    // 9 do not. Without an image no frame exists.
    return sprite.image && frame >= 1 && frame <= sprite.image->frameCount;
}

// A frame outside the animation is reported, and selected all the same.
void spriteFrame(NativeName native, LoadedSprite sprite, int32_t frame)
{
    // Without an image nothing happens, not even the warning.
    if (!sprite->image)
        return;
    if (!frameExists(*sprite, frame))
        nativeReport(NativeReport::WARNING, "%s attempted to change to frame %d in sprite %d, which doesn't exist\n",
            native.text, frame, sprite.id);
    // What a frame that doesn't exist does to the sprite is left to setFrame; the warning does not
    // stop it.
    sprite->setFrame(frame);
}

void spriteRate(LoadedSprite sprite, float rate)
{
    // Any rate other than 0.0 sets the sprite playing, including a negative rate or NaN, since NaN
    // compares unequal to 0.0. loopsDone and done are left alone, so a rate change does not
    // restart the passes.
    sprite->rate = rate;
    sprite->playing = rate != 0.0f;
}

float spriteGetRate(LoadedSprite sprite)
{
    // The rate as stored, with 0.0 and any negative value given back unchanged.
    return sprite->rate;
}

int32_t spriteNumFrames(LoadedSprite sprite)
{
    // 0 without an image, which lets scripts tell that case apart from a picture.
    return sprite->image ? sprite->image->frameCount : 0;
}

int32_t spriteGetFrame(LoadedSprite sprite)
{
    // The frame field is read only when there is an image; without one, 0 is given whatever the
    // field holds.
    return sprite->image ? sprite->frame : 0;
}

void spriteAnimation(LoadedSprite sprite, int32_t animation)
{
    if (!sprite->image)
        return;
    // setAnimation runs only for a different id, but frame and playback are reset either way.
    // Selecting the current animation again therefore restarts it from frame 1 without rebuilding
    // it.
    if (uint32_t(animation) != sprite->animation)
        sprite->setAnimation(uint32_t(animation));
    sprite->setFrame(1);
    // Repeat 1, rate 1.0 and forward mode overwrite what Sprite:loop, Sprite:rate and
    // Sprite:reverse set. startFrame and endFrame are not touched, so a range set earlier stays.
    sprite->repeat = 1;
    sprite->rate = 1.0f;
    sprite->loopsDone = 0;
    sprite->done = false;
    sprite->playing = true;
    sprite->mode = SpriteForward;
}

int32_t spriteGetAnimation(CreatedSprite sprite)
{
    // Read without checking for an image, so the id last selected is given even when the sprite
    // has none.
    return int32_t(sprite->animation);
}

int32_t spriteHasAnimation(CreatedSprite sprite, int32_t animation)
{
    // The id is cast to uint32, so a negative id is looked up as a large unsigned one.
    return sprite->image ? sprite->image->hasAnimation(uint32_t(animation)) : 0;
}

Pushed spriteGetAnimations(CreatedSprite sprite)
{
    CSpriteImage* image = sprite->image;
    // The list and its count come from the same image, or neither is taken.
    return pushIdArray(image ? image->animationIds() : nullptr, image ? image->animationCount : 0);
}

using Bounds = std::tuple<int32_t, int32_t, int32_t, int32_t>;

// Left, top, width, height of the animation's extent.
Bounds spriteAnimationBounds(LoadedSprite sprite, int32_t animation)
{
    // Without an image all four values are zeros.
    if (!sprite->image)
        return {};
    // A temporary switch has setAnimation's effects: frame 1, link points rebuilt, attachments
    // revalidated. An id the image lacks (0 names its first) selects nothing: no switch, and the
    // extent read is the current animation's.
    const uint32_t current = sprite->animation;
    // switched is true only for an id other than the current one that is either 0 or one the image
    // has. For example, with current 3 and a request for 5 that the image lacks, there is no
    // switch and animation 3's extent is read.
    const bool switched
        = uint32_t(animation) != current && (animation == 0 || sprite->image->hasAnimation(uint32_t(animation)));
    if (switched)
        sprite->setAnimation(uint32_t(animation));
    // The extent is copied while the requested animation is selected, before switching back
    // replaces it.
    const RECT r = sprite->image->extent;
    if (switched)
        sprite->setAnimation(current);
    // Right and bottom become width and height: an extent of 10, 20, 50, 60 gives 10, 20, 40, 40.
    return { r.left, r.top, r.right - r.left, r.bottom - r.top };
}

// Left, top, width, height relative to the registration point of the frame over all layers
// (layer -1), over the visible layers (-2) or of one layer (a layer id).
Bounds spriteFrameBounds(NativeName native, LoadedSprite sprite, int32_t frame, int32_t layer)
{
    if (!sprite->image)
        return {};
    // frameSelectable has already warned about a frame outside the animation, so zeros are given.
    if (!frameSelectable(native, sprite, frame))
        return {};
    CSpriteImage* image = sprite->image;
    RECT r;
    // The layer argument picks the method: -1 covers all layers of the current animation, -2 the
    // visible ones, and any other value is a layer id cast to uint32. Each method takes the frame
    // as a zero-based index, frame - 1.
    if (layer == -1)
        image->frameBounds(&r, image->currentAnimation(), frame - 1);
    else if (layer == -2)
        image->currentFrameBounds(&r, frame - 1);
    else
        image->layerBounds(&r, uint32_t(layer), image->currentAnimation(), frame - 1);
    // The registration point is subtracted from left and top only: a rectangle of 10, 20, 50, 60
    // with registration 30, 40 gives -20, -20, 40, 40.
    return { r.left - image->regX, r.top - image->regY, r.right - r.left, r.bottom - r.top };
}

void spriteLoop(LoadedSprite sprite, int32_t repeat)
{
    sprite->mode = SpriteForward;
    // Frame 1 is set whatever range is stored, so the first pass starts at 1 even when the range
    // begins later.
    sprite->setFrame(1);
    sprite->repeat = repeat;
    restartPlayback(*sprite);
}

void spriteReverse(LoadedSprite sprite, int32_t repeat)
{
    sprite->mode = SpriteBackward;
    // Without an image the frame is left as it is, but mode, repeat and the restart still apply.
    if (sprite->image)
        sprite->setFrame(sprite->image->frameCount);
    sprite->repeat = repeat;
    restartPlayback(*sprite);
}

// The pass starts on the range's first frame within the animation (a start of 0 or past the last
// frame included), so the frame read is the frame shown from the start.
void spriteRangeLoop(LoadedSprite sprite, int32_t start, int32_t end, int32_t repeat)
{
    sprite->mode = SpriteForward;
    // Start and end are stored before playedRange is read, because the first frame chosen is
    // derived from them.
    sprite->startFrame = start;
    sprite->endFrame = end;
    sprite->setFrame(sprite->playedRange().start);
    sprite->repeat = repeat;
    restartPlayback(*sprite);
}

// Every ping-pong starts forward, also after one that ended on its way back.
void spritePingPong(LoadedSprite sprite, int32_t repeat)
{
    sprite->mode = SpritePingPong;
    // Setting step to 1 is what starts the trip forward; setting the mode alone would keep the
    // step an earlier trip left.
    sprite->step = 1;
    sprite->setFrame(1);
    sprite->repeat = repeat;
    restartPlayback(*sprite);
}

int32_t spriteGetLoop(LoadedSprite sprite)
{
    // Given as stored, 0 and counts below -1 included; how such counts play is decided by the
    // stepping, not here.
    return sprite->repeat;
}

int32_t spriteGetCurrentLoop(LoadedSprite sprite)
{
    // A plain read of the counter that restartPlayback zeroes and the stepping advances.
    return sprite->loopsDone;
}

int32_t spritePlaying(LoadedSprite sprite)
{
    // The bool converts to 1 or 0.
    return int32_t(sprite->playing);
}

int32_t spriteDone(LoadedSprite sprite)
{
    return int32_t(sprite->done);
}

// The layer switches: the image's operation on the layer, then the sprite is redrawn; nothing
// without an image.
template <void (*Change)(CSpriteImage&, int32_t)>
void spriteLayerSwitch(LoadedSprite sprite, int32_t layer)
{
    // Change is fixed at compile time, one instance per native in the table below. The sprite is
    // invalidated after every change so that it is redrawn with the new set of layers.
    if (!sprite->image)
        return;
    Change(*sprite->image, layer);
    sprite->invalidate();
}

void showLayer(CSpriteImage& image, int32_t layer)
{
    // Layer ids are passed as uint32, so -1 names the largest id.
    image.showLayer(uint32_t(layer));
}

void hideLayer(CSpriteImage& image, int32_t layer)
{
    image.hideLayer(uint32_t(layer));
}

// Layers are numbered from 1: a number below names none.
void showLayerNumber(CSpriteImage& image, int32_t number)
{
    // Number 1 is index 0, so showLayerNum 3 shows the layer at index 2. 0 and negative numbers
    // are dropped here rather than passed on as an index.
    if (number >= 1)
        image.showLayerAt(number - 1);
}

void hideLayerNumber(CSpriteImage& image, int32_t number)
{
    if (number >= 1)
        image.hideLayerAt(number - 1);
}

int32_t spriteHasLayer(CreatedSprite sprite, int32_t layer)
{
    // The id is cast to uint32 as in the layer switches; 0 without an image.
    return sprite->image ? sprite->image->hasLayer(uint32_t(layer)) : 0;
}

Pushed spriteGetLayerIds(CreatedSprite sprite)
{
    CSpriteImage* image = sprite->image;
    // As with animations, the layer list and its count come from the same image.
    return pushIdArray(image ? image->layerIds() : nullptr, image ? image->layerCount : 0);
}

int32_t spriteIsLayerHiddenNum(QuietSprite sprite, int32_t index)
{
    // The index goes through unchanged, counted from 0, unlike showLayerNumber, which subtracts 1
    // first.
    return sprite->image ? sprite->image->isLayerHiddenAt(index) : 0;
}

int32_t spriteIsLayerHidden(QuietSprite sprite, int32_t layer)
{
    return sprite->image ? sprite->image->isLayerHidden(uint32_t(layer)) : 0;
}

// The frame a trigger native asks about: 0 is the current frame where allowed; 0 when the frame
// is outside the animation or the sprite has no image.
int32_t triggerFrame(const CSprite& sprite, int32_t frame, bool zeroIsCurrent)
{
    // 0 becomes the current frame only where allowed, and the result then passes the same check as
    // any frame. Sprite:getTriggers passes false, so a frame of 0 there always yields 0.
    if (frame == 0 && zeroIsCurrent)
        frame = sprite.frame;
    return frameExists(sprite, frame) ? frame : 0;
}

int32_t spriteTrigger(LoadedSprite sprite, int32_t trigger, int32_t frame)
{
    const int32_t f = triggerFrame(*sprite, frame, true);
    // f counts from 1 and the image counts frames from 0, hence f - 1. With f of 0 the image is
    // not asked, which also covers a sprite without one.
    return f ? sprite->image->hasTrigger(f - 1, uint32_t(trigger)) : 0;
}

int32_t spriteTriggers(LoadedSprite sprite, int32_t frame)
{
    const int32_t f = triggerFrame(*sprite, frame, true);
    return f ? sprite->image->hasTriggers(f - 1) : 0;
}

// A frame without triggers gives the INT32 0 rather than an array.
Pushed spriteGetTriggers(CreatedSprite sprite, int32_t frame)
{
    const int32_t f = triggerFrame(*sprite, frame, false);
    // The id list is asked for only when the count is positive, so a frame without triggers, like
    // one that doesn't exist, takes the INT32 0 branch.
    const int count = f ? sprite->image->triggerCount(f - 1) : 0;
    uint32_t* ids = count > 0 ? sprite->image->triggerIds(f - 1) : nullptr;
    if (!ids) {
        vmPushInt(0);
        return {};
    }
    return pushIdArray(ids, count);
}

// The table that spriteAnimationNatives hands out; it is static, so views of it stay valid for as
// long as the program runs.
constexpr NativeDeclaration kAnimationNatives[] = {
    NATIVE(30015, "Sprite:frame", "id:SPRITE, frame:INT32", "", MAIN_WINDOW, spriteFrame,
        "Shows the frame (from 1) of the current animation; the playback goes on from there. A frame outside it "
        "warns, keeps the frame shown and marks the sprite done (Sprite:done gives 1 until a frame is shown again: "
        "on a playing sprite, at its next step); nothing without an image; an unknown id warns."),
    NATIVE(30016, "Sprite:rate", "id:SPRITE, rate:FLOAT", "", MAIN_WINDOW, spriteRate,
        "Sets how many ticks (frames of the engine) each frame of the animation stays (a rate of 1.0 or less, or "
        "NaN, steps every tick; one above 2147483647 never steps); 0.0 stops the playback (not playing), any other "
        "rate sets it playing; an unknown id warns."),
    NATIVE(30017, "Sprite:numFrames", "id:SPRITE", "INT32", MAIN_WINDOW, spriteNumFrames,
        "The number of frames of the current animation (1 for a picture); 0 without an image or for an unknown id "
        "(warning)."),
    NATIVE(30021, "Sprite:getFrame", "id:SPRITE", "INT32", MAIN_WINDOW, spriteGetFrame,
        "The frame shown (from 1) while the sprite stands still; while it plays, the frame its next step shows (so "
        "the frame shown once the playback has ended); 1 for a CAN without a usable animation, which has no frame; "
        "0 without an image or for an unknown id (warning)."),
    NATIVE(30022, "Sprite:getRate", "id:SPRITE", "FLOAT", MAIN_WINDOW, spriteGetRate,
        "The rate: the ticks each frame stays; 0.0 for an unknown id (warning)."),
    NATIVE(30025, "Sprite:animation", "id:SPRITE, animationId:INT32", "", MAIN_WINDOW, spriteAnimation,
        "Selects the animation (0: the image's first; an id the image lacks keeps the frames shown) and plays it "
        "forward once from frame 1 at rate 1.0, to the end of a frame range Sprite:rangeLoop set (the range "
        "stays). Another animation's layers keep the flips, turns, scales and blends of the layers of the same "
        "non-zero id, and its own registration point replaces one Sprite:setRegPoint set. Nothing without an "
        "image; an unknown id warns."),
    NATIVE(30026, "Sprite:showLayer", "id:SPRITE, layerId:INT32", "", MAIN_WINDOW,
        spriteLayerSwitch<showLayer>, "Shows every layer with that id, also in animations selected later; nothing without an image (or a "
        "picture); an unknown id warns."),
    NATIVE(30027, "Sprite:hideLayer", "id:SPRITE, layerId:INT32", "", MAIN_WINDOW,
        spriteLayerSwitch<hideLayer>, "Hides every layer with that id, also in animations selected later; nothing without an image (or a "
        "picture); an unknown id warns."),
    NATIVE(30028, "Sprite:animationBounds", "id:SPRITE, animationId:INT32", "INT32, INT32, INT32, INT32", MAIN_WINDOW,
        spriteAnimationBounds,
        "The left, top (from the image's own registration point, not one Sprite:setRegPoint set), width and "
        "height of the whole animation; a picture's are 0, 0 and its size. Asking for another "
        "animation than the current one switches to it and back, as Sprite:animation would: the sprite is left on "
        "frame 1 with its animation's own registration point, its layers whose ids that animation lacks lose "
        "their flips, turns, scales and blends, and a sprite attached at a link that animation lacks is detached. "
        "An animation id the image lacks gives the current "
        "animation's bounds, without a warning, and leaves the sprite as it was. Zeros without an image or for an "
        "unknown id (warning)."),
    NATIVE(30029, "Sprite:loop", "id:SPRITE, repeatCount:INT32", "", MAIN_WINDOW, spriteLoop,
        "Plays forward from frame 1, repeatCount times (-1: for ever; 0 or below -1: once, kept as given for "
        "Sprite:getLoop), keeping the rate "
        "(at rate 0.0 nothing moves until Sprite:rate) and a frame range Sprite:rangeLoop set: the first pass "
        "still starts at frame 1 and runs to the range's end, the later ones run over the range; an unknown id "
        "warns."),
    NATIVE(30030, "Sprite:getLoop", "id:SPRITE", "INT32", MAIN_WINDOW, spriteGetLoop,
        "The repeat count as last given to Sprite:loop, Sprite:reverse, Sprite:rangeLoop or Sprite:pingPong, 0 "
        "and counts below -1 too, which play once (-1: for ever); 1 for a new sprite and after Sprite:image or "
        "Sprite:animation; 0 for an unknown id (warning)."),
    NATIVE(30031, "Sprite:getCurrentLoop", "id:SPRITE", "INT32", MAIN_WINDOW, spriteGetCurrentLoop,
        "The passes done since the playback started, each counted when the next one begins, so not the last: 0 "
        "during the first pass, and n - 1 during the last pass of Sprite:loop(id, n) and once it has ended "
        "(Sprite:done then gives 1); with -1 it keeps counting; 0 for an unknown id (warning)."),
    NATIVE(30032, "Sprite:playing", "id:SPRITE", "INT32", MAIN_WINDOW, spritePlaying,
        "1 while the sprite plays (a rate other than 0.0 and passes left), else 0; 0 for an unknown id "
        "(warning)."),
    NATIVE(30033, "Sprite:done", "id:SPRITE", "INT32", MAIN_WINDOW, spriteDone,
        "1 once the playback has made its passes, or after Sprite:frame asked for a frame outside the animation, "
        "until a frame is shown again (by Sprite:frame, a playback or an animation started, or on a playing "
        "sprite its next step); else 0; 0 for an unknown id (warning)."),
    NATIVE(30034, "Sprite:frameBounds", "id:SPRITE, frame:INT32, layer:INT32", "INT32, INT32, INT32, INT32",
        MAIN_WINDOW, spriteFrameBounds,
        "The left, top (from the registration point), width and height of the frame (from 1) of the current "
        "animation over all layers (layer -1), the visible ones (-2) or the layers with one id; a layer id no layer "
        "has, or -2 with every layer hidden, gives width and height 0 at minus the registration point; a picture "
        "gives its own rectangle for any layer id; zeros without an image, for a frame outside the animation "
        "(warning) or an unknown id (warning)."),
    NATIVE(30035, "Sprite:showLayerNum", "id:SPRITE, layerNumber:INT32", "", MAIN_WINDOW,
        spriteLayerSwitch<showLayerNumber>,
        "Shows the layer at that position (from 1) in the current animation; nothing without an image or for a "
        "position it lacks; an unknown id warns."),
    NATIVE(30036, "Sprite:hideLayerNum", "id:SPRITE, layerNumber:INT32", "", MAIN_WINDOW,
        spriteLayerSwitch<hideLayerNumber>,
        "Hides the layer at that position (from 1) in the current animation until another animation is selected "
        "(by Sprite:animation, or for a moment by Sprite:animationBounds), which shows it again unless "
        "Sprite:hideLayer hid its id; nothing without an image or for a position it lacks; an unknown id warns."),
    NATIVE(30037, "Sprite:trigger", "id:SPRITE, triggerId:INT32, frame:INT32", "INT32", MAIN_WINDOW, spriteTrigger,
        "1 when the frame (from 1; 0: the current one, which while the sprite plays is the frame its next step "
        "shows, as Sprite:getFrame names it) of the current animation carries the trigger id; 0 for a frame "
        "outside it, for a picture, without an image or for an unknown id (warning)."),
    NATIVE(30038, "Sprite:triggers", "id:SPRITE, frame:INT32", "INT32", MAIN_WINDOW, spriteTriggers,
        "1 when the frame (from 1; 0: the current one, which while the sprite plays is the frame its next step "
        "shows, as Sprite:getFrame names it) of the current animation carries any trigger; 0 for a frame outside "
        "it, for a picture, without an image or for an unknown id (warning)."),
    NATIVE(30065, "Sprite:getAnimation", "id:SPRITE", "INT32", MAIN_WINDOW, spriteGetAnimation,
        "The current animation's id as last selected (also an id the image lacks), kept without an image; 0 for an "
        "unknown id (warning)."),
    NATIVE(30066, "Sprite:hasLayer", "id:SPRITE, layerId:INT32", "INT32", MAIN_WINDOW, spriteHasLayer,
        "1 when the current animation has a layer of that id; 0 for a picture, without an image or for an unknown "
        "id (warning)."),
    NATIVE(30067, "Sprite:hasAnimation", "id:SPRITE, animationId:INT32", "INT32", MAIN_WINDOW, spriteHasAnimation,
        "1 when the image has an animation of that id; 0 for a picture, without an image or for an unknown id "
        "(warning)."),
    NATIVE(30077, "Sprite:getAnimations", "id:SPRITE", "INT32[]; failing INT32", MAIN_WINDOW, spriteGetAnimations,
        "A new array 1..n of the image's animation ids in its order (empty, bounds 1..0, without an image or for a "
        "picture); the INT32 0 for an unknown id (warning)."),
    NATIVE(30078, "Sprite:getLayerIDs", "id:SPRITE", "INT32[]; failing INT32", MAIN_WINDOW, spriteGetLayerIds,
        "A new array 1..n of the current animation's layer ids in layer order (empty, bounds 1..0, without an "
        "image or for a picture); the INT32 0 for an unknown id (warning)."),
    NATIVE(30085, "Sprite:reverse", "id:SPRITE, repeatCount:INT32", "", MAIN_WINDOW, spriteReverse,
        "Plays backward from the animation's last frame, repeatCount times (-1: for ever; 0 or below -1: once, "
        "kept as given for Sprite:getLoop), keeping the rate and a frame range Sprite:rangeLoop set: the first "
        "pass still starts at the last frame and runs down to the range's start, the later ones run over the "
        "range; an unknown id warns."),
    NATIVE(30086, "Sprite:rangeLoop", "id:SPRITE, startFrame:INT32, endFrame:INT32, repeatCount:INT32", "", MAIN_WINDOW,
        spriteRangeLoop,
        "Plays the frames startFrame..endFrame (endFrame 0: to the last frame) forward, repeatCount times (-1: for "
        "ever; 0 or below -1: once, kept as given for Sprite:getLoop), keeping the rate. The range is held within "
        "the current animation's frames whenever it plays: an end past the last frame plays to the last frame and "
        "one below 1 to frame 1, a start below 1 starts at frame 1 and a start past that end plays the end frame "
        "alone, so that Sprite:getFrame names only frames the animation has and ends on the frame shown. The "
        "range stays, as given, for Sprite:loop, Sprite:reverse, Sprite:pingPong and Sprite:animation, which start "
        "their first pass at frame 1 (Sprite:reverse at the last frame) all the same; an unknown id warns."),
    NATIVE(30087, "Sprite:pingPong", "id:SPRITE, repeatCount:INT32", "", MAIN_WINDOW, spritePingPong,
        "Plays forward from frame 1 and back, repeatCount round trips (-1: for ever; 0 or below -1: one, kept "
        "as given for Sprite:getLoop), "
        "each Sprite:pingPong starting forward, keeping the rate and a frame range Sprite:rangeLoop set: the "
        "first trip still starts at frame 1 and runs up to the range's end and back to its start, the later ones "
        "run within the range; an unknown id warns."),
    NATIVE(30088, "Sprite:isLayerHiddenNum", "id:SPRITE, layerIndex:INT32", "INT32", MAIN_WINDOW,
        spriteIsLayerHiddenNum,
        "1 when the layer at that position (from 0, unlike Sprite:hideLayerNum) of the current animation is "
        "hidden; 0 for a position it lacks, a picture, without an image or for an unknown id (silently)."),
    NATIVE(30089, "Sprite:isLayerHidden", "id:SPRITE, layerId:INT32", "INT32", MAIN_WINDOW, spriteIsLayerHidden,
        "1 when the first layer with that id in the current animation is hidden; 0 when none has it, for a "
        "picture, without an image or for an unknown id (silently)."),
    NATIVE(30090, "Sprite:getTriggers", "id:SPRITE, frame:INT32", "INT32[] or INT32; failing INT32", MAIN_WINDOW,
        spriteGetTriggers,
        "A new array 1..n of the trigger ids of the frame (from 1; 0 is no frame here) of the current animation; "
        "the INT32 0, not an array, when it has none, for a frame outside it, for a picture, without an image or "
        "for an unknown id (warning)."),
};

}

// Defined outside the anonymous namespace so that code elsewhere can use it. It warns with the
// native's name, the frame and the sprite id; here Sprite:frameBounds calls it before any bounds
// are read.
bool frameSelectable(NativeName native, const LoadedSprite& sprite, int32_t frame)
{
    if (frameExists(*sprite, frame))
        return true;
    nativeReport(NativeReport::WARNING, "%s attempted to select to frame %d in sprite %d, which doesn't exist\n",
        native.text, frame, sprite.id);
    return false;
}

std::span<const NativeDeclaration> spriteAnimationNatives()
{
    // The span views the static table itself, so it stays valid for the life of the program.
    return kAnimationNatives;
}
