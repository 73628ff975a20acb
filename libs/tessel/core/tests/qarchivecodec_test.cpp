// The chunk coder of "AR01" archives: byte-exact encodings worked out by hand,
// round trips over data that exercises every item kind, and hostile chunks.
#include <tessel/qarchivecodec.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(const Bytes& in) {
  QArchiveCodec codec;
  Bytes out(QArchiveCodec::ENCODE_BOUND);
  int n = codec.Encode(in.data(), static_cast<int>(in.size()), out.data());
  out.resize(static_cast<size_t>(n));
  return out;
}

int Decode(const Bytes& chunk, Bytes& out, int room = QArchiveCodec::MAX_CHUNK) {
  out.assign(static_cast<size_t>(room), 0);
  int n = QArchiveCodec::Decode(chunk.data(), static_cast<int>(chunk.size()), out.data(), room);
  if (n >= 0) out.resize(static_cast<size_t>(n));
  return n;
}

Bytes FromText(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

}  // namespace

// "abcabcabcd" and 20 'z': three literals, a back-reference of distance 3 and
// length 6, a literal and a run of 20, worked out from the coding rules.
TEST(QArchiveCodec_Encode, MixedItemsMatchHandWorkedBytes) {
  Bytes in = FromText("abcabcabcd" + std::string(20, 'z'));
  Bytes expect = {'@', 0x14, 0x00, 'a', 'b', 'c', 0x00, 0x33, 'd', 0x00, 0x00, 0x04, 'z'};
  EXPECT_EQ(Encode(in), expect);
  Bytes back;
  ASSERT_EQ(Decode(expect, back), 30);
  EXPECT_EQ(back, in);
}

// 16,384 equal bytes: four runs of 4,095, one literal and a back-reference of
// distance 1 and length 3; 22 bytes in all.
TEST(QArchiveCodec_Encode, FullPieceOfEqualBytesIsTwentyTwoBytes) {
  Bytes in(16384, 0x5A);
  Bytes expect = {'@',  0xF4, 0x00, 0x00, 0x0F, 0xEF, 0x5A, 0x00, 0x0F, 0xEF, 0x5A,
                  0x00, 0x0F, 0xEF, 0x5A, 0x00, 0x0F, 0xEF, 0x5A, 0x5A, 0x00, 0x10};
  EXPECT_EQ(Encode(in), expect);
  Bytes back;
  ASSERT_EQ(Decode(expect, back), 16384);
  EXPECT_EQ(back, in);
}

// "abc" 97 times: three literals, a back-reference of distance 3 and then
// fifteen of distance 18, all of length 18. Nineteen items take two groups;
// the second control word stands right after the sixteenth item and holds
// its three bits at the top.
TEST(QArchiveCodec_Encode, SecondGroupFollowsTheSixteenthItem) {
  std::string text;
  for (int i = 0; i < 97; ++i) text += "abc";
  const Bytes in = FromText(text);
  Bytes expect = {'@', 0x1F, 0xFF, 'a', 'b', 'c', 0x00, 0x3F};
  for (int i = 0; i < 12; ++i) expect.insert(expect.end(), {0x01, 0x2F});
  expect.insert(expect.end(), {0xE0, 0x00});
  for (int i = 0; i < 3; ++i) expect.insert(expect.end(), {0x01, 0x2F});
  EXPECT_EQ(Encode(in), expect);
  Bytes back;
  ASSERT_EQ(Decode(expect, back), 291);
  EXPECT_EQ(back, in);
}

// Seventeen distinct bytes need a second control word after sixteen literals;
// the encoding is larger than the input, so the stored form wins.
TEST(QArchiveCodec_Encode, SeventeenLiteralsFallBackToStored) {
  Bytes in = FromText("ABCDEFGHIJKLMNOPQ");
  Bytes enc = Encode(in);
  ASSERT_EQ(enc.size(), 18u);
  EXPECT_EQ(enc[0], 0x80);
  EXPECT_EQ(Bytes(enc.begin() + 1, enc.end()), in);
}

