// What the engine shell calls of the native families: the id-table sizes at open and the per-frame
// hooks of the tick.
#pragma once

#include "foundation/LinkedList.h"

class CSprite;

// Rehash the sprite, bitmap and sound id tables to buckets entries (the first value is ignored).
void resizeSpriteTable(int ignored, int buckets);
void resizeBitmapTable(int ignored, int buckets);
void resizeSoundTable(int ignored, int buckets);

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
