// The TileMap natives (family 18: numbers 180001 to 180029). Scripts make a map from a TileMap
// object and name it by the handle 1 to 5 that TileMap:create hands out; the render natives take a
// TileMapCamera object that says which part of the map is shown and where. Argument and handle
// problems are warnings; every native pushes its results on every path (its neutral results when
// it fails).
#pragma once

#include "vm/NativeFamilies.h"
#include "vm/debug/DebugPageWriter.h"

// The family's entry for the engine's table: { "TileMap", registerTileMapNatives, nullptr }.
extern const NativeFamily tileMapNativeFamily;

// Registers the 29 natives, empties the map handle table and registers the "tilemap" debugger
// page when a debugger exists.
void registerTileMapNatives();

// The "tilemap" page: -1 writes the view link while a map exists, -2 nothing, anything else the
// table of maps.
void tileMapPage(CDebugPageWriter* writer, int* args);
