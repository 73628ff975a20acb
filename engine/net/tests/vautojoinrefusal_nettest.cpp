// Remote start's controller on 127.0.0.1 (a free port) and slaves with the
// wrong key that keep trying, as a slave does every second: each attempt is
// refused, but the controller warns about each slave once; the attempts
// after that go to the debug output only.
#include <engine/net/vautojoin.h>

#include "support/freeport.h"

#include <platform/os_clock.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>
#include <wirra/qnclient.h>
#include <wirra/qnet.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Reports (warnings and debug lines) of refused handshakes.
int AjRefusals(const ReportCapture& rc) {
  int n = 0;
  for (const auto* list : {&rc.Warnings(), &rc.Debug()})
    for (const std::string& line : *list) n += line.find("failed the handshake") != std::string::npos;
  return n;
}

std::unique_ptr<QInfo> AjSlaveInfo(int port, const char* key) {
  auto info = std::make_unique<QInfo>("", QInfo::QUIET);
  info->SetInt("autojoin.slave", 1);
  info->SetInt("autojoin.port", port);
  info->SetString("autojoin.key", key);
  info->SetString("multiplayer.server", "127.0.0.1");
  return info;
}

}  // namespace

TEST(VAutoJoinRefusal, AWrongKeyThatKeepsTryingIsWarnedAboutOncePerSlave) {
  qnInit();
  const int port = FreeUdpPort();
  ASSERT_GT(port, 0);
  QInfo controlInfo("", QInfo::QUIET);
  controlInfo.SetInt("autojoin.port", port);
  controlInfo.SetString("autojoin.key", "aj-key");
  VAutoJoin control;
  control.SetPrint([](const char*) {});
  ASSERT_TRUE(control.Create(&controlInfo));
  std::unique_ptr<QInfo> infoA = AjSlaveInfo(port, "wrong"), infoB = AjSlaveInfo(port, "also-wrong");
  VAutoJoin a, b;
  a.SetPrint([](const char*) {});
  b.SetPrint([](const char*) {});
  ASSERT_TRUE(a.Create(infoA.get()));
  ASSERT_TRUE(b.Create(infoB.get()));
  ReportCapture rc;
  // Each attempt of a slave ends in a refusal before the next one starts.
  auto attempt = [&](VAutoJoin& slave) {
    const int before = AjRefusals(rc);
    if (!slave.Connect()) return false;
    const uint64_t start = platform::MonotonicMs();
    while (platform::MonotonicMs() - start < 5000) {
      control.Poll();
      qstring cmd;
      while (slave.HandleInput(cmd)) {
      }
      if (AjRefusals(rc) > before && !slave.GetClient()->IsConnected()) return true;
      platform::SleepMs(1);
    }
    return false;
  };
  for (int i = 0; i < 4; i++) ASSERT_TRUE(attempt(a)) << "attempt " << i;
  EXPECT_EQ(rc.Count("failed the handshake"), 1) << rc.All();
  EXPECT_EQ(AjRefusals(rc), 4);
  // Another machine (another peer) with a wrong key is warned about too.
  for (int i = 0; i < 2; i++) ASSERT_TRUE(attempt(b)) << "attempt " << i;
  EXPECT_EQ(rc.Count("failed the handshake"), 2) << rc.All();
  a.GetClient()->Abort();
  b.GetClient()->Abort();
}
