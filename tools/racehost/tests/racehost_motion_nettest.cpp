// End to end: the race host, told by its settings to drive an FCS motion
// platform, makes the "motionfcs" controller, and the sample car's motion
// reaches the stand-in FCS platform on 127.0.0.1 through the steps:
// engaged, driven, paused, unsafe, disengaged.
#include <racehost/racehost.h>

#include <dynel/pnewtonworld.h>
#include <engine/input/qmotionplatforme2m.h>
#include <engine/input/qmotionplatformfcs.h>
#include <engine/input/vcarlocallink.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/input/vmotione2mcontroller.h>
#include <engine/input/vmotionfcscontroller.h>
#include <engine/input/vmotiontestscreen.h>
#include <engine/session/execcommand.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <engine/vehicle/vcar.h>
#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <tessel/qbytereader.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../engine/input/tests/support/fakee2m.h"
#include "../../../engine/input/tests/support/fakefcs.h"
#include "../../../engine/input/tests/support/loopbackudp.h"

namespace {

// The tests' time in ms. It moves only when Frames adds to it, so between Frames calls the timer's
// clock stands still however slow the machine is.
std::atomic<uint32_t> g_now{0};
uint32_t FakeNow() {
  return g_now.load();
}

class RaceHostMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
    g_now = 100;
    QTimer::SetClock(FakeNow);
  }
  // Runs before the fixture's members are destroyed, and takes FakeNow off so that no later test
  // in this program runs on the stopped time.
  void TearDown() override { QTimer::SetClock(nullptr); }
  float Sent(int word) { return fake.LastFloat(word); }
  int SentInt(int word) { return fake.LastInt(word); }
  // The clock moves before each frame, so every Frame() finds ms more on it: Frames(5, 20) is five
  // frames over 100 ms.
  void Frames(int n, int ms) {
    for (int i = 0; i < n; i++) {
      g_now += ms;
      host->Frame();
    }
  }

  testkit::TempDir dir{true};
  tracktest::GraphicsGlobals globals;
  standin::FakeFCS fake;
  standin::FakeClockFCS clock{&fake};
  // Declared last so that it is destroyed first: the host is given a pointer to the clock, which
  // in turn points to the fake.
  std::unique_ptr<RaceHost> host;
};

TEST_F(RaceHostMotion, TheSampleCarDrivesTheFCSPlatform) {
  // Port 0 lets the system pick a free port. Only its number is kept, and it must go both to the
  // fake as its reply port and to the settings as port_read.
  const int readPort = standin::PortOf(standin::BoundSocket("127.0.0.1", 0).get());
  fake.replyPort = readPort;
  // Written before the host is made, since the host picks its motion controller from these
  // settings.
  testkit::WriteFile("vorta.ini",
                     "race\n{\n  quickstart=1\n}\nmotion\n{\n  controller=motionfcs\n  motionfcs\n  {\n"
                     "    enable=1\n    host=127.0.0.1\n    port=" +
                         std::to_string(fake.port) + "\n    port_read=" + std::to_string(readPort) +
                         "\n    enable_motion=1\n    time_per_update_out=0\n  }\n}\n");
  RaceHost::Options o;
  o.cars = 0;
  o.motionClock = &clock;
  host = std::make_unique<RaceHost>(o);
  ASSERT_TRUE(host->IsOk());
  // The cast is unchecked: a null stays null for the assert below, and the type name then confirms
  // the class.
  auto* motion = static_cast<VMotionFCSController*>(host->GetMotionController());
  ASSERT_NE(motion, nullptr);
  EXPECT_STREQ(motion->TypeName(), "motionfcs");
  EXPECT_EQ(fake.connects, 1);
  VManager* m = host->GetManager();

  // The sample car, stepped by the manager's scene in its physics world.
  WorldScene graph;
  VCarLinks links;
  links.world = PNewtonWorld::GetWorld();
  links.graph = &graph;
  // The defaults are set before the car is made. They point at the local graph, so they are
  // emptied again before the test returns.
  VCar::SetDefaultLinks(links);
  auto* car = new VCar("sample", 0);
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(m->GetScene()->AddCar(car));
  VCarLocalLink link(car);
  SetLocalCarLink(m, &link);

  // Engage.
  ASSERT_TRUE(m->EngageControllers());
  EXPECT_EQ(motion->GetPlatform()->GetMotionState(), 7);
  // Drive: the race runs, the car falls (no ground here) and its cues go out.
  VRace* race = m->GetRace();
  race->StartEvent();
  host->Start();
  Frames(1, 10);
  race->TriggerLights();
  // Packets sent before this point do not count. The five frames cover 100 ms, so at least 90
  // packets means nearly one for each ms.
  const int before = fake.packets;
  Frames(5, 20);
  fake.Serve();
  EXPECT_GE(fake.packets - before, 90) << "one packet a step";
  EXPECT_EQ(SentInt(0), 3) << "engaged";
  EXPECT_GT(Sent(11), 0.1f) << "the car's speed";
  // Paused: the packets carry no motion.
  m->Pause(true);
  Frames(2, 20);
  EXPECT_FLOAT_EQ(Sent(11), 0);
  // This word keeps its value while the speed word drops to 0, so a packet of nothing but zeros
  // would fail here.
  EXPECT_FLOAT_EQ(Sent(3), -9.807f);
  m->Pause(false);
  Frames(2, 20);
  EXPECT_GT(Sent(11), 0.1f);
  // Unsafe: a car problem ends the training.
  car->raceFlags |= VSceneCar::RACE_FLAG_CAR_PROBLEM;
  Frames(2, 20);
  EXPECT_EQ(SentInt(0), 0);
  EXPECT_FLOAT_EQ(Sent(11), 0);
  // Disengage.
  car->raceFlags = 0;
  VControllerEngine* engine = GetManagerControllerEngine(m);
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(engine->Disengage());
  EXPECT_EQ(motion->GetPlatform()->GetMotionState(), 11);
  // The link is a local of this test, so the manager lets go of it while both still exist.
  SetLocalCarLink(m, nullptr);
  // Destroyed here and not with the fixture, because the locals above would be gone by then and
  // the disconnect could not be counted below.
  host.reset();
  VCar::SetDefaultLinks(VCarLinks());
  fake.Serve();
  EXPECT_EQ(fake.disconnects, 1);
}

