// The tile map's model: binding to the TileMap and TileMapCamera classes, the feature-sprite pool,
// the section grid and the handle table.
#include "natives/tilemap/TileMap.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "assets/Image.h"
#include "assets/formats/CanAnimation.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "engine/Sound.h"
#include "natives/tilemap/TileMapFeature.h"
#include "render/MatteLayer.h"
#include "render/Sprite.h"
#include "render/StillImage.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VmInterface.h"

// The names are looked up by position in create, and member() reads m_members[size_t(which)], so
// this order must match TileMapMember entry for entry.
const char* const TILE_MAP_MEMBER_NAMES[TILE_MAP_MEMBER_COUNT] = {
    "m_tileWidth",
    "m_tileHeight",
    "m_mapGridWidth",
    "m_mapGridHeight",
    "m_sectionWidth",
    "m_sectionHeight",
    "m_bScrollHoriz",
    "m_bScrollVert",
    "m_tileLayer",
    "m_layers",
    "m_tilesInForeground",
};

namespace {

// ---- The camera class ----

constexpr const char* CAMERA_CLASS = "TileMapCamera";
// readTileMapView builds TileMapView from values[0..8] by position, so these names must stay in
// the order of its fields.
constexpr int CAMERA_MEMBER_COUNT = 9;
// In the order of TileMapView's fields.
constexpr const char* CAMERA_MEMBER_NAMES[CAMERA_MEMBER_COUNT] = {
    "m_cameraX",
    "m_cameraY",
    "m_cameraWidth",
    "m_cameraHeight",
    "m_cameraScreenX",
    "m_cameraScreenY",
    "m_cameraScreenWidth",
    "m_cameraScreenHeight",
    "m_propChanged",
};

// classHandle 0 means unbound; index holds each camera member's position within an object's
// members, and highestIndex is the largest of them, checked against an object's member count
// before any member is read.
struct CameraBinding {
    uint32_t classHandle = 0;
    std::array<int32_t, CAMERA_MEMBER_COUNT> index {};
    int32_t highestIndex = 0;
};

CameraBinding& cameraBinding()
{
    // One binding is shared by every map; bindTileMapCamera replaces it whole, and only on
    // success.
    static CameraBinding binding;
    return binding;
}

// The binding still names the loaded TileMapCamera class (a reset script machine may have given
// its handle to another class or to none).
bool cameraBound()
{
    const CameraBinding& binding = cameraBinding();
    if (binding.classHandle == 0 || !vmIsClass(binding.classHandle))
        return false;
    // The handle alone is not enough: after a reset it may name another class, so the name is
    // compared too.
    const CVeskoClass* cls = vmClassPtr(binding.classHandle);
    return cls && cls->name == CAMERA_CLASS;
}

// ---- The pool sprites of every map ----

std::unordered_set<const CSprite*>& poolSprites()
{
    // Every live map's pool sprites: the constructor inserts them and the destructor erases them
    // before they are destroyed.
    static std::unordered_set<const CSprite*> sprites;
    return sprites;
}

// ---- The handle table ----

constexpr int32_t MAP_SLOTS = 6; // slot 0 is never used
// Not owned: releaseMapSlot and clearMapSlots only empty slots; the maps are deleted elsewhere.
CTileMap* mapSlots[MAP_SLOTS] = {};

// The TileMap objects whose deletion the maps hear of.
std::unordered_set<uint32_t>& watchedObjects()
{
    // Guards against attaching the destructor hook twice when several maps bind the same object.
    static std::unordered_set<uint32_t> objects;
    return objects;
}

// What the members of a map read after its object was deleted.
const uint32_t kNoMember = 0;

// The frames counted for every map.
unsigned tileMapFrames = 0;

// For value >= 0 and divisor > 0: 100 / 32 gives 3, the remainder 4 adds 1, so 4.
int64_t ceilDivide(int64_t value, int64_t divisor)
{
    return value / divisor + (value % divisor != 0 ? 1 : 0);
}

}

RECT TileMapView::screenRect() const
{
    // The sums are taken in 64 bits, so screenX + screenWidth cannot overflow 32-bit arithmetic
    // before the narrowing.
    return RECT { screenX, screenY, int32_t(int64_t(screenX) + screenWidth), int32_t(int64_t(screenY) + screenHeight) };
}

