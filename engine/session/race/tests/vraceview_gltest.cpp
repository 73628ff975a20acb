// The race views on a real window (the test run's Xvfb) at 800 x 600, so a
// virtual unit is one pixel: labels of each colour, the running order with
// simulator numbers, the focused car's panel, the leader's crossing and the
// results table painted and read back; the focused car's blinking race
// flag and the standings picture under the crossing list and the results.
#include <engine/session/enginehelpers.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vraceview.h>
#include <engine/session/vscene.h>
#include <engine/session/vstandings.h>

#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qshell.h>
#include <testkit/reportcapture.h>
#include <testkit/testapp.h>

#include <GL/gl.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "support/lapracefixture.h"

using lapracetest::LapRace;

namespace {

constexpr int kRaceViewW = 800, kRaceViewH = 600;

class VRaceViewDisplay : public LapRace {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data");
    std::filesystem::create_directory_symlink(std::string(VT_SOURCE_DIR) + "/data/fonts", "data/fonts");
    SetScreenScaleWindow(kRaceViewW, kRaceViewH);
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("sessiontest", "Race view test", kRaceViewW, kRaceViewH));
    marlGetDGlobal();
  }
  void TearDown() override {
    view.reset();
    LapRace::TearDown();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    ResetScreenScale();
  }
  void MakeView() {
    view = std::make_unique<VRaceView>(scene, timing.get(), standings.get());
    VRaceView::SetCurrent(view.get());
  }
  void Begin(float grey = 0) {
    QCanvas* cv = app->GetShell()->GetCanvas();
    cv->Select();
    cv->Set2D();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(grey, grey, grey, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void Grab() { testkit::ReadBackBuffer(kRaceViewW, kRaceViewH, &pixels); }
  // The pixel at x, y from the top.
  const uint8_t* At(int x, int y) const { return &pixels[(size_t(kRaceViewH - 1 - y) * kRaceViewW + x) * 4]; }
  void ExpectColour(int x, int y, int r, int g, int b, const char* what) const {
    const uint8_t* p = At(x, y);
    EXPECT_NEAR(p[0], r, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(p[1], g, 2) << what;
    EXPECT_NEAR(p[2], b, 2) << what;
  }
  // Pixels in [x0, x1) x [y0, y1) (from the top) whose value passes.
  template <typename F>
  int CountIn(int x0, int y0, int x1, int y1, F f) const {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++)
        if (f(At(x, y))) n++;
    return n;
  }
  // Text ink against the boxes: light (white text, anti-aliased) or dark.
  static bool White(const uint8_t* p) { return p[0] + p[1] + p[2] > 400; }
  static bool Dark(const uint8_t* p) { return p[0] + p[1] + p[2] < 150; }

  std::unique_ptr<VRaceView> view;
  std::vector<uint8_t> pixels;
};

// Alpha 200 over black.
int Over(int c) {
  return c * 200 / 255;
}

}  // namespace

