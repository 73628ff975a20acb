// QNUDPClient: sends text or bytes as datagrams to one fixed host and port
// (the chair, seat and motion-platform links).
#pragma once

#include <tessel/qstring.h>
#include <wirra/qnaddress.h>

class QNSocket;

class QNUDPClient {
 public:
  QNUDPClient(const char* host, int port);
  ~QNUDPClient();
  QNUDPClient(const QNUDPClient&) = delete;
  QNUDPClient& operator=(const QNUDPClient&) = delete;

  // Opens an unbound non-blocking UDP socket and resolves the destination;
  // false when the socket cannot be opened or the host cannot be resolved
  // (the socket then stays open for a later SetDestination).
  bool Open(const char* host, int port);
  bool SetDestination(const char* host);
  // True only when the whole datagram was handed to the network.
  bool Send(const char* text);
  bool Send(const void* bytes, int len);
  bool Send(const qstring& text);
  QNSocket* GetSocket() const { return socket; }
  const QNAddress& GetDestination() const { return destination; }

 private:
  QNSocket* socket;
  QNAddress destination;
  qstring host;
  int port;
  bool resolved;
};
