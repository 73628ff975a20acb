/*
 * Builds the table of material pairs from the ini files and turns the kit's contacts into sounds
 * and particles. AddMaterial fills the table with default pairs, LoadPair replaces them with
 * configured ones, and AddPair passes each to the kit with the record as callback data. During a
 * physics step OnContact writes scratches, impacts and spawns into books under the lock.
 * UpdateContactSounds then plays them, fades what has ended and swaps the two contact maps, so
 * each frame can be compared with the one before.
 */
#include <engine/session/vphysmatmgr.h>

#include <dynel/pnewtonbody.h>
#include <dynel/pnewtonworld.h>
#include <engine/session/vaudioproducer.h>
#include <engine/session/vaudiosample.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmanagerhooks.h>
#include <engine/session/vparticlemanager.h>
#include <engine/session/vphysmatpair.h>
#include <marl/dvector3.h>
#include <platform/physics.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qmutex.h>
#include <tessel/qos.h>
#include <tessel/qsample.h>
#include <tessel/qsamplechannel.h>
#include <world/worldparticleemitter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Volume a scratch sound starts at (0 to 1).
constexpr float kScratchStartVolume = 0.1f;
// Particles per (m/s x N) of a scratching contact.
constexpr float kSpawnPerSpeedForce = 0.000001f;
// Most particles one request spawns (an int count from huge forces).
constexpr float kMaxSpawnCount = 10000;

