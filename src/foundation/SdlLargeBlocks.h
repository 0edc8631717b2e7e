// SDL's own allocations through the large-block allocator (foundation/LargeBlocks.h), so that the
// window's surface, which SDL allocates and clears when the window is made, lies on huge pages too.
#pragma once

// Installs the functions (idempotent). Called before SDL allocates anything: blocks SDL took from
// the heap before stay valid, since the small blocks still come from malloc.
void useLargeBlocksForSdl();
