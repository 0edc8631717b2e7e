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

// A sprite's first image puts it into the engine's sprite list and the Foreground Matte Layer.
void putOnScreen(CSprite* sprite)
{
    CEngineState* engine = getEngineState();
    engine->spriteList.pushBack(sprite);
    engine->foregroundLayer.add(sprite);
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

// Sprite:create () -> id
void spriteCreate()
{
    if (!requireMainWindow(0, NativeResult::INT))
        return;
    auto* sprite = new CSprite;
    if (sprite->id == 0) {
        delete sprite;
        nativeReport(NativeReport::FATAL, "Sprite:create has no sprite id left\n");
        vmPushInt(0);
        return;
    }
    addSprite(uint32_t(sprite->id), sprite);
    vmPushInt(sprite->id);
}

// Sprite:at (id, x, y)
void spriteAt()
{
    if (!requireMainWindow(3))
        return;
    const float y = vmPopFloat();
    const float x = vmPopFloat();
    if (CSprite* sprite = spriteOr(vmPopInt(), "Sprite:at", SpriteMissing::LOADED))
        sprite->setPositionF(x, y);
}

// Sprite:moveBy (id, dx, dy)
void spriteMoveBy()
{
    if (!requireMainWindow(3))
        return;
    const float dy = vmPopFloat();
    const float dx = vmPopFloat();
    if (CSprite* sprite = spriteOr(vmPopInt(), "Sprite:at", SpriteMissing::LOADED))
        sprite->setPositionF(sprite->fx + dx, sprite->fy + dy);
}

// Sprite:image (id, owner argument, asset id) -> owner object or 0
void spriteImage()
{
    if (!requireMainWindow(3, NativeResult::INT))
        return;
    const int32_t assetId = vmPopInt();
    const CVeskoValue ownerArgument = vmPopRaw();
    const int32_t id = vmPopInt();
    CSprite* sprite = spriteOr(id, "Sprite:image", SpriteMissing::LOADED);
    if (!sprite) {
        vmPushInt(0);
        return;
    }
    CLump* shown = sprite->image ? sprite->image->lump() : nullptr;
    if (shown && shown->id == uint32_t(assetId)) {
        vmPushInt(0);
        return;
    }
    CEngineState* engine = getEngineState();
    CLump* lump = engine->lumpController.getLump(uint32_t(assetId));
    if (!lump) {
        nativeReport(NativeReport::FATAL, "Sprite:image attempted to load sprite image id %d that doesn't exist\n",
            assetId);
        vmPushInt(0);
        return;
    }
    const int kind = engineLumpKind(lump);
    std::unique_ptr<CSpriteImage> image;
    const char* unopened = nullptr;
    switch (kind) {
    case LUMP_IMAGE:
        image = std::make_unique<CStillImage>();
        unopened = "Sprite:image was unable to open IMAGE source %d\n";
        break;
    case LUMP_CAN:
        image = std::make_unique<CCanAnimation>();
        unopened = "Sprite:image was unable to open CAN source %d\n";
        break;
    case LUMP_JPG:
        image = std::make_unique<CStillImage>();
        unopened = "Sprite:image was unable to open JPEG source %d\n";
        break;
    default:
        nativeReport(NativeReport::FATAL,
            "Sprite:image attempted to atach an image id %d of invalid type (CAN and IMAGE are only currently valid "
            "types)\n",
            assetId);
        vmPushInt(0);
        return;
    }
    CSpriteImage* previous = sprite->image;
    if (!image->load(lump, sprite) || !sprite->setImage(image.get())) {
        nativeReport(NativeReport::FATAL, unopened, assetId);
        vmPushInt(0);
        return;
    }
    CSpriteImage* shownNow = image.release();
    if (kind == LUMP_JPG)
        engine->lumpController.addLump(shownNow->lump());
    if (!previous)
        putOnScreen(sprite);
    deleteUnheldImage(previous);

    auto* can = kind == LUMP_CAN ? static_cast<CCanAnimation*>(shownNow) : nullptr;
    const uint32_t cls = can ? embeddedClassOf(*can) : 0;
    if (!stillThere(id, sprite)) { // the loaded class's static initialiser ran
        vmPushInt(0);
        return;
    }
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
            vmPushValue(ownerArgument.type, ownerArgument.payload);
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
    vmPushInt(owner);
}

// Sprite:attachImage (id, bitmap id)
void spriteAttachImage()
{
    if (!requireMainWindow(2))
        return;
    const int32_t bitmapId = vmPopInt();
    const int32_t id = vmPopInt();
    CSprite* sprite = spriteOr(id, "Sprite:attachImage", SpriteMissing::LOADED);
    if (!sprite)
        return;
    CImage* bitmap = findBitmapOr(uint32_t(bitmapId), NativeReport::WARNING,
        "Sprite:attachImage attempted to use image id %d, which doesn't appear to be loaded\n");
    if (!bitmap)
        return;
    if (!bitmap->header || bitmap->header->compression != ImageTagNone) {
        nativeReport(NativeReport::WARNING, "Sprite::attachImage - can't attach a compressed bitmap to a sprite\n");
        return;
    }
    deleteOwnerObject(sprite);
    if (!(sprite = stillThere(id, sprite)) || findBitmap(uint32_t(bitmapId)) != bitmap)
        return;
    CSpriteImage* previous = sprite->image;
    if (previous) {
        sprite->releaseImage();
        deleteUnheldImage(previous);
    }
    auto* still = new CStillImage;
    still->attachImage(bitmap, sprite);
    sprite->setImage(still);
    if (!previous)
        putOnScreen(sprite);
}

// Sprite:destroy (id)
void spriteDestroy()
{
    if (!requireMainWindow(1))
        return;
    const int32_t id = vmPopInt();
    CSprite* sprite = spriteOr(id, "Sprite:destroy", SpriteMissing::LOADED);
    if (!sprite)
        return;
    if (isTileMapPoolSprite(sprite)) {
        nativeReport(NativeReport::WARNING, "Sprite:destroy - sprite %d belongs to a tile map and can't be destroyed\n", id);
        return;
    }
    // Everything is checked before the owner's destructor runs; it may call Sprite natives on
    // this sprite, so the sprite is found again afterwards.
    if (sprite->parentSprite) {
        nativeReport(NativeReport::FATAL,
            "Sprite:destroy - attempted to destroy sprite %d which is attached to another sprite.\n", id);
        return;
    }
    deleteOwnerObject(sprite);
    if (!(sprite = stillThere(id, sprite)))
        return;
    if (sprite->parentSprite) {
        nativeReport(NativeReport::FATAL,
            "Sprite:destroy - attempted to destroy sprite %d which is attached to another sprite.\n", id);
        return;
    }
    CEngineState* engine = getEngineState();
    for (CMatteLayer* layer : { &engine->backgroundLayer, &engine->foregroundLayer }) {
        layer->invalidate();
        layer->renderTarget()->addRect(sprite->lastDrawn);
    }
    deleteSprite(sprite);
}

// Sprite:destroyAll (): every sprite of the table, whoever made it, except the tile maps' pool
// sprites, which stay with their maps. Owner destructors may make new sprites: the walk repeats
// until only pool sprites are left.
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

// Sprite:order (id, depth)
void spriteOrder()
{
    if (!requireMainWindow(2))
        return;
    const int32_t depth = vmPopInt();
    if (CSprite* sprite = spriteOr(vmPopInt(), "Sprite:order", SpriteMissing::LOADED))
        sprite->setDepth(depth);
}

// Sprite:getOrder (id) -> depth
void spriteGetOrder()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:getOrder", SpriteMissing::LOADED);
    vmPushInt(sprite ? sprite->depth : 0);
}

