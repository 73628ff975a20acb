// QNSocket: a UDP datagram or TCP stream socket over IPv4.
//
// Failures are reported through qnReportError ("[QN] ... (error)"), silent
// for would-block and host-unreachable.
#pragma once

#include <cstdint>

#include <wirra/qnaddress.h>

class QNMessage;

class QNSocket {
 public:
  enum Type { TCP = 0, UDP = 1 };
  enum Flags {
    FLAG_BROADCAST = 0x1,
    FLAG_REUSEADDR = 0x4,
    FLAG_NOBIND = 0x20,  // do not bind locally (a sender)
  };
  static constexpr int MAX_READ = 65536;  // most bytes one Read takes (any UDP datagram)
  static constexpr int PEER_TEXT = 16;    // dotted peer address of an accepted connection

  QNSocket();
  ~QNSocket();
  QNSocket(const QNSocket&) = delete;
  QNSocket& operator=(const QNSocket&) = delete;

  // Opens a TCP stream (connects to host:port) or a UDP socket. UDP without
  // a host binds to any address at the port (unless FLAG_NOBIND); with a
  // host, the host is the remote address and must resolve (false otherwise).
  bool Open(int port, int type, int flags = 0, const char* host = nullptr);
  int Close();

  int Bind(const QNAddrRecord& rec);
  int BindAny(int port);
  int SetReuseAddr(bool on);
  int SetNonBlocking(bool on);
  int SetNoDelay(bool on);
  int SetBroadcast(bool on);
  bool IsBroadcast() const { return (flags & FLAG_BROADCAST) != 0; }
  int GetPendingBytes();
  bool JoinMulticast(const char* group);
  int SetMulticastTTL(int ttl);
  int SetMulticastLoop(bool on);

  // Sends len bytes (UDP: one datagram to dest, or to 255.255.255.255 at the
  // local address's port when broadcasting; TCP: on the connection).
  // Returns the bytes sent, 0 for a negative length, the negative result on
  // failure.
  int Write(const void* bytes, int len, const QNAddress* dest = nullptr);
  int WriteRepeated(const void* bytes, int len, const QNAddress* dest, int n);
  // Receives at most min(size, MAX_READ) bytes: the count, 0 when nothing is
  // waiting, -1 on any other error (also a datagram longer than the buffer,
  // which is lost).
  int Read(void* buffer, int size, QNAddress* sender = nullptr);
  int ReadFrom(void* buffer, int size, QNAddress* sender) { return Read(buffer, size, sender); }
  int ReadMessage(QNMessage* msg);
  bool GetLocalAddress(QNAddress* out);

  // A TCP socket listening on every interface at the port, or only on
  // bindHost when one is given.
  bool Listen(int port, int backlog, bool quiet = false, const char* bindHost = nullptr);
  // Waits up to timeoutUs microseconds (0: blocks) for a connection; the
  // caller owns the returned socket.
  QNSocket* Accept(int timeoutUs);

  int GetHandle() const { return handle; }
  void SetHandle(int h) { handle = h; }
  bool IsOpen() const { return handle >= 0; }
  const char* GetPeerText() const { return peerText; }
  void SetPeerText(const char* text);
  int GetType() const { return type; }
  int GetFlags() const { return flags; }
  int GetPort() const { return port; }
  // A quiet socket does not report the failures of Read and Write (the
  // caller reads qnGetLastError): for a socket served by a thread of its
  // own, whose reports must reach the main thread through the caller.
  void SetQuiet(bool on) { quiet = on; }
  QNAddress* GetLocal() { return &localAddr; }
  QNAddress* GetRemote() { return &remoteAddr; }

 private:
  int handle;  // file descriptor, -1 when none
  int flags;
  int type;
  QNAddress localAddr;
  QNAddress remoteAddr;
  char peerText[PEER_TEXT + 1];
  int port;
  QNAddrRecord listenRec;
  bool quiet = false;
};
