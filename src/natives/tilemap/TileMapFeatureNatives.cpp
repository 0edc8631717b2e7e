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
using IntListOrZero = std::optional<Pushed>;

// Pushes the values onto the script stack as an INT32 array whose length is the vector's size, so
// an empty vector gives a zero-length array; callers then return an empty Pushed to mark that the
// result is already on the stack.
void pushIntList(const std::vector<uint32_t>& values)
{
    vmPushArray(VESKO_INT32, values.data(), int32_t(values.size()));
}

// TileMap:addFeature (map, template object, x, y, depth offset, flip flag) -> uid, 0 when refused
int32_t tileMapAddFeature(
    int32_t handle, TypedObject templateObject, int32_t x, int32_t y, int32_t depthOffset, int32_t flip)
{
    // The template handle goes to mapWith as the second value, so a zero template warns just as a
    // zero map does; a null map gives 0 without calling addFeature.
    CTileMap* map = mapWith(handle, templateObject.handle, "Need to pass in a TileMapID and TileMapFeature object");
    // addFeature gives 0 when it refuses the feature, so a script cannot tell a refusal from a
    // null map; any non-zero flip reverses the template's m_flipX.
    return map ? int32_t(map->addFeature(templateObject.handle, x, y, depthOffset, flip)) : 0;
}

// TileMap:removeFeature (map, feature uid)
void tileMapRemoveFeature(int32_t handle, int32_t uid)
{
    // The uid is the second value mapWith checks, so uid 0 warns; a non-zero uid that no feature
    // has reaches removeFeature, which then does nothing.
    if (CTileMap* map = mapWith(handle, uint32_t(uid), "Need to pass in a TileMapID and a TileMapFeature ID"))
        map->removeFeature(uint32_t(uid));
}

// The sprite of the feature a (map, uid) pair names, after the warning "Need to pass in a TileMapID
// and a TileMapFeatureTemplate object" for a zero one or the warning for no such map; null also for
// a uid no feature has, or a feature without a sprite (no report).
const CSprite* featureSpriteOf(int32_t handle, int32_t uid)
{
    // The template message is used here although the second value is a uid; both
    // featureScreenPosition and featureSpriteId go through this, so they warn alike.
    const CTileMap* map = mapWith(handle, uint32_t(uid), NEED_MAP_AND_TEMPLATE);
    const CTileMapFeature* feature = map ? map->findFeature(uint32_t(uid)) : nullptr;
    // A feature has a sprite only while its section is within the range the last render visited
    // and the pool had one free, so null here also covers features that are placed but not shown.
    return feature ? feature->sprite : nullptr;
}

// Opens the template's shown features again, so that their sprites pick up changed template
// members; features without a sprite pick the changes up when they are next opened.
void tileMapReopenTemplate(int32_t handle, TypedObject templateObject)
{
    if (CTileMap* map = mapWith(handle, templateObject.handle, NEED_MAP_AND_TEMPLATE))
        map->reopenTemplate(templateObject.handle);
}

// Only the sprite's rate and playing flag change here; the asset, animation and layers stay as
// they were opened.
void tileMapUpdateTemplateFrameRate(int32_t handle, TypedObject templateObject)
{
    if (CTileMap* map = mapWith(handle, templateObject.handle, NEED_MAP_AND_TEMPLATE))
        map->updateTemplateFrameRate(templateObject.handle);
}

// TileMap:featureScreenPosition (map, uid) -> x, y of the feature's sprite; -1, -1 without one
std::tuple<int32_t, int32_t> tileMapFeatureScreenPosition(int32_t handle, int32_t uid)
{
    const CSprite* sprite = featureSpriteOf(handle, uid);
    // The sprite's x, y are where the last feature render placed it, screen offset included, which
    // is why a feature in the margin section beside the view can give a point outside the view.
    return sprite ? std::tuple { sprite->x, sprite->y } : std::tuple { -1, -1 };
}

