// The TileMap natives of features: placing and removing them, the template and uid lookups, and
// the queries by point, rectangle and segment.
#include <vector>

#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapFeature.h"
#include "natives/tilemap/TileMapNativeArgs.h"
#include "render/Sprite.h"
#include "vm/VmInterface.h"

namespace {

void pushObject(uint32_t handle)
{
    vmPushValue(VESKO_OBJECT, handle);
}

void pushIntList(const std::vector<uint32_t>& values)
{
    vmPushArray(VESKO_INT32, values.data(), int32_t(values.size()));
}

// TileMap:addFeature (map, template object, x, y, depth offset, flip flag) -> uid, 0 when refused
void tileMapAddFeature()
{
    const auto [x, y, depthOffset, flip] = popInts<4>();
    const uint32_t templateObject = vmPopValue(VESKO_OBJECT);
    const int32_t handle = vmPopInt();
    if (handle == 0 || templateObject == 0) {
        scriptWarning("%s", "Need to pass in a TileMapID and TileMapFeature object");
        vmPushInt(0);
        return;
    }
    CTileMap* map = mapOr(handle, NO_MAP);
    vmPushInt(map ? int32_t(map->addFeature(templateObject, x, y, depthOffset, flip)) : 0);
}

// TileMap:removeFeature (map, feature uid)
void tileMapRemoveFeature()
{
    const auto [handle, uid] = popInts<2>();
    if (handle == 0 || uid == 0) {
        scriptWarning("%s", "Need to pass in a TileMapID and a TileMapFeature ID");
        return;
    }
    if (CTileMap* map = mapOr(handle, NO_MAP))
        map->removeFeature(uint32_t(uid));
}

// The feature a (map, uid) pair names, after the warnings for missing arguments or no such map;
// null also for a uid no feature has (no report).
CTileMapFeature* featureOf(CTileMap*& map, int32_t handle, int32_t uid, const char* missing, bool needUid)
{
    if (handle == 0 || (needUid && uid == 0)) {
        scriptWarning("%s", missing);
        return nullptr;
    }
    map = mapOr(handle, missing);
    return map ? map->findFeature(uint32_t(uid)) : nullptr;
}

// The map and template of TileMap:reopenTemplate and TileMap:updateTemplateFrameRate (map, template
// object); null after the warning.
CTileMap* templateArguments(uint32_t& templateObject)
{
    templateObject = vmPopValue(VESKO_OBJECT);
    const int32_t handle = vmPopInt();
    if (handle == 0 || templateObject == 0) {
        scriptWarning("%s", NEED_MAP_AND_TEMPLATE);
        return nullptr;
    }
    return mapOr(handle, NO_MAP);
}

void tileMapReopenTemplate()
{
    uint32_t templateObject = 0;
    if (CTileMap* map = templateArguments(templateObject))
        map->reopenTemplate(templateObject);
}

void tileMapUpdateTemplateFrameRate()
{
    uint32_t templateObject = 0;
    if (CTileMap* map = templateArguments(templateObject))
        map->updateTemplateFrameRate(templateObject);
}

// TileMap:featureScreenPosition (map, uid) -> x, y of the feature's sprite; -1, -1 without one
void tileMapFeatureScreenPosition()
{
    const auto [handle, uid] = popInts<2>();
    CTileMap* map = nullptr;
    CTileMapFeature* feature = featureOf(map, handle, uid, NEED_MAP_AND_TEMPLATE, true);
    const CSprite* sprite = feature ? feature->sprite : nullptr;
    vmPushInt(sprite ? sprite->x : -1);
    vmPushInt(sprite ? sprite->y : -1);
}

// TileMap:featureSpriteId (map, uid) -> the sprite's id, -1 without one
void tileMapFeatureSpriteId()
{
    const auto [handle, uid] = popInts<2>();
    CTileMap* map = nullptr;
    CTileMapFeature* feature = featureOf(map, handle, uid, NEED_MAP_AND_TEMPLATE, true);
    vmPushInt(feature && feature->sprite ? feature->sprite->id : -1);
}

// TileMap:featureTemplate (map, uid) -> the template object's handle as an INT32, 0 when none
void tileMapFeatureTemplate()
{
    const auto [handle, uid] = popInts<2>();
    CTileMap* map = nullptr;
    CTileMapFeature* feature = featureOf(map, handle, uid, NEED_MAP_OBJECT, false);
    vmPushInt(feature ? int32_t(feature->templateObject()) : 0);
}

// TileMap:featuresOfTemplate (map, template object as INT32) -> INT32 array of uids (also empty)
void tileMapFeaturesOfTemplate()
{
    const auto [handle, templateObject] = popInts<2>();
    CTileMap* map = mapOr(handle, NEED_MAP_OBJECT);
    if (!map) {
        vmPushInt(0);
        return;
    }
    std::vector<uint32_t> uids = map->featuresOfTemplate(uint32_t(templateObject));
    if (uids.size() > CTileMap::MAX_FEATURE_LIST)
        uids.resize(CTileMap::MAX_FEATURE_LIST);
    pushIntList(uids);
}

// TileMap:allFeatureTemplates (map) -> OBJECT array of every feature's template
void tileMapAllFeatureTemplates()
{
    CTileMap* map = mapOr(vmPopInt(), NEED_MAP_OBJECT);
    if (!map) {
        vmPushInt(0);
        return;
    }
    const std::vector<uint32_t> templates = map->allFeatureTemplates();
    vmPushArray(VESKO_OBJECT, templates.data(), int32_t(templates.size()));
}

// TileMap:featureAt (map, polygon number, x, y, mask) -> uid, template object (0, null when none)
void tileMapFeatureAt()
{
    const auto [handle, n, x, y, mask] = popInts<5>();
    CTileMap* map = mapOr(handle, NEED_MAP);
    const CTileMapFeature* feature = map && polygonNumberUsable(n) ? map->featureAt(n, x, y, mask) : nullptr;
    vmPushInt(feature ? int32_t(feature->uid()) : 0);
    pushObject(feature ? feature->templateObject() : 0);
}

// TileMap:featuresInRect (map, polygon number, left, top, right, bottom, mask) -> INT32 array of
// uids; INT32 0 when none
void tileMapFeaturesInRect()
{
    const auto [handle, n, left, top, right, bottom, mask] = popInts<7>();
    CTileMap* map = mapOr(handle, NEED_MAP);
    std::vector<uint32_t> uids;
    if (map && polygonNumberUsable(n))
        uids = map->featuresInRect(n, RECT { left, top, right, bottom }, mask);
    if (uids.empty())
        vmPushInt(0);
    else
        pushIntList(uids);
}

// TileMap:featureHitBySegment (map, polygon number, x1, y1, x2, y2, mask) -> uid, template object,
// x, y of the hit (0, null, -999, -999 when nothing is met; -1, -1 for no such map)
void tileMapFeatureHitBySegment()
{
    const auto [handle, n, x1, y1, x2, y2, mask] = popInts<7>();
    CTileMap* map = mapOr(handle, NEED_MAP);
    CTileMap::SegmentHit hit { -1, -1, 0, 0 };
    if (map)
        hit = polygonNumberUsable(n) ? map->featureHitBySegment(n, x1, y1, x2, y2, mask) : CTileMap::SegmentHit {};
    vmPushInt(int32_t(hit.uid));
    pushObject(hit.templateObject);
    vmPushInt(hit.x);
    vmPushInt(hit.y);
}

constexpr NativeDeclaration kNatives[] = {
    DECLARED(180004, "TileMap:addFeature", "map:TILEMAP, templateObject:OBJECT, x:INT32, y:INT32, depthOffset:INT32, flipFlag:INT32", "INT32", ANY_WINDOW, tileMapAddFeature,
        "CTileMap::addFeature. An unknown id pushes INT32 0."),
    DECLARED(180005, "TileMap:removeFeature", "map:TILEMAP, featureUid:INT32", "", ANY_WINDOW, tileMapRemoveFeature,
        "CTileMap::removeFeature. An unknown id does nothing."),
    DECLARED(180011, "TileMap:featureAt", "map:TILEMAP, polygonNumber:INT32, x:INT32, y:INT32, mask:INT32", "OBJECT", ANY_WINDOW, tileMapFeatureAt,
        "CTileMap::featureAt. An unknown id pushes INT32 0, OBJECT 0."),
    DECLARED(180012, "TileMap:featureHitBySegment", "map:TILEMAP, polygonNumber:INT32, x1:INT32, y1:INT32, x2:INT32, y2:INT32, mask:INT32", "INT32, INT32, INT32", ANY_WINDOW, tileMapFeatureHitBySegment,
        "CTileMap::featureHitBySegment. An unknown id pushes INT32 0, OBJECT 0, INT32 −1, INT32 −1."),
    DECLARED(180016, "TileMap:reopenTemplate", "map:TILEMAP, templateObject:OBJECT", "", ANY_WINDOW, tileMapReopenTemplate,
        "CTileMap::reopenTemplate. An unknown id does nothing."),
    DECLARED(180020, "TileMap:featureScreenPosition", "map:TILEMAP, featureUid:INT32", "INT32, INT32", ANY_WINDOW, tileMapFeatureScreenPosition,
        "CTileMap::featureScreenPosition. An unknown id pushes INT32 −1, INT32 −1."),
    DECLARED(180021, "TileMap:featureSpriteId", "map:TILEMAP, featureUid:INT32", "SPRITE", ANY_WINDOW, tileMapFeatureSpriteId,
        "CTileMap::featureSpriteId. An unknown id pushes INT32 −1."),
    DECLARED(180025, "TileMap:featuresInRect", "map:TILEMAP, polygonNumber:INT32, left:INT32, top:INT32, right:INT32, bottom:INT32, mask:INT32", "INT32[]", ANY_WINDOW, tileMapFeaturesInRect,
        "CTileMap::featuresInRect. An unknown id pushes INT32 0."),
    DECLARED(180026, "TileMap:featureTemplate", "map:TILEMAP, featureUid:INT32", "OBJECT", ANY_WINDOW, tileMapFeatureTemplate,
        "CTileMap::featureTemplate. An unknown id pushes INT32 0."),
    DECLARED(180027, "TileMap:featuresOfTemplate", "map:TILEMAP, templateObject:OBJECT", "INT32[]", ANY_WINDOW, tileMapFeaturesOfTemplate,
        "CTileMap::featuresOfTemplate. An unknown id pushes INT32 0."),
    DECLARED(180028, "TileMap:allFeatureTemplates", "map:TILEMAP", "OBJECT", ANY_WINDOW, tileMapAllFeatureTemplates,
        "CTileMap::allFeatureTemplates. An unknown id pushes INT32 0."),
    DECLARED(180029, "TileMap:updateTemplateFrameRate", "map:TILEMAP, templateObject:OBJECT", "", ANY_WINDOW, tileMapUpdateTemplateFrameRate,
        "CTileMap::updateTemplateFrameRate. An unknown id does nothing."),
};

}

void registerTileMapFeatureNatives()
{
    registerNatives(kNatives);
}
