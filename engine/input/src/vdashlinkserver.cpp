/*
 * Takes fixed-size datagrams from a UDP port for a caller that polls. The constructor opens the
 * port and Receive hands over at most one packet per call. If the port can't be opened the object
 * still exists, and IsOpen tells the caller so.
 */
#include <engine/input/vdashlinkserver.h>

#include <tessel/qdebug.h>
#include <wirra/qnsocket.h>

#include <cstring>

namespace {

// Datagrams looked at per call at most: a flood of bad ones ends the call.
constexpr int kMaxSkipped = 64;

}  // namespace

VDashLinkServer::VDashLinkServer(int port_) : sock(std::make_unique<QNSocket>()), port(port_) {
  if (!sock->Open(port, QNSocket::UDP)) {
    qwarn("VDashLinkServer: can't open UDP port %d", port);
    return;
  }
  // Without this, Receive would hold up its caller until a datagram came in.
  sock->SetNonBlocking(true);
}

VDashLinkServer::~VDashLinkServer() = default;

bool VDashLinkServer::IsOpen() const {
  return sock->IsOpen();
}

// The packet must have room for PACKET_BYTES bytes; it is written only when the result is true.
bool VDashLinkServer::Receive(uint8_t* packet) {
  if (!sock->IsOpen()) return false;
  uint8_t buf[QNSocket::MAX_READ];
  for (int i = 0; i < kMaxSkipped; i++) {
    const int n = sock->Read(buf, sizeof(buf));
    if (n <= 0) return false;
    if (n == PACKET_BYTES) {
      std::memcpy(packet, buf, PACKET_BYTES);
      return true;
    }
    qwarn("VDashLinkServer:Receive(); unsupported #bytes in packet (n=%d, expected %d)", n, PACKET_BYTES);
  }
  return false;
}

std::unique_ptr<PLiveSource> VDashLinkServer::Create(int port) {
  return std::make_unique<VDashLinkServer>(port);
}
