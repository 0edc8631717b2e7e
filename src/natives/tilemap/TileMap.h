// CTileMap: the engine side of one script tile map. A script object of class TileMap holds the
// map's configuration in member variables; the map finds those members once, at construction, and
// reads them in place whenever it needs them, never writing them. The map keeps the object locked
// for its whole life, so that the members it points into cannot be collected under it.
//
// The map shows its tiles through a camera (a TileMapCamera script object passed to each render):
// one tile sprite per tile position of the view, kept in the Foreground or Background Matte Layer,
// loaded with the pictures of the grid cells in view. It also carries a pool of 500 hidden sprites
// for the animated features placed on it and a section grid that bins features and map polygons
// by position.
//
// The tile grid: m_tileLayer names a 1-D array whose element 1 holds a 2-D array indexed [x, y]
// (x = 1..m_mapGridWidth, y = 1..m_mapGridHeight, each counted from the array's lower bounds); the
// first 32-bit field of an element is the asset id of the tile's picture, 0 for none. Cell (x, y)
// covers map pixels (x - 1) * tileWidth .. x * tileWidth - 1 across, and likewise down.
//
// Up to five maps exist at once, named by the handles 1 to 5.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "natives/Polygon.h"
#include "natives/tilemap/PolygonSections.h"
#include "natives/tilemap/SectionSlot.h"
#include "natives/tilemap/UidIndex.h"
#include "pixels/Rect.h"

class CImage;
class CLump;
class CMatteLayer;
class CSprite;
class CStillImage;
class CTileMapFeature;
struct CTileMapPolygon;
class CVeskoArray;
class PSound;

// The members of a TileMap object that the map reads, in this order.
enum class TileMapMember {
    TileWidth,
    TileHeight,
    MapGridWidth,
    MapGridHeight,
    SectionWidth,
    SectionHeight,
    ScrollHoriz,
    ScrollVert,
    TileLayer,
    Layers,
    TilesInForeground,
};
inline constexpr int TILE_MAP_MEMBER_COUNT = 11;
// The member names, in the order of TileMapMember.
extern const char* const TILE_MAP_MEMBER_NAMES[TILE_MAP_MEMBER_COUNT];

// What a render reads from a TileMapCamera object: the map rectangle in view (x, y, width,
// height), where it is shown on screen and how large, and whether the script changed the view's
// sizes or screen rectangle since the last render.
struct TileMapView {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t screenX = 0;
    int32_t screenY = 0;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t changed = 0;
    // {screenX, screenY, screenX + screenWidth, screenY + screenHeight}: clips every tile sprite.
    RECT screenRect() const;
};

// Finds the TileMapCamera class and the positions of its nine members; done once while the class
// stays loaded (again after the script machine was reset). False, after the fatal report "Can't
// init CTileMap - Can't find the 'TileMapCamera' class, which is required", when there is no such
// class; a class that lacks one of the members is reported by the script machine's member lookup.
bool bindTileMapCamera();
// The view held by a camera object: false, after a report, when the camera class is not bound or
// the object is not a live object whose class has the camera members at the bound positions.
bool readTileMapView(uint32_t cameraObject, TileMapView& view);

// A map polygon: an invisible integer polygon in map coordinates with a value of the script's
// choosing, which the masks of the polygon queries test and removePolygonsWithValue matches whole.
struct CTileMapPolygon {
    uint32_t uid = 0;
    int32_t value = 0;
    std::unique_ptr<CPolygon> polygon;
    PolygonBox box; // the vertices' smallest and largest coordinates: no point outside is inside
    // The sections that hold the polygon, in index order, with its entry in each (kept by the map).
    std::vector<SectionSlot> places;
    bool matches(int32_t mask) const { return mask == 0 || (value & mask) != 0; }
};

// A sound trigger: a circle around a map point whose sound plays while the view's centre lies
// within its inner and fade radii (squared in 64 bits when it is made).
struct CTileMapSoundTrigger {
    uint32_t uid = 0;
    int32_t x = 0;
    int32_t y = 0;
    int64_t innerSquared = 0;
    int64_t fadeSquared = 0;
    uint32_t soundAsset = 0;
    PSound* sound = nullptr; // while playing, when one could be made
    bool playing = false;
    size_t slot = 0; // its entry in the map's trigger vector (kept by the map)
};

