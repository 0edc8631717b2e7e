// Sounds that the engine plays on its own behalf and deletes when they have finished.
#pragma once

// Deletes every finished resource sound; once per tick while a display device exists.
void updateResourceSounds();
