// What the race host's headless race shows beside the 3-D picture, checked
// on the pictures it saves (as `./run.sh race` without a display saves
// them) and on what it reports: the HUD's clock reads the track's time of
// day, the speed line stands clear of the lights and the finish flag, the
// results table reads through the cool-down's fade, a dense fog leaves the
// dial whole, the race reports no error and the paint scripts run once per
// painted frame. The race is the sample car on the sample track (the
// test's own copy of the track).
// VT_KEEP_PICTURES names a folder where the race's output folders are kept.
#include <racehost/racehost.h>
#include <racehost/racehostrace.h>

#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qimage.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../../engine/session/tests/support/racepictures.h"
#include "support/racefixture.h"

namespace fs = std::filesystem;
using racepictures::Picture;

namespace {
namespace racelook {

constexpr int kShotW = 640, kShotH = 480;

Picture LoadShot(const fs::path& path) {
  QImage image(path.string().c_str());
  if (!image.IsRead() || image.GetWidth() != kShotW || image.GetHeight() != kShotH) return Picture{};
  return racepictures::FromPixels(kShotW, kShotH, image.GetBuffer(), 4, true);
}

// A point of the 800 x 600 virtual screen (y up) in the picture.
int PicX(float x) {
  return int(x * kShotW / 800.0f);
}
int PicY(float y) {
  return int(y * kShotH / 600.0f);
}

// The clock of the global view (data/gui/globalviews.ini): "HH:MM" from
// (720, 560), 12 x 24 virtual pixels a character, read from the picture.
// Its digits are white bars (seven segments: a digit is the bars it lights),
// far brighter than any picture behind the clock; the colon is two dots.
std::string ReadClock(const Picture& p) {
  auto ink = [&](int x, int y) { return p.At(x, y).Luma() > 120; };
  const int y0 = PicY(556), y1 = PicY(588);
  // The digits' top and bottom rows (y up).
  racepictures::Box all;
  for (int y = y0; y < y1; y++)
    for (int x = PicX(718); x < PicX(782); x++)
      if (ink(x, y)) all.Take(x, y);
  if (all.Height() < 8) return "";
  const int top = all.y1, bottom = all.y0, middle = (top + bottom) / 2;
  // Any ink in a region (x and y inclusive).
  auto lit = [&](int xa, int xb, int ya, int yb) {
    for (int y = std::min(ya, yb); y <= std::max(ya, yb); y++)
      for (int x = xa; x <= xb; x++)
        if (ink(x, y)) return true;
    return false;
  };
  // Segments a (top), b (upper right), c (lower right), d (bottom), e (lower
  // left), f (upper left), g (middle) as bits 0 to 6.
  static const struct {
    int bits;
    char digit;
  } kDigits[] = {{0x3F, '0'}, {0x06, '1'}, {0x5B, '2'}, {0x4F, '3'}, {0x66, '4'},
                 {0x6D, '5'}, {0x7D, '6'}, {0x07, '7'}, {0x7F, '8'}, {0x6F, '9'}};
  std::string text;
  for (int i = 0; i < 5; i++) {
    racepictures::Box box;
    for (int y = bottom; y <= top; y++)
      for (int x = PicX(720 + 12.0f * float(i)) - 1; x < PicX(720 + 12.0f * float(i + 1)) - 1; x++)
        if (ink(x, y)) box.Take(x, y);
    if (box.Empty()) {
      text += ' ';
      continue;
    }
    if (box.Width() <= 3) {
      // A bar the whole height is a 1 (its bars are on the right); dots
      // are the colon.
      text += lit(box.x0, box.x1, top, top - 1) && lit(box.x0, box.x1, bottom, bottom + 1) ? '1' : ':';
      continue;
    }
    const int third = std::max(1, box.Width() / 3);
    const int xl = box.x0, xr = box.x1, xm0 = box.x0 + third, xm1 = box.x1 - third;
    int bits = 0;
    bits |= lit(xm0, xm1, top, top - 1) << 0;
    bits |= lit(xr - third + 1, xr, top - 3, middle + 2) << 1;
    bits |= lit(xr - third + 1, xr, middle - 2, bottom + 3) << 2;
    bits |= lit(xm0, xm1, bottom, bottom + 1) << 3;
    bits |= lit(xl, xl + third - 1, middle - 2, bottom + 3) << 4;
    bits |= lit(xl, xl + third - 1, top - 3, middle + 2) << 5;
    bits |= lit(xm0, xm1, middle + 1, middle - 1) << 6;
    char c = '?';
    for (const auto& d : kDigits)
      if (d.bits == bits) c = d.digit;
    text += c;
  }
  return text;
}

class RaceHostRaceLookE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(racehosttest::OpenRace("Race host race look test", kShotW, kShotH));
  }
  void TearDown() override {
    // The race's folders kept for a look.
    racepictures::KeepRaceFolders(::testing::UnitTest::GetInstance()->current_test_info()->name());
    racehosttest::CloseRace();
  }
  // A headless race of one car (or more) into the folder out (frames 0: to
  // its end); its exit code. onFrame watches every frame.
  int Race(const std::string& out, int frames, const std::string& settings = "", int laps = 0,
           const std::function<void(RaceHost&)>& onFrame = {}, int cars = 1) {
    RaceHostRaceOptions o = racehosttest::RaceOptions(kShotW, kShotH, 5);
    o.settings = settings;
    o.cars = cars;
    o.laps = laps;
    o.out = out;
    o.stopAfterFrames = frames;
    o.onFrame = onFrame;
    return RunRaceHostRace(o);
  }
  // The test's own track with this weather key beside its clouds.
  static void SetTrackWeather(const char* key) {
    const std::string special = testkit::ReadFile("data/tracks/ringwood/special.ini");
    const size_t at = special.find("  clouds=0.5\n");
    ASSERT_NE(at, std::string::npos);
    testkit::WriteFile("data/tracks/ringwood/special.ini",
                       special.substr(0, at) + "  " + key + "\n" + special.substr(at));
  }
  static std::string TimeOfDay(const char* hhmm) {
    return std::string("fx\n{\n  sun\n  {\n    time_of_day=") + hhmm + "\n  }\n}\n";
  }

