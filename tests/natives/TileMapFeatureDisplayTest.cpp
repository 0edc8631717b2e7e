// Features on screen. A scroll over a map of 3,000 two-frame features: every presented frame equals
// what SDL composes independently (the tile pictures blitted under the view, then each feature's
// cel with its colour key at the feature's place), the pool never lends more than its 500 sprites,
// the features holding sprites are exactly those it lent, and hiding the map gives every sprite
// back. A map hidden over another or over nothing, its tiles in either layer: the next frame shows
// what lay under it, but for background tiles over nothing, which stay in the background's cache.
// Then the rules the scroll does not show: depth by screen row and offset, the frame of the shared
// counter, hidden layers, mirroring, reopening a template and its frame rate, the outline render
// into a bitmap, and the natives' refusals.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "assets/LumpKind.h"
#include "cangen/CanWriter.h"
#include "engine/IdTables.h"
#include "natives/BitmapPixels.h"
#include "natives/EngineHooks.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapFeature.h"
#include "pixels/SpriteImage.h"
#include "render/Sprite.h"
#include "support/NativeCalls.h"
#include "support/TileMapTitle.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;

constexpr int Tile = 20, GridW = 30, GridH = 25;                 // a map of 600 × 500 pixels
constexpr int Spacing = 10, Across = 60, Down = 50;               // 3,000 feature spots
constexpr int Cel = 8;                                            // cels of 8 × 8, keyed corners
constexpr uint16_t Key = 0x8010;
constexpr uint32_t FirstTile = 800, Pictures = 4, CanAsset = 900;

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A 5-6-5 surface of w × h values.
Surface surfaceOf(int w, int h, const std::vector<uint16_t>& values)
{
    Surface surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565));
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch, &values[size_t(y * w)], size_t(w) * 2);
    return surface;
}

// Cel pixels of frame 1 or 2: a pattern of the frame, the four corners keyed.
std::vector<uint16_t> celPixels(int frame)
{
    std::vector<uint16_t> pixels;
    for (int y = 0; y < Cel; ++y)
        for (int x = 0; x < Cel; ++x) {
            const bool corner = (x == 0 || x == Cel - 1) && (y == 0 || y == Cel - 1);
            pixels.push_back(corner ? Key : uint16_t(frame == 1 ? 0xF800 + x * 64 + y : 0x001F + x * 2048 + y * 32));
        }
    return pixels;
}

// A CAN of one animation (id 1) with two frames, frame n showing cel n - 1 at the origin.
std::vector<uint8_t> twoFrameCan()
{
    cangen::CanFileSpec spec;
    spec.key = Key;
    cangen::CanPalette palette {};
    spec.palettes = { palette };
    for (int frame = 1; frame <= 2; ++frame)
        spec.cels.push_back({ Cel, Cel, true, celPixels(frame) });
    cangen::CanAnimationSpec animation;
    animation.id = 1;
    animation.right = Cel;
    animation.bottom = Cel;
    animation.layerIds = { 1 };
    animation.layerPalettes = { 0xFFFFFFFF };
    animation.frames.push_back({ { { 0, 0, 0 } }, {}, {} });
    animation.frames.push_back({ { { 1, 0, 0 } }, {}, {} });
    spec.animations = { animation };
    return cangen::writeCan(spec);
}

class TileMapFeatureDisplay : public TileMapTitle {
protected:
    // Opens a 5-6-5 screen and makes the map of tiles (random pictures, none keyed) in sections of
    // 40 × 40, with the CAN asset.
    void makeMap(std::mt19937& random)
    {
        openScreen(PixelFormatRgb565);
        for (uint32_t n = 0; n < Pictures; ++n) {
            std::vector<uint16_t> values;
            for (int i = 0; i < Tile * Tile; ++i) {
                uint16_t value = uint16_t(random());
                values.push_back(value == Key ? 0 : value);
            }
            addAsset(FirstTile + n, tileImageFile(Tile, Tile, PixelFormatRgb565, values), LUMP_IMAGE);
            tilePictures.push_back(surfaceOf(Tile, Tile, values));
        }
        addAsset(CanAsset, twoFrameCan(), LUMP_CAN);
        TileMapSpec spec;
        spec.tileWidth = Tile;
        spec.tileHeight = Tile;
        spec.gridWidth = GridW;
        spec.gridHeight = GridH;
        spec.sectionWidth = 40;
        spec.sectionHeight = 40;
        for (int i = 0; i < GridW * GridH; ++i)
            spec.ids.push_back(FirstTile + random() % Pictures);
        tileIds = spec.ids;
        handle = createMap(newMapObject(spec));
        map = findMap(handle);
    }

