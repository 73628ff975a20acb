// The movie screen's sound names and frame choice (the screen itself:
// vmovieplayback_gltest.cpp).
#include <engine/session/vmovieplayback.h>

#include <gtest/gtest.h>

TEST(VMoviePlaybackNames, TheSoundIsTheMovieNameWithWav) {
  // Only an extension after the last dot of the last path part is swapped. The dot in
  // "clips.v2/intro" belongs to the folder, so that name stays whole, and "a.b.wmv" loses just
  // ".wmv".
  const struct {
    const char* movie;
    const char* sound;
  } cases[] = {
      {"intro.avi", "intro.wav"},
      {"intro", "intro"},
      {"a.b.wmv", "a.b.wav"},
      {"clips.v2/intro", "clips.v2/intro"},
      {"clips/intro.avi", "clips/intro.wav"},
      {"", ""},
      {".avi", ".wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(VMoviePlayback::SoundNameFor(c.movie), c.sound) << c.movie;
  // A null movie name gives an empty sound name, as "" does.
  EXPECT_EQ(VMoviePlayback::SoundNameFor(nullptr), "");
}

TEST(VMoviePlaybackNames, TheFrameFollowsTheClockAndStopsAtTheLast) {
  // The frame is ms * fps / 1000 cut down to a whole number, then held in 0..frames-1: 39 ms at 25
  // fps is 0.975, so 0, and 60000 ms stays at 249. A rate of 0 counts as 25, so 500 ms gives 12.
  const struct {
    int ms;
    float fps;
    int frames, frame;
  } cases[] = {
      {0, 25, 250, 0},      {39, 25, 250, 0},      {40, 25, 250, 1}, {9960, 25, 250, 249},
      {9999, 25, 250, 249}, {60000, 25, 250, 249}, {-5, 25, 250, 0}, {500, 10, 250, 5},
      {500, 0, 250, 12},    {100, 25, 0, 0},       {100, 25, 1, 0},  {1000, 29.97f, 100, 29},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VMoviePlayback::FrameAt(c.ms, c.fps, c.frames), c.frame) << c.ms << " ms " << c.fps << " fps";
}

TEST(VMoviePlaybackNames, AnEmptyScreenHasDefaults) {
  VMoviePlayback p;
  EXPECT_EQ(p.GetScaleX(), 1.0f);
  EXPECT_EQ(p.GetScaleY(), 1.0f);
  EXPECT_EQ(p.GetFramesPerSecond(), 25.0f);
  EXPECT_EQ(p.GetFrameCount(), 0);
  EXPECT_FALSE(p.Advance());
  p.Play();  // nothing without a movie
  EXPECT_EQ(p.GetFramesShown(), 0);
  p.SetScale(0.5f, 2.0f);
  EXPECT_EQ(p.GetScaleX(), 0.5f);
  EXPECT_EQ(p.GetScaleY(), 2.0f);
}
