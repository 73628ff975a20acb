// QMotionPlatform: the common base of the motion-platform links (E2M, FCS):
// the UDP link to the platform (a sending socket bound at the platform's
// port, an optional reading socket, multicast groups joined with loop-back
// off), the message channel and the clock the sequences wait on.
//
// Datagrams are taken only from the configured platform's address (with a
// multicast group: from `platform_source` when that is set), so that no
// other sender can stop or fail the platform's sequences.
//
// The sequences (connect, engage, disengage, ...) wait in passes of the
// same shape on both links: callback, receive, check, send, sleep. A wait
// ends early when the thread running it (the engage thread) is asked to
// stop, so a timed-out engage is never left moving the platform.
//
// The caller's thread.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
  // The operations a controller drives on either link.
  virtual bool Connect() = 0;
  virtual bool Disconnect() = 0;
  virtual bool Engage() = 0;
  virtual bool Disengage() = 0;
  virtual bool GotoSafeMode() = 0;
  virtual void ScaleMotion(float factor) = 0;
  // Reads the waiting status datagrams; true when one was read.
  virtual bool Receive() = 0;
  virtual float GetAxis(int type) const = 0;
  virtual int GetButton(int n) const = 0;
  virtual int GetSafety() const = 0;

  // Whom the sequences' callback works for (the owning controller's host).
  void SetOwner(void* o) { owner = o; }
  void* GetOwner() const { return owner; }

 protected:
  // One command-wait-report step of a sequence: announce, send the command,
  // wait for one of the states, then report reaching or missing it.
  struct Phase {
    const char* announce = nullptr;  // channel text before the command
    int command = 0;
    int waitFor[2] = {-99, -99};   // states that end the wait
    int reached[2] = {-99, -99};   // states that count as reached (default: waitFor)
    const char* okText = nullptr;  // channel text when reached
    // Warning when missed, with the state's name and code ("(from %s [%d])").
    const char* failWarning = nullptr;
    // The channel's form of it (null: the warning and a newline).
    const char* failChannel = nullptr;
    // A pressed emergency button ends the wait with this warning (null:
    // the button does not end it).
    const char* emergencyText = nullptr;
    int interruptState = -99;  // a state that breaks off the wait unreported
    bool zeroMotion = false;   // motion scaled to 0 before the command
  };
  enum { PHASE_WAIT_MS = 50000 };
  enum PhaseResult { PHASE_REACHED, PHASE_MISSED, PHASE_EMERGENCY, PHASE_INTERRUPTED };
  PhaseResult RunPhase(const Phase& phase);
  // Reports the phase's outcome from the current state: true when reached.
  bool ReportPhase(const Phase& phase);

  // What a pass of a wait does on each link.
  virtual void PassCallback() = 0;
  virtual void PassReceive() = 0;
  virtual void PassSend() = 0;
  virtual int PassSleepMs() const = 0;
  virtual int CurrentState() const = 0;
  virtual std::string StateName(int state) const = 0;
  virtual void SetCommand(int command) = 0;
  virtual void ZeroMotion() = 0;
  virtual bool EmergencyPressed() const = 0;
  // Passes until done() holds or ms pass, or until the thread running the
  // sequence is asked to stop; true when done() held.
  bool WaitUntil(int ms, const std::function<bool()>& done);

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
