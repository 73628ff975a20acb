// The event ring: pushing and draining events (events per second), plain
// and with motion compression, beside SDL's own event queue doing the same
// plain work (SDL_PushEvent / SDL_PollEvent) when SDL is found.
#include <benchmark/benchmark.h>

#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qwindow.h>

#ifdef VT_PEER_SDL2
#include <SDL.h>
#endif

namespace {

constexpr int kBurst = 3000;  // within the ring's 3,072

void BM_QEventRing_PushAndDrain(benchmark::State& state) {
  QEventFree();
  QEventInit();
  QEvent e;
  e.type = QEvent::KEYPRESS;
  int64_t checksum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBurst; i++) {
      e.n = i;
      QEventPush(e);
    }
    QEvent out;
    while (QEventPending()) {
      QEventNext(&out);
      checksum += out.n;
    }
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * kBurst);
  QEventFree();
}
BENCHMARK(BM_QEventRing_PushAndDrain);

// A burst of pointer motion for two windows with motion compression,
// interleaved: each window keeps one waiting event.
void BM_QEventRing_MotionBurstCompressed(benchmark::State& state) {
  QEventFree();
  QEventInit();
  QWindow a(nullptr, 0, 0, 10, 10), b(nullptr, 0, 0, 10, 10);
  a.SetMotionCompression();
  b.SetMotionCompression();
  QEvent e;
  e.type = QEvent::MOTIONNOTIFY;
  int64_t drained = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBurst; i++) {
      e.win = (i & 1) ? &a : &b;
      e.x = e.xRoot = i;
      QEventPush(e);
    }
    QEvent out;
    while (QEventPending()) {
      QEventNext(&out);
      drained++;
    }
  }
  benchmark::DoNotOptimize(drained);
  state.SetItemsProcessed(state.iterations() * kBurst);
  state.counters["drained_per_burst"] = double(drained) / double(state.iterations());
  QEventFree();
}
BENCHMARK(BM_QEventRing_MotionBurstCompressed);

#ifdef VT_PEER_SDL2
void BM_SDLEventQueue_PushAndPoll(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    state.SkipWithError("SDL events did not start");
    return;
  }
  SDL_Event e = {};
  e.type = SDL_USEREVENT;
  int64_t checksum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBurst; i++) {
      e.user.code = i;
      SDL_PushEvent(&e);
    }
    SDL_Event out;
    while (SDL_PollEvent(&out)) checksum += out.user.code;
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * kBurst);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
BENCHMARK(BM_SDLEventQueue_PushAndPoll);
#endif

}  // namespace
