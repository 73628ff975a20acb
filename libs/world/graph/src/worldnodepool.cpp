#include "worldnodepool.h"

#include <platform/os_memory.h>

#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define WORLD_NODE_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WORLD_NODE_POOL_OFF 1
#endif
#endif

namespace {
constexpr std::size_t kLine = 64;
// One huge page a block: a collection walking the nodes of a large scene
// then waits for few address translations.
constexpr std::size_t kBlock = platform::LARGE_BLOCK;
// Sizes up to this many lines come from the blocks; larger nodes (none of
// the system's kinds) from the heap.
constexpr std::size_t kClasses = 64;

void* FromHeap(std::size_t size) {
  return ::operator new(size, std::align_val_t(kLine));
}
void ToHeap(void* p) {
  ::operator delete(p, std::align_val_t(kLine));
}

#ifndef WORLD_NODE_POOL_OFF
struct FreeRoom {
  FreeRoom* next;
};

struct Pool {
  std::mutex lock;
  char* at = nullptr;  // the unused rest of the newest block
  std::size_t left = 0;
  FreeRoom* free[kClasses + 1] = {};
  std::vector<void*> blocks;  // kept, so the blocks stay reachable
};

// Never destroyed: nodes may outlive static destruction.
Pool& ThePool() {
  static Pool* pool = new Pool();
  return *pool;
}

std::size_t LinesOf(std::size_t size) {
  return (size + kLine - 1) / kLine;
}
#endif
}  // namespace

void* WorldNodePool::Allocate(std::size_t size) {
#ifdef WORLD_NODE_POOL_OFF
  return FromHeap(size);
#else
  const std::size_t lines = LinesOf(size);
  if (lines == 0 || lines > kClasses) return FromHeap(size);
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  if (FreeRoom* room = pool.free[lines]) {
    pool.free[lines] = room->next;
    return room;
  }
  const std::size_t bytes = lines * kLine;
  if (pool.left < bytes) {
    // The rest of the old block is left unused (less than one node).
    pool.at = static_cast<char*>(platform::AllocateLargeBlock(kBlock));
    if (!pool.at) {
      pool.left = 0;
      throw std::bad_alloc();
    }
    pool.left = kBlock;
    pool.blocks.push_back(pool.at);
  }
  void* p = pool.at;
  pool.at += bytes;
  pool.left -= bytes;
  return p;
#endif
}

void WorldNodePool::Release(void* p, std::size_t size) {
  if (!p) return;
#ifdef WORLD_NODE_POOL_OFF
  (void)size;
  ToHeap(p);
#else
  const std::size_t lines = LinesOf(size);
  if (lines == 0 || lines > kClasses) {
    ToHeap(p);
    return;
  }
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  FreeRoom* room = static_cast<FreeRoom*>(p);
  room->next = pool.free[lines];
  pool.free[lines] = room;
#endif
}