bool bindTileMapCamera()
{
    // Already bound to the loaded class: nothing to look up again.
    if (cameraBound())
        return true;
    // Filled in a local copy, so a lookup that fails partway leaves the previous binding in place.
    CameraBinding binding;
    binding.classHandle = vmFindClass(CAMERA_CLASS);
    if (binding.classHandle == 0) {
        scriptError("%s", "Can't init CTileMap - Can't find the 'TileMapCamera' class, which is required");
        return false;
    }
    for (int i = 0; i < CAMERA_MEMBER_COUNT; ++i) {
        binding.index[size_t(i)] = vmMemberIndex(binding.classHandle, CAMERA_MEMBER_NAMES[i]);
        // A position of 0 or below counts as missing; the lookup has already reported it.
        if (binding.index[size_t(i)] <= 0) // reported by the lookup
            return false;
        binding.highestIndex = std::max(binding.highestIndex, binding.index[size_t(i)]);
    }
    cameraBinding() = binding;
    return true;
}

bool readTileMapView(uint32_t cameraObject, TileMapView& view)
{
    if (!cameraBound()) {
        scriptError("%s", "Can't render a TileMap - Can't find the 'TileMapCamera' class, which is required");
        return false;
    }
    const CameraBinding& binding = cameraBinding();
    // A handle that is not a live object gets default info, whose null members make fits false.
    const VeskoObjectInfo info = vmIsObject(cameraObject) ? vmGetObjectInfo(cameraObject) : VeskoObjectInfo {};
    bool fits = info.members && info.memberCount >= binding.highestIndex;
    // An object of another class is accepted only when each camera member name resolves to the
    // same position as in the bound class.
    if (fits && info.classHandle != binding.classHandle)
        for (int i = 0; i < CAMERA_MEMBER_COUNT && fits; ++i)
            fits = vmMemberIndex(info.classHandle, CAMERA_MEMBER_NAMES[i]) == binding.index[size_t(i)];
    if (!fits) {
        scriptWarning("TileMap: object %d is not a TileMapCamera\n", int32_t(cameraObject));
        return false;
    }
    int32_t values[CAMERA_MEMBER_COUNT];
    for (int i = 0; i < CAMERA_MEMBER_COUNT; ++i)
        values[i] = int32_t(info.members[binding.index[size_t(i)]].payload);
    view = TileMapView { values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7],
        values[8] };
    return true;
}

// ---- The map ----

std::unique_ptr<CTileMap> CTileMap::create(uint32_t object)
{
    if (!vmIsObject(object)) {
        scriptWarning("TileMap: object %d is not a live TileMap object\n", int32_t(object));
        return nullptr;
    }
    std::array<const uint32_t*, TILE_MAP_MEMBER_COUNT> members {};
    bool complete = true;
    // The loop does not stop at the first missing member, so every missing one gets its own
    // report.
    for (int i = 0; i < TILE_MAP_MEMBER_COUNT; ++i) {
        members[size_t(i)] = vmMemberSlot(object, TILE_MAP_MEMBER_NAMES[i]); // a missing one is reported
        complete = complete && members[size_t(i)] != nullptr;
    }
    if (!complete)
        return nullptr;
    return std::unique_ptr<CTileMap>(new CTileMap(object, members));
}

CTileMap::CTileMap(uint32_t object, const std::array<const uint32_t*, TILE_MAP_MEMBER_COUNT>& members)
    : m_object(object)
    , m_members(members)
{
    // The result is not checked here; readTileMapView checks the binding again at each render.
    bindTileMapCamera();
    CEngineState* engine = getEngineState();
    // Each pool sprite gets an empty animation image of its own, starts hidden, and is registered
    // by id, in the engine's sprite list and in poolSprites.
    for (CSprite*& slot : m_pool) {
        auto* sprite = new CSprite;
        sprite->setImage(new CCanAnimation);
        sprite->hide();
        addSprite(uint32_t(sprite->id), sprite);
        engine->spriteList.pushBack(sprite);
        poolSprites().insert(sprite);
        slot = sprite;
    }
    // In one walk of the layer's children, not one a sprite.
    engine->foregroundLayer.addAll(std::vector<CDrawable*>(m_pool.begin(), m_pool.end()));
    // Locked for the map's life, so the member slots held in m_members stay valid.
    vmLockObject(m_object, 1);
    // The hook is attached only when the object was not already watched.
    if (watchedObjects().insert(m_object).second)
        vmAttachDestructor(m_object, tileMapObjectDeleted);
    tilesToForeground(member(TileMapMember::TilesInForeground) != 0);
}

void CTileMap::forgetObject()
{
    m_object = 0;
    m_members.fill(&kNoMember);
}

void tileMapObjectDeleted(uint32_t object)
{
    watchedObjects().erase(object);
    // Every map bound to the deleted object forgets it, not just the first.
    for (CTileMap* map : mapSlots)
        if (map && map->object() == object)
            map->forgetObject();
}

