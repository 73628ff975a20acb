// Fuzz target: the motion platforms' datagrams as the platform objects take
// them from their read sockets (QMotionPlatform::ReadFromPlatform, which
// drops other senders' datagrams), in the passes of their sequences. A
// stand-in platform on 127.0.0.1 (a UDP socket) takes the host packets and
// sends the input's datagrams to the platform's read port. The sequences
// wait on a clock that sends the next datagram at each of its sleeps, so
// that the waits' passes (PassReceive) read them; once they are all sent, a
// sleep lets a whole wait time pass, so a sequence that waits in vain ends.
//
// Input: byte 0 bit 0 the platform (0 E2M, 1 FCS); bits 1-2 what runs:
// 0 a plain receive (Receive: Input or RecvPacket), 1 Connect, 2 Connect
// then Engage, 3 Connect then GotoSafeMode and Disengage. The rest: up to
// four datagrams, each but the last a 16-bit little-endian length and that
// many bytes. Each input gets a platform of its own (fresh state).
#include <engine/input/qmotionclock.h>
#include <engine/input/qmotionplatforme2m.h>
#include <engine/input/qmotionplatformfcs.h>
#include <tessel/qinfo.h>
#include <testkit/loopbackudp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "enet_fuzz.h"
#include "fuzz_support.h"

namespace {

// Drops the host packets the stand-in platform was sent.
void Drain(const testkit::LoopbackUdp& standIn) {
  std::string packet;
  while (standIn.Recv(&packet, 0)) {
  }
}

// The sequences' clock: each sleep sends the next datagram; after the last,
// a sleep is long enough to end any wait.
class DatagramClock : public QMotionClock {
 public:
  DatagramClock(const testkit::LoopbackUdp& s, int port, const std::vector<std::string>& d)
      : standIn(s), readPort(port), datagrams(d) {}
  int NowMs() override { return now; }
  void Sleep(int ms) override {
    Drain(standIn);
    if (next < datagrams.size()) {
      now += ms < 1 ? 1 : ms;
      standIn.Send(readPort, datagrams[next++]);
    } else {
      now += 100000;
    }
  }
  void SendAll() {
    while (next < datagrams.size()) standIn.Send(readPort, datagrams[next++]);
  }

 private:
  const testkit::LoopbackUdp& standIn;
  int readPort;
  const std::vector<std::string>& datagrams;
  size_t next = 0;
  int now = 1000;
};

std::string Settings(const char* path, int port, int readPort) {
  return std::string(path) + "\n{\n enable=1\n host=127.0.0.1\n port=" + std::to_string(port) +
         "\n port_read=" + std::to_string(readPort) +
         "\n enable_motion=1\n enable_wheel=1\n lock_factor=1\n}\n";
}

template <typename Platform>
void Run(Platform& p, DatagramClock& clock, int what) {
  if (what == 0) {
    clock.SendAll();
    for (int i = 0; i < 4; i++) p.Receive();
    return;
  }
  if constexpr (requires { p.SetAllowedToMove(true); }) p.SetAllowedToMove(true);
  if (!p.Connect()) return;
  if (what == 2) p.Engage();
  if (what == 3) {
    p.GotoSafeMode();
    p.Disengage();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > 4 * 4096) return 0;
  // The stand-in platform.
  static testkit::LoopbackUdp* standIn = new testkit::LoopbackUdp();
  static const int readPort = enetfuzz::FreeUdpPort();
  if (!standIn->port || !readPort) return 0;
  const std::vector<std::string> datagrams = fuzz::SplitParts(data + 1, size - 1, 4);
  DatagramClock clock(*standIn, readPort, datagrams);
  const int what = (data[0] >> 1) & 3;
  QInfo info("", QInfo::QUIET);  // no file: nothing is written back
  if (data[0] & 1) {
    const std::string text = Settings("motion_fcs", standIn->port, readPort);
    info.ReadText(text.c_str(), text.size());
    QMotionPlatformFCS p;
    p.SetClock(&clock);
    if (p.Enable(&info, "motion_fcs")) Run(p, clock, what);
  } else {
    const std::string text = Settings("motion", standIn->port, readPort);
    info.ReadText(text.c_str(), text.size());
    QMotionPlatformE2M p;
    p.SetClock(&clock);
    if (p.Load(&info, "motion")) Run(p, clock, what);
  }
  Drain(*standIn);
  return 0;
}
