// The chunk coder of "AR01" archives: byte-exact encodings worked out by hand,
// round trips over data that exercises every item kind, and hostile chunks.
#include <tessel/qarchivecodec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// The coding rules written plainly, one byte at a time: the fast coder must
// give exactly these bytes and results.
namespace {
namespace reference {

int HashOf(uint32_t b0, uint32_t b1, uint32_t b2) {
  uint32_t key = (((b0 << 4) ^ b1) << 4) ^ b2;
  return static_cast<int>(((key * 40543u) >> 4) & 0xFFF);
}

void Put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

Bytes Encode(const Bytes& data) {
  const int n = static_cast<int>(data.size());
  const uint8_t* in = data.data();
  Bytes out(QArchiveCodec::ENCODE_BOUND);
  std::vector<int> hash(4096, -1);
  out[0] = '@';
  int ctrlAt = 1, cur = 3, items = 0, p = 0;
  uint32_t acc = 0;
  while (p < n) {
    if (items == 16) {
      Put16(&out[static_cast<size_t>(ctrlAt)], static_cast<int>(acc));
      ctrlAt = cur;
      cur += 2;
      acc = 0;
      items = 0;
    }
    uint32_t bit = 0;
    const uint8_t c = in[p];
    int run = 1;
    if (p + 1 < n && in[p + 1] == c)
      while (p + run < n && run < 4095 && in[p + run] == c) ++run;
    if (run >= 16) {
      out[static_cast<size_t>(cur++)] = 0;
      Put16(&out[static_cast<size_t>(cur)], run - 16);
      cur += 2;
      out[static_cast<size_t>(cur++)] = c;
      p += run;
      bit = 1;
    } else {
      const int h = HashOf(c, p + 1 < n ? in[p + 1] : 0, p + 2 < n ? in[p + 2] : 0);
      const int cand = hash[static_cast<size_t>(h)];
      hash[static_cast<size_t>(h)] = p;
      int len = 0;
      if (cand >= 0 && p - cand <= 4095)
        while (len < 18 && p + len < n && in[p + len] == in[cand + len]) ++len;
      if (len >= 3) {
        Put16(&out[static_cast<size_t>(cur)], ((p - cand) << 4) + len - 3);
        cur += 2;
        p += len;
        bit = 1;
      } else {
        out[static_cast<size_t>(cur++)] = c;
        ++p;
      }
    }
    acc = (acc << 1) | bit;
    ++items;
  }
  acc <<= (16 - items);
  Put16(&out[static_cast<size_t>(ctrlAt)], static_cast<int>(acc));
  if (cur > n) {
    out.assign(data.begin(), data.end());
    out.insert(out.begin(), 0x80);
    return out;
  }
  out.resize(static_cast<size_t>(cur));
  return out;
}

int Decode(const uint8_t* in, int n, uint8_t* out, int room) {
  if (n <= 0 || room < 0) return QArchiveCodec::DECODE_MALFORMED;
  if (in[0] == 0x80) {
    if (n - 1 > room) return QArchiveCodec::DECODE_OVERFLOW;
    for (int i = 1; i < n; ++i) out[i - 1] = in[i];
    return n - 1;
  }
  int pos = 1, o = 0;
  while (pos < n) {
    if (n - pos < 2) return QArchiveCodec::DECODE_MALFORMED;
    const int ctrl = (in[pos] << 8) | in[pos + 1];
    pos += 2;
    for (int i = 0; i < 16 && pos < n; ++i) {
      if (ctrl & (0x8000 >> i)) {
        if (n - pos < 2) return QArchiveCodec::DECODE_MALFORMED;
        const int dist = in[pos] * 16 + (in[pos + 1] >> 4);
        if (dist == 0) {
          if (n - pos < 4) return QArchiveCodec::DECODE_MALFORMED;
          const int len = ((in[pos + 1] << 8) | in[pos + 2]) + 16;
          if (len > room - o) return QArchiveCodec::DECODE_OVERFLOW;
          for (int k = 0; k < len; ++k) out[o++] = in[pos + 3];
          pos += 4;
        } else {
          const int len = (in[pos + 1] & 15) + 3;
          if (dist > o) return QArchiveCodec::DECODE_MALFORMED;
          if (len > room - o) return QArchiveCodec::DECODE_OVERFLOW;
          for (int k = 0; k < len; ++k, ++o) out[o] = out[o - dist];
          pos += 2;
        }
      } else {
        if (o >= room) return QArchiveCodec::DECODE_OVERFLOW;
        out[o++] = in[pos++];
      }
    }
  }
  return o;
}

}  // namespace reference
}  // namespace