// TileMap:featureSpriteId (map, uid) -> the sprite's id, -1 without one
int32_t tileMapFeatureSpriteId(int32_t handle, int32_t uid)
{
    const CSprite* sprite = featureSpriteOf(handle, uid);
    // -1 doubles as the "no sprite" answer for every case featureSpriteOf folds into null.
    return sprite ? sprite->id : -1;
}

// TileMap:featureTemplate (map, uid) -> the template object's handle as an INT32, 0 when none
int32_t tileMapFeatureTemplate(FoundMap<NEED_MAP_OBJECT> map, int32_t uid)
{
    // map is dereferenced without a check, so FoundMap<NEED_MAP_OBJECT> must already hold a map
    // when the body runs.
    const CTileMapFeature* feature = map->findFeature(uint32_t(uid));
    return feature ? int32_t(feature->templateObject()) : 0;
}

// TileMap:featuresOfTemplate (map, template object as INT32) -> INT32 array of uids (also empty)
Pushed tileMapFeaturesOfTemplate(FoundMap<NEED_MAP_OBJECT> map, int32_t templateObject)
{
    // The template comes as an INT32, the form featureTemplate gives it; featuresOfTemplate caps
    // the list at MAX_FEATURE_LIST and sorts it by each feature's place, and an empty list is
    // still pushed as an empty array.
    pushIntList(map->featuresOfTemplate(uint32_t(templateObject)));
    return {};
}

// TileMap:allFeatureTemplates (map) -> OBJECT array of every feature's template
Pushed tileMapAllFeatureTemplates(FoundMap<NEED_MAP_OBJECT> map)
{
    // One entry per feature in forEachFeature's order, so a template with three features appears
    // three times.
    const std::vector<uint32_t> templates = map->allFeatureTemplates();
    // Unlike featureTemplate, these go out as OBJECT values, not INT32 handles.
    vmPushArray(VESKO_OBJECT, templates.data(), int32_t(templates.size()));
    return {};
}

// TileMap:featureAt (map, polygon number, x, y, mask) -> uid, template object (0, null when none)
std::tuple<int32_t, ObjectHandle> tileMapFeatureAt(
    FoundMap<NEED_MAP> map, int32_t n, int32_t x, int32_t y, int32_t mask)
{
    // The doc string promises a warning for a bad polygon number; featureAt's own range check is
    // silent, so polygonNumberUsable is the gate that must give it.
    const CTileMapFeature* feature = polygonNumberUsable(n) ? map->featureAt(n, x, y, mask) : nullptr;
    // With no feature the uid is 0 and the template is ObjectHandle 0, the null object.
    return { feature ? int32_t(feature->uid()) : 0, ObjectHandle { feature ? feature->templateObject() : 0 } };
}

// TileMap:featuresInRect (map, polygon number, left, top, right, bottom, mask) -> INT32 array of
// uids; INT32 0 when none
IntListOrZero tileMapFeaturesInRect(
    FoundMap<NEED_MAP> map, int32_t n, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t mask)
{
    // nullopt becomes the INT32 0 result, not an array.
    if (!polygonNumberUsable(n))
        return std::nullopt;
    // featuresInRect returns nothing unless both corners lie on the map, and it only searches
    // around the rectangle's centre.
    const std::vector<uint32_t> uids = map->featuresInRect(n, RECT { left, top, right, bottom }, mask);
    // An empty result is given as INT32 0, unlike featuresOfTemplate, which pushes an empty array.
    if (uids.empty())
        return std::nullopt;
    pushIntList(uids);
    return Pushed {};
}