// A cell of the section grid: the features placed in it and the map polygons binned into it, both
// in insertion order.
struct CTileMapSection {
    std::vector<CTileMapFeature*> features;
    std::vector<CTileMapPolygon*> polygons;
};

class CTileMap {
public:
    static constexpr int POOL_SIZE = 500;
    // The most tile sprites one view may need; a camera asking for more is refused.
    static constexpr int64_t MAX_TILE_SPRITES = 1 << 16;
    // The tile sprites a view extent pixels long needs along one axis with tiles of tile pixels
    // (at least 1): those that cover the extent and one more at each end, for a view whose edges
    // fall inside tiles. Less than 1 for a negative extent of a tile or more.
    static int64_t tileSpritesAlong(int64_t extent, int64_t tile);

    // The map of a live TileMap object: null when the object is not live or its class lacks one
    // of the bound members (each missing one reported by the script machine's member lookup).
    static std::unique_ptr<CTileMap> create(uint32_t object);
    ~CTileMap();
    CTileMap(const CTileMap&) = delete;
    CTileMap& operator=(const CTileMap&) = delete;

    // The bound object; 0 after script code deleted it, when every member reads 0.
    uint32_t object() const { return m_object; }
    // The current value of a bound member.
    int32_t member(TileMapMember which) const { return int32_t(*m_members[size_t(which)]); }
    // m_mapGridWidth × m_tileWidth and m_mapGridHeight × m_tileHeight, in 64 bits.
    int64_t mapWidth() const;
    int64_t mapHeight() const;
    // The widest and highest map in pixels: map coordinates are 32-bit.
    static constexpr int64_t MAX_MAP_PIXELS = INT32_MAX;
    // Whether the map has a size: the tile and grid sizes (m_tileWidth, m_tileHeight,
    // m_mapGridWidth, m_mapGridHeight) are each at least 1 and the map's width and height in pixels
    // at most MAX_MAP_PIXELS. A map without one has no points, whatever its products would wrap to
    // in fewer bits.
    bool hasSize() const;
    // hasSize; else false after the fatal report "TileMap: a map of %d x %d tiles of %d x %d pixels
    // can't be used\n" (grid width and height, tile width and height).
    bool checkSize() const;
    // The layer that holds the tile sprites: the Foreground Matte Layer when foreground is true,
    // else the Background Matte Layer. Chosen at construction from m_tilesInForeground.
    void tilesToForeground(bool foreground);
    CMatteLayer* tileLayer() const { return m_tileLayer; }

    // ---- The feature-sprite pool ----
    // The next pool sprite; null when all 500 are taken.
    CSprite* takePoolSprite();
    // Gives a sprite back to the pool; the fatal report "Pushed back too many feature sprites!"
    // when none is out.
    void givePoolSprite(CSprite* sprite);
    int poolTop() const { return m_poolTop; }
    CSprite* poolSprite(int index) const { return m_pool[size_t(index)]; }

    // ---- The section grid ----
    // Builds the grid from the member values of this moment: ⌈map width / m_sectionWidth⌉ ×
    // ⌈map height / m_sectionHeight⌉ cells, none created yet. Nothing when it exists already (its
    // size stays fixed). False, after a fatal report, when the map has no size (checkSize), a
    // section size is below 1 or the grid would hold more than MAX_SECTIONS cells ("TileMap: %lld x
    // %lld sections are too many\n").
    bool buildSections();
    static constexpr int64_t MAX_SECTIONS = int64_t(1) << 20;
    // Destroys every record of the grid (the features' sprites given back first) and frees the
    // sections.
    void releaseSections();
    bool hasSections() const { return !m_sections.empty(); }
    int32_t sectionsAcross() const { return m_sectionsAcross; }
    int32_t sectionsDown() const { return m_sectionsDown; }
    // The column and row of the section holding map point (x, y), dividing by the current
    // m_sectionWidth and m_sectionHeight; false when either lies outside the grid.
    bool sectionOf(int32_t x, int32_t y, int32_t& column, int32_t& row) const;
    // The section at (column, row), made when create is set; null outside the grid or when it was
    // never made.
    CTileMapSection* section(int32_t column, int32_t row, bool create);
    const CTileMapSection* existingSection(int64_t column, int64_t row) const;

