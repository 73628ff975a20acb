// A tiny UDP datagram sender for the debug echo (resolve a host once, send
// single datagrams to it without blocking; IPv4 only), and the lookup of the
// host's own address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class UdpSender {
 public:
  UdpSender() = default;
  ~UdpSender();
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;

  // Resolves host (name or dotted address) and opens a non-blocking UDP
  // socket. False when the host is unknown or no socket can be made.
  bool Open(const char* host, int port);
  bool IsOpen() const { return fd >= 0; }
  // Sends one datagram; false when it could not be handed to the system.
  bool Send(const void* data, size_t len);
  void Close();

 private:
  int fd = -1;
  uint32_t addr = 0;  // network order
  uint16_t port = 0;  // network order
};

// Where the host's own address is looked up. Each function gives IPv4
// addresses in host order. Tests put in their own to stand for a host
// that cannot be made here (one whose name maps to 127.0.1.1, one without
// a network).
struct LocalAddressSource {
  // The machine's host name ("" when it has none).
  std::string (*hostName)();
  // The addresses a host name resolves to, in the resolver's order.
  std::vector<uint32_t> (*resolve)(const std::string& name);
  // The addresses of the adapters that are up and not loopback.
  std::vector<uint32_t> (*adapters)();
};

// The one lookup of the host's own IPv4 address (host order), the address
// that peers on the network know: the first non-loopback address that the
// host name resolves to, else that of the first adapter that is up (many
// Linux hosts map their own name to 127.0.1.1). False when the host has no
// such address; *out is then 127.0.0.1.
bool LocalIPv4(uint32_t* out);
// The host name that lookup starts from.
std::string LocalHostName();
// Replaces where LocalIPv4 looks (null: the system's resolver and adapter
// list); gives the one in use before. For tests; not thread-safe.
const LocalAddressSource* SetLocalAddressSource(const LocalAddressSource* source);

}  // namespace platform
