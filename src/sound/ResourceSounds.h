// Resource sounds: fire-and-forget sounds that scripts start by lump id (Sound:playResource) and
// that the engine deletes once they have finished. The list owns them; walks go by ascending lump
// id and, within one lump id, in the order the sounds were added. They are not in the sound id
// table: scripts reach them only through the id of the lump they play.
#pragma once

#include <cstdint>
#include <functional>

class PSound;

// Takes ownership of sound (not null) under lumpId.
void addResourceSound(int32_t lumpId, PSound* sound);
// Calls visit for every resource sound in walk order.
void forEachResourceSound(const std::function<void(PSound&)>& visit);
// Calls visit, in walk order, for every resource sound whose held lump has the id: the lump the
// sound holds decides, not the id it was added under, so one that holds no lump matches none.
void forEachResourceSoundOfLump(int32_t lumpId, const std::function<void(PSound&)>& visit);
// Whether the sound holds the lump of lumpId.
bool soundHoldsLump(PSound& sound, int32_t lumpId);
// Deletes every resource sound whose status is done; the others stay.
void deleteFinishedResourceSounds();
// The tick's hook (in a file of its own, so that tests of the tick can stand in for it): deletes
// the finished resource sounds, once per tick while a display device exists.
void updateResourceSounds();