CTileMap::~CTileMap()
{
    // The sounds are deleted while the triggers still point at them.
    for (const std::unique_ptr<CTileMapSoundTrigger>& trigger : m_triggers)
        delete trigger->sound; // a sound still playing goes with its map
    // The tile sprites and the sections go first; releasing the sections gives the features'
    // sprites back to the pool, so the pool is whole before it is destroyed.
    releaseTileSprites();
    releaseSections();
    // Pool sprites leave the id table and poolSprites before destroyMapSprites deletes them.
    for (CSprite* sprite : m_pool) {
        removeSprite(uint32_t(sprite->id));
        poolSprites().erase(sprite);
    }
    destroyMapSprites(m_pool);
    if (m_probe)
        m_probe->release();
    // Pictures are counted; one is deleted only when this map held its last count.
    for (auto& [id, picture] : m_pictures)
        if (--picture->refCount == 0)
            delete picture;
    // After forgetObject m_object is 0, and a deleted object is not unlocked.
    if (m_object != 0 && vmIsObject(m_object))
        vmLockObject(m_object, 0);
}

int64_t CTileMap::tileSpritesAlong(int64_t extent, int64_t tile)
{
    // Extent 100, tile 32: ceilDivide gives 4, plus one spare tile at each end, so 6.
    return ceilDivide(extent, tile) + 2;
}

int64_t CTileMap::mapWidth() const
{
    // Widened before multiplying: 70000 cells of 70000 pixels is 4.9e9 and does not wrap.
    return int64_t(member(TileMapMember::MapGridWidth)) * member(TileMapMember::TileWidth);
}

int64_t CTileMap::mapHeight() const
{
    return int64_t(member(TileMapMember::MapGridHeight)) * member(TileMapMember::TileHeight);
}

bool CTileMap::hasSize() const
{
    // The sizes are checked to be at least 1 before the products are compared, so a negative size
    // that gives a large positive product still has no size.
    return member(TileMapMember::TileWidth) >= 1 && member(TileMapMember::TileHeight) >= 1
        && member(TileMapMember::MapGridWidth) >= 1 && member(TileMapMember::MapGridHeight) >= 1
        && mapWidth() <= MAX_MAP_PIXELS && mapHeight() <= MAX_MAP_PIXELS;
}

bool CTileMap::checkSize() const
{
    if (hasSize())
        return true;
    scriptError("TileMap: a map of %d x %d tiles of %d x %d pixels can't be used\n",
        member(TileMapMember::MapGridWidth), member(TileMapMember::MapGridHeight), member(TileMapMember::TileWidth),
        member(TileMapMember::TileHeight));
    return false;
}

void CTileMap::tilesToForeground(bool foreground)
{
    CEngineState* engine = getEngineState();
    // Only records the layer; tile sprites that already exist are not moved by this.
    m_tileLayer = foreground ? &engine->foregroundLayer : &engine->backgroundLayer;
}

CSprite* CTileMap::takePoolSprite()
{
    // The pool works as a stack: m_poolTop counts the sprites handed out, and the next one comes
    // from that index.
    if (m_poolTop >= POOL_SIZE)
        return nullptr;
    return m_pool[size_t(m_poolTop++)];
}

void CTileMap::givePoolSprite(CSprite* sprite)
{
    if (m_poolTop <= 0) {
        scriptError("%s", "Pushed back too many feature sprites!");
        return;
    }
    // The sprite given back takes the freed slot, whichever pool sprite it is.
    m_pool[size_t(--m_poolTop)] = sprite;
}

// ---- The section grid ----

bool CTileMap::buildSections()
{
    // The grid keeps its first size; later changes to the members do not resize it.
    if (hasSections())
        return true;
    if (!checkSize())
        return false;
    const int32_t sectionWidth = member(TileMapMember::SectionWidth);
    const int32_t sectionHeight = member(TileMapMember::SectionHeight);
    const int64_t width = mapWidth();
    const int64_t height = mapHeight();
    if (sectionWidth < 1 || sectionHeight < 1) {
        scriptError("TileMap: can't make sections of %d x %d pixels on a map of %lld x %lld pixels\n", sectionWidth,
            sectionHeight, static_cast<long long>(width), static_cast<long long>(height));
        return false;
    }
    // Map width 1000, sections 256 wide: 3 full sections plus a partial one, so 4 across.
    const int64_t across = ceilDivide(width, sectionWidth);
    const int64_t down = ceilDivide(height, sectionHeight);
    // Each count is held against the limit before they are multiplied.
    if (across > MAX_SECTIONS || down > MAX_SECTIONS / across) {
        scriptError("TileMap: %lld x %lld sections are too many\n", static_cast<long long>(across),
            static_cast<long long>(down));
        return false;
    }
    m_sectionsAcross = int32_t(across);
    m_sectionsDown = int32_t(down);
    // Every cell starts null; section(create = true) makes each one on demand.
    m_sections.resize(size_t(across * down));
    return true;
}

