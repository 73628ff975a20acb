// The FCS platform link against a stand-in controller on 127.0.0.1 that
// acknowledges a connect request and answers host packets (protocol 4,
// unicast header) with status (protocol_in 4) by the command tables; the
// sequences wait on a clock that runs the stand-in while they "sleep".
#include "support/fakefcs.h"
#include "support/loopbackudp.h"
#include "support/wirewords.h"

#include <engine/input/qfcsheader.h>
#include <engine/input/qmotionclock.h>
#include <engine/input/qmotionplatformfcs.h>
#include <gtest/gtest.h>
#include <tessel/qbytereader.h>
#include <tessel/qinfo.h>
#include <tessel/qthread.h>
#include <testkit/reportcapture.h>
#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using standin::BoundSocket;
using standin::FakeClockFCS;
using standin::FakeFCS;
using standin::PortOf;
using standin::WireWords;

struct FcsPlatformRig {
  FakeFCS fake;
  FakeClockFCS clock{&fake};
  QMotionPlatformFCS platform;
  bool Enable(const std::string& extra = "") {
    const int readPort = PortOf(BoundSocket("127.0.0.1", 0).get());
    fake.replyPort = readPort;
    const std::string text = "fcs\n{\n enable=1\n host=127.0.0.1\n port=" + std::to_string(fake.port) +
                             "\n port_read=" + std::to_string(readPort) +
                             "\n enable_motion=1\n enable_wheel=1\n" + extra + "}\n";
    QInfo info("fcs.ini", QInfo::QUIET);
    info.ReadText(text.c_str(), text.size());
    platform.SetClock(&clock);
    return platform.Enable(&info, "fcs");
  }
};

TEST(QMotionPlatformFCSNet, ConnectAcknowledgedNotAndTimeout) {
  {
    FcsPlatformRig r;
    ASSERT_TRUE(r.Enable());
    EXPECT_TRUE(r.platform.Connect());
    EXPECT_EQ(r.fake.connects, 1);
    EXPECT_EQ(r.platform.GetStatus().respCode, 0);
    EXPECT_TRUE(r.platform.Disconnect());
    r.fake.Serve();
    EXPECT_EQ(r.fake.disconnects, 1);
  }
  {
    // A status answers too (respCode 0 in it).
    FcsPlatformRig r;
    ASSERT_TRUE(r.Enable());
    r.fake.Reply();
    EXPECT_TRUE(r.platform.Connect());
  }
  {
    // A header that is no acknowledgement: refused.
    FcsPlatformRig r;
    ASSERT_TRUE(r.Enable());
    r.fake.silent = true;
    r.fake.Send(std::vector<uint8_t>(QFCSHeader::BYTES, 0));
    ReportCapture reports;
    EXPECT_FALSE(r.platform.Connect());
    EXPECT_TRUE(reports.Warned("No ACK received from MotionFCS; other host connected already?"));
  }
  {
    FcsPlatformRig r;
    ASSERT_TRUE(r.Enable());
    r.fake.silent = true;
    ReportCapture reports;
    EXPECT_FALSE(r.platform.Connect());
    EXPECT_TRUE(reports.Warned("Timeout in response from MotionFCS; check hardware/ip/port"));
    EXPECT_FALSE(r.platform.IsEnabled());
  }
}

TEST(QMotionPlatformFCSNet, EngageDisengageRecoverAndSafeMode) {
  FcsPlatformRig r;
  ASSERT_TRUE(r.Enable(" use_wheel_safe_mode=1\n"));
  ASSERT_TRUE(r.platform.Connect());
  r.fake.Reply();
  r.platform.RecvPacket();
  ASSERT_EQ(r.platform.GetMotionState(), 11);
  EXPECT_TRUE(r.platform.GotoSafeMode());  // no recovery first
  EXPECT_EQ(r.platform.GetStatus().chnSt, 4);
  EXPECT_TRUE(r.platform.Engage());
  EXPECT_EQ(r.platform.GetMotionState(), 7);
  EXPECT_EQ(r.platform.GetStatus().chnSt, 1);
  EXPECT_TRUE(r.platform.GotoEngage(true));
  EXPECT_EQ(r.platform.GetMotionState(), 11);
  EXPECT_TRUE(r.platform.Disengage());
  EXPECT_EQ(r.platform.GetStatus().chnSt, 0);
  // From Fail: a recovery (Reset) first, then the engage.
  r.fake.state = 1;
  r.fake.Reply();
  r.platform.RecvPacket();
  EXPECT_TRUE(r.platform.GotoEngage(false));
  EXPECT_EQ(r.platform.GetMotionState(), 7);
  // A platform stuck in NonFail: one recovery, then it gives up.
  r.fake.engageTo = 2;
  r.fake.state = 11;
  r.fake.Reply();
  r.platform.RecvPacket();
  ReportCapture reports;
  EXPECT_FALSE(r.platform.GotoEngage(false));
  EXPECT_TRUE(reports.Warned("probably a 'Mechanical brake enabled' bug"));
  EXPECT_TRUE(reports.Warned("MotionFCS: nonFail, already tried to recover"));
  // Unicast passes sleep a second each; a silent platform ends each phase
  // at its limit.
  r.fake.silent = true;
  r.fake.state = 11;
  const int before = r.clock.now;
  EXPECT_FALSE(r.platform.MotionStop());
  EXPECT_LE(r.clock.now - before, QMotionPlatformFCS::PHASE_MS + 2000);
}

