// Tile maps against independent peers. The view a camera shows equals what ImageMagick makes of the
// tile pictures (appended into the whole map, rolled for the wrap-around, cropped to the view)
// across a scroll path that runs over the map's edges both ways and to negative camera positions,
// on 8-bit and 16-bit screens, with the tiles in either layer. JPEG tiles made by cjpeg are
// decoded once however often they are shown, and their pixels read back as djpeg decodes them
// (within the 16-bit screen's dithering); still tiles read back as their pictures, deeper ones as
// their raw words or nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "assets/Image.h"
#include "assets/LumpKind.h"
#include "render/Sprite.h"
#include "render/StillImage.h"
#include "support/CommandOutput.h"
#include "support/FileTestKit.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/PainterScene.h"
#include "support/PictureFiles.h"
#include "support/TileMapTitle.h"

namespace {

using Texts = std::vector<std::string>;
using TileMapPeers = TileMapTitle;

constexpr int TileW = 16, TileH = 12, GridW = 7, GridH = 5; // a map of 112 × 60 pixels

// The tile pictures of a grid: asset 600 + cell index, each a random picture in the screen's
// format (no key colour), kept as the value per pixel and written as a PPM for ImageMagick.
struct TileSet {
    std::vector<std::vector<uint16_t>> values; // per cell, row by row
    std::vector<std::string> files;
};

// The colour of a picture value: an 8-bit index as grey, a 5-6-5 value with each channel's bits at
// the top of its byte.
void colourOf(uint16_t value, bool indexed, uint8_t* rgb)
{
    if (indexed) {
        rgb[0] = rgb[1] = rgb[2] = uint8_t(value);
        return;
    }
    rgb[0] = uint8_t((value >> 11) << 3);
    rgb[1] = uint8_t(((value >> 5) & 0x3F) << 2);
    rgb[2] = uint8_t((value & 0x1F) << 3);
}

TileSet makeTiles(bool indexed, const std::string& folder, std::mt19937& random)
{
    TileSet tiles;
    for (int cell = 0; cell < GridW * GridH; ++cell) {
        std::vector<uint16_t> values;
        RgbPicture picture { TileW, TileH, {} };
        for (int i = 0; i < TileW * TileH; ++i) {
            uint16_t value = indexed ? uint16_t(1 + random() % 255) : uint16_t(random());
            if (!indexed && value == 0x8010)
                value = 0x8011;
            values.push_back(value);
            uint8_t rgb[3];
            colourOf(value, indexed, rgb);
            picture.rgb.insert(picture.rgb.end(), rgb, rgb + 3);
        }
        tiles.files.push_back(folder + "/tile" + std::to_string(cell) + ".ppm");
        writePpm(tiles.files.back(), picture);
        tiles.values.push_back(values);
    }
    return tiles;
}

struct Camera {
    int32_t x, y;
};

// The members of a map of GridW × GridH tiles of TileW × TileH pixels wrapping both ways, its cells
// showing asset firstId + cell index % distinct.
TileMapSpec wrappingSpec(uint32_t firstId, int distinct)
{
    TileMapSpec spec;
    spec.tileWidth = TileW;
    spec.tileHeight = TileH;
    spec.gridWidth = GridW;
    spec.gridHeight = GridH;
    spec.scrollHoriz = spec.scrollVert = 1;
    for (int cell = 0; cell < GridW * GridH; ++cell)
        spec.ids.push_back(firstId + uint32_t(cell % distinct));
    return spec;
}

// ImageMagick's views: the tiles appended into the map, then for each camera the map rolled so that
// the camera's point comes to the corner and cropped to w × h.
std::vector<RgbPicture> magickViews(
    const TileSet& tiles, const std::vector<Camera>& cameras, int w, int h, const std::string& folder)
{
    std::string command = "convert";
    for (int y = 0; y < GridH; ++y) {
        command += " \\(";
        for (int x = 0; x < GridW; ++x)
            command += " '" + tiles.files[size_t(y * GridW + x)] + "'";
        command += " +append \\)";
    }
    command += " -append";
    for (size_t n = 0; n < cameras.size(); ++n) {
        char roll[64];
        std::snprintf(roll, sizeof roll, "%+d%+d", -cameras[n].x, -cameras[n].y);
        command += std::string(" \\( +clone -roll ") + roll + " -crop " + std::to_string(w) + "x" + std::to_string(h)
            + "+0+0 +repage -write '" + folder + "/view" + std::to_string(n) + ".ppm' +delete \\)";
    }
    command += " null: 2>&1";
    EXPECT_EQ(commandOutput(command), "");
    std::vector<RgbPicture> views;
    for (size_t n = 0; n < cameras.size(); ++n)
        views.push_back(readPnm(folder + "/view" + std::to_string(n) + ".ppm"));
    return views;
}

// The screen's colour at (x, y) as colourOf gives it.
void screenColour(const PixelBuffer& screen, int x, int y, uint8_t* rgb)
{
    const uint8_t* row = screen.pixels + y * screen.pitch;
    if (screen.format == PixelFormatIndexed8) {
        colourOf(row[x], true, rgb);
        return;
    }
    uint16_t value;
    std::memcpy(&value, row + 2 * x, 2);
    colourOf(value, false, rgb);
}

// The screen's format and whether the tiles go into the foreground.
class TileMapScroll : public TileMapTitle, public testing::WithParamInterface<std::pair<PixelFormat, int32_t>> { };

TEST_P(TileMapScroll, PathShowsWhatImageMagickComposesFromTheTiles)
{
    ASSERT_FALSE(commandOutput("command -v convert").empty()) << "ImageMagick is not installed";
    const auto [format, foreground] = GetParam();
    const TileMapView base { 0, 0, 64, 48, 10, 6, 64, 48, 0 };
    // Over the right and bottom edges, back to the left and top, to negative cameras (one more
    // than a tile away, and almost a whole map away), a camera on tile multiples.
    const std::vector<Camera> path = { { 0, 0 }, { 5, 3 }, { 60, 20 }, { 100, 40 }, { 111, 59 }, { 47, 13 },
        { -10, -7 }, { -30, -13 }, { 16, 12 }, { -100, -50 }, { 48, -5 }, { 90, -1 } };

    openScreen(format);
    std::mt19937 random(2600 + format + foreground);
    const std::string folder = makeTestFolder();
    const bool indexed = format == PixelFormatIndexed8;
    const TileSet tiles = makeTiles(indexed, folder, random);
    std::vector<uint32_t> palette(256);
    for (uint32_t& entry : palette)
        entry = random() & 0xFFFFFF;
    TileMapSpec spec = wrappingSpec(600, GridW * GridH);
    spec.tilesInForeground = foreground;
    for (int cell = 0; cell < GridW * GridH; ++cell)
        addAsset(
            uint32_t(600 + cell), tileImageFile(TileW, TileH, format, tiles.values[size_t(cell)], palette), LUMP_IMAGE);
    const int32_t handle = createMap(newMapObject(spec));
    const uint32_t camera = newCamera(base);
    const std::vector<RgbPicture> views = magickViews(tiles, path, base.width, base.height, folder);
    ASSERT_EQ(views.size(), path.size());

    const PixelBuffer& shown = screen();
    std::vector<uint8_t> before;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t rgb[3];
            screenColour(shown, x, y, rgb);
            before.insert(before.end(), rgb, rgb + 3);
        }
    for (size_t n = 0; n < path.size(); ++n) {
        TileMapView view = base;
        view.x = path[n].x;
        view.y = path[n].y;
        view.changed = n == 0 ? 1 : 0;
        setCamera(camera, view);
        render(handle, camera);
        tick();
        ASSERT_EQ(views[n].width, base.width);
        int differing = 0;
        std::string first;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool inView = x >= 10 && x < 74 && y >= 6 && y < 54;
                uint8_t got[3];
                screenColour(shown, x, y, got);
                const uint8_t* want = inView ? views[n].at(x - 10, y - 6) : &before[size_t(y * W + x) * 3];
                if (std::memcmp(got, want, 3) != 0 && differing++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        EXPECT_EQ(differing, 0) << "camera " << path[n].x << ", " << path[n].y << ": first at " << first;
    }
    EXPECT_EQ(errors(), Texts {});
}

INSTANTIATE_TEST_SUITE_P(ScreensAndLayers, TileMapScroll,
    testing::Values(std::pair { PixelFormatIndexed8, 0 }, std::pair { PixelFormatIndexed8, 1 },
        std::pair { PixelFormatRgb565, 0 }, std::pair { PixelFormatRgb565, 1 }));

TEST_F(TileMapPeers, JpegTilesAreDecodedOnceAndReadBackAsDjpegDecodesThem)
{
    ASSERT_FALSE(commandOutput("command -v cjpeg").empty()) << "cjpeg is not installed";
    openScreen(PixelFormatRgb565);
    const std::string folder = makeTestFolder();
    std::mt19937 random(2610);
    // Three smooth pictures, compressed by cjpeg and decoded by djpeg.
    std::vector<RgbPicture> decoded;
    for (int n = 0; n < 3; ++n) {
        RgbPicture picture { TileW, TileH, {} };
        const int r0 = int(random() % 200), g0 = int(random() % 200), b0 = int(random() % 200);
        for (int y = 0; y < TileH; ++y)
            for (int x = 0; x < TileW; ++x)
                for (int c : { r0 + 3 * x, g0 + 4 * y, b0 + 2 * (x + y) })
                    picture.rgb.push_back(uint8_t(std::min(c, 255)));
        const std::string base = folder + "/jpeg" + std::to_string(n);
        writePpm(base + ".ppm", picture);
        ASSERT_EQ(commandOutput("cjpeg -quality 95 '" + base + ".ppm' > '" + base + ".jpg' && djpeg -pnm '" + base
                      + ".jpg' > '" + base + ".out.ppm'"),
            "");
        decoded.push_back(readPnm(base + ".out.ppm"));
        ASSERT_EQ(decoded.back().width, TileW);
        const std::string bytes = readHostFile(base + ".jpg");
        addAsset(uint32_t(700 + n), std::vector<uint8_t>(bytes.begin(), bytes.end()), LUMP_JPG);
    }
    const int32_t handle = createMap(newMapObject(wrappingSpec(700, 3)));
    CTileMap* map = findMap(handle);
    TileMapView view { 0, 0, 64, 48, 0, 0, 64, 48, 1 };
    const uint32_t camera = newCamera(view);
    for (int step = 0; step < 40; ++step) {
        view.x = step * 7 - 60;
        view.y = step * 5 - 30;
        view.changed = step % 10 == 0;
        setCamera(camera, view);
        render(handle, camera);
        if (step == 20)
            callNative(180023, { intArg(handle) });
        tick();
    }
    EXPECT_EQ(map->jpegDecodes(), 3) << "each JPEG tile decoded once";
    CImage* shared = static_cast<CStillImage*>(map->tileSprite(1, 1)->image)->image();
    int sharing = 0;
    for (int i = 0; i < map->tileRows(); ++i)
        for (int j = 0; j < map->tileColumns(); ++j)
            sharing += static_cast<CStillImage*>(map->tileSprite(j, i)->image)->image() == shared;
    EXPECT_GT(sharing, 1) << "the slots showing one asset share its picture";

    // Pixels: djpeg's colours within what 5-6-5 with dithering can make of them.
    for (int y = 0; y < GridH * TileH; y += 5)
        for (int x = 0; x < GridW * TileW; x += 3) {
            const int32_t colour = callForInt(180022, intArgs({ handle, x, y }));
            const int cell = (y / TileH) * GridW + x / TileW;
            const uint8_t* want = decoded[size_t(cell % 3)].at(x % TileW, y % TileH);
            const int got[3] = { (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF };
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], want[c], 12) << x << ", " << y << " channel " << c;
        }
    EXPECT_EQ(map->jpegDecodes(), 3);
    EXPECT_EQ(errors(), Texts {});
}

