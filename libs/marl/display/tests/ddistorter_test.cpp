// The projector warp's picture, its editing keys and timer, and its
// settings, without a display.
#include <marl/ddistorter.h>
#include <marl/dedgeblend.h>
#include <tessel/qbitmap.h>
#include <tessel/qevent.h>
#include <tessel/qinfo.h>
#include <tessel/qtimer.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {
// Time in milliseconds returned by the fake clock; tests advance it by hand instead of waiting.
uint32_t g_now = 0;
uint32_t Clock() {
  return g_now;
}
QEvent Key(int n) {
  QEvent e;
  e.type = QEvent::KEYPRESS;
  e.n = n;
  return e;
}
testkit::TempDir g_dir;
// Wraps the body in the renderer and distorter sections, so its keys are found under the prefix
// "renderer.distorter".
std::unique_ptr<QInfo> Tree(const std::string& body) {
  auto info = std::make_unique<QInfo>(g_dir.file("distorter.ini").c_str(), QInfo::QUIET);
  std::string text = "renderer\n{\ndistorter\n{\n" + body + "}\n}\n";
  info->ReadText(text.data(), text.size());
  return info;
}
// The two 16-bit displacements of a texel (x, y from the top).
void Texel(const QBitMap* bm, int x, int y, int* dx, int* dy) {
  // The bitmap is addressed from the bottom row, so row 0 from the top of a 64-high picture is row
  // 63 here. Each displacement has its high byte first: 0x80, 0x00 reads as 32768.
  const uint8_t* p = bm->GetAddress(x, bm->GetHeight() - 1 - y);
  *dx = p[0] << 8 | p[1];
  *dy = p[2] << 8 | p[3];
}
// Reads in binary mode, so line ends are compared unchanged.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts QTimer on the fake clock for one test and takes it off afterwards, so other tests do not
// run on a stopped clock.
class DDistorterClock : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    QTimer::SetClock(Clock);
  }
  void TearDown() override { QTimer::SetClock(nullptr); }
};
}  // namespace

// For sample 7 of 8 the position is 7 / (7 + 1/7) + 0.5/7 = 0.98 + 0.0714 = 1.0514, which is past
// the end of the axis. The encoded values agree with (d + 1) / 2 * 65535 rounded and held within
// 16 bits: 0 gives 32767.5 and so 32768, 0.5 gives 49151.25 and so 49151.
TEST(DDistorter, SamplePositionsAndEncoding) {
  EXPECT_FLOAT_EQ(DDistorter::SamplePosition(0, 8), 0.5f / 7);
  EXPECT_FLOAT_EQ(DDistorter::SamplePosition(7, 8), 7 / (7 + 1 / 7.0f) + 0.5f / 7);
  // The last samples of an axis fall a little beyond 1 (dropped).
  EXPECT_FLOAT_EQ(DDistorter::SamplePosition(3, 4), 3 / (3 + 1 / 3.0f) + 0.5f / 3);
  EXPECT_GT(DDistorter::SamplePosition(2047, 2048), 1.0f);
  struct Case {
    float d;
    int v;
  } cases[] = {{0, 32768}, {-1, 0}, {1, 65535}, {-1 / 65535.0f, 32767}, {0.5f, 49151}, {-3, 0}, {2, 65535}};
  for (const Case& c : cases) EXPECT_EQ(DDistorter::Encode(c.d), c.v) << c.d;
}

TEST(DDistorter, DefaultGridWritesNoDisplacement) {
  auto info = Tree("enable=1\ntexture_size=64\n");
  DDistorter d;
  d.LoadSettings(info.get(), "renderer.distorter");
  std::unique_ptr<QBitMap> warp(d.MakeWarp());
  ASSERT_NE(warp, nullptr);
  int written = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      int dx, dy;
      Texel(warp.get(), x, y, &dx, &dy);
      if (dx == 0 && dy == 0) continue;  // not reached by a sample
      written++;
      // No displacement lies halfway between two codes, at 32767.5, so a tiny float error may land
      // on either.
      EXPECT_TRUE(dx == 32767 || dx == 32768) << x << "," << y << " " << dx;
      EXPECT_TRUE(dy == 32767 || dy == 32768) << x << "," << y << " " << dy;
    }
  EXPECT_EQ(written, 64 * 64);  // four samples a texel reach every one
}

