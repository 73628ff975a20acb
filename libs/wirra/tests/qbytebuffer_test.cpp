/*
 * Checks how QByteBuffer grows, what Clear and Reserve leave alone, and that zero bytes count as
 * content.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <wirra/qbytebuffer.h>

namespace {

TEST(QByteBuffer, GrowsToTheNeedOrDoubleAndKeepsAZeroAfterTheContent) {
  QByteBuffer b;
  EXPECT_EQ(b.GetCapacity(), 0u);
  EXPECT_STREQ(b.GetData(), "");
  EXPECT_TRUE(b.Append("0123456789", 10));
  // Ten bytes and the closing zero need 11.
  EXPECT_EQ(b.GetCapacity(), 11u);
  EXPECT_EQ(b.GetLength(), 10u);
  EXPECT_STREQ(b.GetData(), "0123456789");
  EXPECT_TRUE(b.Append("abcdefghij", 10));
  // The need is now 21, but doubling 11 gives 22, and the larger one wins.
  EXPECT_EQ(b.GetCapacity(), 22u);
  EXPECT_STREQ(b.GetData(), "0123456789abcdefghij");
  EXPECT_TRUE(b.Append("x", 0));
  EXPECT_TRUE(b.Append("x", -5));
  EXPECT_EQ(b.GetLength(), 20u);
  EXPECT_TRUE(b.Reserve(5));
  EXPECT_EQ(b.GetCapacity(), 22u);
  b.Clear();
  EXPECT_EQ(b.GetLength(), 0u);
  EXPECT_EQ(b.GetCapacity(), 22u);
  EXPECT_STREQ(b.GetData(), "");
}

TEST(QByteBuffer, BinaryContentWithZeroBytesKeepsItsLength) {
  QByteBuffer b;
  const char bytes[4] = {'a', 0, 'b', 0};
  EXPECT_TRUE(b.Append(bytes, 4));
  EXPECT_EQ(b.GetLength(), 4u);
  EXPECT_EQ(std::memcmp(b.GetData(), bytes, 4), 0);
  // The closing zero lies beyond the counted length.
  EXPECT_EQ(b.GetData()[4], 0);
}

}  // namespace
