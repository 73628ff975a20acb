// The manager's own multiplayer session on 127.0.0.1 (a free port): made
// while the engine is built, started with multiplayer.enable, connected to
// itself, pumped by the race frame, and back to no object-id base after a
// scene reset; without multiplayer.enable it stays unstarted.
#include <engine/net/vmanagernetwork.h>
#include <engine/net/vnetenginescene.h>
#include <engine/net/vnetwork.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenehooks.h>
#include <engine/track/vtrack.h>

#include "support/freeport.h"

#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <wirra/qnet.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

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
  }
  void Make(const std::string& multiplayer) {
    testkit::WriteFile("vorta.ini", "multiplayer\n{\n" + multiplayer + "}\n");
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    manager->GetScene()->SetTrack(&track);
  }

  testkit::TempDir dir{true};
  VTrack track;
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

TEST_F(ManagerNetworkTest, WithoutEnableTheSessionStaysUnstarted) {
  Make("  server=127.0.0.1\n");
  VNetwork* net = GetManagerNetwork(manager.get());
  ASSERT_NE(net, nullptr);
  EXPECT_FALSE(net->GetFlags() & VNetwork::CREATED);
  EXPECT_EQ(net->GetServer(), nullptr);
  EXPECT_EQ(VNetwork::GetCurrent(), nullptr);
}
