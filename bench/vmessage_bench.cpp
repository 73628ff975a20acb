// The multiplayer codec: one car-state message built for each of 50 cars
// and dispatched on the hosting machine (owner checked, lag correction fed),
// without sockets (absolute figures; no peer does this job).
#include <engine/net/vlagcorrection.h>
#include <engine/net/vmessage.h>
#include <engine/net/vnetwork.h>

#include "../engine/net/tests/support/fakenetscene.h"

#include <wirra/qnmessage.h>

#include <benchmark/benchmark.h>

static void BM_VMessage_CarStates50(benchmark::State& state) {
  constexpr int kCars = 50;
  VLagCorrection::SetSettings(100, 1.0f);
  FakeNetScene senderScene, hostScene;
  VNetwork sender(nullptr, &senderScene), host(nullptr, &hostScene);
  sender.SetLocalRole(false, 72);
  host.SetLocalRole(true, 71);
  for (int i = 0; i < kCars; i++) {
    VSceneCar* c = senderScene.AddCar(i, 72, 500 + i);
    c->position.Set(float(i) * 4, 0, 0);
    c->velocity.Set(0, 0, 30);
    hostScene.AddCar(i, 72, 500 + i, "sample", true);
  }
  QNMessage* out = sender.GetMessage()->GetMessage();
  QNMessage* in = host.GetMessage()->GetMessage();
  int t = 0;
  for (auto _ : state) {
    t += 100;
    for (int i = 0; i < kCars; i++) {
      VSceneCar* c = senderScene.GetCar(i);
      c->position.z += 3;
      sender.GetMessage()->OutCarState(c);
      out->SetTime(t);
      in->MakeFrom(out->GetData(), out->GetLength());
      in->SetID(72);
      host.GetMessage()->Handle();
    }
  }
  if (hostScene.statesApplied != int(state.iterations()) * kCars)
    state.SkipWithError("not every state was taken");
  state.SetItemsProcessed(state.iterations() * kCars);
  VLagCorrection::ClearSettings();
}
BENCHMARK(BM_VMessage_CarStates50);
