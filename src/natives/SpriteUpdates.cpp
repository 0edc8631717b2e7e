// Sprite animation per frame: no sprites exist until the Sprite natives make them.
#include "natives/EngineHooks.h"

void updateSprites() {}
