// Fuzz target: the data a script gives a tile map, through the TileMap natives of a headless
// engine (a 64 × 48 display on SDL's dummy driver, one 8 × 8 tile picture as asset 900): the
// TileMap object's members, the list of layers and the tile grid (bounds, element type and asset
// ids), a camera's members, and then, in the order the input says, renders, tile pixels, map
// polygons and their queries, features and their lookups by uid and template, templates deleted
// outright, hiding, and members changed while the map lives. After every step each record sits
// where its map notes it, and a feature found by uid is the first a walk of the sections meets.
// Every map, object and array of an input is gone at its end.
#include "support/QuietLogger.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "../tests/support/InMemoryTitle.h"
#include "../tests/support/TileMapClasses.h"
#include "assets/Image.h"
#include "assets/LumpKind.h"
#include "engine/IdTables.h"
#include "foundation/FileStream.h"
#include "foundation/IdRanges.h"
#include "natives/SpriteNatives.h"
#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapFeature.h"
#include "natives/tilemap/TileMapNatives.h"
#include "shell/Engine.h"
#include "vm/HandleTable.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

namespace {

constexpr uint32_t kTileAsset = 900;
// The most elements a grid or polygon made here may have.
constexpr int64_t kMaxElements = 4096;
// The most tile sprites a render here may make. A view needing more, up to the engine's own limit
// (past which the render is refused at once), is not rendered: making and freeing its sprites at
// every render runs the same code as a smaller view, and views of a thousand tiles held the target
// below 100 inputs a second once its corpus had grown for ten minutes.
constexpr int64_t kMaxTileSprites = 256;

// TileMap:render, renderTiles and renderFeatures.
const int32_t kRenders[] = { 180003, 180017, 180018 };

const char* const kCameraMembers[] = { "m_cameraX", "m_cameraY", "m_cameraWidth", "m_cameraHeight",
    "m_cameraScreenX", "m_cameraScreenY", "m_cameraScreenWidth", "m_cameraScreenHeight", "m_propChanged" };

struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t byte() { return size ? (--size, *data++) : 0; }
    int32_t word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value | uint32_t(byte()) << (8 * i);
        return int32_t(value);
    }
    // A coordinate or size: small ones mostly, the edges of the range now and then.
    int32_t number()
    {
        static const int32_t kEdges[] = { 0, 1, -1, 8, 64, 100, 255, 256, 4096, 65536, INT32_MAX, INT32_MIN };
        const uint8_t choice = byte();
        if (choice < 0xC0)
            return int32_t(choice) - 0x20;
        if (choice < 0xF0)
            return kEdges[choice % (sizeof kEdges / sizeof kEdges[0])];
        return word();
    }
};

void call(int32_t syscall)
{
    lookupSyscall(syscall)();
}

// The tile picture as an IMAGE lump of the engine's cache.
void addTilePicture()
{
    CImage picture;
    picture.create(8, 8, PixelFormatRgb565, 0x8010);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            reinterpret_cast<uint16_t*>(picture.pixels + y * picture.buffer.pitch)[x] = uint16_t(x * 0x0841 + y);
    const std::string path = "/tmp/tilemapfuzz-" + std::to_string(getpid()) + ".image";
    PFileStream file;
    if (!file.open(path.c_str(), PFileStream::ModeWrite) || !picture.saveIMAGE(&file))
        __builtin_trap();
    file.close();
    std::vector<uint8_t> bytes(1 << 16);
    FILE* read = std::fopen(path.c_str(), "rb");
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), read));
    std::fclose(read);
    std::remove(path.c_str());
    cacheLump(kTileAsset, bytes, LUMP_IMAGE);
}

void makeEngine()
{
    startDisplayTitle("tilemapfuzz", 64, 48);
    registerIdRange(2, 20000000, 29999999);
    resizeSpriteTable(128);
    registerSpriteNatives();
    registerTileMapNatives();
    loadScriptClass(std::string(TILE_MAP_CLASS_TEXT) + TILE_MAP_CAMERA_CLASS_TEXT + TILE_MAP_FEATURE_CLASS_TEXT, "TileMap");
    addTilePicture();
    // The classes live as long as the run; the script machine gives them back at its end.
    std::atexit([] { vmReset(); });
}

