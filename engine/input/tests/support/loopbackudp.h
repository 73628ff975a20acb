// UDP sockets on loopback for the motion and chair network tests.
#pragma once

#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

#include <memory>

namespace standin {

// A non-blocking UDP socket bound to ip at port (0: one the system hands
// out), sharing the port with others; null when that fails.
inline std::unique_ptr<QNSocket> BoundSocket(const char* ip, int port) {
  auto s = std::make_unique<QNSocket>();
  if (!s->Open(0, QNSocket::UDP, QNSocket::FLAG_NOBIND | QNSocket::FLAG_REUSEADDR)) return nullptr;
  QNAddress a;
  a.GetByName(ip);
  a.SetPort(port);
  if (s->Bind(a.GetRecord()) != 0) return nullptr;
  s->SetNonBlocking(true);
  return s;
}

inline int PortOf(QNSocket* s) {
  QNAddress local;
  return s && s->GetLocalAddress(&local) ? local.GetPort() : 0;
}

}  // namespace standin
