#include <platform/os_memory.h>

#include <sys/mman.h>

#include <cstdlib>

namespace platform {
namespace {
constexpr std::size_t kMostMemory = std::size_t(1) << 47;
}  // namespace

void* AllocateLargeBlock(std::size_t size) {
  if (size == 0) size = 1;
  // Beyond the 47 bits of a process's address space nothing can be had (and
  // the rounding below could overflow).
  if (size > kMostMemory) return nullptr;
  const std::size_t rounded = (size + LARGE_BLOCK - 1) / LARGE_BLOCK * LARGE_BLOCK;
  void* p = std::aligned_alloc(LARGE_BLOCK, rounded);
  if (!p) return nullptr;
  // Only a request: where transparent huge pages are off the call fails
  // and the block stays in ordinary pages.
  (void)::madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

void FreeLargeBlock(void* block) {
  std::free(block);
}

}  // namespace platform