void CTileMap::releaseSections()
{
    for (auto& cell : m_sections) {
        if (!cell)
            continue;
        // Each feature's sprite goes back to the pool before the feature is deleted; the polygons
        // belong to m_polygons and are freed when it is cleared.
        for (CTileMapFeature* feature : cell->features) {
            giveBackSprite(feature);
            delete feature;
        }
        cell->features.clear();
    }
    m_featureUids.clear();
    m_sections.clear();
    m_polygons.clear();
    m_sections.shrink_to_fit();
    // 1 by 1 is the size of the grid when none is built.
    m_sectionsAcross = m_sectionsDown = 1;
}

bool CTileMap::sectionOf(int32_t x, int32_t y, int32_t& column, int32_t& row) const
{
    int64_t wideColumn = 0;
    int64_t wideRow = 0;
    // Computed in 64 bits and narrowed before the grid check, so the outputs are only meaningful
    // when true is returned.
    if (!sectionCoordinates(x, y, wideColumn, wideRow))
        return false;
    column = int32_t(wideColumn);
    row = int32_t(wideRow);
    return inGrid(wideColumn, wideRow);
}

bool CTileMap::inGrid(int64_t column, int64_t row) const
{
    return hasSections() && column >= 0 && column < m_sectionsAcross && row >= 0 && row < m_sectionsDown;
}

CTileMapSection* CTileMap::section(int32_t column, int32_t row, bool create)
{
    if (!inGrid(column, row))
        return nullptr;
    // The cell index row × across + column is computed in 64 bits.
    std::unique_ptr<CTileMapSection>& cell = m_sections[size_t(int64_t(row) * m_sectionsAcross + column)];
    if (!cell && create)
        cell = std::make_unique<CTileMapSection>();
    return cell.get();
}

const CTileMapSection* CTileMap::existingSection(int64_t column, int64_t row) const
{
    return inGrid(column, row) ? m_sections[size_t(row * m_sectionsAcross + column)].get() : nullptr;
}

// ---- The handle table ----

int32_t findFreeMapSlot()
{
    // The lowest free handle wins; slot 0 is skipped.
    for (int32_t handle = 1; handle < MAP_SLOTS; ++handle)
        if (!mapSlots[handle])
            return handle;
    return 0;
}

int32_t checkMapHandle(int32_t handle)
{
    // The range check comes before the array is read, so any handle is accepted as input.
    return handle >= 1 && handle < MAP_SLOTS && mapSlots[handle] ? handle : 0;
}

CTileMap* findMap(int32_t handle)
{
    return checkMapHandle(handle) ? mapSlots[handle] : nullptr;
}

void placeMap(int32_t handle, CTileMap* map)
{
    if (handle >= 1 && handle < MAP_SLOTS)
        mapSlots[handle] = map;
}

void releaseMapSlot(int32_t handle)
{
    if (handle >= 1 && handle < MAP_SLOTS)
        mapSlots[handle] = nullptr;
}

void clearMapSlots()
{
    for (CTileMap*& slot : mapSlots)
        slot = nullptr;
    // The objects heard of belonged to the script machine before this one, whose objects went
    // without their destructors: the same handles name new objects now.
    watchedObjects().clear();
}

void destroyMapSprites(std::span<CSprite* const> sprites)
{
    // Images are given back first, as a sprite's destruction does, while each sprite is still in
    // its layer. The pool may be in several layers (after a resize of the window), the tiles in one.
    std::vector<CSpriteImage*> images;
    std::unordered_map<CMatteLayer*, std::vector<CDrawable*>> byLayer;
    for (CSprite* sprite : sprites) {
        // The images are taken off while each sprite is still in its layer; images[i] stays paired
        // with sprites[i] for the deletion below.
        images.push_back(sprite->image);
        sprite->releaseImage();
        if (sprite->parent)
            byLayer[sprite->parent].push_back(sprite);
    }
    for (const auto& [layer, children] : byLayer)
        layer->removeAll(children);
    const std::unordered_set<const CSprite*> leaving(sprites.begin(), sprites.end());
    // A single pass over the engine's sprite list removes every sprite in the set.
    getEngineState()->spriteList.eraseIf([&leaving](const CSprite* sprite) { return leaving.contains(sprite); });
    for (size_t i = 0; i < sprites.size(); ++i) {
        delete sprites[i];
        // An image is deleted only when no other holder keeps a count on it after the release.
        if (images[i] && images[i]->refCount <= 0)
            delete images[i];
    }
}

bool isTileMapPoolSprite(const CSprite* sprite)
{
    return poolSprites().count(sprite) != 0;
}

unsigned tileMapFrameCounter()
{
    return tileMapFrames;
}

void advanceTileMapFrameCounter()
{
    // Unsigned, so the counter wraps instead of overflowing.
    ++tileMapFrames;
}
