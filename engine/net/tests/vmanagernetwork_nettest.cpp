// The manager's own multiplayer session on 127.0.0.1 (a free port): made
// while the engine is built, started with multiplayer.enable, connected to
// itself, pumped by the race frame, and back to no object-id base after a
// scene reset; without multiplayer.enable it stays unstarted.
#include <engine/net/vconsole.h>
#include <engine/net/vmanagernetwork.h>
#include <engine/net/vmessage.h>
#include <engine/net/vnetenginescene.h>
#include <engine/net/vnetwork.h>
#include <engine/session/vdriver.h>
#include <engine/session/vgrid.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vreplay.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vsessioncontrol.h>
#include <engine/session/vstandings.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vcar.h>

#include "support/fakenetscene.h"
#include "support/freeport.h"

#include <platform/os_clock.h>
#include <tessel/qevent.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Whether anything reported (message, debug line, warning or error)
// holds the text.
bool MgrNetSaid(const ReportCapture& c, const std::string& part) {
  for (const auto* list : {&c.Messages(), &c.Debug(), &c.Warnings(), &c.Errors()})
    for (const std::string& line : *list)
      if (line.find(part) != std::string::npos) return true;
  return false;
}

class ManagerNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qnInit();
    InstallManagerNetwork();
  }
  void TearDown() override {
    manager.reset();
    VScene::SetHooks(nullptr);
    VManager::SetNetworkMaker(nullptr);
    VGrid::SetNetHooks(nullptr);
    VCar::SetCollisionHandler(nullptr);
  }
  void Make(const std::string& multiplayer) {
    testkit::WriteFile("vorta.ini", "multiplayer\n{\n" + multiplayer + "}\n");
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    manager->GetScene()->SetTrack(&track);
  }

  // The host connected to itself, its cars plain scene cars of the
  // announced folder (an installed "sample" car); the grid asks for the
  // race.car and the pump runs until it stands on its slot.
  VSceneCar* HostJoinsWithItsCar(const std::string& more) {
    const int port = FreeUdpPort();
    track.grid.resize(4);
    std::filesystem::create_directories("data/cars/sample");
    testkit::WriteFile("data/cars/sample/car.ini", "car\n{\n}\n");
    Make("  enable=1\n  server=127.0.0.1\n  port=" + std::to_string(port) +
         "\n  timeout_connect=3000\n  connect_attempts=2\n}\nrace\n{\n  car=sample\n  driver=Ruud\n" + more);
    VNetwork* net = GetManagerNetwork(manager.get());
    VNetEngineScene* netScene = GetManagerNetScene(manager.get());
    if (!net || !netScene) return nullptr;
    netScene->SetCarMaker([](const VNetNewCar& c, VNetScene::CarRole) -> VSceneCar* {
      auto* car = new VSceneCar();
      car->folderName = c.folder;
      return car;
    });
    VNetwork::FillSceneHooks(&hooks);
    VDriver::FillSceneHooks(&hooks);
    VScene::SetHooks(&hooks);
    if (!net->ConnectToServer()) return nullptr;
    if (!manager->GetRace()->GetGrid()->RequestAllCarsToEnter()) return nullptr;
    const uint64_t start = platform::MonotonicMs();
    while (platform::MonotonicMs() - start < 5000 && manager->GetScene()->GetCarCount() == 0) {
      net->Handle();
      platform::SleepMs(1);
    }
    return manager->GetScene()->GetCarCount() ? manager->GetScene()->GetCar(0) : nullptr;
  }

  testkit::TempDir dir{true};
  VTrack track;
  VSceneHooks hooks;
  std::unique_ptr<VManager> manager;
};

}  // namespace

