// VLocalCarLink: the local car as the controllers' step reaches it. The
// program that owns the car (and the race screen) implements it and hands it
// to the manager's controller host with SetLocalCarLink; without one the
// step fills no car.
//
// Simulation thread.
#pragma once

class VControlSource;
struct VCarControls;
struct VChairCarState;
struct VMotionCarState;
struct VSteeringFeedbackCar;

class VLocalCarLink {
 public:
  virtual ~VLocalCarLink() = default;
  // Driven by its computer driver (also after a take-over).
  virtual bool IsComputerDriven() const = 0;
  // A car of another machine: the controllers never drive it.
  virtual bool IsNetworkCar() const = 0;
  // The controllers reported unsafe: the car goes to its computer driver and
  // the race screen shows the language text "racing.safety_error".
  virtual void TakeOver() = 0;
  // The step's control record, for a car driven by the driver at the
  // controls.
  virtual void SetControls(const VCarControls& controls) = 0;
  // The car and its race as the chair and seat outputs send them; false
  // when the link has no car state to give.
  virtual bool GetChairCarState(VChairCarState& out) const {
    (void)out;
    return false;
  }
  // The car as the motion platforms follow it; false when the link has no
  // car state to give.
  virtual bool GetMotionCarState(VMotionCarState& out) const {
    (void)out;
    return false;
  }
  // The car as the steering feedback reads it (its filter moves with it);
  // false when the link has no car to give.
  virtual bool GetSteeringFeedbackCar(VSteeringFeedbackCar& out) {
    (void)out;
    return false;
  }
  // The controller engine whose channels the car's own parts read (the
  // gearbox's shift buttons, the lights, the generic buttons); null takes
  // it away. Main thread, while the step does not run.
  virtual void SetControlSource(VControlSource* source) { (void)source; }
};
