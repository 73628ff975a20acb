// Time texts, the virtual screen over one to three monitors, the linearity
// curve and the console reports.
#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qrect.h>

// The value is in milliseconds: 3723456 is 1 h, 2 min, 3 s and 456 ms. FT_NO_HOURS in a text drops
// the hour instead of adding it to the minutes, hence "02m 03s". Without flags the time carries a
// plus sign.
TEST(EngineHelpers, FormatTime) {
  const struct {
    int ms, flags;
    const char* want;
  } cases[] = {
      {-99999, 0, "-"},
      {-2, 1, "-2L"},
      {83456, FT_HOURS | FT_NO_HOURS, "01:23.456"},
      {3723456, FT_HOURS, "1.02:03.456"},
      {3723456, FT_HOURS | FT_TEXT, "1.02:03.456"},
      {3723456, FT_TEXT, "1h 02m 03s"},
      {3723456, FT_TEXT | FT_NO_HOURS, "02m 03s"},
      {5123, 0, "+5.123"},
      {3723456, FT_NEGATIVE, "-1.02:03.456"},
      {83456, 0, "+1:23.456"},
  };
  for (const auto& c : cases) {
    char out[64];
    FormatTime(c.ms, out, c.flags);
    EXPECT_STREQ(out, c.want) << c.ms << " " << c.flags;
  }
  char out[64];
  // The input is milliseconds here too, as a float: 83456 becomes 83.456 seconds.
  FormatSeconds(83456.0f, out);
  EXPECT_STREQ(out, "83.456");
  FormatMilliseconds(1000, out);
  EXPECT_STREQ(out, "1000");
  FormatMilliseconds(12345, out);
  EXPECT_STREQ(out, "12 345");
}

TEST(EngineHelpers, ApplyLinearity) {
  EXPECT_FLOAT_EQ(ApplyLinearity(0.5f, 1), 0.5f);
  // The curve runs from a cube at 0 through a straight line at 1 to the mirrored cube at 2. For
  // 0.5 these give 0.5 * 0.5 * 0.5 = 0.125, then 0.5, then 1 - 0.125 = 0.875. Full deflection
  // stays full for each setting tried.
  EXPECT_FLOAT_EQ(ApplyLinearity(0.5f, 0), 0.125f);
  for (float c : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f}) EXPECT_NEAR(ApplyLinearity(-1, c), -1, 1e-6) << c;
  EXPECT_FLOAT_EQ(ApplyLinearity(0.5f, 2), 1 - 0.125f);
}

namespace {
class ScreenTest : public ::testing::Test {
 protected:
  testkit::TempDir dir{true};
  // The scale factors live outside the manager, so they would carry over into the next test.
  void TearDown() override { ResetScreenScale(); }
  // Call this before making the VManager, so that the manager finds the monitor count in
  // vorta.ini.
  void Monitors(int n, int width) {
    std::ofstream("vorta.ini") << "resolution\n{\n  monitors=" << n << "\n}\n";
    SetScreenScaleWindow(width, 600);
  }
};
}  // namespace

// The virtual screen is 800 wide. One monitor at 1600 pixels doubles x, so 100 becomes 200. With
// two, the doubling is halved again and 100 stays 100. With three at 2400 pixels, one monitor is
// 800 pixels wide and x = 0 lands at 800, the left edge of the middle one.
TEST_F(ScreenTest, ScalesTheVirtualScreenOntoOneToThreeMonitors) {
  const struct {
    int monitors, width;
    float x, wantX, wantWidth, back;
  } cases[] = {
      {1, 1600, 100, 200, 200, 100},
      {2, 1600, 100, 100, 100, 50},  // the way back ignores the halving
      {3, 2400, 0, 3 * 266.6667f, 3 * 266.6667f / 3 * 1, 0},
  };
  for (const auto& c : cases) {
    Monitors(c.monitors, c.width);
    VManager m(1);
    EXPECT_NEAR(ScaleToScreenX(c.x), c.wantX, 0.01) << c.monitors;
    // The row with x = 0 measures a width of 800 instead, since a width of 0 would pass with any
    // factor.
    EXPECT_NEAR(ScaleToScreenWidth(c.x == 0 ? 800 : c.x), c.monitors == 3 ? 800 : c.wantWidth, 0.01);
    EXPECT_FLOAT_EQ(ScaleToScreenY(300), 300);
    EXPECT_NEAR(ScreenToVirtualX(ScaleToScreenX(c.x)), c.back, 0.01);
    // The plain variant leaves the monitor count out: 400 is half of the virtual width and lands
    // on half of the window.
    EXPECT_FLOAT_EQ(ScaleToScreenXPlain(400), float(c.width) / 2);
  }
}