TEST_F(ManagerNetworkTest, TheManagerMakesStartsAndPumpsItsSession) {
  const int port = FreeUdpPort();
  Make("  enable=1\n  server=127.0.0.1\n  port=" + std::to_string(port) +
       "\n  timeout_connect=3000\n  connect_attempts=2\n");
  VNetwork* net = GetManagerNetwork(manager.get());
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(GetManagerNetScene(manager.get()), net->GetScene());
  EXPECT_TRUE(net->GetFlags() & VNetwork::CREATED);
  EXPECT_TRUE(net->IsHost());
  EXPECT_EQ(VNetwork::GetCurrent(), net);
  ASSERT_TRUE(net->ConnectToServer());
  EXPECT_EQ(net->GetObjectIdBase(), 500);
  EXPECT_EQ(net->GetClientInfoCount(), 1);
  EXPECT_TRUE(net->GetClientInfo(0).OwnsObjectID(500));
  // A scene reset: no records, no base.
  VSceneHooks hooks;
  VNetwork::FillSceneHooks(&hooks);
  VScene::SetHooks(&hooks);
  manager->GetScene()->Reset();
  EXPECT_EQ(net->GetObjectIdBase(), 0);
  EXPECT_EQ(net->GetClientInfoCount(), 0);
  manager.reset();
  EXPECT_EQ(VNetwork::GetCurrent(), nullptr) << "gone with the manager";
}

// A chat line typed at the console goes out through the running session;
// without one the console says so.
TEST_F(ManagerNetworkTest, TheConsolesChatLineGoesToTheSession) {
  std::filesystem::create_directories("data/dump");
  VConsoleNetSettings closed;
  closed.open = false;
  VConsole console(0, 200, 480, 200, 10, 0, "", 26000, 26002, "", VConsole::ENABLED | VConsole::PAINT,
                   closed);
  auto chat = [&](const char* text) {
    console.StartInput(1);
    for (const char* p = text; *p; p++) {
      QEvent e;
      e.type = QEvent::KEYPRESS;
      e.n = *p >= 'a' && *p <= 'z' ? *p - 32 : *p;
      console.HandleKey(e);
    }
    QEvent enter;
    enter.type = QEvent::KEYPRESS;
    enter.n = 13;
    console.HandleKey(enter);
    return std::string(console.GetLastLine());
  };
  const std::string notSent = "VConsole: no multiplayer session; chat line not sent\n";
  const int port = FreeUdpPort();
  Make("  enable=1\n  server=127.0.0.1\n  port=" + std::to_string(port) +
       "\n  timeout_connect=3000\n  connect_attempts=2\n");
  VNetwork* net = GetManagerNetwork(manager.get());
  ASSERT_NE(net, nullptr);
  ASSERT_TRUE(net->ConnectToServer());
  EXPECT_NE(chat("hi"), notSent);
  manager.reset();
  EXPECT_EQ(chat("hi"), notSent);
}

TEST_F(ManagerNetworkTest, WithoutEnableTheSessionStaysUnstarted) {
  Make("  server=127.0.0.1\n");
  VNetwork* net = GetManagerNetwork(manager.get());
  ASSERT_NE(net, nullptr);
  EXPECT_FALSE(net->GetFlags() & VNetwork::CREATED);
  EXPECT_EQ(net->GetServer(), nullptr);
  EXPECT_EQ(VNetwork::GetCurrent(), nullptr);
}

TEST_F(ManagerNetworkTest, AFailedConnectionIsShownAndTheProgramGoesOn) {
  const int port = FreeUdpPort();  // nobody listens there
  Make("  enable=1\n  server=LOCALHOST\n  port=" + std::to_string(port) +
       "\n  timeout_connect=100\n  connect_attempts=2\n");
  VNetwork* net = GetManagerNetwork(manager.get());
  ASSERT_NE(net, nullptr);
  ReportCapture capture;
  EXPECT_FALSE(net->ConnectToServer());
  const std::string text = "Could not connect to LOCALHOST:" + std::to_string(port);
  // On screen (the engine's message, where it paints one) and in the log.
  if (VInfoPaint* paint = manager->GetInfoPaint()) {
    EXPECT_STREQ(paint->GetText(), text.c_str());
  }
  EXPECT_TRUE(capture.Warned(text));
  // The engine is still there and runs its frame.
  EXPECT_TRUE(manager->IsValid());
  manager->Update();
  EXPECT_EQ(GetManagerNetwork(manager.get()), net);
}