namespace {

// Decodes chunk into room both with Decode and by the plain rules, each into
// a buffer with 64 guard bytes past the room: the same result, the same
// bytes, and nothing written past the room. result gets Decode's result.
testing::AssertionResult DecodesAsThePlainRules(const Bytes& chunk, int room, int* result = nullptr) {
  Bytes got(static_cast<size_t>(room) + 64, 0xEE), want(static_cast<size_t>(room) + 64, 0xEE);
  const int n = QArchiveCodec::Decode(chunk.data(), static_cast<int>(chunk.size()), got.data(), room);
  const int m = reference::Decode(chunk.data(), static_cast<int>(chunk.size()), want.data(), room);
  if (result) *result = n;
  if (n != m)
    return testing::AssertionFailure()
           << "room " << room << ": result " << n << ", the plain rules give " << m;
  if (n > 0 && !std::equal(got.begin(), got.begin() + n, want.begin()))
    return testing::AssertionFailure() << "room " << room << ": the bytes differ from the plain rules'";
  for (size_t i = static_cast<size_t>(room); i < got.size(); ++i)
    if (got[i] != 0xEE) return testing::AssertionFailure() << "room " << room << ": byte " << i << " written";
  return testing::AssertionSuccess();
}

// Runs check once for every way Decode can walk a group on this processor,
// and leaves the quickest way set.
template <class Check>
void ForEveryDecodePath(Check check) {
  for (const auto path : {QArchiveCodec::PATH_PLAIN, QArchiveCodec::PATH_BIT_OPS}) {
    if (!QArchiveCodec::SetDecodePath(path)) continue;  // not on this processor
    SCOPED_TRACE(path == QArchiveCodec::PATH_BIT_OPS ? "with BMI1, POPCNT and MOVBE"
                                                     : "with plain instructions");
    check();
  }
  QArchiveCodec::SetDecodePath(QArchiveCodec::PATH_AUTO);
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

namespace {

// Pieces of every flavour the coder meets: text with repeats, short periods
// (distances below eight), long runs, random bytes, and mixtures, at sizes
// around the group, word and piece limits.
Bytes MixedPiece(std::mt19937& rng, int size) {
  Bytes in(static_cast<size_t>(size));
  const int period = 1 + static_cast<int>(rng() % 12);
  for (int i = 0; i < size;) {
    const int pick = static_cast<int>(rng() % 6);
    const int len = 1 + static_cast<int>(rng() % (pick == 2 ? 5000 : 60));
    for (int k = 0; k < len && i < size; ++k, ++i) {
      uint8_t& b = in[static_cast<size_t>(i)];
      switch (pick) {
        case 0:
          b = static_cast<uint8_t>(rng());
          break;
        case 1:
          b = static_cast<uint8_t>(rng() % 4);  // few symbols: many short matches
          break;
        case 2:
          b = 0x41;
          break;
        case 3:
          b = i >= period ? in[static_cast<size_t>(i - period)] : static_cast<uint8_t>(i);
          break;
        case 4:
          b = i >= 4200 ? in[static_cast<size_t>(i - 4000 - (rng() % 200))] : static_cast<uint8_t>(rng());
          break;
        default:
          b = static_cast<uint8_t>("track.name=sample car\r\n"[i % 23]);
      }
    }
  }
  return in;
}

}  // namespace

TEST(QArchiveCodec_RoundTrip, EncodingAndDecodingMatchThePlainRules) {
  std::mt19937 rng(2026);
  const int sizes[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 18, 19, 63, 64, 65, 300, 4095, 4096, 4097, 16383, 16384};
  for (int round = 0; round < 12; ++round) {
    for (int size : sizes) {
      const Bytes in = MixedPiece(rng, size);
      const Bytes enc = Encode(in);
      ASSERT_EQ(enc, reference::Encode(in)) << "size " << size << " round " << round;
      Bytes back;
      ASSERT_EQ(Decode(enc, back), size);
      ASSERT_EQ(back, in);
    }
  }
}

// Three-byte strings that share a hash slot but differ in one, two or all
// three bytes are never taken for one another, from near and from far (both
// sides of the 4,095-byte reach), between literals and real repeats: the
// plain rules' bytes.
TEST(QArchiveCodec_Encode, StringsSharingASlotAreToldApart) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 6; ++round) {
    Bytes in(QArchiveCodec::PIECE_SIZE);
    for (auto& b : in) b = static_cast<uint8_t>(rng() % (round < 3 ? 256 : 8));
    for (int planted = 0; planted < 300; ++planted) {
      const int at = static_cast<int>(rng() % 12000);
      const uint8_t* a = &in[static_cast<size_t>(at)];
      const int slot = reference::HashOf(a[0], a[1], a[2]);
      // A string of the same slot that keeps the bytes picked by `keep`.
      const int keep = static_cast<int>(rng() % 4);
      uint8_t b[3] = {a[0], a[1], a[2]};
      for (int tries = 0; tries < 100000; ++tries) {
        const uint32_t r = rng();
        const uint8_t c[3] = {keep == 0 ? a[0] : static_cast<uint8_t>(r),
                              keep == 1 ? a[1] : static_cast<uint8_t>(r >> 8),
                              keep == 2 ? a[2] : static_cast<uint8_t>(r >> 16)};
        if (reference::HashOf(c[0], c[1], c[2]) == slot && (c[0] != a[0] || c[1] != a[1] || c[2] != a[2])) {
          std::copy(c, c + 3, b);
          break;
        }
      }
      const int gaps[] = {3, 4, 7, 8, 20, 4092, 4093, 4094, 4095, 4096};
      const int to = at + gaps[rng() % 10];
      if (to + 3 > QArchiveCodec::PIECE_SIZE) continue;
      std::copy(b, b + 3, &in[static_cast<size_t>(to)]);
      if (rng() % 2 && to + 7 <= QArchiveCodec::PIECE_SIZE)  // the first string again, a true repeat
        std::copy(a, a + 3, &in[static_cast<size_t>(to + 4)]);
    }
    const Bytes enc = Encode(in);
    ASSERT_EQ(enc, reference::Encode(in)) << "round " << round;
    Bytes back;
    ASSERT_EQ(Decode(enc, back), QArchiveCodec::PIECE_SIZE);
    ASSERT_EQ(back, in);
  }
}