TEST_F(ScreenTest, RectanglesAndNoWindowYet) {
  Monitors(2, 1600);
  VManager m(1);
  QRect out;
  ScaleRectToScreen(QRect{100, 50, 200, 100}, &out);
  EXPECT_EQ(out.x, 100);
  EXPECT_EQ(out.y, 50);
  EXPECT_EQ(out.wid, 200);
  EXPECT_EQ(out.hgt, 100);
  // Plain scaling uses the full 1600 / 800 = 2, where the call above also halves for the second
  // monitor.
  ScaleRectPlain(QRect{100, 50, 200, 100}, &out);
  EXPECT_EQ(out.x, 200);
  EXPECT_EQ(out.wid, 400);
  ResetScreenScale();
  EXPECT_FLOAT_EQ(ScaleToScreenX(100), 0);  // no main window: factors stay 0
}

namespace {
std::string g_console;
void Console(const char* text) {
  g_console += text;
}
}  // namespace

TEST(EngineHelpers, ReportsReachTheConsoleWhenThereIsOne) {
  testkit::TempDir dir(true);
  VManager m(1);
  ReportCapture rc;
  EngineWarning("low %d", 1);  // no console: only the report
  EXPECT_TRUE(rc.Reported("low 1"));
  g_console.clear();
  VManager::SetConsolePrintHook(Console);
  EngineWarning("w%d", 2);
  EngineError("e%d", 3);
  ConsoleFatal("f%d", 4);
  const float v[2] = {1, 2};
  PrintFloats(v, 2, "v");
  // Unhooked before the checks, so that later tests do not print into g_console.
  VManager::SetConsolePrintHook(nullptr);
  // The three reports add no line end of their own, while PrintFloats ends its line and shows two
  // decimals.
  EXPECT_EQ(g_console, "* Warning: w2* Error: e3* Fatal: f4v: 1.00, 2.00\n");
  EXPECT_TRUE(rc.Reported("e3"));
}

TEST(EngineHelpers, AppendLineStaticCopyAndLoadingImage) {
  testkit::TempDir dir(true);
  EXPECT_EQ(AppendLine("log.txt", "a=%d", 1), 1);
  EXPECT_EQ(AppendLine("log.txt", "b"), 1);
  // A missing folder is not created; the result is 0.
  EXPECT_EQ(AppendLine("no/such/folder/log.txt", "x"), 0);
  std::ifstream f("log.txt");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "a=1\nb\n");
  EXPECT_STREQ(CopyToStatic("abc"), "abc");
  EXPECT_STREQ(GetLoadingImageName(), "data/images/loading.jpg");
  std::ofstream("vorta.ini") << "machine\n{\n  role=l\n}\n";
  VManager m(1);
  m.Create();
  EXPECT_STREQ(GetMachineRole(), "l");
  // The role alone does not change the name: the image for role "l" is chosen only once its file
  // exists.
  EXPECT_STREQ(GetLoadingImageName(), "data/images/loading.jpg");
  std::filesystem::create_directories("data/images");
  std::ofstream("data/images/loading_l.jpg") << "x";
  EXPECT_STREQ(GetLoadingImageName(), "data/images/loading_l.jpg");
}

namespace {
// Accepts the cleanup procedure without keeping it, which leaves the test to call DGlobalCleanup()
// itself after each row.
bool NoFrame(void (*)()) {
  return true;
}
}  // namespace

TEST(EngineHelpers, ApplyTextureSettingsCopiesTheMainTreeIntoTheGraphicsLibrary) {
  testkit::TempDir dir(true);
  // Tests before this one in the process (any scene) may have made the
  // graphics library's global: this one starts without it.
  if (marlPeekDGlobal()) DGlobalCleanup();
  ApplyTextureSettings();  // no manager, no graphics library: nothing
  const struct {
    const char* ini;
    float lod;
    int wid, hgt, quality;
  } cases[] = {
      {"", 1.0f, 4096, 4096, 1},
      {"lod\n{\n  factor=2.5\n}\ntextures\n{\n  max_wid=1024.9\n  max_hgt=512\n  quality=2.7\n}\n", 2.5f,
       1024, 512, 2},
  };
  marlSetCleanupRegistrar(NoFrame);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    std::ofstream("vorta.ini") << c.ini;
    VManager m(1);
    ApplyTextureSettings();  // no graphics library yet: nothing
    // Applying the settings must not create the graphics library's global as a side effect.
    EXPECT_EQ(marlPeekDGlobal(), nullptr);
    DGlobal* g = marlGetDGlobal();
    ApplyTextureSettings();
    EXPECT_FLOAT_EQ(g->lodFactor, c.lod);
    // Sizes and quality are cut to whole numbers, not rounded: 1024.9 gives 1024 and 2.7 gives 2.
    // The lod factor keeps its fraction.
    EXPECT_EQ(g->maxTextureWidth, c.wid);
    EXPECT_EQ(g->maxTextureHeight, c.hgt);
    EXPECT_EQ(g->textureDivisor, c.quality);
    DGlobalCleanup();
  }
  // The registrar is process-wide, so the usual one is put back for later tests.
  marlSetCleanupRegistrar(QAppAddCleanupProc);
}