  testkit::TempDir dir{true};
};

// The clock of the HUD at 12:00 and at 23:00 (the settings' time of day)
// reads those hours; the grid's picture is taken after the fade-in.
TEST_F(RaceHostRaceLookE2E, TheClockReadsTheTimeOfDayAtNoonAndAt23) {
  for (const char* hhmm : {"1200", "2300"}) {
    SCOPED_TRACE(hhmm);
    const std::string out = std::string("race-") + hhmm;
    ASSERT_EQ(Race(out, 600, TimeOfDay(hhmm)), 0);
    const Picture shot = LoadShot(out + "/3-green.tga");
    ASSERT_EQ(shot.w, kShotW);
    EXPECT_EQ(ReadClock(shot), std::string(hhmm, 2) + ":" + std::string(hhmm + 2, 2))
        << racepictures::Describe(shot);
    // The grid's picture once the fade-in from black is over: its sky (a
    // band between the HUD's boxes, below the lights) as bright as three
    // seconds after the green.
    const Picture grid = LoadShot(out + "/1-grid.tga");
    ASSERT_EQ(grid.w, kShotW);
    const float gridSky = racepictures::MeanLuma(grid, PicX(230), PicY(420), PicX(570), PicY(480));
    const float greenSky = racepictures::MeanLuma(shot, PicX(230), PicY(420), PicX(570), PicY(480));
    EXPECT_NEAR(gridSky, greenSky, 6) << "the grid's picture after the fade-in";
  }
}

// A whole race of one lap to its end: in the last picture (the cool-down,
// the 3-D picture faded out) the results table's text stands out from the
// table's background: dark letters on a light ground.
TEST_F(RaceHostRaceLookE2E, TheResultsReadInTheLastPicture) {
  ASSERT_EQ(Race("race-end", 0, "", 1), 0);
  const Picture end = LoadShot("race-end/6-end.tga");
  ASSERT_EQ(end.w, kShotW);
  // The header and the one car's row: from 110 to 190 virtual pixels below
  // the top, from x 92 on.
  std::vector<int> lumas;
  for (int y = kShotH - PicY(190); y < kShotH - PicY(110); y++)
    for (int x = PicX(92); x < PicX(600); x++) lumas.push_back(end.At(x, y).Luma());
  std::sort(lumas.begin(), lumas.end());
  const int dark = lumas[lumas.size() / 50], ground = lumas[lumas.size() / 2];
  const long inked = std::count_if(lumas.begin(), lumas.end(), [&](int l) { return l < ground - 100; });
  EXPECT_GT(ground, 150) << "a light ground: " << racepictures::Describe(end);
  EXPECT_GT(ground - dark, 120) << "dark letters on it";
  EXPECT_GT(inked * 100, long(lumas.size())) << "letters";
  EXPECT_LT(inked * 3, long(lumas.size())) << "letters, not a dark box";
}

