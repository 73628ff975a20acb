// The multi-screen link's STATE: packing a frame of 19 cars (one message
// with the ghost's frame) and of 50 cars (STATE and two STATE_CARS), and a
// slave reading them back, without sockets (absolute figures; no peer
// does this job).
#include <engine/net/vmultiviewlink.h>

#include <wirra/qnmessage.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Measures the two halves of a state's trip: one benchmark packs a made-up state into a main
// message plus overflow messages, the other packs once and then times only the reading. Both take
// their input from the same builder, so the car count given as the argument is what differs
// between runs. The reader's copy is checked by its car count alone.
VMultiviewState MvBenchState(int cars) {
  VMultiviewState st;
  st.simTime = 1000;
  st.camera.position.Set(1, 2, 3);
  st.hasGhost = true;
  for (int i = 0; i < cars; i++) {
    VMultiviewCar c;
    c.objectId = 500 + i;
    c.position.Set(float(i) * 4, 0.5f, 100);
    c.rotation.Set(1, 0, 0, 0);
    c.velocity.Set(0, 0, 30);
    for (int w = 0; w < 4; w++) {
      c.rolling[w] = 1.5f;
      c.steering[w] = w < 2 ? 0.1f : 0;
      c.rotV[w] = 100;
      c.height[w] = 0.3f;
    }
    st.cars.push_back(c);
  }
  return st;
}

}  // namespace

static void BM_VMultiviewLink_PackState(benchmark::State& state) {
  const VMultiviewState st = MvBenchState(int(state.range(0)));
  QNMessage msg;
  std::vector<std::unique_ptr<QNMessage>> extra;
  size_t messages = 0;
  for (auto _ : state) {
    if (!VMultiviewLink::PackState(&msg, st, &extra)) {
      state.SkipWithError("STATE not packed");
      return;
    }
    messages = 1 + extra.size();
    benchmark::DoNotOptimize(msg.GetData());
  }
  state.counters["messages"] = double(messages);
}
BENCHMARK(BM_VMultiviewLink_PackState)->Arg(19)->Arg(50);

static void BM_VMultiviewLink_ReadState(benchmark::State& state) {
  const int cars = int(state.range(0));
  const VMultiviewState st = MvBenchState(cars);
  QNMessage msg;
  std::vector<std::unique_ptr<QNMessage>> extra;
  if (!VMultiviewLink::PackState(&msg, st, &extra)) {
    state.SkipWithError("STATE not packed");
    return;
  }
  VMultiviewState back;
  back.cars.reserve(size_t(cars));
  for (auto _ : state) {
    // Emptied each pass so that the count check below speaks of this pass alone; clearing keeps
    // the capacity reserved above.
    back.cars.clear();
    msg.Rewind(true);
    // The readers start behind the first byte, so it is taken off here and again for each extra
    // message.
    msg.GetChar();
    bool ok = VMultiviewLink::ReadState(&msg, nullptr, &back);
    for (auto& m : extra) {
      m->Rewind(true);
      m->GetChar();
      // After a failure the remaining messages are no longer read, and ok stays false.
      ok = ok && VMultiviewLink::ReadStateCars(m.get(), nullptr, &back);
    }
    if (!ok || int(back.cars.size()) != cars) {
      state.SkipWithError("STATE not read back");
      return;
    }
    benchmark::DoNotOptimize(back.cars.data());
  }
}
BENCHMARK(BM_VMultiviewLink_ReadState)->Arg(19)->Arg(50);
