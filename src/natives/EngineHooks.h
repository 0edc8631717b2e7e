// What the engine's tick calls of the native families once per frame.
#pragma once

// Offers one queued key and the pending mouse clicks to the scripts' input callbacks.
void deliverInputEvents();
// Stores and returns the millisecond clock at the start of the frame.
unsigned stampFrameStart();
// Stores the spare milliseconds of the frame (0 when late or without a frame rate).
void setFrameSpareTime(int ms);
// Counts one frame of the tile maps.
void countTileMapFrame();
// Advances every sprite of the sprite table and starts the frame callbacks of those bound to a
// script object.
void updateSprites();