// Sprite:find ()
void spriteFind()
{
    if (!requireMainWindow(0))
        return;
    nativeReport(NativeReport::FATAL, "Sprite:find() not yet implemented");
}

// Sprite:hidden (id) -> 1 when hidden; 1 also for an unknown id
void spriteHidden()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:hidden", SpriteMissing::LOADED);
    vmPushInt(sprite ? !sprite->visible : 1);
}

// Sprite:hide (id)
void spriteHide()
{
    if (!requireMainWindow(1))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:hide", SpriteMissing::LOADED);
    if (sprite && sprite->image && sprite->visible)
        sprite->hide();
}

// Sprite:show (id)
void spriteShow()
{
    if (!requireMainWindow(1))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:show", SpriteMissing::LOADED);
    if (sprite && !sprite->visible)
        sprite->show();
}

// Sprite:xpos, Sprite:ypos (id) -> float position
void spriteXpos()
{
    if (!requireMainWindow(1, NativeResult::FLOAT))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:xpos", SpriteMissing::LOADED);
    vmPushFloat(sprite ? sprite->fx : 0.0f);
}

void spriteYpos()
{
    if (!requireMainWindow(1, NativeResult::FLOAT))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:ypos", SpriteMissing::LOADED);
    vmPushFloat(sprite ? sprite->fy : 0.0f);
}

// The current frame's bounds over all layers; empty without an image.
RECT currentFrameRect(CSprite* sprite)
{
    RECT r;
    if (sprite && sprite->image)
        sprite->image->frameBounds(&r, sprite->image->currentAnimation(), sprite->frame - 1);
    return r;
}

