// The event ring: pushing and draining events (events per second), plain
// and with motion compression; and side by side (ratio ours/peer) with
// SDL's own event queue doing the same plain work (SDL_PushEvent /
// SDL_PollEvent) under the same display, when SDL is found.
#include <benchmark/benchmark.h>

#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qwindow.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <cstdlib>
#include <memory>

#include "sidebyside.h"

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
// Side by side under the same display: with a display, a window is open
// for the whole comparison, so that both queues ask the display for what
// arrived as they do in the programs (SDL's poll pumps the display; the
// ring dispatches the OS messages); without one, neither has a display to
// ask. Each side pushes a burst of 3,000 events and drains it.
void BM_QEventRing_PushAndDrainVsSDL(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::unique_ptr<QXWindow> window;
  if (std::getenv("DISPLAY") && platform::WindowDisplayAvailable()) {
    window = std::make_unique<QXWindow>(nullptr, 0, 0, 64, 64);
    window->Create();
  }
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    state.SkipWithError("SDL events did not start");
    return;
  }
  state.counters["display"] = window && window->IsCreated() ? 1 : 0;
  QEventFree();
  QEventInit();
  // Whatever the window's creation queued goes first.
  while (QEventPending()) {
    QEvent out;
    QEventNext(&out);
  }
  QEvent e;
  e.type = QEvent::KEYPRESS;
  SDL_Event se = {};
  se.type = SDL_USEREVENT;
  int64_t ours = 0, peer = 0;
  auto oursBurst = [&] {
    for (int i = 0; i < kBurst; i++) {
      e.n = i;
      QEventPush(e);
    }
    QEvent out;
    while (QEventPending()) {
      QEventNext(&out);
      ours += out.n;
    }
  };
  auto peerBurst = [&] {
    for (int i = 0; i < kBurst; i++) {
      se.user.code = i;
      SDL_PushEvent(&se);
    }
    SDL_Event out;
    while (SDL_PollEvent(&out))
      if (out.type == SDL_USEREVENT) peer += out.user.code;
  };
  // Both take every event of a burst, in order.
  oursBurst();
  peerBurst();
  const int64_t sum = int64_t(kBurst) * (kBurst - 1) / 2;
  if (ours != sum || peer != sum) {
    state.SkipWithError("a queue lost events");
  } else {
    sidebyside::Compare(state, oursBurst, peerBurst);
  }
  benchmark::DoNotOptimize(ours + peer);
  QEventFree();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
BENCHMARK(BM_QEventRing_PushAndDrainVsSDL)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