// TileMap:featureHitBySegment (map, polygon number, x1, y1, x2, y2, mask) -> uid, template object,
// x, y of the hit (0, null, -999, -999 when nothing is met; -1, -1 for no such map)
std::tuple<int32_t, ObjectHandle, int32_t, int32_t> tileMapFeatureHitBySegment(
    FoundMap<NEED_MAP, false> map, int32_t n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mask)
{
    // Fields run x, y, template, uid; these values stay only when there is no map, giving 0, null,
    // -1, -1.
    CTileMap::SegmentHit hit { -1, -1, 0, 0 };
    // With FoundMap<NEED_MAP, false> the body runs even when map.map is null, hence this check.
    if (map.map)
        hit = polygonNumberUsable(n) ? map->featureHitBySegment(n, x1, y1, x2, y2, mask) : CTileMap::SegmentHit {};
    return { int32_t(hit.uid), ObjectHandle { hit.templateObject }, hit.x, hit.y };
}

// The script-facing table: id, name, argument and result types, window rule, the C++ function and
// its doc string.
constexpr NativeDeclaration kNatives[] = {
    NATIVE(180004, "TileMap:addFeature",
        "map:TILEMAP, templateObject:OBJECT, x:INT32, y:INT32, depthOffset:INT32, flipFlag:INT32", "INT32", ANY_WINDOW,
        tileMapAddFeature,
        "Places a feature of the template object (see [the script classes](../script-classes.md)) at the map "
        "point x, y, drawn at depth (depthOffset + screen y) x 100, mirrored by the template's m_flipX, and the "
        "other way when flipFlag is not 0; its polygons are read from the template now. The template object is "
        "kept alive while the feature exists. Gives the feature's uid (from 77000 up). 0 when the point's "
        "section lies off the section grid (reported \"Feature added off the map: %d, %d\", once for the column "
        "and once for the row): x / m_sectionWidth and y / m_sectionHeight are truncated toward zero, so a "
        "point less than a section left of or above the map is placed, and one on the map's right or bottom "
        "edge is refused where the section size divides the map's size; 0 when the template is no live object "
        "(warned) or "
        "the map's sections cannot be made (reported: a map without a size, section sizes below 1 or more than "
        "1048576 sections); 0 after a warning for a zero map or template or a handle without a map."),
    NATIVE(180005, "TileMap:removeFeature", "map:TILEMAP, featureUid:INT32", "", ANY_WINDOW, tileMapRemoveFeature,
        "Takes the feature out of the map (its sprite given back, its template let go); an unknown uid does "
        "nothing; a zero map or uid or a handle without a map warns."),
    NATIVE(180011, "TileMap:featureAt", "map:TILEMAP, polygonNumber:INT32, x:INT32, y:INT32, mask:INT32",
        "INT32, OBJECT", ANY_WINDOW, tileMapFeatureAt,
        "The uid and template object of the first feature whose m_type matches the mask (0: any) and whose "
        "polygon n (1 to 5, as m_polygons gives it) holds the point, searching the point's section and the eight "
        "around it; 0 and the null object for none or a point off the map, or after a warning for a bad polygon "
        "number, the handle 0 or one without a map."),
    NATIVE(180012, "TileMap:featureHitBySegment",
        "map:TILEMAP, polygonNumber:INT32, x1:INT32, y1:INT32, x2:INT32, y2:INT32, mask:INT32",
        "INT32, OBJECT, INT32, INT32", ANY_WINDOW, tileMapFeatureHitBySegment,
        "The uid, template object and point of the crossing nearest x1, y1 of the segment with polygon n of a "
        "feature whose m_type matches the mask (x1, y1 itself when it lies inside such a polygon; crossings 4096 "
        "pixels or more from x1, y1 are not found), searching the sections the segment spans and one more on each "
        "side; 0, null, -999, "
        "-999 when none is met, an end lies off the map, or the polygon number is not 1 to 5 (warned); 0, null, "
        "-1, -1 after a warning for the handle 0 or one without a map."),
    NATIVE(180016, "TileMap:reopenTemplate", "map:TILEMAP, templateObject:OBJECT", "", ANY_WINDOW,
        tileMapReopenTemplate,
        "Opens the shown features of the template again, so that changes of its m_asset, m_anim, m_flipX, "
        "m_frameRate and m_hiddenLayers show (features not shown take them when they next show); their hit "
        "polygons are read from m_polygons again only where the mirroring changed (m_type is read at every "
        "query). A zero map or template or a handle without a map warns."),
    NATIVE(180020, "TileMap:featureScreenPosition", "map:TILEMAP, featureUid:INT32", "INT32, INT32", ANY_WINDOW,
        tileMapFeatureScreenPosition,
        "The screen x, y of the feature's sprite (where its map point is shown). A feature has a sprite from the "
        "feature render that first reaches its section until its section leaves the sections that render visits: "
        "those under the view and one more on each side, so a feature in the section beside the view has a "
        "position off the view's screen rectangle. -1, -1 while it has none (before such a render, after "
        "TileMap:hide, or when the map's 500 sprites are all taken), for an unknown uid, or after a warning for "
        "a zero map or uid or a handle without a map."),
    NATIVE(180021, "TileMap:featureSpriteId", "map:TILEMAP, featureUid:INT32", "SPRITE", ANY_WINDOW,
        tileMapFeatureSpriteId,
        "The id of the pool sprite showing the feature (the map's own: Sprite:destroy refuses it, and another "
        "feature may have it later), held as TileMap:featureScreenPosition says (also off the view, for a "
        "feature in the section beside it); -1 while it has none, for an unknown uid, or after a warning for a "
        "zero map or uid or a handle without a map."),
    NATIVE(180025, "TileMap:featuresInRect",
        "map:TILEMAP, polygonNumber:INT32, left:INT32, top:INT32, right:INT32, bottom:INT32, mask:INT32",
        "INT32[] or INT32; failing INT32", ANY_WINDOW, tileMapFeaturesInRect,
        "A new INT32 array of the uids of the features whose m_type matches the mask and whose polygon n's bounding "
        "box meets the rectangle, searching the section of the rectangle's centre and the eight around it; the "
        "INT32 0, not an empty array, for none or a rectangle reaching off the map, or after a warning for a bad "
        "polygon number, the handle 0 or one without a map."),
    NATIVE(180026, "TileMap:featureTemplate", "map:TILEMAP, featureUid:INT32", "INT32", ANY_WINDOW,
        tileMapFeatureTemplate,
        "The feature's template object's handle as an INT32 (not an object value); 0 for an unknown uid, or after "
        "a warning for the handle 0 or one without a map."),
    NATIVE(180027, "TileMap:featuresOfTemplate", "map:TILEMAP, templateObject:INT32", "INT32[]; failing INT32",
        ANY_WINDOW, tileMapFeaturesOfTemplate,
        "A new INT32 array of the uids of the template's features, at most 1024, empty for none; the template is "
        "given as its handle in an INT32 (as TileMap:featureTemplate gives it; an object value is reported as "
        "the wrong type). The INT32 0 after a warning for the handle 0 or one without a map."),
    NATIVE(180028, "TileMap:allFeatureTemplates", "map:TILEMAP", "OBJECT[]; failing INT32", ANY_WINDOW,
        tileMapAllFeatureTemplates,
        "A new OBJECT array of the template of every feature, one entry per feature (a template repeats), at most "
        "1024 (more warns \"Whoa!  Too many features!!!!  Limit is 1024\"); the INT32 0 after a warning for the "
        "handle 0 or one without a map."),
    NATIVE(180029, "TileMap:updateTemplateFrameRate", "map:TILEMAP, templateObject:OBJECT", "", ANY_WINDOW,
        tileMapUpdateTemplateFrameRate,
        "Gives the shown features of the template its m_frameRate (below 1: 1) and sets them playing; a zero map "
        "or template or a handle without a map warns."),
};

}

void registerTileMapFeatureNatives()
{
    registerNatives(kNatives);
    // Runs at every registration, so that when a new script machine reuses old object handles,
    // deleted-template hooks from the previous machine are not taken to apply to the new objects.
    forgetWatchedTemplates();
}
