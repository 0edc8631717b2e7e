// The id tables that map script ids to sprites, bitmaps and sounds, shared by the native families
// and the sound natives; the engine sizes them when it opens.
#pragma once

// Rehash the sprite, bitmap and sound id tables to buckets entries (the first value is ignored).
void resizeSpriteTable(int ignored, int buckets);
void resizeBitmapTable(int ignored, int buckets);
void resizeSoundTable(int ignored, int buckets);
