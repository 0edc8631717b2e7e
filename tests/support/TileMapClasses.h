// The script classes TileMap, TileMapCamera and TileMapFeature as assembler text, with the members
// the tile-map natives read. Header only: the tile-map benchmark loads the same classes.
#pragma once

// Members are found by name through vmMemberSlot, so these names must match what
// TileMapTitle::newMapObject writes. m_tileLayer receives the handle of a one-element array
// holding the tile grid, and the fixture never writes m_layers.
inline constexpr char TILE_MAP_CLASS_TEXT[] = ".class TileMap\n"
                                              ".member m_tileWidth INT32 0\n"
                                              ".member m_tileHeight INT32 0\n"
                                              ".member m_mapGridWidth INT32 0\n"
                                              ".member m_mapGridHeight INT32 0\n"
                                              ".member m_sectionWidth INT32 0\n"
                                              ".member m_sectionHeight INT32 0\n"
                                              ".member m_bScrollHoriz INT32 0\n"
                                              ".member m_bScrollVert INT32 0\n"
                                              ".member m_tileLayer INT32 0\n"
                                              ".member m_layers INT32 0\n"
                                              ".member m_tilesInForeground INT32 0\n";

// setCamera writes every one of these members on each call; the class is loaded only when
// setUpWorld is given true, so newCamera depends on that.
inline constexpr char TILE_MAP_CAMERA_CLASS_TEXT[] = ".class TileMapCamera\n"
                                                     ".member m_cameraX INT32 0\n"
                                                     ".member m_cameraY INT32 0\n"
                                                     ".member m_cameraWidth INT32 0\n"
                                                     ".member m_cameraHeight INT32 0\n"
                                                     ".member m_cameraScreenX INT32 0\n"
                                                     ".member m_cameraScreenY INT32 0\n"
                                                     ".member m_cameraScreenWidth INT32 0\n"
                                                     ".member m_cameraScreenHeight INT32 0\n"
                                                     ".member m_propChanged INT32 0\n";

// newTemplate writes m_polygons only when the spec has polygons, as a handle to a five-element
// array of point arrays, and writes m_hiddenLayers only when it has hidden layers; otherwise both
// stay as this text declares them.
inline constexpr char TILE_MAP_FEATURE_CLASS_TEXT[] = ".class TileMapFeature\n"
                                                      ".member m_asset INT32 0\n"
                                                      ".member m_polygons INT32 0\n"
                                                      ".member m_type INT32 0\n"
                                                      ".member m_frameRate INT32 0\n"
                                                      ".member m_anim INT32 0\n"
                                                      ".member m_hiddenLayers INT32 0\n"
                                                      ".member m_flipX INT32 0\n";
