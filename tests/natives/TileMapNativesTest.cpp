// The TileMap natives and the tile map beneath them: the family's numbers, the map bound to its
// TileMap object with its feature-sprite pool and section grid, the handle table, tile sprites
// made only when the camera says so and reused otherwise, kept in their map's layer when the screen
// is built, the foreground tiles' exclusion of the background, the tile pixel query, every refusal
// with its exact report and neutral result, the "tilemap" page, the Sprite natives leaving the
// pool alone, and a title that drives a map from script code.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "assets/LumpKind.h"
#include "engine/HtmlPageWriter.h"
#include "engine/IdTables.h"
#include "engine/PageRegistry.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapNatives.h"
#include "render/MatteLayer.h"
#include "render/Sprite.h"
#include "render/StillImage.h"
#include "shell/Engine.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"
#include "support/TileMapTitle.h"
#include "vm/GarbageCollector.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;

// A map's tile and grid sizes and the report of such a map without a size.
struct MapSizes {
    int32_t tileWidth, tileHeight, gridWidth, gridHeight;
    std::string label() const
    {
        return std::to_string(gridWidth) + " x " + std::to_string(gridHeight) + " tiles of " + std::to_string(tileWidth)
            + " x " + std::to_string(tileHeight) + " pixels";
    }
    std::string refused() const { return "TileMap: a map of " + label() + " can't be used\n"; }
};

constexpr char NO_MAP[] = "Can't find map object";

// A 7 × 5 grid of 16 × 12 tiles (a map of 112 × 60 pixels) with no pictures.
TileMapSpec emptySpec()
{
    TileMapSpec spec;
    spec.gridWidth = 7;
    spec.gridHeight = 5;
    return spec;
}

class TileMapNatives : public TileMapTitle {
protected:
    // A TileMap object made with emptySpec()'s grid array whose sizes are then set, so that no array
    // of that size is made.
    uint32_t resizedMapObject(const MapSizes& sizes)
    {
        const uint32_t object = newMapObject(emptySpec());
        setMember(object, "m_tileWidth", sizes.tileWidth);
        setMember(object, "m_tileHeight", sizes.tileHeight);
        setMember(object, "m_mapGridWidth", sizes.gridWidth);
        setMember(object, "m_mapGridHeight", sizes.gridHeight);
        return object;
    }
};

// The 16 × 12 5-6-5 picture of asset 501: pixel (x, y) is 0x0841 × ((x + 2y) % 31 + 1).
uint16_t patternPixel(int x, int y)
{
    return uint16_t(0x0841 * ((x + 2 * y) % 31 + 1));
}

std::vector<uint8_t> patternImage()
{
    std::vector<uint16_t> pixels;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            pixels.push_back(patternPixel(x, y));
    return tileImageFile(16, 12, PixelFormatRgb565, pixels);
}

// 0xRRGGBB of a 5-6-5 value, each channel's bits at the top of its byte.
int32_t expand565(uint16_t p)
{
    return int32_t(((p & 0xF800) << 8) | ((p & 0x7E0) << 5) | ((p & 0x1F) << 3));
}

TEST_F(TileMapNatives, FamilyRegistersEveryTileMapNumber)
{
    std::vector<int> expected;
    for (int n = 180001; n <= 180029; ++n)
        expected.push_back(n);
    EXPECT_EQ(registeredNumbersOf(18), expected);
}

TEST_F(TileMapNatives, MapBindsItsObjectAndMakesItsPool)
{
    CEngine* engine = getEngine();
    const int32_t spritesBefore = spriteTable().count();
    const uint32_t object = newMapObject(emptySpec());
    const int32_t handle = createMap(object);
    ASSERT_EQ(handle, 1);
    CTileMap* map = findMap(handle);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(errors(), Texts {});

    // The pool: 500 hidden sprites, each in the sprite table, the sprite list and the Foreground
    // Matte Layer, each showing an empty image.
    EXPECT_EQ(spriteTable().count(), spritesBefore + CTileMap::POOL_SIZE);
    EXPECT_EQ(engine->spriteList.count(), unsigned(CTileMap::POOL_SIZE));
    for (int i = 0; i < CTileMap::POOL_SIZE; ++i) {
        CSprite* sprite = map->poolSprite(i);
        EXPECT_EQ(findSprite(uint32_t(sprite->id)), sprite);
        EXPECT_FALSE(sprite->visible);
        EXPECT_EQ(sprite->parent, &engine->foregroundLayer);
        EXPECT_NE(sprite->image, nullptr);
        EXPECT_TRUE(isTileMapPoolSprite(sprite));
    }

    // Members are read in place, when needed.
    EXPECT_EQ(map->mapWidth(), 112);
    setMember(object, "m_tileWidth", 20);
    EXPECT_EQ(map->mapWidth(), 140);

    // The map keeps its object alive for its whole life.
    vmCollectGarbage();
    ASSERT_TRUE(vmIsObject(object));
    callNative(180002, intArgs({ handle }));
    EXPECT_EQ(findMap(handle), nullptr);
    EXPECT_EQ(spriteTable().count(), spritesBefore);
    EXPECT_EQ(engine->spriteList.count(), 0u);
    vmCollectGarbage();
    EXPECT_FALSE(vmIsObject(object)) << "destroying the map let the object go";
    EXPECT_EQ(errors(), Texts {});

    // Two maps' pools join the layer one after the other, each in pool order; each leaves with its
    // map and takes nothing else with it.
    const int32_t first = createMap(newMapObject(emptySpec()));
    const int32_t second = createMap(newMapObject(emptySpec()));
    auto layerHolds = [&](std::initializer_list<const CTileMap*> maps) {
        std::vector<const CDrawable*> pools;
        for (const CTileMap* holder : maps)
            for (int i = 0; i < CTileMap::POOL_SIZE; ++i)
                pools.push_back(holder->poolSprite(i));
        const CDrawableList& children = engine->foregroundLayer.children;
        return std::vector<const CDrawable*>(children.begin(), children.end()) == pools;
    };
    EXPECT_TRUE(layerHolds({ findMap(first), findMap(second) }));
    CTileMap* const secondMap = findMap(second);
    callNative(180002, intArgs({ first }));
    EXPECT_TRUE(layerHolds({ secondMap }));
    EXPECT_EQ(engine->spriteList.count(), unsigned(CTileMap::POOL_SIZE));
    callNative(180002, intArgs({ second }));
    EXPECT_TRUE(layerHolds({}));
    EXPECT_EQ(engine->spriteList.count(), 0u);
}

