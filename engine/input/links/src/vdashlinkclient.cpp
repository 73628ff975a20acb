/*
 * Resolves the destination once, when the client is made, and then sends each packet as one
 * encoded datagram. The open socket is the only sign of readiness, which IsOpen and Send both
 * test.
 */
#include <engine/input/vdashlinkclient.h>
#include <engine/input/vdashlinkpacket.h>

#include <tessel/qdebug.h>
#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

VDashLinkClient::VDashLinkClient(const char* hostName, int port_)
    : sock(std::make_unique<QNSocket>()), dest(std::make_unique<QNAddress>()), host(hostName), port(port_) {
  // A dashboard output that cannot start is no reason to stop the program.
  if (!sock->Open(port, QNSocket::UDP, QNSocket::FLAG_NOBIND)) {
    qerr("VDashLinkClient: Can't open socket");
    return;
  }
  if (!dest->GetByName(host.cstr())) {
    qerr("VDashLinkClient: host '%s' unknown; nothing is sent", host.cstr());
    // Closing the socket again is what makes Send refuse later packets when there is no
    // destination.
    sock->Close();
    return;
  }
  dest->SetPort(port);
}

VDashLinkClient::~VDashLinkClient() = default;

bool VDashLinkClient::IsOpen() const {
  return sock->IsOpen();
}

bool VDashLinkClient::Send(const VDashLinkPacket& packet) {
  if (!sock->IsOpen()) return false;
  uint8_t bytes[VDashLinkPacket::BYTES];
  packet.Encode(bytes);
  // A partial write counts as a failure.
  return sock->Write(bytes, VDashLinkPacket::BYTES, dest.get()) == VDashLinkPacket::BYTES;
}