// Runs around the shortest and longest lengths, starting at every offset of
// a word and of a group, after a byte that may or may not be the same, and
// with 0 to 40 bytes after them: the plain rules' bytes.
TEST(QArchiveCodec_Encode, RunsAtEveryOffsetMatchThePlainRules) {
  std::mt19937 rng(31);
  const int lengths[] = {14, 15, 16, 17, 18, 31, 4094, 4095, 4096, 4097, 4111, 8191};
  for (int offset = 0; offset < 40; ++offset) {
    for (int len : lengths) {
      const int after = static_cast<int>(rng() % 41);
      Bytes in;
      for (int i = 0; i < offset; ++i) in.push_back(static_cast<uint8_t>("run.length=1\r\n"[i % 14]));
      if (offset > 0 && rng() % 2) in.back() = 'q';
      in.insert(in.end(), static_cast<size_t>(len), 'q');
      for (int i = 0; i < after; ++i) in.push_back(static_cast<uint8_t>(rng() % 3 ? rng() : 'q'));
      in.resize(std::min<size_t>(in.size(), QArchiveCodec::PIECE_SIZE));
      const Bytes enc = Encode(in);
      ASSERT_EQ(enc, reference::Encode(in)) << "offset " << offset << " length " << len;
      Bytes back;
      ASSERT_EQ(Decode(enc, back), static_cast<int>(in.size()));
      ASSERT_EQ(back, in);
    }
  }
}

// One coder over many pieces gives each the bytes a fresh coder gives it:
// nothing of an earlier piece is taken for a match.
TEST(QArchiveCodec_Encode, EarlierPiecesLeaveNoTrace) {
  std::mt19937 rng(5);
  QArchiveCodec codec;
  Bytes out(QArchiveCodec::ENCODE_BOUND);
  Bytes previous;
  for (int round = 0; round < 40; ++round) {
    // Often the previous piece again, shortened or shifted, so that stale
    // entries would find equal bytes.
    Bytes in =
        previous.empty() || rng() % 3 == 0 ? MixedPiece(rng, 1 + static_cast<int>(rng() % 16384)) : previous;
    if (!previous.empty() && in.size() > 1 && rng() % 2)
      in.erase(in.begin(), in.begin() + 1 + rng() % (in.size() - 1));
    const int n = codec.Encode(in.data(), static_cast<int>(in.size()), out.data());
    ASSERT_EQ(Bytes(out.begin(), out.begin() + n), reference::Encode(in)) << "round " << round;
    previous = in;
  }
}