// Script code may still delete the object outright: the map stops reading it.
TEST_F(TileMapNatives, MapWhoseObjectIsDeletedReadsNothingMore)
{
    addAsset(501, patternImage(), LUMP_IMAGE);
    TileMapSpec spec = emptySpec();
    spec.ids.assign(35, 501);
    const uint32_t object = newMapObject(spec);
    const int32_t handle = createMap(object);
    const uint32_t camera = newCamera(TileMapView { 0, 0, 32, 24, 0, 0, 32, 24, 1 });
    render(handle, camera);
    EXPECT_EQ(callForInt(180022, intArgs({ handle, 1, 1 })), expand565(patternPixel(1, 1)));
    vmDeleteObject(object, 1);
    CTileMap* map = findMap(handle);
    EXPECT_EQ(map->object(), 0u);
    EXPECT_EQ(map->member(TileMapMember::TileWidth), 0);
    clearReports();
    render(handle, camera);
    EXPECT_EQ(callForInt(180022, intArgs({ handle, 1, 1 })), -1);
    EXPECT_EQ(errors(),
        (Texts { "TileMap: a map of 0 x 0 tiles of 0 x 0 pixels can't be used\n",
            "TileMap: a map of 0 x 0 tiles of 0 x 0 pixels can't be used\n" }));
    callNative(180002, intArgs({ handle }));
    EXPECT_EQ(findMap(handle), nullptr);
}

TEST_F(TileMapNatives, PoolHandsOutItsSpritesInOrderAndChecksBothEnds)
{
    const int32_t handle = createMap(newMapObject(emptySpec()));
    CTileMap* map = findMap(handle);
    ASSERT_NE(map, nullptr);
    std::vector<CSprite*> taken;
    for (int i = 0; i < CTileMap::POOL_SIZE; ++i)
        taken.push_back(map->takePoolSprite());
    EXPECT_EQ(taken.front(), map->poolSprite(0));
    EXPECT_EQ(taken.back(), map->poolSprite(CTileMap::POOL_SIZE - 1));
    EXPECT_EQ(map->takePoolSprite(), nullptr);
    EXPECT_EQ(errors(), Texts {});

    clearReports();
    for (auto at = taken.rbegin(); at != taken.rend(); ++at)
        map->givePoolSprite(*at);
    EXPECT_EQ(map->poolTop(), 0);
    EXPECT_EQ(map->takePoolSprite(), taken.front());
    map->givePoolSprite(taken.front());
    EXPECT_EQ(errors(), Texts {});
    map->givePoolSprite(taken.front());
    EXPECT_EQ(errors(), Texts { "Pushed back too many feature sprites!" });
    EXPECT_EQ(map->poolTop(), 0);
}

TEST_F(TileMapNatives, SectionGridIsSizedOnceFromTheMembersOfThatMoment)
{
    TileMapSpec spec = emptySpec();
    spec.sectionWidth = 50; // 112 × 60 pixels in sections of 50 × 25: 3 × 3
    spec.sectionHeight = 25;
    const uint32_t object = newMapObject(spec);
    CTileMap* map = findMap(createMap(object));
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->hasSections());
    EXPECT_EQ(map->section(0, 0, true), nullptr) << "no grid yet";
    ASSERT_TRUE(map->buildSections());
    EXPECT_EQ(map->sectionsAcross(), 3);
    EXPECT_EQ(map->sectionsDown(), 3);

    struct Point {
        int32_t x, y;
        bool inside;
        int32_t column, row;
    };
    for (const Point& p : { Point { 0, 0, true, 0, 0 }, Point { 111, 59, true, 2, 2 }, Point { 112, 60, true, 2, 2 },
             Point { -1, -1, true, 0, 0 }, Point { 150, 0, false, 0, 0 }, Point { 0, 75, false, 0, 0 },
             Point { -50, 0, false, 0, 0 } }) {
        int32_t column = -7, row = -7;
        EXPECT_EQ(map->sectionOf(p.x, p.y, column, row), p.inside) << p.x << ", " << p.y;
        if (p.inside) {
            EXPECT_EQ(std::make_pair(column, row), std::make_pair(p.column, p.row)) << p.x << ", " << p.y;
        }
    }
    EXPECT_EQ(map->section(1, 1, false), nullptr) << "made only when asked to";
    CTileMapSection* made = map->section(1, 1, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(map->section(1, 1, false), made);
    EXPECT_EQ(map->section(3, 0, true), nullptr);
    EXPECT_EQ(map->section(0, -1, true), nullptr);

    // Later member changes move lookups, never the grid's size.
    setMember(object, "m_sectionWidth", 10);
    EXPECT_TRUE(map->buildSections());
    EXPECT_EQ(map->sectionsAcross(), 3);
    int32_t column = 0, row = 0;
    EXPECT_TRUE(map->sectionOf(25, 0, column, row));
    EXPECT_EQ(column, 2);
    EXPECT_EQ(errors(), Texts {});

    // Sizes below 1 are refused with a report.
    TileMapSpec flat = emptySpec();
    flat.sectionWidth = 0;
    CTileMap* refused = findMap(createMap(newMapObject(flat)));
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->buildSections());
    EXPECT_FALSE(refused->hasSections());
    EXPECT_EQ(errors(), Texts { "TileMap: can't make sections of 0 x 64 pixels on a map of 112 x 60 pixels\n" });
}

