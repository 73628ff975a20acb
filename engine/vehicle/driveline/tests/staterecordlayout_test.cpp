// The state records that replays store, checked against fixed bytes: each
// part reads a hand-made record into the values it names and writes the
// same bytes back. A round trip through one writer and reader alone would
// not see a field out of order or a byte order swapped.
#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vdrivelinecomp.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vsuspension.h>

#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>

#include "support/standincar.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian IEEE singles and 32-bit integers used below.
const Bytes kOne = {0x00, 0x00, 0x80, 0x3F};       // 1.0
const Bytes kMinusTwo = {0x00, 0x00, 0x00, 0xC0};  // -2.0
const Bytes kHalf = {0x00, 0x00, 0x00, 0x3F};      // 0.5
const Bytes kFour = {0x00, 0x00, 0x80, 0x40};      // 4.0
const Bytes kMinusOne = {0x00, 0x00, 0x80, 0xBF};  // -1.0

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Layout {
  const char* part;
  Bytes record;
  // Reads the record into a fresh part, checks the values and writes the
  // part's record into out.
  std::function<void(const Bytes& in, Bytes* out)> check;
};

// The base record of every rotating part: velocity 1, acceleration -2.
void CheckBase(const VDriveLineComp& c) {
  EXPECT_EQ(c.GetRotationalVelocity(), 1.0f);
  EXPECT_EQ(c.GetRotationalAcceleration(), -2.0f);
}

TEST(StateRecordLayout, EveryPartReadsAndWritesItsFixedBytes) {
  const Bytes base = Cat({kOne, kMinusTwo});
  const Layout layouts[] = {
      {"driveline: pre, post, total inertia, locked byte, applied clutch torque",
       Cat({kHalf, kOne, kFour, {0x01}, kMinusTwo}),
       [](const Bytes& in, Bytes* out) {
         VDriveLine d(nullptr);
         d.ClearLocked();
         QByteReader r(in.data(), in.size());
         ASSERT_TRUE(d.LoadState(&r));
         EXPECT_EQ(d.GetPreClutchInertia(), 0.5f);
         EXPECT_EQ(d.GetPostClutchInertia(), 1.0f);
         EXPECT_EQ(d.GetTotalInertia(), 4.0f);
         EXPECT_TRUE(d.IsLocked());
         EXPECT_EQ(d.GetAppliedClutchTorque(), -2.0f);
         QByteWriter w(out);
         ASSERT_TRUE(d.SaveState(&w));
       }},
      {"engine: the base record", base,
       [](const Bytes& in, Bytes* out) {
         VEngine e(nullptr);
         QByteReader r(in.data(), in.size());
         ASSERT_TRUE(e.LoadState(&r));
         CheckBase(e);
         QByteWriter w(out);
         ASSERT_TRUE(e.SaveState(&w));
       }},
      {"gearbox: base, gear index, shift start, target gear",
       Cat({base, {0x03, 0x00, 0x00, 0x00}, {0x04, 0x03, 0x02, 0x01}, {0x04, 0x00, 0x00, 0x00}}),
       [](const Bytes& in, Bytes* out) {
         VGearBox g(nullptr);
         QByteReader r(in.data(), in.size());
         ASSERT_TRUE(g.LoadState(&r));
         CheckBase(g);
         EXPECT_EQ(g.GetGear(), 3);
         EXPECT_EQ(g.GetShiftStart(), 0x01020304);
         EXPECT_EQ(g.GetTargetGear(), 4);
         QByteWriter w(out);
         ASSERT_TRUE(g.SaveState(&w));
       }},
      {"differential: base, mean wheel speed, locked bits", Cat({base, kHalf, {0x02, 0x00, 0x00, 0x00}}),
       [](const Bytes& in, Bytes* out) {
         VDifferential d(nullptr);
         QByteReader r(in.data(), in.size());
         ASSERT_TRUE(d.LoadState(&r));
         CheckBase(d);
         EXPECT_EQ(d.GetMeanWheelSpeed(), 0.5f);
         EXPECT_EQ(d.GetLockedBits(), 2);
         QByteWriter w(out);
         ASSERT_TRUE(d.SaveState(&w));
       }},
      {"suspension: length, velocity, body, wheel, spring and damper force vectors",
       Cat({kHalf,                     // length
            kOne, kMinusTwo, kHalf,    // velocity
            kMinusOne, kFour, kOne,    // body force
            kOne, kHalf, kOne,         // wheel force
            kMinusTwo, kFour, kFour,   // spring force
            kHalf, kMinusOne, kOne}),  // damper force
       [](const Bytes& in, Bytes* out) {
         VSuspension s(nullptr);
         QByteReader r(in.data(), in.size());
         ASSERT_TRUE(s.LoadState(&r));
         EXPECT_EQ(s.GetLength(), 0.5f);
         EXPECT_EQ(s.GetCompressionSpeed(), -2.0f);
         EXPECT_EQ(s.GetBodyForce().x, -1.0f);
         EXPECT_EQ(s.GetBodyForce().y, 4.0f);
         EXPECT_EQ(s.GetWheelForce().y, 0.5f);
         EXPECT_EQ(s.GetSpringForce(), 4.0f);
         EXPECT_EQ(s.GetDamperForce(), -1.0f);
         QByteWriter w(out);
         ASSERT_TRUE(s.SaveState(&w));
       }},
      {"wheel: no record",
       {},
       [](const Bytes& in, Bytes* out) {
         standin::Wheel wheel;
         QByteReader r(in.data(), in.size());
         ASSERT_TRUE(wheel.LoadState(&r));
         QByteWriter w(out);
         ASSERT_TRUE(wheel.SaveState(&w));
       }},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.part);
    Bytes written;
    l.check(l.record, &written);
    EXPECT_EQ(written, l.record);
  }
}

}  // namespace
