// The id tables of sprites, bitmaps and sounds: empty until those families make objects.
#include "natives/IdTables.h"

void resizeSpriteTable(int, int) {}
void resizeBitmapTable(int, int) {}
void resizeSoundTable(int, int) {}
