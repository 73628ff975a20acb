/*
 * Checks that QByteWriter encodes integers, floats and fills in both byte orders, into a fixed
 * buffer or at the end of a growing vector, and that QByteReader decodes the result. Table rows
 * run on fresh writers, so a failure in one cannot reach the next. The writer carries a position
 * and an error state through its calls: the tests write first, then look at Pos, Ok and the bytes.
 * The last test moves the position back to patch bytes already written.
 */
#include <gtest/gtest.h>

#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(QByteWriter, EachWidthInBothOrders) {
  struct Case {
    const char* what;
    bool (*write)(QByteWriter&);
    Bytes want;
  } cases[] = {
      {"U8", [](QByteWriter& w) { return w.U8(0x12); }, {0x12}},
      {"U16LE", [](QByteWriter& w) { return w.U16LE(0x1234); }, {0x34, 0x12}},
      {"U16BE", [](QByteWriter& w) { return w.U16BE(0x1234); }, {0x12, 0x34}},
      {"U32LE", [](QByteWriter& w) { return w.U32LE(0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
      {"U32BE", [](QByteWriter& w) { return w.U32BE(0x12345678); }, {0x12, 0x34, 0x56, 0x78}},
      {"S16LE", [](QByteWriter& w) { return w.S16LE(-2); }, {0xFE, 0xFF}},
      {"S16BE", [](QByteWriter& w) { return w.S16BE(-2); }, {0xFF, 0xFE}},
      {"S32LE", [](QByteWriter& w) { return w.S32LE(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"S32BE", [](QByteWriter& w) { return w.S32BE(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"F32LE", [](QByteWriter& w) { return w.F32LE(1.5f); }, {0x00, 0x00, 0xC0, 0x3F}},
      {"F32BE", [](QByteWriter& w) { return w.F32BE(1.5f); }, {0x3F, 0xC0, 0x00, 0x00}},
      {"Fill", [](QByteWriter& w) { return w.Fill(0xAB, 3); }, {0xAB, 0xAB, 0xAB}},
  };
  for (const Case& c : cases) {
    // Eight bytes hold the widest row, which writes four. The comparison stops at w.Pos(), so the
    // unused zeros do not count.
    uint8_t fixed[8] = {};
    QByteWriter w(fixed, sizeof(fixed));
    EXPECT_TRUE(c.write(w)) << c.what;
    EXPECT_EQ(Bytes(fixed, fixed + w.Pos()), c.want) << c.what;
    Bytes grown = {0xEE};  // a vector is written at its end
    QByteWriter g(&grown);
    EXPECT_TRUE(c.write(g)) << c.what;
    // The byte that was there before the writer is left out here and checked on its own below,
    // which shows that writing appended to it.
    EXPECT_EQ(Bytes(grown.begin() + 1, grown.end()), c.want) << c.what;
    EXPECT_EQ(grown[0], 0xEE) << c.what;
  }
  uint8_t at[4] = {};
  // The static forms write at a bare pointer and keep no position, so the caller adds the offset
  // of the second value itself.
  QByteWriter::U16LE(at, 0x1234);
  QByteWriter::U16BE(at + 2, 0x1234);
  // The extra parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(Bytes(at, at + 4), (Bytes{0x34, 0x12, 0x12, 0x34}));
  QByteWriter::U32LE(at, 0x01020304);
  EXPECT_EQ(Bytes(at, at + 4), (Bytes{4, 3, 2, 1}));
  QByteWriter::U32BE(at, 0x01020304);
  EXPECT_EQ(Bytes(at, at + 4), (Bytes{1, 2, 3, 4}));
}

// What the writer writes, the reader reads back, in both orders.
TEST(QByteWriter, ReaderReadsBackWhatItWrote) {
  Bytes b;
  QByteWriter w(&b);
  w.U16LE(0xBEEF);
  w.U32BE(0xDEADBEEF);
  w.S32LE(-123456);
  w.F32BE(-0.25f);
  ASSERT_TRUE(w.Ok());
  // Made only after the last write, because a growing vector may move its storage and leave
  // b.data() pointing at the old place.
  QByteReader r(b.data(), b.size());
  EXPECT_EQ(r.U16LE(), 0xBEEF);
  EXPECT_EQ(r.U32BE(), 0xDEADBEEFu);
  EXPECT_EQ(r.S32LE(), -123456);
  EXPECT_EQ(r.F32BE(), -0.25f);
  EXPECT_TRUE(r.Ok());
  // The fields take 2 + 4 + 4 + 4 = 14 bytes. Nothing left over means both sides agree on the
  // widths.
  EXPECT_EQ(r.Left(), 0u);
}

// A write that does not fit writes nothing and fails for good: later writes
// that would fit are refused too, so one check at the end finds it.
TEST(QByteWriter, FailureSticksAndWritesNothing) {
  struct Case {
    const char* what;
    size_t room;
    bool (*step)(QByteWriter&);
    size_t pos;  // where the writer stands after the failed step
  } cases[] = {
      {"U32LE into 3 bytes", 3, [](QByteWriter& w) { return w.U32LE(0x01020304); }, 0},
      {"U16BE into 1 byte", 1, [](QByteWriter& w) { return w.U16BE(0x0102); }, 0},
      {"U8 into none", 0, [](QByteWriter& w) { return w.U8(1); }, 0},
      {"Fill past the end", 4, [](QByteWriter& w) { return w.Fill(1, 5); }, 0},
      {"Seek past the end", 4, [](QByteWriter& w) { return w.Seek(5); }, 0},
      {"second U16LE of 3 bytes", 3,
       [](QByteWriter& w) {
         // This one fits and moves the position to 2. The next needs bytes 2 and 3 of a room of 3,
         // so it fails and the position stays at 2.
         w.U16LE(0x0102);
         return w.U16LE(0x0304);
       },
       2},
  };
  for (const Case& c : cases) {
    uint8_t fixed[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The writer is told of c.room bytes while the array holds four, so in the rows with less room
    // a stray byte shows up as a changed 0xEE.
    QByteWriter w(fixed, c.room);
    EXPECT_FALSE(c.step(w)) << c.what;
    EXPECT_FALSE(w.Ok()) << c.what;
    EXPECT_EQ(w.Pos(), c.pos) << c.what;
    // Starts at c.pos to pass over what the step wrote before it failed, and also catches a value
    // written in part.
    for (size_t i = c.pos; i < sizeof(fixed); i++) EXPECT_EQ(fixed[i], 0xEE) << c.what << " byte " << i;
    EXPECT_FALSE(w.U8(1)) << c.what << ": a later write that fits fails too";
    EXPECT_FALSE(w.Fits(0)) << c.what;
  }
}

// A slot written early is filled in later (a length or an offset).
TEST(QByteWriter, SeekBackFillsASlot) {
  Bytes b;
  QByteWriter w(&b);
  w.U32LE(0);  // slot
  w.Write("abc", 3);
  // Four slot bytes and three letters make 7. It is kept because filling the slot leaves the
  // position at 4, not at the end.
  const size_t end = w.Pos();
  ASSERT_TRUE(w.Seek(0));
  w.U32LE(uint32_t(end));
  // Without this the '!' would land on the 'a' at offset 4.
  ASSERT_TRUE(w.Seek(end));
  w.U8('!');
  EXPECT_TRUE(w.Ok());
  EXPECT_EQ(b, (Bytes{7, 0, 0, 0, 'a', 'b', 'c', '!'}));
  EXPECT_EQ(w.Size(), 8u);
  EXPECT_FALSE(w.Seek(9)) << "past what the vector holds";
}

}  // namespace
