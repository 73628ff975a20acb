/*
 * Keeps an IPv4 address and port in network byte order and converts at the edges: Set and SetPort
 * take host order, GetPort gives it back, and the range test, the text and the renumbering work on
 * a host-order copy. GetByName fills in the address from dotted text or a name lookup and leaves
 * the port alone. When it fails, the old address stays, though the remembered name is already the
 * new one.
 */
#include <wirra/qnaddress.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <platform/net_udp.h>
#include <tessel/qdebug.h>
#include <wirra/qnet.h>

#include "qnprivate.h"

namespace {

// Looks the name up as IPv4; on success *ip (network order) and the
// canonical name (when asked for) are filled.
bool Lookup(const char* name, uint32_t* ip, char* canon, size_t canonSize) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing the same address once per protocol.
  hints.ai_socktype = SOCK_DGRAM;
  if (canon) hints.ai_flags = AI_CANONNAME;
  addrinfo* res = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) {
    // Gives the report in GetByName its number; getaddrinfo returns its own codes, which the
    // layer's last error does not use.
    qnSetLastError(11001);  // host not found
    return false;
  }
  bool ok = false;
  for (addrinfo* a = res; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      *ip = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
      if (canon && canonSize) {
        std::snprintf(canon, canonSize, "%s", res->ai_canonname ? res->ai_canonname : name);
      }
      ok = true;
      break;
    }
  }
  freeaddrinfo(res);
  return ok;
}

}  // namespace

QNAddress::QNAddress() {
  std::memset(&rec, 0, sizeof(rec));
  rec.family = FAMILY_INET;
}

QNAddress::~QNAddress() {
  std::memset(&rec, 0, sizeof(rec));
}

void QNAddress::Set(int family, uint32_t ipHostOrder, int portHostOrder) {
  rec.family = uint16_t(family);
  rec.ip = htonl(ipHostOrder);
  rec.port = htons(uint16_t(portHostOrder));
}

int QNAddress::GetPort() const {
  return ntohs(rec.port);
}

void QNAddress::SetPort(int portHostOrder) {
  rec.port = htons(uint16_t(portHostOrder));
}

bool QNAddress::IsMulticast() const {
  uint32_t h = ntohl(rec.ip);
  return h >= 0xE0000000u && h <= 0xEFFFFFFFu;
}

const char* QNAddress::ToString() const {
  static thread_local char buf[16];
  uint32_t h = ntohl(rec.ip);
  std::snprintf(buf, sizeof(buf), "%lu.%lu.%lu.%lu", (unsigned long)(h >> 24),
                (unsigned long)((h >> 16) & 0xFF), (unsigned long)((h >> 8) & 0xFF),
                (unsigned long)(h & 0xFF));
  return buf;
}

bool QNAddress::GetByName(const char* name) {
  if (!name) name = "";
  host = name;
  in_addr a;
  if (inet_pton(AF_INET, name, &a) == 1) {
    rec.ip = a.s_addr;
    return true;
  }
  uint32_t ip = 0;
  if (*name && Lookup(name, &ip, nullptr, 0)) {
    rec.ip = ip;
    return true;
  }
  char canon[256];
  if (*name && Lookup(name, &ip, canon, sizeof(canon))) {
    qdbg("QNAddress::GetByName(%s)='%s'\n", host.cstr(), canon);
    rec.ip = ip;
    return true;
  }
  qnReportError("QNAddress:GetByName(%s) failed", name);
  return false;
}

void QNAddress::GetLocalIp(char* buffer, int size) {
  if (!buffer || size <= 0) return;
  // The same lookup as the layer's local address; a host without a network
  // address has none to give.
  uint32_t ip;
  if (!platform::LocalIPv4(&ip)) {
    qwarn("QNAddress::GetLocalIp() failed to gethostbyname()");
    std::snprintf(buffer, size_t(size), "%s", "0.0.0.0");
    return;
  }
  QNAddress local;
  local.Set(FAMILY_INET, ip, 0);
  std::snprintf(buffer, size_t(size), "%s", local.ToString());
}

void QNAddress::Renumber(int groupSize, int offset, int byteIndex) {
  if (groupSize <= 0) {
    qwarn("QNAddress:Renumber(); groupSize=%d; must be >=1", groupSize);
    return;
  }
  if (byteIndex != 2 && byteIndex != 3) {
    qwarn("QNAddress:Renumber(); byteIndex must be 2 or 3");
    return;
  }
  uint32_t h = ntohl(rec.ip);
  int shift = (3 - byteIndex) * 8;
  int octet = int((h >> shift) & 0xFF);
  // Rounds the octet down to the start of its group, then adds the offset: groupSize 10, offset 3
  // and octet 27 give 3 + 10 * 2 = 23.
  int v = offset + groupSize * (octet / groupSize);
  // Replaces the one octet and keeps the other three. v is cut to 8 bits, so 260 becomes 4 and
  // does not carry into its neighbour.
  h = (h & ~(0xFFu << shift)) | ((uint32_t(v) & 0xFFu) << shift);
  rec.ip = htonl(h);
}
