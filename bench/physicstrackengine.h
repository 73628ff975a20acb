// What a track asks of an engine that has a physics world and nothing else
// (no settings, time of day, shaders or scene graph): the benchmarks that
// load a track with its collision.
#pragma once

#include <engine/track/vtrackengine.h>

class PNewtonWorld;

class BenchPhysicsTrackEngine : public VTrackEngine {
 public:
  const QInfo* GetMainSettings() const override { return nullptr; }
  VTOD* GetTOD() const override { return nullptr; }
  bool IsValidID(const char*) const override { return true; }
  const char* GetShaderPath() const override { return ""; }
  WorldScene* GetSceneGraph() const override { return nullptr; }
  void LoadPhysicsMaterials(const char*) override {}
  PNewtonWorld* GetPhysicsWorld() const override { return world; }
  PNewtonWorld* world = nullptr;
};