TEST_F(VRaceViewDisplay, LabelsFillTheirBoxesInTheirColours) {
  Make(1, 1);
  MakeView();
  Begin();
  const struct {
    int kind, r, g, b;
    bool darkText;
  } kinds[] = {{VRaceView::BLACK, 0, 0, 0, false},
               {VRaceView::WHITE, Over(255), Over(255), Over(255), true},
               {VRaceView::ORANGE, Over(255), Over(163), Over(54), true},
               {VRaceView::GREY, Over(90), Over(90), Over(90), false},
               {VRaceView::RED, Over(255), 0, 0, false}};
  for (int i = 0; i < 5; i++)
    view->PaintLabel(QRect(100, 100 + 30 * i, 200, 25), kinds[i].kind, "Label", -6, -1);
  view->PaintLabel(QRect(400, 100, 200, 25), VRaceView::GREY, "Numbered", 10, 4);
  Grab();
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    ExpectColour(290, 100 + 30 * i + 3, kinds[i].r, kinds[i].g, kinds[i].b, "box");
    EXPECT_EQ(
        CountIn(300, 100 + 30 * i, 310, 125 + 30 * i, [](const uint8_t* p) { return p[0] || p[1] || p[2]; }),
        0)
        << "nothing beyond the box";
    // The text starts 6 in and is light on dark boxes, dark on light ones.
    const int ink = CountIn(106, 100 + 30 * i, 160, 125 + 30 * i, kinds[i].darkText ? Dark : White);
    EXPECT_GT(ink, 5);
  }
  // The position square: opaque red with the number, then the box.
  ExpectColour(402, 102, 250, 52, 52, "position square");
  EXPECT_GT(CountIn(400, 100, 425, 125, White), 2) << "the number 5";
  ExpectColour(430, 102, Over(90), Over(90), Over(90), "the box after the square");
  EXPECT_GT(CountIn(500, 100, 590, 125, White), 5) << "right-aligned text, 10 from the right";
  EXPECT_EQ(CountIn(591, 102, 600, 123, White), 0);
}

TEST_F(VRaceViewDisplay, TheSimListShowsTheRunningOrder) {
  Make(3, 1);
  Car(0)->driver = "Ann_Lee_3";
  Car(1)->driver = "Bob_11";
  Car(2)->driver = "";
  Car(0)->trackDistance = 100;
  Car(1)->trackDistance = 300;
  Car(2)->trackDistance = 200;
  standings->UpdateStandings();
  MakeView();
  race->SetRaceView(5);
  Begin();
  view->PaintStart();
  Grab();
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    const int y = 40 + 24 * k;
    ExpectColour(31, y + 1, Over(255), 0, 0, "rank box");
    EXPECT_GT(CountIn(30, y, 46, y + 24, White), 0) << "the rank";
    ExpectColour(294, y + 2, k % 2 ? Over(90) : 0, k % 2 ? Over(90) : 0, k % 2 ? Over(90) : 0, "alternating");
    EXPECT_GT(CountIn(52, y, 200, y + 24, White), k == 1 ? 0 : 5) << "the name, or '-' without a driver";
  }
  EXPECT_EQ(CountIn(30, 40 + 72, 300, 40 + 96, White), 0) << "three rows only";
  // The view paints its boxes first and its texts after them in one page:
  // the same pixels as each label painted whole in turn, and texturing and
  // blending off afterwards as the canvas expects.
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  const std::vector<uint8_t> viewPixels = pixels;
  Begin();
  for (int k = 0; k < 3; k++) {
    char text[128];
    std::snprintf(text, sizeof(text), "%d", k + 1);
    view->PaintLabel(QRect{30, 40 + 24 * k, 16, 24}, VRaceView::RED, text, -3, -1);
    VRaceView::FormatSimLabel(VLapTiming::CarDriver(scene->GetCar(standings->GetStanding(k))), 0, text,
                              int(sizeof(text)));
    view->PaintLabel(QRect{46, 40 + 24 * k, 250, 24}, k % 2 ? VRaceView::GREY : VRaceView::BLACK, text, -6,
                     -1);
  }
  Grab();
  EXPECT_TRUE(pixels == viewPixels) << "labels painted one by one differ from the view";
  EXPECT_EQ(VRaceView::GetSimNumber("Bob_11"), 11);
  EXPECT_EQ(VRaceView::GetSimNumber("Ann_Lee_3"), 3);
  EXPECT_EQ(VRaceView::GetSimNumber("sim_1"), 1);
  EXPECT_EQ(VRaceView::GetSimNumber("sim_12x"), 12);
  EXPECT_EQ(VRaceView::GetSimNumber("nobody"), 0);
  EXPECT_EQ(VRaceView::GetSimNumber(nullptr), 0);
  // The French form is wider by its "u": the label's text reaches further.
  auto inkEnd = [this](int row) {
    int end = 0;
    for (int x = 52; x < 296; x++)
      if (CountIn(x, 40 + 24 * row + 4, x + 1, 40 + 24 * row + 20, White) > 0) end = x;
    return end;
  };
  const int english = inkEnd(0);
  view->SetLanguage(1);
  Begin();
  view->PaintStart();
  Grab();
  EXPECT_GT(inkEnd(0), english + 3) << "simu";
  char text[64];
  const struct {
    const char* driver;
    int language;
    const char* text;
  } labels[] = {{"Bob_11", 0, "Bob 11 (sim 11)"},
                {"Bob_11", 1, "Bob 11 (simu 11)"},
                {"Ann_Lee_3", 1, "Ann Lee 3 (simu 3)"},
                {"nobody", 2, "nobody (sim 0)"},
                {nullptr, 1, "-"}};
  for (const auto& l : labels) {
    VRaceView::FormatSimLabel(l.driver, l.language, text, int(sizeof(text)));
    EXPECT_STREQ(text, l.text);
  }
}

