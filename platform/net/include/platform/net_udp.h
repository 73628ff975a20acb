// A tiny UDP datagram sender for the debug echo: resolve a host once, send
// single datagrams to it without blocking. IPv4 only.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The host's IPv4 address in host order: the first non-loopback address that
// the host name resolves to, else that of the first adapter that is up, else
// 127.0.0.1.
uint32_t udpLocalIPv4();

}  // namespace platform
