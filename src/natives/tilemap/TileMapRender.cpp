// Showing a tile map's tiles through a camera: the tile sprites, their pictures and the tile pixel
// query.
//
// The view needs cols × rows tile sprites, cols = ⌈camera width / tile width⌉ + 2 and likewise
// rows: slot (j, i) shows grid cell (c + j, r + i) where c = cameraX / tileWidth and r = cameraY /
// tileHeight (truncated toward zero), at screen x (j - 1) * tileWidth - cameraX % tileWidth +
// screenX, so that the extra column and row on each side cover the tiles the view shows in part:
//
//        slot 0    slot 1    slot 2          slot cols-1
//      +---------+---------+---------+ ... +---------+
//      |    +====|=========|=========|=====|===+     |   the view (screen rectangle) clips
//      |    |    |         |         |     |   |     |   every tile sprite
//      +---------+---------+---------+ ... +---------+
//
// A cell outside the grid wraps once by the grid's size when the map scrolls that way, else the
// slot shows nothing. The sprites are made only when the camera says its sizes changed (or after
// hide); every render reloads them with the pictures of the cells now in view. Each tile asset's
// picture is opened once per map (a JPEG decoded once) and shared by every slot that shows it.
#include "natives/tilemap/TileMap.h"

#include <algorithm>
#include <vector>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "engine/EngineState.h"
#include "engine/NativeArgs.h"
#include "render/MatteLayer.h"
#include "render/Sprite.h"
#include "render/StillImage.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

namespace {

// The grid position after one wrap by size when the map wraps that way; 0 when it stays outside
// 1..size.
int64_t wrapCell(int64_t cell, int32_t size, bool wraps)
{
    if ((cell < 1 || cell > size) && wraps)
        cell += cell < 1 ? size : -int64_t(size);
    return cell >= 1 && cell <= size ? cell : 0;
}

}

// A sprite rounds its position by truncating v + 0.5 toward zero, which would move a tile at a
// negative integer position one pixel right or down (-2 becomes -1) and show the neighbouring row
// of the picture along the view's top or left edge; a float half a pixel further out rounds back
// to the integer itself.
void placeSpriteExactly(CSprite* sprite, int32_t x, int32_t y)
{
    auto exact = [](int32_t v) { return v < 0 ? float(v) - 0.5f : float(v); };
    sprite->setPositionF(exact(x), exact(y));
}

void CTileMap::render(const TileMapView& view)
{
    renderTiles(view);
    if (hasSections())
        renderFeatures(view);
    updateSoundTriggers(view.x, view.y, view.width, view.height);
}

void CTileMap::renderTiles(const TileMapView& view)
{
    if (!checkSize())
        return;
    const int32_t tileWidth = member(TileMapMember::TileWidth);
    const int32_t tileHeight = member(TileMapMember::TileHeight);
    if (view.changed != 0 || m_rebuildTiles) {
        releaseTileSprites();
        buildTileSprites(view);
    } else {
        for (CSprite* sprite : m_tileSprites)
            sprite->hide();
    }
    if (m_tileSprites.empty())
        return;
    CVeskoArray* grid = tileGrid();
    if (!grid)
        return;

    CLumpController& lumps = getEngineState()->lumpController;
    const int32_t gridWidth = member(TileMapMember::MapGridWidth);
    const int32_t gridHeight = member(TileMapMember::MapGridHeight);
    const bool wrapsAcross = member(TileMapMember::ScrollHoriz) != 0;
    const bool wrapsDown = member(TileMapMember::ScrollVert) != 0;
    const int64_t firstColumn = view.x / tileWidth;
    const int64_t firstRow = view.y / tileHeight;
    const int64_t offsetX = view.x % tileWidth;
    const int64_t offsetY = view.y % tileHeight;

    for (int32_t i = 0; i < m_tileRows; ++i) {
        const int64_t gridY = wrapCell(firstRow + i, gridHeight, wrapsDown);
        if (gridY == 0)
            continue;
        const int32_t screenY = clampToInt(int64_t(i - 1) * tileHeight - offsetY + view.screenY);
        for (int32_t j = 0; j < m_tileColumns; ++j) {
            const int64_t gridX = wrapCell(firstColumn + j, gridWidth, wrapsAcross);
            if (gridX == 0)
                continue;
            CSprite* sprite = tileSprite(j, i);
            const uint32_t assetId = tileAt(grid, gridX, gridY);
            if (assetId == 0)
                continue; // hidden above
            CLump* lump = lumps.getLump(assetId);
            if (!lump) {
                scriptError("Sprite:image attempted to load sprite image id %d that doesn't exist\n", int32_t(assetId));
                return;
            }
            const int kind = engineLumpKind(lump);
            if (kind != LUMP_IMAGE && kind != LUMP_JPG) {
                scriptError("CAN TILES NOT IMPLEMENTED! %d", kind);
                continue;
            }
            auto* still = static_cast<CStillImage*>(sprite->image); // tile sprites hold still images only
            CImage* picture = tilePicture(assetId, lump, kind);
            if (!picture) {
                scriptError("%s", "FAILURE ON TILE OPEN");
                still->release();
            } else if (still->image() != picture) {
                still->attachImage(picture, sprite);
                sprite->setImage(still); // the bounds of the new picture
            }
            placeSpriteExactly(sprite, clampToInt(int64_t(j - 1) * tileWidth - offsetX + view.screenX), screenY);
            sprite->invalidate();
            sprite->show();
        }
    }
}