// Sprite:xsize, Sprite:ysize (id) -> size of the current frame
void spriteXsize()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    const RECT r = currentFrameRect(spriteOr(vmPopInt(), "Sprite:xsize", SpriteMissing::LOADED));
    vmPushInt(r.right - r.left);
}

void spriteYsize()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    const RECT r = currentFrameRect(spriteOr(vmPopInt(), "Sprite:ysize", SpriteMissing::LOADED));
    vmPushInt(r.bottom - r.top);
}

// Sprite:refresh (id)
void spriteRefresh()
{
    if (!requireMainWindow(1))
        return;
    if (CSprite* sprite = spriteOr(vmPopInt(), "Sprite:refresh", SpriteMissing::LOADED))
        sprite->invalidate();
}

// Sprite:setClipRect (id, left, top, right, bottom), Sprite:clearClipRect (id)
void spriteSetClipRect()
{
    if (!requireMainWindow(5))
        return;
    const auto [id, left, top, right, bottom] = popInts<5>();
    if (CSprite* sprite = spriteOr(id, "Sprite:setClipRect", SpriteMissing::CREATED))
        sprite->clip = RECT { left, top, right, bottom };
}

void spriteClearClipRect()
{
    if (!requireMainWindow(1))
        return;
    if (CSprite* sprite = spriteOr(vmPopInt(), "Sprite:clearClipRect", SpriteMissing::CREATED))
        sprite->clip = RECT {};
}

// Sprite:regPoint (id) -> x, y
void spriteRegPoint()
{
    if (!spriteWindow(1, 2))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:regPoint", SpriteMissing::CREATED);
    CSpriteImage* image = sprite ? sprite->image : nullptr;
    vmPushInt(image ? image->regX : 0);
    vmPushInt(image ? image->regY : 0);
}

// Sprite:setRegPoint (id, x, y)
void spriteSetRegPoint()
{
    if (!requireMainWindow(3))
        return;
    const auto [id, x, y] = popInts<3>();
    CSprite* sprite = spriteOr(id, "Sprite:setRegPoint", SpriteMissing::CREATED);
    if (sprite && sprite->image) {
        sprite->image->regX = x;
        sprite->image->regY = y;
    }
}

// Sprite:setUser (id, value): silent for an unknown id
void spriteSetUser()
{
    if (!requireMainWindow(2))
        return;
    const auto [id, value] = popInts<2>();
    if (CSprite* sprite = findSprite(uint32_t(id)))
        sprite->user = value;
}

// Sprite:getLumpID (id) -> asset id
void spriteGetLumpId()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    CSprite* sprite = spriteOr(vmPopInt(), "Sprite:getLumpID", SpriteMissing::LOADED);
    CLump* lump = sprite && sprite->image ? sprite->image->lump() : nullptr;
    vmPushInt(lump ? int32_t(lump->id) : 0);
}

// Sprite:getImage (id) -> bitmap id of a still image
void spriteGetImage()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    const int32_t id = vmPopInt();
    CSprite* sprite = spriteOr(id, "Sprite:getImage", SpriteMissing::LOADED);
    if (!sprite || !sprite->image) {
        vmPushInt(0);
        return;
    }
    auto* still = dynamic_cast<CStillImage*>(sprite->image);
    if (still && still->image() && engineLumpKind(still->lump()) == LUMP_IMAGE) {
        vmPushInt(int32_t(still->image()->handle));
        return;
    }
    nativeReport(NativeReport::WARNING, "Sprite:getImage no image is set in sprite %d\n", id);
    vmPushInt(0);
}

