// One 1 ms step of the FCS motion controller: the car's cues turned into
// the platform's host record, the safety and build-up rules, and the host
// packet (protocol 4, unicast header) sent to a stand-in platform on
// 127.0.0.1 that drains what arrives.
#include <benchmark/benchmark.h>
#include <engine/input/qmotionplatformfcs.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vmotionfcscontroller.h>
#include <tessel/qinfo.h>

#include <string>

#include "../engine/input/tests/support/fakecontrollerhost.h"
#include "../engine/input/tests/support/loopbackudp.h"

namespace {

void BM_VMotionFCSController_Output(benchmark::State& state) {
  auto rx = standin::BoundSocket("127.0.0.1", 0);
  if (!rx) {
    state.SkipWithError("listener");
    return;
  }
  standin::FakeControllerHost host;
  host.motionCarPresent = true;
  VMotionCarState& car = host.motionCar;
  car.acceleration[0] = 2;
  car.acceleration[2] = -4;
  car.mass = 1200;
  car.speed = 30;
  car.gearCount = 7;
  car.engineRotationalVelocity = 500;
  VControllerEngine engine(&host);
  auto* controller = new VMotionFCSController();
  controller->SetName("motionfcs");
  engine.AddController(controller);
  const std::string text = "controllers\n{\n motionfcs\n {\n  enable=1\n  host=127.0.0.1\n  port=" +
                           std::to_string(standin::PortOf(rx.get())) +
                           "\n  enable_motion=1\n  buildup_time=2000\n }\n}\n";
  QInfo info("fcs_bench.ini", QInfo::QUIET);
  info.ReadText(text.c_str(), text.size());
  if (!controller->LoadSettings(&info, "controllers.motionfcs")) {
    state.SkipWithError("load");
    return;
  }
  uint8_t buf[512];
  int received = 0;
  for (auto _ : state) {
    host.time++;
    car.acceleration[0] = float(host.time % 100) * 0.01f;
    controller->Output();
    while (rx->Read(buf, sizeof buf) > 0) received++;
  }
  for (int i = 0; i < 100 && rx->Read(buf, sizeof buf) > 0; i++) received++;
  if (received == 0) state.SkipWithError("nothing arrived");
}
BENCHMARK(BM_VMotionFCSController_Output);

}  // namespace
