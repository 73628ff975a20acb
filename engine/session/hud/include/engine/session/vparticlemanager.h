// VParticleManager: the scene-graph group node ("particleManager") that
// holds the session's named particle systems. Every top-level entry of
// data/renderer/particles.ini is a type; start-up makes one system per type,
// named after it. Other code adds systems by type and name, finds them by
// name and removes them. The systems are children of the manager and owned
// by it. Main thread only (like every change to the scene graph's tree).
#pragma once

#include <world/worldgroupnode.h>

#include <tessel/qstring.h>

#include <map>

class QInfo;
class WorldParticleEmitter;
class WorldScene;

class VParticleManager : public WorldGroupNode {
 public:
  // particles: the particles tree (the manager's own, reopened by Reload);
  // shaderFolder: where the systems find their textures and programs.
  VParticleManager(WorldScene* scene, QInfo* particles, const char* shaderFolder);
  ~VParticleManager() override;

  void AddSystemsFromIni();
  bool AddSystem(const char* type, const char* name, WorldParticleEmitter** system);
  WorldParticleEmitter* FindSystem(const char* name) const;
  bool RemoveSystem(WorldParticleEmitter* system);
  void RemoveAll();
  // Reopens data/renderer/particles.ini and has every system re-read it.
  void Reload();
  void DbgPrint() const;
  int GetCount() const { return int(systems.size()); }
  QInfo* GetParticlesInfo() const { return particles; }

 private:
  struct Less {
    bool operator()(const qstring& a, const qstring& b) const;
  };
  QInfo* particles;  // borrowed from the manager, or owned after Reload
  bool ownsParticles = false;
  qstring shaderFolder;
  std::map<qstring, WorldParticleEmitter*, Less> systems;
};
