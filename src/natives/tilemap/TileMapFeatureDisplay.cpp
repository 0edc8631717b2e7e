// Showing a tile map's features: the sections around the view, pool sprites lent to the features
// in view and taken back from those whose sections leave it, and each feature's sprite set up from
// its template.
//
// The visible range is the sections under the view and one more on each side, so that a feature
// whose picture reaches over a section border is shown before its own section comes into view:
//
//      c0 = x / secW - 1             c1 = (x + width - 1) / secW + 1
//      +-----+-----+-----+-----+-----+
//      |     |  +===========+  |     |   the view; every section of c0..c1 × r0..r1 is visited
//      +-----+--|--+-----+--|--+-----+
//      |     |  +===========+  |     |
//      +-----+-----+-----+-----+-----+
#include "natives/tilemap/TileMap.h"

#include <algorithm>

#include "assets/LumpController.h"
#include "engine/EngineState.h"
#include "natives/tilemap/TileMapFeature.h"
#include "pixels/SpriteImage.h"
#include "pixels/blit/BlendOperators.h"
#include "render/Sprite.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

namespace {

// Feature layers with this id are drawn multiplying what lies under them (shadows).
constexpr uint32_t SHADOW_LAYER = 901;

// An index of the previous visible range as a section index: wrapped once when the map wraps that
// way, else one below 0 counts as 0.
int64_t wrapOnce(int64_t index, int64_t count, bool wraps)
{
    if (wraps) {
        if (index < 0)
            return index + count;
        if (index >= count)
            return index - count;
        return index;
    }
    return std::max<int64_t>(index, 0);
}

}

bool CTileMap::sectionsAround(const TileMapView& view, SectionRange& range) const
{
    const int32_t sectionWidth = member(TileMapMember::SectionWidth);
    const int32_t sectionHeight = member(TileMapMember::SectionHeight);
    if (!hasSections() || sectionWidth < 1 || sectionHeight < 1)
        return false;
    range.firstColumn = int64_t(view.x) / sectionWidth - 1;
    range.firstRow = int64_t(view.y) / sectionHeight - 1;
    range.lastColumn = (int64_t(view.x) + view.width - 1) / sectionWidth + 1;
    range.lastRow = (int64_t(view.y) + view.height - 1) / sectionHeight + 1;
    // Clamped to the grid; a wrapping map shows each section at most once, so a view wider than the
    // map visits one grid's worth and the one more on each side.
    auto bound = [](int64_t& first, int64_t& last, int64_t count, bool wraps) {
        if (wraps) {
            last = std::min(last, first + count + 1);
            return;
        }
        first = std::clamp<int64_t>(first, 0, count - 1);
        last = std::clamp<int64_t>(last, 0, count - 1);
    };
    bound(range.firstColumn, range.lastColumn, m_sectionsAcross, member(TileMapMember::ScrollHoriz) != 0);
    bound(range.firstRow, range.lastRow, m_sectionsDown, member(TileMapMember::ScrollVert) != 0);
    return true;
}

void CTileMap::forEachSectionOf(const SectionRange& range, const std::function<void(const CTileMapSection&)>& visit) const
{
    const bool wrapsAcross = member(TileMapMember::ScrollHoriz) != 0;
    const bool wrapsDown = member(TileMapMember::ScrollVert) != 0;
    for (int64_t r = range.firstRow; r <= range.lastRow; ++r) {
        int64_t row = r;
        if (wrapsDown && (row < 0 || row >= m_sectionsDown))
            row += row < 0 ? m_sectionsDown : -int64_t(m_sectionsDown);
        for (int64_t c = range.firstColumn; c <= range.lastColumn; ++c) {
            int64_t column = c;
            if (wrapsAcross && (column < 0 || column >= m_sectionsAcross))
                column += column < 0 ? m_sectionsAcross : -int64_t(m_sectionsAcross);
            // The row and the column are each checked: a column off the grid may still give an
            // index inside it.
            if (row < 0 || row >= m_sectionsDown || column < 0 || column >= m_sectionsAcross) {
                scriptError("secIx = %d (x = %d, y = %d)", clampToInt(row * m_sectionsAcross + column),
                    clampToInt(column), clampToInt(row));
                continue;
            }
            if (const CTileMapSection* cell = existingSection(column, row))
                visit(*cell);
        }
    }
}

void CTileMap::renderFeatures(const TileMapView& view)
{
    SectionRange range {};
    if (!sectionsAround(view, range))
        return;
    updateVisibleSections(range.firstColumn, range.firstRow, range.lastColumn, range.lastRow);
    size_t unshown = 0;
    forEachSectionOf(range, [&](const CTileMapSection& cell) { unshown += renderSectionFeatures(cell, view); });
    if (unshown != m_unshownFeatures && unshown != 0)
        scriptWarning("TileMap: the view has features past the %d a map can show at once: %lld not shown\n", POOL_SIZE,
            static_cast<long long>(unshown));
    m_unshownFeatures = unshown;
}

