// VCarCommands: the console's car words on one car (VCarCommandTarget):
// driving aids, computer driver switch, set-up of the parts by index,
// centre of gravity, grip, scale, engine, lights, visibility, reload,
// penalty and race flags. Each car holds one, handed out through
// VSceneCar::GetCommandTarget.
//
// Main thread, while no step runs (the interpreter holds the physics
// worker outside its steps).
#pragma once

#include <engine/session/vcarcommandtarget.h>

class VCar;

class VCarCommands : public VCarCommandTarget {
 public:
  explicit VCarCommands(VCar* car_) : car(car_) {}

  int GetPartCount(Part part) const override;
  bool SetPartValue(Setting setting, int index, float value) override;
  int GetDifferentialType(int index) const override;
  const char* GetDifferentialTypeName(int index) const override;
  void SetAid(Aid aid, bool on) override;
  bool GetAid(Aid aid) const override;
  void EnableAI() override;
  void DisableAI() override;
  DVector3 GetCenterOfGravity() const override;
  void SetCenterOfGravity(const DVector3& cg) override;
  void SetGrip(float factor) override;
  void Scale(float factor) override;
  bool SetSpare(int index, float value) override;
  void SetLights(bool on) override;
  void StartEngine() override;
  void StopEngine() override;
  void Hide() override;
  void Show() override;
  bool Reload(const char* folder) override;
  int AddPenalty(int n) override;
  void SetRaceFlag(uint32_t mask, bool on) override;

 private:
  VCar* car;
};
