// The resource sounds in an ordered multimap (equal keys keep their insertion order). The map is
// never destroyed: sounds still playing when the process ends go with it, after the manager.
#include "sound/ResourceSounds.h"

#include <map>
#include <memory>

#include "assets/Lump.h"
#include "engine/Sound.h"

namespace {

using ResourceSoundMap = std::multimap<int32_t, std::unique_ptr<PSound>>;

ResourceSoundMap& resourceSounds()
{
    static auto* sounds = new ResourceSoundMap();
    return *sounds;
}

}

void addResourceSound(int32_t lumpId, PSound* sound)
{
    resourceSounds().emplace(lumpId, std::unique_ptr<PSound>(sound));
}

void forEachResourceSound(const std::function<void(PSound&)>& visit)
{
    for (auto& [lumpId, sound] : resourceSounds())
        visit(*sound);
}

void forEachResourceSoundOfLump(int32_t lumpId, const std::function<void(PSound&)>& visit)
{
    forEachResourceSound([&](PSound& sound) {
        if (soundHoldsLump(sound, lumpId))
            visit(sound);
    });
}

bool soundHoldsLump(PSound& sound, int32_t lumpId)
{
    const CLump* lump = sound.lump();
    return lump && lump->id == uint32_t(lumpId);
}

void deleteFinishedResourceSounds()
{
    ResourceSoundMap& sounds = resourceSounds();
    for (auto entry = sounds.begin(); entry != sounds.end();) {
        if (entry->second->status() == SOUND_DONE)
            entry = sounds.erase(entry);
        else
            ++entry;
    }
}
