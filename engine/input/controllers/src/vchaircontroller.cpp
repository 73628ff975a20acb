/*
 * Sends the local car's state to a motion chair or telemetry listener as UDP datagrams, in the
 * layout chosen by output_type. LoadSettings has to succeed first, as it opens the socket and
 * resolves the destination; without a socket Output does nothing. Each Output fetches the car from
 * the host, lets BuildDatagram turn it into bytes and writes them as one datagram. With the debug
 * flag, layouts 2 and 3 are also printed to the console. Layout 5 alone keeps state between calls:
 * the position of its last marker.
 */
#include <engine/input/vchaircarstate.h>
#include <engine/input/vchaircontroller.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vcontrollerhost.h>
#include <engine/input/vdashlinkpacket.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

// The host of an empty setting: the listener on this machine.
const char* const kDefaultHost = "127.0.0.1";
// Layout 5 sends a marker after this much movement, m.
constexpr float kMarkerDistance = 1.0f;
constexpr float kTwoPi = 6.28318530718f;

// Position in 1/65536 m, held within 32 bits (beyond +-32,768 m the product
// does not fit; NaN gives 0).
int32_t Fixed16(float v) {
  // Limits are tested before the cast, since converting an out-of-range double to an integer is
  // undefined. For example, 1.5 m gives 98304.
  const double d = double(v) * 65536.0;
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

float FloatAt(const std::vector<uint8_t>& d, size_t offset) {
  // A datagram too short for the field reads as 0 instead of running past its end.
  return offset + 4 <= d.size() ? QByteReader(d.data() + offset, 4).F32LE() : 0.0f;
}

float Rpm(float radPerSecond) {
  // 104.72 rad/s is 16.67 turns per second, so about 1000 rpm.
  return radPerSecond / kTwoPi * 60.0f;
}

}  // namespace

VChairController::VChairController() : destination(std::make_unique<QNAddress>()) {}

VChairController::~VChairController() = default;

bool VChairController::LoadSettings(const QInfo* info, const char* prefix) {
  if (!VController::LoadSettings(info, prefix) || !IsEnabled()) return false;
  outputType = info->GetInt(ControlsKey(prefix, "output_type"), 0);
  // An unknown layout falls back to 0 and loading goes on, while a bad port, socket or host
  // disables the controller. The port has no usable default: a missing setting reads as 0 and is
  // refused.
  if (outputType < 0 || outputType >= LAYOUTS) {
    qwarn("VChairCtrl: output_type (%d) out of range 0..%d", outputType, LAYOUTS - 1);
    outputType = 0;
  }
  info->GetHost(ControlsKey(prefix, "host").cstr(), hostName, "");
  port = info->GetInt(ControlsKey(prefix, "port"), 0);
  // The default goes only into the local pointer; hostName stays empty, so SaveSettings writes the
  // setting back as it was.
  const char* to = hostName.cstr() && *hostName.cstr() ? hostName.cstr() : kDefaultHost;
  qinfo("Telemetry/chair control connection to %s:%d", to, port);
  if (port < 1 || port > 65535) {
    qwarn("VChairCtrl: port (%d) out of range 1..65535", port);
    Disable();
    return false;
  }
  socket = std::make_unique<QNSocket>();
  if (!socket->Open(port, QNSocket::UDP, QNSocket::FLAG_NOBIND)) {
    qwarn("VChair:Enable(); can't open socket at port %d", port);
    socket.reset();
    Disable();
    return false;
  }
  if (!destination->GetByName(to)) {
    qwarn("VChairCtrl: can't find host '%s'", to);
    // Dropping the socket matters as much as disabling, because Output tests the socket and not
    // the enabled state.
    socket.reset();
    Disable();
    return false;
  }
  destination->SetPort(port);
  return true;
}

bool VChairController::SaveSettings(QInfo* info, const char* prefix) const {
  bool ok = VController::SaveSettings(info, prefix);
  // The call stands before ok, so each setting is still written after an earlier one failed.
  ok = info->SetInt(ControlsKey(prefix, "output_type"), outputType) && ok;
  ok = info->SetString(ControlsKey(prefix, "host"), hostName.cstr() ? hostName.cstr() : "") && ok;
  return info->SetInt(ControlsKey(prefix, "port"), port) && ok;
}

