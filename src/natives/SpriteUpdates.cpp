// The per-frame sprite update: every sprite of the sprite table advances; a sprite bound to a
// script object then starts the object's callback named after the animation and the frame just
// shown ("frame%d_%d()V"). Callbacks may create and destroy sprites: the walk goes over the ids the
// table held when it began, each looked up again.
#include <cstdio>
#include <vector>

#include "natives/EngineHooks.h"
#include "natives/IdTables.h"
#include "render/Sprite.h"
#include "vm/VmInterface.h"

void updateSprites()
{
    static std::vector<uint32_t> ids;
    spriteIds(ids);
    for (uint32_t id : ids) {
        CSprite* sprite = findSprite(id);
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
        if (sprite->ticks == 0 && vmIsObject(uint32_t(owner)))
            vmStartMethod(uint32_t(owner), callback);
    }
}

