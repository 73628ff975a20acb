// The E2M platform link against a stand-in platform on 127.0.0.1 that
// answers by the command tables; the sequences wait on a clock that runs
// the stand-in while they "sleep", so no test waits for real.
#include "support/fakee2m.h"
#include "support/loopbackudp.h"
#include "support/wirewords.h"

#include <engine/input/qe2mwire.h>
#include <engine/input/qmotionclock.h>
#include <engine/input/qmotionplatforme2m.h>
#include <gtest/gtest.h>
#include <tessel/qbytereader.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>
#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using standin::BoundSocket;
using standin::FakeClockE2M;
using standin::FakeE2M;
using standin::PortOf;
using standin::WireWords;

// The stand-in platform: takes host packets at 127.0.0.1:port and answers
// each with a status to the host's read port.
struct Rig {
  FakeE2M fake;
  FakeClockE2M clock{&fake};
  QMotionPlatformE2M platform;
  int readPort = 0;
  bool Load(const std::string& extra = "") {
    // A free port for the replies.
    readPort = PortOf(BoundSocket("127.0.0.1", 0).get());
    fake.replyPort = readPort;
    const std::string text = "motion\n{\n enable=1\n host=127.0.0.1\n port=" + std::to_string(fake.port) +
                             "\n port_read=" + std::to_string(readPort) +
                             "\n enable_motion=1\n enable_wheel=1\n lock_factor=1\n" + extra + "}\n";
    QInfo info("motion.ini", QInfo::QUIET);
    info.ReadText(text.c_str(), text.size());
    platform.SetClock(&clock);
    return platform.Load(&info, "motion");
  }
};

TEST(QMotionPlatformE2MNet, ConnectAcknowledgedSilentAndForced) {
  {
    Rig r;
    ASSERT_TRUE(r.Load());
    EXPECT_TRUE(r.platform.Connect());
    EXPECT_TRUE(r.platform.IsConnected());
    EXPECT_EQ(r.fake.lastCommand, 0);  // Stop
    EXPECT_EQ(r.platform.GetMotionState(), 1);
  }
  {
    Rig r;
    r.fake.silent = true;
    ASSERT_TRUE(r.Load());
    ReportCapture reports;
    EXPECT_FALSE(r.platform.Connect());
    EXPECT_TRUE(reports.Warned("Timeout in response from MotionE2M; check hardware/ip/port"));
    EXPECT_FALSE(r.platform.IsEnabled());
  }
  {
    Rig r;
    ReportCapture reports;
    ASSERT_TRUE(r.Load(" force=1\n"));
    EXPECT_TRUE(reports.Warned("force is set"));
    EXPECT_TRUE(r.platform.Connect());
    r.fake.Serve();
    EXPECT_EQ(r.fake.packets, 0);  // no traffic
    r.platform.SetAllowedToMove(true);
    EXPECT_TRUE(r.platform.RecoverMotion(false));
    EXPECT_TRUE(r.platform.Engage());
    r.fake.Serve();
    EXPECT_EQ(r.fake.packets, 0);
  }
}

TEST(QMotionPlatformE2MNet, EngageParkAndDisengageSequences) {
  Rig r;
  ASSERT_TRUE(r.Load());
  ASSERT_TRUE(r.platform.Connect());
  // Not allowed to move: nothing is done, and that is no success.
  ReportCapture reports;
  EXPECT_FALSE(r.platform.RecoverMotion(false));
  EXPECT_FALSE(r.platform.Park());
  EXPECT_FALSE(r.platform.GotoEngage(false));
  r.platform.SetAllowedToMove(true);
  EXPECT_TRUE(r.platform.Engage());
  EXPECT_EQ(r.platform.GetMotionState(), QMotionPlatformE2M::STATE_ENGAGED);
  EXPECT_EQ(r.platform.GetWheelState(), 2);
  EXPECT_TRUE(r.platform.Disengage());
  EXPECT_EQ(r.platform.GetMotionState(), QMotionPlatformE2M::STATE_STOPPED);
  EXPECT_EQ(r.platform.GetWheelState(), 0);
  EXPECT_TRUE(r.platform.Park());
  EXPECT_EQ(r.platform.GetMotionState(), QMotionPlatformE2M::STATE_PARKED);
  EXPECT_EQ(r.platform.GetHost().doorsMode, 1);
  // A platform that fails on Run: the engage gives up with a warning.
  r.fake.failOnRun = true;
  EXPECT_FALSE(r.platform.GotoEngage(false));
  EXPECT_TRUE(reports.Warned("MotionE2M/M: can't get into ENGAGED state (from Fail [10])"));
  // A silent platform: every phase ends at its time limit.
  r.fake.silent = true;
  const int before = r.clock.now;
  EXPECT_FALSE(r.platform.GotoEngage(true));
  EXPECT_LE(r.clock.now - before, 3 * QMotionPlatformE2M::PHASE_MS + 4000);
}

