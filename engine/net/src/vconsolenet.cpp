// The console's network ports: the UDP command port and its output host,
// the ping/info port (VConsolePing) and the ENet console server.
#include <engine/net/vconsole.h>

#include "vconsoleping.h"

#include <engine/session/execcommand.h>
#include <tessel/qdebug.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>
#include <wirra/qnsocket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kVersion = "0.8.27";
constexpr int kServerClients = 10;
// Room for any datagram the socket layer takes: a longer line than a
// command is discarded here.
constexpr int kReadBuffer = QNSocket::MAX_READ;

// A UDP socket bound to address:port, non-blocking; null when it cannot be.
QNSocket* OpenBound(const char* address, int port) {
  QNAddress where;
  where.Set(QNAddress::FAMILY_INET, 0, port);
  if (!where.GetByName(address)) return nullptr;
  where.SetPort(port);
  auto* s = new QNSocket();
  if (!s->Open(port, QNSocket::UDP, QNSocket::FLAG_NOBIND) || s->Bind(where.GetRecord()) != 0 ||
      s->SetNonBlocking(true) < 0) {
    delete s;
    return nullptr;
  }
  return s;
}

// "Dec 16 2010" from the compiler's date; a one-digit day gets a leading 0.
std::string BuildDate() {
  std::string d = __DATE__;
  if (d.size() > 4 && d[4] == ' ') d[4] = '0';
  return d;
}

// Why the socket that just failed to open did, in words (": the port is
// taken ..."), or nothing.
std::string FailedSocketWords() {
  const char* words = qnErrorText(qnGetLastError());
  return words ? std::string(": ") + words : std::string();
}

}  // namespace

void VConsole::OpenPorts() {
  socket = OpenBound(bindAddress.cstr(), port);
  if (!socket)
    qerr(
        "VConsole: can't open UDP network socket at port %d%s; the console takes no commands over the "
        "network",
        port, FailedSocketWords().c_str());
  if (!host.IsEmpty()) SetHost(host.cstr());
  // A busy ping/info port costs the queries, not the program.
  QNSocket* mt = OpenBound(bindAddress.cstr(), portMT);
  if (!mt) {
    qerr("VConsole: can't open UDP network socket (MT) at port %d%s; no ping/info port", portMT,
         FailedSocketWords().c_str());
    return;
  }
  ping = new VConsolePing(mt, allowList, allowCount);
  if (!ping->Start()) {
    qerr("VConsole: can't start the ping/info thread");
    delete ping;
    ping = nullptr;
  }
}

// The configured output host: "name" (at the command port) or "name:port".
void VConsole::SetHost(const char* text) {
  std::string name = text;
  int p = port;
  const size_t colon = name.find(':');
  if (colon != std::string::npos) {
    p = std::atoi(name.c_str() + colon + 1);
    name.resize(colon);
  }
  QNAddress a;
  a.Set(QNAddress::FAMILY_INET, 0, p);
  if (p <= 0 || p > 65535 || !a.GetByName(name.c_str())) {
    qerr("VConsole: output host '%s' unknown; printed lines are not sent", text);
    return;
  }
  a.SetPort(p);
  SetHostFrom(a);
}

bool VConsole::SetHostFrom(const QNAddress& sender) {
  // Our own command port as the output host would read every printed line
  // back as a command.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&sender.GetRecord().ip);
  QNAddress bound;
  bound.Set(QNAddress::FAMILY_INET, 0, port);
  bound.GetByName(bindAddress.cstr());
  const bool local = b[0] == 127 || sender.GetIP() == 0 || sender.GetIP() == bound.GetIP();
  if (local && sender.GetPort() == port) {
    qerr("VConsole: output host %s:%d is the console's own command port; printed lines are not sent",
         sender.ToString(), sender.GetPort());
    return false;
  }
  hostAddress.Copy(sender);
  hostSet = true;
  return true;
}

bool VConsole::IsAllowed(const QNAddress& sender) const {
  return VConsolePing::IsAllowedIP(sender.GetIP(), allowList, allowCount);
}

int VConsole::GetCommandPort() const {
  return socket ? socket->GetPort() : 0;
}
int VConsole::GetPingPort() const {
  return ping ? ping->GetPort() : 0;
}
int VConsole::GetServerPort() const {
  return server ? serverPort : 0;
}

void VConsole::OutputNetwork(const char* text) {
  if (!text) return;
  sending++;
  const int len = int(std::strlen(text));
  if (socket && hostSet) socket->Write(text, len, &hostAddress);
  if (server && server->GetClientCount() > 0) {
    // A text longer than one message goes out in pieces, in order, on the
    // reliable channel.
    QNMessage msg;
    char piece[SERVER_CHUNK + 1];
    int at = 0;
    do {
      const int n = len - at < SERVER_CHUNK ? len - at : SERVER_CHUNK;
      std::memcpy(piece, text + at, size_t(n));
      piece[n] = 0;
      msg.Reset(true);
      msg.SetReliable();
      msg.AddString(piece);
      server->Send(&msg, -1);
      at += n;
    } while (at < len);
  }
  sending--;
}

