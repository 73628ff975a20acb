#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <platform/net_udp.h>
#include <testkit/fakelocalhost.h>
#include <cstdint>
#include <vector>

namespace {

bool HasUpNetworkAdapter() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* i = list; i; i = i->ifa_next)
    if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP) &&
        !(i->ifa_flags & IFF_LOOPBACK))
      found = true;
  ::freeifaddrs(list);
  return found;
}

}  // namespace

// Peers on the network must be able to reach the address: a host name mapped
// to 127.0.1.1 does not make the host's address a loopback one.
TEST(NetUdp_LocalAddress, IsAnAdapterAddressWheneverOneIsUp) {
  uint32_t a = 0;
  const bool found = platform::LocalIPv4(&a);
  if (HasUpNetworkAdapter()) {
    EXPECT_TRUE(found);
    EXPECT_NE(a >> 24, 127u) << std::hex << a;
  } else {
    EXPECT_EQ(a, 0x7F000001u) << std::hex << a;
  }
}

// Hosts that cannot be made here, through a stand-in resolver and adapter
// list: what the host name gives, what the adapters give, what the lookup
// answers.
TEST(NetUdp_LocalAddress, OneAnswerFromNameThenAdapters) {
  constexpr uint32_t kLoop1 = 0x7F000101;  // 127.0.1.1
  constexpr uint32_t kLan = 0xC0000207;    // 192.0.2.7
  constexpr uint32_t kOther = 0x0A010203;  // 10.1.2.3
  struct Case {
    const char* what;
    std::vector<uint32_t> byName, adapters;
    bool found;
    uint32_t want;
  } cases[] = {
      {"name maps to 127.0.1.1: the adapter's address", {kLoop1}, {kLan}, true, kLan},
      {"name maps to loopback and a real address", {kLoop1, kOther}, {kLan}, true, kOther},
      {"name maps to a real address", {kOther}, {kLan}, true, kOther},
      {"name does not resolve", {}, {kLan, kOther}, true, kLan},
      {"loopback only, no adapter", {kLoop1}, {}, false, 0x7F000001},
      {"nothing at all", {}, {}, false, 0x7F000001},
  };
  for (const Case& c : cases) {
    testkit::FakeLocalHost host(c.byName, c.adapters);
    uint32_t a = 0;
    EXPECT_EQ(platform::LocalIPv4(&a), c.found) << c.what;
    EXPECT_EQ(a, c.want) << c.what << std::hex << " got " << a;
  }
  uint32_t a = 0;
  if (HasUpNetworkAdapter()) {
    EXPECT_TRUE(platform::LocalIPv4(&a)) << "the system's lookup is back";
  }
}

TEST(UdpSender, RefusesBadTargets) {
  platform::UdpSender s;
  EXPECT_FALSE(s.Open(nullptr, 9));
  EXPECT_FALSE(s.Open("", 9));
  EXPECT_FALSE(s.Open("127.0.0.1", 0));
  EXPECT_FALSE(s.Open("127.0.0.1", 65536));
  EXPECT_FALSE(s.IsOpen());
  EXPECT_FALSE(s.Send("x", 1));
  EXPECT_TRUE(s.Open("127.0.0.1", 9));
  EXPECT_TRUE(s.IsOpen());
  s.Close();
  EXPECT_FALSE(s.IsOpen());
}
