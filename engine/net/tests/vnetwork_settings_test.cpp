// The multiplayer settings' counts and times: a value out of range is
// refused with a warning naming the key, and the default stays.
#include <engine/net/vnetwork.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/fakenetscene.h"

// Each row loads one setting into a fresh VNetwork, so no row sees a value left by another. The
// rows sit on both sides of the limits: 50 expected clients are taken, while 51 and -1 are
// refused.
TEST(VNetwork, SettingsOutOfRangeAreRefusedWithTheirKey) {
  struct Case {
    const char* key;
    const char* value;
    // Holds a pointer to a member function; c.read(net) runs that getter on net.
    std::function<int(const VNetwork&)> read;
    // For a refused row this is the default, such as 25000 for the port. The row with 4294967296
    // is 2^32, which would turn into 0 if it were cut to 32 bits before the range check.
    int expected;
    bool warned;
  } cases[] = {
      {"expected_clients_timeout", "3000000", &VNetwork::GetExpectedClientsTimeout, 120, true},
      {"expected_clients_timeout", "2147483647", &VNetwork::GetExpectedClientsTimeout, 120, true},
      {"expected_clients_timeout", "604800", &VNetwork::GetExpectedClientsTimeout, 604800, false},
      {"expected_clients", "51", &VNetwork::GetExpectedClients, 0, true},
      {"expected_clients", "-1", &VNetwork::GetExpectedClients, 0, true},
      {"expected_clients", "50", &VNetwork::GetExpectedClients, 50, false},
      {"port", "65536", &VNetwork::GetPort, 25000, true},
      {"port", "4294967296", &VNetwork::GetPort, 25000, true},
      {"time_per_update", "-1", &VNetwork::GetTimePerUpdate, 1000, true},
      {"time_per_update", "2147483647", &VNetwork::GetTimePerUpdate, 1000, true},
      {"time_per_update", "50", &VNetwork::GetTimePerUpdate, 50, false},
  };
  for (const Case& c : cases) {
    const std::string key = std::string("multiplayer.") + c.key;
    QInfo info("", QInfo::QUIET);
    const std::string text = std::string("multiplayer\n{\n  ") + c.key + "=" + c.value + "\n}\n";
    info.ReadText(text.c_str(), text.size());
    FakeNetScene scene;
    VNetwork net(nullptr, &scene);
    // Must exist before LoadSettings runs, because the warnings are given during the load.
    ReportCapture rc;
    net.LoadSettings(&info);
    EXPECT_EQ(c.read(net), c.expected) << key << "=" << c.value;
    EXPECT_EQ(rc.Warned(key), c.warned) << key << "=" << c.value << "\n" << rc.All();
  }
}