void CTileMap::buildTileSprites(const TileMapView& view)
{
    m_rebuildTiles = false;
    const int32_t tileWidth = member(TileMapMember::TileWidth);
    const int32_t tileHeight = member(TileMapMember::TileHeight);
    const int64_t columns = tileSpritesAlong(view.width, tileWidth);
    const int64_t rows = tileSpritesAlong(view.height, tileHeight);
    if (columns < 1 || rows < 1 || columns * rows > MAX_TILE_SPRITES) {
        scriptError("TileMap: a view of %d x %d pixels needs too many tiles of %d x %d pixels\n", view.width,
            view.height, tileWidth, tileHeight);
        return;
    }
    CEngineState* engine = getEngineState();
    const RECT clip = view.screenRect();
    m_tileColumns = int32_t(columns);
    m_tileRows = int32_t(rows);
    m_tileSprites.reserve(size_t(columns * rows));
    for (int64_t n = 0; n < columns * rows; ++n) {
        auto* sprite = new CSprite;
        sprite->setImage(new CStillImage);
        sprite->hide();
        sprite->clip = clip;
        engine->spriteList.pushBack(sprite);
        m_tileSprites.push_back(sprite);
    }
    m_tileLayer->addAll(std::vector<CDrawable*>(m_tileSprites.begin(), m_tileSprites.end()));
    if (member(TileMapMember::TilesInForeground) != 0) {
        engine->backgroundLayer.exclusion = clip;
        m_exclusion = clip;
    }
}

void CTileMap::releaseTileSprites()
{
    destroyMapSprites(m_tileSprites);
    m_tileSprites.clear();
    m_tileSprites.shrink_to_fit();
    // Where the tiles were, the background shows again: the exclusion goes with them, unless
    // another map's tiles have set their own since.
    CMatteLayer& background = getEngineState()->backgroundLayer;
    if (m_exclusion && background.exclusion == *m_exclusion)
        background.exclusion = RECT {};
    m_exclusion.reset();
}

void CTileMap::hide()
{
    releaseTileSprites();
    m_rebuildTiles = true;
    updateVisibleSections(-1, -1, -1, -1);
    stopAllTriggerSounds();
}

CSprite* CTileMap::tileSprite(int32_t column, int32_t row) const
{
    if (m_tileSprites.empty() || column < 0 || column >= m_tileColumns || row < 0 || row >= m_tileRows)
        return nullptr;
    return m_tileSprites[size_t(int64_t(row) * m_tileColumns + column)];
}

CImage* CTileMap::tilePicture(uint32_t assetId, CLump* lump, int kind)
{
    auto known = m_pictures.find(assetId);
    if (known != m_pictures.end())
        return known->second;
    auto* picture = new CImage;
    bool opened;
    if (kind == LUMP_JPG) {
        ++m_jpegDecodes;
        opened = picture->fromJpeg(lump, true);
    } else {
        opened = picture->attach(lump);
    }
    if (!opened) {
        delete picture;
        return nullptr;
    }
    picture->refCount = 1;
    m_pictures[assetId] = picture;
    return picture;
}