// The engage thread, given up by its waiter, is asked to stop: the
// sequence it runs ends at its next pass instead of waiting out its phase.
TEST(QMotionPlatformFCSNet, ASequenceOnAThreadAskedToStopEndsEarly) {
  struct StoppingClock : FakeClockFCS {
    using FakeClockFCS::FakeClockFCS;
    void Sleep(int ms) override {
      FakeClockFCS::Sleep(ms);
      if (now >= stopAt && thread) thread->RequestStop();
    }
    QThread* thread = nullptr;
    int stopAt = 0;
  };
  FcsPlatformRig r;
  StoppingClock clock(&r.fake);
  ASSERT_TRUE(r.Enable());
  r.platform.SetClock(&clock);
  ASSERT_TRUE(r.platform.Connect());
  r.fake.state = 0;
  r.fake.Reply();
  r.platform.RecvPacket();
  r.fake.silent = true;
  struct Job {
    QMotionPlatformFCS* platform;
    bool result = true;
  } job{&r.platform};
  QThread thread(
      [](void* arg) {
        auto* j = static_cast<Job*>(arg);
        j->result = j->platform->GotoEngage(true);
      },
      &job);
  clock.thread = &thread;
  const int start = clock.now;
  clock.stopAt = start + 3000;
  ReportCapture reports;
  ASSERT_TRUE(thread.Create());
  ASSERT_TRUE(thread.Join(20000));
  EXPECT_FALSE(job.result);
  EXPECT_LT(clock.now - start, 6000) << "not the phase's 50 s";
  EXPECT_TRUE(reports.Warned("QMotionPlatform: sequence stopped (its thread was asked to stop)"));
}

TEST(QMotionPlatformFCSNet, ForcedPlatformSendsNothing) {
  FcsPlatformRig r;
  ASSERT_TRUE(r.Enable(" force=1\n"));
  EXPECT_TRUE(r.platform.Connect());
  EXPECT_TRUE(r.platform.Engage());
  EXPECT_TRUE(r.platform.MotionStop());
  EXPECT_EQ(r.platform.GetMotionState(), 11);
  r.fake.Serve();
  EXPECT_EQ(r.fake.connects + r.fake.packets, 0);
}

// The ecol mode is 0 or 1: a value below or above (or beyond an int) is
// refused with a warning naming the key, and mode 0 (wheel command 1) is used.
TEST(QMotionPlatformFCSNet, AnEcolModeOutOfRangeIsRefused) {
  const struct {
    const char* value;
    int wheelCommand;
    bool warned;
  } cases[] = {{"0", 1, false}, {"1", 6, false}, {"2", 1, true}, {"-1", 1, true}, {"4294967297", 1, true}};
  for (const auto& c : cases) {
    FcsPlatformRig r;
    ReportCapture reports;
    ASSERT_TRUE(r.Enable(std::string(" ecol_mode=") + c.value + "\n")) << c.value;
    EXPECT_EQ(reports.Warned("fcs.ecol_mode"), c.warned) << c.value;
    EXPECT_EQ(r.platform.WheelCommand(), c.wheelCommand) << c.value;
  }
}

TEST(QMotionPlatformFCSNet, OutputScalesHoldsAndZeroMotionKeepsGravity) {
  FcsPlatformRig r;
  ASSERT_TRUE(r.Enable(" scale=0.5\n max_acc=2\n ecol_mode=1\n"));
  PktHostToMotionFCS cues;
  cues.a[0] = 3;
  cues.a[2] = -3;
  cues.angleA[0] = 1;
  cues.forceInput = 5;
  r.platform.Output(&cues);
  const PktHostToMotionFCS& h = r.platform.GetHost();
  EXPECT_FLOAT_EQ(h.a[0], 1.5f);
  EXPECT_FLOAT_EQ(h.a[2], -1.5f);
  EXPECT_FLOAT_EQ(h.angleA[0], 0.5f);
  EXPECT_FLOAT_EQ(h.forceInput, 0);  // no torque while max_torque is 0
  EXPECT_EQ(h.channelCmd, 6);        // ecol mode
  r.platform.ScaleMotion(0);
  EXPECT_FLOAT_EQ(h.a[2], -9.807f);
  const uint32_t count = r.platform.GetMessageCount();
  r.platform.SendPacket();
  EXPECT_EQ(r.platform.GetMessageCount(), count + 1);
}

}  // namespace
