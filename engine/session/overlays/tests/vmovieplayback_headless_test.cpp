// The movie screen of a host without a display: its frame texture is made
// once for the movie, not once a frame (and so goes with the screen).
#include <engine/session/vmovieplayback.h>

#include <marl/dglobal.h>
#include <marl/dglrecorder.h>
#include <tessel/qtimer.h>
#include <testkit/tempdir.h>

#include <platform/movie_writer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

uint32_t g_headlessMovieNow = 0;
uint32_t HeadlessMovieClock() {
  return g_headlessMovieNow += 40;
}

void HeadlessMovieFill(int index, uint8_t* rgba, void*) {
  for (int i = 0; i < 16 * 8 * 4; i++) rgba[i] = uint8_t(index * 40 + i);
}

}  // namespace

TEST(VMoviePlayback, WithoutADisplayTheFrameTextureIsMadeOnce) {
  testkit::TempDir dir{true};
  std::filesystem::create_directories("data/movies");
  std::string error;
  ASSERT_TRUE(platform::MovieWriteAVI("data/movies/steps.avi", platform::MOVIE_CODEC_RAW24, 16, 8, 25, 12,
                                      HeadlessMovieFill, nullptr, &error))
      << error;
  QTimer::SetClock(HeadlessMovieClock);
  marlGetDGlobal();
  {
    DGLRecorder rec{&DGL::Stubs()};
    VMoviePlayback p;
    ASSERT_TRUE(p.Open("steps.avi", "", ""));
    int frames = 0;
    while (p.Advance() && frames < 20) frames++;
    EXPECT_GE(frames, 5);
    EXPECT_EQ(rec.Count("glGenTextures"), 1) << rec.Dump();
    p.Close();
  }
  DGlobalCleanup();
  QTimer::SetClock(nullptr);
}
