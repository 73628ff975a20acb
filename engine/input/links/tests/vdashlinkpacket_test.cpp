// The live-data packet's test pattern at injected times, read back from the
// encoded bytes at the offsets a receiving display reads, and folder texts
// that arrive without their NUL.
#include <engine/input/vdashlinkpacket.h>

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <marl/marlrandom.h>
#include <tessel/qbytereader.h>

namespace {
// Reads fields straight from the encoded bytes at fixed offsets instead of through Decode, so a
// layout mistake shared by Encode and Decode would still show.
struct Bytes {
  uint8_t b[VDashLinkPacket::BYTES];
  int32_t I(size_t off) const {
    QByteReader r(b, sizeof(b));
    r.Seek(off);
    return r.S32LE();
  }
  float F(size_t off) const {
    QByteReader r(b, sizeof(b));
    r.Seek(off);
    return r.F32LE();
  }
};
Bytes Pattern(uint32_t t) {
  VDashLinkPacket p;
  p.FillTestPattern(t);
  Bytes out;
  p.Encode(out.b);
  return out;
}
}  // namespace

TEST(VDashLinkPacket, TestPatternAtInjectedTimes) {
  marlSeedRandom(1);
  // The times sit on both sides of each change. Best time and flags switch every 512 ms and the
  // split every 1024 ms, so 1536 has the second value of all three and 2048 is back at the first.
  struct {
    uint32_t t;
    int32_t best, split, flags;
  } cases[] = {{0, 5492, 54321, 0},      {511, 5492, 54321, 0},   {512, 80230, 54321, -1},
               {1023, 80230, 54321, -1}, {1024, 5492, 120345, 0}, {1536, 80230, 120345, -1},
               {2048, 5492, 54321, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const Bytes p = Pattern(c.t);
    // The expected values are computed in double and narrowed once at the end, since the truncated
    // integer fields could differ by one under other rounding.
    const double t = c.t;
    EXPECT_EQ(std::memcmp(p.b, "DSHD", 4), 0);
    EXPECT_EQ(p.I(4), 4100);
    EXPECT_EQ(p.I(64), c.best);
    EXPECT_EQ(p.I(36), c.split);
    EXPECT_EQ(p.I(68), c.flags);
    EXPECT_EQ(p.I(60), int32_t(c.t));
    EXPECT_EQ(p.I(56), 1);
    EXPECT_FLOAT_EQ(p.F(12), float(std::sin(0.001 * t) * 2500 + 3500));
    EXPECT_FLOAT_EQ(p.F(16), float(std::sin(0.0017 * t) * 25 + 25));
    EXPECT_FLOAT_EQ(p.F(24), float(std::sin(0.0019 * t)));
    EXPECT_FLOAT_EQ(p.F(28), float(std::sin(0.0023 * t)));
    // The conversion truncates: at t = 0 this is 3.6, so 3, and over the whole sine it stays
    // within 1 to 6.
    EXPECT_EQ(p.I(32), int32_t(std::sin(0.0017 * t) * 2.6 + 3.6));
    EXPECT_EQ(p.I(8), int32_t(std::sin(0.017 * t) * 3 + 4));
    EXPECT_FLOAT_EQ(p.F(88), float(std::sin(0.012 * t) * 0.5 + 0.5));
    EXPECT_EQ(p.I(40), int32_t(std::sin(0.0012 * t) * 5.5 + 5.5));
    EXPECT_FLOAT_EQ(p.F(52), float(0.01 * t));
    // The fields at offsets 72 and 96 are random, so only their ranges are checked: -1 up to but
    // not including 1, and 0 to 4.
    EXPECT_GE(p.F(72), -1.0f);
    EXPECT_LT(p.F(72), 1.0f);
    EXPECT_GE(p.I(96), 0);
    EXPECT_LT(p.I(96), 5);
  }
  // The same seed gives the same noise.
  marlSeedRandom(7);
  const Bytes a = Pattern(100);
  marlSeedRandom(7);
  const Bytes b = Pattern(100);
  EXPECT_EQ(std::memcmp(a.b, b.b, sizeof(a.b)), 0);
  // The stopwatch form starts near 0.
  VDashLinkPacket p;
  p.FillTestPattern();
  EXPECT_LT(p.lapTime, 5000);
  EXPECT_EQ(p.laps, 1);
}

TEST(VDashLinkPacket, FolderTextsWithoutTheirNulAreCut) {
  VDashLinkPacket p;
  uint8_t b[VDashLinkPacket::BYTES];
  p.Encode(b);
  std::memset(b + 100, 'x', 64);  // both texts fill their fields
  VDashLinkPacket got;
  ASSERT_TRUE(got.Decode(b, sizeof(b)));
  // Each text field has 32 bytes. Decode keeps 31 characters and gives up the last byte for the
  // NUL, so the car text cannot run on into the track text.
  EXPECT_EQ(std::string(got.carFolder), std::string(31, 'x'));
  EXPECT_EQ(std::string(got.trackFolder), std::string(31, 'x'));
  EXPECT_TRUE(VDashLinkPacket::IsValid(b, sizeof(b)));
  // Breaks the last letter of the DSHD magic while the size stays right. The check just before
  // passed, so unterminated texts do not make a packet invalid.
  b[3] = 'X';
  EXPECT_FALSE(VDashLinkPacket::IsValid(b, sizeof(b)));
  EXPECT_FALSE(VDashLinkPacket::IsValid(nullptr, sizeof(b)));
}