CVeskoArray* CTileMap::tileGrid() const
{
    const uint32_t layers = uint32_t(member(TileMapMember::TileLayer));
    CVeskoArray* list = isLiveArrayHandle(layers) ? vmArrayPtr(layers) : nullptr;
    const uint32_t gridHandle
        = list && list->dimensions() == 1 && list->elementSize() == 4 && list->isValidIndex(1) ? list->get(1) : 0;
    CVeskoArray* grid = isLiveArrayHandle(gridHandle) ? vmArrayPtr(gridHandle) : nullptr;
    const uint32_t type = grid ? veskoBaseType(grid->type()) : 0;
    if (!grid || grid->dimensions() != 2 || (grid->type() & VESKO_ARRAY_BIT)
        || !(type == VESKO_INT32 || (type == VESKO_STRUCT && grid->fieldCount() >= 1))) {
        scriptError("TileMap: m_tileLayer[1] of TileMap object %d is not a 2-D array of tiles\n", int32_t(m_object));
        return nullptr;
    }
    return grid;
}

uint32_t CTileMap::tileAt(CVeskoArray* grid, int64_t x, int64_t y)
{
    const int64_t row = int64_t(grid->rowLo()) + x - 1;
    const int64_t column = int64_t(grid->lo()) + y - 1;
    if (row < grid->rowLo() || row > grid->rowHi() || column < grid->lo() || column > grid->hi())
        return 0;
    if (veskoBaseType(grid->type()) == VESKO_STRUCT)
        return grid->record2(int32_t(row), int32_t(column))[0];
    return grid->get2(int32_t(row), int32_t(column));
}

int32_t CTileMap::getTilePixel(int32_t x, int32_t y)
{
    if (!checkSize())
        return -1;
    const int32_t tileWidth = member(TileMapMember::TileWidth);
    const int32_t tileHeight = member(TileMapMember::TileHeight);
    const int64_t gridX = int64_t(x) / tileWidth + 1;
    const int64_t gridY = int64_t(y) / tileHeight + 1;
    CVeskoArray* grid = nullptr;
    if (x >= 0 && y >= 0 && x < mapWidth() && y < mapHeight())
        grid = tileGrid();
    const uint32_t assetId = grid ? tileAt(grid, gridX, gridY) : 0;
    if (assetId == 0) {
        scriptWarning("Can't find a tile at map spot %d, %d - tile grid was %lld, %lld", x, y,
            static_cast<long long>(gridX), static_cast<long long>(gridY));
        return -1;
    }
    CLump* lump = getEngineState()->lumpController.getLump(assetId);
    if (!lump) {
        // A missing tile reports as the sprite image loader always has: titles may match the text.
        scriptError("Sprite:image attempted to load sprite image id %d that doesn't exist\n", int32_t(assetId));
        return 0;
    }
    const int kind = engineLumpKind(lump);
    if (kind != LUMP_IMAGE && kind != LUMP_JPG) {
        scriptWarning("%s", "getTilePixel not implemented for CAN tiles");
        return 0;
    }
    CImage* picture = tilePicture(assetId, lump, kind);
    if (!picture) {
        scriptError("%s", "FAILURE ON TILE OPEN");
        return 0;
    }
    if (!m_probe)
        m_probe = std::make_unique<CStillImage>();
    m_probe->attachImage(picture, nullptr);
    const uint32_t p = m_probe->pixelAt(0, x % tileWidth, y % tileHeight);
    switch (picture->buffer.format) {
    case PixelFormatIndexed8:
        return int32_t(m_probe->getPaletteEntry(int(p)));
    case PixelFormatRgb555:
        return int32_t(((p & 0x7C00) << 9) | ((p & 0x3E0) << 6) | ((p & 0x1F) << 3));
    case PixelFormatRgb565:
        return int32_t(((p & 0xF800) << 8) | ((p & 0x7E0) << 5) | ((p & 0x1F) << 3));
    default:
        return int32_t(p);
    }
}
