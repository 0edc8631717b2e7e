// Sprite animation per frame.
#include "natives/EngineHooks.h"

#include "render/Sprite.h"

void updateSprites(const CLinkedList<CSprite*>& sprites)
{
    for (CSprite* sprite : sprites)
        sprite->advance();
}
