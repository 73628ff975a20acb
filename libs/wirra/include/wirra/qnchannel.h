// QNChannel: sends and receives whole QNMessage packets as datagrams over a
// socket it is given (not owned).
#pragma once

#include <wirra/qnaddress.h>
#include <wirra/qnqueue.h>

class QNMessage;
class QNSocket;

class QNChannel {
 public:
  static constexpr int QUEUE_SIZE = 100;

  QNChannel();
  ~QNChannel();
  QNChannel(const QNChannel&) = delete;
  QNChannel& operator=(const QNChannel&) = delete;

  void SetSocket(QNSocket* s) { socket = s; }
  QNSocket* GetSocket() const { return socket; }
  // Resolves the destination; false when the host cannot be resolved.
  bool SetDestination(const char* host, int port);
  const QNAddress& GetDestination() const { return destination; }
  // One datagram into the message (sender into its address); false when
  // nothing came.
  bool Receive(QNMessage* msg);
  // Sends the message's bytes to the message's own address, which must have
  // been resolved from a host name.
  bool AddMessage(QNMessage* msg);

 private:
  QNQueue inQueue, outQueue;  // kept for the layout; no operation uses them
  QNSocket* socket;
  QNAddress destination;
};