// Tile and grid sizes below 1 leave a map without a size, whatever their products (-32 × -32
// tiles of -32 × -32 pixels is no 1024-pixel map): whatever needs the map's size is refused with
// one report, and the queries find nothing on it, also when the sizes change after the grid was
// built.
TEST_F(TileMapNatives, TileAndGridSizesBelowOneAreRefusedWhateverTheirProducts)
{
    const uint32_t featureTemplate = newTemplate(FeatureTemplateSpec {});
    const uint32_t camera = newCamera(TileMapView { 0, 0, 32, 24, 0, 0, 32, 24, 1 });
    const VeskoArrayInfo points = vmNewArray(VESKO_INT32, 1, 6);
    for (int32_t i = 0; i < 6; ++i)
        vmArraySet(points.handle, i + 1, uint32_t(std::vector<int32_t> { 5, 5, 40, 5, 5, 40 }[size_t(i)]));
    vmLockArray(points.handle, 1);
    const CVeskoValue pointsValue { VESKO_INT32 | VESKO_ARRAY_BIT, points.handle };

    for (const MapSizes& c :
        { MapSizes { -32, -32, -32, -32 }, MapSizes { -32, 12, -32, 5 }, MapSizes { 16, -12, 7, -5 },
            MapSizes { 0, 12, 7, 5 }, MapSizes { 16, 0, 7, 5 }, MapSizes { 16, 12, 0, 5 }, MapSizes { 16, 12, 7, 0 },
            MapSizes { -1, 12, 7, 5 }, MapSizes { 16, 12, 7, -1 }, MapSizes { INT32_MIN, 12, -1, 5 } }) {
        const std::string label = c.label();
        const Texts refused { c.refused() };
        const int32_t handle = createMap(resizedMapObject(c));
        CTileMap* map = findMap(handle);
        ASSERT_NE(map, nullptr) << label;
        EXPECT_FALSE(map->hasSize()) << label;

        clearReports();
        EXPECT_EQ(callNative(180006, { intArg(handle), pointsValue, intArg(1) }), intArgs({ 0 })) << label;
        EXPECT_EQ(errors(), refused) << "addPolygon, " << label;
        clearReports();
        EXPECT_EQ(callNative(180004,
                      { intArg(handle), objectArg(featureTemplate), intArg(5), intArg(5), intArg(0), intArg(0) }),
            intArgs({ 0 }))
            << label;
        EXPECT_EQ(errors(), refused) << "addFeature, " << label;
        EXPECT_FALSE(map->hasSections()) << label;
        clearReports();
        render(handle, camera);
        EXPECT_EQ(errors(), refused) << "render, " << label;
        EXPECT_EQ(map->tileSprite(0, 0), nullptr) << label;
        clearReports();
        EXPECT_EQ(callForInt(180022, intArgs({ handle, 3, 3 })), -1) << label;
        EXPECT_EQ(errors(), refused) << "getTilePixel, " << label;
        clearReports();
        EXPECT_EQ(callNative(180007, intArgs({ handle, 10, 10, 0 })), intArgs({ 0 })) << label;
        EXPECT_EQ(errors(), Texts {}) << "polygonAt, " << label;
        callNative(180002, intArgs({ handle }));
    }

    // Sizes that go below 1 after the grid was built: no point lies on the map any more.
    const uint32_t object = newMapObject(emptySpec());
    const int32_t handle = createMap(object);
    const int32_t uid = callForInt(180006, { intArg(handle), pointsValue, intArg(1) });
    ASSERT_NE(uid, 0);
    EXPECT_EQ(callNative(180007, intArgs({ handle, 10, 10, 0 })), intArgs({ uid }));
    setMember(object, "m_tileWidth", -16);
    setMember(object, "m_mapGridWidth", -7);
    EXPECT_EQ(callNative(180007, intArgs({ handle, 10, 10, 0 })), intArgs({ 0 }));
    EXPECT_EQ(callNative(180024, intArgs({ handle, 10, 10, 0 })), intArgs({ 0, 10, 10 }));
    EXPECT_EQ(errors(), Texts {});
}

// Member sets whose products overflow 32 or 64 bits: map sizes in pixels (grid × tile), section
// counts (map size / section size, across × down) and the tile sprites of a view (columns × rows).
// Each is computed without overflow and refused with its report before a table is sized or
// indexed: a map wider or higher than a map coordinate reaches (2147483647 pixels) has no size for
// any native, too many sections refuse the grid, too many tile sprites the view. The members are
// written after the object was made with a 7 × 5 grid of no pictures, so that every cell is empty.
struct OversizeCase {
    const char* name;
    MapSizes sizes;
    int32_t sectionWidth, sectionHeight;
    // What is refused: the map (by every native), its sections (by addPolygon and addFeature), the
    // camera's view of width × height (by render), or nothing.
    enum Refused { Map, Sections, View, Nothing } refused;
    const char* sections = ""; // "across x down" for Sections
    int32_t viewWidth = 32, viewHeight = 24;
};

class TileMapOversize : public TileMapNatives, public testing::WithParamInterface<OversizeCase> { };