TEST(DDistorter, AMovedPointShiftsTheWarpAsTheCurvesGive) {
  auto info = Tree("enable=1\ntexture_size=64\ncontrol_point_22=0.5625 0.5\n");
  DDistorter d;
  d.LoadSettings(info.get(), "renderer.distorter");
  // The key's digits are row and column of a 5 by 5 grid: 22 is point 2 * 5 + 2 = 12.
  EXPECT_FLOAT_EQ(d.GetPoint(12).x, 0.5625f);
  std::unique_ptr<QBitMap> warp(d.MakeWarp());
  // The centre sample (u 0.5) lands 1/16 of a view to the right and reads
  // 1/16 to its left.
  int dx, dy;
  // The moved centre is found at column 0.5625 * 64 = 36, row 0.5 * 64 = 32.
  Texel(warp.get(), 36, 32, &dx, &dy);
  // Expected is about 30720; the tolerance of 700 codes equals some 0.02 of a view.
  EXPECT_NEAR(dx, DDistorter::Encode(-0.0625f), 700);
  EXPECT_NEAR(dy, 32768, 2);
  // The corners do not move.
  Texel(warp.get(), 0, 0, &dx, &dy);
  EXPECT_NEAR(dx, 32768, 2);
  Texel(warp.get(), 63, 63, &dx, &dy);
  EXPECT_NEAR(dx, 32768, 2);
  // A disabled distorter makes nothing.
  d.Enable(false);
  EXPECT_EQ(d.MakeWarp(), nullptr);
  d.Generate();
  // Generate on a disabled distorter must not count as a warp made.
  EXPECT_EQ(d.GetGenerations(), 0);
}

TEST(DDistorter, PointsAtTheFarEdgeAndOutsideStayInTheTexture) {
  // Corner points half a view outside push samples past both ends of the texture, where writing
  // them would leave the bitmap.
  auto info = Tree("enable=1\ntexture_size=16\ncontrol_point_44=1.5 1.5\ncontrol_point_00=-0.5 -0.5\n");
  DDistorter d;
  d.LoadSettings(info.get(), "renderer.distorter");
  std::unique_ptr<QBitMap> warp(d.MakeWarp());
  EXPECT_EQ(warp->GetWidth(), 16);
  // Negative, far too large and 1 are refused alike: the width stays at its initial 8 and the
  // warning names the key.
  for (const char* size : {"-5", "100000", "1"}) {
    ReportCapture reports;
    auto bad = Tree(std::string("enable=1\ntexture_size=") + size + "\n");
    DDistorter e;
    e.LoadSettings(bad.get(), "renderer.distorter");
    EXPECT_EQ(e.GetTextureWidth(), 8) << size;
    EXPECT_TRUE(reports.Warned("texture_size")) << size;
  }
}

// With enable and auto_edit set, the mode is 1 unless init_testpattern says otherwise. Without
// enable neither key has an effect, as the last case shows.
TEST(DDistorter, SettingsStartEditingInTheAskedMode) {
  struct Case {
    const char* body;
    bool editing;
    int mode;
  } cases[] = {
      {"enable=1\n", false, 0},
      {"enable=1\nauto_edit=1\n", true, 1},
      {"enable=1\nauto_edit=1\ninit_testpattern=2\n", true, 2},
      {"enable=1\nauto_edit=1\ninit_testpattern=0\n", true, 0},
      {"auto_edit=1\ninit_testpattern=2\n", false, 0},
  };
  for (const Case& c : cases) {
    auto info = Tree(c.body);
    DDistorter d;
    d.LoadSettings(info.get(), "renderer.distorter");
    EXPECT_EQ(d.IsEditing(), c.editing) << c.body;
    EXPECT_EQ(d.GetMode(), c.mode) << c.body;
  }
}

