// VMotionFCSController: the controller of type "motionfcs" that drives an
// FCS motion platform (QMotionPlatformFCS) from the local car. Once per
// output period it turns the car's accelerations, rates, attitude, engine
// speed, gear count and steering torque into the platform's host record,
// zeroes the motion while the controllers are unsafe, the car is in a bad
// state or the simulation does not run, builds the motion up over
// buildup_time after the start, and sends the packet. Its input reads the
// platform's status: the wheel angle, pedals and buttons as axes and
// buttons, the interlocks as safety bits.
//
// The controls file cannot name it: a host that drives an FCS platform
// makes one, loads it (LoadSettings with its entry's path) and hands it to
// the controller engine (VControllerEngine::AddController).
//
// While the platform's sequences wait, the screen is asked (through the
// host, which paints from its own main thread) to show the safety image
// while the wheel goes to its safe mode and the loading image otherwise.
//
// Simulation thread; Connect, Engage and the other sequences also from the
// engage thread.
#pragma once

#include <engine/input/vmotioncontroller.h>

class QMotionPlatformFCS;

class VMotionFCSController : public VMotionController {
 public:
  enum : uint32_t { USE_EMPIRICAL_ROT_ACC = 1u << 0 };

  VMotionFCSController();
  ~VMotionFCSController() override;

  const char* TypeName() const override { return "motionfcs"; }
  void Output() override;
  bool LoadSettings(const QInfo* info, const char* prefix) override;

  QMotionPlatformFCS* GetPlatform() const { return platform; }
  int GetBuildupTime() const { return buildupTime; }
  float GetSteeringTorque() const { return torque; }

 private:
  // The car's cues into the platform's host record (steps 1 to 9 of an
  // output).
  void MotionOutput();

  explicit VMotionFCSController(QMotionPlatformFCS* p);

  QMotionPlatformFCS* platform;  // owned by the base
  int32_t buildupTime = 0;
  float torque = 0, previousTorque = 0;
};