constexpr NativeDeclaration kLifetimeNatives[] = {
    DECLARED(30001, "Sprite:create", "", "INT32", MAIN_WINDOW, spriteCreate,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30002, "Sprite:at", "id:SPRITE, x:INT32, y:INT32", "", MAIN_WINDOW, spriteAt,
        "CSprite::setPositionF(x, y)."),
    DECLARED(30003, "Sprite:image", "id:SPRITE, ownerArgument:OBJECT, assetId:ASSET", "OBJECT", MAIN_WINDOW, spriteImage,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30004, "Sprite:destroy", "id:SPRITE", "", MAIN_WINDOW, spriteDestroy,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30005, "Sprite:order", "id:SPRITE, depth:INT32", "", MAIN_WINDOW, spriteOrder,
        "CDrawable::setDepth(depth)."),
    DECLARED(30006, "Sprite:find", "", "", MAIN_WINDOW, spriteFind,
        "Fatal \"Sprite:find() not yet implemented\"."),
    DECLARED(30007, "Sprite:hidden", "id:SPRITE", "INT32", MAIN_WINDOW, spriteHidden,
        "1 when the visible flag is 0, else 0. An unknown id warns and pushes 1."),
    DECLARED(30008, "Sprite:hide", "id:SPRITE", "", MAIN_WINDOW, spriteHide,
        "When the sprite has an image and is visible: the sprite's hide."),
    DECLARED(30009, "Sprite:show", "id:SPRITE", "", MAIN_WINDOW, spriteShow,
        "When the sprite is not visible: the sprite's show."),
    DECLARED(30010, "Sprite:xpos", "id:SPRITE", "FLOAT", MAIN_WINDOW, spriteXpos,
        "The float position x. An unknown id warns and pushes 0.0."),
    DECLARED(30011, "Sprite:ypos", "id:SPRITE", "FLOAT", MAIN_WINDOW, spriteYpos,
        "The float position y. An unknown id warns and pushes 0.0."),
    DECLARED(30012, "Sprite:xsize", "id:SPRITE", "INT32", MAIN_WINDOW, spriteXsize,
        "Width (right - left) of the image's CSpriteImage::frameBounds for the current animation and the current frame - 1. An unknown id warns and pushes 0."),
    DECLARED(30013, "Sprite:ysize", "id:SPRITE", "INT32", MAIN_WINDOW, spriteYsize,
        "Height (bottom - top) of the same rectangle. An unknown id warns and pushes 0."),
    DECLARED(30014, "Sprite:destroyAll", "", "", ANY_WINDOW, spriteDestroyAll,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30018, "Sprite:attachImage", "id:SPRITE, bitmapId:BITMAP", "", MAIN_WINDOW, spriteAttachImage,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30019, "Sprite:getOrder", "id:SPRITE", "INT32", MAIN_WINDOW, spriteGetOrder,
        "The sprite's depth. An unknown id warns and pushes 0."),
    DECLARED(30020, "Sprite:getLumpID", "id:SPRITE", "INT32", MAIN_WINDOW, spriteGetLumpId,
        "The id of the lump that the image shows. An unknown id warns and pushes 0."),
    DECLARED(30023, "Sprite:getImage", "id:SPRITE", "INT32", MAIN_WINDOW, spriteGetImage,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(30024, "Sprite:refresh", "id:SPRITE", "", MAIN_WINDOW, spriteRefresh,
        "CDrawable::invalidate (redrawn at the next render)."),
    DECLARED(30047, "Sprite:regPoint", "id:SPRITE", "INT32", MAIN_WINDOW, spriteRegPoint,
        "The image's registration point. An unknown id warns and pushes 0, 0."),
    DECLARED(30055, "Sprite:setClipRect", "id:SPRITE, left:INT32, top:INT32, right:INT32, bottom:INT32", "", MAIN_WINDOW, spriteSetClipRect,
        "Stores the clip rectangle."),
    DECLARED(30056, "Sprite:clearClipRect", "id:SPRITE", "", MAIN_WINDOW, spriteClearClipRect,
        "Clip rectangle = {0, 0, 0, 0}."),
    DECLARED(30068, "Sprite:setUser", "id:SPRITE, value:INT32", "", MAIN_WINDOW, spriteSetUser,
        "User value = value. An unknown id does nothing."),
    DECLARED(30079, "Sprite:moveBy", "id:SPRITE, dx:INT32, dy:INT32", "", MAIN_WINDOW, spriteMoveBy,
        "CSprite::setPositionF(float x + dx, float y + dy), from the sprite's float position. An unknown id warns under the name Sprite:at."),
    DECLARED(30091, "Sprite:setRegPoint", "id:SPRITE, x:INT32, y:INT32", "", MAIN_WINDOW, spriteSetRegPoint,
        "With an image: sets the image's registration point to x, y."),
};

}

const NativeFamily spriteNativeFamily = { "Sprite", registerSpriteNatives, nullptr };

// ---- Shared by the family's files ----

CSprite* spriteOr(int32_t id, const char* name, SpriteMissing missing)
{
    CSprite* sprite = findSprite(uint32_t(id));
    if (sprite)
        return sprite;
    if (missing == SpriteMissing::LOADED)
        nativeReport(NativeReport::WARNING, "%s attempted to use sprite id %d, which doesn't appear to be loaded\n",
            name, id);
    else if (missing == SpriteMissing::CREATED)
        nativeReport(NativeReport::WARNING, "%s attempted to use sprite ID %d which has not been created\n", name, id);
    return nullptr;
}

bool spriteWindow(int argumentCount, int zeros)
{
    if (requireMainWindow(argumentCount))
        return true;
    pushZeros(zeros);
    return false;
}

void pushZeros(int count)
{
    for (int i = 0; i < count; ++i)
        vmPushInt(0);
}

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
    setSpriteDetachHook(unlockAttachmentObject);
    registerDebuggerPage("sprites", "Show Sprites", 0, spritesPage);
}
