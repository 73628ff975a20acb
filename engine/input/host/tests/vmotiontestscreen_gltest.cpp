// The motion test screen on a real window (the test run's Xvfb) with the
// stand-in E2M platform: painted and read back, the interlock bits that are
// on (0 and 31) are in full ink, bits that are off (18, 30) and their
// undefined meanings are faint, and the pedal values are written.
#include "support/fakecontrollerhost.h"
#include "support/fakee2m.h"
#include "support/loopbackudp.h"

#include <engine/input/qmotionplatforme2m.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vmotione2mcontroller.h>
#include <engine/input/vmotiontestscreen.h>
#include <engine/session/enginehelpers.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qfont.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = 800, H = 600;  // the virtual screen itself: one unit a pixel

class VMotionTestScreenDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data");
    std::filesystem::create_directory_symlink(std::string(VT_SOURCE_DIR) + "/data/fonts", "data/fonts");
    SetScreenScaleWindow(W, H);
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("motiontest", "Motion test screen GL test", W, H));
    marlGetDGlobal();
    font = std::make_unique<QFont>("data/fonts/arial24");
    ASSERT_TRUE(font->Create());
    font->SetScale(0.6f, 0.7f);
  }
  void TearDown() override {
    font.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    ResetScreenScale();
  }
  QCanvas* Begin() {
    QCanvas* cv = app->GetShell()->GetCanvas();
    cv->Select();
    cv->Set2D();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return cv;
  }
  // Dark pixels (full ink on the white panel) in [x0, x1) x [y0, y1),
  // window rows counted from the top.
  int Dark(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const uint8_t* p = &pixels[(size_t(H - 1 - y) * W + x) * 4];
        if (p[0] < 100 && p[1] < 100 && p[2] < 100) n++;
      }
    return n;
  }
  int DarkAt(const VMotionTestScreen::Item& it, int width) const {
    return Dark(it.x, it.y, it.x + width, it.y + 15);
  }

  testkit::TempDir dir{true};
  std::unique_ptr<QFont> font;
  std::vector<uint8_t> pixels;
};

}  // namespace

TEST_F(VMotionTestScreenDisplay, InterlocksAndPedalsReadBack) {
  standin::FakeE2M fake;
  standin::FakeClockE2M clock{&fake};
  standin::FakeControllerHost host;
  VControllerEngine engine(&host);
  auto* controller = new VMotionE2MController();
  controller->SetName("motione2m");
  ASSERT_TRUE(engine.AddController(controller));
  const int readPort = standin::PortOf(standin::BoundSocket("127.0.0.1", 0).get());
  fake.replyPort = readPort;
  const std::string text =
      "controllers\n{\n motione2m\n {\n  enable=1\n  host=127.0.0.1\n  port=" + std::to_string(fake.port) +
      "\n  port_read=" + std::to_string(readPort) + "\n }\n}\n";
  QInfo info("controls.ini", QInfo::QUIET);
  info.ReadText(text.c_str(), text.size());
  controller->GetPlatform()->SetClock(&clock);
  ASSERT_TRUE(controller->LoadSettings(&info, "controllers.motione2m"));
  fake.interlock = int(0x80000001u);
  fake.throttle = 0.5f;
  fake.brake = 0.125f;
  fake.Reply();
  controller->Input();

  VMotionTestScreen screen;
  screen.SetEngine(&engine);
  QCanvas* cv = Begin();
  screen.Paint(cv, font.get());
  testkit::ReadBackBuffer(W, H, &pixels);
  int lit = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] || pixels[i + 1] || pixels[i + 2];
  EXPECT_EQ(lit, 0) << "hidden: nothing painted";

  screen.SetVisible(true);
  Begin();
  screen.Paint(cv, font.get());
  testkit::ReadBackBuffer(W, H, &pixels);
  // The panel: white over the black frame, 220 of 255.
  const uint8_t* inside = &pixels[(size_t(H - 1 - 470) * W + 740) * 4];
  EXPECT_GT(inside[0], 200);
  const uint8_t* outside = &pixels[(size_t(H - 1 - 30) * W + 20) * 4];
  EXPECT_EQ(outside[0], 0);

  const std::vector<VMotionTestScreen::Item> items = screen.Layout(16);
  auto item = [&items](const std::string& t) -> const VMotionTestScreen::Item& {
    for (const auto& it : items)
      if (it.text == t) return it;
    ADD_FAILURE() << "no item " << t;
    return items.front();
  };
  EXPECT_GT(DarkAt(item("Interlock bit 0: ON"), 140), 20);
  EXPECT_GT(DarkAt(item("Interlock bit 31: ON"), 140), 20);
  EXPECT_EQ(DarkAt(item("Interlock bit 18: ---"), 140), 0);
  EXPECT_EQ(DarkAt(item("Interlock bit 30: ---"), 140), 0);
  // Bit 0 of the interlocks means the seat (in full ink); undefined
  // meanings of bits that are off are faint.
  EXPECT_GT(DarkAt(item("- Seat"), 100), 10);
  const VMotionTestScreen::Item& undefined18 = items[size_t(&item("Interlock bit 18: ---") - &items[0]) + 1];
  EXPECT_EQ(undefined18.text, "- -- undefined --");
  EXPECT_EQ(DarkAt(undefined18, 100), 0) << undefined18.x << "," << undefined18.y;
  EXPECT_GT(DarkAt(item("0.500"), 60), 10);
  EXPECT_GT(DarkAt(item("0.125"), 60), 10);
  // The heading in dark red.
  const VMotionTestScreen::Item& heading = item("Pedalbox");
  int red = 0;
  for (int y = heading.y; y < heading.y + 15; y++)
    for (int x = heading.x; x < heading.x + 60; x++) {
      const uint8_t* p = &pixels[(size_t(H - 1 - y) * W + x) * 4];
      if (p[0] > 100 && p[1] < 60 && p[2] < 60) red++;
    }
  EXPECT_GT(red, 10);
}