void VConsole::DrainPingReports() {
  if (!ping) return;
  std::vector<std::string> reports;
  ping->TakeReports(&reports);
  for (const std::string& r : reports) qdbg("%s", r.c_str());
}

bool VConsole::Poll(qstring* cmd) {
  DrainPingReports();
  if (ReceiveUDP(cmd)) return true;
  return ReceiveNetwork(cmd);
}

void VConsole::RunNetworkLine(const char* text, qstring* cmd) {
  // The source decides which words a peer reaches (ExecCommand's table).
  ExecCommand(text, VCMD_NETWORK);
  if (cmd) *cmd = text;
}

bool VConsole::ReceiveUDP(qstring* cmd) {
  if (!socket) return false;
  char buf[kReadBuffer + 1];
  QNAddress sender;
  const int n = socket->Read(buf, kReadBuffer, &sender);
  if (n <= 0) return false;
  return HandleDatagram(buf, n, sender, cmd);
}

bool VConsole::HandleDatagram(const char* bytes, int n, const QNAddress& sender, qstring* cmd) {
  if (!bytes || n <= 0) return false;
  if (n > MAX_COMMAND) {
    qdbg("VConsole: datagram of %d bytes from %s is no command\n", n, sender.ToString());
    return false;
  }
  char buf[MAX_COMMAND + 1];
  std::memcpy(buf, bytes, size_t(n));
  buf[n] = 0;
  qdbg("script cmd from %s: %s\n", sender.ToString(), CommandShownText(buf, size_t(n)).c_str());
  if (!IsAllowed(sender)) {
    qwarn("VConsole: command from %s refused (not loopback, not in console.allow)", sender.ToString());
    return false;
  }
  // Without a configured host the first allowed sender receives the output,
  // at the port it sent from.
  if (!hostSet && host.IsEmpty()) SetHostFrom(sender);
  RunNetworkLine(buf, cmd);
  return true;
}

bool VConsole::ReceiveNetwork(qstring* cmd) {
  if (!server) return false;
  if (QNMessage* msg = server->Receive()) {
    const int idx = server->FindClient(msg->GetID());
    if (idx < 0) return false;
    return HandleServerMessage(msg, server->GetClient(idx).address, cmd);
  }
  QNEvent ev;
  if (server->events.Get(&ev)) {
    if (ev.type == QNEvent::CONNECT) {
      qdbg("VConsole: client connected (%d)\n", ev.clientID);
      const int idx = server->FindClient(ev.clientID);
      if (idx >= 0 && !IsAllowed(server->GetClient(idx).address)) {
        qwarn("VConsole: client %d from %s refused (not loopback, not in console.allow)", ev.clientID,
              server->GetClient(idx).address.ToString());
        server->DisconnectClient(ev.clientID);
      }
    } else if (ev.type == QNEvent::DISCONNECT) {
      qdbg("VConsole: client %d disconnected\n", ev.clientID);
    }
  }
  return false;
}

bool VConsole::HandleServerMessage(QNMessage* msg, const QNAddress& sender, qstring* cmd) {
  if (!msg || !IsAllowed(sender)) return false;
  msg->Rewind(true);
  char buf[MAX_COMMAND + 1];
  const int len = msg->GetString(buf, sizeof(buf));
  if (len <= 0) return false;  // no string, or an empty one: nothing to run
  if (len > MAX_COMMAND) {
    qdbg("VConsole: message of %d bytes from client %d is no command\n", len, msg->GetID());
    return false;
  }
  qdbg("VConsole incoming msg '%s'\n", buf);
  RunNetworkLine(buf, cmd);
  return true;
}

void VConsole::AddNetworkServer(int port_) {
  if (server) {
    qerr("VConsole:AddNetworkServer(%d); server already exists", port_);
    return;
  }
  serverPort = port_;
  server = new QNServer();
  if (!server->Create(port_, kServerClients, bindAddress.cstr())) {
    qwarn("VConsole:AddNetworkServer(); can't create server");
    delete server;
    server = nullptr;
  }
}

bool VConsole::AnswerQuery(const char* text, qstring* reply) {
  if (!text || !reply) return false;
  if (std::strcmp(text, "ping") == 0) {
    *reply = "ping ok";
    return true;
  }
  if (std::strcmp(text, "info") == 0) {
    std::string r = "info vorta version ";
    r += kVersion;
    r += " ";
    r += BuildDate();
    r += " ";
    r += __TIME__;
    *reply = r.c_str();
    return true;
  }
  return false;
}
