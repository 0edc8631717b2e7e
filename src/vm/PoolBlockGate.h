// The gate every block pool asks before it hands out a block (FixedAllocator.h).
#pragma once

#include <cstddef>

// Asked with the pool's block size: false refuses the block, which the pool then reports and
// answers as a block it could not have. Null (the default) gives every block; a harness that
// bounds what one input may take installs one to charge the blocks it reuses, not only the chunks
// it makes.
using PoolBlockGate = bool (*)(std::size_t blockSize);
void setPoolBlockGate(PoolBlockGate gate);
