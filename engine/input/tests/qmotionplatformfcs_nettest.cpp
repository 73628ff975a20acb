// The FCS platform link against a stand-in controller on 127.0.0.1 that
// acknowledges a connect request and answers host packets (protocol 4,
// unicast header) with status (protocol_in 4) by the command tables; the
// sequences wait on a clock that runs the stand-in while they "sleep".
#include "support/loopbackudp.h"
#include "support/wirewords.h"

#include <engine/input/qfcsheader.h>
#include <engine/input/qmotionclock.h>
#include <engine/input/qmotionplatformfcs.h>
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
using standin::PortOf;
using standin::WireWords;

// Plays the controller's side of the link. It keeps counters and the last command for the tests to
// check, and its public fields let a test choose the next answers: engageTo is the state that
// command 3 leads to, and silent stops replies while counting goes on.
class FakeFCS {
 public:
  FakeFCS() : sock(BoundSocket("127.0.0.1", 0)) { port = PortOf(sock.get()); }
  // Handles everything that is queued and returns when a read gives nothing, so it can be called
  // at any time from the test's own thread.
  void Serve() {
    uint8_t buf[4096];
    for (;;) {
      const int n = sock->Read(buf, sizeof buf);
      if (n <= 0) return;
      if (n < QFCSHeader::BYTES) continue;
      const QFCSHeader h = QFCSHeader::Decode(buf);
      if (h.msgType == QFCSHeader::MSG_CONNECT) {
        connects++;
        if (!silent) Send(Ack());
        continue;
      }
      if (h.msgType == QFCSHeader::MSG_DISCONNECT) {
        disconnects++;
        continue;
      }
      // The body must have at least 24 words of 4 bytes, which covers word 19 read below, and its
      // length must agree with the header.
      if (n < QFCSHeader::BYTES + 96 || h.dataLength != uint32_t(n - QFCSHeader::BYTES)) continue;
      packets++;
      const int cmd = int32_t(QByteReader::U32BE(buf + 24));
      const int chn = int32_t(QByteReader::U32BE(buf + 24 + 19 * 4));
      lastCommand = cmd;
      // Commands not listed leave the state alone but are still answered.
      switch (cmd) {
        case 0:
          state = 11;
          break;
        case 1:
          state = 10;
          break;
        case 3:
          state = engageTo;
          break;
        case 5:
          state = 11;
          break;
        case 6:
          state = 0;
          break;
      }
      // Channel command 10 is reported as 0 and 9 as 4; others come back unchanged. The chnSt
      // checks in the engage test rest on this.
      wheel = chn == 10 ? 0 : chn == 9 ? 4 : chn;
      if (!silent) Reply();
    }
  }
  std::vector<uint8_t> Ack() {
    QFCSHeader a;
    a.dstProcess = 1;
    a.msgType = QFCSHeader::MSG_ACK;
    a.msgCount = 1;
    std::vector<uint8_t> b(QFCSHeader::BYTES);
    a.Encode(b.data());
    return b;
  }
  // Sends a status of 15 words, 60 bytes, with the state in word 1 and the channel state in word
  // 10. Tests also call it directly, to give the platform a state without a command.
  void Reply() {
    WireWords body(true);
    body.I(0).I(state).I(interlocks).I(0).I(0).I(0).I(0).I(0).I(0).I(0).I(wheel).I(0).F(0.5f).F(0.25f).F(0);
    std::vector<uint8_t> d(QFCSHeader::BYTES);
    QFCSHeader::Data(uint32_t(body.bytes.size()), 1).Encode(d.data());
    d.insert(d.end(), body.bytes.begin(), body.bytes.end());
    Send(d);
  }
  // Needs replyPort, which Rig::Enable sets, so nothing can be sent to the platform before that.
  void Send(const std::vector<uint8_t>& d) {
    QNAddress to;
    to.GetByName("127.0.0.1");
    to.SetPort(replyPort);
    sock->Write(d.data(), int(d.size()), &to);
  }
  std::unique_ptr<QNSocket> sock;
  int port = 0, replyPort = 0;
  int state = 11, wheel = 0, interlocks = 0, engageTo = 7;
  int connects = 0, disconnects = 0, packets = 0, lastCommand = -99;
  bool silent = false;
};

class FakeClock : public QMotionClock {
 public:
  explicit FakeClock(FakeFCS* f) : fake(f) {}
  int NowMs() override { return now; }
  void Sleep(int ms) override {
    // Moves on by at least 1 ms, so a loop that sleeps 0 still reaches its time limit.
    now += ms < 1 ? 1 : ms;
    sleptMs += ms;
    fake->Serve();
  }
  int now = 1000, sleptMs = 0;
  FakeFCS* fake;
};