TEST(DDistorter, EditingKeys) {
  DDistorter d;
  d.Enable(true);
  d.StartEditing();
  // The steps run in order on one distorter, so each expected selection depends on the step before
  // it.
  struct Step {
    int key;
    bool consumed;
    int selected;
  } steps[] = {
      {0xDD, true, 0},   // ] from none selects the first
      {0xDB, true, 24},  // [ from 0 wraps to the last
      {0xDD, true, 0},   // ] from 24 wraps to 0
      {0xDB, true, 24},
      {0xDB, true, 23},
      {0x41, false, 23},           // other keys are left to the view
      {0x26 | QK_CTRL, true, 23},  // Ctrl+Up: test alpha
      {0x53 | QK_CTRL, true, 23},  // Ctrl+S without settings
  };
  for (const Step& s : steps) {
    QEvent e = Key(s.key);
    EXPECT_EQ(d.ProcessEvent(&e), s.consumed) << std::hex << s.key;
    EXPECT_EQ(d.GetSelected(), s.selected) << std::hex << s.key;
  }
  // Ctrl+Up among the steps leaves the alpha at 255; one Ctrl+Down then takes off 32.
  EXPECT_EQ(d.GetTestAlpha(), 255);
  QEvent down = Key(0x28 | QK_CTRL);
  d.ProcessEvent(&down);
  EXPECT_EQ(d.GetTestAlpha(), 223);
  // Page Down and Up move the points' opacity within 0..1.
  for (int i = 0; i < 30; i++) {
    QEvent e = Key(0x22);
    d.ProcessEvent(&e);
  }
  // The last step may land a little below 0, but the value must not go on falling after that.
  EXPECT_LE(d.GetPointsAlpha(), 0.0f);
  EXPECT_GT(d.GetPointsAlpha(), -0.06f);
  // Arrows move the selected point by 1/1024 of the view.
  const float x0 = d.GetPoint(23).x, y0 = d.GetPoint(23).y;
  for (int k : {0x27, 0x27, 0x26}) {
    QEvent e = Key(k);
    EXPECT_TRUE(d.ProcessEvent(&e));
  }
  EXPECT_FLOAT_EQ(d.GetPoint(23).x, x0 + 2 / 1024.0f);
  EXPECT_FLOAT_EQ(d.GetPoint(23).y, y0 - 1 / 1024.0f);
  QEvent r = Key(0x52);
  EXPECT_TRUE(d.ProcessEvent(&r));
  // R puts the selected point back on the default grid: 23 is row 4, column 3, so x is 3/4.
  EXPECT_FLOAT_EQ(d.GetPoint(23).x, 0.75f);
  // Tolerance by ten each way.
  const float tol = DDistorter::GetTolerance();
  QEvent dk = Key(0x44), sk = Key(0x53);
  d.ProcessEvent(&dk);
  EXPECT_FLOAT_EQ(DDistorter::GetTolerance(), tol / 10);
  d.ProcessEvent(&sk);
  EXPECT_FLOAT_EQ(DDistorter::GetTolerance(), tol);
  // Space walks the modes; Esc ends editing; after that no key is taken.
  QEvent space = Key(0x20);
  // There are three modes, so the third press comes back to 0.
  d.ProcessEvent(&space);
  EXPECT_EQ(d.GetMode(), 1);
  d.ProcessEvent(&space);
  d.ProcessEvent(&space);
  EXPECT_EQ(d.GetMode(), 0);
  QEvent esc = Key(0x1B);
  EXPECT_TRUE(d.ProcessEvent(&esc));
  EXPECT_FALSE(d.IsEditing());
  QEvent late = Key(0xDD);
  EXPECT_FALSE(d.ProcessEvent(&late));
}

TEST_F(DDistorterClock, TheWarpIsMadeOnceAbout500msAfterTheLastMove) {
  DDistorter d;
  d.StartEditing();  // enables and makes the warp
  EXPECT_EQ(d.GetGenerations(), 1);
  d.Select(12);
  // The moves happen at 1000, 1200, 1400, 1600 and 1800, and the loop ends at 2000. The checks
  // below are then at 2299, which is 499 ms after the last move, and at 2300, which is 500.
  for (int i = 0; i < 5; i++) {
    QEvent e = Key(0x25);
    d.ProcessEvent(&e);
    g_now += 200;  // each move restarts the wait
    d.Update();
  }
  EXPECT_EQ(d.GetGenerations(), 1);
  g_now += 299;
  d.Update();
  EXPECT_EQ(d.GetGenerations(), 1);
  g_now += 1;
  d.Update();
  EXPECT_EQ(d.GetGenerations(), 2);
  // The wait is over after one warp; time passing without a move makes no other.
  g_now += 5000;
  d.Update();
  EXPECT_EQ(d.GetGenerations(), 2);
  // Releasing the button with a point selected makes it at once.
  QEvent up;
  up.type = QEvent::BUTTONRELEASE;
  up.n = 1;
  d.ProcessEvent(&up);
  EXPECT_EQ(d.GetGenerations(), 3);
  EXPECT_EQ(d.GetSelected(), -1);
}

