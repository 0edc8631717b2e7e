// The per-frame sweep of the resource sounds.
#include "sound/ResourceSounds.h"

void updateResourceSounds()
{
    deleteFinishedResourceSounds();
}
