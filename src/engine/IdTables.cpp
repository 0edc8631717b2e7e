// The sprite, bitmap and sound id tables. Constructed in this order, so torn down at exit in the
// reverse one (sound, bitmap, sprite); the families have released the objects before.
#include "engine/IdTables.h"

namespace id_tables {

CIdTable<CSprite> sprites;
CIdTable<CImage> bitmaps;
CIdTable<PSound> sounds;

}

using id_tables::bitmaps;
using id_tables::sounds;
using id_tables::sprites;

void resizeSpriteTable(uint32_t buckets) { sprites.resize(buckets); }
void resizeBitmapTable(uint32_t buckets) { bitmaps.resize(buckets); }
void resizeSoundTable(uint32_t buckets) { sounds.resize(buckets); }

void addSprite(uint32_t id, CSprite* sprite) { sprites.insert(id, sprite); }
void addBitmap(uint32_t id, CImage* image) { bitmaps.insert(id, image); }
void addSound(uint32_t id, PSound* sound) { sounds.insert(id, sound); }

void removeSprite(uint32_t id) { sprites.remove(id); }
void removeBitmap(uint32_t id) { bitmaps.remove(id); }
void removeSound(uint32_t id) { sounds.remove(id); }

CIdTable<CSprite>& spriteTable() { return sprites; }
CIdTable<CImage>& bitmapTable() { return bitmaps; }
CIdTable<PSound>& soundTable() { return sounds; }

void spriteIds(std::vector<uint32_t>& ids)
{
    ids.clear();
    for (auto at = spriteTable().begin(); at != spriteTable().end(); ++at)
        ids.push_back(at.key());
}

void spriteEntries(std::vector<std::pair<uint32_t, CSprite*>>& entries)
{
    entries.clear();
    for (auto at = spriteTable().begin(); at != spriteTable().end(); ++at)
        entries.emplace_back(at.key(), *at);
}