// With a dense fog (the track's own fog) the dial is the same as without:
// inside its circle at most the needle and the digits differ; the distance
// fades into the sky's colour.
TEST_F(RaceHostRaceLookE2E, WithADenseFogTheDialIsWhole) {
  ASSERT_EQ(Race("race-clear", 600), 0);
  const std::string special = testkit::ReadFile("data/tracks/ringwood/special.ini");
  const size_t at = special.find("density=0.001");
  ASSERT_NE(at, std::string::npos);
  testkit::WriteFile("data/tracks/ringwood/special.ini",
                     special.substr(0, at) + "density=0.2" + special.substr(at + 13));
  ASSERT_EQ(Race("race-fog", 600), 0);
  const Picture clear = LoadShot("race-clear/3-green.tga");
  const Picture fog = LoadShot("race-fog/3-green.tga");
  ASSERT_EQ(clear.w, kShotW);
  ASSERT_EQ(fog.w, kShotW);
  const int cx = PicX(700), cy = PicY(100), r = PicX(80);
  EXPECT_GT(racepictures::ChangedInRing(clear, fog, cx, cy, r + 6, r + 20, 12), 0.5f)
      << "the fog around the dial";
  EXPECT_LT(racepictures::ChangedInRing(clear, fog, cx, cy, 0, r - 4, 12), 0.2f) << "the dial's face";
  // The fog takes the sky's colour: grass some way off (left of the road,
  // below the horizon) fades into the sky above, not into black.
  const racepictures::Rgb sky = fog.At(PicX(400), PicY(480)), grass = clear.At(100, 250);
  EXPECT_GT(grass.g, grass.b + 20) << "grass without the fog";
  EXPECT_TRUE(fog.At(100, 250).Near(sky, 12)) << "the fogged grass";
  EXPECT_GT(sky.b, 150) << "a bright sky";
}

// Seen from a track camera (the television view) the running lap time and
// the standings at the top left each stand clear: the lap clock's digits
// (white bars, data/cars/sample/views.ini's tv view) lie outside the
// standings' box, and the box's top row is not covered.
TEST_F(RaceHostRaceLookE2E, OnTelevisionTheLapClockLeavesTheStandingsClear) {
  ASSERT_EQ(Race("race-tv", 600, "", 0,
                 [](RaceHost& host) {
                   VScene* scene = host.GetManager()->GetScene();
                   if (scene->GetCamMode() != VScene::CAM_MODE_TRACK)
                     scene->SetCamMode(VScene::CAM_MODE_TRACK, 0);
                 }),
            0);
  const Picture tv = LoadShot("race-tv/3-green.tga");
  ASSERT_EQ(tv.w, kShotW);
  auto white = [&](int x, int y) {
    const racepictures::Rgb c = tv.At(x, y);
    return c.r > 220 && c.g > 220 && c.b > 220;
  };
  // The standings' top row: their orange header (the lap and the session,
  // in dark letters), the rows of the upper left quarter that are orange
  // across most of the box's 180 virtual pixels.
  racepictures::Box header;
  for (int y = PicY(450); y < kShotH; y++) {
    racepictures::Box row;
    for (int x = 0; x < PicX(400); x++) {
      const racepictures::Rgb c = tv.At(x, y);
      if (c.r > 180 && c.g > 100 && c.g < 190 && c.b < 120) row.Take(x, y);
    }
    if (row.Width() > PicX(150)) {
      header.Take(row.x0, y);
      header.Take(row.x1, y);
    }
  }
  ASSERT_FALSE(header.Empty()) << racepictures::Describe(tv);
  EXPECT_GT(header.Width(), PicX(150)) << "the whole header row";
  // Its letters are dark: white on it would be the clock's bars.
  int covered = 0;
  for (int y = header.y0; y <= header.y1; y++)
    for (int x = header.x0; x <= header.x1; x++) covered += white(x, y);
  EXPECT_EQ(covered, 0) << "white on the standings' header";
  // The lap clock's bars: under the time of day at the top right, right of
  // the standings.
  racepictures::Box clock;
  for (int y = PicY(526); y < PicY(554); y++)
    for (int x = PicX(600); x < kShotW; x++)
      if (white(x, y)) clock.Take(x, y);
  EXPECT_GE(clock.Height(), PicY(18)) << "the lap clock's digits";
  EXPECT_GT(clock.Width(), PicX(90)) << "nine characters";
  EXPECT_GT(clock.x0, header.x1);
}