TEST_P(TileMapOversize, IsRefusedWithItsReportThroughEveryNative)
{
    const OversizeCase& c = GetParam();
    const std::string mapRefused = c.sizes.refused();
    const Texts addReport = c.refused == OversizeCase::Map ? Texts { mapRefused }
        : c.refused == OversizeCase::Sections
        ? Texts { std::string("TileMap: ") + c.sections + " sections are too many\n" }
        : Texts {};
    const bool adds = c.refused == OversizeCase::View || c.refused == OversizeCase::Nothing;
    Texts renderReport;
    if (c.refused == OversizeCase::Map)
        renderReport.push_back(mapRefused);
    if (c.refused == OversizeCase::View)
        renderReport.push_back("TileMap: a view of " + std::to_string(c.viewWidth) + " x "
            + std::to_string(c.viewHeight) + " pixels needs too many tiles of " + std::to_string(c.sizes.tileWidth)
            + " x " + std::to_string(c.sizes.tileHeight) + " pixels\n");
    if (adds)
        renderReport.push_back("Can't open feature"); // the feature in view: its template names no asset
    const Texts pixelReport = c.refused == OversizeCase::Map ? Texts { mapRefused } : Texts {};

    const uint32_t featureTemplate = newTemplate(FeatureTemplateSpec {});
    const uint32_t camera = newCamera(TileMapView { 0, 0, c.viewWidth, c.viewHeight, 0, 0, 32, 24, 1 });
    const VeskoArrayInfo points = vmNewArray(VESKO_INT32, 1, 2);
    vmArraySet(points.handle, 1, 5); // one point: (5, 5), in the first column, past the first row
    vmArraySet(points.handle, 2, 5);
    vmLockArray(points.handle, 1);
    const uint32_t object = resizedMapObject(c.sizes);
    setMember(object, "m_sectionWidth", c.sectionWidth);
    setMember(object, "m_sectionHeight", c.sectionHeight);
    const int32_t handle = createMap(object);
    CTileMap* map = findMap(handle);
    ASSERT_NE(map, nullptr);
    clearReports();

    const std::vector<CVeskoValue> added = callNative(
        180006, { intArg(handle), CVeskoValue { VESKO_INT32 | VESKO_ARRAY_BIT, points.handle }, intArg(1) });
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].payload != 0, adds) << "addPolygon";
    EXPECT_EQ(errors(), addReport) << "addPolygon";
    clearReports();
    const int32_t feature = callForInt(
        180004, { intArg(handle), objectArg(featureTemplate), intArg(0), intArg(0), intArg(0), intArg(0) });
    EXPECT_EQ(feature != 0, adds) << "addFeature";
    EXPECT_EQ(errors(), addReport) << "addFeature";
    EXPECT_EQ(map->hasSections(), adds);

    clearReports();
    render(handle, camera);
    EXPECT_EQ(errors(), renderReport) << "render";
    EXPECT_EQ(
        map->tileSprite(0, 0) != nullptr, c.refused == OversizeCase::Sections || c.refused == OversizeCase::Nothing);

    clearReports();
    EXPECT_EQ(callForInt(180022, intArgs({ handle, 3, 3 })), -1) << "getTilePixel";
    EXPECT_EQ(errors(), pixelReport) << "getTilePixel";
    clearReports();
    EXPECT_EQ(callNative(180007, intArgs({ handle, 5, 5, 0 })), intArgs({ 0 })) << "a point holds nothing";
    EXPECT_EQ(errors(), Texts {}) << "polygonAt";
}

INSTANTIATE_TEST_SUITE_P(ProductsThatOverflow, TileMapOversize,
    testing::Values(
        // 4294967297 x 4294967295 pixels in sections of 1: across x down wraps to -1 in 64 bits.
        OversizeCase { "SectionsWrapTo64BitMinusOne", { 641, 65535, 6700417, 65537 }, 1, 1, OversizeCase::Map },
        // 89209 x 2049638230440863889 pixels: across x down wraps to 9 in 64 bits.
        OversizeCase { "SectionsWrapTo64BitNine", { 89209, 1056457581, 1, 1940082869 }, 1, 1, OversizeCase::Map },
        // Every product of the largest members: about 2^62 pixels and 2^124 sections.
        OversizeCase { "LargestMembers", { INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX }, 1, 1, OversizeCase::Map },
        // 4295032832 pixels across wraps to 65536 in 32 bits.
        OversizeCase { "PixelsWrapTo32BitSmall", { 65536, 1, 65537, 1 }, 64, 64, OversizeCase::Map },
        // 2147483648 pixels across, one past a map coordinate (INT32_MIN in 32 bits).
        OversizeCase { "PixelsOnePast32Bits", { 2, 1, 1073741824, 1 }, 64, 64, OversizeCase::Map },
        OversizeCase { "PixelsDownPast32Bits", { 1, 46341, 1, 46341 }, 64, 64, OversizeCase::Map },
        // The widest map: 2147483647 x 1 sections.
        OversizeCase {
            "WidestMapInSectionsOfOne", { 1, 1, INT32_MAX, 1 }, 1, 1, OversizeCase::Sections, "2147483647 x 1" },
        // 65536 x 65536 sections wrap to 0 in 32 bits.
        OversizeCase {
            "SectionsWrapTo32BitZero", { 1, 1, 65536, 65536 }, 1, 1, OversizeCase::Sections, "65536 x 65536" },
        OversizeCase { "SectionsOnePastTheLimit", { 1, 1, 1048577, 1 }, 1, 1, OversizeCase::Sections, "1048577 x 1" },
        OversizeCase { "SectionsAtTheLimit", { 1, 1, 1048576, 1 }, 1, 1, OversizeCase::Nothing },
        // 65538 x 65538 tile sprites (past 32 bits) on a grid of 1024 x 1024 sections (the limit).
        OversizeCase { "TileSpritesPast32Bits", { 1, 1, 65536, 65536 }, 64, 64, OversizeCase::View, "", 65536, 65536 },
        // 2147483649 x 2147483649 tile sprites.
        OversizeCase {
            "TileSpritesOfTheLargestView", { 1, 1, 7, 5 }, 64, 64, OversizeCase::View, "", INT32_MAX, INT32_MAX }),
    [](const testing::TestParamInfo<OversizeCase>& info) { return std::string(info.param.name); });

