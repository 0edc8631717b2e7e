// What the TileMap natives share: their messages, the map handle argument looked up with its
// warnings, the map and camera view of the render natives, and the check of a feature polygon
// number. Every report here is a warning; the native then pushes its neutral results.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/NativeDeclarations.h"
#include "vm/VmInterface.h"

class CTileMap;
struct TileMapView;

inline constexpr char NO_MAP[] = "Can't find map object";
inline constexpr char NEED_MAP[] = "Need to pass in a TileMapID";
inline constexpr char NEED_MAP_OBJECT[] = "Need to pass in a TileMapID object";
inline constexpr char NEED_MAP_AND_CAMERA[] = "Need to pass in a TileMap and Camera object";
inline constexpr char NEED_MAP_AND_TEMPLATE[] = "Need to pass in a TileMapID and a TileMapFeatureTemplate object";

// The map of a handle; null after the warning `missing` for a zero handle, or "Can't find map
// object" for one that names no map.
CTileMap* mapOr(int32_t handle, const char* missing);
// The map of a native whose second argument (a uid, an object, a value) may not be 0 either; null
// after the warning needBoth when either is 0, or "Can't find map object".
CTileMap* mapWith(int32_t handle, uint32_t other, const char* needBoth);

// A map handle argument looked up (mapOr) after the pops, Missing being the warning for the
// handle 0. A handle without a map fails the native (its neutral results); with Required false
// the handler is called anyway, with a null map.
template <NativeLiteral Missing, bool Required = true>
struct FoundMap {
    static constexpr std::string_view nativeType = "TILEMAP";
    // Read through this copy, never through the template parameter object (see Found::report).
    static constexpr NativeLiteral missing = Missing;
    int32_t handle;
    CTileMap* map = nullptr;

    static FoundMap pop() { return FoundMap { vmPopInt(), nullptr }; }
    bool resolve(const char*)
    {
        map = mapOr(handle, missing.c_str());
        return map != nullptr || !Required;
    }
    CTileMap* operator->() const { return map; }
};

// The map of a render native and the view its camera object holds; null after the warning for a
// zero camera or handle ("Need to pass in a TileMap and Camera object"), a handle without a map or
// a camera that is no TileMapCamera.
CTileMap* mapInView(TypedObject camera, int32_t handle, TileMapView& view);
// A feature polygon number 1..5; false after the warning for another.
bool polygonNumberUsable(int32_t n);
// Registers the natives of features, of map polygons and of sound triggers.
void registerTileMapFeatureNatives();
void registerTileMapPolygonNatives();
void registerTileMapTriggerNatives();
