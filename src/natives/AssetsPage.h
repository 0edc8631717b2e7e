// The "assets" debugger page: the lump cache and the fixed heap.
#pragma once

class CDebugPageWriter;

// args[0] -1: the page's view links; -2: nothing; 3: the fixed heap's blocks (4: after purging
// it); 1: the cache after purging it; 2: the lump args[1] alone; anything else: the cache.
void assetsPage(CDebugPageWriter* writer, int* args);
