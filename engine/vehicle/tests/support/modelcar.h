// A car as its models see it, for the model and body tests: a scene and a
// group node, a folder, wheels and suspensions at fixed places; and small
// .dof files to load.
#pragma once

#include <engine/vehicle/vmodelcar.h>

#include <string>

namespace standin {

struct ModelCar : VModelCar {
  WorldScene* GetScene() const override { return scene; }
  WorldNode* GetCarNode() const override { return node; }
  const char* GetModelFolder() const override { return folder.c_str(); }
  const DVector3* GetWheelPositionPtr(int i) const override { return i >= 0 && i < 8 ? &wheels[i] : nullptr; }
  const DVector3* GetSuspensionPositionPtr(int i) const override {
    return i >= 0 && i < 8 ? &suspensions[i] : nullptr;
  }
  float GetSecondWheelRotation() const override { return rotation; }
  bool MoveCG() const override { return moveCG; }
  DVector3 GetCGOffset() const override { return cg; }

  // In the scene, with its files in folder: wheel i at (i, 0.3, 1) and
  // suspension i at (i, 0.6, 1).
  void Place(WorldScene* scene_, const std::string& folder_) {
    scene = scene_;
    folder = folder_;
    for (int i = 0; i < 8; i++) {
      wheels[i] = DVector3(float(i), 0.3f, 1);
      suspensions[i] = DVector3(float(i), 0.6f, 1);
    }
  }

  WorldScene* scene = nullptr;
  WorldNode* node = nullptr;
  std::string folder;
  DVector3 wheels[8], suspensions[8];
  float rotation = 0;
  bool moveCG = false;
  DVector3 cg;
};

// A model of `pieces` pieces, a triangle around (i, 0, 0) each, all of the
// material "mat"; with volume, one closed tetrahedron piece instead
// (corners (0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)). False when the file
// cannot be written.
bool WriteModel(const std::string& path, int pieces, bool volume = false);

}  // namespace standin