TEST_F(ManagerNetworkTest, AJoiningCarGetsItsAIGhostCommandFileAndSavedState) {
  std::filesystem::create_directories("data/scripts");
  testkit::WriteFile("data/scripts/oncar.vex", "ini mgrnet.oncar_ran 1\n");
  // A state file too short to be read: the attempt shows in the log.
  testkit::WriteFile(VSessionControl::STATE_FILE, "x");
  ReportCapture capture;
  VSceneCar* car = HostJoinsWithItsCar(
      "}\ndbg_car\n{\n  start_ai=1\n}\nghost\n{\n  enable=1\n}\n"
      "state\n{\n  auto_load=1\n");
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->objectId, 500);
  // dbg_car.start_ai: the computer drives it.
  EXPECT_TRUE(car->flags & VSceneCar::FLAG_AI);
  // The ghost car came from the host's maker, hidden, with the car's owner.
  VSceneCar* ghost = manager->GetScene()->GetGhostCar();
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->folderName, "sample_ghost");
  EXPECT_TRUE(ghost->flags & VSceneCar::FLAG_HIDDEN);
  EXPECT_EQ(ghost->clientId, car->clientId);
  // "oncar" ran; state.auto_load tried the state file.
  EXPECT_EQ(manager->GetInfo()->GetInt("mgrnet.oncar_ran", 0), 1);
  EXPECT_TRUE(capture.Warned("is too short"));
  // The grid's slot has the driver's profile linked with the car.
  VDriver* d = manager->GetDriver(0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetCar(), car);
  EXPECT_STREQ(d->GetName(), "Ruud");
  EXPECT_STREQ(d->GetCarID(), "sample");
  manager.reset();
  EXPECT_EQ(VNetwork::GetCurrent(), nullptr);
}

TEST_F(ManagerNetworkTest, PauseSavesTheJoinedCarsProfileAndTheGridAnnouncesRemovals) {
  VSceneCar* car = HostJoinsWithItsCar("");
  ASSERT_NE(car, nullptr);
  EXPECT_FALSE(car->flags & VSceneCar::FLAG_AI);
  EXPECT_EQ(manager->GetScene()->GetGhostCar(), nullptr) << "ghost.enable is off";
  ASSERT_EQ(VDriver::FindProfileOfCar(car), manager->GetDriver(0));
  manager->Pause(false);
  manager->Pause(true);
  // The pause saved the profile: data/drivers/default/driver.ini.
  std::ifstream in("data/drivers/default/driver.ini");
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("odometer"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("sample"), std::string::npos) << text.str();
  // The race removes the car: the clients are told (kind 6).
  ReportCapture capture;
  manager->GetRace()->GetGrid()->NotifyRemoveCar(car);
  EXPECT_TRUE(MgrNetSaid(capture, "OutRemoveCar car at gridPos 0")) << capture.All();
  // Removed from the scene, the car is no profile's any more.
  GetManagerNetScene(manager.get())->RemoveCar(car);
  EXPECT_EQ(manager->GetDriver(0)->GetCar(), nullptr);
}

// The manager's start-up puts the session into the race's hooks (and takes
// it out with the manager), a joining car is written into the replay, and
// touching cars go to the session's collision message.
TEST_F(ManagerNetworkTest, StartUpFillsTheRaceHooksTheReplayAndTheCollisionHandler) {
  EXPECT_EQ(VRace::GetHooks().isHost, nullptr);
  VSceneCar* car = HostJoinsWithItsCar("");
  ASSERT_NE(car, nullptr);
  const VRaceHooks& h = VRace::GetHooks();
  ASSERT_NE(h.isHost, nullptr);
  EXPECT_TRUE(h.isHost());
  EXPECT_TRUE(h.inMultiplayer());
  ASSERT_NE(h.clientsReady, nullptr);
  EXPECT_NE(h.outCommand, nullptr);
  EXPECT_NE(h.sendNextGrid, nullptr);
  // An installer of its own hooks gets the same slots.
  VRaceHooks own;
  VStandingsHooks standings;
  VManager::FillNetworkRaceHooks(&own, &standings);
  EXPECT_EQ(own.isHost, h.isHost);
  EXPECT_NE(standings.sendCrossings, nullptr);
  // The replay holds the joined car: command 9 and its folder.
  VReplay* replay = manager->GetReplay(0);
  ASSERT_NE(replay, nullptr);
  ASSERT_TRUE(replay->IsEnabled());
  const uint8_t* b = replay->GetBuffer();
  const std::string ring(reinterpret_cast<const char*>(b), size_t(replay->GetSize()));
  const std::string newCar = std::string("\x09\x00", 2) + "sample";
  EXPECT_NE(ring.find(newCar), std::string::npos);
  manager.reset();
  EXPECT_EQ(VRace::GetHooks().isHost, nullptr) << "gone with the manager";
}

