/*
 * Receives live-data datagrams on a UDP socket and passes on those that Accept approves. The
 * constructor settles the bind address, the permitted senders and the socket, in that order; if
 * the address or the socket fails, the socket stays closed and Receive returns false. The
 * program-wide settings are read only during construction, so LoadSettings has to run before a
 * server that should use them is made.
 */
#include <engine/input/vdashlinkpacket.h>
#include <engine/input/vdashlinkserver.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qsplit.h>
#include <tessel/qstring.h>
#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

#include <algorithm>
#include <cstring>

namespace {

// Datagrams looked at per call at most: a flood of bad ones ends the call.
constexpr int kMaxSkipped = 64;

// The program-wide settings (made at first use).
qstring& BindSetting() {
  // A static inside a function is built at first use, so it is ready even for a caller that runs
  // during static initialization.
  static qstring s(VDashLinkServer::DEFAULT_BIND);
  return s;
}
qstring& SendersSetting() {
  static qstring s;
  return s;
}

bool IsLoopback(uint32_t ipNetworkOrder) {
  // In network order the first byte in memory is the first number of the address on any machine,
  // so the whole 127.x.x.x range matches.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&ipNetworkOrder);
  return b[0] == 127;
}

}  // namespace

void VDashLinkServer::LoadSettings(const QInfo* settings) {
  // Both defaults go in first, so null settings also clear what an earlier call loaded.
  BindSetting() = DEFAULT_BIND;
  SendersSetting() = "";
  if (!settings) return;
  settings->GetString("dashlink.bind", BindSetting(), DEFAULT_BIND);
  settings->GetString("dashlink.senders", SendersSetting(), "");
}

VDashLinkServer::VDashLinkServer(int port_, const char* bindHost, const char* senderList)
    : sock(std::make_unique<QNSocket>()), port(port_) {
  const char* bindText =
      bindHost && *bindHost ? bindHost : (BindSetting().IsEmpty() ? DEFAULT_BIND : BindSetting().cstr());
  // Any list that is not null replaces the program-wide one; the two are not merged.
  const char* list = senderList ? senderList : SendersSetting().cstr();
  QNAddress local;
  if (!local.GetByName(bindText)) {
    qerr("VDashLinkServer: can't use bind address '%s'", bindText);
    return;
  }
  local.SetPort(port);
  loopback = IsLoopback(local.GetIP());
  // A loopback server ignores the list, since Accept then checks only for a 127 address.
  if (!loopback && list) {
    qstring text(list);
    text.ReplaceAll(",", " ");
    QSplit parts(text.cstr());
    for (int i = 0; i < parts.GetCount(); i++) {
      QNAddress a;
      if (a.GetByName(parts.GetString(i).cstr()))
        senders.push_back(a.GetIP());
      else
        qwarn("VDashLinkServer: sender '%s' unknown", parts.GetString(i).cstr());
    }
    if (senders.empty())
      qwarn("VDashLinkServer: listening on %s with no senders listed (dashlink.senders); nothing is taken",
            bindText);
  }
  if (!sock->Open(port, QNSocket::UDP, QNSocket::FLAG_NOBIND) || sock->Bind(local.GetRecord()) < 0) {
    sock->Close();
    qerr("VDashLinkServer: Can't open UDP socket at port %d\n", port);
    return;
  }
  // Without this, Receive would wait in Read when no datagram is there.
  sock->SetNonBlocking(true);
}

VDashLinkServer::~VDashLinkServer() = default;

bool VDashLinkServer::IsOpen() const {
  return sock->IsOpen();
}

bool VDashLinkServer::Accept(const uint8_t* data, int n, uint32_t senderIp) {
  // The sender is checked before size and content. On loopback any 127 address passes; elsewhere
  // the address must be in the list, so an empty list refuses everyone.
  if (loopback ? !IsLoopback(senderIp)
               : std::find(senders.begin(), senders.end(), senderIp) == senders.end()) {
    // Reported once per server, so a sender that keeps trying does not fill the log.
    if (!warnedSender) {
      QNAddress a;
      a.SetIP(senderIp);
      qwarn("VDashLinkServer:Receive(); datagram from %s, not a listed sender; dropped", a.ToString());
      warnedSender = true;
    }
    return false;
  }
  if (n != PACKET_BYTES) {
    qwarn("VDashLinkServer:Receive(); unsupported #bytes in packet (n=%d, expected %d)", n, PACKET_BYTES);
    return false;
  }
  if (!VDashLinkPacket::IsValid(data, size_t(n))) {
    qwarn("VDashLinkServer:Receive(); not a live-data packet (magic or version); dropped");
    return false;
  }
  return true;
}

bool VDashLinkServer::Receive(uint8_t* packet) {
  if (!sock->IsOpen()) return false;
  uint8_t buf[QNSocket::MAX_READ];
  for (int i = 0; i < kMaxSkipped; i++) {
    QNAddress from;
    const int n = sock->Read(buf, sizeof(buf), &from);
    // Nothing is waiting, or the read failed; either way the call ends.
    if (n <= 0) return false;
    if (Accept(buf, n, from.GetIP())) {
      // The caller's buffer must have room for PACKET_BYTES; it is written only for an accepted
      // datagram.
      std::memcpy(packet, buf, PACKET_BYTES);
      return true;
    }
  }
  return false;
}

std::unique_ptr<PLiveSource> VDashLinkServer::Create(int port) {
  return std::make_unique<VDashLinkServer>(port);
}