// Mode 1 is where the blend's test pattern is shown; leaving it must switch the pattern off again.
TEST(DDistorter, WheelShapesTheEdgeBlendWithinBounds) {
  DEdgeBlend eb;
  eb.SetGamma(1.0f);
  DDistorter d;
  d.SetEdgeBlend(&eb);
  d.StartEditing();
  d.NextMode();
  ASSERT_EQ(d.GetMode(), 1);
  EXPECT_TRUE(eb.IsTestPatternOn());
  QEvent wheel;
  wheel.type = QEvent::WHEEL;
  wheel.x = wheel.y = 240;
  // The wheel changes the gamma yet the event is reported as not consumed. A turn of 240 is two
  // notches of 120, each adding 0.01.
  EXPECT_FALSE(d.ProcessEvent(&wheel));
  EXPECT_FLOAT_EQ(eb.GetGamma(), 1.02f);
  wheel.n = QK_CTRL;
  wheel.x = wheel.y = -120;
  d.ProcessEvent(&wheel);
  EXPECT_EQ(eb.GetP(), 0);  // P stays at 0 and above
  wheel.n = 0;
  // 500 notches down at 0.01 each would take the gamma from 1.02 to -3.98, so this checks that it
  // is held above 0.
  wheel.x = wheel.y = -120 * 500;
  d.ProcessEvent(&wheel);
  EXPECT_GT(eb.GetGamma(), 0);
  d.NextMode();
  EXPECT_FALSE(eb.IsTestPatternOn());
}

TEST(DDistorter, TestPatternLinesAndCrossesStayInside) {
  DDistorter d;
  std::unique_ptr<QBitMap> pat(d.MakeTestPattern());
  // Packs a pixel as RGBA with red in the top byte, row counted from the top. It captures the
  // pointer by reference, so it follows a reset to another picture.
  auto rgba = [&](int x, int y) {
    const uint8_t* p = pat->GetAddress(x, pat->GetHeight() - 1 - y);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  };
  // The marks mirror each other: red at 30 and 256 on the left, white at 1023 - 30 = 993 and 1024
  // - 256 = 768 on the right.
  EXPECT_EQ(rgba(30, 5), 0xFF0000FFu);
  EXPECT_EQ(rgba(256, 400), 0xFF0000FFu);  // a of 256 without an edge blend
  EXPECT_EQ(rgba(768, 7), 0xFFFFFFFFu);
  EXPECT_EQ(rgba(993, 511), 0xFFFFFFFFu);
  EXPECT_EQ(rgba(128 - 32, 64), 0xFF0000FFu);  // cross arm from -a/8
  EXPECT_EQ(rgba(128 + 31, 64), 0xFF0000FFu);  // to a/8 - 1
  EXPECT_EQ(rgba(128 + 32, 64), 0u);
  EXPECT_EQ(rgba(896, 448 + 31), 0xFFFFFFFFu);
  DEdgeBlend wide;
  wide.SetWidth(5000);
  d.SetEdgeBlend(&wide);
  pat.reset(d.MakeTestPattern());  // lines and crosses far outside are dropped
  EXPECT_EQ(pat->GetWidth(), 1024);
}

