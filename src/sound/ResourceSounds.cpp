// Resource sounds: none are made until sounds can be played.
#include "sound/ResourceSounds.h"

void updateResourceSounds()
{
}
