// QMotionPlatformFCS: the link to an FCS motion platform controller with a
// control-loaded wheel over UDP (datagrams: QFCSWire; unicast with the
// 24-byte header, multicast without). It keeps the host record, converts
// and sends it (Output, SendPacket), reads status (RecvPacket) and runs the
// blocking sequences: connect, recover, engage, disengage, safe mode.
//
// Datagrams come only from the configured platform (QMotionPlatform). The
// sequences wait on a QMotionClock, at most 50 s a phase; a polling pass sleeps 1 s (10 ms
// with multicast). `scale` and the motion factor are held within 0..1.
//
// The caller's thread (the simulation thread, or the engage thread).
#pragma once

#include <engine/input/pkthosttomotionfcs.h>
#include <engine/input/pktmotiontohostfcs.h>
#include <engine/input/qmotiondamping.h>
#include <engine/input/qmotionplatform.h>
#include <tessel/qstring.h>

#include <cstdint>
#include <string>
#include <vector>

class QInfo;

class QMotionPlatformFCS : public QMotionPlatform {
 public:
  enum : uint32_t {
    FORCE = 1u << 0,
    ENABLE_MOTION = 1u << 2,
    ENABLE_WHEEL = 1u << 3,
    MOTION_OUTPUT = 1u << 4,
    WHEEL_TORQUE = 1u << 5,
    WHEEL_SAFE_MODE = 1u << 6,
    MULTICAST = 1u << 8,
    DEBUG = 1u << 26,
    CONNECTED = 1u << 27,
    ENABLED = 1u << 28,
  };
  // Ecue states and commands the sequences use.
  enum {
    STATE_END_OF_TRAINING = 0,
    STATE_FAIL = 1,
    STATE_NON_FAIL = 2,
    STATE_ENGAGED = 7,
    STATE_DISENGAGED = 10,
    STATE_HOLD = 11
  };
  enum { CMD_END = 0, CMD_DISENGAGE = 1, CMD_ENGAGE = 3, CMD_RESET = 5, CMD_RELEASE_HOLD = 6 };
  enum { PHASE_MS = 50000, CONNECT_MS = 2000, WHEEL_FAIL = 1024 };
  typedef void (*Callback)(int* flag, QMotionPlatformFCS* platform);

  QMotionPlatformFCS();
  ~QMotionPlatformFCS() override;

  bool Enable(const QInfo* info, const char* path);
  bool Connect() override;
  bool Disconnect() override;
  // Reads the waiting datagrams; true when one was read.
  bool RecvPacket();
  bool Receive() override { return RecvPacket(); }
  void Output(const PktHostToMotionFCS* source = nullptr);
  void SendPacket();
  void ScaleMotion(float factor) override;

  bool Engage() override;
  bool Disengage() override;
  bool GotoSafeMode() override;
  bool GotoEngage(bool disengage);
  bool RecoverMotion();
  bool WheelEngage();
  bool WheelDisengage();
  bool MotionStop();

  float GetAxis(int type) const override;
  int GetButton(int n) const override { return n >= 0 && n < 31 ? (status.buttons >> n) & 1 : 0; }
  int GetSafety() const override;
  // The wheel command of the current mode: 9 safe, 6 ecol, 1 normal.
  int WheelCommand() const;

  uint32_t GetFlags() const { return flags; }
  bool IsEnabled() const { return (flags & ENABLED) != 0; }
  bool IsConnected() const { return (flags & CONNECTED) != 0; }
  int GetMotionState() const { return status.stateMot; }
  PktHostToMotionFCS& GetHost() { return host; }
  PktMotionToHostFCS& GetStatus() { return status; }
  uint32_t GetMessageCount() const { return msgCount; }
  int GetProtocolIn() const { return protocolIn; }
  int GetProtocolOut() const { return protocolOut; }
  bool UsesWheelSafeMode() const { return (flags & WHEEL_SAFE_MODE) != 0; }
  // The wheel damping at the car's speed (m/s): damping_offset +
  // damping_gradient x speed.
  float EvaluateDamping(float speed) {
    damping.Evaluate(speed);
    return damping.result;
  }
  void SetCallback(Callback c) { callback = c; }
  // Appends the data header and the host record to the motion dump file.
  bool Dump() const;

 private:
  void ReportState();
  void PassSleep();
  void PassCallback() override;
  void PassReceive() override;
  void PassSend() override;
  int PassSleepMs() const override;
  int CurrentState() const override;
  std::string StateName(int state) const override;
  void SetCommand(int command) override;
  void ZeroMotion() override;
  bool EmergencyPressed() const override;
  template <typename F>
  bool StepUntil(int ms, F done);
  bool Drives() const;
  std::string StateText() const;

  uint32_t flags = MOTION_OUTPUT | WHEEL_TORQUE;
  int32_t protocolIn = 4, protocolOut = 4;
  uint32_t protocol10Number = 0;
  uint32_t msgCount = 0;
  float scale = 1, maxAcc = 1000, lockFactor = 0, maxTorque = 0, mzFactor = 1, jamOverride = 40;
  int32_t pvaUsage = 0, ecolMode = 0, keepResetTime = 0;
  QMotionDamping damping;
  PktHostToMotionFCS host;
  PktMotionToHostFCS status;
  int32_t lastMotion = -1, mode = 0, callbackFlag = 0, receives = 0, lastReceiveMs = 0;
  Callback callback = nullptr;
  std::vector<uint8_t> out;
};