TEST_F(VRaceViewDisplay, TheCarPanelAndTheCrossingRows) {
  Make(2, 1, false, "laps=3\n");
  Running();
  MakeView();
  scene->SetFocusCar(Car(1));
  const int t0 = race->GetRaceStartTime();
  Car(0)->trackDistance = 20;
  Car(1)->trackDistance = 10;
  Frame();
  Cross(0, t0 + 100);
  Cross(1, t0 + 1600);
  Frame();
  race->SetRaceView(6);
  Begin();
  view->PaintStart();
  Grab();
  // Orange lap row, white driver row with the position square, black time
  // row; then the car ahead (white) and its gap (grey).
  ExpectColour(197, 21, Over(255), Over(163), Over(54), "lap row");
  ExpectColour(22, 46, 250, 52, 52, "position square");
  ExpectColour(197, 46, Over(255), Over(255), Over(255), "driver row");
  ExpectColour(197, 71, 0, 0, 0, "time row");
  EXPECT_GT(CountIn(20, 70, 200, 95, White), 2) << "the running time";
  ExpectColour(197, 102, Over(255), Over(255), Over(255), "car ahead");
  ExpectColour(197, 127, Over(90), Over(90), Over(90), "gap ahead");

  race->SetRaceView(1);
  Begin();
  view->PaintStart();
  Grab();
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    const int y = 520 + 26 * i;
    ExpectColour(193, y + 1, Over(255), 0, 0, "row number");
    ExpectColour(456, y + 1, Over(255), Over(255), Over(255), "driver");
    ExpectColour(606, y + 1, 0, 0, 0, "lap or gap");
    EXPECT_GT(CountIn(458, y, 608, y + 24, White), 2);
  }
  // A car without a driver stops the view with the error.
  Car(0)->driver = "";
  ReportCapture capture;
  Begin();
  view->PaintStart();
  EXPECT_TRUE(capture.Erred("No driver associated with car 0")) << capture.All();
}