// Damaged chunks (bytes changed, cut short) and every room from too small to
// ample: the same result, and the same output, as the plain rules; no byte
// past the room is touched. (Bytes between the result and the room are the
// decoder's scratch space.)
TEST(QArchiveCodec_Decode, DamagedChunksGiveThePlainRulesResult) {
  ForEveryDecodePath([] {
    std::mt19937 rng(99);
    for (int round = 0; round < 400; ++round) {
      const Bytes in = MixedPiece(rng, 1 + static_cast<int>(rng() % 3000));
      Bytes chunk = Encode(in);
      if (chunk[0] == QArchiveCodec::MARK_STORED) chunk[0] = '@';
      const int flips = static_cast<int>(rng() % 4);
      for (int f = 0; f < flips; ++f) chunk[rng() % chunk.size()] = static_cast<uint8_t>(rng());
      if (rng() % 3 == 0) chunk.resize(1 + rng() % chunk.size());
      const int room = rng() % 2 ? static_cast<int>(rng() % (in.size() + 40)) : QArchiveCodec::MAX_CHUNK;
      ASSERT_TRUE(DecodesAsThePlainRules(chunk, room)) << "round " << round;
    }
  });
}

namespace {

// Appends a copy item: len bytes (3 to 18) from dist bytes back.
void PutCopy(Bytes& chunk, int dist, int len) {
  chunk.insert(chunk.end(),
               {static_cast<uint8_t>(dist >> 4), static_cast<uint8_t>(((dist & 15) << 4) | (len - 3))});
}

// Writes a group's control word at its place, most significant byte first.
void PutControl(Bytes& chunk, size_t at, uint32_t ctrl) {
  chunk[at] = static_cast<uint8_t>(ctrl >> 8);
  chunk[at + 1] = static_cast<uint8_t>(ctrl);
}

// A chunk written item by item from a random mix: literal stretches, copies
// of every length from 1 to 40 bytes back (and from further back), and runs
// at any place in a group. Optionally one copy, deep in the chunk, reaches
// one byte before the chunk's start. outSize gets the decoded size (of the
// part before the bad copy).
Bytes RandomItems(std::mt19937& rng, int groups, bool badCopy, int& outSize) {
  Bytes chunk = {'@'};
  int o = 0;
  const int badGroup = badCopy ? groups / 2 + static_cast<int>(rng() % (groups / 2)) : -1;
  for (int g = 0; g < groups; ++g) {
    const size_t ctrlAt = chunk.size();
    chunk.insert(chunk.end(), {0, 0});
    uint32_t ctrl = 0;
    const int shape = static_cast<int>(rng() % 4);  // 0: literals only
    for (int i = 0; i < 16; ++i) {
      const int pick = shape == 0 ? 0 : static_cast<int>(rng() % 10);
      if (g == badGroup && i == 9) {
        ctrl |= 0x8000u >> i;
        const int dist = std::min(o + 1, 4095);
        PutCopy(chunk, dist, 3);
        outSize = o;
        if (dist <= o) o += 3;  // far into a chunk the farthest reach is still inside
        continue;
      }
      if (pick <= 3 || o == 0) {
        chunk.push_back(static_cast<uint8_t>(rng()));
        ++o;
      } else if (pick == 9 && shape == 3) {
        ctrl |= 0x8000u >> i;
        const int len = 16 + static_cast<int>(rng() % 300);
        chunk.insert(chunk.end(), {0, static_cast<uint8_t>((len - 16) >> 8), static_cast<uint8_t>(len - 16),
                                   static_cast<uint8_t>(rng())});
        o += len;
      } else {
        ctrl |= 0x8000u >> i;
        const int far = static_cast<int>(rng() % 3);
        int dist = far ? 1 + static_cast<int>(rng() % 40) : 1 + static_cast<int>(rng() % 4095);
        dist = std::min(dist, o);
        const int len = 3 + static_cast<int>(rng() % 16);
        PutCopy(chunk, dist, len);
        o += len;
      }
    }
    PutControl(chunk, ctrlAt, ctrl);
  }
  if (!badCopy) outSize = o;
  return chunk;
}

}  // namespace