TEST(ManagerNetworkCollision, TouchingCarsGoToTheSessionWhileOneRuns) {
  InstallManagerNetwork();
  VCar a("sample", 0), b("sample", 0);
  // No session: the two collide here.
  VNetwork::SetCurrent(nullptr);
  VCar::OnCarCollision(&a, &b);
  EXPECT_TRUE(a.flags & VCar::CAR_COLLIDING);
  EXPECT_TRUE(b.flags & VCar::CAR_COLLIDING);
  // With a session the collision message takes them over.
  VCar c("sample", 0), d("sample", 0);
  FakeNetScene scene;
  VNetwork net(nullptr, &scene);
  net.SetLocalRole(true, 71);
  VNetwork::SetCurrent(&net);
  VCar::OnCarCollision(&c, &d);
  EXPECT_FALSE(c.flags & VCar::CAR_COLLIDING);
  EXPECT_FALSE(d.flags & VCar::CAR_COLLIDING);
  // Touching in a step on the physics worker (physics.async): nothing of
  // the session runs there; its next step sends the pair (cars 510 and 520
  // closing on each other).
  VSceneCar* sa = scene.AddCar(0, 72, 510);
  VSceneCar* sb = scene.AddCar(1, 73, 520);
  sa->velocity.Set(10, 0, 0);
  sb->position.Set(5, 0, 0);
  VCar e("sample", 0), f("sample", 0);
  e.objectId = 510;
  f.objectId = 520;
  auto lastKind = [&] {
    QNMessage* m = net.GetMessage()->GetMessage();
    return m->GetLength() > 4 ? int(uint8_t(m->GetData()[4])) : -1;
  };
  std::thread worker([&] { VCar::OnCarCollision(&e, &f); });
  worker.join();
  EXPECT_NE(lastKind(), int(VMessage::COLLISION)) << "nothing built on the worker";
  net.Step();
  EXPECT_EQ(lastKind(), int(VMessage::COLLISION)) << "built by the session's step";
  VNetwork::SetCurrent(nullptr);
  VCar::SetCollisionHandler(nullptr);
  VManager::SetNetworkMaker(nullptr);
  VGrid::SetNetHooks(nullptr);
}

// More cars touching in one frame of the physics worker than a short list
// holds: every pair is still sent by the session's next step (each pair
// once: the message carries the cars as they are then).
TEST(ManagerNetworkCollision, EveryPairTouchingOnTheWorkerIsSent) {
  InstallManagerNetwork();
  FakeNetScene scene;
  VNetwork net(nullptr, &scene);
  net.SetLocalRole(true, 71);
  VNetwork::SetCurrent(&net);
  // Thirteen cars in a row, each closing on the one before: 78 pairs.
  constexpr int kCars = 13;
  std::vector<std::unique_ptr<VCar>> cars;
  for (int i = 0; i < kCars; i++) {
    VSceneCar* s = scene.AddCar(i, 80 + i, 600 + i);
    s->position.Set(5.0f * float(i), 0, 0);
    s->velocity.Set(-float(i), 0, 0);
    cars.push_back(std::make_unique<VCar>("sample", 0));
    cars.back()->objectId = 600 + i;
  }
  std::thread worker([&] {
    for (int a = 0; a < kCars; a++)
      for (int b = a + 1; b < kCars; b++) {
        VCar::OnCarCollision(cars[size_t(a)].get(), cars[size_t(b)].get());
        VCar::OnCarCollision(cars[size_t(a)].get(), cars[size_t(b)].get());  // the next step's contact
      }
  });
  worker.join();
  net.Step();
  // The last message built: the last pair's second car, the last one's slot.
  QNMessage* m = net.GetMessage()->GetMessage();
  ASSERT_GT(m->GetLength(), 5);
  EXPECT_EQ(int(uint8_t(m->GetData()[4])), int(VMessage::COLLISION));
  EXPECT_EQ(int(uint8_t(m->GetData()[5])), kCars - 1);
  VNetwork::SetCurrent(nullptr);
  VCar::SetCollisionHandler(nullptr);
  VManager::SetNetworkMaker(nullptr);
  VGrid::SetNetHooks(nullptr);
}
