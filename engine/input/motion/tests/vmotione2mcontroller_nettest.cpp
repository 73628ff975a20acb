// The E2M controller in a controller engine with the stand-in E2M platform
// on 127.0.0.1: its sequences, the heave test, the motion test screen's
// panel (interlock bits and pedals read back from the platform) and the
// dump file.
#include "support/fakecontrollerhost.h"
#include "support/fakee2m.h"
#include "support/loopbackudp.h"

#include <engine/input/qmotiondump.h>
#include <engine/input/qmotionplatforme2m.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vmotioncommands.h>
#include <engine/input/vmotione2mcontroller.h>
#include <engine/input/vmotiontestscreen.h>
#include <engine/session/enginehelpers.h>
#include <gtest/gtest.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

using standin::BoundSocket;
using standin::FakeClockE2M;
using standin::FakeControllerHost;
using standin::FakeE2M;
using standin::PortOf;

// Runs a real controller and engine against a fake platform on loopback sockets, with a fake clock
// in place of real waiting. Load() passes both port numbers to the controller in a settings text
// and has to succeed before a test goes on. Tests then act through the engine, the controller or
// the debug functions and check the platform's state, the host's recorded lines or the screen's
// items. The clock points at the fake and the engine at the host, so those are declared first and
// destroyed later.
struct E2mRig {
  FakeE2M fake;
  FakeClockE2M clock{&fake};
  FakeControllerHost host;
  VControllerEngine engine{&host};
  VMotionE2MController* controller = new VMotionE2MController();

  bool Load(const std::string& extra = "") {
    // Binding to port 0 lets the system pick a free port. The temporary holder lives only to the
    // end of this statement; the number is kept for both the fake's replies and port_read.
    const int readPort = PortOf(BoundSocket("127.0.0.1", 0).get());
    fake.replyPort = readPort;
    const std::string text =
        "controllers\n{\n motione2m\n {\n  enable=1\n  host=127.0.0.1\n  port=" + std::to_string(fake.port) +
        "\n  port_read=" + std::to_string(readPort) +
        "\n  enable_motion=1\n  enable_wheel=1\n  lock_factor=1\n  time_per_update_out=0\n" + extra +
        " }\n}\n";
    QInfo info("controls.ini", QInfo::QUIET);
    info.ReadText(text.c_str(), text.size());
    controller->SetName("motione2m");
    if (!engine.AddController(controller)) return false;
    // The fake clock goes in before the settings are read, so it is already in place for whatever
    // the load starts.
    controller->GetPlatform()->SetClock(&clock);
    return controller->LoadSettings(&info, "controllers.motione2m");
  }
  QMotionPlatformE2M* Platform() { return controller->GetPlatform(); }
};

TEST(VMotionE2MController, SequencesThroughTheEngine) {
  E2mRig r;
  ASSERT_TRUE(r.Load());
  EXPECT_EQ(FindControllerByType(&r.engine, "motione2m"), r.controller);
  EXPECT_EQ(FindControllerByType(&r.engine, "motionfcs"), nullptr);
  EXPECT_TRUE(r.engine.Connect());
  EXPECT_TRUE(r.engine.Engage());
  EXPECT_EQ(r.Platform()->GetMotionState(), 6);
  EXPECT_EQ(r.controller->GetState(), VController::STATE_ENGAGED);
  EXPECT_TRUE(r.engine.Disengage());
  EXPECT_EQ(r.Platform()->GetMotionState(), 1);
  EXPECT_FALSE(r.host.waitImages.empty());
}

TEST(VMotionE2MController, NotAllowedToMoveSkipsAndFails) {
  E2mRig r;
  ASSERT_TRUE(r.Load("  allowed_to_move=0\n"));
  ASSERT_TRUE(r.controller->Connect());
  EXPECT_FALSE(r.controller->Engage()) << "a skipped engage did not engage";
  bool said = false;
  for (const std::string& line : r.host.lines)
    said |= line.find("Not allowed to move, skipping Engage.") != std::string::npos;
  EXPECT_TRUE(said);
  EXPECT_NE(r.Platform()->GetMotionState(), 6);
}

