// QMovie over movies made here by FFmpeg's encoders: MPEG-4 (24-bit frames)
// and uncompressed (24- and 32-bit frames).
#include <tessel/qbitmap.h>
#include <tessel/qcanvas.h>
#include <tessel/qcolor.h>
#include <tessel/qmovie.h>
#include <tessel/qmovietrack.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/moviefixture.h"

using moviefix::kH;
using moviefix::kW;

namespace {

// One encoder under test. The name serves twice, as the movie's file name and as the suffix of the
// test's name, so it must be unique and hold only characters that GoogleTest accepts there.
struct Kind {
  platform::MovieCodec codec;
  int bits;
  // Largest difference allowed per colour channel: 12 for MPEG-4, which is lossy, and 0 for the
  // uncompressed kinds, which must come back exactly.
  int tolerance;
  const char* name;
};

class Movies : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    path = dir.file(std::string(GetParam().name) + ".avi");
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a movie
    // that wasn't written.
    ASSERT_TRUE(moviefix::Make(path, GetParam().codec, 100));
  }
  // A pixel of the bottom half and one of the top half of a bottom-up
  // RGBA picture against frame 'index'.
  void Check(const uint8_t* px, int index) {
    const int tol = GetParam().tolerance;
    // Rows count from the bottom, so row kH / 4 lies in the lower half. The lower half encodes the
    // frame number: frame 57 has red 114 and green 136. With 100 frames these values stay within a
    // byte.
    const uint8_t* lo = px + (size_t(kH / 4) * kW + kW / 2) * 4;
    const uint8_t* hi = px + (size_t(3 * kH / 4) * kW + kW / 2) * 4;
    EXPECT_NEAR(lo[0], index * 2, tol) << "frame " << index;
    EXPECT_NEAR(lo[1], 250 - index * 2, tol) << "frame " << index;
    EXPECT_NEAR(lo[2], 40, tol) << "frame " << index;
    EXPECT_NEAR(hi[1], 255, tol) << "frame " << index;
    // Alpha is compared exactly for each codec: a 32-bit stream carries 100 + index, while 24-bit
    // frames must come out opaque.
    EXPECT_EQ(lo[3], GetParam().bits == 32 ? 100 + index : 255) << "frame " << index;
  }
  testkit::TempDir dir;
  std::string path;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Codecs, Movies,
                         ::testing::Values(Kind{platform::MOVIE_CODEC_MPEG4, 24, 12, "mpeg4"},
                                           Kind{platform::MOVIE_CODEC_RAW24, 24, 0, "raw24"},
                                           Kind{platform::MOVIE_CODEC_RAW32, 32, 0, "raw32"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Movies, OpensWithTheStreamsDescription) {
  QMovie m(path.c_str());
  EXPECT_TRUE(m.IsOpen());
  EXPECT_EQ(m.GetKind(), QMovie::KIND_VIDEO);
  EXPECT_STREQ(m.ClassName(), "QMovie");
  EXPECT_EQ(m.GetWidth(), kW);
  EXPECT_EQ(m.GetHeight(), kH);
  EXPECT_EQ(m.GetFrameRate(), 25.0f);
  // 1000 ms / 25 frames per second = 40.
  EXPECT_EQ(m.GetMsPerFrame(), 40);
  EXPECT_EQ(m.GetBitsPerPixel(), GetParam().bits);
}

TEST_P(Movies, EveryFrameIncludingTheLastReachesBufferAndBitmap) {
  QMovie m(path.c_str());
  ASSERT_EQ(m.GetNumberOfFrames(), 100);
  // Four bytes a pixel even for the 24-bit streams, since rendering delivers RGBA whatever the
  // stream's depth.
  std::vector<uint8_t> buf(size_t(kW) * kH * 4);
  QBitMap bm(32, kW, kH);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(m.SetFrame(i));
    m.RenderToBuffer(buf.data());
    Check(buf.data(), i);
    m.RenderToBitMap(&bm);
    Check(bm.GetBuffer(), i);
  }
  // Still the stream's own depth after rendering, not the 32 bits of the output.
  EXPECT_EQ(m.GetBitsPerPixel(), GetParam().bits);
  // Out of order too.
  for (int i : {99, 0, 57, 13}) {
    m.SetFrame(i);
    m.RenderToBuffer(buf.data());
    Check(buf.data(), i);
  }
}

TEST_P(Movies, SetFrameClampsToTheStream) {
  QMovie m(path.c_str());
  EXPECT_TRUE(m.SetFrame(98));
  EXPECT_TRUE(m.SetFrame(99));
  EXPECT_EQ(m.GetCurrentFrame(), 99);
  // Out of range, SetFrame returns false but still moves to the nearest valid frame: 100 gives 99,
  // and -3 gives 0.
  EXPECT_FALSE(m.SetFrame(100));
  EXPECT_EQ(m.GetCurrentFrame(), 99);
  EXPECT_FALSE(m.SetFrame(-3));
  EXPECT_EQ(m.GetCurrentFrame(), 0);
  m.GoToEnd();
  EXPECT_EQ(m.GetCurrentFrame(), 99);
  m.Rewind();
  EXPECT_EQ(m.GetCurrentFrame(), 0);
}

