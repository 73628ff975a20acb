// The movie screen on a real window (the test run's Xvfb): a movie made
// here by FFmpeg's encoder plays frame by frame on the injected clock, is
// scaled to the window, and shows through the transparent middle of its
// framing image; read back from the window.
#include <engine/session/enginehelpers.h>
#include <engine/session/vmovieplayback.h>

#include <marl/dglobal.h>
#include <marl/dmesh.h>
#include <tessel/qapp.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qmovie.h>
#include <tessel/qtimer.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <platform/movie_writer.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMovW = 200, kMovH = 150;
constexpr int kMovFrames = 3;
// The colours of the movie's frames.
const uint8_t kMovColour[kMovFrames][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

uint32_t g_movNow = 0;
int g_movStep = 0;  // added on every reading
uint32_t MovClock() {
  g_movNow += uint32_t(g_movStep);
  return g_movNow;
}

void MovFill(int index, uint8_t* rgba, void*) {
  for (int i = 0; i < 32 * 24; i++) {
    rgba[i * 4 + 0] = kMovColour[index][0];
    rgba[i * 4 + 1] = kMovColour[index][1];
    rgba[i * 4 + 2] = kMovColour[index][2];
    rgba[i * 4 + 3] = 255;
  }
}

// A 64 x 64 32-bit TGA: an opaque white border 8 pixels wide around a
// transparent middle.
void MovWriteFrameImage(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::vector<uint8_t> b(18, 0);
  b[2] = 2;
  b[12] = b[14] = 64;
  b[16] = 32;
  b[17] = 8;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const bool border = x < 8 || y < 8 || x >= 56 || y >= 56;
      const uint8_t v = border ? 255 : 0;
      b.insert(b.end(), {v, v, v, v});
    }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

class VMoviePlaybackDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    std::filesystem::create_directories("data/movies");
    ASSERT_TRUE(platform::MovieWriteAVI("data/movies/colours.avi", platform::MOVIE_CODEC_RAW24, 32, 24, 25,
                                        kMovFrames, MovFill, nullptr, &error))
        << error;
    MovWriteFrameImage("data/images/frame.tga");
    g_movNow = 1000;
    g_movStep = 0;
    QTimer::SetClock(MovClock);
    SetScreenScaleWindow(kMovW, kMovH);
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("movietest", "Movie GL test", kMovW, kMovH));
    marlGetDGlobal();
    reports = std::make_unique<ReportCapture>();
  }
  void TearDown() override {
    reports.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    QTimer::SetClock(nullptr);
    ResetScreenScale();
  }
  // The player's picture on a black window, read back.
  void Show(VMoviePlayback& p) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    p.Paint();
    testkit::ReadBackBuffer(kMovW, kMovH, &pixels);
  }
  const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * kMovW + x) * 4]; }
  void ExpectColour(int x, int y, const uint8_t* c) const {
    const uint8_t* p = At(x, y);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(p[i], c[i], 8) << "pixel " << x << "," << y << " channel " << i;
  }

  testkit::TempDir dir{true};
  std::unique_ptr<ReportCapture> reports;
  std::vector<uint8_t> pixels;
};

}  // namespace

TEST_F(VMoviePlaybackDisplay, FramesFollowTheClockUnderTheFrameImage) {
  VMoviePlayback p;
  ASSERT_TRUE(p.Open("colours.avi", "", "frame.tga")) << reports->All();
  EXPECT_EQ(p.GetFrameCount(), kMovFrames);
  EXPECT_EQ(p.GetFramesPerSecond(), 25.0f);
  ASSERT_NE(p.GetBackgroundMesh(), nullptr);
  const uint8_t white[3] = {255, 255, 255};
  const int expected[] = {0, 1, 2, 2};
  const int at[] = {0, 45, 85, 5000};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(at[i]);
    g_movNow = 1000 + uint32_t(at[i]);
    EXPECT_EQ(p.Advance(), expected[i] < kMovFrames - 1);
    EXPECT_EQ(p.GetCurrentFrame(), expected[i]);
    Show(p);
    // The movie in the middle and through the frame's transparent part,
    // the frame's white border over it.
    ExpectColour(kMovW / 2, kMovH / 2, kMovColour[expected[i]]);
    ExpectColour(30, kMovH / 2, kMovColour[expected[i]]);
    ExpectColour(5, kMovH / 2, white);
    ExpectColour(kMovW / 2, kMovH - 5, white);
  }
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

TEST_F(VMoviePlaybackDisplay, HalfScaleTakesHalfTheWindow) {
  VMoviePlayback p;
  p.SetScale(0.5f, 0.5f);
  ASSERT_TRUE(p.Open("colours.avi", nullptr, nullptr));
  EXPECT_EQ(p.GetBackgroundMesh(), nullptr);
  p.Advance();
  Show(p);
  const uint8_t black[3] = {0, 0, 0};
  ExpectColour(kMovW / 2, kMovH / 2, kMovColour[0]);
  // The quad covers the middle 100 x 75 pixels.
  ExpectColour(kMovW / 4 + 3, kMovH / 2, kMovColour[0]);
  ExpectColour(kMovW * 3 / 4 - 3, kMovH / 2, kMovColour[0]);
  ExpectColour(kMovW / 4 - 3, kMovH / 2, black);
  ExpectColour(kMovW * 3 / 4 + 3, kMovH / 2, black);
  ExpectColour(kMovW / 2, kMovH / 4 - 3, black);
  ExpectColour(kMovW / 2, kMovH * 3 / 4 + 3, black);
}

TEST_F(VMoviePlaybackDisplay, AnUnreadableBackgroundOrMovieFailsTheOpen) {
  VMoviePlayback p;
  EXPECT_FALSE(p.Open("colours.avi", "", "nothere.tga"));
  EXPECT_EQ(p.GetMovie(), nullptr) << "closed again";
  EXPECT_FALSE(p.Open("nothere.avi", "", ""));
  EXPECT_EQ(p.GetMovie(), nullptr);
  EXPECT_FALSE(p.Open("colours.txt", "", ""));  // no picture to show
  EXPECT_EQ(p.GetMovie(), nullptr);
}

TEST_F(VMoviePlaybackDisplay, PlayShowsEveryStepToTheLastFrameOrStopsOnEscape) {
  VMoviePlayback p;
  ASSERT_TRUE(p.Open("colours.avi", "", "frame.tga"));
  g_movStep = 7;  // the clock moves on by itself
  p.Play();
  EXPECT_EQ(p.GetCurrentFrame(), kMovFrames - 1);
  EXPECT_GE(p.GetFramesShown(), 2);

  // A clock that stands still would never end the movie: Escape does.
  ASSERT_TRUE(p.Open("colours.avi", "", ""));
  g_movStep = 0;
  QEvent esc;
  esc.type = QEvent::KEYPRESS;
  esc.n = 27;
  QEventPush(esc);
  p.Play();
  EXPECT_EQ(p.GetFramesShown(), 1);
  EXPECT_EQ(p.GetCurrentFrame(), 0);
}
