// What the TileMap natives share: their messages, the map lookup of a handle with its warnings,
// and the check of a feature polygon number. Every report here is a warning; the native then
// pushes its neutral results.
#pragma once

#include <cstdint>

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
// The map and camera view of a render native (camera object, map); false after the warning.
bool renderArguments(CTileMap*& map, TileMapView& view);
// A feature polygon number 1..5; false after the warning for another.
bool polygonNumberUsable(int32_t n);
// Registers the natives of features, of map polygons and of sound triggers.
void registerTileMapFeatureNatives();
void registerTileMapPolygonNatives();
void registerTileMapTriggerNatives();