// Long chunks decode a whole group at a time far from both ends; the items
// of every kind, a reference before the start deep in the chunk, and rooms
// that end inside a group, inside a run or just past one give the plain
// rules' result and bytes, and nothing past the room is touched.
TEST(QArchiveCodec_Decode, WholeGroupsMatchThePlainRules) {
  ForEveryDecodePath([] {
    std::mt19937 rng(4711);
    for (int round = 0; round < 300; ++round) {
      const bool bad = round % 5 == 4;
      int size = 0;
      const Bytes chunk = RandomItems(rng, 20 + static_cast<int>(rng() % 60), bad, size);
      if (chunk.size() > static_cast<size_t>(QArchiveCodec::MAX_CHUNK)) continue;
      const int rooms[] = {QArchiveCodec::MAX_CHUNK,
                           size,
                           size - 1,
                           size / 2,
                           static_cast<int>(rng() % static_cast<uint32_t>(size + 1)),
                           size - 300 + static_cast<int>(rng() % 300)};
      for (int room : rooms) {
        if (room < 0 || room > QArchiveCodec::MAX_CHUNK) continue;
        ASSERT_TRUE(DecodesAsThePlainRules(chunk, room)) << "round " << round;
      }
    }
  });
}

// Copies from 14 to 26 bytes back, of every length and in every order
// within a group, near the chunk's start and far into it: around 18 bytes
// back a copy's bytes start to reach its own output, so each side of that
// edge gives the plain rules' bytes.
TEST(QArchiveCodec_Decode, CopiesAroundTheirOwnLengthBackMatchThePlainRules) {
  ForEveryDecodePath([] {
    std::mt19937 rng(1789);
    Bytes chunk = {'@'};
    int o = 0;
    for (int g = 0; g < 2; ++g) {
      chunk.insert(chunk.end(), {0, 0});
      for (int i = 0; i < 16; ++i) chunk.push_back(static_cast<uint8_t>(rng()));
      o += 16;
    }
    while (o < 3 * 4096) {
      uint32_t ctrl = 0;
      const size_t ctrlAt = chunk.size();
      chunk.insert(chunk.end(), {0, 0});
      for (int i = 0; i < 16; ++i) {
        if (rng() % 8 == 0) {
          chunk.push_back(static_cast<uint8_t>(rng()));
          ++o;
          continue;
        }
        ctrl |= 0x8000u >> i;
        const int dist = 14 + static_cast<int>(rng() % 13);
        const int len = 3 + static_cast<int>(rng() % 16);
        PutCopy(chunk, dist, len);
        o += len;
      }
      PutControl(chunk, ctrlAt, ctrl);
    }
    ASSERT_LE(chunk.size(), static_cast<size_t>(QArchiveCodec::MAX_CHUNK));
    int n = 0;
    EXPECT_TRUE(DecodesAsThePlainRules(chunk, o, &n));
    EXPECT_EQ(n, o);
  });
}

// Groups of 16 copies of 18 bytes write the most a group can; with rooms
// that end anywhere near them, the result and bytes are the plain rules' and
// nothing past the room is touched (the literals after a group's last copy
// are moved as a word too).
TEST(QArchiveCodec_Decode, GroupsOfLongestCopiesStayInsideTheRoom) {
  ForEveryDecodePath([] {
    Bytes chunk = {'@', 0, 0};
    for (int i = 0; i < 16; ++i) chunk.push_back(static_cast<uint8_t>('a' + i));
    for (int g = 0; g < 3; ++g) {
      chunk.insert(chunk.end(), {0xFF, 0xFF});
      for (int i = 0; i < 16; ++i) chunk.insert(chunk.end(), {1, 15});  // 16 bytes back, 18 long
    }
    for (int g = 0; g < 8; ++g) {
      chunk.insert(chunk.end(), {0, 0});
      for (int i = 0; i < 16; ++i) chunk.push_back(static_cast<uint8_t>('x' + g));
    }
    for (int room = 300; room <= 1100; ++room) {
      ASSERT_TRUE(DecodesAsThePlainRules(chunk, room));
    }
  });
}

