// The Sprite natives that create, destroy and place sprites and give them their images; the
// per-frame sprite update with its frame callbacks; the "sprites" page; the family's registrar.
//
// Script code runs inside some of these natives (an owner object's destructor, its "init(O)V"),
// and that code may call Sprite natives on the very sprite being worked on, destroy it or create
// others. So a native never keeps a sprite pointer across script code: it finds the sprite by id
// again afterwards and stops when it is gone.
#include "engine/NativeDeclarations.h"
#include "natives/SpriteNatives.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "assets/formats/CanAnimation.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "host/MemoryCodeStream.h"
#include "natives/SpriteNativeParts.h"
#include "natives/tilemap/TileMap.h"
#include "render/Sprite.h"
#include "render/StillImage.h"
#include "vm/VeskoClass.h"
#include "vm/VmInterface.h"

namespace {

// ---- Script objects held by sprites ----

// Unlocks the sprite's owner object, clears the field and deletes the object, running its script
// destructor (which may destroy the sprite: callers find it again).
void deleteOwnerObject(CSprite* sprite)
{
    const int32_t owner = sprite->scriptObject;
    sprite->scriptObject = 0;
    if (owner == 0 || !vmIsObject(uint32_t(owner)))
        return;
    vmLockObject(uint32_t(owner), 0);
    vmDeleteObject(uint32_t(owner), 1);
}

// The sprite of id when it is still the sprite given; null when script code destroyed it.
CSprite* stillThere(int32_t id, const CSprite* sprite)
{
    CSprite* found = findSprite(uint32_t(id));
    return found == sprite ? found : nullptr;
}

// Every child that stops being attached, explicitly or not, lets its attachment object go.
void unlockAttachmentObject(CSprite* child)
{
    const int32_t object = child->attachObject;
    child->attachObject = 0;
    if (object != 0 && vmIsObject(uint32_t(object)))
        vmLockObject(uint32_t(object), 0);
}

// ---- Embedded classes ----

// A CAN lump's embedded class, loaded once per lump and found again by handle and name (a class
// table emptied by a VM reset gives the handle to another class).
struct EmbeddedClass {
    uint32_t handle = 0;
    std::string name;
};

std::map<uint32_t, EmbeddedClass>& embeddedClasses()
{
    static std::map<uint32_t, EmbeddedClass> classes;
    return classes;
}

// The class carried at the CAN image's class-code offset: loaded from the lump through a memory
// code stream the first time, the same class afterwards; 0 when the image carries none or it does
// not load (reported by the loader).
uint32_t embeddedClassOf(CCanAnimation& can)
{
    const uint32_t offset = can.classCodeOffset();
    CLump* lump = can.lump();
    if (offset == 0 || !lump)
        return 0;
    // The image checked that the name, the count and the code lie inside the lump.
    const char* name = reinterpret_cast<const char*>(lump->data + offset);
    const size_t nameLength = std::strlen(name);
    const uint8_t* countAt = lump->data + offset + nameLength + 1;
    const uint32_t codeSize = uint32_t(countAt[0]) | uint32_t(countAt[1]) << 8 | uint32_t(countAt[2]) << 16
        | uint32_t(countAt[3]) << 24;

    auto known = embeddedClasses().find(lump->id);
    if (known != embeddedClasses().end()) {
        CVeskoClass* cls = vmIsClass(known->second.handle) ? vmClassPtr(known->second.handle) : nullptr;
        if (cls && known->second.name == name && cls->name == name)
            return known->second.handle;
        embeddedClasses().erase(known);
    }
    auto stream = std::make_unique<CMemoryCodeStream>();
    stream->setBuffer(countAt + 4, int(codeSize));
    const uint32_t handle = vmLoadClasses(std::move(stream), name);
    if (handle != 0)
        embeddedClasses()[lump->id] = EmbeddedClass { handle, name };
    return handle;
}

// ---- Placing sprites on the screen ----

// A sprite's first image puts it into the engine's sprite list and the Foreground Matte Layer,
// marked to be drawn whole at the next render (its image came while it was in no layer, which
// marks nothing), so that what it covers on screen is known from then on.
void putOnScreen(CSprite* sprite)
{
    CEngineState* engine = getEngineState();
    engine->spriteList.pushBack(sprite);
    engine->foregroundLayer.add(sprite);
    sprite->invalidate();
}

// Takes the sprite out of the layers and the sprite list, releases its image, forgets its id and
// deletes it; then the image, when no sprite holds it any more.
void deleteSprite(CSprite* sprite)
{
    CEngineState* engine = getEngineState();
    if (sprite->parent)
        sprite->parent->remove(sprite);
    engine->spriteList.eraseValue(sprite);
    CSpriteImage* image = sprite->image;
    sprite->releaseImage();
    removeSprite(uint32_t(sprite->id));
    delete sprite;
    deleteUnheldImage(image);
}

// ---- Natives ----

int32_t spriteCreate(NativeName native)
{
    auto* sprite = new CSprite;
    if (sprite->id == 0) {
        delete sprite;
        nativeReport(NativeReport::FATAL, "%s has no sprite id left\n", native.text);
        return 0;
    }
    addSprite(uint32_t(sprite->id), sprite);
    return sprite->id;
}

void spriteAt(LoadedSprite sprite, float x, float y)
{
    sprite->setPositionF(x, y);
}

// Sprite:moveBy warns under the name of Sprite:at, which titles may match.
void spriteMoveBy(
    Found<CSprite, unknownId("Sprite:at attempted to use sprite id %d, which doesn't appear to be loaded\n",
                       NativeReport::WARNING)> sprite,
    float dx, float dy)
{
    sprite->setPositionF(sprite->fx + dx, sprite->fy + dy);
}

// The owner object's handle, or 0. ownerArgument is handed on as it came, of any type, to the
// owner object's "init(O)V".
int32_t spriteImage(NativeName native, LoadedSprite found, AnyValue ownerArgument, int32_t assetId)
{
    CSprite* sprite = found.object;
    const int32_t id = found.id;
    CLump* shown = sprite->image ? sprite->image->lump() : nullptr;
    if (shown && shown->id == uint32_t(assetId))
        return 0;
    CEngineState* engine = getEngineState();
    CLump* lump = engine->lumpController.getLump(uint32_t(assetId));
    if (!lump) {
        nativeReport(NativeReport::FATAL, "%s attempted to load sprite image id %d that doesn't exist\n", native.text,
            assetId);
        return 0;
    }
    const int kind = engineLumpKind(lump);
    std::unique_ptr<CSpriteImage> image;
    const char* source = nullptr; // the kind as the report names it
    switch (kind) {
    case LUMP_IMAGE:
        image = std::make_unique<CStillImage>();
        source = "IMAGE";
        break;
    case LUMP_CAN:
        image = std::make_unique<CCanAnimation>();
        source = "CAN";
        break;
    case LUMP_JPG:
        image = std::make_unique<CStillImage>();
        source = "JPEG";
        break;
    default:
        nativeReport(NativeReport::FATAL,
            "%s attempted to atach an image id %d of invalid type (CAN and IMAGE are only currently valid types)\n",
            native.text, assetId);
        return 0;
    }
    CSpriteImage* previous = sprite->image;
    if (!image->load(lump, sprite) || !sprite->setImage(image.get())) {
        nativeReport(NativeReport::FATAL, "%s was unable to open %s source %d\n", native.text, source, assetId);
        return 0;
    }
    CSpriteImage* shownNow = image.release();
    if (kind == LUMP_JPG)
        engine->lumpController.addLump(shownNow->lump());
    if (!previous)
        putOnScreen(sprite);
    deleteUnheldImage(previous);

    auto* can = kind == LUMP_CAN ? static_cast<CCanAnimation*>(shownNow) : nullptr;
    const uint32_t cls = can ? embeddedClassOf(*can) : 0;
    if (!stillThere(id, sprite)) // the loaded class's static initialiser ran
        return 0;
    int32_t owner = 0;
    if (cls != 0) {
        const int32_t replaced = sprite->scriptObject;
        owner = int32_t(vmNewObject(cls, nullptr));
        sprite->scriptObject = owner;
        if (owner != 0)
            vmLockObject(uint32_t(owner), 1);
        if (replaced != 0 && replaced != owner && vmIsObject(uint32_t(replaced)))
            vmLockObject(uint32_t(replaced), 0); // the collector may take it now
        if (owner != 0) {
            vmPushValue(ownerArgument.value.type, ownerArgument.value.payload);
            if (!vmStartMethod(uint32_t(owner), "init(O)V"))
                vmPopRaw();
        }
    } else {
        deleteOwnerObject(sprite);
    }
    if ((sprite = stillThere(id, sprite))) {
        sprite->repeat = 1;
        sprite->loopsDone = 0;
        sprite->done = false;
        sprite->rate = 1.0f;
        sprite->playing = true;
    }
    return owner;
}

void spriteAttachImage(LoadedSprite found, Found<CImage, kBitmapNotLoaded> bitmap)
{
    if (!bitmap->header || bitmap->header->compression != ImageTagNone) {
        // The report's "::" is its own spelling, which titles may match.
        nativeReport(NativeReport::WARNING, "Sprite::attachImage - can't attach a compressed bitmap to a sprite\n");
        return;
    }
    CSprite* sprite = found.object;
    deleteOwnerObject(sprite);
    if (!(sprite = stillThere(found.id, sprite)) || findBitmap(uint32_t(bitmap.id)) != bitmap.object)
        return;
    CSpriteImage* previous = sprite->image;
    if (previous) {
        sprite->releaseImage();
        deleteUnheldImage(previous);
    }
    auto* still = new CStillImage;
    still->attachImage(bitmap.object, sprite);
    sprite->setImage(still);
    if (!previous)
        putOnScreen(sprite);
}

void spriteDestroy(NativeName native, LoadedSprite found)
{
    CSprite* sprite = found.object;
    const int32_t id = found.id;
    if (isTileMapPoolSprite(sprite)) {
        nativeReport(NativeReport::WARNING, "%s - sprite %d belongs to a tile map and can't be destroyed\n", native.text,
            id);
        return;
    }
    // Everything is checked before the owner's destructor runs; it may call Sprite natives on
    // this sprite, so the sprite is found again afterwards and checked again.
    auto attached = [&](const CSprite* s) {
        if (s->parentSprite)
            nativeReport(NativeReport::FATAL,
                "%s - attempted to destroy sprite %d which is attached to another sprite.\n", native.text, id);
        return s->parentSprite != nullptr;
    };
    if (attached(sprite))
        return;
    deleteOwnerObject(sprite);
    if (!(sprite = stillThere(id, sprite)) || attached(sprite))
        return;
    CEngineState* engine = getEngineState();
    for (CMatteLayer* layer : { &engine->backgroundLayer, &engine->foregroundLayer }) {
        layer->invalidate();
        layer->renderTarget()->addRect(sprite->lastDrawn);
    }
    deleteSprite(sprite);
}

// Every sprite of the table, whoever made it, except the tile maps' pool sprites, which stay with
// their maps. Owner destructors may make new sprites: the walk repeats until only pool sprites
// are left.
void spriteDestroyAll()
{
    std::vector<uint32_t> ids;
    for (bool destroyed = true; destroyed;) {
        destroyed = false;
        spriteIds(ids);
        for (uint32_t id : ids) {
            CSprite* sprite = findSprite(id);
            if (!sprite || isTileMapPoolSprite(sprite))
                continue;
            destroyed = true;
            deleteOwnerObject(sprite);
            if ((sprite = stillThere(int32_t(id), sprite)))
                deleteSprite(sprite);
        }
    }
}

void spriteOrder(LoadedSprite sprite, int32_t depth)
{
    sprite->setDepth(depth);
}

int32_t spriteGetOrder(LoadedSprite sprite)
{
    return sprite->depth;
}

void spriteFind(NativeName native)
{
    nativeReport(NativeReport::FATAL, "%s() not yet implemented", native.text);
}

// 1 also for an id that names no sprite.
int32_t spriteHidden(Found<CSprite, optionalId(kSpriteNotLoaded)> sprite)
{
    return sprite.object ? !sprite->visible : 1;
}

void spriteHide(LoadedSprite sprite)
{
    if (sprite->image && sprite->visible)
        sprite->hide();
}

void spriteShow(LoadedSprite sprite)
{
    if (!sprite->visible)
        sprite->show();
}

float spriteXpos(LoadedSprite sprite)
{
    return sprite->fx;
}

float spriteYpos(LoadedSprite sprite)
{
    return sprite->fy;
}

// The current frame's bounds over all layers; empty without an image.
RECT currentFrameRect(const CSprite& sprite)
{
    RECT r;
    if (sprite.image)
        sprite.image->frameBounds(&r, sprite.image->currentAnimation(), sprite.frame - 1);
    return r;
}

int32_t spriteXsize(LoadedSprite sprite)
{
    const RECT r = currentFrameRect(*sprite);
    return r.right - r.left;
}

int32_t spriteYsize(LoadedSprite sprite)
{
    const RECT r = currentFrameRect(*sprite);
    return r.bottom - r.top;
}

void spriteRefresh(LoadedSprite sprite)
{
    sprite->invalidate();
}

void spriteSetClipRect(CreatedSprite sprite, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    sprite->setClip(RECT { left, top, right, bottom });
}

void spriteClearClipRect(CreatedSprite sprite)
{
    sprite->setClip(RECT {});
}

std::tuple<int32_t, int32_t> spriteRegPoint(CreatedSprite sprite)
{
    const CSpriteImage* image = sprite->image;
    return { image ? image->regX : 0, image ? image->regY : 0 };
}

void spriteSetRegPoint(CreatedSprite sprite, int32_t x, int32_t y)
{
    sprite->setRegPoint(x, y);
}

void spriteSetUser(QuietSprite sprite, int32_t value)
{
    sprite->user = value;
}

int32_t spriteGetLumpId(LoadedSprite sprite)
{
    CLump* lump = sprite->image ? sprite->image->lump() : nullptr;
    return lump ? int32_t(lump->id) : 0;
}

// The bitmap id of a still image made from an IMAGE asset.
int32_t spriteGetImage(NativeName native, LoadedSprite sprite)
{
    if (!sprite->image)
        return 0;
    auto* still = dynamic_cast<CStillImage*>(sprite->image);
    if (still && still->image() && engineLumpKind(still->lump()) == LUMP_IMAGE)
        return int32_t(still->image()->handle);
    nativeReport(NativeReport::WARNING, "%s no image is set in sprite %d\n", native.text, sprite.id);
    return 0;
}

constexpr NativeDeclaration kLifetimeNatives[] = {
    NATIVE(30001, "Sprite:create", "", "SPRITE", MAIN_WINDOW, spriteCreate,
        "A new sprite's id (20000000 and up): visible, at 0, 0, without an image and so not drawn until it gets "
        "one; 0 when no sprite id is left (reported)."),
    NATIVE(30002, "Sprite:at", "id:SPRITE, x:FLOAT, y:FLOAT", "", MAIN_WINDOW, spriteAt,
        "Moves the sprite's registration point to x, y (drawn at x + 0.5 and y + 0.5 truncated toward zero), and "
        "the sprites hanging on it with it; a sprite that hangs on a parent stays on the parent's link point; an "
        "unknown id warns."),
    NATIVE(30003, "Sprite:image", "id:SPRITE, ownerArgument:OBJECT, assetId:ASSET", "INT32", MAIN_WINDOW, spriteImage,
        "Shows an IMAGE, CAN or JPG asset, replacing the image shown: the sprite leaves its parent, the sprites "
        "hanging on it are detached, flips, blends and the frame range start afresh, and playback restarts "
        "(repeat 1, rate 1.0, playing). A CAN asset that carries a script class (a name of at most 259 bytes; a "
        "longer one carries none) gets a new owner object of it (no constructor runs; "
        "its init(O)V receives ownerArgument, any value as it was pushed; it receives the frame callbacks), whose "
        "handle is the result; otherwise the result is 0 and an owner object of an earlier image is deleted "
        "(its destructor runs). The asset already shown gives 0 and changes nothing. An unknown id warns and "
        "gives 0; a missing asset, another kind or one that does not open is reported. See [the script "
        "classes](../script-classes.md)."),
    NATIVE(30004, "Sprite:destroy", "id:SPRITE", "", MAIN_WINDOW, spriteDestroy,
        "Deletes the sprite's owner object (its destructor runs) and the sprite, redrawing where it was; the "
        "sprites attached to it are detached. An unknown id or a tile map's sprite warns; a sprite attached to "
        "another is reported and stays, its owner object too."),
    NATIVE(30005, "Sprite:order", "id:SPRITE, depth:INT32", "", MAIN_WINDOW, spriteOrder,
        "Sets the sprite's depth: sprites of greater depth are drawn over those of smaller depth; an unknown id "
        "warns."),
    NATIVE(30006, "Sprite:find", "", "", MAIN_WINDOW, spriteFind, "Not implemented: reported as \"Sprite:find() not yet implemented\"."),
    NATIVE(30007, "Sprite:hidden", "id:SPRITE", "INT32", MAIN_WINDOW, spriteHidden,
        "1 when the sprite is hidden, else 0; an unknown id warns and gives 1."),
    NATIVE(30008, "Sprite:hide", "id:SPRITE", "", MAIN_WINDOW, spriteHide,
        "Hides a visible sprite that has an image (a sprite without one stays visible); an unknown id warns."),
    NATIVE(30009, "Sprite:show", "id:SPRITE", "", MAIN_WINDOW, spriteShow,
        "Shows a hidden sprite, with or without an image; an unknown id warns."),
    NATIVE(30010, "Sprite:xpos", "id:SPRITE", "FLOAT", MAIN_WINDOW, spriteXpos,
        "The sprite's x position as last set (not rounded); for a sprite hanging on a parent, the whole-number "
        "place the parent's link point gives it (one set within half a pixel of it is kept as given); 0.0 for an "
        "unknown id (warning)."),
    NATIVE(30011, "Sprite:ypos", "id:SPRITE", "FLOAT", MAIN_WINDOW, spriteYpos,
        "The sprite's y position as last set (not rounded); for a sprite hanging on a parent, the whole-number "
        "place the parent's link point gives it (one set within half a pixel of it is kept as given); 0.0 for an "
        "unknown id (warning)."),
    NATIVE(30012, "Sprite:xsize", "id:SPRITE", "INT32", MAIN_WINDOW, spriteXsize,
        "The width of the current frame over all its layers (while the sprite plays, of the frame its next step "
        "shows, as Sprite:getFrame names it); 0 without an image or for an unknown id (warning)."),
    NATIVE(30013, "Sprite:ysize", "id:SPRITE", "INT32", MAIN_WINDOW, spriteYsize,
        "The height of the current frame over all its layers (while the sprite plays, of the frame its next step "
        "shows, as Sprite:getFrame names it); 0 without an image or for an unknown id (warning)."),
    NATIVE(30014, "Sprite:destroyAll", "", "", ANY_WINDOW, spriteDestroyAll,
        "Destroys every sprite but the tile maps' own, deleting their owner objects (their destructors run), "
        "also the sprites those destructors make; old ids then name no sprite."),
    NATIVE(30018, "Sprite:attachImage", "id:SPRITE, bitmapId:BITMAP", "", MAIN_WINDOW, spriteAttachImage,
        "Shows the uncompressed bitmap as the sprite's image (the bitmap itself, not a copy: later drawing on it "
        "shows at the sprite's next redraw), deleting its owner object (its destructor runs). As with "
        "Sprite:image the sprite leaves its parent, its children are detached and flips, blends and the frame "
        "range start afresh, also for the bitmap it already shows; the playback stops (rate 0.0). An unknown "
        "sprite or bitmap or a compressed bitmap warns and changes nothing."),
    NATIVE(30019, "Sprite:getOrder", "id:SPRITE", "INT32", MAIN_WINDOW, spriteGetOrder,
        "The sprite's depth; 0 for an unknown id (warning)."),
    NATIVE(30020, "Sprite:getLumpID", "id:SPRITE", "ASSET", MAIN_WINDOW, spriteGetLumpId,
        "The id of the lump the image shows: a CAN or IMAGE asset's id, also for a bitmap sharing an IMAGE "
        "asset's pixels (Bitmap:newImage) shown by Sprite:attachImage; a JPG asset is decoded into a lump made at "
        "run time, as is any other bitmap drawn or loaded, whose id (500000000 and up) it gives; 0 without an "
        "image or for an unknown id (warning)."),
    NATIVE(30023, "Sprite:getImage", "id:SPRITE", "BITMAP", MAIN_WINDOW, spriteGetImage,
        "The id of the picture shown (an IMAGE or JPG asset, or a bitmap): for a bitmap of Sprite:attachImage its "
        "bitmap id; for an asset shown by Sprite:image the id of the engine's own picture of it, which names no "
        "bitmap: the Bitmap natives take it for an unknown bitmap (Bitmap:getXSize and Bitmap:getPixel report "
        "it). 0 without an image; a CAN warns and gives 0, as does an unknown id."),
    NATIVE(30024, "Sprite:refresh", "id:SPRITE", "", MAIN_WINDOW, spriteRefresh,
        "Redraws the sprite at the next frame (after a change of its image that the engine does not see, such as "
        "drawing on an attached bitmap); an unknown id warns."),
    NATIVE(30047, "Sprite:regPoint", "id:SPRITE", "INT32, INT32", MAIN_WINDOW, spriteRegPoint,
        "The image's registration point x, y (the image pixel drawn at the sprite's position; 0, 0 while the "
        "sprite hangs on a parent); 0, 0 without an image or for an unknown id (warning)."),
    NATIVE(30055, "Sprite:setClipRect", "id:SPRITE, left:INT32, top:INT32, right:INT32, bottom:INT32", "",
        MAIN_WINDOW, spriteSetClipRect,
        "Clips the sprite's drawing to the rectangle in screen pixels (right and bottom excluded); left = right or "
        "top = bottom removes the clip, and a rectangle with left > right or top > bottom hides the sprite. A "
        "change redraws the sprite at the next frame. An unknown id warns."),
    NATIVE(30056, "Sprite:clearClipRect", "id:SPRITE", "", MAIN_WINDOW, spriteClearClipRect,
        "Removes the sprite's clip rectangle (the sprite is redrawn at the next frame); an unknown id warns."),
    NATIVE(30068, "Sprite:setUser", "id:SPRITE, value:INT32", "", MAIN_WINDOW, spriteSetUser,
        "Stores a value of the script's own with the sprite (shown on the debugger's sprites page); an unknown id "
        "does nothing, silently."),
    NATIVE(30079, "Sprite:moveBy", "id:SPRITE, dx:FLOAT, dy:FLOAT", "", MAIN_WINDOW, spriteMoveBy,
        "Moves the sprite by dx, dy from its position as last set (not rounded), as Sprite:at does; an unknown "
        "id warns under the name Sprite:at."),
    NATIVE(30091, "Sprite:setRegPoint", "id:SPRITE, x:INT32, y:INT32", "", MAIN_WINDOW, spriteSetRegPoint,
        "Sets the image's registration point (the image pixel drawn at the sprite's position; attaching or "
        "detaching the sprite, or selecting another animation, resets it); a change redraws the sprite at the next "
        "frame at its new place, its old drawing cleared, and the sprites hanging on it follow. Nothing without an "
        "image; an unknown id warns."),
};

// What the lines of the family's page share.
constexpr char kSpriteFamilyNote[]
    = "A sprite is named by the id Sprite:create gave it (20000001 to 29999999); an id that names no sprite "
      "warns on most natives, each line says how. A sprite shows an image: a CAN animation, or a *picture* (an "
      "IMAGE or JPG asset, or a bitmap of Sprite:attachImage), which is one animation of one frame with one "
      "layer and one link point, id 1, at its top-left corner: the natives that take a layer id work on its one "
      "layer whatever the id, those that show, hide, list or look for layers find none. Where a line speaks of the "
      "*current frame*, it is the frame Sprite:getFrame gives: the frame shown while the sprite stands still, and "
      "while it plays the frame its next step shows. Positions are FLOAT, whole numbers exact up to 16777216; a "
      "sprite is drawn at its position rounded (x + 0.5 truncated toward zero) and held within -16777216 to "
      "16777216. Changes show at the next frame.";

}

