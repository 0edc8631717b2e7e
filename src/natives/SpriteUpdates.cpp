// The per-frame sprite update: every sprite of the sprite table advances; a sprite bound to a
// script object then starts the object's callback named after the animation and the frame just
// shown ("frame%d_%d()V"). Callbacks may create and destroy sprites: the walk goes over the ids the
// table held when it began, and once a callback has been started each is looked up again (until
// then no script has run, so the sprites taken with the ids are still the table's). The ids are
// taken anew only when the table has changed since the last frame.
#include <cstdio>
#include <vector>

#include "engine/IdTables.h"
#include "natives/EngineHooks.h"
#include "render/Sprite.h"
#include "vm/VmInterface.h"

void updateSprites()
{
    static std::vector<std::pair<uint32_t, CSprite*>> entries;
    static uint64_t entriesTaken = 0; // the table's change count when they were taken
    if (spriteTable().changes() != entriesTaken) {
        spriteEntries(entries);
        entriesTaken = spriteTable().changes();
    }
    bool scriptsStarted = false;
    for (const auto& [id, taken] : entries) {
        CSprite* sprite = scriptsStarted ? findSprite(id) : taken;
        if (!sprite)
            continue;
        const int32_t owner = sprite->scriptObject;
        if (owner == 0) {
            sprite->advance();
            continue;
        }
        char callback[48];
        std::snprintf(callback, sizeof callback, "frame%d_%d()V", int(sprite->animation), sprite->frame);
        sprite->advance();
        if (sprite->ticks == 0 && vmIsObject(uint32_t(owner))) {
            vmStartMethod(uint32_t(owner), callback);
            scriptsStarted = true;
        }
    }
}