// Holds the mutex for the length of a scope, so every early return in the methods below releases
// it.
class Locked {
 public:
  explicit Locked(QMutex* m_) : m(m_) { m->Lock(); }
  ~Locked() { m->Unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  QMutex* m;
};

float Clamp01(float v) {
  return v > 0 ? (v < 1 ? v : 1) : 0;  // NaN gives 0
}

DVector3 Vec(const float v[3]) {
  return DVector3(v[0], v[1], v[2]);
}

void Copy(float out[3], const DVector3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The material group of a contact's body: the static track body (default
// group, no owner) takes the face attribute of the tree face touched.
int GroupOf(const platform::PhysBody* body, uint32_t faceAttribute) {
  const int g = platform::PhysBodyGetMaterialGroup(body);
  const PNewtonBody* owner = PNewtonBody::FromKit(body);
  // The face attribute is used directly as a group number, so the track's faces must carry numbers
  // handed out by this manager. A number without a pair makes GetPair return null, and OnContact
  // skips that contact.
  if (g == 0 && (!owner || !owner->GetUserData())) return int(faceAttribute);
  return g;
}

// A sound of a pair block: a file as named, else under data/audio.
VAudioProducer* LoadSound(const qstring& name, bool loop) {
  // With samples disabled this returns null without a warning, which is not an error in the file.
  if (name.IsEmpty() || !QSamplesEnabled()) return nullptr;
  qstring path = name;
  if (!QFileExists(path.cstr())) {
    path = "data/audio/";
    path += name.cstr();
  }
  VAudioProducer* p = QFileExists(path.cstr()) ? new VAudioProducer(path.cstr()) : nullptr;
  const VAudioSample* s = p ? p->GetSample() : nullptr;
  if (!s || !s->GetSample() || !s->GetSample()->IsOK()) {
    qwarn("VPhysMatMgr::LoadMaterials(): can't load %s (file does not exist?).", name.cstr());
    // A producer exists even when its file could not be decoded, so it has to be destroyed as well
    // as deleted to give back its sample.
    if (p) {
      p->Destroy();
      delete p;
    }
    return nullptr;
  }
  p->SetLoop(loop);
  return p;
}

}  // namespace

VPhysMatMgr::VPhysMatMgr(PNewtonWorld* world_)
    : world(world_ ? world_ : PNewtonWorld::GetWorld()), lock(new QMutex()), voiceOps(new QSampleChannel()) {}

VPhysMatMgr::~VPhysMatMgr() {
  Reset();
}

uint32_t VPhysMatMgr::PairKey(int a, int b) {
  const int lo = std::min(a, b), hi = std::max(a, b);
  // The smaller group fills the low 16 bits and the larger one the high 16: (3, 1) and (1, 3) both
  // give 1 + 3 x 65536 = 196609. Keys are unique only while group numbers stay below 65536.
  return uint32_t(lo) + (uint32_t(hi) & 0xFFFF) * 65536u;
}

bool VPhysMatMgr::KitReady() const {
  // The world may have gone before the manager.
  return world && PNewtonWorld::GetWorld() == world && world->GetKitWorld();
}

// --- Materials and pairs ------------------------------------------------------------

void VPhysMatMgr::Reset() {
  {
    // The books go first because they hold plain pointers to the pairs deleted below.
    Locked l(lock.get());
    maps[0].clear();
    maps[1].clear();
    impacts.clear();
    spawns.clear();
  }
  MuteFading();
  materials.clear();
  for (auto& [key, pair] : pairs) {
    // The kit holds the record's address as callback data, so the callback is withdrawn before the
    // record is deleted.
    Forget(pair);
    delete pair;
  }
  pairs.clear();
  // kitGroups is kept on purpose: after a load that made three groups, a reload with four
  // materials reuses those three and creates one.
  usedGroups = 0;
}

// The kit stops calling back for a record about to go.
void VPhysMatMgr::Forget(VPhysMatPair* pair) {
  if (KitReady())
    platform::PhysMaterialSetCallback(world->GetKitWorld(), pair->groupA, pair->groupB, nullptr, nullptr);
}

int VPhysMatMgr::GetMaterial(const char* name) const {
  auto it = materials.find(qstring(name ? name : ""));
  if (it != materials.end()) return it->second;
  if (name && *name) qwarn("Material '%s' does not exist.", name);
  return 0;
}

VPhysMatPair* VPhysMatMgr::GetPair(int a, int b) const {
  auto it = pairs.find(PairKey(a, b));
  return it == pairs.end() ? nullptr : it->second;
}

int VPhysMatMgr::AddMaterial(const char* name) {
  if (materials.count(qstring(name))) return -1;
  int g = 0;
  if (usedGroups < kitGroups.size()) {
    g = kitGroups[usedGroups];
  } else if (KitReady()) {
    g = platform::PhysMaterialCreateGroup(world->GetKitWorld());
    kitGroups.push_back(g);
  } else {
    // Numbering starts at 1, as 0 belongs to the default material.
    g = int(kitGroups.size()) + 1;  // no kit: the numbers a kit would give
    kitGroups.push_back(g);
  }
  usedGroups++;
  // Inserted before the loop so that the material also gets a pair with itself. Each new material
  // adds as many pairs as there are materials by then: the default and three others end up with 1
  // + 2 + 3 + 4 = 10.
  materials[qstring(name)] = g;
  for (const auto& [other, group] : materials) {
    VPhysMatPair* p = new VPhysMatPair();
    p->groupA = g;
    p->groupB = group;
    AddPair(p);
  }
  return g;
}

void VPhysMatMgr::AddPair(VPhysMatPair* pair) {
  pair->owner = this;
  VPhysMatPair*& slot = pairs[PairKey(pair->groupA, pair->groupB)];
  // Adding the same record again deletes nothing and only passes its values to the kit once more.
  if (slot && slot != pair) {
    Locked l(lock.get());
    // Books naming the old record go with it.
    for (ContactMap& m : maps)
      for (auto& [id, s] : m)
        if (s.pair == slot) s.pair = pair;
    // Running scratches are moved to the new record and go on, but waiting impacts are dropped,
    // since the sound they would play is deleted with the old record.
    impacts.erase(
        std::remove_if(impacts.begin(), impacts.end(), [&](const Impact& i) { return i.pair == slot; }),
        impacts.end());
    delete slot;
  }
  slot = pair;
  // Without a kit the pair is still kept in the table, where GetPair finds it.
  if (!KitReady()) return;
  platform::PhysWorld* kit = world->GetKitWorld();
  const int a = pair->groupA, b = pair->groupB;
  platform::PhysMaterialSetCallback(kit, a, b, pair, ContactCallback);
  platform::PhysMaterialSetSoftness(kit, a, b, pair->softness);
  platform::PhysMaterialSetElasticity(kit, a, b, pair->elasticity);
  platform::PhysMaterialSetCollidable(kit, a, b, pair->collide);
  platform::PhysMaterialSetFriction(kit, a, b, pair->staticFriction, pair->kineticFriction);
}

void VPhysMatMgr::LoadMaterials(const char* trackFolder) {
  Reset();
  // The default material and its pair with itself are made before any file is read, so later
  // materials get a pair with group 0, and it exists even when the file is missing.
  VPhysMatPair* base = new VPhysMatPair();
  base->groupA = base->groupB = 0;
  materials[qstring("default")] = 0;
  AddPair(base);
  const char* path = "data/physics/materials.ini";
  if (!QFileExists(path)) {
    qwarn("VPhysMatMgr::LoadMaterials() Materials can not be loaded, missing %s.", path);
    return;
  }
  {
    QInfo tree(path);
    LoadMaterialFile(&tree);
  }
  // The track's file comes second, so its pairs replace the common ones. A material name it
  // repeats is reported and keeps its group.
  if (trackFolder && *trackFolder) {
    qstring own = trackFolder;
    own += "/materials.ini";
    if (QFileExists(own.cstr())) {
      QInfo tree(own.cstr());
      LoadMaterialFile(&tree);
    }
  }
}

void VPhysMatMgr::LoadMaterialFile(QInfo* tree) {
  QInfoIterator it(tree);
  qstring block;
  while (it.GetNext(block)) {
    if (std::strncmp(block.cstr(), "materials", 9) == 0) {
      QInfoIterator names(tree, block.cstr());
      qstring key;
      while (names.GetNext(key)) {
        // The key "materials.wood" names the material "wood"; a key without a dot is taken whole.
        const int dot = key.FindLastChar('.');
        const qstring name = dot >= 0 ? key.GetSubstring(dot + 1, -1) : key;
        if (AddMaterial(name.cstr()) < 0)
          qwarn("VPhysMatMgr::LoadMaterials() Material %s already exists.", name.cstr());
      }
    } else if (std::strncmp(block.cstr(), "pair_", 5) == 0) {
      // The names are checked at once, so a pair block must be reached after the materials block
      // that lists them.
      LoadPair(tree, block.cstr());
    } else {
      qwarn("VPhysMatMgr::LoadMaterials() Unknown begin of block: %s.", block.cstr());
    }
  }
}

void VPhysMatMgr::LoadPair(QInfo* tree, const char* block) {
  const char* names = block + 5;
  const char* amp = std::strchr(names, '&');
  // In "pair_wood&stone" the "&" stands at index 4 of the names, so the first name ends at index 3
  // and the second is "stone".
  const qstring a = amp ? qstring(names).GetSubstring(0, int(amp - names) - 1) : qstring(names);
  const qstring b = amp ? qstring(amp + 1) : qstring();
  if (a.IsEmpty() || b.IsEmpty() || !amp || amp == names) {
    qwarn("VPhysMatMgr::LoadMaterials() Enter existing material pairs for %s.", block);
    return;
  }
  for (const qstring* n : {&a, &b})
    if (!materials.count(*n)) {
      GetMaterial(n->cstr());  // reports "Material '%s' does not exist."
      qwarn("VPhysMatMgr::LoadMaterials() Material %s does not exist.", n->cstr());
      return;
    }
  // This starts from the record's defaults, not from an earlier block of the same pair: a key left
  // out of a track's block does not inherit the common file's value.
  VPhysMatPair* p = new VPhysMatPair();
  p->groupA = materials[a];
  p->groupB = materials[b];
  char key[512];
  // A value that is not finite or out of its range is reported and
  // clamped (one that is not a number keeps the default).
  auto get = [&](const char* what, float def, float lo, float hi) {
    std::snprintf(key, sizeof(key), "%s%s", block, what);
    const float v = tree->GetFloat(key, def);
    // NaN fails both comparisons and so reaches the lines below, which give it the default. An
    // elasticity of -0.5 is reported and becomes 0.
    if (v >= lo && v <= hi) return v;
    const float use = std::isnan(v) ? def : std::clamp(v, lo, hi);
    qwarn("VPhysMatMgr::LoadMaterials() %s=%f is out of range (%g to %g); using %g", key, double(v),
          double(lo), double(hi), double(use));
    return use;
  };
  auto text = [&](const char* what) {
    std::snprintf(key, sizeof(key), "%s%s", block, what);
    qstring s;
    tree->GetString(key, s, "");
    return s;
  };
  constexpr float kAny = 1e30f;  // thresholds: any finite value
  std::snprintf(key, sizeof(key), "%s.collide", block);
  p->collide = tree->GetBool(key, p->collide);
  p->elasticity = get(".elasticity", p->elasticity, 0, platform::PHYS_MAX_ELASTICITY);
  p->kineticFriction = get(".kinetic_friction", p->kineticFriction, 0, platform::PHYS_MAX_FRICTION);
  p->staticFriction = get(".static_friction", p->staticFriction, 0, platform::PHYS_MAX_FRICTION);
  p->softness = get(".softness", p->softness, 0, 1);
  VParticleManager* particles = vmgr ? vmgr->GetParticleManager() : nullptr;
  p->impactSound = LoadSound(text(".sound.impact.file"), false);
  // The remaining impact keys, the particle system among them, are read only when the sound
  // loaded. The scratch block below works the same way.
  if (p->impactSound) {
    // A sound named without a factor plays at full factor: the file was
    // given to be heard.
    p->impactFactor = get(".sound.impact.factor", p->impactFactor, 0, kAny);
    p->impactSpeedThreshold = get(".sound.impact.speedthreshold", 0, -kAny, kAny);
    const qstring ps = text(".sound.impact.particlesystem");
    if (particles && ps.IsNotEmpty()) p->impactParticles = particles->FindSystem(ps.cstr());
  }
  p->scratchSound = LoadSound(text(".sound.scratch.file"), true);
  if (p->scratchSound) {
    p->scratchFactor = get(".sound.scratch.factor", p->scratchFactor, 0, kAny);
    p->scratchForceThreshold = get(".sound.scratch.forcethreshold", 0, -kAny, kAny);
    // The default here is 2 m/s, wider than the 0.1 a record starts with.
    p->scratchAngleThreshold = get(".sound.scratch.anglethreshold", 2.0f, 0, kAny);
    // 1.0 (the default) would freeze the volume: kept just below it.
    std::snprintf(key, sizeof(key), "%s.sound.scratch.smoothness", block);
    const float smooth = tree->GetFloat(key, 1.0f);
    p->scratchSmoothness = std::isnan(smooth) ? 0.9999f : std::clamp(smooth, 0.0001f, 0.9999f);
    const qstring ps = text(".sound.scratch.particlesystem");
    if (particles && ps.IsNotEmpty()) p->scratchParticles = particles->FindSystem(ps.cstr());
  }
  // This must stay last: AddPair copies softness, elasticity, friction and the collide switch to
  // the kit, and later changes to the record would not reach it there.
  AddPair(p);
}

// --- Contacts (simulation thread) ------------------------------------------------------------

void VPhysMatMgr::ContactCallback(platform::PhysContactJoint* joint, void* user) {
  VPhysMatPair* pair = static_cast<VPhysMatPair*>(user);
  if (pair && pair->owner) pair->owner->OnContact(joint);
}

void VPhysMatMgr::AddSpawn(WorldParticleEmitter* system, const float p[3], const float v[3], float amount) {
  // Call with the lock held, as OnContact does, because this writes to the shared books.
  if (int(spawns.size()) >= MAX_SPAWNS_PER_FRAME) {
    dropped++;
    return;
  }
  // The count is whole particles, as the emitter takes it.
  const int count = int(Clamp01(amount / kMaxSpawnCount) * kMaxSpawnCount);
  // Fractions are cut off: 25 m/s at 100000 N asks for 2.5 particles and gets 2, and less than one
  // spawns nothing. The limit is applied before the conversion, so a huge force cannot overflow
  // the int.
  if (count > 0) spawns.push_back(Spawn{system, {p[0], p[1], p[2]}, {v[0], v[1], v[2]}, count});
}

// Which contact counts as the same from step to step: the kit renews the
// points of two bodies sliding on each other as they go, so a scratch
// belongs to the touching pair of bodies (the contact joint), and goes on
// with the joint's strongest contact.
void VPhysMatMgr::OnContact(platform::PhysContactJoint* joint) {
  platform::PhysBody* body[2] = {platform::PhysContactBody(joint, 0), platform::PhysContactBody(joint, 1)};
  // Two cars touching: the car model's collision of the pair.
  const VCarModelHooks& model = VManagerHooks::CarModel();
  // The hook runs on the simulation thread before the lock is taken, and at any speed, since the
  // test for moving bodies comes later.
  if (model.carCollision && model.carOfBody) {
    const PNewtonBody* a = PNewtonBody::FromKit(body[0]);
    const PNewtonBody* b = PNewtonBody::FromKit(body[1]);
    VSceneCar* carA = a ? model.carOfBody(static_cast<const PRigidBody*>(a->GetUserData())) : nullptr;
    VSceneCar* carB = carA && b ? model.carOfBody(static_cast<const PRigidBody*>(b->GetUserData())) : nullptr;
    if (carA && carB && carA != carB) model.carCollision(carA, carB);
  }
  float va[3], vb[3];
  platform::PhysBodyGetVelocity(body[0], va);
  platform::PhysBodyGetVelocity(body[1], vb);
  const DVector3 r = Vec(va) - Vec(vb);
  const bool moving = r.Length() >= MOVING_SPEED;
  float mean[3], rel[3];
  // Particles fly off with the mean velocity of the two bodies, while sounds get the relative one.
  Copy(mean, (Vec(va) + Vec(vb)) * 0.5f);
  Copy(rel, r);
  struct Pick {
    VPhysMatPair* pair = nullptr;
    float force = -1, speed = 0, along = 0;
    float position[3] = {0, 0, 0};
  };
  Pick cand;       // the strongest contact past a threshold: may start sounds
  Pick strongest;  // the strongest contact with a pair: carries a scratch on
  const int n = platform::PhysContactCount(joint);
  for (int i = 0; i < n; i++) {
    platform::PhysContactInfo c;
    platform::PhysContactGet(joint, i, &c);
    // Looked up per contact, because one body can touch track faces of different materials at the
    // same time.
    VPhysMatPair* pair = GetPair(GroupOf(body[0], c.faceAttribute), GroupOf(body[1], c.faceAttribute));
    if (!pair) continue;
    // Set on the contact itself and also for slow bodies: for the static track the kit knows only
    // group 0, not the material of the face.
    platform::PhysContactSetElasticity(joint, i, pair->elasticity);
    platform::PhysContactSetFriction(joint, i, pair->staticFriction, pair->kineticFriction);
    if (!moving) continue;
    const float f = Vec(c.force).Length();
    Pick here;
    here.pair = pair;
    here.force = f;
    here.speed = c.normalSpeed;
    here.along = Vec(c.normal).Dot(r);
    std::memcpy(here.position, c.position, sizeof(here.position));
    // The two picks can differ. With 500 N on a pair whose scratch threshold is 800 and 300 N on
    // one whose threshold is 200, neither past its impact speed, strongest is the first contact
    // and cand the second.
    if (f > strongest.force) strongest = here;
    if (f > cand.force && (pair->scratchForceThreshold < f || pair->impactSpeedThreshold < c.normalSpeed))
      cand = here;
  }
  // Also taken when the bodies move slower than MOVING_SPEED. The scratch is then not carried into
  // this frame's map by this step, and if no other step carries it, UpdateContactSounds fades it.
  if (!strongest.pair) return;

  // Locked only from here on, as the books are first touched below; the kit calls above need no
  // lock.
  Locked l(lock.get());
  ContactMap& now = maps[current];
  ContactMap& before = maps[1 - current];
  const JointKey key{reinterpret_cast<uintptr_t>(body[0]), reinterpret_cast<uintptr_t>(body[1])};
  // A scratch that goes on: its volume follows force and speed smoothly.
  auto found = now.find(key);
  // An entry in now comes from an earlier physics step of the same frame, one in before from the
  // last frame.
  const bool scratching = found != now.end() || before.count(key);
  if (scratching) {
    Scratch s = found != now.end() ? found->second : before.at(key);
    const VPhysMatPair* p = strongest.pair;
    // The factor grows with speed up to 10 m/s: 5 m/s gives 0.5.
    const float k = std::min(0.1f * r.Length(), 1.0f);
    const float target = strongest.force * k * p->scratchFactor;
    // With smoothness 0.9, a last volume of 0.5 and a target of 1, the new volume is 0.1 + 0.45 =
    // 0.55. The blend is applied per physics step, not per frame.
    s.volume = Clamp01(target * (1 - p->scratchSmoothness) + p->scratchSmoothness * s.volume);
    std::memcpy(s.position, strongest.position, sizeof(s.position));
    std::memcpy(s.velocity, rel, sizeof(s.velocity));
    // Storing the copy carries the voice number along, so the sound goes on and is not started
    // again.
    now[key] = s;
    if (p->scratchParticles)
      AddSpawn(p->scratchParticles, strongest.position, mean,
               r.Length() * strongest.force * kSpawnPerSpeedForce);
  }
  if (!cand.pair) return;
  VPhysMatPair* p = cand.pair;
  // The speed along the normal must be small in both directions, which means the bodies slide. At
  // a threshold of 2, sliding at 15 m/s with 0.5 m/s into the surface starts a scratch, while a
  // straight hit at 5 m/s does not.
  if (!scratching && -p->scratchAngleThreshold < cand.along && cand.along < p->scratchAngleThreshold &&
      p->scratchForceThreshold < cand.force) {
    if (p->scratchSound) {
      Scratch s;
      s.pair = p;
      s.volume = kScratchStartVolume;
      std::memcpy(s.position, cand.position, sizeof(s.position));
      std::memcpy(s.velocity, rel, sizeof(s.velocity));
      now[key] = s;  // voice 0: the frame starts it
    }
    if (p->scratchParticles)
      AddSpawn(p->scratchParticles, cand.position, mean, r.Length() * cand.force * kSpawnPerSpeedForce);
  }
  // Independent of the scratch above, so one contact can start both. A factor of 0.2 at 3 m/s
  // gives a volume of 0.6.
  if (p->impactSpeedThreshold < cand.speed && p->impactSound) {
    if (int(impacts.size()) >= MAX_IMPACTS_PER_FRAME) {
      dropped++;
    } else {
      impacts.push_back(Impact{p,
                               {cand.position[0], cand.position[1], cand.position[2]},
                               {rel[0], rel[1], rel[2]},
                               Clamp01(p->impactFactor * cand.speed)});
    }
  }
}

// --- Sounds (main thread) ---------------------------------------------------------------------

void VPhysMatMgr::VoiceVolume(uint32_t voice, float volume) {
  // voiceOps is aimed at the voice for this one change and set back to 0 afterwards, so it never
  // stays tied to a voice between calls.
  voiceOps->SetChannel(voice);
  voiceOps->SetVolume(int(Clamp01(volume) * 256));
  voiceOps->SetChannel(0);
}

void VPhysMatMgr::StopVoice(uint32_t voice) {
  voiceOps->SetChannel(voice);
  voiceOps->SetVolume(0);
  voiceOps->Stop();
  voiceOps->SetChannel(0);
}

void VPhysMatMgr::MuteFading() {
  for (const Fading& f : fading) StopVoice(f.voice);
  fading.clear();
}

// What the contact callback asked for since the last frame.
void VPhysMatMgr::PlayRequests() {
  for (auto& [id, s] : maps[current]) {
    if (!s.pair || !s.pair->scratchSound) continue;
    if (s.voice == 0) {
      // A voice of 0 means the simulation thread asked for this scratch and it has not been
      // started yet.
      VAudioProducer* prod = s.pair->scratchSound;
      QSample* sample = prod->GetSample() ? prod->GetSample()->GetSample() : nullptr;
      if (!sample || !prod->GetChannel()) continue;
      sample->Play(prod->GetChannel(), s.volume);
      // The number is kept in the entry because the pair's producer has a single channel, which
      // another contact of the same pair will use as well. Later changes address the voice by
      // number.
      s.voice = prod->GetChannel()->GetChannel();
    }
    voiceOps->SetChannel(s.voice);
    voiceOps->Set3DAttributes(s.position, s.velocity);
    voiceOps->SetChannel(0);
    VoiceVolume(s.voice, s.volume);
  }
  for (const Impact& im : impacts) {
    VAudioProducer* prod = im.pair->impactSound;
    // Started first, so that the position and volume apply to the new voice.
    prod->Play();
    if (prod->GetChannel()) prod->GetChannel()->Set3DAttributes(im.position, im.velocity);
    prod->SetVolume(im.volume);
  }
  impacts.clear();
  for (const Spawn& sp : spawns) {
    const DVector3 v = Vec(sp.velocity);
    sp.system->Spawn(Vec(sp.position), nullptr, &v, sp.count);
  }
  spawns.clear();
}

void VPhysMatMgr::UpdateContactSounds() {
  Locked l(lock.get());
  // Runs before the maps are compared, so scratches that began since the last frame have their
  // voices when they become the previous frame's entries.
  PlayRequests();
  // Contacts of the last frame that did not go on start fading.
  ContactMap& now = maps[current];
  ContactMap& before = maps[1 - current];
  for (const auto& [id, s] : before)
    if (!now.count(id) && s.voice) fading.push_back({s.voice, s.volume});
  before.clear();
  // The emptied map becomes the one to fill. If current was 0, contacts now go into maps[1] and
  // OnContact finds the last frame's scratches in maps[0].
  current = 1 - current;
  for (size_t i = 0; i < fading.size();) {
    Fading& f = fading[i];
    // A voice at 0.25 goes to 0.15, 0.05 and -0.05, which VoiceVolume plays as 0, and is stopped
    // on the fourth frame. Voices added just above take their first step in this same call.
    if (f.volume < FADE_STOP) {
      StopVoice(f.voice);
      fading.erase(fading.begin() + long(i));
      // The index stays, because erase moved the next voice into this place.
      continue;
    }
    f.volume -= FADE_STEP;
    VoiceVolume(f.voice, f.volume);
    i++;
  }
}

int VPhysMatMgr::GetContactCount(bool now) const {
  // The simulation thread may be adding to a map, so even counting needs the lock.
  Locked l(lock.get());
  return int(maps[now ? current : 1 - current].size());
}