    // ---- Features ----
    // A new feature of the template object at map point (x, y): its uid; 0 when it is refused (a
    // template the feature cannot bind, a grid that cannot be built, or a point whose section lies
    // off the grid, reported "Feature added off the map: %d, %d" once for the column and once for
    // the row).
    uint32_t addFeature(uint32_t templateObject, int32_t x, int32_t y, int32_t depthOffset, int32_t flip);
    // Takes the first feature with the uid (sections in index order) out of the map and destroys
    // it, its sprite given back first; nothing for an unknown uid.
    void removeFeature(uint32_t uid);
    // The first feature with the uid, in section order; null when none has it. Found through an
    // index of the uids, at a cost that does not grow with the number of features.
    CTileMapFeature* findFeature(uint32_t uid) const;
    // The uids of the features of a template, in section order; at most MAX_FEATURE_LIST, the
    // first ones.
    std::vector<uint32_t> featuresOfTemplate(uint32_t templateObject) const;
    // The template of every feature, one entry per feature, in section order; at most
    // MAX_FEATURE_LIST entries, with the warning "Whoa!  Too many features!!!!  Limit is 1024" when
    // there are more.
    std::vector<uint32_t> allFeatureTemplates() const;
    static constexpr size_t MAX_FEATURE_LIST = 1024;
    // Calls visit(feature) for every feature, sections in index order.
    template <typename Visit>
    void forEachFeature(Visit visit) const
    {
        for (const auto& cell : m_sections)
            if (cell)
                for (CTileMapFeature* feature : cell->features)
                    visit(feature);
    }

    // The feature queries. n is the polygon number 1..5 (other numbers find nothing); mask 0
    // matches every feature, another mask the features whose m_type has a bit of it.
    // The first feature, searching the nine sections around (x, y) (its own, above, below, left,
    // right, then the corners clockwise from the top left) in vector order, whose polygon n holds
    // the point; null off the map (0..width, 0..height inclusive) or without a grid.
    CTileMapFeature* featureAt(int32_t n, int32_t x, int32_t y, int32_t mask) const;
    // The uids of the features in the nine sections around the rectangle's centre whose polygon
    // n has a box meeting the rectangle {left, top, right, bottom} (all edges inclusive); empty
    // unless its edges lie on the map.
    std::vector<uint32_t> featuresInRect(int32_t n, const RECT& rect, int32_t mask) const;
    // Where the segment first meets polygon n of a feature: the start point when it lies in one,
    // else the crossing nearest the start over the sections of the segment and one more on each
    // side. {-999, -999, 0, 0} when nothing is met or an end lies off the map.
    struct SegmentHit {
        int32_t x = -999;
        int32_t y = -999;
        uint32_t templateObject = 0;
        uint32_t uid = 0;
        bool operator==(const SegmentHit&) const = default;
    };
    SegmentHit featureHitBySegment(int32_t n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mask) const;

