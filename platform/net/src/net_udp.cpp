/*
 * Sends UDP datagrams to a host resolved once, and finds the IPv4 address the machine itself is
 * known by. UdpSender::Open keeps the socket and the target in network order, and Send reuses them
 * until Close. LocalIPv4 and LocalHostName go through a replaceable table of functions, which by
 * default asks the system. That table deals in host order, so addresses are converted where they
 * enter or leave system structures.
 */
#include <platform/net_udp.h>

#include <platform/os_system.h>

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

bool IsLoopback(uint32_t a) {
  return (a >> 24) == 127;
}

std::vector<uint32_t> SystemResolve(const std::string& name) {
  std::vector<uint32_t> found;
  if (name.empty()) return found;
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || !res) return found;
  for (addrinfo* p = res; p; p = p->ai_next)
    if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in))
      found.push_back(ntohl(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr));
  ::freeaddrinfo(res);
  return found;
}

std::vector<uint32_t> SystemAdapters() {
  std::vector<uint32_t> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return found;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface can be listed without an address, so the null check has to come first.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    found.push_back(ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
  }
  ::freeifaddrs(list);
  return found;
}

// A dotted address or a host name, in network order.
bool ResolveIPv4(const char* host, uint32_t* out) {
  in_addr a;
  // A dotted address needs no lookup, and inet_pton already gives network order.
  if (::inet_pton(AF_INET, host, &a) == 1) {
    *out = a.s_addr;
    return true;
  }
  // Asks the system directly, so a source set with SetLocalAddressSource has no effect on where
  // datagrams go.
  const std::vector<uint32_t> found = SystemResolve(host);
  if (found.empty()) return false;
  *out = htonl(found[0]);
  return true;
}

const LocalAddressSource kSystemSource = {&HostName, &SystemResolve, &SystemAdapters};
// Never null, so the lookups call through it unchecked.
const LocalAddressSource* g_localSource = &kSystemSource;

}  // namespace

UdpSender::~UdpSender() {
  Close();
}

bool UdpSender::Open(const char* host, int p) {
  // Closing first means that a failed Open leaves the sender closed, even if it was open before.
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
  // When the socket can't take the datagram at once, the non-blocking call fails and the result is
  // false; nothing is queued for a retry.
  ssize_t n = ::sendto(fd, data, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  return n == ssize_t(len);
}

void UdpSender::Close() {
  if (fd >= 0) ::close(fd);
  // Marks the sender closed, so a second Close or the destructor can't close a descriptor number
  // that has since been reused.
  fd = -1;
}

bool LocalIPv4(uint32_t* out) {
  const LocalAddressSource& src = *g_localSource;
  uint32_t found = 0;
  for (uint32_t a : src.resolve(src.hostName()))
    if (!found && !IsLoopback(a)) found = a;
  if (!found)
    for (uint32_t a : src.adapters())
      if (!found && !IsLoopback(a)) found = a;
  *out = found ? found : 0x7F000001u;
  return found != 0;
}

std::string LocalHostName() {
  return g_localSource->hostName();
}

const LocalAddressSource* SetLocalAddressSource(const LocalAddressSource* source) {
  const LocalAddressSource* old = g_localSource;
  // Only the pointer is kept, so the caller's table must stay alive until another is set; passing
  // the returned pointer back restores the previous one.
  g_localSource = source ? source : &kSystemSource;
  return old;
}

}  // namespace platform
