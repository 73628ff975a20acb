// The manager's start-up with the multiplayer session's maker installed, on
// 127.0.0.1 (a free port): every slot that the engine's list of empty slots
// leaves to the multiplayer session is filled by the start-up itself (the
// race's network side and the scene's per-step work), whatever host starts
// the manager; the scene's slots reach the running session, and the
// manager takes its slots out again.
#include <engine/net/vmanagernetwork.h>
#include <engine/net/vnetwork.h>
#include <engine/session/vgrid.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmanagerhooks.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenehooks.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vcar.h>

#include "support/freeport.h"

#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <wirra/qnet.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

namespace {

// The slots the empty-slot list gives to the multiplayer session that its
// maker fills, and whether the installed tables have them.
struct NetSlot {
  const char* table;
  const char* member;
  bool (*filled)();
};

const NetSlot kNetSlots[] = {
    {"VRaceHooks", "inMultiplayer", [] { return VRace::GetHooks().inMultiplayer != nullptr; }},
    {"VRaceHooks", "clientsReady", [] { return VRace::GetHooks().clientsReady != nullptr; }},
    {"VRaceHooks", "outCommand", [] { return VRace::GetHooks().outCommand != nullptr; }},
    {"VRaceHooks", "sendNextGrid", [] { return VRace::GetHooks().sendNextGrid != nullptr; }},
    {"VSceneHooks", "outSharedVars", [] { return VScene::GetHooks().outSharedVars != nullptr; }},
    {"VSceneHooks", "resetNetwork", [] { return VScene::GetHooks().resetNetwork != nullptr; }},
};

// Empty-slot entries of the session that this test does not read from the
// installed tables: the crossings go into the standings' default table
// (the manager's network test shows it), the protocol has no race-event
// message the session could send, and the pump is the manager's network
// slot.
const char* const kNetSlotsElsewhere[] = {"VStandingsHooks.raceEvent", "VStandingsHooks.sendCrossings",
                                          "VStepHooks.network"};

}  // namespace

TEST(ManagerNetworkSlots, TheStartUpFillsTheSessionsSlotsOfTheEnginesTables) {
  qnInit();
  testkit::TempDir dir(true);
  const int port = FreeUdpPort();
  ASSERT_GT(port, 0);
  testkit::WriteFile("vorta.ini",
                     "multiplayer\n{\n  enable=1\n  server=127.0.0.1\n  port=" + std::to_string(port) +
                         "\n  timeout_connect=3000\n  connect_attempts=2\n}\n");
  InstallManagerNetwork();
  {
    VManager manager(0);
    ASSERT_TRUE(manager.Create());
    VNetwork* net = GetManagerNetwork(&manager);
    ASSERT_NE(net, nullptr);
    // Every slot the list leaves to the session is filled or filled
    // elsewhere for a written reason.
    int n = 0;
    const VManagerHooks::HostSlot* slots = VManagerHooks::HostSlots(&n);
    int session = 0;
    for (int i = 0; i < n; i++) {
      if (!std::strstr(slots[i].reason, "multiplayer session")) continue;
      session++;
      const std::string name = std::string(slots[i].table) + "." + slots[i].member;
      bool known = false;
      for (const NetSlot& s : kNetSlots)
        if (name == std::string(s.table) + "." + s.member) {
          known = true;
          EXPECT_TRUE(s.filled()) << name;
        }
      for (const char* other : kNetSlotsElsewhere) known = known || name == other;
      EXPECT_TRUE(known) << name << ": a session slot nobody fills";
    }
    EXPECT_EQ(session, int(std::size(kNetSlots) + std::size(kNetSlotsElsewhere)));
    // The rest of the scene's table is the engine's; the race's answers
    // that this machine hosts.
    VSceneHooks rest = VScene::GetHooks();
    rest.outSharedVars = nullptr;
    rest.resetNetwork = nullptr;
    EXPECT_EQ(std::memcmp(&rest, &VManagerHooks::Scene(), sizeof rest), 0);
    ASSERT_NE(VRace::GetHooks().isHost, nullptr);
    EXPECT_TRUE(VRace::GetHooks().isHost());
    // The scene's reset reaches the session: its client records go.
    // The session takes messages while a track is loaded.
    VTrack track;
    manager.GetScene()->SetTrack(&track);
    ASSERT_TRUE(net->ConnectToServer());
    EXPECT_EQ(net->GetClientInfoCount(), 1);
    manager.GetScene()->Reset();
    EXPECT_EQ(net->GetClientInfoCount(), 0);
    EXPECT_EQ(net->GetObjectIdBase(), 0);
    manager.GetScene()->SetTrack(nullptr);
  }
  EXPECT_FALSE(VScene::HasHooks()) << "gone with the manager";
  EXPECT_FALSE(VRace::HasHooks());
  VManager::SetNetworkMaker(nullptr);
  VGrid::SetNetHooks(nullptr);
  VCar::SetCollisionHandler(nullptr);
}