TEST_F(VRaceViewDisplay, TheResultsTableListsTheRankedCars) {
  Make(3, 1, false, "laps=2\n");
  Running();
  MakeView();
  const int t0 = race->GetRaceStartTime();
  Laps(0, 3, t0 + 100, 60000);
  Laps(1, 2, t0 + 300, 62000);
  Car(0)->trackDistance = 2000;
  Car(1)->trackDistance = 1500;
  Car(2)->driver = "";  // skipped with the error
  race->SetRaceView(4);
  ReportCapture capture;
  view->UpdateResults();
  const VResultsTable* r = view->GetResults(VRace::SESSION_RACE);
  ASSERT_EQ(r->GetCount(), 3);
  EXPECT_EQ(r->GetEntry(0)->carIndex, 0);
  Begin(1.0f);  // the results are black on the standings picture
  view->PaintStart();
  Grab();
  EXPECT_TRUE(capture.Erred("No driver associated with car 2")) << capture.All();
  // Titles at 110 from the top, rows 40 apart: two result rows, no third.
  EXPECT_GT(CountIn(92, 110, 700, 135, Dark), 20) << "titles";
  EXPECT_GT(CountIn(92, 150, 700, 175, Dark), 20) << "the winner";
  EXPECT_GT(CountIn(92, 190, 700, 215, Dark), 20) << "second";
  EXPECT_EQ(CountIn(92, 230, 700, 255, Dark), 0) << "the car without a driver is skipped";
  // The winner's race time (3 minutes) has no hours field: its text is as
  // wide as its best lap's (both minutes, seconds and thousandths). The
  // time's column starts at 322, the best lap's at 592.
  auto inkWidth = [&](int x0, int x1) {
    int right = x0;
    for (int x = x0; x < x1; x++)
      if (CountIn(x, 150, x + 1, 175, Dark) > 0) right = x;
    return right - x0;
  };
  EXPECT_NEAR(inkWidth(322, 472), inkWidth(592, 800), 2) << "the winner's time and best lap";
  char text[32];
  VRaceView::FormatRaceTime(3723456, text);
  EXPECT_STREQ(text, "1.02:03.4");
  VRaceView::FormatRaceTime(83456, text);
  EXPECT_STREQ(text, "1:23.4");
  VRaceView::FormatRaceTime(9950, text);
  EXPECT_STREQ(text, "9.9");
}

// Once the finish flag is out, the race picture's chequered flag stands
// where the start lights stood: 150 x 130 centred across, from 10 to 140
// down, in black and white squares and nothing of it outside; not before.
TEST_F(VRaceViewDisplay, TheFinishFlagIsTheRacePicturesFlagAtTheTopMiddle) {
  std::filesystem::create_directory_symlink(std::string(VT_SOURCE_DIR) + "/data/images", "data/images");
  Make(2, 1);
  scene->SetFocusCar(Car(0));
  Running();
  MakeView();
  race->SetRaceView(0);
  auto lit = [](const uint8_t* p) { return p[0] + p[1] + p[2] > 600; };
  auto outside = [&] {
    return CountIn(0, 0, 320, 150, lit) + CountIn(480, 0, 800, 150, lit) + CountIn(320, 145, 480, 300, lit);
  };
  Begin();
  view->PaintStart();
  Grab();
  EXPECT_FALSE(view->PaintedFinishFlag());
  EXPECT_EQ(CountIn(325, 10, 475, 140, lit), 0) << "no flag while the race runs";

  race->WaveFinishFlag();
  ASSERT_EQ(race->GetState(), VRace::FINISH_FLAG);
  Begin(0.5f);
  view->PaintStart();
  Grab();
  EXPECT_TRUE(view->PaintedFinishFlag());
  // Over a grey ground: the flag's white and black squares, each a good
  // share of the quad (the picture's flag fills most of its rectangle).
  auto dark = [](const uint8_t* p) { return p[0] + p[1] + p[2] < 90; };
  const int area = 150 * 130;
  EXPECT_GT(CountIn(325, 10, 475, 140, lit), area / 5) << "white squares";
  EXPECT_GT(CountIn(325, 10, 475, 140, dark), area / 5) << "black squares";
  EXPECT_EQ(outside(), 0) << "nothing of it outside the quad";
  EXPECT_EQ(CountIn(0, 0, 320, 150, dark) + CountIn(480, 0, 800, 150, dark), 0);
}