std::vector<uint8_t> VChairController::BuildDatagram(int type, const VChairCarState& car, float throttle,
                                                     float brakes, bool indicatorLeft, bool indicatorRight,
                                                     bool highBeam) {
  // An empty result means there is nothing to send. Only layout 2 uses the throttle and brakes
  // arguments; layout 4 takes those from the car and is the only one to use the light arguments.
  std::vector<uint8_t> d;
  QByteWriter w(&d);
  const float* acc = car.acceleration;
  switch (type) {
    case 1:
      w.S32LE(car.timeMs);
      w.S16LE(3);
      w.S16LE(0);
      w.F32LE(car.aligningTorque);
      break;
    case 2: {
      // DebugPrint reads this layout back by byte offset, so a change of order or size here must
      // be repeated there. Time, position and speed take 4 + 12 + 4 bytes, which puts the wheel
      // speeds at 20.
      w.S32LE(car.timeMs);
      for (float v : car.position) w.F32LE(v);
      w.F32LE(car.speed);
      const int wheels =
          car.wheelCount < VChairCarState::MAX_WHEELS ? car.wheelCount : VChairCarState::MAX_WHEELS;
      // Missing wheels are sent as 0, so the fields after them keep their offsets on a car with
      // fewer wheels.
      for (int i = 0; i < VChairCarState::MAX_WHEELS; i++)
        w.F32LE(i < wheels ? car.wheelRotationalVelocity[i] : 0);
      w.F32LE(Rpm(car.engineRotationalVelocity));
      w.S32LE(car.gear);
      w.F32LE(car.steeringAngle);
      w.F32LE(acc[2]);
      w.F32LE(acc[0]);
      w.F32LE(acc[1]);
      w.F32LE(car.engineTorque);
      w.F32LE(car.lapDistance);
      for (int i = 0; i < VChairCarState::MAX_WHEELS; i++) w.F32LE(i < wheels ? car.springTravel[i] : 0);
      w.F32LE(throttle);
      w.F32LE(brakes);
      break;
    }
    case 3:
      w.S32LE(car.timeMs);
      for (int i = 0; i < 4; i++) w.F32LE(0);  // position 0, heading 0
      w.F32LE(car.pitch);
      w.F32LE(car.roll);
      // The middle component goes last in this layout, for acceleration, velocity and position
      // alike; layout 2 sends acceleration in the order 2, 0, 1.
      w.F32LE(acc[0]);
      w.F32LE(acc[2]);
      w.F32LE(acc[1]);
      w.F32LE(car.velocity[0]);
      w.F32LE(car.velocity[2]);
      w.F32LE(car.velocity[1]);
      w.S32LE(Fixed16(car.position[0]));
      w.S32LE(Fixed16(car.position[2]));
      w.S32LE(Fixed16(car.position[1]));
      w.S32LE(0);  // game number
      break;
    case 4: {
      VDashLinkPacket p;
      p.gear = car.gear;
      p.rpm = Rpm(car.engineRotationalVelocity);
      p.speed = car.speed;
      p.fromCar = 1;
      // Zero gravity would divide by zero, so 9.81 stands in; a lateral acceleration of 4.905 then
      // gives 0.5.
      const float g = car.gravity != 0 ? car.gravity : 9.81f;
      p.lateralG = acc[0] / g;
      p.longitudinalG = acc[2] / g;
      p.racePosition = car.racePosition;
      p.splitTime = car.splitTime;
      // 0 is kept for no pace note, so image 0 is sent as 1 and a negative image as 0.
      p.paceNote = car.paceNoteImage >= 0 ? car.paceNoteImage + 1 : 0;
      p.trackLength = car.trackLength;
      p.laps = car.laps;
      p.lapTime = car.lapTime;
      p.bestLap = car.bestLap;
      p.lights =
          (indicatorLeft ? VDashLinkPacket::LEFT : 0u) | (indicatorRight ? VDashLinkPacket::RIGHT : 0u) |
          (car.headlights ? VDashLinkPacket::HEADLIGHTS : 0u) | (highBeam ? VDashLinkPacket::HIGH_BEAM : 0u) |
          (car.speedLimiter ? VDashLinkPacket::LIMITER : 0u);
      p.throttle = car.throttle;
      p.brakes = car.brakes;
      p.clutch = car.clutch;
      p.handbrake = car.handbrake;
      p.trackPreview = car.trackPreview;
      VDashLinkPacket::SetName(p.carFolder, car.carFolder.c_str());
      VDashLinkPacket::SetName(p.trackFolder, car.trackFolder.c_str());
      // Encode writes straight into the buffer, so it needs its full size first; the byte writer
      // is not used here.
      d.resize(VDashLinkPacket::BYTES);
      p.Encode(d.data());
      break;
    }
    case 5: {
      const float* pos = car.position;
      // The first call has nothing to measure from: it only stores the position and sends nothing.
      if (!rememberedSet) {
        for (int i = 0; i < 3; i++) remembered[i] = pos[i];
        rememberedSet = true;
        break;
      }
      const float dx = pos[0] - remembered[0], dy = pos[1] - remembered[1], dz = pos[2] - remembered[2];
      // The negated test also stops on a NaN distance, which keeps the stored position intact.
      // From 0, a move to 1.0 m sends nothing; 1.2 m sends one marker and becomes the new
      // reference. A longer jump still sends just one.
      if (!(std::sqrt(dx * dx + dy * dy + dz * dz) > kMarkerDistance)) break;
      for (int i = 0; i < 3; i++) remembered[i] = pos[i];
      w.U32LE(MOVED_MARKER);
      break;
    }
    default:
      // Layout 0: after the time come two groups, number 1 with the acceleration and number 2 with
      // the rotation.
      w.S32LE(car.timeMs);
      w.S16LE(1);
      w.S16LE(0);
      w.F32LE(acc[0]);
      w.F32LE(acc[1]);
      w.F32LE(acc[2]);
      w.S16LE(2);
      w.S16LE(0);
      for (float v : car.rotation) w.F32LE(v);
      break;
  }
  return d;
}