// Runs of up to 15 equal bytes are not runs: a literal, then matches.
TEST(QArchiveCodec_Encode, ShortRunsBecomeLiteralAndMatch) {
  // 'q' then 15 'r' then 16 's' then 'Q' : literal q, literal r, match d1 l14,
  // run 16 of s, literal Q.
  Bytes in = FromText("q" + std::string(15, 'r') + std::string(16, 's') + "Q");
  Bytes expect = {'@', 0x30, 0x00, 'q', 'r', 0x00, 0x1B, 0x00, 0x00, 0x00, 's', 'Q'};
  EXPECT_EQ(Encode(in), expect);
  Bytes back;
  ASSERT_EQ(Decode(expect, back), static_cast<int>(in.size()));
  EXPECT_EQ(back, in);
}

TEST(QArchiveCodec_Encode, RandomDataIsStored) {
  std::mt19937 rng(7);
  Bytes in(16384);
  for (auto& b : in) b = static_cast<uint8_t>(rng());
  Bytes enc = Encode(in);
  ASSERT_EQ(enc.size(), in.size() + 1);
  EXPECT_EQ(enc[0], QArchiveCodec::MARK_STORED);
}

TEST(QArchiveCodec_Encode, RefusesEmptyAndOversizedPieces) {
  QArchiveCodec codec;
  Bytes in(QArchiveCodec::PIECE_SIZE + 1, 1), out(QArchiveCodec::ENCODE_BOUND + 1);
  EXPECT_EQ(codec.Encode(in.data(), 0, out.data()), 0);
  EXPECT_EQ(codec.Encode(in.data(), QArchiveCodec::PIECE_SIZE + 1, out.data()), 0);
}

// Hand-made chunks that reach every decoder branch, including a distance
// above 255 (the 12-bit distance split across both bytes) and a full-length
// back-reference of distance 1.
TEST(QArchiveCodec_Decode, HandMadeChunks) {
  // 300 literals would need many groups; use a run of 300 then a copy back
  // 300 of length 18: distance 300 = 0x12C -> b0 0x12, b1 0xC0 | 15.
  Bytes chunk = {'@', 0xC0, 0x00, 0x00, 0x01, 0x1C, 'k', 0x12, 0xCF};
  Bytes back;
  ASSERT_EQ(Decode(chunk, back), 318);
  EXPECT_EQ(back, Bytes(318, 'k'));

  // Literal 'x', then distance 1 length 18 repeats it 18 times.
  Bytes rep = {'@', 0x40, 0x00, 'x', 0x00, 0x1F};
  ASSERT_EQ(Decode(rep, back), 19);
  EXPECT_EQ(back, Bytes(19, 'x'));

  // Stored chunk and an encoded chunk without items.
  ASSERT_EQ(Decode(Bytes{0x80, 1, 2, 3}, back), 3);
  EXPECT_EQ(back, (Bytes{1, 2, 3}));
  EXPECT_EQ(Decode(Bytes{'@'}, back), 0);
  // Any first byte other than 0x80 means encoded.
  ASSERT_EQ(Decode(Bytes{0x00, 0x00, 0x00, 'h', 'i'}, back), 2);
  EXPECT_EQ(back, FromText("hi"));
}