// In the rain (the track's own weather) the sky is an overcast grey, not
// the clear day's blue (0.4, 0.6, 0.9: blue above red by 128), seen on the
// grid's picture.
TEST_F(RaceHostRaceLookE2E, InTheRainTheSkyIsOvercast) {
  ASSERT_NO_FATAL_FAILURE(SetTrackWeather("rain=1"));
  ASSERT_EQ(Race("race-rain", 150), 0);
  const Picture rain = LoadShot("race-rain/1-grid.tga");
  ASSERT_EQ(rain.w, kShotW);
  // The sky's mean colour between the HUD's boxes (the rain's streaks
  // lighten a few of its pixels).
  long r = 0, g = 0, b = 0, n = 0;
  for (int y = PicY(420); y < PicY(480); y++)
    for (int x = PicX(230); x < PicX(570); x++) {
      const racepictures::Rgb c = rain.At(x, y);
      r += c.r;
      g += c.g;
      b += c.b;
      n++;
    }
  ASSERT_GT(n, 0);
  r /= n;
  g /= n;
  b /= n;
  EXPECT_LT(b - r, 45) << "grey, not blue: " << r << " " << g << " " << b;
  EXPECT_GT(g, 100) << "a daylight sky";
}

// In the rain the road looks wet: on the grid, from the chase camera, the
// road right of the car and ahead of its rear wheels is darker than the
// same road in the dry by a clear margin (its colours at 0.55 give about
// 0.77 of the brightness through the track's display curve); the grass
// left of the road is not. Medians of each region: the rain's streaks
// lighten a few of its pixels.
TEST_F(RaceHostRaceLookE2E, InTheRainTheRoadIsDarkAndTheGrassIsNot) {
  ASSERT_EQ(Race("race-dry", 150), 0);
  ASSERT_NO_FATAL_FAILURE(SetTrackWeather("rain=1"));
  ASSERT_EQ(Race("race-wet", 150), 0);
  const Picture dry = LoadShot("race-dry/1-grid.tga"), wet = LoadShot("race-wet/1-grid.tga");
  ASSERT_EQ(dry.w, kShotW);
  ASSERT_EQ(wet.w, kShotW);
  // Picture columns x0..x1 and rows top0..top1 counted from the top.
  static const struct {
    const char* what;
    int x0, top0, x1, top1;
    float most;  // the wet median at most this share of the dry one
    float least;
  } kRegions[] = {
      {"the road right of the car", 420, 300, 490, 330, 0.85f, 0},
      {"the road by the left rear wheel", 140, 420, 215, 470, 0.85f, 0},
      {"the grass left of the road", 20, 240, 120, 280, 1.05f, 0.95f},
  };
  auto median = [](const Picture& p, int x0, int top0, int x1, int top1) {
    std::vector<int> l;
    for (int y = kShotH - top1; y < kShotH - top0; y++)
      for (int x = x0; x < x1; x++) l.push_back(p.At(x, y).Luma());
    std::nth_element(l.begin(), l.begin() + ptrdiff_t(l.size() / 2), l.end());
    return float(l[l.size() / 2]);
  };
  for (const auto& r : kRegions) {
    const float d = median(dry, r.x0, r.top0, r.x1, r.top1), w = median(wet, r.x0, r.top0, r.x1, r.top1);
    EXPECT_GT(d, 40) << r.what << ": lit in the dry";
    EXPECT_LE(w, d * r.most) << r.what << ": dry " << d << ", in the rain " << w;
    EXPECT_GE(w, d * r.least) << r.what << ": dry " << d << ", in the rain " << w;
  }
}