// Still tiles of each picture format read back as their pictures' colours.
TEST_F(TileMapPeers, StillTilePixelsAreThePicturesColours)
{
    std::mt19937 random(2620);
    std::vector<uint32_t> palette(256);
    for (uint32_t& entry : palette)
        entry = random() & 0xFFFFFF;
    struct Format {
        PixelFormat format;
        uint32_t (*colour)(uint16_t value, const std::vector<uint32_t>& palette);
    };
    const Format formats[] = {
        { PixelFormatIndexed8, [](uint16_t v, const std::vector<uint32_t>& p) { return p[v]; } },
        { PixelFormatRgb555,
            [](uint16_t v, const std::vector<uint32_t>&) {
                return uint32_t((v >> 10 & 0x1F) << 19 | (v >> 5 & 0x1F) << 11 | (v & 0x1F) << 3);
            } },
        { PixelFormatRgb565,
            [](uint16_t v, const std::vector<uint32_t>&) {
                return uint32_t((v >> 11) << 19 | (v >> 5 & 0x3F) << 10 | (v & 0x1F) << 3);
            } },
    };
    TileMapSpec spec;
    spec.tileWidth = TileW;
    spec.tileHeight = TileH;
    spec.gridWidth = 3;
    spec.gridHeight = 1;
    std::vector<std::vector<uint16_t>> values;
    for (int n = 0; n < 3; ++n) {
        std::vector<uint16_t> cell;
        for (int i = 0; i < TileW * TileH; ++i)
            cell.push_back(uint16_t(n == 0 ? random() % 256 : random() & (n == 1 ? 0x7FFF : 0xFFFF)));
        addAsset(uint32_t(800 + n), tileImageFile(TileW, TileH, formats[n].format, cell, palette), LUMP_IMAGE);
        spec.ids.push_back(uint32_t(800 + n));
        values.push_back(cell);
    }
    const int32_t handle = createMap(newMapObject(spec));
    for (int n = 0; n < 3; ++n)
        for (int y = 0; y < TileH; ++y)
            for (int x = 0; x < TileW; ++x) {
                const uint16_t value = values[size_t(n)][size_t(y * TileW + x)];
                ASSERT_EQ(uint32_t(callForInt(180022, intArgs({ handle, n * TileW + x, y }))),
                    formats[n].colour(value, palette))
                    << "format " << formats[n].format << " at " << x << ", " << y;
            }
    EXPECT_EQ(errors(), Texts {});
}