TEST(VMotionE2MController, HeaveTestStartsAdjustsAndEnds) {
  E2mRig r;
  ASSERT_TRUE(r.Load());
  ASSERT_TRUE(r.controller->Connect());
  ReportCapture reports;
  EXPECT_FALSE(VDebugMotionHeaveTest(nullptr, 0.5f, 1));
  EXPECT_TRUE(
      reports.Warned("VDebugMotionHeaveTest() No E2M motion controller found, skipping motion test."));
  // Only Connect() has run so far; the heave test itself takes the platform to the engaged state
  // 6.
  ASSERT_TRUE(VDebugMotionHeaveTest(&r.engine, 0.5f, 1));
  EXPECT_TRUE(r.Platform()->IsHeaveTestRunning());
  EXPECT_EQ(r.Platform()->GetMotionState(), 6);
  EXPECT_EQ(r.Platform()->GetSeatingMode(), 1) << "seats empty";
  // Sent: a z = amplitude x sin(t x frequency x pi / 1000), the rest 0.
  r.clock.now += 250;
  // A value planted here shows that Update() overwrites the other axes while the test runs.
  r.Platform()->GetHost().a[0] = 3;
  r.Platform()->Update();
  EXPECT_FLOAT_EQ(r.Platform()->GetHost().a[0], 0);
  // 250 ms at 1 Hz is an angle of pi / 4, so 0.5 x 0.707 = 0.354 is due. The tolerance of 0.02
  // leaves room for about 18 ms of extra clock time.
  EXPECT_NEAR(r.Platform()->GetHost().a[2], 0.5f * std::sin(0.25f * 3.14159265f), 0.02f);
  EXPECT_TRUE(VDebugMotionHeaveTest(&r.engine, 0.2f, 2));  // adjusted while running
  EXPECT_TRUE(r.Platform()->IsHeaveTestRunning());
  // Zero amplitude and frequency end the running test instead of adjusting it.
  EXPECT_TRUE(VDebugMotionHeaveTest(&r.engine, 0, 0));
  EXPECT_FALSE(r.Platform()->IsHeaveTestRunning());
  EXPECT_EQ(r.Platform()->GetMotionState(), 1) << "disengaged";
}

TEST(VMotionE2MController, TestScreenShowsInterlocksAndPedals) {
  SetScreenScaleWindow(800, 600);
  VMotionTestScreen screen;
  FakeControllerHost lone;
  VControllerEngine empty(&lone);
  screen.SetEngine(&empty);
  std::vector<VMotionTestScreen::Item> items = screen.Layout(16);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].text, "** No E2M motion connected or found (Moog not supported for this screen) **");

  E2mRig r;
  ASSERT_TRUE(r.Load());
  r.fake.interlock = int(0x80000001u);
  r.fake.throttle = 0.25f;
  r.fake.brake = 0.75f;
  r.fake.shiftUp = 1;
  // The reply has to be sent before Input(), which reads it into the status the screen shows.
  r.fake.Reply();
  r.controller->Input();
  screen.SetEngine(&r.engine);
  items = screen.Layout(16);
  // Matches the exact text and returns a pointer into items, so assigning a new layout to items
  // would invalidate pointers found earlier.
  auto find = [&items](const std::string& text) -> const VMotionTestScreen::Item* {
    for (const auto& it : items)
      if (it.text == text) return &it;
    return nullptr;
  };
  int x, y, w, h;
  screen.GetRect(x, y, w, h);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(w, 700);
  const auto* bit0 = find("Interlock bit 0: ON");
  const auto* bit31 = find("Interlock bit 31: ON");
  const auto* bit18 = find("Interlock bit 18: ---");
  ASSERT_TRUE(bit0 && bit31 && bit18);
  EXPECT_EQ(bit0->a, 255);
  EXPECT_EQ(bit18->a, 64);
  // Bit 31 is 16 + 15: the second column of 16 bits, row 15. With the line height of 16 given to
  // Layout() that is 240 below bit 0.
  EXPECT_EQ(bit31->x, bit0->x + 150) << "second half-column";
  EXPECT_EQ(bit31->y, bit0->y + 15 * 16) << "row 15";
  // The engine's reading: bit 0 of the interlocks is the seat.
  const auto* seat = find("- Seat");
  ASSERT_TRUE(seat);
  EXPECT_EQ(seat->a, 255);
  EXPECT_NE(find("- -- undefined --"), nullptr);
  const auto* throttle = find("0.250");
  const auto* brakes = find("0.750");
  ASSERT_TRUE(throttle && brakes);
  EXPECT_EQ(find("N/A")->y, brakes->y + 16);
  EXPECT_EQ(find("Shift up")->y, brakes->y + 3 * 16);
  ResetScreenScale();
}

TEST(VMotionE2MController, DumpFile) {
  testkit::TempDir dir(true);
  std::filesystem::create_directories("data/dump");
  // Drops a file left open by an earlier dump in this process; otherwise the dumps below would go
  // on into that one.
  QMotionDump::Close();
  E2mRig r;
  ASSERT_TRUE(r.Load());
  r.Platform()->GetHost().a[0] = 1.5f;
  EXPECT_TRUE(r.Platform()->Dump());
  EXPECT_TRUE(r.Platform()->Dump());
  const std::string text = testkit::ReadFile("data/dump/motiondump.txt");
  // Position 0 means the file starts with this record. No line break separates the a values from
  // angleA, because Record() writes none there.
  EXPECT_EQ(text.find("--- Dump ---\ncontrolCommand=1\na=1.500000, 0.000000, 0.000000angleA="), 0u);
  // The second record directly after the first one's last line shows that a dump appends and does
  // not empty the file again.
  EXPECT_NE(text.find("pvaPZA/VZA/AZA=0.000000 0.000000 0.000000\n--- Dump ---"), std::string::npos);
  QMotionDump::Close();
}

}  // namespace