// Groups of 16 copies: all the same copy (one repeat split in pieces) or
// each its own, from just below, at and above their own length back, from
// exactly the output so far and from one byte more (before the chunk's
// start), after a few literals and after thousands. Each gives the plain
// rules' result and bytes, with rooms that end inside the copies.
TEST(QArchiveCodec_Decode, GroupsOfSixteenCopiesMatchThePlainRules) {
  ForEveryDecodePath([] {
    std::mt19937 rng(1066);
    for (const int lead : {16, 48, 96, 4096, 6000}) {
      for (const int dist : {1, 4, 15, 16, 17, 18, 19, 31, 32, 95, 96, 97, 288, 4000, 4095, -1, -2}) {
        for (const int len : {3, 4, 16, 17, 18}) {
          for (const bool same : {true, false}) {
            Bytes chunk = {'@'};
            for (int o = 0; o < lead; o += 16) {
              chunk.insert(chunk.end(), {0, 0});
              for (int i = 0; i < 16; ++i) chunk.push_back(static_cast<uint8_t>(rng()));
            }
            int o = lead;
            for (int g = 0; g < 2; ++g) {
              chunk.insert(chunk.end(), {0xFF, 0xFF});
              for (int i = 0; i < 16; ++i) {
                // -1: exactly the output so far; -2: one byte before the start.
                int d = dist == -1 ? o : dist == -2 ? o + 1 : dist;
                if (!same && i % 3 == 1) d = 18 + static_cast<int>(rng() % static_cast<uint32_t>(o - 17));
                const int l = same ? len : 3 + static_cast<int>(rng() % 16);
                PutCopy(chunk, d > 4095 ? 4095 : d, l);
                o += l;
              }
            }
            for (int g = 0; g < 4; ++g) {
              chunk.insert(chunk.end(), {0, 0});
              for (int i = 0; i < 16; ++i) chunk.push_back(static_cast<uint8_t>(rng()));
            }
            o += 64;
            for (const int room : {QArchiveCodec::MAX_CHUNK, o, o - 1, o - 70, o - 300, lead + 20}) {
              if (room < 0) continue;
              ASSERT_TRUE(DecodesAsThePlainRules(chunk, room))
                  << "lead " << lead << " dist " << dist << " len " << len << " same " << same;
            }
          }
        }
      }
    }
  });
}

// Pieces cut from stretches of the kinds archives hold, one after another:
// ini-like text, tables of floats (long repeats split in many copies), runs
// of one byte (whose keys the coder skips) and random bytes. The coder gives
// the plain rules' bytes, and they decode back.
TEST(QArchiveCodec_RoundTrip, StretchesOfEveryKindMatchThePlainRules) {
  std::mt19937 rng(77);
  for (int round = 0; round < 40; ++round) {
    Bytes in;
    while (in.size() < static_cast<size_t>(QArchiveCodec::PIECE_SIZE)) {
      switch (rng() % 4) {
        case 0:
          for (int i = 0; i < 20; ++i) {
            const std::string line = "texture" + std::to_string(rng() % 50) + "=" +
                                     std::to_string(rng() % 100000) + " " + std::to_string(rng() % 1000) +
                                     "\r\n";
            in.insert(in.end(), line.begin(), line.end());
          }
          break;
        case 1: {
          const float base = static_cast<float>(rng() % 1000);
          for (int i = 0; i < 300; ++i) {
            const float v = base + static_cast<float>(i % 24) * 0.25f;
            uint8_t raw[4];
            std::memcpy(raw, &v, 4);
            in.insert(in.end(), raw, raw + 4);
          }
          break;
        }
        case 2:
          in.insert(in.end(), 1 + rng() % 3000, static_cast<uint8_t>(rng()));
          break;
        default:
          for (int i = 0; i < 700; ++i) in.push_back(static_cast<uint8_t>(rng()));
      }
    }
    const int size = 1 + static_cast<int>(rng() % QArchiveCodec::PIECE_SIZE);
    in.resize(static_cast<size_t>(round % 2 ? QArchiveCodec::PIECE_SIZE : size));
    const Bytes enc = Encode(in);
    ASSERT_EQ(enc, reference::Encode(in)) << "round " << round;
    Bytes back;
    ASSERT_EQ(Decode(enc, back), static_cast<int>(in.size()));
    ASSERT_EQ(back, in);
  }
}
