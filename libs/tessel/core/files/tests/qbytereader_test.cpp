/*
 * Checks that QByteReader decodes integers and floats from a fixed buffer in both byte orders, and
 * how its position and error state move. The two tables build a fresh reader for each row, so no
 * row inherits another's position or failure. The other tests walk one reader through a series of
 * reads, Seek and Skip, so the order of their calls matters.
 */
#include <gtest/gtest.h>

#include <tessel/qbytereader.h>
#include <cstdint>
#include <vector>

namespace {

// Each read of the table starts at the first byte of the same five bytes.
const uint8_t kBytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A};

TEST(QByteReader, EachWidthInBothOrders) {
  struct Case {
    const char* what;
    // The lambdas capture nothing, so they convert to this plain function pointer. Signed results
    // are cast to uint32_t so that one want column serves all rows.
    uint32_t (*read)(QByteReader&);
    uint32_t want;
    size_t pos;
  } cases[] = {
      {"U8", [](QByteReader& r) -> uint32_t { return r.U8(); }, 0x12, 1},
      {"U16LE", [](QByteReader& r) -> uint32_t { return r.U16LE(); }, 0x3412, 2},
      {"U16BE", [](QByteReader& r) -> uint32_t { return r.U16BE(); }, 0x1234, 2},
      {"U32LE", [](QByteReader& r) -> uint32_t { return r.U32LE(); }, 0x78563412, 4},
      {"U32BE", [](QByteReader& r) -> uint32_t { return r.U32BE(); }, 0x12345678, 4},
      {"S16LE", [](QByteReader& r) -> uint32_t { return uint32_t(r.S16LE()); }, 0x3412, 2},
      {"S32BE", [](QByteReader& r) -> uint32_t { return uint32_t(r.S32BE()); }, 0x12345678, 4},
  };
  for (const Case& c : cases) {
    QByteReader r(kBytes, sizeof(kBytes));
    EXPECT_EQ(c.read(r), c.want) << c.what;
    EXPECT_EQ(r.Pos(), c.pos) << c.what;
    EXPECT_TRUE(r.Ok()) << c.what;
  }
  // The static forms take a bare pointer and keep no position. From kBytes + 1 the bytes are 34 56
  // 78 9A, so U32LE puts 9A on top.
  EXPECT_EQ(QByteReader::U16LE(kBytes + 1), 0x5634);
  EXPECT_EQ(QByteReader::U16BE(kBytes + 1), 0x3456);
  EXPECT_EQ(QByteReader::U32LE(kBytes + 1), 0x9A785634u);
  EXPECT_EQ(QByteReader::U32BE(kBytes + 1), 0x3456789Au);
}

TEST(QByteReader, SignedAndFloatValues) {
  const uint8_t minus2[] = {0xFE, 0xFF, 0xFF, 0xFF};
  QByteReader r(minus2, sizeof(minus2));
  EXPECT_EQ(r.S16LE(), -2);
  r.Seek(0);
  EXPECT_EQ(r.S32LE(), -2);
  r.Seek(0);
  // The same two bytes in the other order: FE FF is 0xFFFE, or -2, little-endian, but 0xFEFF, or
  // -257, big-endian.
  EXPECT_EQ(r.S16BE(), int16_t(0xFEFF));
  // 1.5f is 0x3FC00000, stored here low byte first and then high byte first. The second read
  // carries on at offset 4.
  const uint8_t oneAndAHalf[] = {0x00, 0x00, 0xC0, 0x3F, 0x3F, 0xC0, 0x00, 0x00};
  QByteReader f(oneAndAHalf, sizeof(oneAndAHalf));
  EXPECT_EQ(f.F32LE(), 1.5f);
  EXPECT_EQ(f.F32BE(), 1.5f);
}

// A read that does not fit yields 0, moves to the end and fails for good;
// reads that would fit afterwards fail too.
TEST(QByteReader, FailureSticks) {
  struct Case {
    const char* what;
    size_t size;
    bool (*step)(QByteReader&);
  } cases[] = {
      {"U32LE of 3 bytes", 3, [](QByteReader& r) { return r.U32LE() == 0; }},
      {"U16BE of 1 byte", 1, [](QByteReader& r) { return r.U16BE() == 0; }},
      {"U8 of none", 0, [](QByteReader& r) { return r.U8() == 0; }},
      {"Skip past the end", 4, [](QByteReader& r) { return !r.Skip(5); }},
      {"Seek past the end", 4, [](QByteReader& r) { return !r.Seek(5); }},
      {"Read past the end", 2,
       [](QByteReader& r) {
         // Filled with 7 so that zeros afterwards prove the failed Read cleared the buffer,
         // although two bytes were there to copy.
         uint8_t out[3] = {7, 7, 7};
         return !r.Read(out, 3) && out[0] == 0 && out[2] == 0;
       }},
  };
  for (const Case& c : cases) {
    QByteReader r(kBytes, c.size);
    EXPECT_TRUE(c.step(r)) << c.what;
    EXPECT_FALSE(r.Ok()) << c.what;
    // Zero bytes would fit at any position, so a false here can only come from the error state.
    EXPECT_FALSE(r.Has(0)) << c.what;
    EXPECT_EQ(r.U8(), 0) << c.what << ": a later read that fits fails too";
    EXPECT_FALSE(r.Ok()) << c.what;
  }
}

TEST(QByteReader, PositionsAndRoom) {
  QByteReader r(kBytes, sizeof(kBytes));
  EXPECT_EQ(r.Size(), 5u);
  EXPECT_TRUE(r.Has(5));
  EXPECT_FALSE(r.Has(6));
  EXPECT_TRUE(r.Skip(3));
  EXPECT_EQ(r.Left(), 2u);
  EXPECT_EQ(*r.Here(), 0x78);
  EXPECT_TRUE(r.Seek(5));
  EXPECT_EQ(r.Left(), 0u);
  EXPECT_TRUE(r.Ok()) << "the end itself is a place to be";
  // Seek takes an offset from the start, so it can also go back from the end.
  EXPECT_TRUE(r.Seek(1));
  EXPECT_EQ(r.U16BE(), 0x3456);
}

}  // namespace
