// A stand-in E2M motion platform on 127.0.0.1 for the motion tests: it
// takes host packets at its port and answers by the command tables to the
// host's read port (replyPort); and a clock whose time passes only while a
// sequence sleeps, serving the stand-in meanwhile.
#pragma once

#include "support/loopbackudp.h"
#include "support/wirewords.h"

#include <engine/input/qfcsheader.h>
#include <engine/input/qmotionclock.h>
#include <tessel/qbytereader.h>
#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

#include <memory>
#include <vector>

namespace standin {

class FakeE2M {
 public:
  FakeE2M() : sock(BoundSocket("127.0.0.1", 0)) { port = PortOf(sock.get()); }
  void Serve() {
    uint8_t buf[4096];
    for (;;) {
      const int n = sock->Read(buf, sizeof buf);
      if (n <= 0) return;
      if (n < 12 || QByteReader::U32LE(buf) != 1001) continue;
      packets++;
      const int cmd = int32_t(QByteReader::U32LE(buf + 8));
      lastCommand = cmd;
      if (n >= 224) {
        const int chn = int32_t(QByteReader::U32LE(buf + 220));
        wheel = chn == 2 ? 1 : chn == 1 ? 2 : chn == 0 ? 0 : wheel;
      }
      switch (cmd) {
        case 0:
          state = 1;
          break;
        case 1:
          state = 2;
          break;
        case 3:
          state = failOnRun ? 10 : 6;
          break;
        case 4:
          state = 1;
          break;
        case 5:
          state = 12;
          break;
        case 6:
          settled = 1;
          state = 2;
          break;
      }
      if (!silent) Reply();
    }
  }
  void Reply() {
    WireWords w(false);
    w.I(1000).I(0).I(state).Zeros(6).I(settled).Zeros(3).Zeros(36).I(wheel).I(0).Zeros(2).F(brake).F(
        throttle);
    w.I(shiftDown).I(shiftUp).I(interlock);
    QNAddress to;
    to.GetByName("127.0.0.1");
    to.SetPort(replyPort);
    sock->Write(w.bytes.data(), int(w.bytes.size()), &to);
  }
  std::unique_ptr<QNSocket> sock;
  int port = 0, replyPort = 0;
  int state = 1, wheel = 0, settled = 1, interlock = 0, packets = 0, lastCommand = -99;
  float brake = 0, throttle = 0;
  int shiftDown = 0, shiftUp = 0;
  bool silent = false, failOnRun = false;
};

// Time that passes only when the link sleeps; the stand-in runs meanwhile.
class FakeClockE2M : public QMotionClock {
 public:
  explicit FakeClockE2M(FakeE2M* f) : fake(f) {}
  int NowMs() override { return now; }
  void Sleep(int ms) override {
    now += ms < 1 ? 1 : ms;
    if (fake) fake->Serve();
  }
  int now = 1000;
  FakeE2M* fake;
};

}  // namespace standin
