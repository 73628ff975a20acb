// QMotionPlatformE2M: the link to an E2M six-axis motion base with a
// control-loaded wheel over UDP (datagrams: QE2MWire). It keeps the host
// record, sends it at a throttled rate (Update), reads status datagrams
// (Input) and runs the blocking command sequences: connect, recover, park,
// engage and disengage motion and wheel, safe mode. Settings come from an
// ini subtree (Load).
//
// Datagrams come only from the configured platform (QMotionPlatform). The
// sequences wait on a QMotionClock (the real one unless a test hands in its
// own), at most 50 s a phase. A sequence skipped because the platform is not allowed to move
// answers false: it did not run. `scale` and the motion factor are held
// within 0..1, so no setting or script makes the platform move harder than
// the car's cues.
//
// The caller's thread (the simulation thread, or the engage thread).
#pragma once

#include <engine/input/pkthosttomotione2m.h>
#include <engine/input/pktmotiontohoste2m.h>
#include <engine/input/qmotiondamping.h>
#include <engine/input/qmotionplatform.h>
#include <tessel/qstring.h>

#include <cstdint>
#include <memory>
#include <vector>

class QInfo;
class QNAddress;
class QNSocket;

class QMotionPlatformE2M : public QMotionPlatform {
 public:
  enum : uint32_t {
    FORCE = 1u << 0,
    ENABLE_MOTION = 1u << 2,
    ENABLE_WHEEL = 1u << 3,
    MOTION_OUTPUT = 1u << 4,
    WHEEL_TORQUE = 1u << 5,
    WHEEL_SAFE_MODE = 1u << 6,
    MULTICAST = 1u << 8,
    FAKE = 1u << 23,
    ENABLED = 1u << 24,
    DEBUG = 1u << 26,
    CONNECTED = 1u << 27,
    HACK_INTERLOCK = 1u << 28,
    ALLOWED_TO_MOVE = 1u << 29,
    HEAVE_TEST = 1u << 30,
  };
  // Motion states and commands used by the sequences.
  enum { STATE_STOPPED = 1, STATE_OFF = 2, STATE_ENGAGED = 6, STATE_FAIL = 10, STATE_PARKED = 12 };
  enum { CMD_STOP = 0, CMD_OFF = 1, CMD_RUN = 3, CMD_RESET = 4, CMD_PARK = 5, CMD_SETTLE = 6 };
  enum { PHASE_MS = 50000, PASS_MS = 50, CONNECT_MS = 2000 };
  typedef void (*Callback)(int* flag, QMotionPlatformE2M* platform);

  QMotionPlatformE2M();
  ~QMotionPlatformE2M() override;

  // Reads the settings under path and opens the link; enabled only with
  // path.enable.
  bool Load(const QInfo* info, const char* path);
  bool Connect() override;
  bool Disconnect() override;
  // Reads every waiting datagram; true when one was read.
  bool Input();
  bool Receive() override { return Input(); }
  // Converts the host record for sending (from source when given).
  void Output(const PktHostToMotionE2M* source = nullptr);
  // Sends one host packet (throttled).
  void Update();
  void ScaleMotion(float factor) override;

  bool Engage() override;
  bool Disengage() override;  // DisengageAll
  bool GotoSafeMode() override;
  bool GotoEngage(bool disengage);
  bool RecoverMotion(bool noSettle);
  bool Park();
  bool SetSeatModeEmpty();
  bool WheelEngage();
  bool WheelDisengage();
  bool MotionStop();
  void SendDisengage();
  void SetHeave(bool on, float amplitude, float frequency);
  bool IsHeaveTestRunning() const { return (flags & HEAVE_TEST) != 0; }
  // Appends the host record to the motion dump file.
  bool Dump() const;
  // The seat and door modes the console sets ("motion seatingmode",
  // "motion doorsopen").
  void SetSeatingMode(int m) { seatingMode = host.seatMode = m; }
  void SetDoorMode(int m) { doorMode = host.doorsMode = m; }
  int GetSeatingMode() const { return seatingMode; }
  int GetDoorMode() const { return doorMode; }

  float GetAxis(int type) const override;
  int GetButton(int n) const override { return n >= 0 && n < 31 ? (status.buttons >> n) & 1 : 0; }
  int GetSafety() const override;

  uint32_t GetFlags() const { return flags; }
  bool IsEnabled() const { return (flags & ENABLED) != 0; }
  bool IsConnected() const { return (flags & CONNECTED) != 0; }
  void SetAllowedToMove(bool on) { on ? flags |= ALLOWED_TO_MOVE : flags &= ~ALLOWED_TO_MOVE; }
  void Disable() { flags &= ~ENABLED; }
  int GetMotionState() const { return status.motionState; }
  int GetWheelState() const { return status.wheelStatus; }
  void SetEmergency(bool on) { emergency = on ? 1 : 0; }
  PktHostToMotionE2M& GetHost() { return host; }
  const PktMotionToHostE2M& GetStatus() const { return status; }
  int GetSequence() const { return sequence; }
  int GetResponse() const { return response; }
  void SetCallback(Callback c) { callback = c; }
  // Restarts the heave test's time on the current clock.
  void ResetHeaveClock();

 private:
  void ReportState();
  void Request(int code);
  void Send() { Update(); }
  // One pass of a waiting loop: callback, receive, (check), send, sleep.
  void Pass(bool sleep = true);
  void PassCallback() override;
  void PassReceive() override;
  void PassSend() override;
  int PassSleepMs() const override;
  int CurrentState() const override;
  std::string StateName(int state) const override;
  void SetCommand(int command) override;
  void ZeroMotion() override;
  bool EmergencyPressed() const override;
  // Passes until done() or ms pass; true when done() held.
  template <typename F>
  bool StepUntil(int ms, F done);
  bool Drives() const;  // enable_motion, enabled, not force
  std::string StateText() const;

  uint32_t flags = MOTION_OUTPUT | WHEEL_TORQUE;
  std::unique_ptr<QNSocket> viewer;
  std::unique_ptr<QNAddress> viewerAddress;
  int32_t protocolIn = 0, protocolOut = 0, sequence = 0;
  float scale = 1, maxAcc = 1000, lockFactor = 0, maxTorque = 0, mzFactor = 1, jamOverride = 40;
  float frictionSlow = 1, frictionFast = 2, frictionCutoff = 5;
  int32_t doorsDefaultMode = 1, pvaUsage = 0, clMode = 1, seatingMode = 2, keepResetTime = 0,
          throttlerDuration = 0;
  QMotionDamping damping;
  PktHostToMotionE2M host;
  PktMotionToHostE2M status;
  int32_t response = -1, emergency = 0;
  int32_t lastMotion = -1, lastWheel = -1, receives = 0;
  int32_t mode = 0, callbackFlag = 0, doorMode = 1;
  int32_t lastSend = -1000000, lastReceiveMs = 0;
  bool errorRequested = false;
  float heaveAmplitude = 0, heaveFrequency = 0;
  int32_t heaveStart = 0;
  Callback callback = nullptr;
  std::vector<uint8_t> out;
};