TEST(QMovie, PlayRangesComeFromTheStreamEveryTime) {
  testkit::TempDir dir;
  std::string path = dir.file("m.avi");
  ASSERT_TRUE(moviefix::Make(path, platform::MOVIE_CODEC_RAW24, 100));
  QMovie m(path.c_str());
  struct Case {
    int from, to, first, last;
  } cases[] = {{-1, -1, 0, 99}, {50, 10, 50, 50}, {10, 20, 10, 20}, {-5, 500, 0, 99}, {-1, -1, 0, 99}};
  for (const Case& c : cases) {
    m.Play(c.from, c.to);
    EXPECT_TRUE(m.IsPlaying());
    EXPECT_EQ(m.GetCurrentFrame(), c.first) << c.from << ".." << c.to;
    EXPECT_EQ(m.GetLastFrame(), c.last) << c.from << ".." << c.to;
    int steps = 0;
    // The limit of 1000 turns a playback that never stops into a failed check instead of a hang.
    while (m.IsPlaying() && steps < 1000) {
      m.Advance();
      ++steps;
    }
    // The Advance on the last frame ends the play without moving, hence the extra step: 10..20
    // takes ten moves and one stop, 11 in all.
    EXPECT_EQ(steps, c.last - c.first + 1);
    EXPECT_EQ(m.GetCurrentFrame(), c.last);
    EXPECT_EQ(m.GetNumberOfFrames(), 100) << "a play never narrows the stream";
  }
}

TEST(QMovie, LoopingReturnsToTheLoopStart) {
  testkit::TempDir dir;
  std::string path = dir.file("m.avi");
  ASSERT_TRUE(moviefix::Make(path, platform::MOVIE_CODEC_RAW24, 30));
  QMovie m(path.c_str());
  m.Play(-1, -1);
  m.SetLoopMode(QMovie::LOOP_REPEAT);
  m.SetLoopStart(10);
  m.SetFrame(29);
  m.Advance();
  // From the last frame, 29, the loop goes to its start at 10, not to frame 0.
  EXPECT_EQ(m.GetCurrentFrame(), 10);
  EXPECT_TRUE(m.IsPlaying());
  ReportCapture rc;
  m.WaitForEnd();
  EXPECT_TRUE(rc.Warned("QMovie:WaitForEnd(); a looping movie never ends"));
  m.Stop();
  EXPECT_FALSE(m.IsPlaying());
}

TEST(QMovie, WaitForEndStepsThePlaybackToItsEnd) {
  testkit::TempDir dir;
  std::string path = dir.file("m.avi");
  ASSERT_TRUE(moviefix::Make(path, platform::MOVIE_CODEC_RAW24, 10, 100));  // 10 ms a frame
  QMovie m(path.c_str());
  m.Play(-1, -1);
  ReportCapture rc;
  m.WaitForEnd();
  EXPECT_FALSE(m.IsPlaying());
  EXPECT_EQ(m.GetCurrentFrame(), 9);
  // Another thread may end it early.
  m.Play(-1, -1);
  // Stop may come before or during the wait, so the frame reached is not checked. The join must
  // precede the end of the test, because the thread uses m by reference.
  std::thread stopper([&m] { m.Stop(); });
  m.WaitForEnd();
  stopper.join();
  EXPECT_FALSE(m.IsPlaying());
}

TEST(QMovie, OtherNamesOpenAndShowNothing) {
  testkit::TempDir dir;
  std::string mpg = dir.file("clip.mpg");
  // The content is a valid movie, so only the extension can be why it isn't opened. Open still
  // returns true.
  ASSERT_TRUE(moviefix::Make(mpg, platform::MOVIE_CODEC_RAW24, 5));
  QMovie m(mpg.c_str());
  EXPECT_TRUE(m.Open());
  EXPECT_EQ(m.GetKind(), QMovie::KIND_NONE);
  EXPECT_FALSE(m.IsOpen());
  EXPECT_EQ(m.GetFrameBits(), nullptr);
  std::vector<uint8_t> buf(16, 7);
  m.RenderToBuffer(buf.data());
  EXPECT_EQ(buf[0], 7);
  // Upper-case extensions count.
  std::string upper = dir.file("CLIP.AVI");
  ASSERT_TRUE(moviefix::Make(upper, platform::MOVIE_CODEC_RAW24, 5));
  EXPECT_TRUE(QMovie(upper.c_str()).IsOpen());
}