TEST(QMotionPlatformE2MNet, StatusFromAnotherSenderIsIgnored) {
  Rig r;
  ASSERT_TRUE(r.Load());
  ASSERT_TRUE(r.platform.Connect());
  r.fake.state = 6;
  r.fake.Reply();
  r.platform.Input();
  ASSERT_EQ(r.platform.GetMotionState(), 6);
  // A stopped notice from 127.0.0.2 would stop the platform's sequences.
  auto spoof = BoundSocket("127.0.0.2", 0);
  ASSERT_NE(spoof, nullptr);
  QNAddress to;
  to.GetByName("127.0.0.1");
  to.SetPort(r.readPort);
  const std::vector<uint8_t> stopped = WireWords(false).I(20).bytes;
  spoof->Write(stopped.data(), int(stopped.size()), &to);
  r.clock.Sleep(1);
  r.platform.Input();
  EXPECT_EQ(r.platform.GetMotionState(), 6);
}

// A wait between packets beyond a minute (or beyond an int) is refused
// with a warning naming the key: the platform then sends once per clock
// millisecond, as without the setting.
TEST(QMotionPlatformE2MNet, AThrottleBeyondAMinuteIsRefused) {
  const struct {
    const char* value;
    int packetsIn2Ms;
    bool warned;
  } cases[] = {{"1", 1, false}, {"60001", 2, true}, {"2147483647", 2, true}, {"-1", 2, true}};
  for (const auto& c : cases) {
    Rig r;
    ReportCapture reports;
    ASSERT_TRUE(r.Load(std::string(" throttler_duration=") + c.value + "\n")) << c.value;
    EXPECT_EQ(reports.Warned("motion.throttler_duration"), c.warned) << c.value;
    const int seq = r.platform.GetSequence();
    r.platform.Update();
    r.platform.Update();
    r.clock.now++;
    r.platform.Update();
    EXPECT_EQ(r.platform.GetSequence(), seq + c.packetsIn2Ms) << c.value;
  }
}

// The wheel's control-loading mode is 0..5: a value below or above (or
// beyond an int) is refused with a warning naming the key, and mode 1 goes
// to the platform.
TEST(QMotionPlatformE2MNet, AControlLoadingModeOutOfRangeIsRefused) {
  const struct {
    const char* value;
    int mode;
    bool warned;
  } cases[] = {{"0", 0, false}, {"5", 5, false},          {"6", 1, true},
               {"-1", 1, true}, {"-2147483648", 1, true}, {"4294967296", 1, true}};
  for (const auto& c : cases) {
    Rig r;
    ReportCapture reports;
    ASSERT_TRUE(r.Load(std::string(" cl_mode=") + c.value + "\n")) << c.value;
    EXPECT_EQ(reports.Warned("motion.cl_mode"), c.warned) << c.value;
    EXPECT_EQ(r.platform.GetHost().clMode, c.mode) << c.value;
  }
}

TEST(QMotionPlatformE2MNet, OutputHoldsCuesAndTheThrottleNeedsTime) {
  Rig r;
  ReportCapture reports;
  ASSERT_TRUE(r.Load(" scale=5\n max_acc=3\n mz_factor=2\n max_torque=4\n"));
  EXPECT_TRUE(reports.Warned("scale 5 held within 0..1"));
  PktHostToMotionE2M cues;
  cues.a[0] = 10;
  cues.a[2] = -10;
  cues.angleA[1] = 0.5f;
  cues.forceInput = 3;
  r.platform.Output(&cues);
  const PktHostToMotionE2M& h = r.platform.GetHost();
  EXPECT_FLOAT_EQ(h.a[0], 3);
  EXPECT_FLOAT_EQ(h.a[2], -3);
  EXPECT_FLOAT_EQ(h.angleA[1], 0.5f);
  EXPECT_FLOAT_EQ(h.forceInput, 4);  // 3 x 2 held at 4
  EXPECT_EQ(h.channelCmd, 1);
  r.platform.ScaleMotion(2);  // no more than the cues
  EXPECT_FLOAT_EQ(h.a[0], 3);
  r.platform.ScaleMotion(0);
  EXPECT_FLOAT_EQ(h.a[2], 0);
  // One packet per clock millisecond at most.
  const int seq = r.platform.GetSequence();
  r.platform.Update();
  r.platform.Update();
  EXPECT_EQ(r.platform.GetSequence(), seq + 1);
  r.clock.now++;
  r.platform.Update();
  EXPECT_EQ(r.platform.GetSequence(), seq + 2);
  // Heave test with frequency 0: no motion at all.
  r.platform.SetHeave(true, 1.0f, 0);
  r.clock.now++;
  r.platform.Update();
  EXPECT_FLOAT_EQ(h.a[0] + h.a[1] + h.a[2], 0);
}

}  // namespace
