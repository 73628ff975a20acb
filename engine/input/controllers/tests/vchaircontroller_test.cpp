// The chair output's datagram layouts byte for byte, the live-data record,
// the movement marker and the settings.
#include "support/fakecontrollerhost.h"
#include "support/wirewords.h"

#include <engine/input/vchaircarstate.h>
#include <engine/input/vchaircontroller.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vdashlinkpacket.h>
#include <gtest/gtest.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using standin::WireWords;

// Neighbouring values such as the three acceleration axes differ, so a swapped order shows up in
// the byte comparisons.
VChairCarState SampleCar() {
  VChairCarState c;
  c.timeMs = 12345;
  c.acceleration[0] = 1.5f;
  c.acceleration[1] = -9.75f;
  c.acceleration[2] = 3.25f;
  for (int i = 0; i < 9; i++) c.rotation[i] = 0.1f * i;
  c.position[0] = 100.5f;
  c.position[1] = 2.25f;
  c.position[2] = -40000.0f;  // past the 32,768 m that layout 3 can carry
  c.velocity[0] = 4;
  c.velocity[1] = 5;
  c.velocity[2] = 6;
  c.speed = 8.75f;
  c.aligningTorque = -12.5f;
  // One less than the four wheel entries filled below, so layout 2 must send 0 for the fourth
  // wheel and spring.
  c.wheelCount = 3;
  for (int i = 0; i < 4; i++) {
    c.wheelRotationalVelocity[i] = 10.0f + i;
    c.springTravel[i] = 0.01f * (i + 1);
  }
  c.engineRotationalVelocity = 314.159265f;
  c.engineTorque = 250;
  c.gear = 3;
  c.steeringAngle = 0.2f;
  c.lapDistance = 1234.5f;
  c.pitch = 1.25f;
  c.roll = -2.5f;
  c.gravity = 9.81f;
  c.racePosition = 2;
  c.splitTime = 45000;
  c.laps = 3;
  c.lapTime = 61000;
  c.bestLap = 59000;
  c.paceNoteImage = 6;
  c.trackLength = 5100;
  c.headlights = true;
  c.speedLimiter = false;
  c.throttle = 0.8f;
  c.brakes = 0.1f;
  c.clutch = 0.3f;
  c.handbrake = 0.4f;
  c.trackPreview = 7;
  c.carFolder = "sample";
  c.trackFolder = "ring";
  return c;
}

TEST(VChairController, LayoutsZeroToThreeByteForByte) {
  VChairController chair;
  const VChairCarState c = SampleCar();
  WireWords l0(false);
  // The time, a 1, three accelerations, a 2 and nine rotation values are 15 words of 4 bytes, 60
  // in all.
  l0.I(12345).I(1).F(1.5f).F(-9.75f).F(3.25f).I(2);
  for (float v : c.rotation) l0.F(v);
  EXPECT_EQ(chair.BuildDatagram(0, c, 0, 0, false, false, false), l0.bytes);
  EXPECT_EQ(l0.bytes.size(), 60u);
  EXPECT_EQ(chair.BuildDatagram(1, c, 0, 0, false, false, false),
            WireWords(false).I(12345).I(3).F(-12.5f).bytes);
  WireWords l2(false);
  l2.I(12345).F(100.5f).F(2.25f).F(-40000.0f).F(8.75f).F(10).F(11).F(12).F(0);  // 3 wheels
  // Engine speed goes from radians per second to revolutions per minute: 314.159265 /
  // 6.28318530718 * 60 = 3000. The accelerations follow in the order z, x, y.
  l2.F(314.159265f / 6.28318530718f * 60.0f).I(3).F(0.2f).F(3.25f).F(1.5f).F(-9.75f).F(250).F(1234.5f);
  l2.F(0.01f).F(0.02f).F(0.03f).F(0).F(0.6f).F(0.7f);
  EXPECT_EQ(chair.BuildDatagram(2, c, 0.6f, 0.7f, false, false, false), l2.bytes);
  EXPECT_EQ(l2.bytes.size(), 92u);
  WireWords l3(false);
  // Accelerations and velocities go out as x, z, y, and so do the positions below.
  l3.I(12345).Zeros(4).F(1.25f).F(-2.5f).F(1.5f).F(3.25f).F(-9.75f).F(4).F(6).F(5);
  // x = 100.5 m; z beyond the 32-bit range is held at its end; y = 2.25 m.
  l3.I(int32_t(100.5 * 65536)).I(INT32_MIN).I(int32_t(2.25 * 65536)).I(0);
  EXPECT_EQ(chair.BuildDatagram(3, c, 0, 0, false, false, false), l3.bytes);
  EXPECT_EQ(l3.bytes.size(), 68u);
}