// From the chase camera the car's shadow darkens the road under it: the
// road between the rear wheels, below the body, against the same race with
// the car's shadow at no darkness.
TEST_F(RaceHostRaceLookE2E, FromTheChaseCameraTheCarsShadowDarkensTheRoadUnderIt) {
  ASSERT_EQ(Race("race-shadow", 150), 0);
  fs::remove("data/cars");
  testkit::CopyInstalledFolder(fs::path(VT_SOURCE_DIR) / "data/cars", "data/cars");
  const std::string car = testkit::ReadFile("data/cars/sample/car.ini");
  const std::string shadow = "    texture=shadow.tga\n";
  const size_t at = car.find(shadow);
  ASSERT_NE(at, std::string::npos) << "the sample car's shadow";
  testkit::WriteFile(
      "data/cars/sample/car.ini",
      car.substr(0, at + shadow.size()) + "    intensity_dark=0\n" + car.substr(at + shadow.size()));
  ASSERT_EQ(Race("race-no-shadow", 150), 0);
  const Picture with = LoadShot("race-shadow/1-grid.tga"), without = LoadShot("race-no-shadow/1-grid.tga");
  ASSERT_EQ(with.w, kShotW);
  ASSERT_EQ(without.w, kShotW);
  // Between the rear wheels, just below the body (picture rows 405 to 440
  // from the top, columns 260 to 380).
  const float shaded = racepictures::MeanLuma(with, 260, kShotH - 440, 380, kShotH - 405);
  const float bare = racepictures::MeanLuma(without, 260, kShotH - 440, 380, kShotH - 405);
  EXPECT_LT(shaded, bare - 4) << "under the car with its shadow " << shaded << ", without " << bare;
}

// In the snow the flakes read as flakes: a few soft white dots over the sky
// (between the HUD's boxes, below the lights), not a picture of noise: most
// of the sky stays within a little of its median brightness, and some
// flakes stand out from it.
TEST_F(RaceHostRaceLookE2E, InTheSnowTheFlakesAreFlakes) {
  ASSERT_NO_FATAL_FAILURE(SetTrackWeather("snow=1"));
  ASSERT_EQ(Race("race-snow", 150), 0);
  const Picture snow = LoadShot("race-snow/1-grid.tga");
  ASSERT_EQ(snow.w, kShotW);
  std::vector<int> luma;
  for (int y = PicY(420); y < PicY(480); y++)
    for (int x = PicX(230); x < PicX(570); x++) luma.push_back(snow.At(x, y).Luma());
  ASSERT_FALSE(luma.empty());
  std::vector<int> sorted = luma;
  std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(sorted.size() / 2), sorted.end());
  const int median = sorted[sorted.size() / 2];
  const auto bright = std::count_if(luma.begin(), luma.end(), [&](int l) { return l > median + 20; });
  const double share = double(bright) / double(luma.size());
  EXPECT_LT(share, 0.10) << "the sky under noise: median " << median;
  EXPECT_GT(bright, 20) << "flakes over the sky: median " << median;
}

