// The FCS motion controller in a controller engine, driving the stand-in FCS
// platform on 127.0.0.1 from a stand-in car: the cues in the platform's
// axes, the build-up after the start, the unsafe and paused rules, the
// status as axes and safety bits, and the sequences run by the engine with
// the wait images asked of the host.
#include "support/fakecontrollerhost.h"
#include "support/fakefcs.h"
#include "support/loopbackudp.h"

#include <engine/input/motionsafetytotext.h>
#include <engine/input/qmotionplatformfcs.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vmotionfcscontroller.h>
#include <gtest/gtest.h>
#include <tessel/qbytereader.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>

#include <string>

namespace {

using standin::BoundSocket;
using standin::FakeClockFCS;
using standin::FakeControllerHost;
using standin::FakeFCS;
using standin::PortOf;

// Feeds a made-up car through a real controller and engine to a fake platform on loopback sockets,
// then checks the fields that arrive there. Load() must succeed first; Car() fills the host's car
// state, and Output() turns it into a packet that Sent() and SentInt() read back from the fake.
// Status goes the other way: the fake replies and Input() takes it in. The host's time drives the
// build-up of the cues, while the platform itself runs on the fake clock.
struct FcsRig {
  FakeFCS fake;
  FakeClockFCS clock{&fake};
  FakeControllerHost host;
  VControllerEngine engine{&host};
  VMotionFCSController* controller = new VMotionFCSController();