// Global because the print hook is a lambda without captures and can reach no local of the test.
std::vector<std::string> g_console;

// The console's motion words on the race host's E2M platform: the heave
// test shows the test screen, the seat and door modes, recover and park,
// and the board's calibration without a board.
TEST_F(RaceHostMotion, ConsoleWordsReachTheE2MPlatform) {
  standin::FakeE2M e2m;
  standin::FakeClockE2M e2mClock{&e2m};
  const int readPort = standin::PortOf(standin::BoundSocket("127.0.0.1", 0).get());
  e2m.replyPort = readPort;
  testkit::WriteFile("vorta.ini",
                     "motion\n{\n  controller=motione2m\n  motione2m\n  {\n"
                     "    enable=1\n    host=127.0.0.1\n    port=" +
                         std::to_string(e2m.port) + "\n    port_read=" + std::to_string(readPort) +
                         "\n    enable_motion=1\n    time_per_update_out=0\n  }\n}\n");
  g_console.clear();
  // Set before the host is made, so lines printed while it starts are kept too.
  VManager::SetConsolePrintHook([](const char* text) { g_console.push_back(text); });
  RaceHost::Options o;
  o.motionClock = &e2mClock;
  host = std::make_unique<RaceHost>(o);
  ASSERT_TRUE(host->IsOk());
  auto* motion = static_cast<VMotionE2MController*>(host->GetMotionController());
  ASSERT_NE(motion, nullptr);
  QMotionPlatformE2M* p = motion->GetPlatform();
  VManager* m = host->GetManager();
  void* slot = m->GetSlot(VManager::SLOT_MOTION_TEST_SCREEN).object;
  ASSERT_NE(slot, nullptr);
  // The slot holds an untyped pointer, so it goes back to the overlay painter first and then down
  // to the screen. A direct cast from void* would skip any address adjustment between the two
  // classes.
  auto* screen = static_cast<VMotionTestScreen*>(static_cast<VOverlayPainter*>(slot));
  EXPECT_FALSE(screen->IsVisible());

  ExecCommand("motion heave 0.3 2", VCMD_CONSOLE);
  EXPECT_TRUE(p->IsHeaveTestRunning());
  EXPECT_EQ(p->GetMotionState(), 6);
  EXPECT_TRUE(screen->IsVisible()) << "the heave test shows the test screen";
  ExecCommand("motion heave 0 0", VCMD_CONSOLE);
  EXPECT_FALSE(p->IsHeaveTestRunning());
  EXPECT_FALSE(screen->IsVisible());
  ExecCommand("show motion", VCMD_CONSOLE);
  EXPECT_TRUE(screen->IsVisible());
  ExecCommand("hide motion", VCMD_CONSOLE);
  EXPECT_FALSE(screen->IsVisible());

  ExecCommand("motion seatingmode 3", VCMD_CONSOLE);
  ExecCommand("motion doorsopen 2", VCMD_CONSOLE);
  EXPECT_EQ(p->GetSeatingMode(), 3);
  EXPECT_EQ(p->GetDoorMode(), 2);
  // The mode is 3 from the command above, so a word wrongly read as 0 would show.
  ExecCommand("motion seatingmode x", VCMD_CONSOLE);
  EXPECT_EQ(p->GetSeatingMode(), 3) << "not a number: unchanged";

  ExecCommand("motion park", VCMD_CONSOLE);
  EXPECT_EQ(p->GetMotionState(), 12);
  ExecCommand("recover motion", VCMD_CONSOLE);
  EXPECT_EQ(p->GetMotionState(), 1);

  // Emptied so that the last line can only come from the calibrate command. The assert below
  // guards back(), which is undefined on an empty vector.
  g_console.clear();
  ExecCommand("calibrate pmda0", VCMD_CONSOLE);
  ASSERT_FALSE(g_console.empty());
  EXPECT_EQ(g_console.back(), "No PMD detected for calibration.\n");
  // The E2M fake and its clock are locals, which end before the fixture's host member would, so
  // the host goes first.
  host.reset();
  VManager::SetConsolePrintHook(nullptr);
}

}  // namespace
