// The motion outputs of one 1 ms step: a chair's live-data datagram (layout
// 4) built from the car record and sent to a listener on 127.0.0.1, and one
// FCS host packet (protocol 6, unicast header) built from the cues.
#include <benchmark/benchmark.h>
#include <engine/input/pkthosttomotionfcs.h>
#include <engine/input/qfcswire.h>
#include <engine/input/vchaircarstate.h>
#include <engine/input/vchaircontroller.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vdashlinkpacket.h>
#include <tessel/qinfo.h>
#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

#include <memory>
#include <string>
#include <vector>

#include "../engine/input/tests/support/fakecontrollerhost.h"

namespace {

void BM_VChairController_LiveDataOutput(benchmark::State& state) {
  // The listener drains what arrives so the socket buffer never fills.
  QNSocket rx;
  QNAddress at;
  at.GetByName("127.0.0.1");
  at.SetPort(0);
  // FLAG_NOBIND leaves the binding to Bind, which asks for port 0 on loopback: the system picks a
  // free port, so nothing depends on a fixed one.
  if (!rx.Open(0, QNSocket::UDP, QNSocket::FLAG_NOBIND) || rx.Bind(at.GetRecord()) != 0) {
    state.SkipWithError("listener");
    return;
  }
  rx.SetNonBlocking(true);
  QNAddress local;
  // Reads back the port the system picked, which the chair's settings below need as their target.
  rx.GetLocalAddress(&local);
  standin::FakeControllerHost host;
  host.chairCarPresent = true;
  host.chairCar.gear = 4;
  host.chairCar.carFolder = "sample";
  host.chairCar.trackFolder = "ring";
  VControllerEngine engine(&host);
  const std::string text = "controllers\n{\n chair\n {\n  output_type=4\n  time_per_update_out=0\n  port=" +
                           std::to_string(local.GetPort()) + "\n }\n}\n";
  QInfo info("chair_bench.ini", QInfo::QUIET);
  info.ReadText(text.c_str(), text.size());
  engine.LoadControllers(&info, "controllers");
  VController* chair = engine.FindController("chair");
  if (!chair) {
    state.SkipWithError("chair");
    return;
  }
  uint8_t buf[256];
  int received = 0;
  for (auto _ : state) {
    // The clock moves one step per iteration and the car record takes the same time, so the record
    // differs from step to step.
    host.time++;
    host.chairCar.timeMs = host.time;
    chair->CheckOutput();
    while (rx.Read(buf, sizeof buf) > 0) received++;
  }
  // Picks up datagrams still queued after the last step, in at most 100 reads. One arrival in the
  // whole run is enough to pass; none at all is reported as an error.
  for (int i = 0; i < 100 && rx.Read(buf, sizeof buf) > 0; i++) received++;
  if (received == 0) state.SkipWithError("nothing arrived");
}
BENCHMARK(BM_VChairController_LiveDataOutput);

void BM_QFCSWire_HostPacket(benchmark::State& state) {
  PktHostToMotionFCS cues;
  cues.controlCommand = 3;
  for (int i = 0; i < 18; i++) cues.pva[i] = float(i);
  std::vector<uint8_t> out;
  out.reserve(256);
  uint32_t number = 0;
  uint32_t count = 0;
  for (auto _ : state) {
    // Drops the previous packet but keeps the reserved 256 bytes, so a packet that fits needs no
    // new memory in the timed loop.
    out.clear();
    cues.a[0] += 0.001f;
    QFCSWire::EncodeHost(cues, 6, false, count++, number, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Checks the last packet encoded: the header plus 184 bytes.
  if (out.size() != QFCSHeader::BYTES + 184) state.SkipWithError("size");
}
BENCHMARK(BM_QFCSWire_HostPacket);

}  // namespace
