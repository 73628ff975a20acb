/*
 * Drives an E2M motion platform and its wheel by exchanging packets with it. Load() reads the
 * settings and opens the link, Connect() waits for a first answer, and Engage(), Disengage(),
 * Park() and GotoSafeMode() run blocking command sequences. Outgoing values collect in the shared
 * host packet: Output() copies and limits the cues, Update() throttles, encodes and sends.
 * Incoming datagrams pass through Input() into status, which the sequences poll while they wait.
 */
#include <engine/input/qe2mwire.h>
#include <engine/input/qmotionclock.h>
#include <engine/input/qmotiondump.h>
#include <engine/input/qmotionplatforme2m.h>
#include <tessel/qcomm.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr float kPi = 3.14159265358979f;
// A silence this long while stopping means the platform is gone, ms.
constexpr int kSilenceMs = 5000;
constexpr int kWheelResetMs = 15000;
constexpr int kWheelOffMs = 5000;
constexpr int kRestMs = 3000;
constexpr int kMaxThrottleMs = 60000;  // the longest wait between packets

// NaN fails both comparisons and comes back unchanged, so a caller that may get one must replace
// it first. lo must not exceed hi.
float Clamp(float v, float lo, float hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

// The base constructor has already set clock, so it can be read here.
QMotionPlatformE2M::QMotionPlatformE2M() {
  host.controlCommand = CMD_OFF;
  host.channelCmd = 2;  // Reset
  heaveStart = clock->NowMs();
}

QMotionPlatformE2M::~QMotionPlatformE2M() {
  if (HasLink()) {
    Disconnect();
    flags &= ~ENABLED;
  }
}

// Restarts the phase of both the heave test wave and the fake inputs, which measure time from
// heaveStart.
void QMotionPlatformE2M::ResetHeaveClock() {
  heaveStart = clock->NowMs();
}

// Without enable the rest is left unread and true is returned: being switched off is not an error.
// A false return means the link could not be opened, and ENABLED is then cleared so Output(),
// Connect() and the wheel sequences return early.
bool QMotionPlatformE2M::Load(const QInfo* info, const char* path) {
  auto key = [path](const char* name) { return std::string(path) + "." + name; };
  auto getInt = [&](const char* name, int def) { return info->GetInt(key(name).c_str(), def); };
  auto getFloat = [&](const char* name, float def) { return info->GetFloat(key(name).c_str(), def); };
  // Clears as well as sets, so loading again drops a flag that is no longer in the settings.
  auto setFlag = [this](uint32_t bit, bool on) { on ? flags |= bit : flags &= ~bit; };
  setFlag(ENABLED, info->GetBool(key("enable").c_str(), false));
  if (!IsEnabled()) return true;
  setFlag(DEBUG, info->GetBool(key("debug").c_str(), false));
  setFlag(FAKE, info->GetBool(key("fake").c_str(), false));
  seatingMode = getInt("seating_mode", seatingMode);
  keepResetTime = getInt("keep_reset_time", 0);
  setFlag(HACK_INTERLOCK, info->GetBool(key("hack_interlock").c_str(), false));
  protocolIn = getInt("protocol_in", 0);
  protocolOut = getInt("protocol_out", 0);
  host.systemModelSw = getInt("system_model_switch", 1);
  const float scale0 = getFloat("scale", 1);
  // NaN is unequal to itself and becomes 0, which stills the scaled cues; 1.5 becomes 1 and -0.2
  // becomes 0. The comparison below also reports NaN, since it differs from any value.
  scale = Clamp(scale0 == scale0 ? scale0 : 0, 0, 1);
  if (scale != scale0) qwarn("QMotionPlatformE2M:Load(); scale %g held within 0..1", double(scale0));
  // The sign is dropped because Output() clamps to -maxAcc..maxAcc, and a negative limit would
  // swap the bounds.
  maxAcc = std::fabs(getFloat("max_acc", 1000));
  lockFactor = getFloat("lock_factor", 0);
  if (lockFactor != 1)
    qwarn(
        "QMotionPlatformE2M:Load(); lock_factor is not 1, Vorta now uses direct degrees so normally it "
        "should be 1!");
  // The default 0 limits the wheel force to nothing, so torque needs both max_torque and mz_factor
  // in the settings.
  maxTorque = std::fabs(getFloat("max_torque", 0));
  mzFactor = getFloat("mz_factor", 0);
  // ms between packets, added to the clock's ms: refused beyond a minute.
  throttlerDuration = info->GetIntInRange(key("throttler_duration").c_str(), 0, kMaxThrottleMs, 0);
  damping.SetLinear(getFloat("damping_gradient", 0), getFloat("damping_offset", 0.01f));
  host.fwdDamping = damping.offset;
  doorsDefaultMode = doorMode = getInt("doors_default_mode", 1);
  frictionSlow = getFloat("friction_slow", 1);
  frictionFast = getFloat("friction_fast", 2);
  frictionCutoff = getFloat("friction_cutoff", 5);
  pvaUsage = getInt("pva_usage", 0);
  // The wheel's control-loading mode, 0..5: anything else (below 0 too) is
  // refused with a warning naming the key, and mode 1 is used.
  clMode = info->GetIntInRange(key("cl_mode").c_str(), 0, 5, 1);
  host.clMode = clMode;
  jamOverride = getFloat("jam_override", 0);
  setFlag(WHEEL_SAFE_MODE, getInt("use_wheel_safe_mode", 0) != 0);
  setFlag(FORCE, getInt("force", 0) != 0);
  if (flags & FORCE)
    qwarn("QMotionPlatformE2M:Load(); force is set: the platform is not driven, success is pretended");
  setFlag(ENABLE_MOTION, getInt("enable_motion", 0) != 0);
  setFlag(ENABLE_WHEEL, getInt("enable_wheel", 0) != 0);
  qstring viewerHost;
  info->GetString(key("platform_viewer_host").c_str(), viewerHost, "");
  const int viewerPort = getInt("platform_viewer_port", 0);
  if (viewerPort > 0 && viewerPort < 65536) {
    viewer = std::make_unique<QNSocket>();
    viewerAddress = std::make_unique<QNAddress>();
    if (!viewer->Open(0, QNSocket::UDP, QNSocket::FLAG_NOBIND) ||
        !viewerAddress->GetByName(viewerHost.cstr())) {
      // A null viewer is what Input() tests, so a failed viewer only turns off the pose copies and
      // loading goes on.
      viewer.reset();
    } else {
      viewerAddress->SetPort(viewerPort);
    }
  }
  if (!OpenLink(info, path, "MotionE2M", "VMotionE2M")) {
    flags &= ~ENABLED;
    return false;
  }
  if (IsMulticast()) flags |= MULTICAST;
  return true;
}

// GotoEngage() treats false as success without sending anything, so a setup with motion switched
// off can still engage its wheel.
bool QMotionPlatformE2M::Drives() const {
  return (flags & ENABLE_MOTION) && (flags & ENABLED) && !(flags & FORCE);
}

std::string QMotionPlatformE2M::StateText() const {
  return QE2MWire::MotionStateName(status.motionState);
}

// Goes out directly, outside the throttle in Update(). The out buffer is shared with Update(), so
// each of them clears it before encoding.
void QMotionPlatformE2M::Request(int code) {
  out.clear();
  QE2MWire::EncodeRequest(code, out);
  SendToPlatform(out);
}

// Speaks only on a change from the last reported state. One errorRequested flag covers motion and
// wheel: if motion fails and the wheel then reaches 4, a single report is requested, and the flag
// is released only once both are out of failure.
void QMotionPlatformE2M::ReportState() {
  const int m = status.motionState;
  if (m != lastMotion) {
    const std::string name = QE2MWire::MotionStateName(m);
    Say("MotionE2M: state changed to %s [%d]\n", name.c_str(), m);
    qinfo("MotionE2M: state changed to %s [%d]; Cmd %s\n", name.c_str(), m,
          QE2MWire::MotionCommandName(host.controlCommand));
    lastMotion = m;
    if (m != -1) Say("#motion_state %d", m);
    if (m == STATE_FAIL && !errorRequested) {
      Say("E2M: motion fail; request error report\n");
      Request(QE2MWire::REQUEST_ERROR_REPORT);
      errorRequested = true;
    }
  }
  const int w = status.wheelStatus;
  if (w != lastWheel) {
    Say("MotE2M: wheel state changed to %s [%d]\n", QE2MWire::WheelStateName(w), w);
    qinfo("MotE2M: wheel state changed to %s [%d]; Cmd %s\n", QE2MWire::WheelStateName(w), w,
          QE2MWire::WheelCommandName(host.channelCmd));
    lastWheel = w;
    if (w == 4 && !errorRequested) {
      Say("E2M: wheel fail; request error report\n");
      Request(QE2MWire::REQUEST_ERROR_REPORT);
      errorRequested = true;
    }
  }
  if (errorRequested && m != STATE_FAIL && w != 4) {
    Say("E2M: motion & wheel ok; failReportRequested set to false\n");
    errorRequested = false;
  }
}

// Drains waiting datagrams into status and returns whether any came. receives and lastReceiveMs
// advance for every datagram, even one that does not decode, whereas response becomes 0 only on a
// status or stopped notice; Connect() relies on that difference.
bool QMotionPlatformE2M::Input() {
  bool any = false;
  uint8_t buf[QE2MWire::MAX_DATAGRAM];
  // At most a bounded number per call: a flood cannot hold the caller.
  for (int i = 0; i < 256; i++) {
    const int n = ReadFromPlatform(buf, sizeof buf);
    if (n <= 0) break;
    any = true;
    receives++;
    lastReceiveMs = clock->NowMs();
    std::string text;
    switch (QE2MWire::Decode(buf, size_t(n), protocolIn, (flags & HACK_INTERLOCK) != 0, status, &text)) {
      case QE2MWire::STATUS_READ:
        response = 0;
        // Fake inputs overwrite a status that really arrived, so they still need something at the
        // other end that sends.
        if (protocolIn == 0 && (flags & FAKE)) {
          const int ms = clock->NowMs() - heaveStart;
          const float t = ms * 0.001f;
          status.throttle = (std::sin(3 * t) + 1) * 0.5f;
          status.brake = (std::sin(2.13f * t) + 1) * 0.5f;
          status.wheelPosition = 160 * std::sin(1.23f * t);
          // Bit 0 is on for the first 256 ms of every 512, bit 1 for the first 512 of every 1024.
          // At 300 ms only bit 1 is on, giving 2.
          status.buttons = ((ms & 0x1FF) < 0x100 ? 1 : 0) | ((ms & 0x3FF) < 0x200 ? 2 : 0);
        }
        if (protocolIn == 0 && viewer) {
          uint8_t pose[QE2MWire::VIEWER_BYTES];
          QE2MWire::EncodeViewer(status, pose);
          viewer->Write(pose, QE2MWire::VIEWER_BYTES, viewerAddress.get());
        }
        break;
      case QE2MWire::STATUS_UNSUPPORTED:
        Say("MotionE2M: unsupported protocolIn %d\n", protocolIn);
        break;
      case QE2MWire::TEXT_ERROR:
        qwarn("E2M error: '%s'", text.c_str());
        Say("E2M error: %s", text.c_str());
        break;
      case QE2MWire::TEXT_LOG:
        qwarn("E2M log: %s", text.c_str());
        Say("E2M log: %s", text.c_str());
        break;
      case QE2MWire::STOPPED_NOTICE:
        response = 0;
        break;
      default:
        break;
    }
    // Called per datagram so a state seen in just one packet of a burst is still reported, though
    // a waiting sequence sees only the last one.
    ReportState();
  }
  return any;
}

// Works on the host packet in place, so repeated calls multiply. Zero is the stop case: it clears
// vel, forceInput and jamOvrd too, not just the accelerations.
void QMotionPlatformE2M::ScaleMotion(float f) {
  // A factor above 1 would move the platform harder than the car's cues.
  f = Clamp(f == f ? f : 0, 0, 1);
  if (f != 0) {
    host.a[0] *= f;
    host.a[1] *= f;
  } else {
    host.a[0] = host.a[1] = host.a[2] = 0;
  }
  for (float& v : host.angleA) v *= f;
  host.vel *= f;
  host.roll *= f;
  host.pitch *= f;
  host.forceInput *= f;
  host.jamOvrd *= f;
}

// Prepares the host packet but does not send it. A null src, or host itself, skips the copy.
void QMotionPlatformE2M::Output(const PktHostToMotionE2M* src) {
  if (!IsEnabled()) return;
  if (src && src != &host) {
    // The sequences and Update() own these command and mode fields; taking them from src would
    // cancel a phase under way.
    const PktHostToMotionE2M keep = host;
    host = *src;
    host.controlCommand = keep.controlCommand;
    host.channelCmd = keep.channelCmd;
    host.clMode = keep.clMode;
    host.friction = keep.friction;
    host.seatMode = keep.seatMode;
    host.doorsMode = keep.doorsMode;
  }
  for (float& v : host.angleA) v *= scale;
  if (pvaUsage == 1) {
    ScaleMotion(0);
    host.vel = 50;
  } else if (pvaUsage == 2) {
    for (int i = 3; i < 6; i++) host.pva[i] = 0;    // Y group
    for (int i = 15; i < 18; i++) host.pva[i] = 0;  // ZA group
  }
  if (!(flags & MOTION_OUTPUT)) {
    if (flags & DEBUG) qdbg("enable mot =0\n");
    // This also zeroes vel and forceInput, so without MOTION_OUTPUT the wheel gets no torque even
    // when its own flags are set.
    ScaleMotion(0);
  }
  for (float& v : host.a) v = Clamp(v, -maxAcc, maxAcc);
  host.channelCmd = 1;
  if ((flags & WHEEL_TORQUE) && (flags & ENABLE_WHEEL))
    host.forceInput = Clamp(host.forceInput * mzFactor, -maxTorque, maxTorque);
  else
    host.forceInput = 0;
  host.jamOvrd = jamOverride;
  // Copied from the member on each call, so a sequence that changes the seat must set seatingMode
  // as well as host.seatMode, or its value is overwritten here.
  host.seatMode = seatingMode;
  host.doorsMode = doorMode;
}

void QMotionPlatformE2M::Update() {
  if (!HasLink()) return;
  const int now = clock->NowMs();
  // Strictly greater: with the default 0, a second call within the same millisecond sends nothing.
  // Such a call is dropped, not queued.
  if (!(now > lastSend + throttlerDuration)) return;
  lastSend = now;
  if (host.clMode == 5) {
    host.friction = 5.0f;
    host.fwdDamping = 1.0f;
  } else if (frictionCutoff > host.vel) {
    // Linear from frictionSlow at standstill to frictionFast at the cutoff. With the defaults 1, 2
    // and 5, a vel of 2.5 gives 1 + 1 * 2.5 / 5 = 1.5.
    host.friction = frictionSlow + (frictionFast - frictionSlow) * host.vel / frictionCutoff;
  } else {
    host.friction = frictionFast;
  }
  if (flags & HEAVE_TEST) {
    ScaleMotion(0);
    // The phase is elapsed ms * frequency * pi / 1000, so frequency 1 first peaks at 500 ms and
    // repeats every 2000 ms. Zero or less leaves heave at 0.
    if (heaveFrequency > 0)
      host.a[2] = heaveAmplitude * std::sin(float(now - heaveStart) * heaveFrequency * kPi * 0.001f);
    if (flags & DEBUG) qdbg("Heavetest on: acc %f %f %f\n", host.a[0], host.a[1], host.a[2]);
  }
  if (flags & DEBUG)
    comm->Printf("%s: acc=(%.3f, %.3f, %.3f), angAcc=(%.3f, %.3f, %.3f)\n", "VMotionE2M:Update()", host.a[0],
                 host.a[1], host.a[2], host.angleA[0], host.angleA[1], host.angleA[2]);
  out.clear();
  if (!QE2MWire::EncodeHost(host, protocolOut, sequence, out))
    Say("VMotionE2M: send protocol (%d) not supported\n", protocolOut);
  SendToPlatform(out);
  sequence++;
}

void QMotionPlatformE2M::SetHeave(bool on, float amplitude, float frequency) {
  on ? flags |= HEAVE_TEST : flags &= ~HEAVE_TEST;
  heaveAmplitude = amplitude;
  heaveFrequency = frequency;
}

void QMotionPlatformE2M::Pass(bool sleep) {
  if (callback) callback(&callbackFlag, this);
  Input();
  Send();
  if (sleep) clock->Sleep(PASS_MS);
}

template <typename F>
bool QMotionPlatformE2M::StepUntil(int ms, F done) {
  return WaitUntil(ms, done);
}

// WaitUntil() in the base class calls this and the other Pass overrides, so their order is fixed
// there.
void QMotionPlatformE2M::PassCallback() {
  if (callback) callback(&callbackFlag, this);
}

void QMotionPlatformE2M::PassReceive() {
  Input();
}

void QMotionPlatformE2M::PassSend() {
  Send();
}

int QMotionPlatformE2M::PassSleepMs() const {
  return PASS_MS;
}

int QMotionPlatformE2M::CurrentState() const {
  return status.motionState;
}

std::string QMotionPlatformE2M::StateName(int state) const {
  return QE2MWire::MotionStateName(state);
}

void QMotionPlatformE2M::SetCommand(int command) {
  host.controlCommand = command;
}

void QMotionPlatformE2M::ZeroMotion() {
  ScaleMotion(0);
}

bool QMotionPlatformE2M::EmergencyPressed() const {
  return emergency != 0;
}

// Success needs a status or stopped notice, not just traffic. Any datagram ends the loop, but if
// response is still -1 the call warns and fails; the timeout has its own warning. Failure clears
// ENABLED, so a retry returns false until it is set again, as Load() does.
bool QMotionPlatformE2M::Connect() {
  if (!IsEnabled()) return false;
  if (flags & FORCE) {
    Say("MotionE2M: forced connect.");
    flags |= CONNECTED;
    return true;
  }
  Say("MotionE2M: connecting.\n");
  host.controlCommand = CMD_STOP;
  // Update() drops packets until more than throttlerDuration ms have passed, so waiting 10 ms
  // longer keeps an earlier packet from swallowing this STOP.
  clock->Sleep(throttlerDuration + 10);
  Send();
  response = -1;
  const int start = clock->NowMs();
  const int before = receives;
  bool ok = false;
  while (clock->NowMs() - start < CONNECT_MS) {
    if (callback) callback(&callbackFlag, this);
    if (flags & MULTICAST) Send();
    Input();
    if (receives != before) {
      if (response == -1) {
        Warn("No ACK received from MotionE2M; other host connected already?");
      } else {
        Say("MotionE2M responded. Assuming connected.");
        flags |= CONNECTED;
        ok = true;
      }
      break;
    }
    // The waits are short: the platform answers within its 2 s.
    clock->Sleep(1);
  }
  if (!ok && receives == before) Warn("Timeout in response from MotionE2M; check hardware/ip/port");
  if (!ok) flags &= ~ENABLED;
  return ok;
}

// Clears only the local flag and sends nothing; stopping the platform belongs to Disengage(). A
// second call returns false.
bool QMotionPlatformE2M::Disconnect() {
  if (IsConnected() && IsEnabled()) {
    flags &= ~CONNECTED;
    return true;
  }
  return false;
}

// Brings the motion out of a failed or unknown state: STOP, then if needed RESET, OFF and SETTLE,
// each waited for through status. noSettle ends the sequence after RESET. The saved seat and wheel
// channel values are put back both when a phase fails and when the sequence completes.
bool QMotionPlatformE2M::RecoverMotion(bool noSettle) {
  qinfo("QMotionPlatformE2M:RecoverMotion()");
  Say("MotionE2M:RecoverMotion()");
  if (!(flags & ALLOWED_TO_MOVE)) {
    qinfo("QMotionPlatformE2M:RecoverMotion() Not allowed to move, skipping RecoverMotion.");
    Say("QMotionPlatformE2M:RecoverMotion() Not allowed to move, skipping RecoverMotion.");
    return false;
  }
  const int savedSeat = seatingMode, savedChannel = host.channelCmd;
  seatingMode = host.seatMode = host.doorsMode = 1;
  if (!Drives()) return true;
  auto fail = [&](const char* text) {
    Warn("%s", text);
    seatingMode = host.seatMode = savedSeat;
    host.channelCmd = savedChannel;
    host.controlCommand = CMD_STOP;
    doorMode = host.doorsMode = doorsDefaultMode;
    return false;
  };
  auto state = [this] { return status.motionState; };
  host.controlCommand = CMD_STOP;
  Send();
  // A condition that is never true makes this two seconds of passes, so status has time to reflect
  // the STOP while packets keep flowing; a plain Sleep() would receive nothing.
  StepUntil(2000, [] { return false; });
  if (!(status.settled && (state() == STATE_STOPPED || state() == STATE_OFF))) {
    Say("Phase1: RESET\n");
    if (callback) callback(&callbackFlag, this);
    host.controlCommand = CMD_RESET;
    host.channelCmd = 2;
    Send();
    const int start = clock->NowMs();
    StepUntil(PHASE_MS, [&] {
      if (state() == STATE_STOPPED || state() == STATE_OFF) return true;
      // The button gets 2 s to be released; after that the wait ends early and the state check
      // below decides.
      if (emergency && clock->NowMs() - start > 2000) {
        qinfo("RecoverMotion: emergency button still depressed?");
        return true;
      }
      return false;
    });
    if (state() != STATE_STOPPED && state() != STATE_OFF) {
      Say("MotionE2M: can't get out of Fail/NonFail/bad state (into Stopped(Hold))\n");
      return fail(
          "QMotionPlatformE2M: can't get out of Fail/NonFail/bad state (into Stopped(Hold))/RecoverMotion");
    }
    Say("Phase1: RESET ok\n");
    if (callback) callback(&callbackFlag, this);
    clock->Sleep(kRestMs);
    if (status.settled) {
      qinfo("Motion settled; skipping Off/Ready/Stop\n");
      Say("Motion settled; skipping Off/Ready/Stop\n");
    } else if (noSettle) {
      Say("No settle specified for this recover.\n");
    } else {
      Say("Phase2: OFF\n");
      host.controlCommand = CMD_OFF;
      Send();
      // Ending on FAIL too gives the interlock message at once instead of after the whole
      // PHASE_MS.
      StepUntil(PHASE_MS, [&] { return state() == STATE_OFF || state() == STATE_FAIL; });
      if (state() == STATE_FAIL)
        return fail("MotionE2M/Recover: Off phase failed; motion in Fail; interlocks open?");
      if (state() != STATE_OFF) return fail("QMotionPlatformE2M/Recover: can't get into Off state");
      Say("Phase2: OFF ok\n");
      if (callback) callback(&callbackFlag, this);
      clock->Sleep(kRestMs);
      Say("Phase3: SETTLE\n");
      host.controlCommand = CMD_SETTLE;
      Send();
      StepUntil(PHASE_MS, [&] { return status.settled != 0 || state() == STATE_FAIL; });
      if (state() == STATE_FAIL)
        return fail("MotionE2M/Recover: SETTLE phase failed; motion in Fail; interlocks open?");
      if (state() != STATE_OFF) return fail("QMotionPlatformE2M/Recover: can't get into Off state");
      Say("Phase3: SETTLE ok\n");
      if (callback) callback(&callbackFlag, this);
    }
  }
  Say("Recover motion succesful\n");
  qinfo("Recover motion succesful");
  seatingMode = host.seatMode = savedSeat;
  host.channelCmd = savedChannel;
  doorMode = host.doorsMode = doorsDefaultMode;
  return true;
}

// Leaves the seat mode at 1; the caller restores it, as Park() does. The three bits make the mask
// 0x1A000, and one left set, such as 0x8000, keeps it waiting until PHASE_MS runs out.
bool QMotionPlatformE2M::SetSeatModeEmpty() {
  seatingMode = host.seatMode = 1;
  Send();
  return StepUntil(PHASE_MS, [this] { return (GetSafety() & (0x2000 | 0x8000 | 0x10000)) == 0; });
}

// Recovers first, then needs the empty seat confirmed, OFF reached and PARK reached, in that
// order. On success the command stays at CMD_PARK, so later packets keep asking for it until
// another sequence changes it.
bool QMotionPlatformE2M::Park() {
  qinfo("QMotionPlatformE2M:Park()");
  Say("MotionE2M:Park()");
  if (!(flags & ALLOWED_TO_MOVE)) {
    qinfo("QMotionPlatformE2M:Park() Not allowed to move, skipping Park.");
    Say("QMotionPlatformE2M:Park() Not allowed to move, skipping Park.");
    return false;  // nothing was parked
  }
  if (!RecoverMotion(false)) return false;
  if (!Drives()) return true;
  const int savedSeat = seatingMode;
  seatingMode = host.seatMode = host.doorsMode = 1;
  auto fail = [&](const char* text) {
    Warn("%s", text);
    seatingMode = host.seatMode = savedSeat;
    // Nothing is sent here; STOP goes out with the next packet.
    host.controlCommand = CMD_STOP;
    host.doorsMode = 1;
    return false;
  };
  if (!SetSeatModeEmpty()) return fail("QMotionPlatformE2M/Park: can't set seat mode to empty.");
  auto state = [this] { return status.motionState; };
  Say("Park phase1: OFF\n");
  host.controlCommand = CMD_OFF;
  Send();
  StepUntil(PHASE_MS, [&] { return state() == STATE_OFF || state() == STATE_FAIL; });
  if (state() == STATE_FAIL)
    return fail("MotionE2M/Park: Off phase failed; motion in Fail; interlocks open?");
  if (state() != STATE_OFF) return fail("QMotionPlatformE2M/Park: can't get into Off state");
  Say("Park phase1: OFF ok\n");
  if (callback) callback(&callbackFlag, this);
  clock->Sleep(kRestMs);
  Say("Park phase2: PARK\n");
  host.controlCommand = CMD_PARK;
  Send();
  StepUntil(PHASE_MS, [&] { return state() == STATE_PARKED || state() == STATE_FAIL; });
  if (state() == STATE_FAIL) return fail("MotionE2M/Park: park failed; motion in Fail; interlocks open?");
  if (state() != STATE_PARKED) return fail("MotionE2M/Park: can't get into PARKED state");
  Say("Park phase2: PARK ok\n");
  if (callback) callback(&callbackFlag, this);
  clock->Sleep(kRestMs);
  Say("Park succesful\n");
  qinfo("Park succesful");
  seatingMode = host.seatMode = savedSeat;
  host.doorsMode = 1;
  return true;
}

// Both directions share the first loop, which leaves hold or failure through OFF. After it,
// disengage goes on to OFF and then STOPPED, while engaging asks for RUN and waits for ENGAGED.
bool QMotionPlatformE2M::GotoEngage(bool disengage) {
  if (!Drives()) return true;
  if (!(flags & ALLOWED_TO_MOVE)) {
    qinfo("QMotionPlatformE2M:GotoEngageMotion() Not allowed to move, skipping Engage.");
    Say("QMotionPlatformE2M:GotoEngageMotion() Not allowed to move, skipping Engage.");
    return false;
  }
  if (flags & DEBUG) qdbg("QMotionPlatformE2M::GotoEngage()\n");
  if (callback) callback(&callbackFlag, this);
  auto state = [this] { return status.motionState; };
  bool recovered = false;
  // The second round is for a failure met while leaving hold: STOPPED, then FAIL during OFF, sets
  // restart, and the next round recovers before trying again. Once recovered is set restart cannot
  // happen, so recovery is not repeated.
  for (int round = 0; round < 2; round++) {
    int s = state();
    bool leaveHold = s == STATE_STOPPED;
    if (s != 0 && s != STATE_OFF && s != STATE_STOPPED) {
      const std::string name = StateText();
      Say("MotionE2M: unexpected state %s\n", name.c_str());
      Say("MotionE2M: recovering from Fail/NONFAIL or bad state\n");
      qinfo("MotionE2M: unexpected state %s", name.c_str());
      qinfo("MotionE2M: recovering from Fail/NONFAIL or bad state");
      RecoverMotion(false);
      recovered = true;
      leaveHold = state() == STATE_STOPPED;
    }
    if (leaveHold) {
      Say("MotionE2M: go into OFF mode\n");
      qinfo("MotionE2M: go into OFF mode");
      host.controlCommand = CMD_OFF;
      Send();
      bool restart = false;
      StepUntil(PHASE_MS, [&] {
        if (state() == STATE_OFF) return true;
        if (!recovered && (state() == STATE_FAIL || state() == 8)) return restart = true;
        return false;
      });
      if (restart) continue;  // once more from the start, now recovering
      if (state() != STATE_OFF) {
        Warn("MotionE2M: can't get out of Stopped state (into Off)");
        return false;
      }
    }
    break;
  }
  if (disengage) {
    Phase off;
    off.announce = "MotionE2M: switch to OFF\n";
    off.command = CMD_OFF;
    off.waitFor[0] = STATE_OFF;
    // STOPPED also counts as success once the wait is over, since the next phase heads there
    // anyway; the wait itself ends early only on OFF.
    off.reached[0] = STATE_STOPPED;
    off.reached[1] = STATE_OFF;
    off.okText = "MotionE2M: disengaged OK.\n";
    off.failWarning = "MotionE2M/M: can't get into DISENGAGED state (from %s [%d])";
    if (RunPhase(off) != PHASE_REACHED) return false;
    Phase stop;
    stop.announce = "MotionE2M: switch to STOPPED\n";
    stop.command = CMD_STOP;
    stop.waitFor[0] = STATE_STOPPED;
    stop.okText = "MotionE2M: Stopped OK.\n";
    stop.failWarning = "MotionE2M/M: can't get into STOPPED (from %s [%d])";
    stop.failChannel = "MotionE2M/M: can't get into STOPPED state (from %s [%d])\n";
    return RunPhase(stop) == PHASE_REACHED;
  }
  Phase engage;
  engage.announce = "MotionE2M: switch to ENGAGE\n";
  engage.command = CMD_RUN;
  engage.waitFor[0] = STATE_ENGAGED;
  // FAIL ends the wait at once, but it is missing from reached, so ReportPhase() warns and the
  // phase counts as missed.
  engage.waitFor[1] = STATE_FAIL;
  engage.reached[0] = STATE_ENGAGED;
  engage.okText = "MotionE2M: engaged, all OK.\n";
  engage.failWarning = "MotionE2M/M: can't get into ENGAGED state (from %s [%d])";
  engage.emergencyText = "MotionE2M/M; emergency button pressed.";
  return RunPhase(engage) == PHASE_REACHED;
}

// Returns true when the wheel is switched off or force is set, so Engage() then depends on motion
// alone. Otherwise it resets the wheel, waits for a status other than the failure value 4, and
// asks for the control mode that the mode member selects.
bool QMotionPlatformE2M::WheelEngage() {
  if (!(flags & ENABLE_WHEEL) || !IsEnabled() || (flags & FORCE)) return true;
  host.channelCmd = 2;
  host.forceInput = host.forceOff = host.forceGrad = host.vel = 0;
  Send();
  Say("MotionE2M/W: Resetting, please await calibration\n");
  // Forgets the old status, so a 2 from before the reset cannot pass for a finished engage in the
  // second wait.
  status.wheelStatus = -1;
  const int start = clock->NowMs();
  const int before = receives;
  while (clock->NowMs() - start < kWheelResetMs) {
    if (callback) callback(&callbackFlag, this);
    Input();
    if (receives != before && status.wheelStatus != 4) {
      // Holds RESET for at least keepResetTime: with 2000, a good status at 300 ms does not end
      // the loop until 2000 ms. Values above kWheelResetMs have no further effect.
      if (clock->NowMs() - start >= keepResetTime) break;
      Say("MotionE2M/W: holding on to RESET...");
    }
    clock->Sleep(PASS_MS);
    Send();
  }
  if (status.wheelStatus == 4) Warn("MotionE2M/W: timeout resetting out of FAIL mode");
  if (mode == 2) {
    Say((flags & WHEEL_SAFE_MODE) ? "MotionE2M/W: Switching to safe mode\n"
                                  : "MotionE2M/W: Switching to menu mode (not really safe)\n");
    host.channelCmd = 1;
    host.clMode = 5;
  } else {
    Say("MotionE2M/W: Engaging\n");
    host.channelCmd = 1;
    host.clMode = 1;
  }
  Send();
  // Makes ReportState() announce the next wheel state even if it has not changed.
  lastWheel = -1;
  StepUntil(PHASE_MS, [this] { return status.wheelStatus == 2 || status.wheelStatus == 4; });
  if (status.wheelStatus == 2) {
    Say("MotionE2M/W: wheel engaged ok.\n");
    return true;
  }
  Warn("MotionE2M/W: timeout going to normal (engage) mode");
  return false;
}

// Setting mode to 3 makes WheelEngage() engage normally instead of entering safe mode. Both parts
// run before the results are joined, so a motion failure does not skip the wheel.
bool QMotionPlatformE2M::Engage() {
  mode = 3;
  const bool motion = GotoEngage(false);
  const bool wheel = WheelEngage();
  return motion && wheel;
}

// Recovers the motion without settling, then lets mode 2 steer WheelEngage() to control mode 5. A
// failed recovery returns before the wheel is touched.
bool QMotionPlatformE2M::GotoSafeMode() {
  Say((flags & WHEEL_SAFE_MODE) ? "MotionE2M/W: goto safe mode.\n" : "MotionE2M/W: goto initial mode.\n");
  host.vel = 0;
  mode = 2;
  if (!RecoverMotion(true) || status.motionState == STATE_FAIL) return false;
  // The callback gets this flag's address, so it can tell the wheel step of safe mode from other
  // passes.
  callbackFlag = 1;
  WheelEngage();
  callbackFlag = 0;
  return true;
}

bool QMotionPlatformE2M::MotionStop() {
  if (!(flags & ENABLE_MOTION) || !IsEnabled()) return true;
  if (flags & FORCE) {
    status.motionState = STATE_STOPPED;
    return true;
  }
  if (status.motionState == STATE_STOPPED) return true;
  Say("MotionE2M: switch to STOP\n");
  host.controlCommand = CMD_STOP;
  if (flags & WHEEL_SAFE_MODE) host.channelCmd = 1;
  Send();
  // Starts the silence count at this command; otherwise a quiet spell before it could be taken at
  // once for a lost platform.
  lastReceiveMs = clock->NowMs();
  StepUntil(PHASE_MS, [this] {
    if (status.motionState == STATE_STOPPED) return true;
    if (clock->NowMs() - lastReceiveMs > kSilenceMs) {
      Say("MotionE2M: no response, assuming Fail mode\n");
      // Silence is turned into a failure state so that the check below ends the wait.
      status.motionState = STATE_FAIL;
    }
    if (status.motionState == STATE_FAIL) {
      Say("MotionE2M: in FAIL; no point in disengaging\n");
      return true;
    }
    return false;
  });
  if (status.motionState != STATE_STOPPED) {
    const std::string name = StateText();
    Warn("MotionE2M: can't get into STOPPED state (state=%s [%d])", name.c_str(), status.motionState);
    return false;
  }
  return true;
}

// State 4 ends the wait early but is not 0, so it still warns and returns false.
bool QMotionPlatformE2M::WheelDisengage() {
  if (!(flags & ENABLE_WHEEL) || !IsEnabled() || (flags & FORCE)) return true;
  Say("MotionE2M/W: disengaging.\n");
  host.forceInput = host.forceOff = host.forceGrad = host.vel = 0;
  host.channelCmd = 0;
  Send();
  StepUntil(kWheelOffMs, [this] {
    if (status.wheelStatus == 4) {
      Say("MotionE2M/W: wheel was in FAIL mode\n");
      return true;
    }
    return status.wheelStatus == 0;
  });
  if (status.wheelStatus != 0) {
    Warn("MotionE2M/W: timeout going to OFF mode");
    return false;
  }
  Say("MotionE2M/W: device disengaged.\n");
  return true;
}

// The wheel is released even when the motion fails to stop, because both calls run before the
// results are joined. Forces and vel are cleared before either starts, so stopping does not begin
// with old values in the packet.
bool QMotionPlatformE2M::Disengage() {
  host.forceInput = host.forceOff = host.forceGrad = host.vel = 0;
  const bool motion = MotionStop();
  const bool wheel = WheelDisengage();
  return motion && wheel;
}

// Asks for STOP once and does not wait, unlike MotionStop(); the outcome shows up later in status.
void QMotionPlatformE2M::SendDisengage() {
  if (flags & ALLOWED_TO_MOVE) {
    host.controlCommand = CMD_STOP;
    Send();
  } else {
    qinfo("QMotionPlatformE2M:SendDisengage() Not allowed to move, skipping DisEngage.");
    Say("QMotionPlatformE2M:SendDisengage() Not allowed to move, skipping DisEngage.");
  }
}

// The configured clMode chooses the steering source, not host.clMode, which WheelEngage() changes.
// lockFactor defaults to 0, so steering reads 0 until it is set.
float QMotionPlatformE2M::GetAxis(int type) const {
  switch (type) {
    case 0:
      return lockFactor * (clMode == 1 ? status.wheelPosition : status.wheelValue2);
    case 1:
      return status.throttle;
    case 2:
      return status.brake;
    default:
      return 0;  // clutch: no protocol carries it
  }
}

int QMotionPlatformE2M::GetSafety() const {
  return QE2MWire::SafetyBits(status, protocolIn);
}

// Records the packet as it stands now, whether or not it was sent.
bool QMotionPlatformE2M::Dump() const {
  return QMotionDump::Write(QMotionDump::Record(host));
}
