/*
 * Checks that large blocks are aligned, usable over their whole rounded size, and refused when the
 * request is too big.
 */
#include <platform/os_memory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(OsMemory, LargeBlocksAreAlignedAndWritableToTheirEnd) {
  // Sizes 0 and 100 take one block and LARGE_BLOCK + 1 takes two.
  for (std::size_t size :
       {std::size_t(0), std::size_t(100), platform::LARGE_BLOCK, platform::LARGE_BLOCK + 1}) {
    SCOPED_TRACE(size);
    auto* p = static_cast<unsigned char*>(platform::AllocateLargeBlock(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % platform::LARGE_BLOCK, 0u);
    // Whole huge pages: the rounded size is there to write.
    const std::size_t rounded =
        size <= platform::LARGE_BLOCK ? platform::LARGE_BLOCK : 2 * platform::LARGE_BLOCK;
    std::memset(p, 0x5A, rounded);
    EXPECT_EQ(p[rounded - 1], 0x5A);
    platform::FreeLargeBlock(p);
  }
  platform::FreeLargeBlock(nullptr);
}

TEST(OsMemory, ASizeBeyondAnyMemoryIsRefused) {
  // Rounding the largest size up to whole blocks would wrap to zero; 2^48 cannot wrap and must be
  // refused for its size alone.
  EXPECT_EQ(platform::AllocateLargeBlock(~std::size_t(0)), nullptr);
  EXPECT_EQ(platform::AllocateLargeBlock(~std::size_t(0) - platform::LARGE_BLOCK), nullptr);
  EXPECT_EQ(platform::AllocateLargeBlock(std::size_t(1) << 48), nullptr);
}
