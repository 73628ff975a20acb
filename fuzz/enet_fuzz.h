// What the ENet fuzz targets (qnserver, qnclient) share: a loopback ENet
// host of raw library calls that stands for the other side, a plain UDP
// socket for datagrams that are not ENet at all, and a reader of the typed
// values in a received message. The side under test is the system's own
// QNServer or QNClient, polled exactly as a host polls it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include <tessel/qstring.h>
#include <wirra/qnmessage.h>

namespace enetfuzz {

using Clock = std::chrono::steady_clock;

// Calls step until it answers true, at most ms milliseconds.
inline bool Until(const std::function<bool()>& step, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  do {
    if (step()) return true;
  } while (Clock::now() < end);
  return false;
}

// The loopback port an ENet host's socket is bound to (host order).
inline int PortOf(ENetHost* h) {
  ENetAddress a{};
  if (!h || enet_socket_get_address(h->socket, &a) != 0) return 0;
  return a.port;
}

// An ENet host of raw library calls with two channels: listening on
// 127.0.0.1 at a port of the system's choice (listen), or one that only
// connects out.
inline ENetHost* LoopbackHost(bool listen) {
  if (!listen) return enet_host_create(nullptr, 1, 2, 0, 0);
  ENetAddress a;
  enet_address_set_host(&a, "127.0.0.1");
  a.port = 0;
  return enet_host_create(&a, 4, 2, 0, 0);
}

// Starts a connection of the host to 127.0.0.1:port (null when ENet refuses).
inline ENetPeer* ConnectLoopback(ENetHost* h, int port) {
  ENetAddress a;
  enet_address_set_host(&a, "127.0.0.1");
  a.port = uint16_t(port);
  ENetPeer* p = h ? enet_host_connect(h, &a, 2, 0) : nullptr;
  if (h) enet_host_flush(h);
  return p;
}

// Sends the bytes to the peer on channel 0 and flushes its host.
inline void SendBytes(ENetPeer* peer, const void* data, size_t n, bool reliable) {
  if (!peer) return;
  ENetPacket* p = enet_packet_create(data, n, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (p && enet_peer_send(peer, 0, p) < 0) enet_packet_destroy(p);
  enet_host_flush(peer->host);
}

// A loopback UDP port that was free a moment ago (0 when none).
inline int FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// A plain UDP socket that sends datagrams to 127.0.0.1.
struct RawSender {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ~RawSender() {
    if (fd >= 0) ::close(fd);
  }
  void Send(int port, const uint8_t* data, size_t size) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    ::sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
};

// Reads typed values out of a received message until its end, as a user of
// the message layer would; every read must stay inside the message.
inline void ReadValues(QNMessage* m) {
  if (!m) return;
  m->Rewind(true);
  char text[64];
  qstring s;
  for (int i = 0; i < 64 && m->GetReadIndex() < m->GetLength(); i++) {
    switch (i % 6) {
      case 0:
        (void)m->GetInt();
        break;
      case 1:
        m->GetString(text, int(sizeof(text)));
        break;
      case 2:
        (void)m->GetFloat();
        break;
      case 3:
        (void)m->GetShort();
        break;
      case 4:
        m->GetString(s);
        break;
      default:
        (void)m->GetChar();
        break;
    }
    if (m->GetReadIndex() < 0 || m->GetReadIndex() > m->GetLength()) std::abort();
  }
}

}  // namespace enetfuzz
