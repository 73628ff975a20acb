// WorldParticleEmitter: the scene-graph node of one particle system (smoke,
// dust, sparks): a fixed pool of particles that callers spawn at a position,
// that move under their velocity and the acceleration their influences set,
// grow and fade over their life, and are drawn as camera-facing quads that
// the GPU vertex program spreads out from their centre.
//
// Settings come from one subtree of "data/renderer/particles.ini", named
// after the system. The pool and every drawing array are allocated once
// per settings load; spawning, stepping and painting allocate nothing.
// Random variation comes from the graphics library's generator
// (marlRandom), so a run from the same seed is the same.
//
// The node is in the scene's update list: every simulation step moves its
// particles (Update), and WorldScene::Animate does the same for hosts that
// animate the scene themselves.
//
// Threads: the simulation step (the physics thread, when there is one)
// spawns and moves particles while the main thread paints them. Spawn,
// SetSize, Update/Animate, FillArrays, Paint, Enter, Reload and
// AllocateParticles hold the emitter's own lock, so painting always sees a
// whole pool. The other accessors read without it: call them on the
// stepping thread, inside an influence, or when no other thread steps.
#pragma once

#include <marl/dmatrix4.h>
#include <marl/dvector3.h>
#include <tessel/qmutex.h>
#include <tessel/qstring.h>
#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>

#include <cstdint>

class DGPUShader;
class DShader;
class DTexture;
class QInfo;
class WorldParticleInfluence;

// One particle (20 floats).
struct WorldParticle {
  DVector3 position;
  DVector3 velocity;
  DVector3 acceleration;
  DVector3 size;
  float color[3];
  float alphaFactor;  // 1.0, not used in painting
  float lifeLeft;     // seconds
  float lifeSpan;     // seconds, for fading
  float growth;       // size units per second
  float floor;        // the particle dies below this height
};
static_assert(sizeof(WorldParticle) == 80, "a particle is twenty floats");

class WorldParticleEmitter : public WorldGraphicsNode {
 public:
  enum { MAX_PARTICLES = 65535, MAX_INFLUENCES = 10, BATCH_PARTICLES = 4095 };
  enum AlphaFade { FADE_LINEAR = 0, FADE_NONE = 1 };
  // Sort offset of the own shader.
  enum { SORT_OFFSET = 900 };

  // Called at the start of every spawn with the spawn's arguments.
  typedef void (*SpawnHook)(WorldParticleEmitter* emitter, const DVector3* position, const float* color,
                            const DVector3* velocity, int count);

  WorldParticleEmitter(WorldScene* scene, QInfo* info, const char* systemName, const char* shaderFolder);
  ~WorldParticleEmitter() override;
  const char* TypeName() const override { return "particleSystem"; }

  // The keys under the prefix (the system's name).
  void LoadSettings(QInfo* info, const char* prefix, const char* shaderFolder);
  // The settings again under the emitter's name; the influences are made
  // anew from them.
  void Reload(QInfo* info, const char* shaderFolder);
  // Adds the influence of that kind when "<prefix>.influences.<kind>"
  // exists; false when nothing was added.
  bool AddInfluence(QInfo* info, const char* prefix, const char* kind);
  void ClearInfluences();
  void AllocateParticles();

  // Spawns count x particles-per-spawn particles at the position, with the
  // colour (none: white) and an extra velocity (none: 0). A count below 0
  // counts as 1. While a spawn limit holds and particles live, spawns
  // closer together than 1 / limit seconds do nothing.
  void Spawn(const DVector3& position, const float* color = nullptr, const DVector3* velocity = nullptr,
             int count = 1);
  // The next free particle, or the live one with the least life left.
  WorldParticle* NewParticle();
  // Returns the particle at that position of the live list to the pool.
  void RemoveParticle(int livePosition);
  void SetTexture(DTexture* texture);
  void SetSpawnHook(SpawnHook h) { spawnHook = h; }

  int Enter(WorldTraversal* traversal) override;
  int Update(float dt) override;
  int Animate(float dt) override;
  int Paint(WorldRendererBase* renderer) override;

  // One step of one particle; true when it died.
  static bool StepParticle(WorldParticle* p, float dt);

  // Accessors.
  int GetLiveCount() const { return liveCount; }
  int GetMaxParticles() const { return maxParticles; }
  WorldParticle* GetLiveParticle(int i) { return &pool[live[i]]; }
  const WorldParticle* GetLiveParticle(int i) const { return &pool[live[i]]; }
  int GetInfluenceCount() const { return influenceCount; }
  WorldParticleInfluence* GetInfluence(int i) const {
    return (i >= 0 && i < influenceCount) ? influence[i] : nullptr;
  }
  int GetParticlesPerSpawn() const { return particlesPerSpawn; }
  int GetMaxSpawnsPerSecond() const { return maxSpawnsPerSecond; }
  float GetLife() const { return life; }
  float GetSize() const { return size; }
  // The size new particles start with (the settings' "size" until then).
  void SetSize(float s);
  // The live count under the lock (any thread).
  int GetLiveCountLocked() const;
  int GetAlphaFade() const { return alphaFade; }
  DShader* GetShader() const { return shader; }
  DTexture* GetTexture() const { return texture; }
  const WorldDrawRecord& GetDrawRecord() const { return draw; }
  float GetTimeSinceSpawn() const { return timeSinceSpawn; }
  void SetLifeFactor(float f) { lifeFactor = f; }
  // The velocity new particles start with (m/s, before the spawn's own).
  const DVector3& GetStartVelocity() const { return startVelocity; }
  void SetStartVelocity(const DVector3& v) { startVelocity = v; }
  void SetFloor(float f) { floorHeight = f; }
  DMatrix4& GetMatrix() { return matrix; }
  bool HasColorInput() const { return colorInput != 0; }
  bool HasVelocityInput() const { return velocityInput != 0; }
  // Particles filled into the drawing arrays by the last Paint.
  int GetPaintedCount() const { return painted; }
  // Fills the drawing arrays from the live particles (Paint's step 2); the
  // number filled.
  int FillArrays(float lastColor[3]);
  const float* GetPositionArray() const { return positions; }
  const float* GetSizeArray() const { return sizes; }

 private:
  void FreeParticles();
  void ReleaseResources();

  SpawnHook spawnHook;
  WorldParticle* pool;
  uint32_t* freeList;
  uint32_t* live;
  uint32_t* reuse;  // scratch of a spawn into a full pool
  int32_t freeCount;
  int32_t liveCount;
  WorldParticleInfluence* influence[MAX_INFLUENCES];
  int32_t influenceCount;
  DTexture* texture;
  int32_t textureRef;
  qstring shaderFolder;
  uint8_t colorInput, velocityInput;
  DVector3 startVelocity, startVelocityVar;
  float size, sizeVar, growth, growthVar, maxAlpha;
  int32_t alphaFade;
  int32_t maxParticles;
  int32_t particlesPerSpawn;
  int32_t maxSpawnsPerSecond;
  float life, lifeVar;
  int32_t vertexProgram;
  DGPUShader* vertexShader;
  int32_t fragmentProgram;
  float* positions;   // 4 x 3 per particle
  float* colors;      // 4 x 4, with the colour input
  float* corners;     // 4 x 2, written once
  float* sizes;       // 4 x 2
  float* velocities;  // 4 x 3, with the velocity input
  DShader* shader;
  WorldDrawRecord draw;
  float lifeFactor;
  float floorHeight;
  DMatrix4 matrix;
  float timeSinceSpawn;
  int32_t painted;
  mutable QMutex lock;
};