// On the grid the start lights stand at the top middle, where the finish
// flag comes at the end (150 x 130 virtual pixels from 10 down, centred
// across), and the speed line's box stands at the top right, clear of both:
// under the time of day and the television cameras' lap time (to 72 down)
// and above the results at the race's end (from 97). Down the middle column
// the sky, then the lights' dark panel; the box (the sky at half its
// brightness) wholly right of the flag, from 72 to 97 down.
TEST_F(RaceHostRaceLookE2E, TheSpeedLineStandsClearOfTheStartLightsAndTheFinishFlag) {
  // Two cars for a lap: the flag is out from the first car's flag until the
  // last car's (alone, the car's flag ends the race at once). With the quick
  // start the lights go out at once and the grid's picture, after the
  // fade-in, shows them.
  ASSERT_EQ(Race("race-lights", 0, "race\n{\n  quickstart=1\n}\n", 1, {}, 2), 0);
  const Picture grid = LoadShot("race-lights/1-grid.tga");
  ASSERT_EQ(grid.w, kShotW);
  // Rows from the top.
  auto at = [&](int x, int row) { return grid.At(x, kShotH - 1 - row); };
  auto like = [](const racepictures::Rgb& c, const racepictures::Rgb& sky, int percent) {
    return std::abs(c.b - sky.b * percent / 100) <= 6 && std::abs(c.r - sky.r * percent / 100) <= 6;
  };
  const racepictures::Rgb sky = at(kShotW / 2, 0);
  ASSERT_GT(sky.b, 180) << "the sky at the top middle";
  int row = 0;
  while (row < kShotH / 4 && like(at(kShotW / 2, row), sky, 100)) row++;
  EXPECT_LT(at(kShotW / 2, row).Luma(), 60) << "the lights' panel at row " << row;
  EXPECT_GE(row, kShotH - PicY(590)) << "the lights where the finish flag comes (from 10 down)";
  EXPECT_LT(row, kShotH - PicY(460)) << "and within its 130";

  // The box across its middle row (its text leaves its edges clear).
  const int boxRow = kShotH - PicY(515);
  const racepictures::Rgb right = at(kShotW - 2, boxRow);
  ASSERT_GT(right.b, 180) << "the sky right of the box";
  int boxLeft = -1, boxRight = -1;
  for (int x = kShotW / 2; x < kShotW; x++)
    if (like(at(x, boxRow), right, 50)) {
      if (boxLeft < 0) boxLeft = x;
      boxRight = x;
    }
  ASSERT_GE(boxLeft, 0) << "no box on row " << boxRow;
  EXPECT_GE(boxRight - boxLeft, 200) << "the box from " << boxLeft << " to " << boxRight;
  EXPECT_GT(boxLeft, PicX(475)) << "right of the finish flag";
  EXPECT_LT(boxRight, kShotW - 4);
  // Its top and bottom down its left column.
  row = 0;
  while (row < boxRow && !like(at(boxLeft + 2, row), right, 50)) row++;
  EXPECT_GE(row, kShotH - PicY(528)) << "below the time of day and the lap time";
  while (row < kShotH / 4 && like(at(boxLeft + 2, row), right, 50)) row++;
  EXPECT_LE(row, kShotH - PicY(503)) << "above the results";
  EXPECT_GT(row, boxRow);

  // Car 0's flag (it wins from the front of the grid): the race picture's
  // chequered flag where the lights stood, the sky left of it and between
  // it and the box on the box's middle row.
  const Picture flag = LoadShot("race-lights/5-flag.tga");
  ASSERT_EQ(flag.w, kShotW);
  int black = 0, white = 0, all = 0;
  for (int y = PicY(465); y < PicY(585); y++)
    for (int x = PicX(330); x < PicX(470); x++, all++) {
      const racepictures::Rgb c = flag.At(x, y);
      black += c.Luma() < 50;
      white += c.r > 200 && c.g > 200 && c.b > 200;
    }
  EXPECT_GT(black * 3, all) << "the flag's black squares: " << racepictures::Describe(flag);
  EXPECT_GT(white * 3, all) << "and its white ones";
  for (const int x : {PicX(300), PicX(490), boxLeft - 4}) {
    const racepictures::Rgb c = flag.At(x, PicY(515));
    EXPECT_TRUE(c.b > 180 && c.b > c.r + 40) << "sky at x " << x << " of the flag's picture";
  }
}

// The sample race reports no error (no "** Error" line in its output),
// and the track's paint scripts run once per painted frame: a paint script
// of the test's own that reports each run.
TEST_F(RaceHostRaceLookE2E, NoErrorAndPaintScriptsOncePerFrame) {
  testkit::WriteFile("data/tracks/ringwood/scripts/paint/count.vsx", "qdbg \"paint script ran\"\n");
  int paints = -1;
  ReportCapture reports;
  ASSERT_EQ(Race("race-count", 200, "", 0,
                 [&](RaceHost& host) { paints = host.GetManager()->GetScene()->GetPaintCount(); }),
            0);
  EXPECT_TRUE(reports.Errors().empty()) << reports.All();
  int runs = 0;
  for (const std::string& d : reports.Debug()) runs += d.find("paint script ran") != std::string::npos;
  EXPECT_GT(paints, 20);
  EXPECT_EQ(runs, paints) << "once per painted frame";
}

}  // namespace racelook
}  // namespace