const NativeFamily spriteNativeFamily = { "Sprite", registerSpriteNatives, nullptr };

// ---- Shared by the family's files ----

void deleteUnheldImage(CSpriteImage* image)
{
    if (image && image->refCount <= 0)
        delete image;
}

std::span<const NativeDeclaration> spriteLifetimeNatives()
{
    return kLifetimeNatives;
}

// ---- The debugger page ----

void spritesPage(CDebugPageWriter* writer, int* args)
{
    if (args[0] == -1) {
        writer->writeLine("&nbsp&nbsp<a href='vesko://sprites(0)'>Show Sprite Info</a>");
        return;
    }
    if (args[0] == -2)
        return;
    writer->title("Sprites");
    writer->beginTable();
    writer->beginRow();
    writer->rowAttributes("align=center");
    for (const char* heading : { "<b>Id</b>", "<b>Asset</b>", "<b>X</b>", "<b>Y</b>", "<b>Width</b>", "<b>Height</b>",
             "<b>Z</b>", "<b>Visible</b>", "<b>Anim</b>", "<b>User</b>" })
        writer->cell("%s", heading);
    writer->endRow();
    for (auto at = spriteTable().begin(); at != spriteTable().end(); ++at) {
        const CSprite* sprite = *at;
        CLump* lump = sprite->image ? sprite->image->lump() : nullptr;
        writer->beginRow();
        writer->cell("%d", sprite->id);
        if (lump)
            writer->cell("<a href='vesko://assets(2,%d)'>%d</a>", int(lump->id), int(lump->id));
        else
            writer->cell("%s", "");
        writer->cell("%.2f", double(sprite->fx));
        writer->cell("%.2f", double(sprite->fy));
        writer->cell("%d", sprite->bounds.right - sprite->bounds.left);
        writer->cell("%d", sprite->bounds.bottom - sprite->bounds.top);
        writer->cell("%d", sprite->depth);
        writer->cell("%s", sprite->visible ? "true" : "false");
        writer->cell("%d", int(sprite->animation));
        writer->cell("%d", sprite->user);
        writer->endRow();
    }
    writer->endTable();
}

// ---- Registration ----

void registerSpriteNatives()
{
    registerNatives(spriteLifetimeNatives());
    registerNatives(spriteAnimationNatives());
    registerNatives(spriteLinkNatives());
    registerFamilyNote(3, kSpriteFamilyNote);
    setSpriteDetachHook(unlockAttachmentObject);
    registerDebuggerPage("sprites", "Show Sprites", 0, spritesPage);
}
