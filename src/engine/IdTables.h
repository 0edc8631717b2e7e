// The three process-wide id tables: sprite ids to CSprite, bitmap ids to CImage and sound ids to
// PSound. They start without buckets; the engine's open gives each its bucket count (128) before
// anything is added, and they are never resized afterwards. The natives that make an object add
// its id after looking it up, the natives that destroy one remove it; everything else finds and
// walks. The tables never free the objects.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/IdTable.h"

class CImage;
class CSprite;
class PSound;

// Rehash a table into buckets buckets (see CIdTable::resize).
void resizeSpriteTable(uint32_t buckets);
void resizeBitmapTable(uint32_t buckets);
void resizeSoundTable(uint32_t buckets);

// Insert an entry (nothing for id 0 or before the table's first resize); callers look the id up
// first, the table keeps duplicates.
void addSprite(uint32_t id, CSprite* sprite);
void addBitmap(uint32_t id, CImage* image);
void addSound(uint32_t id, PSound* sound);

// Remove the newest entry of the id; the object stays alive. Nothing for an unknown id.
void removeSprite(uint32_t id);
void removeBitmap(uint32_t id);
void removeSound(uint32_t id);

// The tables, defined in IdTables.cpp; reach them through the functions of this header.
namespace id_tables {
extern CIdTable<CSprite> sprites;
extern CIdTable<CImage> bitmaps;
extern CIdTable<PSound> sounds;
}

// The object of the id, null when it has none. Inline: natives find on every call.
inline CSprite* findSprite(uint32_t id) { return id_tables::sprites.find(id); }
inline CImage* findBitmap(uint32_t id) { return id_tables::bitmaps.find(id); }
inline PSound* findSound(uint32_t id) { return id_tables::sounds.find(id); }

// The sprite table's ids in walk order, into ids (emptied first): a snapshot for walks during
// which script code may create and destroy sprites, each id looked up again.
void spriteIds(std::vector<uint32_t>& ids);
// The same with the sprite each id names now.
void spriteEntries(std::vector<std::pair<uint32_t, CSprite*>>& entries);

// The tables themselves, for walks and clearing.
CIdTable<CSprite>& spriteTable();
CIdTable<CImage>& bitmapTable();
CIdTable<PSound>& soundTable();