TEST_F(TileMapNatives, FiveMapsAtMostAndTheLowestFreeHandleComesNext)
{
    std::vector<int32_t> handles;
    for (int i = 0; i < 5; ++i)
        handles.push_back(createMap(newMapObject(emptySpec())));
    EXPECT_EQ(handles, (std::vector<int32_t> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(createMap(newMapObject(emptySpec())), 0);
    EXPECT_EQ(errors(), Texts { "No more open map handles available\n" });
    callNative(180002, intArgs({ 4 }));
    callNative(180002, intArgs({ 2 }));
    EXPECT_EQ(createMap(newMapObject(emptySpec())), 2);
    EXPECT_EQ(createMap(newMapObject(emptySpec())), 4);
    for (int32_t handle : { 0, 6, -1, 1000 })
        EXPECT_EQ(checkMapHandle(handle), 0) << handle;
}

TEST_F(TileMapNatives, CreateRefusesObjectsItCannotBind)
{
    // A null object: the warning and a zero handle.
    EXPECT_EQ(callNative(180001, { objectArg(0) }), intArgs({ 0 }));
    EXPECT_EQ(warnings(), Texts { "Need to pass in a TileMap object\n" });

    // A class without one of the bound members: the member lookup's report, no map, no slot.
    clearReports();
    std::string partial = TILE_MAP_CLASS_TEXT;
    partial.replace(partial.find("TileMap"), 7, "PartialMap");
    partial.erase(partial.find(".member m_layers INT32 0\n"), 25);
    const uint32_t partialClass = uint32_t(runner.world.load(partial, "PartialMap"));
    const uint32_t object = vmNewObject(partialClass, nullptr);
    EXPECT_EQ(callNative(180001, { objectArg(object) }), intArgs({ 0 }));
    EXPECT_EQ(errors(), Texts { "Member variable m_layers not found in class PartialMap" });
    EXPECT_EQ(findFreeMapSlot(), 1);
    EXPECT_EQ(spriteTable().count(), 0);

    // A deleted object.
    clearReports();
    vmDeleteObject(object, 0);
    EXPECT_EQ(callNative(180001, { objectArg(object) }), intArgs({ 0 }));
    EXPECT_EQ(findFreeMapSlot(), 1);
}

// Every native of a handle that names no map, or of a missing argument: its warning and its
// results.
TEST_F(TileMapNatives, UnknownHandlesAndMissingArgumentsWarnAndLeaveTheNeutralResult)
{
    const uint32_t camera = newCamera(TileMapView { 0, 0, 32, 24, 0, 0, 32, 24, 1 });
    const int32_t destroyed = createMap(newMapObject(emptySpec()));
    callNative(180002, intArgs({ destroyed }));
    clearReports();

    const std::string needCamera = "Need to pass in a TileMap and Camera object";
    struct Case {
        int number;
        std::vector<CVeskoValue> args;
        std::string warning;
        std::vector<CVeskoValue> results;
    };
    const std::vector<Case> cases = {
        { 180002, intArgs({ 0 }), "Need to pass in a TileMap handle", {} },
        { 180002, intArgs({ destroyed }), NO_MAP, {} },
        { 180002, intArgs({ 6 }), NO_MAP, {} },
        { 180003, { objectArg(camera), intArg(0) }, needCamera, {} },
        { 180003, { objectArg(0), intArg(1) }, needCamera, {} },
        { 180003, { objectArg(camera), intArg(destroyed) }, NO_MAP, {} },
        { 180017, { objectArg(0), intArg(destroyed) }, needCamera, {} },
        { 180017, { objectArg(camera), intArg(-3) }, NO_MAP, {} },
        { 180023, intArgs({ 0 }), "Need to pass in a TileMapID", {} },
        { 180023, intArgs({ destroyed }), NO_MAP, {} },
        { 180022, intArgs({ 0, 5, 5 }), "Need to pass in a TileMapID", intArgs({ -1 }) },
        { 180022, intArgs({ destroyed, 5, 5 }), NO_MAP, intArgs({ -1 }) },
        { 180022, intArgs({ 7, 5, 5 }), NO_MAP, intArgs({ -1 }) },
    };
    for (const Case& c : cases) {
        clearReports();
        EXPECT_EQ(callNative(c.number, c.args), c.results) << c.number;
        EXPECT_EQ(warnings(), Texts { c.warning }) << c.number;
        EXPECT_EQ(errors(), Texts {}) << c.number;
    }
}

// Objects (the map's, the camera, a template) are popped as OBJECT, map handles as INT32 and polygon
// points as an INT32 array: a value of another type is the machine's report, and the native carries
// on with what it was given.
TEST_F(TileMapNatives, ArgumentsOfTheWrongTypeAreReportedByThePop)
{
    const uint32_t camera = newCamera(TileMapView { 0, 0, 32, 24, 0, 0, 32, 24, 1 });
    const int32_t handle = createMap(newMapObject(emptySpec()));
    const VeskoArrayInfo floats = vmNewArray(VESKO_FLOAT, 1, 8);
    vmLockArray(floats.handle, 1);
    const std::string notObject = "Popped wrong type INT32, expected OBJECT",
                      notHandle = "Popped wrong type OBJECT, expected INT32";
    struct Case {
        int number;
        std::vector<CVeskoValue> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        { 180001, { intArg(5) }, notObject },
        { 180002, { objectArg(camera) }, notHandle },
        { 180003, { intArg(5), intArg(handle) }, notObject },
        { 180023, { objectArg(camera) }, notHandle },
        { 180022, { objectArg(camera), intArg(5), intArg(5) }, notHandle },
        { 180004, { intArg(handle), intArg(5), intArg(1), intArg(1), intArg(0), intArg(0) }, notObject },
        { 180006, { intArg(handle), CVeskoValue { VESKO_FLOAT | VESKO_ARRAY_BIT, floats.handle }, intArg(1) },
            "Popped wrong type FLOAT[], expected INT32[]" },
    };
    for (const Case& c : cases) {
        clearReports();
        callNative(c.number, c.args);
        ASSERT_FALSE(errors().empty()) << c.number;
        EXPECT_EQ(errors()[0], c.error) << c.number;
    }
}

TEST_F(TileMapNatives, CameraObjectsOfAnotherClassAreRefused)
{
    const int32_t handle = createMap(newMapObject(emptySpec()));
    const uint32_t strangerClass = uint32_t(runner.world.load(".class Stranger\n.member a INT32 0\n", "Stranger"));
    const uint32_t stranger = vmNewObject(strangerClass, nullptr);
    vmLockObject(stranger, 1);
    clearReports();
    EXPECT_EQ(callNative(180003, { objectArg(stranger), intArg(handle) }), std::vector<CVeskoValue> {});
    EXPECT_EQ(warnings(), Texts { "TileMap: object " + std::to_string(stranger) + " is not a TileMapCamera\n" });
    EXPECT_EQ(findMap(handle)->tileColumns(), 0) << "nothing was built";

    // A subclass-like class that declares the camera members at the same places will do.
    std::string lookalike = TILE_MAP_CAMERA_CLASS_TEXT;
    lookalike.replace(lookalike.find("TileMapCamera"), 13, "OtherCamera");
    const uint32_t other = vmNewObject(uint32_t(runner.world.load(lookalike, "OtherCamera")), nullptr);
    setCamera(other, TileMapView { 0, 0, 32, 24, 0, 0, 32, 24, 1 });
    clearReports();
    callNative(180003, { objectArg(other), intArg(handle) });
    EXPECT_EQ(warnings(), Texts {});
    EXPECT_EQ(findMap(handle)->tileColumns(), 4);
}

class TileMapWithoutCamera : public TileMapTitle {
protected:
    void SetUp() override { setUpWorld(false); }
};

TEST_F(TileMapWithoutCamera, MapIsMadeButRefusesToRender)
{
    const int32_t handle = createMap(newMapObject(emptySpec()));
    EXPECT_EQ(handle, 1);
    const Texts made = errors();
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.back(), "Can't init CTileMap - Can't find the 'TileMapCamera' class, which is required");
    clearReports();
    const uint32_t object = vmNewObject(mapClass, nullptr);
    callNative(180003, { objectArg(object), intArg(handle) });
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors().back(), "Can't render a TileMap - Can't find the 'TileMapCamera' class, which is required");
    EXPECT_EQ(findMap(handle)->tileColumns(), 0);
}