// The order of the members matters: the clock points to the fake, and the platform, declared last,
// is destroyed first, while the clock it uses still exists.
struct Rig {
  FakeFCS fake;
  FakeClock clock{&fake};
  QMotionPlatformFCS platform;
  // Extra settings go in just before the closing brace, so each needs its own line end.
  bool Enable(const std::string& extra = "") {
    // Binding to port 0 lets the system pick a free port. The temporary socket closes at the end
    // of this statement, which frees the port for the platform.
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
    Rig r;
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
    Rig r;
    ASSERT_TRUE(r.Enable());
    r.fake.Reply();
    EXPECT_TRUE(r.platform.Connect());
  }
  {
    // A header that is no acknowledgement: refused.
    Rig r;
    ASSERT_TRUE(r.Enable());
    r.fake.silent = true;
    r.fake.Send(std::vector<uint8_t>(QFCSHeader::BYTES, 0));
    ReportCapture reports;
    EXPECT_FALSE(r.platform.Connect());
    EXPECT_TRUE(reports.Warned("No ACK received from MotionFCS; other host connected already?"));
  }
  {
    Rig r;
    ASSERT_TRUE(r.Enable());
    r.fake.silent = true;
    ReportCapture reports;
    EXPECT_FALSE(r.platform.Connect());
    EXPECT_TRUE(reports.Warned("Timeout in response from MotionFCS; check hardware/ip/port"));
    // A timeout also disables the platform.
    EXPECT_FALSE(r.platform.IsEnabled());
  }
}

TEST(QMotionPlatformFCSNet, EngageDisengageRecoverAndSafeMode) {
  Rig r;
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
  // With true the sequence ends in state 11, whereas the false calls below aim for 7.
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
  // The limit is checked between sleeps, so a pass that starts just before it runs over; the extra
  // 2000 ms leaves room for that. The time is the fake clock's.
  EXPECT_LE(r.clock.now - before, QMotionPlatformFCS::PHASE_MS + 2000);
}

TEST(QMotionPlatformFCSNet, ForcedPlatformSendsNothing) {
  Rig r;
  ASSERT_TRUE(r.Enable(" force=1\n"));
  EXPECT_TRUE(r.platform.Connect());
  EXPECT_TRUE(r.platform.Engage());
  EXPECT_TRUE(r.platform.MotionStop());
  // State 11 is reported although no status was ever received.
  EXPECT_EQ(r.platform.GetMotionState(), 11);
  // Reads whatever might be queued, since the counters would stay 0 without this even if something
  // had been sent.
  r.fake.Serve();
  EXPECT_EQ(r.fake.connects + r.fake.packets, 0);
}

TEST(QMotionPlatformFCSNet, OutputScalesHoldsAndZeroMotionKeepsGravity) {
  Rig r;
  ASSERT_TRUE(r.Enable(" scale=0.5\n max_acc=2\n ecol_mode=1\n"));
  PktHostToMotionFCS cues;
  // The value 3 lies above max_acc, but 3 * 0.5 = 1.5 lies below it. The expected 1.5 shows that
  // the limit acts after the scale; the other order would give 2 * 0.5 = 1.
  cues.a[0] = 3;
  cues.a[2] = -3;
  cues.angleA[0] = 1;
  cues.forceInput = 5;
  r.platform.Output(&cues);
  // A reference to the platform's own packet, so the check after ScaleMotion sees the new value
  // without another call.
  const PktHostToMotionFCS& h = r.platform.GetHost();
  EXPECT_FLOAT_EQ(h.a[0], 1.5f);
  EXPECT_FLOAT_EQ(h.a[2], -1.5f);
  EXPECT_FLOAT_EQ(h.angleA[0], 0.5f);
  EXPECT_FLOAT_EQ(h.forceInput, 0);  // no torque while max_torque is 0
  EXPECT_EQ(h.channelCmd, 6);        // ecol mode
  r.platform.ScaleMotion(0);
  // At scale 0 the vertical acceleration is gravity, not 0.
  EXPECT_FLOAT_EQ(h.a[2], -9.807f);
  const uint32_t count = r.platform.GetMessageCount();
  r.platform.SendPacket();
  EXPECT_EQ(r.platform.GetMessageCount(), count + 1);
}

}  // namespace
