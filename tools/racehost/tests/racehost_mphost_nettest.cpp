// The race host's multiplayer form as the hosting machine ("127.0.0.1" on a
// free port), with one stand-in car of its own and a second machine that is
// only a client connection of the test's (it tells the host it shows one
// car, and keeps the kinds of what the host sends every machine). A
// qualifying of one lap, then the race: the hosting machine knows it hosts,
// its start scene runs into the lights and the lights go green (the
// "trigger lights" command reaches the other machine), its line crossings
// go out to every machine (the crossing table, kind 11) and at the end of
// the qualifying the next grid (kind 15), whose arrival lets the race
// session follow.
#include <racehost/racehost.h>

#include "support/freeport.h"

#include <engine/net/vmessage.h>
#include <engine/net/vnetwork.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenehooks.h>
#include <platform/os_clock.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <wirra/qnclient.h>
#include <wirra/qnmessage.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

TEST(RaceHostMultiplayerHost, TheHostingMachineStartsItsRaceAndSendsCrossingsAndTheNextGrid) {
  testkit::TempDir dir(true);
  testkit::LinkSampleDataWithOwnTrack(std::filesystem::path(VT_SOURCE_DIR) / "data");
  testkit::WriteFile("vorta.ini",
                     "physics\n{\n  async=0\n}\naudio\n{\n  enable=0\n}\n"
                     "race\n{\n  quickstart=1\n  qualify_laps=1\n  laps=1\n}\n"
                     "multiplayer\n{\n  time_per_update=50\n}\n");
  const int port = FreeUdpPort();
  ASSERT_GT(port, 0);
  RaceHost::Options o;
  o.cars = 0;
  o.followRoad = true;
  o.speed = 200;  // m/s: a lap of the sample track in seconds
  o.mpServer = "127.0.0.1";
  o.mpPort = port;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  VNetwork* net = host.GetNetwork();
  ASSERT_NE(net, nullptr);
  EXPECT_TRUE(net->IsHost());
  // The engine's race table with the session's slots: this machine hosts.
  const VRaceHooks& hooks = VRace::GetHooks();
  ASSERT_NE(hooks.isHost, nullptr);
  EXPECT_TRUE(hooks.isHost());
  EXPECT_NE(hooks.sendNextGrid, nullptr);
  EXPECT_NE(hooks.outCommand, nullptr);
  EXPECT_NE(VScene::GetHooks().outSharedVars, nullptr) << "the session's per-step work";

  // The other machine.
  QNClient other(1);
  ASSERT_TRUE(other.Connect("127.0.0.1", port));
  std::set<int> kinds;
  bool told = false;
  auto pumpOther = [&] {
    for (int i = 0; i < 64; i++) {
      QNMessage* m = other.Receive();
      if (!m) break;
      m->Rewind(true);
      if (m->GetLength() > 4) kinds.insert(uint8_t(m->GetChar()));
    }
    if (!told && other.IsConnected()) {
      QNMessage status;
      status.Reset(true);
      status.AddChar(char(VMessage::CLIENT_STATUS));
      status.AddInt(1);
      status.AddChar(1);
      status.SetReliable();
      told = other.Send(&status);
      other.Flush();
    }
  };

  VManager* m = host.GetManager();
  VRace* race = m->GetRace();
  host.Start();
  auto frames = [&](int ms, auto done) {
    const uint64_t start = platform::MonotonicMs();
    while (!done() && platform::MonotonicMs() - start < uint64_t(ms)) {
      host.Frame();
      pumpOther();
      platform::SleepMs(2);
    }
    return done();
  };
  ASSERT_TRUE(frames(10000, [&] { return m->GetScene()->GetCarCount() == 1 && told; }))
      << "the host's own car came through the session";
  m->ResetRaceEvent();
  ASSERT_EQ(race->GetSessionType(), VRace::SESSION_QUALIFY);
  EXPECT_TRUE(frames(10000, [&] { return race->GetState() >= VRace::RUNNING; }))
      << "the lights went green (state " << VRace::StateName(race->GetState()) << ")";
  EXPECT_TRUE(frames(20000, [&] { return race->GetSessionType() == VRace::SESSION_RACE; }))
      << "the qualifying ended and its next grid came back (state " << VRace::StateName(race->GetState())
      << ")";
  frames(300, [] { return false; });
  EXPECT_TRUE(kinds.count(VMessage::COMMAND)) << "trigger lights";
  EXPECT_TRUE(kinds.count(VMessage::RACE_END)) << "the crossing table";
  EXPECT_TRUE(kinds.count(VMessage::NEXT_GRID));
  other.Abort();
}
