#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <platform/net_udp.h>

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
TEST(UdpLocalAddress, IsAnAdapterAddressWheneverOneIsUp) {
  uint32_t a = platform::udpLocalIPv4();
  if (HasUpNetworkAdapter())
    EXPECT_NE(a >> 24, 127u) << std::hex << a;
  else
    EXPECT_EQ(a, 0x7F000001u) << std::hex << a;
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