// No chunk may make the decoder read or write outside its buffers.
TEST(QArchiveCodec_Decode, HostileChunksAreRefused) {
  struct Case {
    const char* what;
    Bytes chunk;
    int room;
    int expect;
  };
  const Case cases[] = {
      {"reference before the chunk start",
       {'@', 0x80, 0x00, 0x00, 0x10},
       100,
       QArchiveCodec::DECODE_MALFORMED},
      {"reference one past the output",
       {'@', 0x40, 0x00, 'a', 0x00, 0x20},
       100,
       QArchiveCodec::DECODE_MALFORMED},
      {"maximal distance with no output",
       {'@', 0x80, 0x00, 0xFF, 0xF0},
       100,
       QArchiveCodec::DECODE_MALFORMED},
      {"copy item cut short", {'@', 0x80, 0x00, 0x00}, 100, QArchiveCodec::DECODE_MALFORMED},
      {"run item cut short", {'@', 0x80, 0x00, 0x00, 0x01, 0x00}, 100, QArchiveCodec::DECODE_MALFORMED},
      {"half a control word",
       {'@', 0x00, 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g',
        'h', 'i',  'j',  'k', 'l', 'm', 'n', 'o', 'p', 0x00},
       100,
       QArchiveCodec::DECODE_MALFORMED},
      {"run beyond the room", {'@', 0x80, 0x00, 0x00, 0x0F, 0xFF, 'z'}, 4000, QArchiveCodec::DECODE_OVERFLOW},
      {"longest run beyond the chunk limit",
       {'@',  0xFF, 0xFF, 0x00, 0x0F, 0xFF, 'z', 0x00, 0x0F, 0xFF, 'z', 0x00,
        0x0F, 0xFF, 'z',  0x00, 0x0F, 0xFF, 'z', 0x00, 0x0F, 0xFF, 'z'},
       QArchiveCodec::MAX_CHUNK,
       QArchiveCodec::DECODE_OVERFLOW},
      {"copy beyond the room", {'@', 0x40, 0x00, 'a', 0x00, 0x1F}, 10, QArchiveCodec::DECODE_OVERFLOW},
      {"literal beyond the room", {'@', 0x00, 0x00, 'a', 'b'}, 1, QArchiveCodec::DECODE_OVERFLOW},
      {"stored beyond the room", {0x80, 1, 2, 3}, 2, QArchiveCodec::DECODE_OVERFLOW},
      {"empty chunk", {}, 100, QArchiveCodec::DECODE_MALFORMED},
  };
  for (const Case& c : cases) {
    // Guard bytes around the output catch any write past the room.
    Bytes out(static_cast<size_t>(c.room) + 64, 0xEE);
    int n = QArchiveCodec::Decode(c.chunk.data(), static_cast<int>(c.chunk.size()), out.data(), c.room);
    EXPECT_EQ(n, c.expect) << c.what;
    for (size_t i = static_cast<size_t>(c.room); i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.what;
  }
}

// Round trips over inputs that mix every item kind, at sizes around the group
// and piece limits.
TEST(QArchiveCodec_RoundTrip, MixedDataOfManySizes) {
  std::mt19937 rng(12345);
  const int sizes[] = {1, 2, 3, 15, 16, 17, 18, 19, 100, 4095, 4096, 4097, 8000, 16383, 16384};
  for (int size : sizes) {
    for (int kind = 0; kind < 4; ++kind) {
      Bytes in(static_cast<size_t>(size));
      for (int i = 0; i < size;) {
        int pick = static_cast<int>(rng() % 4);
        int len = 1 + static_cast<int>(rng() % (kind == 3 ? 5000 : 40));
        for (int k = 0; k < len && i < size; ++k, ++i) {
          if (pick == 0 || kind == 1)
            in[static_cast<size_t>(i)] = static_cast<uint8_t>(rng());
          else if (pick == 1)
            in[static_cast<size_t>(i)] = 'r';
          else if (pick == 2 && i >= 50)
            in[static_cast<size_t>(i)] = in[static_cast<size_t>(i - 50)];
          else
            in[static_cast<size_t>(i)] = static_cast<uint8_t>("the quick brown fox "[i % 20]);
        }
      }
      Bytes enc = Encode(in);
      ASSERT_GT(enc.size(), 0u);
      ASSERT_LE(enc.size(), in.size() + 1);
      Bytes back;
      ASSERT_EQ(Decode(enc, back), size) << "size " << size << " kind " << kind;
      ASSERT_EQ(back, in) << "size " << size << " kind " << kind;
    }
  }
}
