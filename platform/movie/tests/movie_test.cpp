// Movies made here through FFmpeg's encoders, read back by frame index.
#include <platform/movie.h>
#include <platform/movie_writer.h>

#include <gtest/gtest.h>

#include <testkit/tempdir.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace platform;

namespace {

// With 30 frames the values Fill derives from the index stay within a byte: frame 29 gives red 29
// * 8 = 232, green 200 - 116 = 84 and alpha 129.
constexpr int kW = 64, kH = 48, kFrames = 30;

// Frame i: the bottom half in a colour that encodes i, the top half white;
// alpha 100 + i (kept only by 32-bit movies).
void Fill(int index, uint8_t* rgba, void*) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = rgba + (size_t(y) * kW + x) * 4;
      // Row 0 is the bottom row of the picture, so rows 0 to 23 form the bottom half.
      bool bottom = y < kH / 2;
      p[0] = bottom ? uint8_t(index * 8) : 255;
      p[1] = bottom ? uint8_t(200 - index * 4) : 255;
      p[2] = bottom ? 40 : 255;
      p[3] = uint8_t(100 + index);
    }
}

// One codec under test with what reading it back should give: the reported bit depth and the
// allowed error per colour channel. The name becomes part of the file name and the test name, so
// it must be unique and alphanumeric.
struct Kind {
  MovieCodec codec;
  int bits;
  int tolerance;
  const char* name;
};

// Each test writes its own movie with the codec under test and opens it again, so no decoder
// position carries over from one test to the next.
class MovieByIndex : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    path = dir.file(std::string(GetParam().name) + ".avi");
    std::string err;
    ASSERT_TRUE(MovieWriteAVI(path.c_str(), GetParam().codec, kW, kH, 25, kFrames, Fill, nullptr, &err))
        << err;
    movie = MovieOpen(path.c_str(), &err);
    ASSERT_NE(movie, nullptr) << err;
  }
  void TearDown() override { MovieClose(movie); }

  // Checks the picture against Fill(index): a pixel of the bottom half and
  // one of the top half.
  void Check(int index) {
    const uint8_t* f = MovieFrameRGBA(movie, index);
    ASSERT_NE(f, nullptr) << "frame " << index;
    const int tol = GetParam().tolerance;
    // Samples the middle of each half, far from the colour edge at row 24 where lossy compression
    // could blend the two. Here that is row 12, column 32, byte (12 * 64 + 32) * 4 = 3200. Finding
    // the index colour there also proves that rows come back bottom first.
    const uint8_t* lo = f + (size_t(kH / 4) * kW + kW / 2) * 4;
    const uint8_t* hi = f + (size_t(3 * kH / 4) * kW + kW / 2) * 4;
    EXPECT_NEAR(lo[0], index * 8, tol) << "frame " << index;
    EXPECT_NEAR(lo[1], 200 - index * 4, tol) << "frame " << index;
    EXPECT_NEAR(lo[2], 40, tol) << "frame " << index;
    EXPECT_NEAR(hi[0], 255, tol) << "frame " << index;
    // Alpha is compared exactly: a 24-bit movie stores none and must read as opaque 255, while
    // frame 29 of the 32-bit one gives 129.
    EXPECT_EQ(lo[3], GetParam().bits == 32 ? 100 + index : 255) << "frame " << index;
  }

  testkit::TempDir dir;
  std::string path;
  Movie* movie = nullptr;
};

}  // namespace

// The raw kinds only reorder bytes and so allow no error; MPEG-4 goes through YUV and a quantiser
// and may be off by 12.
INSTANTIATE_TEST_SUITE_P(Codecs, MovieByIndex,
                         ::testing::Values(Kind{MOVIE_CODEC_MPEG4, 24, 12, "mpeg4"},
                                           Kind{MOVIE_CODEC_RAW24, 24, 0, "raw24"},
                                           Kind{MOVIE_CODEC_RAW32, 32, 0, "raw32"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(MovieByIndex, DescribesTheStream) {
  const MovieInfo& info = MovieGetInfo(movie);
  EXPECT_EQ(info.width, kW);
  EXPECT_EQ(info.height, kH);
  EXPECT_EQ(info.frames, kFrames);
  // Compared as a quotient, since the same rate can be stored as different fractions.
  EXPECT_EQ(info.rateNum / info.rateDen, 25);
  // 30 frames at 25 per second last 1.2 seconds.
  EXPECT_EQ(info.durationMs, 1200);
  EXPECT_EQ(info.bits, GetParam().bits);
}

TEST_P(MovieByIndex, EveryFrameInOrderIncludingTheLast) {
  for (int i = 0; i < kFrames; ++i) Check(i);
}

TEST_P(MovieByIndex, FramesOutOfOrderSeek) {
  // Mixes long jumps both ways, a single step forward (5, 6), a single step back (12, 11) and a
  // return to the last frame.
  const int order[] = {29, 0, 17, 5, 6, 28, 12, 11, 29, 1};
  for (int i : order) Check(i);
}

TEST_P(MovieByIndex, IndicesOutsideTheStreamGiveNothing) {
  EXPECT_EQ(MovieFrameRGBA(movie, -1), nullptr);
  EXPECT_EQ(MovieFrameRGBA(movie, kFrames), nullptr);
  // A refused index must leave the movie usable, so a valid frame is read afterwards.
  Check(kFrames - 1);
}

TEST(Movie, OpenFailuresSayWhy) {
  testkit::TempDir dir;
  std::string err;
  EXPECT_EQ(MovieOpen(dir.file("missing.avi").c_str(), &err), nullptr);
  EXPECT_FALSE(err.empty());
  // Starts like an AVI but has no usable structure. The temporary stream closes at the end of the
  // statement, so the text is on disk before the open.
  std::ofstream(dir.file("junk.avi")) << "RIFF....AVI LIST this is no movie";
  err.clear();
  EXPECT_EQ(MovieOpen(dir.file("junk.avi").c_str(), &err), nullptr);
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(MovieFrameRGBA(nullptr, 0), nullptr);
  EXPECT_EQ(MovieGetInfo(nullptr).frames, 0);
}

TEST(Movie, EmptyMovieHasNoFrames) {
  testkit::TempDir dir;
  std::string path = dir.file("empty.avi"), err;
  // Fill paints 64 x 48 pixels whatever the movie's size; it can be passed for a 16 x 16 one only
  // because zero frames mean it is never called.
  ASSERT_TRUE(MovieWriteAVI(path.c_str(), MOVIE_CODEC_RAW24, 16, 16, 25, 0, Fill, nullptr, &err)) << err;
  Movie* m = MovieOpen(path.c_str(), &err);
  // The reader may refuse a movie without frames or open it as empty; both pass.
  if (m) {
    EXPECT_EQ(MovieGetInfo(m).frames, 0);
    EXPECT_EQ(MovieFrameRGBA(m, 0), nullptr);
    MovieClose(m);
  }
}
