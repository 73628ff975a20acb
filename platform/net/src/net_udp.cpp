#include <platform/net_udp.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>

namespace platform {

namespace {

bool ResolveIPv4(const char* host, uint32_t* out) {
  in_addr a;
  if (::inet_pton(AF_INET, host, &a) == 1) {
    *out = a.s_addr;
    return true;
  }
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
  bool ok = false;
  for (addrinfo* p = res; p; p = p->ai_next) {
    if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
      *out = reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
      ok = true;
      break;
    }
  }
  ::freeaddrinfo(res);
  return ok;
}

}  // namespace

UdpSender::~UdpSender() {
  Close();
}

bool UdpSender::Open(const char* host, int p) {
  Close();
  if (!host || !*host || p <= 0 || p > 65535) return false;
  uint32_t a;
  if (!ResolveIPv4(host, &a)) return false;
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  int fl = ::fcntl(s, F_GETFL, 0);
  if (fl >= 0) ::fcntl(s, F_SETFL, fl | O_NONBLOCK);
  fd = s;
  addr = a;
  port = htons(uint16_t(p));
  return true;
}

bool UdpSender::Send(const void* data, size_t len) {
  if (fd < 0) return false;
  sockaddr_in to;
  std::memset(&to, 0, sizeof(to));
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = addr;
  to.sin_port = port;
  ssize_t n = ::sendto(fd, data, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  return n == ssize_t(len);
}

void UdpSender::Close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

namespace {

// First non-loopback IPv4 address the host name resolves to; 0 when none.
uint32_t HostNameIPv4() {
  char name[256];
  if (::gethostname(name, sizeof(name)) != 0) return 0;
  name[sizeof(name) - 1] = 0;
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return 0;
  uint32_t found = 0;
  for (addrinfo* p = res; p && !found; p = p->ai_next) {
    if (p->ai_family != AF_INET) continue;
    uint32_t a = ntohl(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
    if ((a >> 24) != 127) found = a;
  }
  ::freeaddrinfo(res);
  return found;
}

// First non-loopback IPv4 address of an adapter that is up; 0 when none.
uint32_t AdapterIPv4() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return 0;
  uint32_t found = 0;
  for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    uint32_t a = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    if ((a >> 24) != 127) found = a;
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace

uint32_t udpLocalIPv4() {
  // Many Linux hosts map their own name to 127.0.1.1; the address of an
  // adapter is then the one that peers on the network know.
  if (uint32_t a = HostNameIPv4()) return a;
  if (uint32_t a = AdapterIPv4()) return a;
  return 0x7F000001u;
}

}  // namespace platform
