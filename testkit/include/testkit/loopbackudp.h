// A UDP socket on 127.0.0.1 at a port of the system's choice, for network
// tests that stand in for a peer: it sends datagrams to a port and receives
// what is sent to its own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

class LoopbackUdp {
 public:
  LoopbackUdp() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~LoopbackUdp() { ::close(fd); }
  LoopbackUdp(const LoopbackUdp&) = delete;
  LoopbackUdp& operator=(const LoopbackUdp&) = delete;

  void Send(int to, const std::string& text) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(to));
    ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  }
  // One datagram within ms, else false.
  bool Recv(std::string* out, int ms) const {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buf[65536];
    const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n < 0) return false;
    out->assign(buf, size_t(n));
    return true;
  }
  // Every datagram that arrives within ms of the one before.
  std::vector<std::string> All(int ms) const {
    std::vector<std::string> out;
    std::string got;
    while (Recv(&got, ms)) out.push_back(got);
    return out;
  }

  int fd = -1;
  int port = 0;
};

}  // namespace testkit