// From a title: a 32-bit tile reads as its raw pixel word (the byte above 0xRRGGBB as stored), a
// 24-bit one as 0; an asset that is no picture warns as a CAN tile does and gives 0.
TEST_F(TileMapPeers, DeeperTilesGiveTheirRawWordOrNothingAndOtherAssetsWarnFromATitle)
{
    auto picture = [](PixelFormat format, int bytes, uint32_t value) {
        CImage image;
        EXPECT_TRUE(image.create(TileW, TileH, format, 0));
        for (int y = 0; y < TileH; ++y)
            for (int x = 0; x < TileW; ++x)
                std::memcpy(image.pixels + y * image.buffer.pitch + x * bytes, &value, size_t(bytes));
        return imageFileBytes(image);
    };
    addAsset(810, picture(PixelFormatRgb32, 4, 0xAB123456), LUMP_IMAGE);
    addAsset(811, picture(PixelFormatRgb24, 3, 0x123456), LUMP_IMAGE);
    addAsset(812, { 'R', 'I', 'F', 'F' }, LUMP_WAV);
    TileMapSpec spec;
    spec.tileWidth = TileW;
    spec.tileHeight = TileH;
    spec.gridWidth = 3;
    spec.gridHeight = 1;
    spec.ids = { 810, 811, 812 };
    const int32_t handle = createMap(newMapObject(spec));
    struct Case {
        int32_t x;
        int32_t colour;
        Texts warnings;
    };
    const Case cases[] = {
        { 3, int32_t(0xAB123456), {} },
        { TileW + 3, 0, {} },
        { 2 * TileW + 3, 0, { "getTilePixel not implemented for CAN tiles" } },
    };
    for (const Case& c : cases) {
        clearReports();
        EXPECT_EQ(callFromTitle(runner, 180022, intArgs({ handle, c.x, 5 }), 1), intArgs({ c.colour })) << c.x;
        EXPECT_EQ(warnings(), c.warnings) << c.x;
        EXPECT_EQ(errors(), Texts {});
    }
}

}