    // Makes the map these sizes describe, with the CAN asset and one feature at (50, 50): its uid.
    uint32_t makeMapWithOneFeature(const TileMapSpec& spec)
    {
        addAsset(CanAsset, twoFrameCan(), LUMP_CAN);
        handle = createMap(newMapObject(spec));
        map = findMap(handle);
        FeatureTemplateSpec feature;
        feature.asset = CanAsset;
        return map->addFeature(newTemplate(feature), 50, 50, 0, 0);
    }

    std::vector<Surface> tilePictures;
    std::vector<uint32_t> tileIds;
    int32_t handle = 0;
    CTileMap* map = nullptr;
};

TEST_F(TileMapFeatureDisplay, ScrollShowsWhatSdlComposesAndThePoolKeepsEverySprite)
{
    std::mt19937 random(2706);
    makeMap(random);
    // Two templates: one whose frame rate puts every feature on frame (counter / 1000) % 2 + 1,
    // one on frame counter % 2 + 1; the counter is set so that both frames show.
    FeatureTemplateSpec slow, fast;
    slow.asset = fast.asset = CanAsset;
    slow.frameRate = 1000;
    fast.frameRate = 1;
    const uint32_t slowTemplate = newTemplate(slow), fastTemplate = newTemplate(fast);
    if (tileMapFrameCounter() / 1000 % 2 == tileMapFrameCounter() % 2)
        countTileMapFrame();
    const int slowFrame = int(tileMapFrameCounter() / 1000 % 2 + 1), fastFrame = int(tileMapFrameCounter() % 2 + 1);
    ASSERT_NE(slowFrame, fastFrame);

    struct Placed {
        int32_t x, y;
        int frame;
        uint32_t uid;
    };
    std::vector<Placed> placed;
    for (int j = 0; j < Down; ++j)
        for (int i = 0; i < Across; ++i) {
            const bool isFast = (i + j) % 2 == 1;
            const int32_t x = Spacing * i + 1, y = Spacing * j + 1;
            const uint32_t uid = map->addFeature(isFast ? fastTemplate : slowTemplate, x, y, 0, 0);
            ASSERT_NE(uid, 0u);
            placed.push_back({ x, y, isFast ? fastFrame : slowFrame, uid });
        }
    ASSERT_EQ(placed.size(), 3000u);
    Surface cels[2] = { surfaceOf(Cel, Cel, celPixels(1)), surfaceOf(Cel, Cel, celPixels(2)) };
    for (Surface& cel : cels)
        SDL_SetColorKey(cel.get(), SDL_TRUE, Key);

    const TileMapView base { 0, 0, 80, 64, 8, 6, 80, 64, 1 };
    const SDL_Rect viewRect { base.screenX, base.screenY, base.screenWidth, base.screenHeight };
    const uint32_t camera = newCamera(base);
    Surface expected(SDL_CreateRGBSurfaceWithFormat(0, W, H, 16, SDL_PIXELFORMAT_RGB565));
    for (int step = 0; step < 90; ++step) {
        TileMapView view = base;
        // Jumps about the map, so that sections leave and enter the view on every side.
        view.x = step * 83 % (GridW * Tile - base.width + 1);
        view.y = step * 47 % (GridH * Tile - base.height + 1);
        view.changed = step == 0 ? 1 : 0;
        setCamera(camera, view);
        render(handle, camera);
        tick();

        // The pool lends at most its sprites, and exactly to the features holding them.
        int holding = 0;
        map->forEachFeature([&](CTileMapFeature* feature) { holding += feature->sprite != nullptr; });
        ASSERT_LE(map->poolTop(), CTileMap::POOL_SIZE);
        ASSERT_EQ(holding, map->poolTop()) << "step " << step;

        // SDL's composition of the view: tiles, then the features' cels.
        SDL_SetClipRect(expected.get(), &viewRect);
        SDL_FillRect(expected.get(), nullptr, 0);
        for (int gy = view.y / Tile; gy <= (view.y + view.height) / Tile && gy < GridH; ++gy)
            for (int gx = view.x / Tile; gx <= (view.x + view.width) / Tile && gx < GridW; ++gx) {
                SDL_Rect at { gx * Tile - view.x + view.screenX, gy * Tile - view.y + view.screenY, Tile, Tile };
                SDL_BlitSurface(tilePictures[tileIds[size_t(gy * GridW + gx)] - FirstTile].get(), nullptr,
                    expected.get(), &at);
            }
        for (const Placed& feature : placed) {
            SDL_Rect at { feature.x - view.x + view.screenX, feature.y - view.y + view.screenY, Cel, Cel };
            SDL_BlitSurface(cels[feature.frame - 1].get(), nullptr, expected.get(), &at);
        }
        const PixelBuffer& shown = screen();
        int differing = 0;
        std::string first;
        for (int y = viewRect.y; y < viewRect.y + viewRect.h; ++y)
            for (int x = viewRect.x; x < viewRect.x + viewRect.w; ++x) {
                uint16_t got, want;
                std::memcpy(&got, shown.pixels + y * shown.pitch + 2 * x, 2);
                std::memcpy(&want, static_cast<uint8_t*>(expected->pixels) + y * expected->pitch + 2 * x, 2);
                if (got != want && differing++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        ASSERT_EQ(differing, 0) << "camera " << view.x << ", " << view.y << ": first at " << first;
    }
    EXPECT_GT(map->poolTop(), 0);
    callNative(180023, { intArg(handle) });
    EXPECT_EQ(map->poolTop(), 0) << "hiding gives every sprite back";
    int holding = 0;
    map->forEachFeature([&](CTileMapFeature* feature) { holding += feature->sprite != nullptr; });
    EXPECT_EQ(holding, 0);
    EXPECT_EQ(errors(), Texts {});
    EXPECT_EQ(warnings(), Texts {});
}


// The screen as its 5-6-5 values, row by row.
std::vector<uint16_t> screenValues(const PixelBuffer& screen)
{
    std::vector<uint16_t> values(size_t(screen.width) * size_t(screen.height));
    for (int y = 0; y < screen.height; ++y)
        std::memcpy(&values[size_t(y * screen.width)], screen.pixels + y * screen.pitch, size_t(screen.width) * 2);
    return values;
}

// "" when two screens agree, else how many pixels differ and the first of them.
std::string difference(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want, int width)
{
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        if (got[i] != want[i] && differing++ == 0)
            first = i;
    if (differing == 0 && got.size() == want.size())
        return "";
    return std::to_string(differing) + " pixels differ, the first at (" + std::to_string(first % size_t(width)) + ", "
        + std::to_string(first / size_t(width)) + ")";
}

// Where the front map's tiles go, whether a backdrop map fills the background under them, and what
// the first frame after hiding the front map shows.
struct HideCase {
    const char* name;
    int32_t foreground;
    bool backdrop;
    bool tilesStay;
    friend void PrintTo(const HideCase& c, std::ostream* os) { *os << c.name; }
};

class TileMapHide : public TileMapFeatureDisplay, public testing::WithParamInterface<HideCase> { };

// A map with a feature on it, shown and then hidden: at the next frame what lies under it shows,
// the backdrop map's tiles or the empty background, except that tiles in the background layer stay
// in its cache where none of its sprites lies under them. The next render shows the map as before.
// The front map fills its view exactly, so that every rectangle its tiles and feature leave lies
// inside the view.
TEST_P(TileMapHide, NextFrameShowsWhatLiesUnderTheMap)
{
    const HideCase& c = GetParam();
    openScreen(PixelFormatRgb565);
    std::mt19937 random(2708);
    for (uint32_t id : { 701u, 702u }) {
        std::vector<uint16_t> values;
        for (int i = 0; i < Tile * Tile; ++i)
            values.push_back(uint16_t(random() & ~1u) | (id == 702 ? 1 : 0)); // the two never agree
        addAsset(id, tileImageFile(Tile, Tile, PixelFormatRgb565, values), LUMP_IMAGE);
    }
    addAsset(CanAsset, twoFrameCan(), LUMP_CAN);
    TileMapSpec backdrop;
    backdrop.tileWidth = backdrop.tileHeight = Tile;
    backdrop.gridWidth = backdrop.gridHeight = 6;
    backdrop.ids.assign(36, 701);
    if (c.backdrop)
        render(createMap(newMapObject(backdrop)), newCamera(TileMapView { 0, 0, W, H, 0, 0, W, H, 1 }));
    tick();
    const std::vector<uint16_t> underneath = screenValues(screen());

    TileMapSpec front = backdrop;
    front.gridWidth = 3;
    front.gridHeight = 2;
    front.ids.assign(6, 702);
    front.tilesInForeground = c.foreground;
    handle = createMap(newMapObject(front));
    map = findMap(handle);
    const uint32_t camera = newCamera(TileMapView { 0, 0, 3 * Tile, 2 * Tile, 10, 6, 3 * Tile, 2 * Tile, 1 });
    callNative(180017, { objectArg(camera), intArg(handle) });
    tick();
    const std::vector<uint16_t> tiles = screenValues(screen());
    FeatureTemplateSpec feature;
    feature.asset = CanAsset;
    const uint32_t uid = map->addFeature(newTemplate(feature), 20, 20, 0, 0);
    render(handle, camera);
    tick();
    const std::vector<uint16_t> shown = screenValues(screen());
    ASSERT_NE(map->findFeature(uid)->sprite, nullptr);
    ASSERT_NE(difference(tiles, underneath, W), "");
    ASSERT_NE(difference(shown, tiles, W), "");

    callNative(180023, { intArg(handle) });
    tick();
    EXPECT_EQ(difference(screenValues(screen()), c.tilesStay ? tiles : underneath, W), "");
    render(handle, camera);
    tick();
    EXPECT_EQ(difference(screenValues(screen()), shown, W), "");
    EXPECT_EQ(errors(), Texts {});
}

INSTANTIATE_TEST_SUITE_P(Layers, TileMapHide,
    testing::Values(HideCase { "ForegroundOverAMap", 1, true, false },
        HideCase { "ForegroundOverNothing", 1, false, false }, HideCase { "BackgroundOverAMap", 0, true, false },
        HideCase { "BackgroundOverNothing", 0, false, true }),
    [](const testing::TestParamInfo<HideCase>& info) { return std::string(info.param.name); });

TEST_F(TileMapFeatureDisplay, SpritesAreSetUpFromTheTemplateAndPlacedByDepth)
{
    std::mt19937 random(2707);
    makeMap(random);
    FeatureTemplateSpec spec;
    spec.asset = CanAsset;
    spec.frameRate = 3;
    spec.hiddenLayers = { 1 };
    spec.polygons = { { 0, 0, 6, 0, 6, 6, 0, 6 } };
    const uint32_t object = newTemplate(spec);
    const uint32_t front = map->addFeature(object, 30, 30, 3, 0);
    const uint32_t back = map->addFeature(object, 50, 30, 0, 1);
    const uint32_t far = map->addFeature(object, 400, 400, 0, 0);
    const uint32_t beside = map->addFeature(object, 130, 30, 0, 0); // in the section right of the view
    const uint32_t camera = newCamera(TileMapView { 20, 10, 80, 64, 8, 6, 80, 64, 1 });
    render(handle, camera);
    // From a title: the feature beside the view has a sprite and a position off the view's screen
    // rectangle (8, 6 to 88, 70); the far one has neither.
    EXPECT_EQ(
        callFromTitle(runner, 180020, intArgs({ handle, int32_t(beside) }), 2), intArgs({ 130 - 20 + 8, 30 - 10 + 6 }));
    EXPECT_EQ(callFromTitle(runner, 180020, intArgs({ handle, int32_t(far) }), 2), intArgs({ -1, -1 }));
    EXPECT_EQ(callFromTitle(runner, 180021, intArgs({ handle, int32_t(beside) }), 1),
        intArgs({ map->findFeature(beside)->sprite->id }));

    const CTileMapFeature* shown = map->findFeature(front);
    ASSERT_NE(shown->sprite, nullptr);
    const CSprite& sprite = *shown->sprite;
    EXPECT_EQ(callNative(180020, intArgs({ handle, int32_t(front) })), intArgs({ 30 - 20 + 8, 30 - 10 + 6 }));
    EXPECT_EQ(callNative(180021, intArgs({ handle, int32_t(front) })), intArgs({ sprite.id }));
    EXPECT_EQ(findSprite(uint32_t(sprite.id)), &sprite);
    EXPECT_EQ(sprite.depth, (3 + 26) * 100) << "(depth offset + screen y) × 100";
    EXPECT_EQ(map->findFeature(back)->sprite->depth, 26 * 100);
    EXPECT_EQ(sprite.clip, (RECT { 8, 6, 88, 70 }));
    EXPECT_EQ(sprite.animation, 1u) << "m_anim 0 plays animation 1";
    EXPECT_EQ(sprite.rate, 3.0f);
    EXPECT_TRUE(sprite.playing);
    EXPECT_EQ(sprite.repeat, -1);
    EXPECT_TRUE(sprite.visible);
    EXPECT_TRUE(sprite.image->isLayerHidden(1));
    EXPECT_EQ(map->findFeature(far)->sprite, nullptr) << "its section is out of view";
    EXPECT_EQ(callNative(180021, intArgs({ handle, int32_t(far) })), intArgs({ -1 }));
    EXPECT_FALSE(map->findFeature(front)->polygonsFlipped());
    EXPECT_TRUE(map->findFeature(back)->polygonsFlipped()) << "placed mirrored";

    // Template changes reach the features in view when the template is reopened.
    setMember(object, "m_flipX", 1);
    setMember(object, "m_frameRate", 7);
    callNative(180029, { intArg(handle), objectArg(object) });
    EXPECT_EQ(sprite.rate, 7.0f);
    EXPECT_FALSE(map->findFeature(front)->polygonsFlipped()) << "not reopened yet";
    callNative(180016, { intArg(handle), objectArg(object) });
    EXPECT_TRUE(map->findFeature(front)->polygonsFlipped());
    EXPECT_FALSE(map->findFeature(back)->polygonsFlipped()) << "mirrored twice";
    EXPECT_EQ(map->findFeature(front)->polygon(1).points[2], 30 - 6);
    // Reopened with the mirroring as it was, the hit polygons stay as they were read.
    const uint32_t firstPolygon = vmArrayPtr(*vmMemberSlot(object, "m_polygons"))->get(1);
    vmArraySet(firstPolygon, 3, 60);
    callNative(180016, { intArg(handle), objectArg(object) });
    EXPECT_EQ(map->findFeature(front)->polygon(1).points[2], 30 - 6);

    // Moving away gives the sprites back; removing a feature in view gives its sprite back.
    const int lent = map->poolTop();
    callNative(180005, intArgs({ handle, int32_t(back) }));
    EXPECT_EQ(map->poolTop(), lent - 1);
    TileMapView away { 380, 380, 80, 64, 8, 6, 80, 64, 0 };
    setCamera(camera, away);
    callNative(180018, { objectArg(camera), intArg(handle) });
    EXPECT_EQ(map->findFeature(front)->sprite, nullptr);
    EXPECT_NE(map->findFeature(far)->sprite, nullptr);
    EXPECT_EQ(map->poolTop(), 1);
    EXPECT_EQ(errors(), Texts {});
}

// A view that narrows over a grid of 1,048,576 sections (the most there may be) gives back the
// sprites of the features whose sections it leaves, wrapping or not; what it looks up follows the
// sections it leaves, not their number times the sections still in view (which took hours).
TEST_F(TileMapFeatureDisplay, ANarrowingViewGivesBackWhatItLeavesOfTheLargestGrid)
{
    constexpr int32_t Across = 1 << 20;
    struct Case {
        int32_t wraps, narrowX;
        bool leftKept, rightKept;
    };
    addAsset(CanAsset, twoFrameCan(), LUMP_CAN);
    // Half the map from its left edge (on a wrapping map the section one more to the left is the
    // last one); half the map from 10 pixels before its right edge, which a wrapping map carries on
    // over its left edge.
    for (const Case& c : { Case { 0, 0, true, false }, Case { 1, 0, true, true }, Case { 0, Across - 10, false, true },
             Case { 1, Across - 10, true, true } }) {
        const std::string label = std::string(c.wraps ? "wrapping, " : "") + "from " + std::to_string(c.narrowX);
        TileMapSpec spec;
        spec.tileWidth = 1;
        spec.tileHeight = 1;
        spec.gridWidth = 1; // made with one cell, then Across wide
        spec.gridHeight = 1;
        spec.sectionWidth = 1;
        spec.sectionHeight = 1;
        spec.scrollHoriz = c.wraps;
        const uint32_t object = newMapObject(spec);
        setMember(object, "m_mapGridWidth", Across);
        handle = createMap(object);
        map = findMap(handle);
        FeatureTemplateSpec feature;
        feature.asset = CanAsset;
        const uint32_t templateObject = newTemplate(feature);
        const uint32_t left = map->addFeature(templateObject, 0, 0, 0, 0);
        const uint32_t middle = map->addFeature(templateObject, 600000, 0, 0, 0);
        const uint32_t right = map->addFeature(templateObject, Across - 1, 0, 0, 0);
        ASSERT_EQ(map->sectionsAcross(), Across);
        const uint32_t camera = newCamera(TileMapView { 0, 0, Across, 1, 0, 0, 32, 24, 1 });
        callNative(180018, { objectArg(camera), intArg(handle) });
        for (const uint32_t uid : { left, middle, right })
            EXPECT_NE(map->findFeature(uid)->sprite, nullptr) << uid << ", " << label;

        setCamera(camera, TileMapView { c.narrowX, 0, Across / 2, 1, 0, 0, 32, 24, 0 });
        callNative(180018, { objectArg(camera), intArg(handle) });
        EXPECT_EQ(map->findFeature(left)->sprite != nullptr, c.leftKept) << label;
        EXPECT_EQ(map->findFeature(middle)->sprite, nullptr) << label;
        EXPECT_EQ(map->findFeature(right)->sprite != nullptr, c.rightKept) << label;
        EXPECT_EQ(map->poolTop(), int(c.leftKept) + int(c.rightKept)) << label;
        EXPECT_EQ(errors(), Texts {}) << label;
        callNative(180002, { intArg(handle) });
    }
}

// Views at the ends of the coordinates, over sections of one pixel: their section range is
// counted in 64 bits and clamped to the grid, which holds no feature there.
TEST_F(TileMapFeatureDisplay, ViewsAtTheEndsOfTheCoordinatesAreClampedToTheGrid)
{
    TileMapSpec spec = smallTileMap();
    spec.sectionWidth = 1;
    spec.sectionHeight = 1;
    const uint32_t uid = makeMapWithOneFeature(spec);
    const uint32_t camera = newCamera(TileMapView { INT32_MIN, INT32_MIN, 32, 24, 0, 0, 32, 24, 1 });
    for (const TileMapView& view : { TileMapView { INT32_MIN, INT32_MIN, 32, 24, 0, 0, 32, 24, 1 },
             TileMapView { INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 32, 24, 1 } }) {
        setCamera(camera, view);
        callNative(180018, { objectArg(camera), intArg(handle) });
        EXPECT_EQ(map->findFeature(uid)->sprite, nullptr) << view.x;
        EXPECT_EQ(map->poolTop(), 0) << view.x;
    }
    setCamera(camera, TileMapView { 40, 40, 32, 24, 0, 0, 32, 24, 1 });
    callNative(180018, { objectArg(camera), intArg(handle) });
    EXPECT_NE(map->findFeature(uid)->sprite, nullptr);
    EXPECT_EQ(errors(), Texts {});
}

// A wrapping map wraps a view once: one more than a map width past an edge, the sections around it
// (one more on each side) lie off the grid, and each is reported, as the reference says.
TEST_F(TileMapFeatureDisplay, AViewWrapsOnceAndSectionsFurtherOffAreScriptErrors)
{
    struct Case {
        int32_t x;
        bool shown;
        const char* firstError;
    };
    TileMapSpec spec = smallTileMap(); // 100 x 100 pixels, sections of 20 x 20: 5 across
    spec.scrollHoriz = 1;
    const uint32_t uid = makeMapWithOneFeature(spec);
    const uint32_t camera = newCamera(TileMapView { 40, 40, 32, 24, 0, 0, 32, 24, 1 });
    // On the map; past its right edge by less than its width; by more (sections 11 to 14 are 6 to 9
    // once wrapped); past its left edge by more (sections -9 to -5 are -4 to 0).
    for (const Case& c : { Case { 40, true, nullptr }, Case { 140, true, nullptr },
             Case { 240, false, "secIx = 11 (x = 6, y = 1)" }, Case { -160, false, "secIx = 1 (x = -4, y = 1)" } }) {
        runner.world.clearReports();
        setCamera(camera, TileMapView { c.x, 40, 32, 24, 0, 0, 32, 24, 1 });
        callNative(180018, { objectArg(camera), intArg(handle) });
        EXPECT_EQ(map->findFeature(uid)->sprite != nullptr, c.shown) << c.x;
        const Texts reported = errors();
        if (!c.firstError)
            EXPECT_EQ(reported, Texts {}) << c.x;
        else
            EXPECT_TRUE(!reported.empty() && reported.front() == c.firstError) << c.x << ": " << testing::PrintToString(reported);
    }
}

// Groups of 500, 501 and 510 features, each on its own part of the map, the view moved from one to
// the next through TileMap:renderFeatures: no script error (an empty pool was once the fatal
// "Popped past end of stack!" for a stack that was intact), the native leaves nothing on the stack,
// the features past the pool's 500 sprites stay unshown and a warning says how many, once while
// their number stays; the view's move gives the sprites back for the next group.
TEST_F(TileMapFeatureDisplay, FeaturesPastThePoolStayUnshownWithAWarning)
{
    std::mt19937 random(2708);
    makeMap(random);
    FeatureTemplateSpec spec;
    spec.asset = CanAsset;
    const uint32_t object = newTemplate(spec);
    const std::string warning = "TileMap: the view has features past the 500 a map can show at once: ";
    struct Case {
        int features;
        int32_t x; // the group's part of the map and the view's left edge
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        { 500, 0, {} }, { 501, 200, { warning + "1 not shown\n" } }, { 510, 400, { warning + "10 not shown\n" } },
        { 0, 0, {} }, // back to the first group, which its 500 sprites show again
    };
    std::vector<std::vector<uint32_t>> groups;
    const uint32_t camera = newCamera(TileMapView { 0, 0, 80, 64, 8, 6, 80, 64, 1 });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.features);
        std::vector<uint32_t> group;
        for (int i = 0; i < c.features; ++i)
            group.push_back(map->addFeature(object, c.x + 5 + i % 30, 5 + i / 30, 0, 0));
        if (!group.empty())
            groups.push_back(group);
        const std::vector<uint32_t>& shownGroup = group.empty() ? groups.front() : group;
        clearReports();
        setCamera(camera, TileMapView { c.x, 0, 80, 64, 8, 6, 80, 64, 1 });
        for (int render = 0; render < 2; ++render)
            EXPECT_EQ(callNative(180018, { objectArg(camera), intArg(handle) }), std::vector<CVeskoValue> {});
        EXPECT_EQ(errors(), Texts {});
        EXPECT_EQ(warnings(), c.warnings);
        EXPECT_EQ(map->poolTop(), CTileMap::POOL_SIZE);
        size_t shown = 0;
        for (const uint32_t uid : shownGroup)
            shown += map->findFeature(uid)->sprite != nullptr;
        EXPECT_EQ(shown, size_t(CTileMap::POOL_SIZE));
    }
    callNative(180002, { intArg(handle) });
    EXPECT_EQ(spriteTable().count(), 0);
}

