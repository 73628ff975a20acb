// QMotionPlatform: the common base of the motion-platform links (E2M, FCS):
// the UDP link to the platform (a sending socket bound at the platform's
// port, an optional reading socket, multicast groups joined with loop-back
// off), the message channel and the clock the sequences wait on.
//
// Datagrams are taken only from the configured platform's address (with a
// multicast group: from `platform_source` when that is set), so that no
// other sender can stop or fail the platform's sequences.
//
// The caller's thread.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>
#include <memory>
#include <vector>

class QComm;
class QInfo;
class QMotionClock;
class QNAddress;
class QNSocket;

class QMotionPlatform {
 public:
  QMotionPlatform();
  virtual ~QMotionPlatform();
  QMotionPlatform(const QMotionPlatform&) = delete;
  QMotionPlatform& operator=(const QMotionPlatform&) = delete;

  // The message channel (null: the platform's own, which prints nothing).
  void SetComm(QComm* c);
  // The clock of the sequences (null: the real one).
  void SetClock(QMotionClock* c);
  bool IsMulticast() const { return multicast; }
  // Whom the sequences' callback works for (the owning controller).
  void SetOwner(void* o) { owner = o; }
  void* GetOwner() const { return owner; }

 protected:
  // Opens the link from path.host, .port, .port_read and .platform_source;
  // label names the link in its messages ("MotionE2M", "VMotionE2M").
  // False, reported, when a socket cannot be opened or the host not found.
  bool OpenLink(const QInfo* info, const char* path, const char* label, const char* enableLabel);
  // The next datagram from the platform into buf: its size, or 0 when none
  // waits (datagrams of other senders are dropped on the way).
  int ReadFromPlatform(uint8_t* buf, int size);
  void SendToPlatform(const std::vector<uint8_t>& bytes);
  bool HasLink() const { return sendSocket != nullptr; }
  void Say(const char* fmt, ...);
  // A warning, and the same line on the message channel.
  void Warn(const char* fmt, ...);

  QComm* comm;
  QMotionClock* clock;
  qstring hostName;
  int32_t port = 0, readPort = 0;
  void* owner = nullptr;

 private:
  std::unique_ptr<QComm> ownComm;
  std::unique_ptr<QNSocket> sendSocket, readSocket;
  std::unique_ptr<QNAddress> platform, source;
  bool multicast = false;
};