TEST(DDistorter, SettingsReadBackEqualAndAnUnchangedTreeSavesByteForByte) {
  testkit::TempDir dir;
  const std::string file = dir.file("vorta.ini");
  {
    std::ofstream out(file, std::ios::binary);
    out << "renderer\n{\n  distorter\n  {\n    enable=1\n    control_point_13=0.800000 0.300000\n  }\n}\n";
  }
  QInfo info(file.c_str());
  DDistorter d;
  d.LoadSettings(&info, "renderer.distorter");
  ASSERT_TRUE(d.SaveSettings(&info, "renderer.distorter"));
  // The comparison starts from the first saved file, not the handwritten one, whose layout a save
  // may change.
  const std::string once = Bytes(file);
  QInfo again(file.c_str());
  DDistorter e;
  e.LoadSettings(&again, "renderer.distorter");
  for (int i = 0; i < DDistorter::POINTS; i++) {
    EXPECT_FLOAT_EQ(e.GetPoint(i).x, d.GetPoint(i).x) << i;
    EXPECT_FLOAT_EQ(e.GetPoint(i).y, d.GetPoint(i).y) << i;
  }
  // Key 13 is row 1, column 3, hence index 1 * 5 + 3 = 8.
  EXPECT_FLOAT_EQ(e.GetPoint(8).x, 0.8f);
  ASSERT_TRUE(e.SaveSettings(&again, "renderer.distorter"));
  EXPECT_EQ(Bytes(file), once);
}

// Ctrl+S has no arguments, so it writes to the tree and prefix given to LoadSettings. The edge
// blend goes to its own section beside the distorter's.
TEST(DDistorter, CtrlSSavesTheGridAndTheEdgeBlendShape) {
  testkit::TempDir dir;
  const std::string file = dir.file("vorta.ini");
  {
    std::ofstream out(file, std::ios::binary);
    out << "renderer\n{\n  distorter\n  {\n    enable=1\n    auto_edit=1\n    init_testpattern=0\n  }\n}\n";
  }
  QInfo info(file.c_str());
  DEdgeBlend eb;
  eb.SetGamma(2.0f);
  DDistorter d;
  d.SetEdgeBlend(&eb);
  d.LoadSettings(&info, "renderer.distorter");
  d.Select(6);
  QEvent right = Key(0x27);
  d.ProcessEvent(&right);
  ReportCapture reports;
  QEvent save = Key(0x53 | QK_CTRL);
  EXPECT_TRUE(d.ProcessEvent(&save));
  bool traced = false;
  for (const std::string& s : reports.Debug()) traced |= s.find("Distorter Save?") != std::string::npos;
  EXPECT_TRUE(traced);
  QInfo back(file.c_str());
  EXPECT_FLOAT_EQ(back.GetFloat("renderer.edge_blend.gamma"), 2.0f);
  DDistorter e;
  e.LoadSettings(&back, "renderer.distorter");
  EXPECT_NEAR(e.GetPoint(6).x, 0.25f + 1 / 1024.0f, 1e-6);  // saved with six decimals
}

// In this view the grid points are 200 by 150 pixels apart, so point 12 is at (400, 300). A
// position exactly 10 pixels away no longer picks it.
TEST(DDistorter, PickPointWithinTenPixels) {
  DDistorter d;
  d.SetViewSize(800, 600);
  EXPECT_EQ(d.PickPoint(0, 0), 0);
  EXPECT_EQ(d.PickPoint(405, 305), 12);
  EXPECT_EQ(d.PickPoint(410, 300), -1);
  EXPECT_EQ(d.PickPoint(795, 598), 24);
}

// Moving point 11 from x 0.25 to 0.3 stretches the cells on its left, where samples spread too
// thinly would leave gaps.
TEST(DDistorter, AMovedPointLeavesNoTexelUnreached) {
  auto info = Tree("enable=1\ntexture_size=1024\ncontrol_point_11=0.3 0.25\n");
  DDistorter d;
  d.LoadSettings(info.get(), "renderer.distorter");
  std::unique_ptr<QBitMap> warp(d.MakeWarp());
  // Misses are counted and only the first is located, so a failure prints one message instead of
  // one per texel.
  int missed = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < 1024; y++)
    for (int x = 0; x < 1024; x++) {
      int dx, dy;
      Texel(warp.get(), x, y, &dx, &dy);
      if (dx == 0 && dy == 0) {
        if (!missed++) firstX = x, firstY = y;
      }
    }
  EXPECT_EQ(missed, 0) << "first at " << firstX << "," << firstY;
}