    // ---- Map polygons ----
    // A new map polygon of the x, y pairs of an INT32 array with a value: its uid; 0 when refused
    // (not a live INT32 array, or a grid that cannot be built). The polygon goes into the one
    // section that holds its box, or else into every section of its box whose border its outline
    // crosses and every section of its box lying wholly inside it (sectionsOfPolygon); parts
    // beyond the grid are not binned.
    uint32_t addPolygon(uint32_t arrayHandle, int32_t value);
    // Takes the polygon with the uid (or every polygon with the value) out of every section that
    // holds it and destroys it; nothing when none has it. Every polygon with the uid goes, should
    // the uid counter have gone round and given it twice.
    void removePolygon(uint32_t uid);
    void removePolygonsWithValue(int32_t value);
    // The first polygon of the point's own section, in vector order, whose value matches the mask
    // (0 matches all, else any common bit) and that holds the point; null off the map (edges
    // included: a point on the right or bottom edge looks in the last column or row), without a
    // grid or without that section.
    const CTileMapPolygon* polygonAt(int32_t x, int32_t y, int32_t mask) const;
    // The crossing of the segment with an outline of a matching polygon nearest to (x1, y1), over
    // the sections from the start's to the end's; NO_POLYGON_CROSSING when none, or after the
    // warning "findLinePolyIntersect: invalid map point %d, %d" for an end off the map.
    CPoint findLinePolyIntersect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mask) const;
    // A point near (x, y) outside every matching polygon: (false, x, y) when (x, y) is outside
    // already; else (true, the first of (x + d, y), (x, y + d), (x - d, y), (x, y - d) for d = 1..9
    // outside them), or (true, x, y) after the warning "Can't get out of polygon from spot %d, %d".
    struct Escape {
        bool inside = false;
        int32_t x = 0;
        int32_t y = 0;
        bool operator==(const Escape&) const = default;
    };
    Escape escapePolygon(int32_t x, int32_t y, int32_t mask) const;
    size_t polygonCount() const { return m_polygons.size(); }
    // The uid the next map polygon takes: tests set it back to make the counter give a uid twice,
    // as it does once it has gone round.
    static void setNextPolygonUid(uint32_t uid);

    // ---- Sound triggers ----
    // A new trigger at (x, y) playing the sound asset: its uid.
    uint32_t addSoundTrigger(int32_t x, int32_t y, int32_t innerRadius, int32_t fadeRadius, uint32_t soundAsset);
    // Takes the first trigger with the uid (in vector order) out, its sound stopped and freed;
    // nothing for an unknown uid.
    void removeSoundTrigger(uint32_t uid);
    // Starts, adjusts and stops the triggers' sounds for a view (x, y, width, height): a trigger
    // starts (at volume 0) when the view's centre comes within its radii, then gets the volume of
    // its distance and the pan of its place against the view at each update, and stops when the
    // centre leaves. Nothing without a sound manager.
    void updateSoundTriggers(int32_t cameraX, int32_t cameraY, int32_t width, int32_t height);
    // Stops and frees every playing trigger's sound.
    void stopAllTriggerSounds();
    const std::vector<std::unique_ptr<CTileMapSoundTrigger>>& soundTriggers() const { return m_triggers; }
    // The uid the next sound trigger takes (for tests, as setNextPolygonUid).
    static void setNextSoundTriggerUid(uint32_t uid);

    // ---- Showing the map ----
    // The tiles, then the features when the grid exists, then the sound triggers, for the view.
    void render(const TileMapView& view);
    void renderTiles(const TileMapView& view);
    // The features of the sections around the view: those that come into view borrow a pool
    // sprite (opened on their template), those in view are placed, at depth (depth offset + screen
    // y) × 100, and the sprites of those whose sections left the view go back to the pool. Those
    // that find the pool empty stay unshown until a later render finds a sprite free; a render
    // that leaves another number of them unshown than the last warns "TileMap: the view has
    // features past the 500 a map can show at once: %lld not shown\n".
    void renderFeatures(const TileMapView& view);
    // Gives back the sprites of the features in the sections of the previous visible range that
    // the new one (first column, first row, last column, last row) leaves; a first index of -1
    // keeps nothing of that axis. The new range becomes the previous one.
    void updateVisibleSections(int64_t firstColumn, int64_t firstRow, int64_t lastColumn, int64_t lastRow);
    // Sets a feature's sprite up from its template: the CAN asset, the animation, multiply blend
    // on layers 901, the mirror image, the frame of the shared frame counter, hidden layers,
    // endless play at the template's rate; then shows it.
    void openFeature(CTileMapFeature& feature);
    // The features of a template that hold sprites are opened again, or take its frame rate.
    void reopenTemplate(uint32_t templateObject);
    void updateTemplateFrameRate(uint32_t templateObject);
    // Outlines for debugging and mini-maps, into a bitmap cleared to 0, in map coordinates less the
    // camera's: flags & 1 the map polygons (pen colour 17), flags > 1 the feature polygons (pen
    // colour 14 + their position in m_polygons), over the sections around the view.
    void renderIntoImage(const TileMapView& view, int32_t bitmapId, int32_t flags);
    // The tile sprites leave the screen (the next render builds them again), the features give
    // their sprites back and the sound triggers stop. Foreground tiles take the background's
    // exclusion rectangle with them, so that the next frame shows what lies under the map; tiles
    // in the Background Matte Layer stay in its cache until something draws over them.
    void hide();
    // The colour of map point (x, y) in its tile's picture as 0xRRGGBB (an 8-bit picture's palette
    // entry); -1 off the map or for an empty cell (with a warning), 0 for a missing asset or a
    // picture that is not a still image.
    int32_t getTilePixel(int32_t x, int32_t y);

    int32_t tileColumns() const { return m_tileColumns; }
    int32_t tileRows() const { return m_tileRows; }
    // Slot (column, row) of the tile sprites, row * columns + column; null when none are built.
    CSprite* tileSprite(int32_t column, int32_t row) const;
    // How many pictures of JPEG tiles this map decoded (each at most once).
    int jpegDecodes() const { return m_jpegDecodes; }

