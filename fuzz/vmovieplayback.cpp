// Fuzz target: the movie screen (VMoviePlayback) over a movie file of
// arbitrary bytes in data/movies/ of a scratch folder: open (the frame
// bitmap and its texture at the movie's size), then step the frames on a
// clock that moves 40 ms per reading, and close.
#include <engine/session/vmovieplayback.h>

#include <tessel/qtimer.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "gl_fuzz.h"

namespace {

uint32_t g_fuzzMovieNow = 0;
uint32_t FuzzMovieClock() {
  return g_fuzzMovieNow += 40;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static const bool ready = [] {
    const std::string dir = "/tmp/fuzz_vmovieplayback_" + std::to_string(getpid());
    std::filesystem::create_directories(dir + "/data/movies");
    std::filesystem::current_path(dir);
    fuzz::OpenGraphics();
    QTimer::SetClock(FuzzMovieClock);
    return true;
  }();
  (void)ready;
  FILE* f = std::fopen("data/movies/fuzz.avi", "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  VMoviePlayback p;
  p.SetScale(0.5f, 2.0f);
  if (p.Open("fuzz.avi", "", "")) {
    for (int i = 0; i < 8 && p.Advance(); i++) {
    }
  }
  p.Close();
  return 0;
}
