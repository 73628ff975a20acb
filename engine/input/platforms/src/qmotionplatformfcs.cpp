/*
 * Runs a motion platform and its force-feedback wheel over a datagram link: it loads settings,
 * connects, moves both devices through their states and shapes the motion to be sent. One host
 * record collects commands and motion for SendPacket, and RecvPacket decodes replies into one
 * status record that the waits poll against a time limit. Enable has to succeed before Connect.
 * Engage and GotoSafeMode set the mode from which Output later picks the wheel command. With FORCE
 * set, state changes are skipped and reported as done.
 */
#include <engine/input/qfcsheader.h>
#include <engine/input/qfcswire.h>
#include <engine/input/qmotionclock.h>
#include <engine/input/qmotiondump.h>
#include <engine/input/qmotionplatformfcs.h>
#include <tessel/qcomm.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr int kSilenceMs = 5000;
constexpr int kWheelResetMs = 15000;
constexpr int kWheelOffMs = 5000;
// Longer than this in Fail after a reset: the reset failed, ms.
constexpr int kFailMs = 8000;
// Vertical acceleration of a platform at rest. A neutral record has to carry it, since zero would
// mean free fall.
constexpr float kGravity = -9.807f;

// A NaN fails both comparisons and comes back unchanged, so Enable and ScaleMotion replace it by 0
// before calling. lo must not exceed hi; Enable ensures this for maxAcc and maxTorque by taking
// absolute values.
float Clamp(float v, float lo, float hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

QMotionPlatformFCS::QMotionPlatformFCS() {
  host.controlCommand = 1;
  host.channelCmd = 10;
}

QMotionPlatformFCS::~QMotionPlatformFCS() {
  // Disconnect refuses to work once ENABLED is clear, so the flag has to go last or no disconnect
  // would be sent.
  if (HasLink()) {
    Disconnect();
    flags &= ~ENABLED;
  }
}

// Reads the settings under path, such as path.max_acc, and opens the link. A false return leaves
// ENABLED clear, and Output and Connect then do nothing.
bool QMotionPlatformFCS::Enable(const QInfo* info, const char* path) {
  auto key = [path](const char* name) { return std::string(path) + "." + name; };
  auto getInt = [&](const char* name, int def) { return info->GetInt(key(name).c_str(), def); };
  auto getFloat = [&](const char* name, float def) { return info->GetFloat(key(name).c_str(), def); };
  auto setFlag = [this](uint32_t bit, bool on) { on ? flags |= bit : flags &= ~bit; };
  setFlag(ENABLED, info->GetBool(key("enable").c_str(), false));
  if (!IsEnabled()) return false;
  setFlag(DEBUG, info->GetBool(key("debug").c_str(), false));
  keepResetTime = getInt("keep_reset_time", 0);
  protocolIn = getInt("protocol_in", 4);
  protocolOut = getInt("protocol_out", 4);
  host.systemModelSw = getInt("system_model_switch", 1);
  const float scale0 = getFloat("scale", 1);
  // A NaN is unequal to itself and becomes 0, so it stops motion instead of spreading through the
  // accelerations. It also triggers the warning below, as does 1.5, which becomes 1.
  scale = Clamp(scale0 == scale0 ? scale0 : 0, 0, 1);
  if (scale != scale0) qwarn("QMotionPlatformFCS:Enable(); scale %g held within 0..1", double(scale0));
  maxAcc = std::fabs(getFloat("max_acc", 1000));
  lockFactor = getFloat("lock_factor", 0);
  maxTorque = std::fabs(getFloat("max_torque", 0));
  mzFactor = getFloat("mz_factor", 0);
  damping.SetLinear(getFloat("damping_gradient", 0), getFloat("damping_offset", 0.01f));
  host.fwdDamping = damping.offset;
  pvaUsage = getInt("pva_usage", 0);
  // 0 or 1: anything else (below 0 too) is refused with a warning naming the
  // key, and 0 is used.
  ecolMode = info->GetIntInRange(key("ecol_mode").c_str(), 0, 1, 0);
  jamOverride = getFloat("jam_override", 0);
  setFlag(WHEEL_SAFE_MODE, getInt("use_wheel_safe_mode", 0) != 0);
  setFlag(FORCE, getInt("force", 0) != 0);
  if (flags & FORCE)
    qwarn("QMotionPlatformFCS:Enable(); force is set: the platform is not driven, success is pretended");
  setFlag(ENABLE_MOTION, getInt("enable_motion", 0) != 0);
  setFlag(ENABLE_WHEEL, getInt("enable_wheel", 0) != 0);
  if (!OpenLink(info, path, "MotionFCS", "VMotionFCS")) {
    flags &= ~ENABLED;
    return false;
  }
  if (IsMulticast()) flags |= MULTICAST;
  return true;
}

bool QMotionPlatformFCS::Drives() const {
  return (flags & ENABLE_MOTION) && (flags & ENABLED) && !(flags & FORCE);
}

std::string QMotionPlatformFCS::StateText() const {
  return QFCSWire::MotionStateName(status.stateMot);
}

// WheelEngage waits for the channel state belonging to this choice: 4 for command 9, 6 for 6 and 1
// for 1, so change both together. Safe mode takes precedence over ecolMode.
int QMotionPlatformFCS::WheelCommand() const {
  if (mode == 2 && (flags & WHEEL_SAFE_MODE)) return 9;
  return ecolMode == 1 ? 6 : 1;
}

void QMotionPlatformFCS::ReportState() {
  const int s = status.stateMot;
  if (s == lastMotion) return;
  const std::string name = QFCSWire::MotionStateName(s);
  Say("MotionFCS: state changed to %s [%d]\n", name.c_str(), s);
  qinfo("MotionFCS: state changed to %s [%d]; Cmd %s\n", name.c_str(), s,
        QFCSWire::MotionCommandName(host.controlCommand));
  lastMotion = s;
  if (s != -1) Say("#motion_state %d", s);
}

// Drains waiting datagrams into status and returns true if at least one arrived, even if it could
// not be decoded. The limit of 256 keeps a steady stream from holding the caller here.
bool QMotionPlatformFCS::RecvPacket() {
  bool any = false;
  uint8_t buf[QFCSWire::MAX_DATAGRAM];
  for (int i = 0; i < 256; i++) {
    const int n = ReadFromPlatform(buf, sizeof buf);
    if (n <= 0) break;
    any = true;
    receives++;
    // Set before decoding, so an unreadable datagram also counts as a sign of life for the silence
    // check in MotionStop.
    lastReceiveMs = clock->NowMs();
    std::string warning;
    QFCSHeader header;
    const QFCSWire::Result r =
        QFCSWire::Decode(buf, size_t(n), protocolIn, (flags & MULTICAST) != 0, status, &header, &warning);
    if (!warning.empty()) qwarn("%s", warning.c_str());
    if (r == QFCSWire::HEADER_ACK || r == QFCSWire::HEADER_OTHER) {
      if (flags & DEBUG) {
        qdbg("dstProcess=%d, obj %d, srcProc=%d, obj=%d\n", header.dstProcess, header.dstObject,
             header.srcProcess, header.srcObject);
        qdbg("msgType=%d, objtype=%d\n", header.msgType, header.objectType);
        qdbg("dataLength=%d,info=%d, waitForACK=%d\n", int(header.dataLength), header.info,
             header.waitForACK);
        qdbg("version %d, msgCount=%d\n", header.version, int(header.msgCount));
      }
      if (r == QFCSWire::HEADER_ACK) qinfo("QMotionPlatformFCS: ACK recv'd. Connection ok.");
      return true;  // a bare header ends the reading
    }
    if (r == QFCSWire::STATUS_UNSUPPORTED) Say("MotionFCS: unsupported protocolIn %d\n", protocolIn);
    ReportState();
  }
  return any;
}

// Fades motion and wheel force by f, taking NaN as 0. Above 0 it leaves a[2] alone to keep gravity
// whole: with f 0.5, (2, 4, -9.807) becomes (1, 2, -9.807). At 0, a[2] is set to the rest value
// whatever it held.
void QMotionPlatformFCS::ScaleMotion(float f) {
  f = Clamp(f == f ? f : 0, 0, 1);
  if (f != 0) {
    host.a[0] *= f;
    host.a[1] *= f;
  } else {
    host.a[0] = host.a[1] = 0;
    host.a[2] = kGravity;
  }
  for (float& v : host.angleA) v *= f;
  host.vel *= f;
  host.roll *= f;
  host.pitch *= f;
  host.forceInput *= f;
  host.jamOvrd *= f;
}

// Prepares host for the next SendPacket; with src null or host itself, the values already there
// are used. Scaling comes first, so the gravity set by ScaleMotion(0) is not scaled, and the
// limits come last, so they cover the overrides too.
void QMotionPlatformFCS::Output(const PktHostToMotionFCS* src) {
  if (!IsEnabled()) return;
  if (src && src != &host) {
    // The state changes own controlCommand, so copying in a whole record must not disturb a
    // running one.
    const PktHostToMotionFCS keep = host;
    host = *src;
    host.controlCommand = keep.controlCommand;
    host.channelCmd = keep.channelCmd;
  }
  for (float& v : host.a) v *= scale;
  for (float& v : host.angleA) v *= scale;
  if (pvaUsage == 1) {
    ScaleMotion(0);
    host.vel = 50;
  } else if (pvaUsage == 2) {
    for (int i = 3; i < 6; i++) host.pva[i] = 0;
    for (int i = 15; i < 18; i++) host.pva[i] = 0;
  }
  // Without MOTION_OUTPUT the platform gets a rest record. This also clears the vel of 50 set
  // above, and forceInput before the torque is computed.
  if (!(flags & MOTION_OUTPUT)) ScaleMotion(0);
  for (float& v : host.a) v = Clamp(v, -maxAcc, maxAcc);
  host.channelCmd = WheelCommand();
  // With mzFactor 2 and maxTorque 15, an input of 10 becomes 20 and is held at 15. Both settings
  // default to 0, which gives no torque.
  if ((flags & WHEEL_TORQUE) && (flags & ENABLE_WHEEL))
    host.forceInput = Clamp(host.forceInput * mzFactor, -maxTorque, maxTorque);
  else
    host.forceInput = 0;
  host.jamOvrd = jamOverride;
}

// Sends host as it stands, so callers set their command first. msgCount also advances for connect
// and disconnect requests, giving one sequence for the link.
void QMotionPlatformFCS::SendPacket() {
  if (!HasLink()) return;
  if (flags & DEBUG)
    comm->Printf("%s: acc=(%.3f, %.3f, %.3f), angAcc=(%.3f, %.3f, %.3f)\n", "VMotionFCS:SendPacket()",
                 host.a[0], host.a[1], host.a[2], host.angleA[0], host.angleA[1], host.angleA[2]);
  out.clear();
  std::string problem;
  const bool multicast = (flags & MULTICAST) != 0;
  QFCSWire::EncodeHost(host, protocolOut, multicast, msgCount, protocol10Number, out, &problem);
  if (!problem.empty()) {
    if (problem.rfind("VMotionFCS:", 0) == 0)
      Say("%s", problem.c_str());
    else
      qwarn("%s", problem.c_str());
  }
  SendToPlatform(out);
  msgCount++;
}

void QMotionPlatformFCS::PassSleep() {
  clock->Sleep(PassSleepMs());
}

template <typename F>
bool QMotionPlatformFCS::StepUntil(int ms, F done) {
  return WaitUntil(ms, done);
}

void QMotionPlatformFCS::PassCallback() {
  if (callback) callback(&callbackFlag, this);
}

void QMotionPlatformFCS::PassReceive() {
  RecvPacket();
}

void QMotionPlatformFCS::PassSend() {
  SendPacket();
}

// Pause between repeated packets, ms. The 15000 ms wheel reset thus allows about 15 repeats at
// 1000, and up to 1500 on multicast.
int QMotionPlatformFCS::PassSleepMs() const {
  return (flags & MULTICAST) ? 10 : 1000;
}

int QMotionPlatformFCS::CurrentState() const {
  return status.stateMot;
}

std::string QMotionPlatformFCS::StateName(int state) const {
  return QFCSWire::MotionStateName(state);
}

void QMotionPlatformFCS::SetCommand(int command) {
  host.controlCommand = command;
}

void QMotionPlatformFCS::ZeroMotion() {
  ScaleMotion(0);
}

bool QMotionPlatformFCS::EmergencyPressed() const {
  return status.emergency != 0;
}

// Succeeds when a reply changes respCode from -1. Unicast sends one connect request, while
// multicast repeats the host record with CMD_END. Failure clears ENABLED, so later calls leave the
// platform alone until Enable runs again.
bool QMotionPlatformFCS::Connect() {
  if (!IsEnabled()) return false;
  if (flags & FORCE) {
    Say("MotionFCS: forced connect.");
    flags |= CONNECTED;
    return true;
  }
  Say("MotionFCS: connecting.\n");
  if (flags & MULTICAST) {
    host.controlCommand = CMD_END;
    SendPacket();
  } else {
    out.clear();
    QFCSWire::EncodeConnectRequest(out);
    SendToPlatform(out);
    msgCount++;
  }
  // Replies are read only in the loop below, so clearing here loses none and keeps an older answer
  // from passing for the new ACK.
  status.respCode = -1;
  const int start = clock->NowMs();
  bool ok = false, answered = false;
  while (clock->NowMs() - start < CONNECT_MS) {
    if (callback) callback(&callbackFlag, this);
    if (flags & MULTICAST) SendPacket();
    if (RecvPacket()) {
      answered = true;
      if (status.respCode == -1) {
        Warn("No ACK received from MotionFCS; other host connected already?");
      } else {
        flags |= CONNECTED;
        ok = true;
      }
      break;
    }
    clock->Sleep(1);
  }
  if (!answered) Warn("Timeout in response from MotionFCS; check hardware/ip/port");
  if (!ok) flags &= ~ENABLED;
  return ok;
}

bool QMotionPlatformFCS::Disconnect() {
  if (!IsConnected() || !IsEnabled()) return false;
  if (!(flags & FORCE)) {
    out.clear();
    QFCSWire::EncodeDisconnect(out);
    SendToPlatform(out);
    msgCount++;
  }
  flags &= ~CONNECTED;
  return true;
}

// Sends a reset and waits for Hold or EndOfTraining. A lasting emergency stop or Fail ends the
// wait too, so success is judged from the state afterwards.
bool QMotionPlatformFCS::RecoverMotion() {
  qinfo("QMotionPlatformFCS:RecoverMotion()");
  if (!Drives()) return true;
  host.controlCommand = CMD_RESET;
  SendPacket();
  const int start = clock->NowMs();
  // Start of the current unbroken spell of Fail, or -1. Seven seconds of Fail, a moment in another
  // state and then Fail again starts a new count of eight.
  int failSince = -1;
  StepUntil(PHASE_MS, [&] {
    const int s = status.stateMot;
    if (s == STATE_HOLD || s == STATE_END_OF_TRAINING) return true;
    const int now = clock->NowMs();
    if (status.emergency && now - start > 2000) {
      qinfo("RecoverMotion: emergency button still depressed?");
      return true;
    }
    if (s == STATE_FAIL) {
      if (failSince < 0) failSince = now;
      if (now - failSince > kFailMs) {
        qinfo("RecoverMotion: more than 8 seconds of (non-)fail mode; reset failed");
        return true;
      }
    } else {
      failSince = -1;
    }
    return false;
  });
  const int s = status.stateMot;
  if (s != STATE_HOLD && s != STATE_END_OF_TRAINING) {
    qwarn(
        "QMotionPlatformFCS: can't get out of Fail/NonFail/bad state (into "
        "EndOfTraining(Hold))/RecoverMotion");
    Say("MotionFCS: can't get out of Fail/NonFail/bad state (into EndOfTraining(Hold))\n");
    return false;
  }
  qinfo("QMotionPlatformFCS:RecoverMotion() succesful");
  return true;
}

// Brings the platform to Engaged, or to Hold when disengage is set. Either way leads through
// EndOfTraining. From Fail, for example: recovery to Hold, release to EndOfTraining, then Engaged.
bool QMotionPlatformFCS::GotoEngage(bool disengage) {
  if (!Drives()) return true;
  if (flags & DEBUG) qdbg("QMotionPlatformFCS::GotoEngage()\n");
  if (callback) callback(&callbackFlag, this);
  auto state = [this] { return status.stateMot; };
  bool recovered = false;
  // Step 1 runs again after a restart; a recovery runs at most once, so the
  // restarts are bounded.
  for (int round = 0; round < 3; round++) {
    int s = state();
    bool release = s == STATE_HOLD;
    if (s != STATE_END_OF_TRAINING && s != STATE_HOLD) {
      const std::string name = StateText();
      Say("MotionFCS: unexpected state %s\n", name.c_str());
      Say("MotionFCS: recovering from Fail/NONFAIL or bad state\n");
      qinfo("MotionFCS: unexpected state %s", name.c_str());
      qinfo("MotionFCS: recovering from Fail/NONFAIL or bad state");
      RecoverMotion();
      recovered = true;
      release = state() == STATE_HOLD;
    }
    if (release) {
      Say("MotionFCS: release EndOfTrainingHold\n");
      qinfo("MotionFCS: release EndOfTrainingHold");
      host.controlCommand = CMD_RELEASE_HOLD;
      SendPacket();
      bool restart = false;
      StepUntil(PHASE_MS, [&] {
        if (state() == STATE_END_OF_TRAINING) return true;
        const int t = state();
        // The assignment is intended: it notes the restart and ends the wait. The next round finds
        // the bad state and calls RecoverMotion. After a recovery these states no longer cut the
        // wait short.
        if (!recovered && (t == STATE_NON_FAIL || t == STATE_FAIL || t == 3)) return restart = true;
        return false;
      });
      if (restart) continue;
      if (state() != STATE_END_OF_TRAINING) {
        Warn("MotionFCS: can't get out of EndOfTrainingHold state (into EndOfTraining)");
        return false;
      }
    }
    if (disengage) {
      // Protocol 7 stops with CMD_END and waits for Hold; the others use CMD_DISENGAGE and wait
      // for Disengaged. Both states are accepted, and the second phase then asks for Hold in
      // either case.
      const bool p7 = protocolOut == 7;
      Phase off;
      off.announce = "MotionFCS: switch to DISENGAGE\n";
      off.command = p7 ? CMD_END : CMD_DISENGAGE;
      off.zeroMotion = true;
      off.waitFor[0] = p7 ? STATE_HOLD : STATE_DISENGAGED;
      off.reached[0] = STATE_HOLD;
      off.reached[1] = STATE_DISENGAGED;
      off.okText = "MotionFCS: disengaged OK.\n";
      off.failWarning = "MotionFCS/M: can't get into DISENGAGED state (from %s [%d])";
      if (RunPhase(off) != PHASE_REACHED) return false;
      Phase hold;
      hold.announce = "MotionFCS: switch to ENDOFTRAININGHOLD\n";
      hold.command = CMD_END;
      hold.waitFor[0] = STATE_HOLD;
      hold.okText = "MotionFCS: endoftraininghold OK.\n";
      hold.failWarning = "MotionFCS/M: can't get into ENDOFTRAININGHOLD (from %s [%d])";
      hold.failChannel = "MotionFCS/M: can't get into ENDOFTRAININGHOLD state (from %s [%d])\n";
      return RunPhase(hold) == PHASE_REACHED;
    }
    Phase engage;
    engage.announce = "MotionFCS: switch to ENGAGE\n";
    engage.command = CMD_ENGAGE;
    engage.waitFor[0] = STATE_ENGAGED;
    engage.waitFor[1] = STATE_FAIL;
    engage.reached[0] = STATE_ENGAGED;
    engage.okText = "MotionFCS: engaged, all OK.\n";
    engage.failWarning = "MotionFCS/M: can't get into ENGAGED state (from %s [%d])";
    engage.emergencyText = "MotionFCS/M; emergency button pressed.";
    engage.interruptState = STATE_NON_FAIL;
    const PhaseResult result = RunPhase(engage);
    // NonFail during engaging earns a restart that leads to recovery, but after a recovery it is
    // final.
    if (result != PHASE_INTERRUPTED) return result == PHASE_REACHED;
    if (!recovered) {
      qwarn("MotionFCS: nonFail, probably a 'Mechanical brake enabled' bug; interlocks=%d",
            status.interLocks);
      continue;  // again from the start, which now recovers
    }
    qwarn("MotionFCS: nonFail, already tried to recover");
    return ReportPhase(engage);
  }
  return false;
}

// Resets the wheel, then sends the command for the current mode and waits for its channel state. A
// failed reset only warns; the switch is still tried and decides the result.
bool QMotionPlatformFCS::WheelEngage() {
  if (!(flags & ENABLE_WHEEL) || !IsEnabled() || (flags & FORCE)) return true;
  const int expected = mode == 2 && (flags & WHEEL_SAFE_MODE) ? 4 : ecolMode == 1 ? 6 : 1;
  host.forceInput = host.forceOff = host.forceGrad = host.vel = 0;
  host.channelCmd = 10;
  SendPacket();
  Say("MotionFCS/W: Resetting, please await calibration\n");
  // Drops the state from before the reset. Since -1 is not WHEEL_FAIL, the loop also asks for a
  // newly received datagram; otherwise it would end before the wheel had answered.
  status.chnSt = -1;
  const int start = clock->NowMs();
  const int before = receives;
  while (clock->NowMs() - start < kWheelResetMs) {
    if (callback) callback(&callbackFlag, this);
    RecvPacket();
    if (receives != before && status.chnSt != WHEEL_FAIL) {
      // With keepResetTime 3000, a wheel that is ready after 200 ms is still sent resets until
      // 3000 ms have passed.
      if (clock->NowMs() - start >= keepResetTime) break;
      Say("MotionFCS/W: holding on to RESET...");
    }
    PassSleep();
    SendPacket();
  }
  if (status.chnSt == WHEEL_FAIL) Warn("MotionFCS/W: timeout resetting out of FAIL mode");
  if (mode == 2)
    Say((flags & WHEEL_SAFE_MODE) ? "MotionFCS/W: Switching to safe mode\n"
                                  : "MotionFCS/W: Switching to semi-safe mode\n");
  else
    Say("MotionFCS/W: Engaging\n");
  host.channelCmd = WheelCommand();
  SendPacket();
  StepUntil(PHASE_MS, [&] { return status.chnSt == expected || status.chnSt == WHEEL_FAIL; });
  if (status.chnSt == expected) {
    Say("MotionFCS/W: wheel engaged ok.\n");
    return true;
  }
  Warn("MotionFCS/W: timeout going to normal (engage) mode");
  return false;
}

bool QMotionPlatformFCS::Engage() {
  // Set before WheelEngage, because a leftover mode 2 could select the safe command again.
  mode = 3;
  const bool motion = GotoEngage(false);
  // Held in separate variables so the wheel is engaged even if the platform fails; a direct &&
  // would skip it.
  const bool wheel = WheelEngage();
  return motion && wheel;
}

// mode stays 2 afterwards, so Output keeps choosing the wheel command for that mode until Engage
// changes it. The callback receives a pointer to callbackFlag, which is 1 only while this switch
// runs.
bool QMotionPlatformFCS::GotoSafeMode() {
  Say((flags & WHEEL_SAFE_MODE) ? "MotionFCS/W: goto safe mode.\n" : "MotionFCS/W: goto initial mode.\n");
  host.vel = 0;
  mode = 2;
  callbackFlag = 1;
  const bool ok = WheelEngage();
  callbackFlag = 0;
  return ok;
}

// Brings the platform to Hold, the one state that counts as success here. Fail, NonFail or five
// seconds of silence end the wait early.
bool QMotionPlatformFCS::MotionStop() {
  if (!(flags & ENABLE_MOTION) || !IsEnabled()) return true;
  if (flags & FORCE) {
    status.stateMot = STATE_HOLD;
    return true;
  }
  if (status.stateMot == STATE_HOLD) return true;
  if (flags & DEBUG) qdbg("  get into ENDOFTRAINING\n");
  Say("MotionFCS: switch to ENDOFTRAINING\n");
  host.controlCommand = CMD_END;
  ScaleMotion(0);
  if (flags & WHEEL_SAFE_MODE) host.channelCmd = 9;
  SendPacket();
  // Silence is measured from this request; a time stamp from 10 s ago would exceed kSilenceMs at
  // the first check.
  lastReceiveMs = clock->NowMs();
  StepUntil(PHASE_MS, [this] {
    if (status.stateMot == STATE_HOLD) return true;
    if (clock->NowMs() - lastReceiveMs > kSilenceMs) {
      Say("MotionFCS: no response, assuming NonFail mode\n");
      status.stateMot = STATE_NON_FAIL;
    }
    if (status.stateMot == STATE_NON_FAIL) {
      Say("MotionFCS: NON-FAIL mode; Ecue probably disconnected\n");
      return true;
    }
    if (status.stateMot == STATE_FAIL) {
      Say("MotionFCS: FAIL mode; no point in disengaging\n");
      return true;
    }
    return false;
  });
  if (status.stateMot != STATE_HOLD) {
    const std::string name = StateText();
    Warn("MotionFCS: can't get into EndOfTrainingHold state (state=%s [%d])", name.c_str(), status.stateMot);
    return false;
  }
  return true;
}

// Asks for channel state 0 with zero forces. Unlike WheelEngage it keeps the old chnSt, so a wheel
// already known to be in Fail ends the wait early and gives false.
bool QMotionPlatformFCS::WheelDisengage() {
  if (!(flags & ENABLE_WHEEL) || !IsEnabled() || (flags & FORCE)) return true;
  Say("MotionFCS/W: disengaging.\n");
  host.channelCmd = 0;
  host.forceInput = host.forceOff = host.forceGrad = host.vel = 0;
  SendPacket();
  StepUntil(kWheelOffMs, [this] {
    if (status.chnSt == WHEEL_FAIL) {
      Say("MotionFCS/W: wheel was in FAIL mode\n");
      return true;
    }
    return status.chnSt == 0;
  });
  if (status.chnSt != 0) {
    Warn("MotionFCS/W: timeout going to STANDBY mode");
    return false;
  }
  Say("MotionFCS/W: device disengaged.\n");
  return true;
}

bool QMotionPlatformFCS::Disengage() {
  // Cleared before MotionStop because its packets carry these fields too, and its ScaleMotion(0)
  // does not touch forceOff or forceGrad.
  host.forceInput = host.forceOff = host.forceGrad = host.vel = 0;
  const bool motion = MotionStop();
  const bool wheel = WheelDisengage();
  return motion && wheel;
}

float QMotionPlatformFCS::GetAxis(int type) const {
  switch (type) {
    case 0:
      // With ecolMode 1 the steering axis follows the measured force instead of the position.
      // lock_factor defaults to 0, which holds the axis at 0.
      return lockFactor * (ecolMode == 1 ? status.force : status.pos);
    case 1:
      return status.throttle;
    case 2:
      return status.brake;
    case 3:
      return status.clutch;
    default:
      return 0;
  }
}

int QMotionPlatformFCS::GetSafety() const {
  return QFCSWire::SafetyBits(status, protocolIn);
}

// Writes host together with its header as hexadecimal text. msgCount is only read, so a dump does
// not disturb the packet numbering.
bool QMotionPlatformFCS::Dump() const {
  // The data header the next packet carries.
  const QFCSHeader h = QFCSHeader::Data(0, msgCount);
  char line[320];
  std::snprintf(line, sizeof line,
                "hdr: dataLen=%x, dstObj=%x, dstProc=%x, info=%x, msgCount=%x, msgType=%x, objectType=%x\n"
                "srcObject=%x, srcProc=%x, version=%x, waitForACK=%x\n",
                unsigned(h.dataLength), h.dstObject, h.dstProcess, h.info, unsigned(h.msgCount), h.msgType,
                h.objectType, h.srcObject, h.srcProcess, h.version, h.waitForACK);
  return QMotionDump::Write(QMotionDump::Record(host, line));
}