private:
    // The section column and row of map point (x, y) by the current section sizes, unchecked
    // against the grid; false without a grid or with sizes below 1.
    bool sectionCoordinates(int64_t x, int64_t y, int64_t& column, int64_t& row) const;
    // The section of map point (x, y) for the map polygons: as sectionCoordinates, but the map's
    // right or bottom edge, where it falls one past the grid (a section size that divides the map's
    // size), belongs to the last column or row. The edge is on the map, and the polygons that reach
    // it are binned there and found there.
    bool polygonSectionOf(int64_t x, int64_t y, int64_t& column, int64_t& row) const;
    // Whether section (column, row) lies on the grid (and the grid exists).
    bool inGrid(int64_t column, int64_t row) const;
    // Whether (x, y) lies on the map, edges included; never on a map without a size.
    bool onMap(int64_t x, int64_t y) const;
    // The first feature of the section, in vector order, whose polygon n holds (x, y).
    static CTileMapFeature* featureAtInSection(
        const CTileMapSection& section, int32_t n, int32_t x, int32_t y, int32_t mask);
    // Calls visit(section) for the existing sections of the nine around (column, row), in search
    // order, until visit returns true.
    template <typename Visit>
    void searchAround(int64_t column, int64_t row, Visit visit) const;
    // Gives a feature's sprite back to the pool, its image released and the sprite hidden.
    void giveBackSprite(CTileMapFeature* feature);
    // Whether the feature is one of this map's (its place names it).
    bool holds(const CTileMapFeature* feature) const;
    // The features of the template that are this map's, those holding a sprite only when shown is
    // set, in section order; at most limit, the first ones.
    std::vector<CTileMapFeature*> featuresWithTemplate(uint32_t templateObject, bool shown, size_t limit) const;
    // The range of sections around a view: one more on each side, clamped to the grid unless the
    // map wraps that way (and then at most one grid's worth); false without a grid or with section
    // sizes below 1.
    bool sectionsAround(const TileMapView& view, SectionRange& range) const;
    // Calls visit(section) for the existing sections of the range, rows outer, a column or row off
    // the grid wrapped once when the map wraps that way; one still off is reported "secIx = %d
    // (x = %d, y = %d)" and skipped.
    void forEachSectionOf(const SectionRange& range, const std::function<void(const CTileMapSection&)>& visit) const;
    // Shows the section's features as renderFeatures does; the number of them left unshown.
    size_t renderSectionFeatures(const CTileMapSection& section, const TileMapView& view);
    // The screen position of a map point in the view, wrapped once by the map's size when it lies
    // more than the view's size off and the map wraps that way (a map without a size never does).
    void screenPosition(const TileMapView& view, int32_t x, int32_t y, int64_t& sx, int64_t& sy, bool onScreen) const;
    void drawSectionPolygons(CImage& bitmap, const CTileMapSection& section, const TileMapView& view) const;
    void drawSectionFeaturePolygons(CImage& bitmap, const CTileMapSection& section, const TileMapView& view) const;
    // Puts a polygon into the sections whose borders its outline crosses and those it covers.
    void binPolygon(CTileMapPolygon* polygon);
    // Appends a polygon to a section's vector and notes the place.
    void putPolygon(CTileMapPolygon* polygon, int64_t column, int64_t row);
    // Takes the polygons out of the sections and destroys them.
    void removePolygons(const std::vector<CTileMapPolygon*>& polygons);

    explicit CTileMap(uint32_t object, const std::array<const uint32_t*, TILE_MAP_MEMBER_COUNT>& members);
    // The object is being deleted: the members read 0 from now on.
    void forgetObject();
    friend void tileMapObjectDeleted(uint32_t object);

    void buildTileSprites(const TileMapView& view);
    void releaseTileSprites();
    // The picture of a tile asset, made the first time the asset is shown (a JPEG decoded once)
    // and kept while the map lives; null when it does not open.
    CImage* tilePicture(uint32_t assetId, CLump* lump, int kind);
    // The asset id at grid cell (x, y), both from 1; 0 outside the array.
    static uint32_t tileAt(CVeskoArray* grid, int64_t x, int64_t y);
    // The 2-D array of records or INT32 values named by element 1 of m_tileLayer; null, after a
    // fatal report, when there is none.
    CVeskoArray* tileGrid() const;

    uint32_t m_object;
    std::array<const uint32_t*, TILE_MAP_MEMBER_COUNT> m_members;
    CMatteLayer* m_tileLayer = nullptr;

    std::array<CSprite*, POOL_SIZE> m_pool {};
    int m_poolTop = 0;

    std::vector<std::unique_ptr<CTileMapSection>> m_sections;
    UidIndex<CTileMapFeature> m_featureUids; // every feature of the sections
    // Every map polygon, binned or not, by uid.
    std::unordered_multimap<uint32_t, std::unique_ptr<CTileMapPolygon>> m_polygons;
    std::vector<std::unique_ptr<CTileMapSoundTrigger>> m_triggers;
    UidIndex<CTileMapSoundTrigger> m_triggerUids;
    SectionRange m_visible { 1000, 1000, 0, 0 }; // the sections of the last feature render
    size_t m_unshownFeatures = 0;                // the features it left without a pool sprite
    int32_t m_sectionsAcross = 1;
    int32_t m_sectionsDown = 1;

    std::vector<CSprite*> m_tileSprites;
    int32_t m_tileColumns = 0;
    int32_t m_tileRows = 0;
    bool m_rebuildTiles = false; // hide released the tile sprites: the next render builds them
    // The Background Matte Layer's exclusion rectangle that the foreground tiles set, while they
    // exist: the background is not presented under them.
    std::optional<RECT> m_exclusion;

    std::unordered_map<uint32_t, CImage*> m_pictures; // tile pictures by asset id, one count held each
    std::unique_ptr<CStillImage> m_probe;             // reads tile pixels
    int m_jpegDecodes = 0;
};

