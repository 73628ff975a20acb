// Counting the allocations of a test program, to show that a step or a
// sample allocates nothing: TESTKIT_COUNT_ALLOCATIONS(), written once at
// namespace scope in one source of the program, replaces the program's
// global operator new and delete with ones that count every allocation (any
// thread); testkit::Allocations() reads the count.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace testkit {

inline std::atomic<long>& AllocationCounter() {
  static std::atomic<long> count{0};
  return count;
}

// Allocations since the program started.
inline long Allocations() {
  return AllocationCounter().load();
}

inline void* CountedAllocate(std::size_t n) {
  AllocationCounter().fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

inline void* CountedAllocate(std::size_t n, const std::nothrow_t&) noexcept {
  AllocationCounter().fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}

}  // namespace testkit

#define TESTKIT_COUNT_ALLOCATIONS()                                       \
  void* operator new(std::size_t n) {                                     \
    return testkit::CountedAllocate(n);                                   \
  }                                                                       \
  void* operator new[](std::size_t n) {                                   \
    return testkit::CountedAllocate(n);                                   \
  }                                                                       \
  void* operator new(std::size_t n, const std::nothrow_t& t) noexcept {   \
    return testkit::CountedAllocate(n, t);                                \
  }                                                                       \
  void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { \
    return testkit::CountedAllocate(n, t);                                \
  }                                                                       \
  void operator delete(void* p) noexcept {                                \
    std::free(p);                                                         \
  }                                                                       \
  void operator delete[](void* p) noexcept {                              \
    std::free(p);                                                         \
  }                                                                       \
  void operator delete(void* p, std::size_t) noexcept {                   \
    std::free(p);                                                         \
  }                                                                       \
  void operator delete[](void* p, std::size_t) noexcept {                 \
    std::free(p);                                                         \
  }