TEST_F(TileMapNatives, TileSpritesAreMadeOnlyWhenTheCameraChangedOrAfterHide)
{
    CEngine* engine = getEngine();
    addAsset(501, patternImage(), LUMP_IMAGE);
    TileMapSpec spec = emptySpec();
    spec.ids.assign(35, 501);
    const uint32_t object = newMapObject(spec);
    const int32_t handle = createMap(object);
    CTileMap* map = findMap(handle);
    TileMapView view { 0, 0, 64, 48, 10, 6, 64, 48, 0 };
    const uint32_t camera = newCamera(view);

    render(handle, camera);
    EXPECT_EQ(map->tileSprite(0, 0), nullptr) << "a render without a change builds nothing first";

    view.changed = 1;
    setCamera(camera, view);
    render(handle, camera);
    ASSERT_EQ(map->tileColumns(), 6); // 64 / 16 + 2
    ASSERT_EQ(map->tileRows(), 6);    // 48 / 12 + 2
    EXPECT_EQ(engine->spriteList.count(), unsigned(CTileMap::POOL_SIZE + 36));
    std::vector<CSprite*> built;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            CSprite* sprite = map->tileSprite(j, i);
            built.push_back(sprite);
            EXPECT_EQ(sprite->parent, &engine->backgroundLayer);
            EXPECT_EQ(sprite->clip, (RECT { 10, 6, 74, 54 }));
            EXPECT_EQ(findSprite(uint32_t(sprite->id)), nullptr) << "tile sprites stay out of the sprite table";
        }
    EXPECT_EQ(map->tileSprite(1, 1)->x, 10);
    EXPECT_EQ(map->tileSprite(1, 1)->y, 6);

    // Unchanged views reuse the sprites; each asset's picture is shared by its slots.
    view.changed = 0;
    view.x = 5;
    view.y = 13;
    setCamera(camera, view);
    render(handle, camera);
    std::vector<CSprite*> again;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            again.push_back(map->tileSprite(j, i));
    EXPECT_EQ(again, built);
    EXPECT_EQ(map->tileSprite(1, 1)->x, 10 - 5);
    EXPECT_EQ(map->tileSprite(1, 1)->y, 6 - 1);
    EXPECT_EQ(static_cast<CStillImage*>(map->tileSprite(1, 1)->image)->image(),
        static_cast<CStillImage*>(map->tileSprite(2, 3)->image)->image());
    EXPECT_FALSE(map->tileSprite(0, 2)->visible) << "cell (0, 3) lies left of the grid";
    EXPECT_FALSE(map->tileSprite(3, 5)->visible) << "cell (3, 6) lies below it";
    EXPECT_TRUE(map->tileSprite(1, 0)->visible) << "cell (1, 1)";
    EXPECT_TRUE(map->tileSprite(5, 4)->visible) << "cell (5, 5)";

    // A changed size builds anew.
    view.changed = 1;
    view.width = 70;
    setCamera(camera, view);
    render(handle, camera);
    EXPECT_EQ(map->tileColumns(), 7);
    EXPECT_EQ(engine->spriteList.count(), unsigned(CTileMap::POOL_SIZE + 42));

    // Hide takes them away; the next render builds them even without a change.
    callNative(180023, intArgs({ handle }));
    EXPECT_EQ(map->tileSprite(0, 0), nullptr);
    EXPECT_EQ(engine->spriteList.count(), unsigned(CTileMap::POOL_SIZE));
    view.changed = 0;
    setCamera(camera, view);
    render(handle, camera);
    EXPECT_NE(map->tileSprite(0, 0), nullptr);
    EXPECT_TRUE(map->tileSprite(1, 1)->visible);
    EXPECT_EQ(errors(), Texts {});
    EXPECT_EQ(warnings(), Texts {});
}

TEST_F(TileMapNatives, ForegroundTilesExcludeTheBackgroundWhileTheyExist)
{
    CEngine* engine = getEngine();
    TileMapSpec spec = emptySpec();
    spec.tilesInForeground = 1;
    const uint32_t object = newMapObject(spec);
    const int32_t handle = createMap(object);
    CTileMap* map = findMap(handle);
    EXPECT_EQ(map->tileLayer(), &engine->foregroundLayer);
    const uint32_t camera = newCamera(TileMapView { 0, 0, 32, 24, 4, 2, 40, 30, 1 });
    render(handle, camera);
    EXPECT_EQ(map->tileSprite(0, 0)->parent, &engine->foregroundLayer);
    EXPECT_EQ(engine->backgroundLayer.exclusion, (RECT { 4, 2, 44, 32 }));

    // The layer stays where it was chosen; the exclusion follows the member at each build.
    setMember(object, "m_tilesInForeground", 0);
    engine->backgroundLayer.exclusion = RECT {};
    render(handle, camera);
    EXPECT_EQ(map->tileSprite(0, 0)->parent, &engine->foregroundLayer);
    EXPECT_EQ(engine->backgroundLayer.exclusion, RECT {});
    setMember(object, "m_tilesInForeground", 1);
    render(handle, camera);

    // Hiding takes it away with the tiles; the next render sets it again.
    callNative(180023, intArgs({ handle }));
    EXPECT_EQ(engine->backgroundLayer.exclusion, RECT {});
    render(handle, camera);
    EXPECT_EQ(engine->backgroundLayer.exclusion, (RECT { 4, 2, 44, 32 }));

    // A second map's foreground tiles set their own, which the first map's going leaves alone.
    const int32_t second = createMap(newMapObject(spec));
    render(second, newCamera(TileMapView { 0, 0, 32, 24, 50, 40, 20, 20, 1 }));
    EXPECT_EQ(engine->backgroundLayer.exclusion, (RECT { 50, 40, 70, 60 }));
    callNative(180023, intArgs({ handle }));
    EXPECT_EQ(engine->backgroundLayer.exclusion, (RECT { 50, 40, 70, 60 }));
    callNative(180002, intArgs({ second }));
    EXPECT_EQ(engine->backgroundLayer.exclusion, RECT {});
    render(handle, camera);
    callNative(180002, intArgs({ handle }));
    EXPECT_EQ(engine->backgroundLayer.exclusion, RECT {});
}

