// A stand-in FCS motion platform on 127.0.0.1 for the motion tests: it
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

class FakeFCS {
 public:
  FakeFCS() : sock(BoundSocket("127.0.0.1", 0)) { port = PortOf(sock.get()); }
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
      if (n < QFCSHeader::BYTES + 96 || h.dataLength != uint32_t(n - QFCSHeader::BYTES)) continue;
      packets++;
      last.assign(buf, buf + n);
      const int cmd = int32_t(QByteReader::U32BE(buf + 24));
      const int chn = int32_t(QByteReader::U32BE(buf + 24 + 19 * 4));
      lastCommand = cmd;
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
  void Reply() {
    WireWords body(true);
    body.I(0).I(state).I(interlocks).I(0).I(0).I(0).I(0).I(0).I(0).I(0).I(wheel).I(0).F(0.5f).F(0.25f).F(0);
    std::vector<uint8_t> d(QFCSHeader::BYTES);
    QFCSHeader::Data(uint32_t(body.bytes.size()), 1).Encode(d.data());
    d.insert(d.end(), body.bytes.begin(), body.bytes.end());
    Send(d);
  }
  void Send(const std::vector<uint8_t>& d) {
    QNAddress to;
    to.GetByName("127.0.0.1");
    to.SetPort(replyPort);
    sock->Write(d.data(), int(d.size()), &to);
  }
  // A word of the last data packet's body (after the header), once the
  // waiting packets are served.
  float LastFloat(int word) {
    Serve();
    QByteReader r(last.data(), last.size());
    r.Seek(size_t(QFCSHeader::BYTES + 4 * word));
    return r.F32BE();
  }
  int LastInt(int word) {
    Serve();
    QByteReader r(last.data(), last.size());
    r.Seek(size_t(QFCSHeader::BYTES + 4 * word));
    return r.S32BE();
  }
  std::vector<uint8_t> last;  // the last data packet, header included
  std::unique_ptr<QNSocket> sock;
  int port = 0, replyPort = 0;
  int state = 11, wheel = 0, interlocks = 0, engageTo = 7;
  int connects = 0, disconnects = 0, packets = 0, lastCommand = -99;
  bool silent = false;
};

class FakeClockFCS : public QMotionClock {
 public:
  explicit FakeClockFCS(FakeFCS* f) : fake(f) {}
  int NowMs() override { return now; }
  void Sleep(int ms) override {
    now += ms < 1 ? 1 : ms;
    sleptMs += ms;
    fake->Serve();
  }
  int now = 1000, sleptMs = 0;
  FakeFCS* fake;
};

}  // namespace standin