// ---- The map handle table ----
// The lowest free handle 1..5, 0 when all five are taken.
int32_t findFreeMapSlot();
// The handle when it names a map, else 0.
int32_t checkMapHandle(int32_t handle);
// The map of a handle, null when it names none.
CTileMap* findMap(int32_t handle);
// Puts a map into a free slot.
void placeMap(int32_t handle, CTileMap* map);
// Empties the slot of a non-zero handle (the map is not deleted).
void releaseMapSlot(int32_t handle);
// Empties all slots (the maps are not deleted) and forgets the map objects whose deletion was
// listened for: at registration, for a new script machine.
void clearMapSlots();

// Script code deleted a TileMap object: the maps bound to it stop reading it (the destructor hook
// each map attaches to its object).
void tileMapObjectDeleted(uint32_t object);

// A 64-bit coordinate or index saturated into the 32-bit range.
inline int32_t clampToInt(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The shared frame counter of the maps: one more every engine tick.
unsigned tileMapFrameCounter();
void advanceTileMapFrameCounter();

// Puts a sprite's top-left exactly on (x, y) (a sprite rounds its float position by truncating
// v + 0.5, which would move a negative integer position one pixel right or down).
void placeSpriteExactly(CSprite* sprite, int32_t x, int32_t y);

// Destroys sprites a map made, each holding an image of its own: they leave their layers and the
// engine's sprite list in one walk of each list (not one walk a sprite: a view may need tens of
// thousands of tiles), then they and their images are deleted.
void destroyMapSprites(std::span<CSprite* const> sprites);

// True for the sprites of every live map's feature pool, which only their map may destroy.
bool isTileMapPoolSprite(const CSprite* sprite);