void VChairController::Output() {
  if (!host || !socket) return;
  VChairCarState car;
  if (!host->GetChairCarState(car)) return;
  // Without an engine every control reads as 0, so the car's own values are still sent.
  auto value = [this](int type) { return engine ? engine->GetControlValue(type) : 0.0f; };
  const std::vector<uint8_t> d =
      BuildDatagram(outputType, car, value(2), value(3), value(34) != 0, value(35) != 0, value(37) != 0);
  if (flags & DEBUG) DebugPrint(outputType, car, d);
  if (!d.empty()) socket->Write(d.data(), static_cast<int>(d.size()), destination.get());
}

void VChairController::DebugPrint(int type, const VChairCarState& car, const std::vector<uint8_t>& d) const {
  if (type != 2 && type != 3) return;
  auto line = [this](const char* fmt, ...) {
    // Longer text is cut to fit the buffer. The host pointer is not tested here because Output has
    // already done so.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    host->ConsolePrint(buf);
  };
  const float* acc = car.acceleration;
  if (type == 2) {
    line("%s: (t=%d)\n", "VChairCtrl:Output(AVL)", car.timeMs);
    line("pos=%.1f %.1f %.1f\n", car.position[0], car.position[1], car.position[2]);
    float wv[4];
    for (int i = 0; i < 4; i++) wv[i] = FloatAt(d, 20 + 4 * i);
    line("vel=%.1f, wVel=%.1f, %.1f, %.1f, %.1f", car.speed, wv[0], wv[1], wv[2], wv[3]);
    line("gear=%d, steerAngle=%.1f\n", car.gear, car.steeringAngle);
    line("acc=lon %.2f lat %.2f vert %.2f\n", acc[2], acc[0], acc[1]);
    line("engine RPM=%.1f, torque=%.2fNm\n", Rpm(car.engineRotationalVelocity), car.engineTorque);
    line("longDistance=%.2f\n", car.lapDistance);
    float st[4];
    // 68 is the wheel speeds' start at 20, plus their 16 bytes, plus eight 4-byte fields from
    // engine speed to lap distance.
    for (int i = 0; i < 4; i++) st[i] = FloatAt(d, 68 + 4 * i);
    line("springTravel=%.3f, %.3f, %.3f, %.3f", st[0], st[1], st[2], st[3]);
    // Throttle and brakes are not passed to this method, so they are read from the datagram, right
    // after the four spring values: 68 + 16 = 84.
    line("throttle %.2f, brake %.2f\n", FloatAt(d, 84), FloatAt(d, 88));
  } else {
    line("%s: (t=%d)\n", "VChairCtrl:Output(FD)", car.timeMs);
    line("pos=%d %d %d\n", Fixed16(car.position[0]), Fixed16(car.position[2]), Fixed16(car.position[1]));
    line("head=%.3f, pitch=%.3f, roll=%.3f\n", 0.0, car.pitch, car.roll);
    line("acc=%.2f %.2f %.2f\n", acc[0], acc[2], acc[1]);
    line("vel=%.2f %.2f %.2f\n", car.velocity[0], car.velocity[2], car.velocity[1]);
    line("gameNum=%d\n", 0);
  }
}