TEST_F(TileMapFeatureDisplay, OutlinesAreDrawnIntoABitmap)
{
    std::mt19937 random(2709);
    makeMap(random);
    resizeBitmapTable(16);
    auto* picture = new CImage;
    ASSERT_TRUE(picture->create(40, 30, PixelFormatIndexed8, 0));
    constexpr uint32_t kBitmap = 10000077;
    addBitmap(kBitmap, picture);
    std::memset(picture->pixels, 3, size_t(picture->buffer.pitch) * 30);

    // A map polygon and a feature with polygons 1 and 3 (2 missing), all near the view's corner.
    VeskoArrayInfo points = vmNewArray(VESKO_INT32, 1, 8);
    const int32_t square[] = { 110, 110, 120, 110, 120, 120, 110, 120 };
    for (int i = 0; i < 8; ++i)
        vmArraySet(points.handle, i + 1, uint32_t(square[i]));
    map->addPolygon(points.handle, 1);
    FeatureTemplateSpec spec;
    spec.polygons = { { 0, 0, 5, 0, 5, 5 }, {}, { 0, 10, 5, 10 } };
    const uint32_t object = newTemplate(spec);
    map->addFeature(object, 125, 105, 0, 0);
    // Placed mirrored: its hit polygon 1 runs left of (112, 125), its outline as m_polygons holds it.
    const uint32_t flipped = map->addFeature(object, 112, 125, 0, 1);
    EXPECT_EQ(map->findFeature(flipped)->polygon(1).points[2], 112 - 5);
    const uint32_t camera = newCamera(TileMapView { 100, 100, 40, 30, 0, 0, 40, 30, 0 });
    auto pixel = [&](int x, int y) { return picture->pixels[y * picture->buffer.pitch + x]; };
    auto drawn = [&](int32_t flags) {
        callNative(180013, { objectArg(camera), intArg(handle), intArg(int32_t(kBitmap)), intArg(flags) });
        int count = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                count += pixel(x, y) != 0;
        return count;
    };
    EXPECT_EQ(drawn(0), 0) << "cleared only";
    EXPECT_GT(drawn(1), 0);
    EXPECT_EQ(pixel(10, 10), 17) << "the map polygon's corner";
    EXPECT_EQ(pixel(25, 5), 0) << "no feature polygon";
    EXPECT_GT(drawn(2), 0);
    EXPECT_EQ(pixel(10, 10), 0);
    EXPECT_EQ(pixel(25, 5), 14) << "polygon 1 in the first pen";
    EXPECT_EQ(pixel(25, 15), 16) << "polygon 3 in the third";
    EXPECT_EQ(pixel(17, 25), 14) << "not mirrored";
    EXPECT_EQ(pixel(7, 25), 0);
    drawn(3);
    EXPECT_EQ(pixel(10, 10), 17);
    EXPECT_EQ(pixel(25, 5), 14);
    EXPECT_EQ(errors(), Texts {});
    removeBitmap(kBitmap);
    delete picture;
}

