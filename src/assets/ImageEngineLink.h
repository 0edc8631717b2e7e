// What images need of the engine: its fixed heap for image memory, the display's pixel format
// and whether the lump cache has taken over a lump an image made. The engine registers its lump
// controller and its display-format query when it opens; until then (tools, tests, start-up)
// images use the general heap, see an unknown display format and find nothing cached.
#pragma once

#include "pixels/PixelFormat.h"

class CFixedHeap;
class CLump;
class CLumpController;

using DisplayFormatQuery = int (*)();
// Null for either clears it.
void setImageEngineServices(CLumpController* lumps, DisplayFormatQuery displayFormat);

CFixedHeap* imageFixedHeap();
PixelFormat imageDisplayFormat();
// True when the engine's lump cache holds this very record.
bool isCachedLump(const CLump* lump);