// An array with bounds from the input, no larger than kMaxElements; 0 when refused.
uint32_t boundedArray(Input& in, uint32_t type, bool twoDimensions)
{
    const int32_t rowLo = twoDimensions ? in.number() : 0, rowHi = twoDimensions ? in.number() : 0;
    const int32_t lo = in.number(), hi = in.number();
    const int64_t rows = twoDimensions ? int64_t(rowHi) - rowLo + 1 : 1;
    const int64_t columns = int64_t(hi) - lo + 1;
    if (rows > kMaxElements || columns > kMaxElements || (rows > 0 && columns > 0 && rows * columns > kMaxElements))
        return 0;
    CVeskoArray* made = twoDimensions ? CVeskoArray::create(type, rowLo, rowHi, lo, hi) : CVeskoArray::create(type, lo, hi);
    if (!made)
        return 0;
    // The elements: the picture, no picture, or anything.
    for (int64_t row = rowLo; row <= rowHi; ++row)
        for (int64_t column = lo; column <= hi && in.size; ++column) {
            const uint8_t choice = in.byte();
            const uint32_t value = choice < 0x80 ? kTileAsset : choice < 0xF0 ? 0 : uint32_t(in.word());
            if (twoDimensions)
                made->set2(int32_t(row), int32_t(column), value);
            else
                made->set(int32_t(column), value);
        }
    return made->handle();
}

int32_t memberOf(uint32_t object, const char* name)
{
    const uint32_t* slot = vmMemberSlot(object, name);
    return slot ? int32_t(*slot) : 0;
}

// Whether the camera's view needs more tile sprites than kMaxTileSprites but no more than the
// engine makes (counted as the map counts them).
bool costlyView(uint32_t map, uint32_t camera)
{
    const int64_t tileWidth = memberOf(map, "m_tileWidth"), tileHeight = memberOf(map, "m_tileHeight");
    if (tileWidth < 1 || tileHeight < 1)
        return false;
    const int64_t sprites = CTileMap::tileSpritesAlong(memberOf(camera, "m_cameraWidth"), tileWidth)
        * CTileMap::tileSpritesAlong(memberOf(camera, "m_cameraHeight"), tileHeight);
    return sprites > kMaxTileSprites && sprites <= CTileMap::MAX_TILE_SPRITES;
}

void setMembers(uint32_t object, const char* const* names, size_t count, Input& in)
{
    for (size_t i = 0; i < count; ++i)
        if (uint32_t* slot = vmMemberSlot(object, names[i]))
            *slot = uint32_t(in.number());
}

// Pops what the natives left, freeing the arrays among it.
void dropResults()
{
    while (vmDefaultStack.depth() > 0)
        if (const CVeskoValue value = vmDefaultStack.pop();
            (value.type & VESKO_ARRAY_BIT) && isLiveArrayHandle(value.payload))
            freeArray(value.payload);
}

// One of the uids a native gave (most times), or a number from the input.
int32_t someUid(Input& in, const std::vector<int32_t>& given)
{
    const uint8_t choice = in.byte();
    return given.empty() || choice >= 0xE0 ? in.number() : given[choice % given.size()];
}

// Traps unless every record of the map sits where the map notes it and a feature found by one of
// the uids is the first with it in a walk of the sections. Grids of more than kMaxCheckedSections
// are left unchecked: a walk of a million sections at every step would hold the target to a few
// inputs a second.
constexpr int64_t kMaxCheckedSections = 4096;
void checkRecords(const CTileMap& map, const std::vector<int32_t>& featureUids)
{
    if (int64_t(map.sectionsAcross()) * map.sectionsDown() > kMaxCheckedSections)
        return;
    std::unordered_map<uint32_t, const CTileMapFeature*> firsts;
    for (int64_t row = 0; row < map.sectionsDown(); ++row)
        for (int64_t column = 0; column < map.sectionsAcross(); ++column) {
            const CTileMapSection* cell = map.hasSections() ? map.existingSection(column, row) : nullptr;
            if (!cell)
                continue;
            const size_t index = size_t(row * map.sectionsAcross() + column);
            for (size_t slot = 0; slot < cell->features.size(); ++slot) {
                if (cell->features[slot]->place != SectionSlot { index, slot })
                    __builtin_trap();
                firsts.emplace(cell->features[slot]->uid(), cell->features[slot]);
            }
            for (size_t slot = 0; slot < cell->polygons.size(); ++slot) {
                const std::vector<SectionSlot>& places = cell->polygons[slot]->places;
                if (!std::binary_search(places.begin(), places.end(), SectionSlot { index, slot }))
                    __builtin_trap();
            }
        }
    for (size_t slot = 0; slot < map.soundTriggers().size(); ++slot)
        if (map.soundTriggers()[slot]->slot != slot)
            __builtin_trap();
    for (const int32_t uid : featureUids) {
        const auto first = firsts.find(uint32_t(uid));
        if (map.findFeature(uint32_t(uid)) != (first == firsts.end() ? nullptr : first->second))
            __builtin_trap();
    }
}