TEST_F(VRaceViewDisplay, TheFocusedCarsRaceFlagBlinksWhileTheRaceRuns) {
  std::filesystem::create_directory_symlink(std::string(VT_SOURCE_DIR) + "/data/images", "data/images");
  Make(2, 1);
  scene->SetFocusCar(Car(0));
  Running();
  Car(0)->raceFlags = VSceneCar::RACE_FLAG_DISQUALIFIED;
  MakeView();
  race->SetRaceView(0);
  // Shown during the first 670 ms of every 1024, in the flag rectangle
  // (325, 160, 150 x 110 by default).
  const struct {
    int t;
    bool shown;
  } frames[] = {{1024 * 5, true}, {1024 * 5 + 669, true}, {1024 * 5 + 670, false}, {1024 * 6 - 1, false}};
  for (const auto& f : frames) {
    SCOPED_TRACE(f.t);
    SetTime(f.t);
    Begin();
    view->PaintStart();
    Grab();
    EXPECT_EQ(view->PaintedFlag(), f.shown);
    const int lit = CountIn(325, 160, 475, 270, [](const uint8_t* p) { return p[0] + p[1] + p[2] > 30; });
    if (f.shown) {
      EXPECT_GT(lit, 500) << "the flag picture";
    } else {
      EXPECT_EQ(lit, 0);
    }
    EXPECT_EQ(CountIn(0, 0, 320, 150, [](const uint8_t* p) { return p[0] + p[1] + p[2] > 30; }), 0)
        << "nothing outside the rectangle";
  }
  // Not once the race is over, and not for another car than the focused.
  scene->SetFocusCar(Car(1));
  SetTime(1024 * 7);
  Begin();
  view->PaintStart();
  EXPECT_FALSE(view->PaintedFlag());
  // Which picture: disqualified before a car problem before the wrong
  // direction, which shows only when the race shows it.
  using V = VRaceView;
  EXPECT_EQ(V::FlagPictureOf(0, 0), V::NO_FLAG);
  EXPECT_EQ(V::FlagPictureOf(3, 0), V::FLAG_DISQUALIFY);
  EXPECT_EQ(V::FlagPictureOf(2 | 4, VRace::FLAG_SHOW_WRONG_DIRECTION), V::FLAG_CAR_PROBLEM);
  EXPECT_EQ(V::FlagPictureOf(4, VRace::FLAG_SHOW_WRONG_DIRECTION), V::FLAG_WRONG_DIRECTION);
  EXPECT_EQ(V::FlagPictureOf(4, 0), V::NO_FLAG);
  EXPECT_TRUE(V::FlagBlinkShown(0));
  EXPECT_FALSE(V::FlagBlinkShown(1023));
  // The car header's lap: never beyond the race's laps once they are driven.
  const int laps[][3] = {{0, 3, 1}, {2, 3, 3}, {3, 3, 3}, {5, 0, 6}, {5, VRace::NO_LAP_LIMIT, 6}};
  for (const auto& l : laps) EXPECT_EQ(V::HeaderLap(l[0], l[1]), l[2]) << l[0] << " of " << l[1];
}

TEST_F(VRaceViewDisplay, TheStandingsPictureLiesUnderTheCrossingListAndTheResults) {
  std::filesystem::create_directory_symlink(std::string(VT_SOURCE_DIR) + "/data/images", "data/images");
  Make(2, 1);
  Running();
  MakeView();
  const struct {
    int view, x0, y0, x1, y1;  // the picture's rectangle from the top
  } views[] = {{3, 49, 71, 751, 571}, {4, 0, 0, 800, 600}};
  for (const auto& v : views) {
    SCOPED_TRACE(v.view);
    race->SetRaceView(v.view);
    Begin();
    view->PaintStart();
    Grab();
    EXPECT_TRUE(view->PaintedStandings());
    const int w = v.x1 - v.x0, h = v.y1 - v.y0;
    EXPECT_GT(CountIn(v.x0, v.y0, v.x1, v.y1, [](const uint8_t* p) { return p[0] + p[1] + p[2] > 30; }),
              w * h / 4)
        << "the picture";
    if (v.view == 3) {
      EXPECT_EQ(CountIn(0, 0, 40, 600, [](const uint8_t* p) { return p[0] + p[1] + p[2] > 30; }), 0)
          << "centred, 703 wide";
    }
  }
  race->SetRaceView(6);
  Begin();
  view->PaintStart();
  EXPECT_FALSE(view->PaintedStandings());
}
