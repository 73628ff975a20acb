// VCarLocalLink: a VCar as the controllers reach it: the control record of
// each step goes to the car, the safety take-over hands it to its computer
// driver, and the chair and seat outputs read its state (VChairCarState).
// The program that owns the car makes one for its local car and links it
// (SetLocalCarLink); the car must outlive the link's use.
//
// Simulation thread (the chair state under the physics lock).
#pragma once

#include <engine/input/vlocalcarlink.h>

class VCar;
class VTrack;

class VCarLocalLink : public VLocalCarLink {
 public:
  explicit VCarLocalLink(VCar* car_ = nullptr) : car(car_) {}
  void SetCar(VCar* c) { car = c; }
  VCar* GetCar() const { return car; }

  bool IsComputerDriven() const override;
  bool IsNetworkCar() const override;
  // The car goes to its computer driver; the scene's information text
  // shows the language text "racing.safety_error" (when there is a
  // manager).
  void TakeOver() override;
  void SetControls(const VCarControls& controls) override;
  bool GetChairCarState(VChairCarState& out) const override;
  bool GetMotionCarState(VMotionCarState& out) const override;
  bool GetSteeringFeedbackCar(VSteeringFeedbackCar& out) override;
  void SetControlSource(VControlSource* source) override;

  // The chair values of a loaded car; false (out untouched) for none or a
  // car not loaded. The race's position and times stay 0 here.
  static bool FillChairCarState(const VCar& car, VChairCarState& out);
  // The motion values of a loaded car (the level's switch from the
  // manager's level table when there is one); false for a car not loaded.
  static bool FillMotionCarState(const VCar& car, VMotionCarState& out);
  // The steering feedback's record of a loaded car (the track's first
  // surface as the default one); false for a car not loaded.
  static bool FillSteeringFeedbackCar(VCar& car, const VTrack* track, VSteeringFeedbackCar& out);

 private:
  VCar* car;
};