TEST(VChairController, LiveDataDatagram) {
  VChairController chair;
  VChairCarState c = SampleCar();
  std::vector<uint8_t> d = chair.BuildDatagram(4, c, 0, 0, true, false, true);
  ASSERT_EQ(d.size(), size_t(VDashLinkPacket::BYTES));
  WireWords want(false);
  want.Raw({'D', 'S', 'H', 'D'}).I(4100).I(3).F(314.159265f / 6.28318530718f * 60.0f).F(8.75f);
  // The x and z accelerations are divided by the car's gravity, giving multiples of g. Pace note
  // image 6 is sent as 7, which leaves 0 for no note, as the -1 case below shows.
  want.Raw({0, 0, 1, 0}).F(1.5f / 9.81f).F(3.25f / 9.81f).I(2).I(45000).I(7).I(0).I(0).F(5100).I(3);
  // The set light bits come from the headlights and from the first and third bool arguments; the
  // second argument and the limiter are off.
  want.I(61000).I(59000).I(0x1 | 0x4 | 0x8).F(0).F(0.8f).F(0.1f).F(0.3f).F(0.4f).I(0).I(7);
  // Two 32-byte name fields, car then track, padded with zeros.
  std::vector<uint8_t> names(64, 0);
  std::memcpy(names.data(), "sample", 6);
  std::memcpy(names.data() + 32, "ring", 4);
  want.Raw(names);
  EXPECT_EQ(d, want.bytes);
  // Neutral, reverse, first; no pace note; a 40-character folder.
  for (int gear : {0, 1, 2}) {
    c.gear = gear;
    c.paceNoteImage = -1;
    c.carFolder = std::string(40, 'c');
    c.speedLimiter = true;
    d = chair.BuildDatagram(4, c, 0, 0, false, true, false);
    VDashLinkPacket p;
    ASSERT_TRUE(p.Decode(d.data(), d.size()));
    EXPECT_EQ(p.gear, gear);
    EXPECT_EQ(p.paceNote, 0);
    EXPECT_EQ(p.lights, VDashLinkPacket::RIGHT | VDashLinkPacket::HEADLIGHTS | VDashLinkPacket::LIMITER);
    EXPECT_EQ(std::string(p.carFolder), std::string(31, 'c'));
    // The names start at byte 100, so this is the last of the car folder's 32 bytes: 31 characters
    // are kept and the terminator holds its place.
    EXPECT_EQ(d[100 + 31], 0);
  }
  // An initialised record: magic, version, everything else 0.
  VDashLinkPacket empty;
  uint8_t bytes[VDashLinkPacket::BYTES];
  empty.Encode(bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), WireWords(false).Raw({'D', 'S', 'H', 'D'}).I(4100).bytes);
  for (int i = 8; i < VDashLinkPacket::BYTES; i++) EXPECT_EQ(bytes[i], 0) << i;
  // One byte short of a full record of 164.
  EXPECT_FALSE(empty.Decode(bytes, 163));
  // Byte 4 belongs to the version word, so Decode must refuse the record even at full length.
  bytes[4] = 5;
  EXPECT_FALSE(empty.Decode(bytes, VDashLinkPacket::BYTES));
}

// Layout 5 sends one marker word once the car is about a metre from the remembered place, and an
// empty datagram otherwise.
TEST(VChairController, MarkerAfterEachMetre) {
  VChairController chair;
  VChairCarState c;
  // The first call only remembers; standing still sends nothing.
  EXPECT_TRUE(chair.BuildDatagram(5, c, 0, 0, false, false, false).empty());
  EXPECT_TRUE(chair.BuildDatagram(5, c, 0, 0, false, false, false).empty());
  c.position[0] = 0.6f;
  c.position[2] = 0.7f;  // 0.92 m
  EXPECT_TRUE(chair.BuildDatagram(5, c, 0, 0, false, false, false).empty());
  // This is only 0.2 m from the last call's position, but the distance counts from the remembered
  // place, which a short move leaves where it was.
  c.position[2] = 0.9f;  // 1.08 m
  EXPECT_EQ(chair.BuildDatagram(5, c, 0, 0, false, false, false),
            WireWords(false).I(int32_t(0xFEEDBEAF)).bytes);
  // Sending the marker moved the remembered place here, so the same position is now no distance
  // away.
  EXPECT_TRUE(chair.BuildDatagram(5, c, 0, 0, false, false, false).empty());
  // Another chair has its own remembered place.
  VChairController other;
  EXPECT_TRUE(other.BuildDatagram(5, c, 0, 0, false, false, false).empty());
}

TEST(VChairController, SettingsOutOfRangeAndDefaults) {
  standin::FakeControllerHost host;
  // Builds a new engine for each set of keys and returns the chair's output type and host, or -1
  // when the engine has no chair. The host is copied into a string before the engine goes out of
  // scope.
  auto load = [&](const std::string& keys) {
    VControllerEngine e(&host);
    const std::string text = "controllers\n{\n chair\n {\n" + keys + " }\n}\n";
    QInfo info("chair.ini", QInfo::QUIET);
    info.ReadText(text.c_str(), text.size());
    e.LoadControllers(&info, "controllers");
    auto* c = static_cast<VChairController*>(e.FindController("chair"));
    return c ? std::make_pair(c->GetOutputType(), std::string(c->GetDestinationHost()))
             : std::make_pair(-1, std::string());
  };
  ReportCapture reports;
  // A bad output type falls back to 0 and the chair stays; a bad port, below, drops the chair
  // altogether.
  EXPECT_EQ(load("  output_type=7\n  port=40000\n"), std::make_pair(0, std::string("")));
  EXPECT_TRUE(reports.Warned("VChairCtrl: output_type (7) out of range 0..5"));
  EXPECT_EQ(load("  output_type=4\n  port=40000\n  host=127.0.0.9\n"),
            std::make_pair(4, std::string("127.0.0.9")));
  EXPECT_EQ(load("  port=70000\n").first, -1);
  EXPECT_TRUE(reports.Warned("VChairCtrl: port (70000) out of range 1..65535"));
  EXPECT_EQ(load("  enable=0\n  port=40000\n").first, -1);
}

}  // namespace