  bool Load(const std::string& extra = "") {
    const int readPort = PortOf(BoundSocket("127.0.0.1", 0).get());
    // The fake answers to the same port that the settings below give the controller as port_read;
    // if the two differed, no status would arrive.
    fake.replyPort = readPort;
    const std::string text =
        "controllers\n{\n motionfcs\n {\n  enable=1\n  host=127.0.0.1\n  port=" + std::to_string(fake.port) +
        "\n  port_read=" + std::to_string(readPort) +
        "\n  enable_motion=1\n  enable_wheel=1\n  lock_factor=1\n  max_torque=10\n"
        "  mz_factor=1\n  time_per_update_out=0\n" +
        extra + " }\n}\n";
    QInfo info("controls.ini", QInfo::QUIET);
    info.ReadText(text.c_str(), text.size());
    controller->SetName("motionfcs");
    if (!engine.AddController(controller)) return false;
    controller->GetPlatform()->SetClock(&clock);
    return controller->LoadSettings(&info, "controllers.motionfcs");
  }
  // A car braking at 2 m/s^2 with a lateral 3 m/s^2, turning.
  void Car() {
    host.motionCarPresent = true;
    VMotionCarState& c = host.motionCar;
    c.acceleration[0] = 3;    // lateral
    c.acceleration[1] = 0.5;  // vertical
    c.acceleration[2] = -2;   // longitudinal
    // With the mass of 1000 this force makes an acceleration of 1, a round number to follow
    // through the vertical cue.
    c.bodyForce[1] = 1000;
    c.mass = 1000;
    c.speed = 20;
    c.bodyAngularAcceleration[0] = 0.1f;
    c.bodyAngularAcceleration[1] = 0.2f;
    c.bodyAngularAcceleration[2] = 0.3f;
    c.carAngularAcceleration[1] = 5;
    c.roll = 0.05f;
    c.pitch = -0.02f;
    c.gearCount = 7;
    c.engineRotationalVelocity = 314.159265f;  // 3000 rpm
    c.hasLevel = true;
    c.systemModelSwitch = 3;
  }
  // The record as the controller filled it, for values that the protocol in use may not put on the
  // wire.
  const PktHostToMotionFCS& Host() { return controller->GetPlatform()->GetHost(); }
  // The index counts 4-byte fields from the command at 0: 1 to 3 are the linear accelerations, 4
  // to 6 the angular ones.
  float Sent(int word) { return fake.LastFloat(word); }
  int SentInt(int word) { return fake.LastInt(word); }
};

TEST(VMotionFCSController, CarCuesInThePlatformsAxes) {
  FcsRig r;
  ASSERT_TRUE(r.Load(" damping_gradient=0.01\n damping_offset=0.1\n"));
  EXPECT_STREQ(r.controller->TypeName(), "motionfcs");
  r.Car();
  // Late enough for the build-up to be over, so the cues are expected at full size.
  r.host.time = 5000;
  r.controller->Output();
  // a = (k c.z - F.z/m, -k c.x + F.x/m, -k c.y + F.y/m).
  EXPECT_FLOAT_EQ(r.Sent(1), -2.0f);
  EXPECT_FLOAT_EQ(r.Sent(2), -3.0f);
  // The vertical cue takes the car's 0.5 negated and adds force over mass, 1000 / 1000, which
  // gives 0.5.
  EXPECT_FLOAT_EQ(r.Sent(3), -0.5f + 1.0f);
  // The body's angular acceleration (use_empirical_rot_acc defaults to 1).
  EXPECT_FLOAT_EQ(r.Sent(4), 0.3f);
  // The axes change places as for the linear cues: the car's (0.1, 0.2, 0.3) goes out as (0.3,
  // -0.1, -0.2).
  EXPECT_FLOAT_EQ(r.Sent(5), -0.1f);
  EXPECT_FLOAT_EQ(r.Sent(6), -0.2f);
  EXPECT_FLOAT_EQ(r.Sent(11), 20.0f);  // vel
  EXPECT_FLOAT_EQ(r.Sent(12), 0.05f);  // roll
  EXPECT_FLOAT_EQ(r.Sent(10), 3.0f);   // groundFlightSwitch from the level
  EXPECT_EQ(r.SentInt(18), 3);         // systemModelSw
  // Linear damping at speed 20: offset 0.1 plus 0.01 x 20 gives 0.3.
  EXPECT_FLOAT_EQ(r.Sent(23), 0.1f + 0.01f * 20);
  EXPECT_EQ(r.Host().maxGear, 6);
  EXPECT_NEAR(r.Host().rpm, 3000.0f, 0.01f);
  EXPECT_EQ(r.SentInt(0), 1);  // the platform's own command is left alone
  // The car's own angular acceleration without the empirical one.
  FcsRig s;
  ASSERT_TRUE(s.Load(" use_empirical_rot_acc=0\n protocol_out=2\n"));
  s.Car();
  s.host.time = 5000;
  s.controller->Output();
  // The car's own value of 5 about its vertical axis becomes the platform's third component,
  // negated.
  EXPECT_FLOAT_EQ(s.Host().angleA[2], -5.0f);
  // Car() asks for switch 3 through the level, yet both switch fields stay at the record's default
  // of 1.
  EXPECT_EQ(s.Host().systemModelSw, 1) << "protocol_out 2 keeps its switch";
  EXPECT_FLOAT_EQ(s.Host().groundFlightSwitch, 1.0f);
}

TEST(VMotionFCSController, BuildUpAfterTheStart) {
  FcsRig r;
  ASSERT_TRUE(r.Load(" buildup_time=2000\n"));
  EXPECT_EQ(r.controller->GetBuildupTime(), 2000);
  r.Car();
  r.host.time = 0;
  r.controller->Output();
  EXPECT_FLOAT_EQ(r.Sent(1), 0);
  EXPECT_FLOAT_EQ(r.Sent(2), 0);
  // At time 0 the factor is 0, but the vertical cue is the resting value of -9.807, not 0.
  EXPECT_FLOAT_EQ(r.Sent(3), -9.807f);
  EXPECT_FLOAT_EQ(r.Sent(4), 0);
  r.host.time = 1000;
  r.controller->Output();
  // 1000 of 2000 ms gives a factor of 0.5: -2 becomes -1, -3 becomes -1.5, the angular 0.3 becomes
  // 0.15 and the speed 20 becomes 10.
  EXPECT_FLOAT_EQ(r.Sent(1), -1.0f);
  EXPECT_FLOAT_EQ(r.Sent(2), -1.5f);
  EXPECT_FLOAT_EQ(r.Sent(3), 0.5f) << "vertical is not scaled below 1";
  EXPECT_FLOAT_EQ(r.Sent(4), 0.15f);
  EXPECT_FLOAT_EQ(r.Sent(11), 10.0f);
}

TEST(VMotionFCSController, UnsafePausedAndNoCar) {
  struct Case {
    const char* what;
    bool car, running;
    uint32_t carFlags;
    int command, channel;
  };
  // A car state flag takes the command to 0 and the wheel channel to 9, safe mode. A pause or a
  // missing car only zeroes the motion: the command stays 1 and the channel 1, normal.
  const Case cases[] = {
      {"car state bit 0", true, true, 1, 0, 9},
      {"car state bit 1", true, true, 2, 0, 9},
      {"paused", true, false, 0, 1, 1},
      {"no car", false, true, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FcsRig r;
    ASSERT_TRUE(r.Load(" use_wheel_safe_mode=1\n"));
    r.Car();
    // Has to follow Car(), which sets the car as present and would undo the "no car" case.
    r.host.motionCarPresent = c.car;
    r.host.running = c.running;
    r.host.motionCar.stateFlags = c.carFlags;
    // Past the build-up, so the zero cues below come from the rule under test and not from a
    // factor of 0.
    r.host.time = 5000;
    // Counted just before Output(), so packets from the load do not matter. Serve() then lets the
    // fake take in the new one before the count is compared.
    const int before = r.fake.packets;
    r.controller->Output();
    r.fake.Serve();
    EXPECT_EQ(r.fake.packets, before + 1) << "the packet goes out with zero motion";
    EXPECT_EQ(r.SentInt(0), c.command);
    EXPECT_FLOAT_EQ(r.Sent(1), 0);
    EXPECT_FLOAT_EQ(r.Sent(2), 0);
    EXPECT_FLOAT_EQ(r.Sent(3), -9.807f);
    EXPECT_FLOAT_EQ(r.Sent(11), 0);
    EXPECT_EQ(r.SentInt(19), c.channel);
  }
}

TEST(VMotionFCSController, StatusAsAxesButtonsAndSafety) {
  FcsRig r;
  ASSERT_TRUE(r.Load());
  r.fake.interlocks = 2;  // bit 1: a door
  r.fake.Reply();
  r.controller->Input();
  EXPECT_FLOAT_EQ(r.controller->GetAxis(0), 0.5f);  // lock_factor x pos
  // Interlock bit 1 of the platform turns into safety bit 7 of the engine, 0x80.
  EXPECT_EQ(r.controller->GetSafety(), 0x80);
  EXPECT_EQ(r.engine.GetSafety(), 0) << "gathered in the engine's own step";
  qstring text;
  MotionSafetyToText(r.controller->GetSafety(), text);
  EXPECT_STREQ(text.cstr(), "Door open");
  // Bits 0 and 13, in that order. The text replaces the earlier "Door open", and "Seat" reads the
  // same with language 1. The escape \xEA ends before the t only because t is no hex digit.
  MotionSafetyToText(0x2001, text, 1);
  EXPECT_STREQ(text.cstr(), "Arr\xEAt d'urgence\nSeat");
  MotionSafetyToText(0, text);
  EXPECT_STREQ(text.cstr(), "SAFE");
}

TEST(VMotionFCSController, TheEngineRunsItsSequences) {
  FcsRig r;
  ASSERT_TRUE(r.Load(" use_wheel_safe_mode=1\n"));
  EXPECT_TRUE(r.engine.Connect());  // connects, then the safe mode
  EXPECT_EQ(r.controller->GetState(), VController::STATE_CONNECTED);
  EXPECT_EQ(r.fake.connects, 1);
  ASSERT_FALSE(r.host.waitImages.empty());
  bool safety = false;
  for (int image : r.host.waitImages) safety |= image == VControllerHost::WAIT_IMAGE_SAFETY;
  EXPECT_TRUE(safety) << "the safety image while the wheel goes safe";
  // Forgets the images of the connect, so the loop after Engage() sees only those of the engage.
  r.host.waitImages.clear();
  EXPECT_TRUE(r.engine.Engage());
  EXPECT_EQ(r.controller->GetPlatform()->GetMotionState(), 7);
  EXPECT_EQ(r.controller->GetState(), VController::STATE_ENGAGED);
  for (int image : r.host.waitImages) EXPECT_EQ(image, VControllerHost::WAIT_IMAGE_LOADING);
  EXPECT_TRUE(r.engine.Disengage());
  EXPECT_EQ(r.controller->GetPlatform()->GetMotionState(), 11);
  EXPECT_TRUE(r.engine.Disconnect());
  // The fake counts the disconnect only once it has taken in the datagram.
  r.fake.Serve();
  EXPECT_EQ(r.fake.disconnects, 1);
  // The platform reported on the host's console.
  bool engaged = false;
  for (const std::string& line : r.host.lines) engaged |= line.find("MotionFCS: engaged, all OK.") == 0;
  EXPECT_TRUE(engaged);
}

TEST(VMotionFCSController, AFailedPlatformFailsTheLoad) {
  FcsRig r;
  // Set before Load(), which copies the fake's port into the settings text.
  r.fake.port = 0;
  ReportCapture reports;
  ASSERT_FALSE(r.Load());
  EXPECT_TRUE(reports.Warned("VMotionFCS:Enable(); can't open socket at port 0"));
}

}  // namespace