// Tiles shown before the screen opens, or before it is made anew, stay in the layer of their map.
TEST_F(TileMapNatives, TilesKeepTheirLayerWhenTheScreenIsBuilt)
{
    CEngine* engine = getEngine();
    const TileMapView view { 0, 0, 32, 24, 4, 2, 32, 24, 1 };
    std::vector<std::pair<CTileMap*, CMatteLayer*>> maps;
    for (int32_t foreground : { 0, 1 }) {
        TileMapSpec spec = emptySpec();
        spec.tilesInForeground = foreground;
        const int32_t handle = createMap(newMapObject(spec));
        render(handle, newCamera(view));
        maps.emplace_back(findMap(handle), foreground ? &engine->foregroundLayer : &engine->backgroundLayer);
    }
    openScreen(PixelFormatRgb565);
    for (const auto& [map, layer] : maps)
        EXPECT_EQ(map->tileSprite(1, 1)->parent, layer) << "after the screen opened";
    engine->resizeVideo(W, H);
    for (const auto& [map, layer] : maps) {
        EXPECT_EQ(map->tileSprite(1, 1)->parent, layer) << "after the screen was made anew";
        EXPECT_TRUE(layer->contains(map->tileSprite(1, 1)));
        EXPECT_EQ(map->poolSprite(0)->parent, &engine->foregroundLayer);
    }
    EXPECT_EQ(errors(), Texts {});
}

TEST_F(TileMapNatives, TilePixelQueriesAndTheirFailures)
{
    addAsset(501, patternImage(), LUMP_IMAGE);
    addAsset(502, { 'N', 'A', 'C', 'A' }, LUMP_CAN);
    TileMapSpec spec = emptySpec();
    spec.ids.assign(35, 0);
    spec.ids[0] = 501;         // cell (1, 1)
    spec.ids[2] = 502;         // cell (3, 1)
    spec.ids[3] = 503;         // cell (4, 1): no such asset
    spec.ids[7 * 4 + 6] = 501; // cell (7, 5)
    const uint32_t object = newMapObject(spec);
    const int32_t handle = createMap(object);

    for (const auto& [x, y] : { std::pair { 0, 0 }, { 15, 11 }, { 7, 3 }, { 96 + 9, 48 + 10 }, { 111, 59 } })
        EXPECT_EQ(callForInt(180022, intArgs({ handle, x, y })), expand565(patternPixel(x % 16, y % 12)))
            << x << ", " << y;
    EXPECT_EQ(errors(), Texts {});
    EXPECT_EQ(warnings(), Texts {});

    struct Case {
        int32_t x, y;
        int32_t result;
        Texts warnings;
        Texts errors;
    };
    const std::vector<Case> cases = {
        { 20, 3, -1, { "Can't find a tile at map spot 20, 3 - tile grid was 2, 1" }, {} },
        { -1, 0, -1, { "Can't find a tile at map spot -1, 0 - tile grid was 1, 1" }, {} },
        { 112, 5, -1, { "Can't find a tile at map spot 112, 5 - tile grid was 8, 1" }, {} },
        { 5, 60, -1, { "Can't find a tile at map spot 5, 60 - tile grid was 1, 6" }, {} },
        { INT32_MAX, INT32_MIN, -1,
            { "Can't find a tile at map spot 2147483647, -2147483648 - tile grid was 134217728, -178956969" }, {} },
        { 40, 3, 0, { "getTilePixel not implemented for CAN tiles" }, {} },
        { 50, 3, 0, {}, { "Sprite:image attempted to load sprite image id 503 that doesn't exist\n" } },
    };
    for (const Case& c : cases) {
        clearReports();
        EXPECT_EQ(callForInt(180022, intArgs({ handle, c.x, c.y })), c.result) << c.x << ", " << c.y;
        EXPECT_EQ(warnings(), c.warnings) << c.x << ", " << c.y;
        EXPECT_EQ(errors(), c.errors) << c.x << ", " << c.y;
    }

    // A grid the member does not name.
    setMember(object, "m_tileLayer", 0);
    clearReports();
    EXPECT_EQ(callForInt(180022, intArgs({ handle, 3, 3 })), -1);
    EXPECT_EQ(errors(),
        Texts {
            "TileMap: m_tileLayer[1] of TileMap object " + std::to_string(object) + " is not a 2-D array of tiles\n" });
}