// A new feature template object: no picture, the type bits 1, and no polygons or a square of side
// 8 as polygon 1.
uint32_t newTemplate(bool withSquare)
{
    const uint32_t object = vmNewObject(vmFindClass("TileMapFeature"), nullptr);
    *vmMemberSlot(object, "m_type") = 1;
    if (withSquare) {
        const int32_t square[] = { 0, 0, 8, 0, 8, 8, 0, 8 };
        const uint32_t points = vmNewArray(VESKO_INT32, 1, 8).handle;
        for (int32_t i = 0; i < 8; ++i)
            vmArraySet(points, i + 1, uint32_t(square[i]));
        const uint32_t list = vmNewArray(VESKO_INT32, 1, 5).handle;
        vmArraySet(list, 1, points);
        *vmMemberSlot(object, "m_polygons") = list;
    }
    return object;
}

// Frees a template object and its polygon arrays.
void deleteTemplate(uint32_t object)
{
    const uint32_t list = *vmMemberSlot(object, "m_polygons");
    vmDeleteObject(object, 1);
    if (list != 0) {
        if (isLiveArrayHandle(vmArrayGet(list, 1)))
            freeArray(vmArrayGet(list, 1));
        freeArray(list);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    static const bool made = (makeEngine(), true);
    (void)made;
    Input in { data, size };
    const int32_t arraysBefore = vmArrayTable.liveCount();
    const int32_t objectsBefore = vmObjectTable.liveCount();

    static const uint32_t kGridTypes[] = { VESKO_INT32, VESKO_INT32, VESKO_BYTE, VESKO_FLOAT, VESKO_STRING };
    const uint32_t grid = boundedArray(in, kGridTypes[in.byte() % (sizeof kGridTypes / sizeof kGridTypes[0])], true);
    const uint32_t layers = boundedArray(in, VESKO_INT32, false);
    if (CVeskoArray* list = layers ? vmArrayPtr(layers) : nullptr; list && list->elementCount() > 0 && (in.byte() & 1))
        list->set(list->lo(), grid);
    const uint32_t map = vmNewObject(vmFindClass("TileMap"), nullptr);
    const uint32_t camera = vmNewObject(vmFindClass("TileMapCamera"), nullptr);
    setMembers(map, TILE_MAP_MEMBER_NAMES, TILE_MAP_MEMBER_COUNT, in);
    if (uint32_t* tileLayer = vmMemberSlot(map, "m_tileLayer"); tileLayer && (in.byte() & 1))
        *tileLayer = layers;
    setMembers(camera, kCameraMembers, sizeof kCameraMembers / sizeof kCameraMembers[0], in);

    vmPushValue(VESKO_OBJECT, map);
    call(180001);
    const int32_t handle = vmPopInt();
    std::vector<uint32_t> polygons;
    std::vector<int32_t> polygonUids, featureUids;
    uint32_t templates[2] = { newTemplate(false), newTemplate(true) };
    for (int step = 0; step < 32 && in.size; ++step) {
        // Operation bytes below 250 choose the first ten operations as they always did, so that the
        // inputs kept from before the features still do what they did.
        const uint8_t operation = in.byte();
        switch (operation < 250 ? operation % 10 : 10 + (operation - 250)) {
        case 0:
        case 1: {
            const int32_t render = kRenders[in.byte() % 3];
            if (render != 180018 && costlyView(map, camera))
                break; // TileMap:renderFeatures makes no tile sprites
            vmPushValue(VESKO_OBJECT, camera);
            vmPushInt(handle);
            call(render);
            break;
        }
        case 2:
            vmPushValue(VESKO_OBJECT, camera);
            vmPushInt(handle);
            vmPushInt(in.number());
            vmPushInt(in.number());
            call(180013);
            break;
        case 3:
            vmPushInt(handle);
            vmPushInt(in.number());
            vmPushInt(in.number());
            call(180022);
            vmPopInt();
            break;
        case 4: {
            const uint32_t points = boundedArray(in, VESKO_INT32, false);
            polygons.push_back(points);
            vmPushInt(handle);
            vmPushValue(VESKO_INT32 | VESKO_ARRAY_BIT, points);
            vmPushInt(in.number());
            call(180006);
            polygonUids.push_back(vmPopInt());
            break;
        }
        case 5:
            vmPushInt(handle);
            for (int i = 0; i < 3; ++i)
                vmPushInt(in.number());
            call(180007);
            vmPopInt();
            vmPushInt(handle);
            for (int i = 0; i < 3; ++i)
                vmPushInt(in.number());
            call(180024);
            for (int i = 0; i < 3; ++i)
                vmPopInt();
            break;
        case 6:
            vmPushInt(handle);
            for (int i = 0; i < 5; ++i)
                vmPushInt(in.number());
            call(180008);
            vmPopInt();
            vmPopInt();
            break;
        case 7:
            vmPushInt(handle);
            vmPushInt(in.number());
            call(in.byte() & 1 ? 180009 : 180010);
            break;
        case 13:
            vmPushInt(handle);
            vmPushInt(someUid(in, polygonUids));
            call(180009);
            break;
        case 8: {
            const bool ofMap = in.byte() & 1;
            const uint8_t which = in.byte();
            const char* name = ofMap ? TILE_MAP_MEMBER_NAMES[which % TILE_MAP_MEMBER_COUNT]
                                     : kCameraMembers[which % (sizeof kCameraMembers / sizeof kCameraMembers[0])];
            if (uint32_t* slot = vmMemberSlot(ofMap ? map : camera, name))
                *slot = uint32_t(in.number());
            break;
        }
        case 9:
            vmPushInt(handle);
            call(180023);
            getEngine()->renderLayers();
            break;
        case 10:
            vmPushInt(handle);
            vmPushValue(VESKO_OBJECT, templates[in.byte() & 1]);
            for (int i = 0; i < 4; ++i)
                vmPushInt(in.number());
            call(180004);
            featureUids.push_back(vmPopInt());
            break;
        case 11:
            vmPushInt(handle);
            vmPushInt(someUid(in, featureUids));
            call(180005);
            break;
        case 12: {
            // TileMap:featureTemplate, featureSpriteId and featureScreenPosition.
            const int32_t uid = someUid(in, featureUids);
            for (const int32_t lookup : { 180026, 180021, 180020 }) {
                vmPushInt(handle);
                vmPushInt(uid);
                call(lookup);
            }
            dropResults();
            break;
        }
        case 14: {
            // TileMap:featuresOfTemplate (the template as an INT32), reopenTemplate and
            // updateTemplateFrameRate.
            const uint32_t object = templates[in.byte() & 1];
            vmPushInt(handle);
            vmPushInt(in.byte() & 1 ? int32_t(object) : 0);
            call(180027);
            dropResults();
            for (const int32_t native : { 180016, 180029 }) {
                vmPushInt(handle);
                vmPushValue(VESKO_OBJECT, object);
                call(native);
            }
            break;
        }
        case 15: {
            // A template deleted outright while features use it: they read 0 from its members.
            uint32_t& doomed = templates[in.byte() & 1];
            deleteTemplate(doomed);
            doomed = newTemplate(in.byte() & 1);
            break;
        }
        }
        if (const CTileMap* live = findMap(handle))
            checkRecords(*live, featureUids);
    }
    vmPushInt(handle);
    call(180002);
    getEngine()->renderLayers();

    vmDeleteObject(camera, 0);
    vmDeleteObject(map, 0);
    for (const uint32_t object : templates)
        deleteTemplate(object);
    for (uint32_t array : polygons)
        if (array && isLiveArrayHandle(array))
            freeArray(array);
    for (uint32_t array : { layers, grid })
        if (array && isLiveArrayHandle(array))
            freeArray(array);
    if (vmArrayTable.liveCount() != arraysBefore || vmObjectTable.liveCount() != objectsBefore)
        __builtin_trap(); // the map kept an array or object of the input alive
    return 0;
}
