/*
 * Turns the local car's state into the host record of an FCS motion platform, one packet's worth
 * per pass. MotionOutput asks the host for the car, writes cues and steering torque into the
 * platform's record, has it converted, then scales the motion for pause, safety and build-up
 * before sending. LoadSettings comes first: it attaches the host and enables the platform, and
 * Output does nothing while the controller is disabled.
 */
#include <engine/input/qmotionplatformfcs.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vcontrollerhost.h>
#include <engine/input/vforcefeedback.h>
#include <engine/input/vmotioncarstate.h>
#include <engine/input/vmotionfcscontroller.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <string>

namespace {

constexpr float kTwoPi = 6.28318530718f;
// Control type 6, the clutch.
constexpr int kClutchControl = 6;

float Length(const float v[3]) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

}  // namespace

VMotionFCSController::VMotionFCSController() : VMotionFCSController(new QMotionPlatformFCS()) {}

VMotionFCSController::VMotionFCSController(QMotionPlatformFCS* p) : VMotionController(p), platform(p) {
  platform->SetCallback(WaitImage<QMotionPlatformFCS>);
}

VMotionFCSController::~VMotionFCSController() = default;

bool VMotionFCSController::LoadSettings(const QInfo* info, const char* prefix) {
  AttachToHost();
  if (!VController::LoadSettings(info, prefix)) return false;
  if (!IsEnabled()) return false;
  const std::string p(prefix);
  // The empirical angular acceleration is the default: an entry without this setting turns the
  // flag on.
  if (info->GetInt((p + ".use_empirical_rot_acc").c_str(), 1) != 0)
    flags |= USE_EMPIRICAL_ROT_ACC;
  else
    flags &= ~USE_EMPIRICAL_ROT_ACC;
  buildupTime = info->GetInt((p + ".buildup_time").c_str(), 0);
  return platform->Enable(info, prefix);
}

void VMotionFCSController::Output() {
  if (!IsEnabled()) return;
  MotionOutput();
  platform->Output();
}

void VMotionFCSController::MotionOutput() {
  PktHostToMotionFCS& h = platform->GetHost();
  VMotionCarState car;
  const bool hasCar = host && host->GetMotionCarState(car);
  // 2. Motion cues; platform axes: x forward, y and z the negated car x, y.
  if (!hasCar) {
    // Without a car the cue fields are not written in this pass, so the motion is scaled out
    // instead.
    platform->ScaleMotion(0);
  } else {
    if (car.external) {
      const float* a = car.externalAcceleration;
      const float* w = car.externalAngularAcceleration;
      h.a[0] = a[2], h.a[1] = -a[0], h.a[2] = -a[1];
      h.angleA[0] = w[2], h.angleA[1] = -w[0], h.angleA[2] = -w[1];
      h.vel = Length(car.externalVelocity);
    } else {
      const float k = car.accFactor;
      const float* c = car.acceleration;
      const float* f = car.bodyForce;
      // A mass of zero or less is replaced by 1 to keep the divisions below defined.
      const float m = car.mass > 0 ? car.mass : 1;
      // Each axis is the scaled acceleration less the body force per mass, with the sign of the
      // platform axis. With k = 1, c[0] = 3, f[0] = 1000 and m = 1000, h.a[1] is -3 + 1 = -2.
      h.a[0] = k * c[2] - f[2] / m;
      h.a[1] = -k * c[0] + f[0] / m;
      h.a[2] = -k * c[1] + f[1] / m;
      h.vel = car.speed;
      const float* w =
          (flags & USE_EMPIRICAL_ROT_ACC) ? car.bodyAngularAcceleration : car.carAngularAcceleration;
      h.angleA[0] = w[2], h.angleA[1] = -w[0], h.angleA[2] = -w[1];
    }
    if (car.plugin) {
      // PX VX AX, PY VY AY, ... from the three groups; y, z, ya, za negated.
      static const float kSign[6] = {1, -1, -1, 1, -1, -1};
      // Regroups the values from one group per quantity to one triple per axis: group 2 of axis 1
      // lands at index 1 * 3 + 2 = 5, negated.
      for (int axis = 0; axis < 6; axis++)
        for (int g = 0; g < 3; g++) h.pva[axis * 3 + g] = car.pva[g][axis] * kSign[axis];
    }
    h.roll = car.roll;
    h.pitch = car.pitch;
    if (car.hasLevel && platform->GetProtocolOut() != 2) {
      h.systemModelSw = car.systemModelSwitch;
      h.groundFlightSwitch = float(car.systemModelSwitch);
    }
  }
  // 3. The wheel.
  previousTorque = torque;
  // The feedback is updated before its total is read below, so the torque belongs to this period.
  if (host) host->UpdateForceFeedback();
  float jam = 0;
  // An external source's torque wins over a plugin's, and the force feedback total is used when
  // neither applies, also when there is no car.
  if (hasCar && car.external) {
    torque = car.externalTorque;
  } else if (hasCar && car.plugin) {
    torque = car.pluginTorque;
    jam = car.pluginJam;
  } else {
    VForceFeedback* ff = engine ? engine->GetForceFeedback() : nullptr;
    torque = ff ? ff->GetTotal() : 0;
  }
  h.forceInput = torque;
  h.forceOff = h.forceGrad = 0;
  h.jamPos = jam;
  if (hasCar) {
    h.maxGear = car.gearCount - 1;
    // From radians per second to revolutions per minute: 314.16 / 6.2832 * 60 is about 3000.
    h.rpm = car.engineRotationalVelocity / kTwoPi * 60;
    h.clutch = engine ? engine->GetControlValue(kClutchControl) : 0;
    h.fwdDamping = platform->EvaluateDamping(car.speed);
  }
  // 4. Unsafe: no motion and the platform told to end its training.
  const bool unsafe = (engine && engine->GetSafety() != 0) || (hasCar && (car.stateFlags & 3) != 0);
  if (unsafe) {
    platform->ScaleMotion(0);
    h.controlCommand = QMotionPlatformFCS::CMD_END;
  }
  // 5. Convert.
  platform->Output();
  // 6. Paused, or the race not running.
  if (host && !host->IsSimulationRunning()) platform->ScaleMotion(0);
  // 7.
  if (unsafe) {
    platform->ScaleMotion(0);
    if (platform->UsesWheelSafeMode()) h.channelCmd = 9;
  }
  // 8. Build-up after the start.
  const int now = host ? host->GetSimTime() : 0;
  // The scale grows linearly with simulation time: with a build-up of 4000 and now at 1000 it is
  // 0.25. The test for a positive build-up also rules out dividing by zero, and without a host the
  // time stays 0.
  if (buildupTime > 0 && now < buildupTime) platform->ScaleMotion(float(now) / float(buildupTime));
  // 9.
  platform->SendPacket();
}
