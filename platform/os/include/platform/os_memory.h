// Large blocks of memory for pools that are walked as a whole (the scene
// graph's nodes): aligned to the huge-page size and, where the system lends
// huge pages on request, backed by them, so that reading a pool of many
// megabytes costs one address translation per 2 MB instead of one per page.
#pragma once

#include <cstddef>

namespace platform {

// The size and alignment of a huge page, the unit of the blocks.
constexpr std::size_t LARGE_BLOCK = std::size_t(2) << 20;

// size bytes (rounded up to whole LARGE_BLOCKs), aligned to LARGE_BLOCK,
// not cleared; null when the memory cannot be had. Huge pages are asked
// for, not required: without them the block is ordinary memory.
void* AllocateLargeBlock(std::size_t size);
// Gives back a block of AllocateLargeBlock (null is ignored).
void FreeLargeBlock(void* block);

}  // namespace platform
