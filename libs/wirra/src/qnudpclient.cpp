/*
 * Sends UDP datagrams to one fixed destination through a QNSocket it owns. Open replaces the
 * socket and resolves the host, and the Send overloads end in one Write. Until a lookup has
 * succeeded, Send returns false.
 */
#include <wirra/qnudpclient.h>

#include <netinet/in.h>

#include <cstring>

#include <tessel/qdebug.h>
#include <wirra/qnsocket.h>

QNUDPClient::QNUDPClient(const char* host_, int port_) : socket(nullptr), port(port_), resolved(false) {
  Open(host_, port_);
}

QNUDPClient::~QNUDPClient() {
  delete socket;
}

bool QNUDPClient::Open(const char* host_, int port_) {
  host = host_ ? host_ : "";
  port = port_;
  delete socket;
  socket = new QNSocket();
  if (!socket->Open(port, QNSocket::UDP, QNSocket::FLAG_NOBIND, nullptr)) {
    qwarn("QNUDPClient:Open(%s,%d) failed to open", host.cstr(), port);
    return false;
  }
  // Keeps Send from stalling its caller; when the send buffer is full, the write fails and Send
  // gives false.
  socket->SetNonBlocking(true);
  return SetDestination(host.cstr());
}

bool QNUDPClient::SetDestination(const char* host_) {
  // Puts the port in place before the lookup supplies the IP.
  destination.Set(QNAddress::FAMILY_INET, INADDR_ANY, port);
  resolved = destination.GetByName(host_);
  return resolved;
}

bool QNUDPClient::Send(const void* bytes, int len) {
  if (!socket || !socket->IsOpen() || !resolved || len < 0) return false;
  return socket->Write(bytes, len, &destination) == len;
}

bool QNUDPClient::Send(const char* text) {
  if (!text) return false;
  return Send(text, int(std::strlen(text)));
}

bool QNUDPClient::Send(const qstring& text) {
  if (text.IsWide()) return Send("<unicodestr-nyi>");
  return Send(text.cstr());
}
