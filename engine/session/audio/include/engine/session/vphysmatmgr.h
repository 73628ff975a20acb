// VPhysMatMgr: named physics materials and their pairs. It maps material
// names to the kit's material groups, holds one VPhysMatPair per pair of
// materials, hands every pair to the kit, and turns contacts into impact
// and scratch sounds and particles. The engine manager makes the one
// manager at start-up; a track load calls LoadMaterials.
//
// materials.ini (data/physics, then the track's own): blocks named
// "materials..." list material names (the part after the last "." of each
// key); blocks "pair_<a>&<b>" set a pair's values (see VPhysMatPair); any
// other block is reported. Every problem is a warning and loading goes on.
//
// Threads: the contact callback runs inside PNewtonWorld::Update on the
// simulation thread; everything else on the main thread. The callback only
// keeps books (which contacts scratch, at what volume, what to play and
// spawn); UpdateContactSounds, once per painted frame, plays and fades the
// sounds and spawns the particles. The books are guarded by the manager's
// own lock, so the two never overlap when physics runs on its own thread,
// and sounds and particles are only touched on the main thread.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class PNewtonWorld;
class QInfo;
class QMutex;
class QSampleChannel;
class WorldParticleEmitter;
struct VPhysMatPair;
namespace platform {
struct PhysContactJoint;
}

class VPhysMatMgr {
 public:
  // Fading voices lose this much volume per frame and stop below
  // FADE_STOP.
  static constexpr float FADE_STEP = 0.1f;
  static constexpr float FADE_STOP = 0.01f;
  // Relative speed (m/s) below which contacts only take their pair's
  // elasticity and friction.
  static constexpr float MOVING_SPEED = 1.0f;
  // Requests kept between two frames; more are dropped (and counted).
  static constexpr int MAX_IMPACTS_PER_FRAME = 64;
  static constexpr int MAX_SPAWNS_PER_FRAME = 1024;

  // The world whose kit takes the materials (the one world by default).
  explicit VPhysMatMgr(PNewtonWorld* world = nullptr);
  ~VPhysMatMgr();
  VPhysMatMgr(const VPhysMatMgr&) = delete;
  VPhysMatMgr& operator=(const VPhysMatMgr&) = delete;

  // Resets, then reads data/physics/materials.ini and, when trackFolder is
  // given, "<trackFolder>/materials.ini" when it exists.
  void LoadMaterials(const char* trackFolder = nullptr);
  // Applies one materials tree.
  void LoadMaterialFile(QInfo* tree);
  // The group of a material; 0 (the default group, warned "Material '%s'
  // does not exist." for a name that is not empty) for an unknown one.
  int GetMaterial(const char* name) const;
  // The pair of two groups in either order, or null.
  VPhysMatPair* GetPair(int a, int b) const;
  // A new material with pairs of initial values to every material (itself
  // included); -1 when the name exists.
  int AddMaterial(const char* name);
  // Takes over the record (replacing one of the same groups) and hands it
  // to the kit.
  void AddPair(VPhysMatPair* pair);
  // Empties everything (contacts, fading voices, materials, pairs).
  void Reset();
  // Silences and forgets every fading voice.
  void MuteFading();
  // Once per painted frame, main thread: plays what the contact callback
  // asked for, then fades the scratch sounds of contacts that ended.
  void UpdateContactSounds();
  // The contact callback's work for one touching pair of bodies.
  void OnContact(platform::PhysContactJoint* joint);

  static uint32_t PairKey(int a, int b);
  int GetMaterialCount() const { return int(materials.size()); }
  int GetPairCount() const { return int(pairs.size()); }
  // Scratching contacts (touching pairs of bodies) of this frame (current)
  // or the last, and fading voices.
  int GetContactCount(bool current) const;
  int GetFadingCount() const { return int(fading.size()); }
  int GetDroppedRequests() const { return dropped; }

 private:
  // A scratching contact: its voice (0 until the frame starts it), the
  // volume it plays at (0 to 1) and where it is.
  struct Scratch {
    VPhysMatPair* pair = nullptr;
    uint32_t voice = 0;
    float volume = 0;
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
  };
  // A touching pair of bodies (the kit's bodies, by address).
  typedef std::pair<uintptr_t, uintptr_t> JointKey;
  typedef std::map<JointKey, Scratch> ContactMap;
  struct Fading {
    uint32_t voice;
    float volume;
  };
  struct Impact {
    VPhysMatPair* pair;
    float position[3], velocity[3], volume;
  };
  struct Spawn {
    WorldParticleEmitter* system;
    float position[3], velocity[3];
    int count;
  };

  static void ContactCallback(platform::PhysContactJoint* joint, void* user);
  bool KitReady() const;
  void Forget(VPhysMatPair* pair);
  void LoadPair(QInfo* tree, const char* block);
  void AddSpawn(WorldParticleEmitter* system, const float p[3], const float v[3], float amount);
  void PlayRequests();
  void VoiceVolume(uint32_t voice, float volume);
  void StopVoice(uint32_t voice);

  PNewtonWorld* world;
  std::map<qstring, int> materials;  // in the string's own order
  std::map<uint32_t, VPhysMatPair*> pairs;
  // Kit groups made so far: a reload reuses them in order.
  std::vector<int> kitGroups;
  size_t usedGroups = 0;
  ContactMap maps[2];
  int current = 0;  // index of this frame's map in maps
  std::vector<Fading> fading;
  std::vector<Impact> impacts;
  std::vector<Spawn> spawns;
  int dropped = 0;
  std::unique_ptr<QMutex> lock;
  std::unique_ptr<QSampleChannel> voiceOps;  // aims operations at one voice
};
