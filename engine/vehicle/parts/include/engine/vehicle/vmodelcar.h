// VModelCar: what a car model asks of its car: the scene and the car's
// scene node to hang under, the car's folder, the wheel and suspension
// positions that models may be stretched between, and the centre of
// gravity offset. The car implements it; tests stand in a small car.
//
// Main thread (loading) and the thread that steps the car (placement).
#pragma once

#include <marl/dvector3.h>

class QArchive;
class WorldNode;
class WorldScene;

class VModelCar {
 public:
  virtual ~VModelCar() = default;

  virtual WorldScene* GetScene() const = 0;
  // The car's group node, or null for the scene's root.
  virtual WorldNode* GetCarNode() const = 0;
  // The car's folder ("data/cars/<name>"): model files are relative to it.
  virtual const char* GetModelFolder() const = 0;
  // Positions (car coordinates) of wheel i and suspension i (0..7), kept
  // by the car and followed by the models while it moves; null out of
  // range.
  virtual const DVector3* GetWheelPositionPtr(int i) const = 0;
  virtual const DVector3* GetSuspensionPositionPtr(int i) const = 0;
  // The rotation angle (radians) the car's second wheel keeps (the offsets
  // of rotating end points turn with it).
  virtual float GetSecondWheelRotation() const = 0;
  // dbg_car.move_cg and the offset positions are taken relative to.
  virtual bool MoveCG() const = 0;
  virtual DVector3 GetCGOffset() const = 0;
  // The car's archive ("data.ar" in its folder) while the car loads: model
  // files missing from the folder are read from it. None by default.
  virtual QArchive* GetArchive() const { return nullptr; }
};