TEST(QMovie, OpenFailuresAreReportedAndLeaveAnInertMovie) {
  testkit::TempDir dir;
  std::string junk = dir.file("junk.avi");
  // The temporary stream closes at the end of this statement, so the text is on disk before QMovie
  // reads the file.
  std::ofstream(junk) << "not a movie at all";
  for (const std::string& name : {junk, dir.file("missing.wmv")}) {
    // Set up before the movie, because the constructor itself reports the error.
    ReportCapture rc;
    QMovie m(name.c_str());
    EXPECT_TRUE(rc.Erred("Couldn't open AVI file (" + name + ")!")) << rc.All();
    EXPECT_FALSE(m.IsOpen());
    EXPECT_EQ(m.GetNumberOfFrames(), 0);
    EXPECT_FALSE(m.SetFrame(0));
    m.Play(-1, -1);
    EXPECT_FALSE(m.IsPlaying());
    m.WaitForEnd();  // returns at once
    QBitMap bm(32, 4, 4);
    m.RenderToBitMap(&bm);
    m.Paint(0, 0);
  }
}

TEST(QMovie, EmptyStreamHasNoFramesAndNoDivision) {
  testkit::TempDir dir;
  std::string path = dir.file("empty.avi");
  ASSERT_TRUE(moviefix::Make(path, platform::MOVIE_CODEC_RAW24, 0));
  ReportCapture rc;
  QMovie m(path.c_str());
  EXPECT_EQ(m.GetNumberOfFrames(), 0);
  EXPECT_EQ(m.GetMsPerFrame(), 0);
  EXPECT_FALSE(m.SetFrame(0));
  m.Play(-1, -1);
  EXPECT_FALSE(m.IsPlaying());
  EXPECT_EQ(m.GetFrameBits(), nullptr);
}

TEST(QMovie, BitmapsOfOtherSizesGetTheOverlap) {
  testkit::TempDir dir;
  std::string path = dir.file("m.avi");
  ASSERT_TRUE(moviefix::Make(path, platform::MOVIE_CODEC_RAW32, 3));
  QMovie m(path.c_str());
  m.SetFrame(2);
  QBitMap small(32, 8, 4), large(32, 64, 64);
  m.RenderToBitMap(&small);
  // Red is twice the frame number, here 2 * 2.
  EXPECT_EQ(small.GetBuffer()[0], 4);  // bottom-left pixel of frame 2
  m.RenderToBitMap(&large);
  EXPECT_EQ(large.GetAddress(0, 0)[0], 4);
  // The first pixel right of the frame. Frame 2 has alpha 102, so 0 shows the bitmap was left
  // alone there.
  EXPECT_EQ(large.GetAddress(kW, 0)[3], 0) << "nothing written beside the frame";
  ReportCapture rc;
  // The size matches the frame, leaving the depth as the only reason for the warning.
  QBitMap grey(8, kW, kH);
  m.RenderToBitMap(&grey);
  EXPECT_TRUE(rc.Warned("needs a 32-bit bitmap"));
}

TEST(QMovie, PaintBlitsTheFrameOntoTheCanvas) {
  testkit::TempDir dir;
  std::string path = dir.file("m.avi");
  ASSERT_TRUE(moviefix::Make(path, platform::MOVIE_CODEC_RAW24, 5));
  QMovie m(path.c_str());
  QBitMap target(32, 64, 64);
  QCanvas cv;
  cv.DrawIntoBitmap(&target);
  m.SetFrame(4);
  m.Paint(&cv, 10, 20);
  QColor c;
  // y from the top: the frame's lower half sits below its upper half.
  target.GetColorAt(10 + kW / 2, 20 + 3 * kH / 4, &c);
  // Frame 4: red 4 * 2 = 8, green 250 - 8 = 242.
  EXPECT_EQ(c.GetR(), 8);
  EXPECT_EQ(c.GetG(), 242);
  target.GetColorAt(10 + kW / 2, 20 + kH / 4, &c);
  EXPECT_EQ(c.GetR(), 255);
  target.GetColorAt(5, 5, &c);
  EXPECT_EQ(c.GetR(), 0) << "nothing outside the frame";
  // Without an application (no shell canvas) Paint draws nothing.
  m.Paint(0, 0);
}

TEST(QMovie, NotImplementedOperationsWarn) {
  QMovie m("none.mpg");
  ReportCapture rc;
  EXPECT_EQ(m.GetMaxImageSize(), 0);
  m.RenderToAP(nullptr);
  m.RenderToAP(nullptr, 10);
  EXPECT_TRUE(rc.Warned("QMovie:GetMaxImageSize() nyi"));
  // Both overloads give the same warning, so it counts twice.
  EXPECT_EQ(rc.Count("QMovie:RenderToAP() nyi on this platform"), 2);
  uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The count is in pixels, not bytes: two pixels cover all eight bytes, and bytes 0 and 2 of each
  // change places.
  QMovie::FlipRedBlue(px, 2);
  EXPECT_EQ(px[0], 3);
  EXPECT_EQ(px[2], 1);
  EXPECT_EQ(px[4], 7);
  EXPECT_EQ(px[6], 5);
  QMovieTrack t;
  EXPECT_STREQ(t.ClassName(), "QMovieTrack");
  EXPECT_EQ(t.GetLength(), 0);
}
