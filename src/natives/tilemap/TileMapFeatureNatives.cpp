// The TileMap natives of features: placing and removing them, the template and uid lookups, and
// the queries by point, rectangle and segment.
#include <optional>
#include <tuple>
#include <vector>

#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapFeature.h"
#include "natives/tilemap/TileMapNativeArgs.h"
#include "render/Sprite.h"

namespace {

// An INT32 array of the values, or INT32 0 in place of an empty one.
using IntListOrZero = std::optional<PushedOr<NativeResult::INT>>;

void pushIntList(const std::vector<uint32_t>& values)
{
    vmPushArray(VESKO_INT32, values.data(), int32_t(values.size()));
}

PushValue object(uint32_t handle)
{
    return PushValue { VESKO_OBJECT, handle };
}

// TileMap:addFeature (map, template object, x, y, depth offset, flip flag) -> uid, 0 when refused
int32_t tileMapAddFeature(
    int32_t handle, TypedObject templateObject, int32_t x, int32_t y, int32_t depthOffset, int32_t flip)
{
    CTileMap* map = mapWith(handle, templateObject.handle, "Need to pass in a TileMapID and TileMapFeature object");
    return map ? int32_t(map->addFeature(templateObject.handle, x, y, depthOffset, flip)) : 0;
}

// TileMap:removeFeature (map, feature uid)
void tileMapRemoveFeature(int32_t handle, int32_t uid)
{
    if (CTileMap* map = mapWith(handle, uint32_t(uid), "Need to pass in a TileMapID and a TileMapFeature ID"))
        map->removeFeature(uint32_t(uid));
}

// The sprite of the feature a (map, uid) pair names, after the warning "Need to pass in a TileMapID
// and a TileMapFeatureTemplate object" for a zero one or the warning for no such map; null also for
// a uid no feature has, or a feature without a sprite (no report).
const CSprite* featureSpriteOf(int32_t handle, int32_t uid)
{
    const CTileMap* map = mapWith(handle, uint32_t(uid), NEED_MAP_AND_TEMPLATE);
    const CTileMapFeature* feature = map ? map->findFeature(uint32_t(uid)) : nullptr;
    return feature ? feature->sprite : nullptr;
}

void tileMapReopenTemplate(int32_t handle, TypedObject templateObject)
{
    if (CTileMap* map = mapWith(handle, templateObject.handle, NEED_MAP_AND_TEMPLATE))
        map->reopenTemplate(templateObject.handle);
}

void tileMapUpdateTemplateFrameRate(int32_t handle, TypedObject templateObject)
{
    if (CTileMap* map = mapWith(handle, templateObject.handle, NEED_MAP_AND_TEMPLATE))
        map->updateTemplateFrameRate(templateObject.handle);
}

// TileMap:featureScreenPosition (map, uid) -> x, y of the feature's sprite; -1, -1 without one
std::tuple<int32_t, int32_t> tileMapFeatureScreenPosition(int32_t handle, int32_t uid)
{
    const CSprite* sprite = featureSpriteOf(handle, uid);
    return sprite ? std::tuple { sprite->x, sprite->y } : std::tuple { -1, -1 };
}

// TileMap:featureSpriteId (map, uid) -> the sprite's id, -1 without one
int32_t tileMapFeatureSpriteId(int32_t handle, int32_t uid)
{
    const CSprite* sprite = featureSpriteOf(handle, uid);
    return sprite ? sprite->id : -1;
}

// TileMap:featureTemplate (map, uid) -> the template object's handle as an INT32, 0 when none
int32_t tileMapFeatureTemplate(FoundMap<NEED_MAP_OBJECT> map, int32_t uid)
{
    const CTileMapFeature* feature = map->findFeature(uint32_t(uid));
    return feature ? int32_t(feature->templateObject()) : 0;
}

// TileMap:featuresOfTemplate (map, template object as INT32) -> INT32 array of uids (also empty)
PushedOr<NativeResult::INT> tileMapFeaturesOfTemplate(FoundMap<NEED_MAP_OBJECT> map, int32_t templateObject)
{
    std::vector<uint32_t> uids = map->featuresOfTemplate(uint32_t(templateObject));
    if (uids.size() > CTileMap::MAX_FEATURE_LIST)
        uids.resize(CTileMap::MAX_FEATURE_LIST);
    pushIntList(uids);
    return {};
}

// TileMap:allFeatureTemplates (map) -> OBJECT array of every feature's template
PushedOr<NativeResult::INT> tileMapAllFeatureTemplates(FoundMap<NEED_MAP_OBJECT> map)
{
    const std::vector<uint32_t> templates = map->allFeatureTemplates();
    vmPushArray(VESKO_OBJECT, templates.data(), int32_t(templates.size()));
    return {};
}

// TileMap:featureAt (map, polygon number, x, y, mask) -> uid, template object (0, null when none)
std::tuple<int32_t, PushValue> tileMapFeatureAt(FoundMap<NEED_MAP> map, int32_t n, int32_t x, int32_t y, int32_t mask)
{
    const CTileMapFeature* feature = polygonNumberUsable(n) ? map->featureAt(n, x, y, mask) : nullptr;
    return { feature ? int32_t(feature->uid()) : 0, object(feature ? feature->templateObject() : 0) };
}

// TileMap:featuresInRect (map, polygon number, left, top, right, bottom, mask) -> INT32 array of
// uids; INT32 0 when none
IntListOrZero tileMapFeaturesInRect(
    FoundMap<NEED_MAP> map, int32_t n, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t mask)
{
    if (!polygonNumberUsable(n))
        return std::nullopt;
    const std::vector<uint32_t> uids = map->featuresInRect(n, RECT { left, top, right, bottom }, mask);
    if (uids.empty())
        return std::nullopt;
    pushIntList(uids);
    return PushedOr<NativeResult::INT> {};
}

// TileMap:featureHitBySegment (map, polygon number, x1, y1, x2, y2, mask) -> uid, template object,
// x, y of the hit (0, null, -999, -999 when nothing is met; -1, -1 for no such map)
std::tuple<int32_t, PushValue, int32_t, int32_t> tileMapFeatureHitBySegment(
    FoundMap<NEED_MAP, false> map, int32_t n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mask)
{
    CTileMap::SegmentHit hit { -1, -1, 0, 0 };
    if (map.map)
        hit = polygonNumberUsable(n) ? map->featureHitBySegment(n, x1, y1, x2, y2, mask) : CTileMap::SegmentHit {};
    return { int32_t(hit.uid), object(hit.templateObject), hit.x, hit.y };
}

constexpr NativeDeclaration kNatives[] = {
    NATIVE(180004, "TileMap:addFeature",
        "map:TILEMAP, templateObject:OBJECT, x:INT32, y:INT32, depthOffset:INT32, flipFlag:INT32", "INT32", ANY_WINDOW,
        tileMapAddFeature,
        "Places a feature of the template at the map point (a non-zero flip mirrors it against its own flip) and "
        "gives its uid; 0 when refused (reported: a point off the map, tile, grid or section sizes below 1 whatever "
        "their products), or after a warning for a zero map or template or a handle without a map."),
    NATIVE(180005, "TileMap:removeFeature", "map:TILEMAP, featureUid:INT32", "", ANY_WINDOW, tileMapRemoveFeature,
        "Takes the feature out of the map; an unknown uid does nothing, a zero map or uid or a handle without a map "
        "only warns."),
    NATIVE(180011, "TileMap:featureAt", "map:TILEMAP, polygonNumber:INT32, x:INT32, y:INT32, mask:INT32",
        "INT32, OBJECT", ANY_WINDOW, tileMapFeatureAt,
        "The uid and template of the first feature of the mask whose polygon n (1 to 5) holds the point; 0 and the "
        "null object for none, or after a warning for a bad polygon number, the handle 0 or one without a map."),
    NATIVE(180012, "TileMap:featureHitBySegment",
        "map:TILEMAP, polygonNumber:INT32, x1:INT32, y1:INT32, x2:INT32, y2:INT32, mask:INT32",
        "INT32, OBJECT, INT32, INT32", ANY_WINDOW, tileMapFeatureHitBySegment,
        "The uid, template and hit point of the first feature of the mask whose polygon n the segment meets; 0, "
        "null, -999, -999 for none or a bad polygon number; 0, null, -1, -1 after a warning for the handle 0 or one "
        "without a map."),
    NATIVE(180016, "TileMap:reopenTemplate", "map:TILEMAP, templateObject:OBJECT", "", ANY_WINDOW,
        tileMapReopenTemplate,
        "Opens the shown features of the template again, to take its changes; a zero map or template or a handle "
        "without a map only warns."),
    NATIVE(180020, "TileMap:featureScreenPosition", "map:TILEMAP, featureUid:INT32", "INT32, INT32", ANY_WINDOW,
        tileMapFeatureScreenPosition,
        "The screen x, y of the feature's sprite; -1, -1 for a feature not shown, an unknown uid, or after a warning "
        "for a zero map or uid or a handle without a map."),
    NATIVE(180021, "TileMap:featureSpriteId", "map:TILEMAP, featureUid:INT32", "SPRITE", ANY_WINDOW,
        tileMapFeatureSpriteId,
        "The id of the feature's sprite; -1 for a feature not shown, an unknown uid, or after a warning for a zero "
        "map or uid or a handle without a map."),
    NATIVE(180025, "TileMap:featuresInRect",
        "map:TILEMAP, polygonNumber:INT32, left:INT32, top:INT32, right:INT32, bottom:INT32, mask:INT32", "INT32[]",
        ANY_WINDOW, tileMapFeaturesInRect,
        "The uids of the features of the mask whose polygon n has a box meeting the rectangle, as an INT32 array; "
        "INT32 0 for none, or after a warning for a bad polygon number, the handle 0 or one without a map."),
    NATIVE(180026, "TileMap:featureTemplate", "map:TILEMAP, featureUid:INT32", "INT32", ANY_WINDOW,
        tileMapFeatureTemplate,
        "The feature's template object's handle as an INT32; 0 for an unknown uid, or after a warning for the handle "
        "0 or one without a map."),
    NATIVE(180027, "TileMap:featuresOfTemplate", "map:TILEMAP, templateObject:INT32", "INT32[]", ANY_WINDOW,
        tileMapFeaturesOfTemplate,
        "The uids of the template's features (the template's handle as an INT32), at most 1024, as an INT32 array, "
        "empty for none; INT32 0 after a warning for the handle 0 or one without a map."),
    NATIVE(180028, "TileMap:allFeatureTemplates", "map:TILEMAP", "OBJECT[]", ANY_WINDOW, tileMapAllFeatureTemplates,
        "The template of every feature, one entry each (at most 1024, else a warning), as an OBJECT array; INT32 0 "
        "after a warning for the handle 0 or one without a map."),
    NATIVE(180029, "TileMap:updateTemplateFrameRate", "map:TILEMAP, templateObject:OBJECT", "", ANY_WINDOW,
        tileMapUpdateTemplateFrameRate,
        "Gives the shown features of the template its frame rate; a zero map or template or a handle without a map "
        "only warns."),
};

}

void registerTileMapFeatureNatives()
{
    registerNatives(kNatives);
}
