// Stand-ins for the TileMap natives of features, map polygons, sound triggers and outline renders,
// registered under their numbers and names until their own implementation replaces this file:
// each pops its arguments, reports "<name> is not available yet" (fatal) and pushes the results the
// native gives for a handle that names no map, so a script that calls one gets a clear report and
// a balanced stack.
#pragma once

void registerTileMapStandIns();