void CTileMap::updateVisibleSections(int64_t firstColumn, int64_t firstRow, int64_t lastColumn, int64_t lastRow)
{
    const SectionRange previous = m_visible;
    m_visible = SectionRange { firstColumn, firstRow, lastColumn, lastRow };
    if (!hasSections())
        return;
    const bool wrapsAcross = member(TileMapMember::ScrollHoriz) != 0;
    const bool wrapsDown = member(TileMapMember::ScrollVert) != 0;
    // Whether one of first..last, wrapped once, names the same section as the index. Only w - count,
    // w and w + count wrap to w (the wrapped index), or, on a map that does not wrap, any index up
    // to 0 when w is 0, as first does then: those are tried, not the whole range, so that the cost
    // follows the sections left, not their number times the range.
    auto stillVisible = [](int64_t index, int64_t first, int64_t last, int64_t count, bool wraps) {
        if (first == -1)
            return false;
        const int64_t wrapped = wrapOnce(index, count, wraps);
        for (const int64_t i : { wrapped - count, wrapped, wrapped + count, first })
            if (i >= first && i <= last && wrapOnce(i, count, wraps) == wrapped)
                return true;
        return false;
    };
    auto giveBackSection = [&](int64_t column, int64_t row) {
        const CTileMapSection* cell
            = existingSection(wrapOnce(column, m_sectionsAcross, wrapsAcross), wrapOnce(row, m_sectionsDown, wrapsDown));
        if (cell)
            for (CTileMapFeature* feature : cell->features)
                giveBackSprite(feature);
    };
    for (int64_t row = previous.firstRow; row <= previous.lastRow; ++row)
        if (!stillVisible(row, firstRow, lastRow, m_sectionsDown, wrapsDown))
            for (int64_t column = previous.firstColumn; column <= previous.lastColumn; ++column)
                giveBackSection(column, row);
    for (int64_t column = previous.firstColumn; column <= previous.lastColumn; ++column)
        if (!stillVisible(column, firstColumn, lastColumn, m_sectionsAcross, wrapsAcross))
            for (int64_t row = previous.firstRow; row <= previous.lastRow; ++row)
                giveBackSection(column, row);
}

void CTileMap::screenPosition(
    const TileMapView& view, int32_t x, int32_t y, int64_t& sx, int64_t& sy, bool onScreen) const
{
    sx = int64_t(x) - view.x + (onScreen ? view.screenX : 0);
    sy = int64_t(y) - view.y + (onScreen ? view.screenY : 0);
    const bool sized = hasSize();
    const int64_t width = mapWidth(), height = mapHeight();
    if ((sx > view.width || -sx > view.width) && sized && member(TileMapMember::ScrollHoriz) != 0) {
        if (sx < 0)
            sx += width;
        else if (sx >= width)
            sx -= width;
    }
    if ((sy > view.height || -sy > view.height) && sized && member(TileMapMember::ScrollVert) != 0) {
        if (sy < 0)
            sy += height;
        else if (sy >= height)
            sy -= height;
    }
}

size_t CTileMap::renderSectionFeatures(const CTileMapSection& section, const TileMapView& view)
{
    size_t unshown = 0;
    for (CTileMapFeature* feature : section.features) {
        if (!feature->sprite) {
            CSprite* sprite = takePoolSprite();
            if (!sprite) {
                ++unshown; // until a sprite comes free
                continue;
            }
            sprite->clip = view.screenRect();
            feature->sprite = sprite;
            openFeature(*feature);
        } else if (view.changed != 0) {
            feature->sprite->clip = view.screenRect();
        }
        int64_t sx = 0, sy = 0;
        screenPosition(view, feature->x(), feature->y(), sx, sy, true);
        feature->sprite->setDepth(clampToInt((int64_t(feature->depthOffset()) + sy) * 100));
        placeSpriteExactly(feature->sprite, clampToInt(sx), clampToInt(sy));
    }
    return unshown;
}

void CTileMap::openFeature(CTileMapFeature& feature)
{
    CSprite* sprite = feature.sprite;
    CSpriteImage* image = sprite->image;
    CLump* lump = getEngineState()->lumpController.getLump(uint32_t(feature.member(FeatureMember::Asset)));
    if (!lump || !image->load(lump, sprite))
        scriptError("%s", "Can't open feature");
    const int32_t animation = feature.member(FeatureMember::Anim);
    sprite->restartAnimation(uint32_t(animation != 0 ? animation : 1));
    image->setLayerBlend(SHADOW_LAYER, 1.0f, BlendMultiply);
    const bool flip = feature.flipped();
    sprite->mirrorLinkPoints(0, flip ? 1.0f : 0.0f);
    image->setFlipX(flip);
    if (feature.polygonsFlipped() != flip)
        feature.loadPolygons(flip);
    const unsigned rate = unsigned(std::max(1, feature.member(FeatureMember::FrameRate)));
    if (image->frameCount > 1)
        sprite->setFrame(int32_t(tileMapFrameCounter() / rate % unsigned(image->frameCount) + 1));
    const uint32_t hidden = uint32_t(feature.member(FeatureMember::HiddenLayers));
    if (hidden != 0) {
        CVeskoArray* layers = isLiveArrayHandle(hidden) ? vmArrayPtr(hidden) : nullptr;
        if (!layers || layers->dimensions() != 1 || layers->elementSize() != 4) {
            scriptError("TileMap: m_hiddenLayers of feature template %d is not an INT32 array\n",
                int32_t(feature.templateObject()));
        } else {
            for (int64_t i = layers->lo(); i <= layers->hi(); ++i) {
                image->hideLayer(layers->get(int32_t(i)));
                sprite->invalidate();
            }
        }
    }
    sprite->rate = float(rate);
    sprite->playing = true;
    sprite->repeat = -1;
    sprite->loopsDone = 0;
    sprite->done = false;
    sprite->show();
}

void CTileMap::reopenTemplate(uint32_t templateObject)
{
    for (CTileMapFeature* feature : featuresWithTemplate(templateObject, true, SIZE_MAX))
        openFeature(*feature);
}

void CTileMap::updateTemplateFrameRate(uint32_t templateObject)
{
    for (CTileMapFeature* feature : featuresWithTemplate(templateObject, true, SIZE_MAX)) {
        feature->sprite->rate = float(std::max(1, feature->member(FeatureMember::FrameRate)));
        feature->sprite->playing = true;
    }
}
