// useLargeBlocksForSdl: SDL's malloc, calloc, realloc and free over allocateLargeBlock and the heap.
#include "foundation/SdlLargeBlocks.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/LargeBlocks.h"

namespace {

void* sdlMalloc(size_t size)
{
    return size >= kLargeBlockMinimum ? allocateLargeBlock(size) : std::malloc(size);
}

void* sdlCalloc(size_t count, size_t size)
{
    if (size && count > SIZE_MAX / size)
        return nullptr;
    return count * size >= kLargeBlockMinimum ? allocateLargeBlock(count * size) : std::calloc(count, size);
}

// A heap block stays on the heap; a mapping's block is kept when it shrinks and stays large, and
// otherwise moved.
void* sdlRealloc(void* block, size_t size)
{
    const size_t oldSize = largeBlockSize(block);
    if (oldSize == 0)
        return std::realloc(block, size);
    if (size <= oldSize && size >= kLargeBlockMinimum)
        return block;
    void* moved = sdlMalloc(size ? size : 1);
    if (!moved)
        return nullptr;
    std::memcpy(moved, block, std::min(oldSize, size));
    freeLargeBlock(block);
    return moved;
}

void sdlFree(void* block)
{
    freeLargeBlock(block);
}

} // namespace

void useLargeBlocksForSdl()
{
    SDL_SetMemoryFunctions(sdlMalloc, sdlCalloc, sdlRealloc, sdlFree);
}