TEST_F(TileMapFeatureDisplay, DisplayNativesRefuseWhatTheyCannotUse)
{
    std::mt19937 random(2710);
    makeMap(random);
    const uint32_t camera = newCamera(TileMapView { 0, 0, 80, 64, 8, 6, 80, 64, 1 });
    const uint32_t object = newTemplate(FeatureTemplateSpec {});
    const std::string MC = "Need to pass in a TileMap and Camera object",
                      MT = "Need to pass in a TileMapID and a TileMapFeatureTemplate object",
                      IMAGE = "Need to pass in a TileMap and Camera object, as well as an imageid",
                      NO_MAP = "Can't find map object";
    struct Case {
        int number;
        std::vector<CVeskoValue> args;
        std::string warning;
    };
    const std::vector<Case> cases = {
        { 180018, { objectArg(0), intArg(handle) }, MC },
        { 180018, { objectArg(camera), intArg(0) }, MC },
        { 180018, { objectArg(camera), intArg(5) }, NO_MAP },
        { 180013, { objectArg(camera), intArg(handle), intArg(0), intArg(1) }, IMAGE },
        { 180013, { objectArg(0), intArg(handle), intArg(5), intArg(1) }, IMAGE },
        { 180013, { objectArg(camera), intArg(0), intArg(5), intArg(1) }, IMAGE },
        { 180013, { objectArg(object), intArg(handle), intArg(5), intArg(1) },
            "TileMap: object " + std::to_string(object) + " is not a TileMapCamera\n" },
        { 180013, { objectArg(camera), intArg(5), intArg(5), intArg(1) }, NO_MAP },
        { 180016, { intArg(0), objectArg(object) }, MT },
        { 180016, { intArg(handle), objectArg(0) }, MT },
        { 180016, { intArg(5), objectArg(object) }, NO_MAP },
        { 180029, { intArg(handle), objectArg(0) }, MT },
        { 180029, { intArg(5), objectArg(object) }, NO_MAP },
    };
    for (const Case& c : cases) {
        clearReports();
        EXPECT_EQ(callNative(c.number, c.args), std::vector<CVeskoValue> {}) << c.number;
        EXPECT_EQ(warnings(), Texts { c.warning }) << c.number;
        EXPECT_EQ(errors(), Texts {}) << c.number;
    }
    // Before the first feature or polygon there is nothing to show, and nothing to say.
    clearReports();
    EXPECT_EQ(callNative(180018, { objectArg(camera), intArg(handle) }), std::vector<CVeskoValue> {});
    EXPECT_EQ(warnings(), Texts {});
    EXPECT_EQ(errors(), Texts {});
    // An unknown bitmap is reported by the clear.
    clearReports();
    callNative(180013, { objectArg(camera), intArg(handle), intArg(10000099), intArg(1) });
    EXPECT_EQ(errors(), Texts { "Bitmap:clear attempted to access image id 10000099 that doesn't exist\n" });
}

}
