// QNAddress: an IPv4 socket address plus the host text it was resolved from.
#pragma once

#include <cstdint>

#include <tessel/qstring.h>

// The socket library's 16-byte IPv4 address record: family (2 = IPv4), port
// and address in network byte order, 8 zero bytes. Same layout as the
// system's sockaddr_in; the sources copy between the two.
struct QNAddrRecord {
  uint16_t family;
  uint16_t port;  // network order
  uint32_t ip;    // network order
  uint8_t zero[8];
};
static_assert(sizeof(QNAddrRecord) == 16, "IPv4 address record is 16 bytes");

class QNAddress {
 public:
  static constexpr uint16_t FAMILY_INET = 2;

  QNAddress();
  ~QNAddress();
  QNAddress(const QNAddress&) = delete;
  QNAddress& operator=(const QNAddress&) = delete;

  // family, IPv4 and port in host order; stored in network order.
  void Set(int family, uint32_t ipHostOrder, int portHostOrder);
  int GetPort() const;
  void SetPort(int portHostOrder);
  uint32_t GetIP() const { return rec.ip; }  // network order, as stored
  void SetIP(uint32_t ipNetworkOrder) { rec.ip = ipNetworkOrder; }
  bool IsMulticast() const;
  bool IsSameHost(const QNAddress& other) const { return rec.ip == other.rec.ip; }
  // Dotted text in a buffer shared by all addresses of the calling thread;
  // the next call overwrites it.
  const char* ToString() const;
  const char* GetHostName() const { return host.cstr(); }
  void SetHostText(const char* text) { host = text ? text : ""; }
  // Most addresses carry no host text (a peer known by its number only, as
  // the address of every message a server receives): then only the record
  // moves, here in the caller.
  void Copy(const QNAddress& other) {
    rec.family = other.rec.family;
    rec.port = other.rec.port;
    rec.ip = other.rec.ip;
    if (!host.IsEmpty() || !other.host.IsEmpty()) host = other.host.cstr();
  }
  // Dotted IPv4 text or a host name (looked up, one retry). False leaves the
  // address unchanged; the host text is stored either way.
  bool GetByName(const char* name);
  static void GetLocalIp(char* buffer, int size);
  void Renumber(int groupSize, int offset, int byteIndex);

  const QNAddrRecord& GetRecord() const { return rec; }
  QNAddrRecord& GetRecord() { return rec; }

 private:
  QNAddrRecord rec;
  qstring host;
};