TEST_F(TileMapNatives, RenderFailuresReportAndGoOnAsFarAsTheyMay)
{
    addAsset(501, patternImage(), LUMP_IMAGE);
    addAsset(502, { 'N', 'A', 'C', 'A' }, LUMP_CAN);
    addAsset(504, { 0xFF, 0xD8, 0xFF, 0x00, 'b', 'a', 'd' }, LUMP_JPG);
    TileMapSpec spec = emptySpec();
    spec.ids.assign(35, 0);
    spec.ids[0] = 501; // cell (1, 1)
    spec.ids[1] = 502; // cell (2, 1)
    spec.ids[2] = 504; // cell (3, 1)
    spec.ids[7] = 503; // cell (1, 2): no such asset, ends the tile pass
    spec.ids[8] = 501; // cell (2, 2): after it
    const uint32_t object = newMapObject(spec);
    const int32_t handle = createMap(object);
    CTileMap* map = findMap(handle);
    const uint32_t camera = newCamera(TileMapView { 0, 0, 48, 24, 0, 0, 48, 24, 1 });
    render(handle, camera);
    EXPECT_EQ(errors(),
        (Texts { "CAN TILES NOT IMPLEMENTED! 2", "FAILURE ON TILE OPEN",
            "Sprite:image attempted to load sprite image id 503 that doesn't exist\n" }));
    EXPECT_TRUE(map->tileSprite(1, 1)->visible) << "cell (1, 1), before the failures";
    EXPECT_FALSE(map->tileSprite(2, 1)->visible) << "the CAN tile's slot is skipped";
    EXPECT_TRUE(map->tileSprite(3, 1)->visible) << "a tile that failed to open still goes on";
    EXPECT_EQ(static_cast<CStillImage*>(map->tileSprite(3, 1)->image)->image(), nullptr);
    EXPECT_FALSE(map->tileSprite(2, 2)->visible) << "the pass ended at the missing asset";

    // A view that would need too many tile sprites is refused before anything is made.
    clearReports();
    const uint32_t huge = newCamera(TileMapView { 0, 0, 1 << 30, 24, 0, 0, 48, 24, 1 });
    render(handle, huge);
    EXPECT_EQ(errors(), Texts { "TileMap: a view of 1073741824 x 24 pixels needs too many tiles of 16 x 12 pixels\n" });
    EXPECT_EQ(map->tileSprite(0, 0), nullptr);
    // Along each axis the view's size over the tile's, truncated toward zero, plus 1 for a remainder,
    // plus 2: -32 pixels of 16-pixel tiles need none, -33 one.
    clearReports();
    render(handle, newCamera(TileMapView { 0, 0, -32, 24, 0, 0, 48, 24, 1 }));
    EXPECT_EQ(errors(), Texts { "TileMap: a view of -32 x 24 pixels needs too many tiles of 16 x 12 pixels\n" });
    clearReports();
    render(handle, newCamera(TileMapView { 0, 0, -33, 24, 0, 0, 48, 24, 1 }));
    EXPECT_EQ(errors(), Texts {});
    EXPECT_EQ(map->tileColumns(), 1);
}

TEST_F(TileMapNatives, SpriteNativesLeaveThePoolSpritesToTheirMap)
{
    const int32_t handle = createMap(newMapObject(emptySpec()));
    CTileMap* map = findMap(handle);
    openScreen(PixelFormatRgb565);
    const int32_t poolId = map->poolSprite(17)->id;
    clearReports();
    callNative(30004, intArgs({ poolId }));
    EXPECT_EQ(warnings(),
        Texts {
            "Sprite:destroy - sprite " + std::to_string(poolId) + " belongs to a tile map and can't be destroyed\n" });
    EXPECT_EQ(findSprite(uint32_t(poolId)), map->poolSprite(17));

    const int32_t own = callForInt(30001, {});
    ASSERT_NE(findSprite(uint32_t(own)), nullptr);
    callNative(30014, {});
    EXPECT_EQ(findSprite(uint32_t(own)), nullptr) << "destroyAll takes the script's own sprites";
    EXPECT_EQ(spriteTable().count(), CTileMap::POOL_SIZE) << "and leaves the pool";
    callNative(180002, intArgs({ handle }));
    EXPECT_EQ(spriteTable().count(), 0);
}

TEST_F(TileMapNatives, TileMapPageListsTheOpenMaps)
{
    int args[DEBUG_PAGE_ARGS] = {};
    auto page = [&](int first) {
        CHtmlPageWriter writer;
        args[0] = first;
        tileMapPage(&writer, args);
        return writer.html();
    };
    EXPECT_EQ(page(-1), "") << "no link without a map";
    EXPECT_EQ(page(-2), "");
    const std::string empty = page(0);
    EXPECT_NE(empty.find("Tile Map"), std::string::npos) << empty;
    EXPECT_NE(empty.find("<b>Height(t)</b>"), std::string::npos) << empty;

    TileMapSpec spec = emptySpec();
    spec.tileWidth = 24;
    callNative(180001, { objectArg(newMapObject(emptySpec())) });
    const uint32_t object = newMapObject(spec);
    EXPECT_EQ(createMap(object), 2);
    EXPECT_NE(page(-1).find("<a href='vesko://tilemap(0)'>Show Tile Map Info</a>"), std::string::npos);
    const std::string listed = page(0);
    const std::string link
        = "<a href='vesko://objects(1," + std::to_string(object) + ")'>" + std::to_string(object) + "</a>";
    EXPECT_NE(listed.find(link), std::string::npos) << listed;
    for (const char* value : { ">168<", ">60<", ">7<", ">5<", ">24<", ">12<" })
        EXPECT_NE(listed.find(value), std::string::npos) << value << "\n" << listed;
}

// A title written in the assembler's text makes a map from an object it is given, renders it
// through a camera, reads a tile pixel, hides the map and destroys it.
TEST_F(TileMapNatives, TitleDrivesAMapThroughTheScriptMachine)
{
    addAsset(501, patternImage(), LUMP_IMAGE);
    TileMapSpec spec = emptySpec();
    spec.ids.assign(35, 501);
    const uint32_t object = newMapObject(spec);
    const uint32_t camera = newCamera(TileMapView { 3, 2, 32, 24, 0, 0, 32, 24, 1 });
    MethodOutcome outcome = runner.run("", "INT32 INT32 INT32",
        "syscall 990004|syscall 180001|pop_local 1|push_local 1|syscall 990001|"
        "syscall 990004|push_local 1|syscall 180003|"
        "push_local 1|push_int32 21|push_int32 17|syscall 180022|syscall 990001|"
        "push_local 1|syscall 180023|"
        "push_local 1|syscall 180002|"
        "push_local 1|push_int32 1|push_int32 1|syscall 180022|syscall 990001",
        { objectArg(object), objectArg(camera) });
    EXPECT_EQ(outcome.errors, Texts {});
    EXPECT_EQ(
        outcome.values, (std::vector<CVeskoValue> { intArg(1), intArg(expand565(patternPixel(5, 5))), intArg(-1) }));
    EXPECT_EQ(findMap(1), nullptr);
    EXPECT_EQ(warnings(), Texts { NO_MAP });
}

}

namespace {

// The engine's registration of every family gives the debugger the "tilemap" page.
TEST(TileMapPage, RegisteredByTheEnginesFamilies)
{
    NativesWorld world;
    const CDebugPageRegistry::Page* page = world.reports.pages().find("tilemap");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title, "Show TileMap");
    EXPECT_NE(world.reports.page("vesko://tilemap(0)").find("<b>Width(p)</b>"), std::string::npos);
}

}
