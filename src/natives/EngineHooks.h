// What the engine's tick calls of the native families once per frame.
#pragma once

#include "foundation/LinkedList.h"

class CSprite;

// Offers one queued key and the pending mouse clicks to the scripts' input callbacks.
void deliverInputEvents();
// Stores and returns the millisecond clock at the start of the frame.
unsigned stampFrameStart();
// Stores the spare milliseconds of the frame (0 when late or without a frame rate).
void setFrameSpareTime(int ms);
// Counts one frame of the tile maps.
void countTileMapFrame();
// Advances the animation of every sprite of the list.
void updateSprites(const CLinkedList<CSprite*>& sprites);
