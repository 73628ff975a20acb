// Physics materials: materials.ini into groups and pairs, the kit taking
// every pair, contacts taking their pair's elasticity through the track
// tree's face attributes, and the impact and scratch sounds and particles
// (audio on OpenAL's null device).
#include <engine/session/vaudioproducer.h>
#include <engine/session/vmanager.h>
#include <engine/session/vparticlemanager.h>
#include <engine/session/vphysmatmgr.h>
#include <engine/session/vphysmatpair.h>

#include <dynel/pnewtonbody.h>
#include <dynel/pnewtongeom.h>
#include <dynel/pnewtonworld.h>
#include <dynel/prigidbody.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <marl/dvector3.h>
#include <platform/audio.h>
#include <platform/physics.h>
#include <tessel/qinfo.h>
#include <tessel/qsamplechannel.h>
#include <world/worldparticleemitter.h>
#include <world/worldscene.h>

#include "support/testwav.h"

namespace {

// Gravity is no world setting here: Ball and the sliding box each get their weight as a world
// force of -kG times their mass.
constexpr float kG = 9.81f;

// An output stream does not create directories, so the parents are made first. A bare name such as
// vorta.ini has no parent and skips that step.
void WriteMatFile(const std::string& name, const std::string& text) {
  std::filesystem::path p(name);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream(name, std::ios::binary) << text;
}

// Parses settings text held in memory, so a test can feed LoadMaterialFile without a file on disk.
// The caller owns the returned tree; the tests hold it in a unique_ptr.
QInfo* Tree(const std::string& text) {
  QInfo* t = new QInfo("", QInfo::QUIET);
  t->ReadText(text.c_str(), text.size());
  return t;
}

// A floor whose left half (x < 0) has the faces of group left, the right
// half those of group right; the static track body (no owner).
struct Floor {
  // Owned here and deleted with the Floor. Declare the Floor after its world, so that the body
  // goes before the world does.
  PNewtonBody* body;
  // Both quads lie at y = 0 and meet at x = 0. Their corners run so that the first two edges have
  // an upward cross product: (0,0,40) x (20,0,0) points to +y. Reversing the order would turn the
  // faces over. The geometry is a local that ends with the constructor, while the body stays.
  Floor(PNewtonWorld* w, int left, int right) {
    PNewtonGeom g(w);
    g.CreateTree();
    g.BeginTree();
    const float l[12] = {-20, 0, -20, -20, 0, 20, 0, 0, 20, 0, 0, -20};
    const float r[12] = {0, 0, -20, 0, 0, 20, 20, 0, 20, 20, 0, -20};
    g.AddTreeFace(4, l, 12, left);
    g.AddTreeFace(4, r, 12, right);
    g.EndTree(1);
    body = new PNewtonBody(w, &g);
  }
  ~Floor() { delete body; }
};

// A sphere of radius 0.5, so it rests on the floor with its centre at y = 0.5, and its lowest
// point starts y - 0.5 above it. The inertia is that of a solid sphere: 2/5 x mass x 0.25 = 0.1 x
// mass. Like the Floor, it must be destroyed before the world.
std::unique_ptr<PRigidBody> Ball(PNewtonWorld* w, int group, float x, float y, float mass = 1) {
  auto b = std::make_unique<PRigidBody>(w);
  b->CreateSphere(DVector3(0.5f, 0.5f, 0.5f));
  b->SetMass(mass, 0.1f * mass, 0.1f * mass, 0.1f * mass);
  b->AddWorldForce(DVector3(0, -kG * mass, 0));
  b->SetPosition(DVector3(x, y, 0));
  b->GetBody()->SetMaterialGroup(group);
  return b;
}

// Rubber is in both pairs, with opposite elasticities, so one kind of ball can tell the two floor
// halves apart. The second block names rubber last, which must make no difference to the lookup.
const char* kMaterials =
    "materials\n{\n  rubber\n  metal\n  mud\n}\n"
    "pair_rubber&metal\n{\n  elasticity=0.8\n}\n"
    "pair_mud&rubber\n{\n  elasticity=0\n}\n";

}  // namespace

TEST(VPhysMatMgr, MaterialsMakeGroupsWithPairsToEveryMaterial) {
  testkit::TempDir dir(true);
  WriteMatFile("data/physics/materials.ini", "materials\n{\n  m1\n  m2\n}\n");
  PNewtonWorld w;
  VPhysMatMgr mgr(&w);
  ReportCapture rc;
  mgr.LoadMaterials();
  EXPECT_EQ(rc.Total(), 0) << rc.All();
  EXPECT_EQ(mgr.GetMaterialCount(), 3);  // with "default"
  const int m1 = mgr.GetMaterial("m1"), m2 = mgr.GetMaterial("m2");
  EXPECT_EQ(mgr.GetMaterial("default"), 0);
  EXPECT_NE(m1, 0);
  EXPECT_NE(m2, m1);
  // Each unordered pair counts once, a material with itself included: for three materials 3 + 2 +
  // 1 = 6.
  EXPECT_EQ(mgr.GetPairCount(), 6);
  for (int a : {0, m1, m2})
    for (int b : {0, m1, m2}) {
      VPhysMatPair* p = mgr.GetPair(a, b);
      ASSERT_NE(p, nullptr) << a << " " << b;
      EXPECT_EQ(p, mgr.GetPair(b, a));
      EXPECT_FLOAT_EQ(p->elasticity, 0.4f);
      EXPECT_FLOAT_EQ(p->staticFriction, 0.9f);
      EXPECT_FLOAT_EQ(p->kineticFriction, 0.5f);
      EXPECT_FLOAT_EQ(p->softness, 0.1f);
      EXPECT_TRUE(p->collide);
      platform::PhysMaterialValues v;
      ASSERT_TRUE(platform::PhysMaterialGet(w.GetKitWorld(), a, b, &v));
      EXPECT_EQ(v.user, p);  // the kit calls back with the record
      EXPECT_FLOAT_EQ(v.staticFriction, 0.9f);
    }
  // An empty name means the default group and is not reported, while an unknown name also gives 0
  // but with a report. The total is therefore checked before "m3" is asked for.
  EXPECT_EQ(mgr.GetMaterial(""), 0);
  EXPECT_EQ(rc.Total(), 0);
  EXPECT_EQ(mgr.GetMaterial("m3"), 0);
  EXPECT_TRUE(rc.Reported("Material 'm3' does not exist."));
  // The first group fills the low 16 bits and the second the high 16, each cut to 16 bits. 70000
  // becomes 4464, so the key is 3 + 4464 x 65536 = 292552707.
  EXPECT_EQ(VPhysMatMgr::PairKey(3, 70000), 3u + (70000u & 0xFFFF) * 65536u);
}

TEST(VPhysMatMgr, PairBlocksInEitherOrderNameOneRecord) {
  PNewtonWorld w;
  VPhysMatMgr mgr(&w);
  // The block name "materials_a" is taken as a material list too; without it neither pair block
  // would find its names.
  std::unique_ptr<QInfo> t(
      Tree("materials_a\n{\n  ice\n  snow\n}\n"
           "pair_ice&snow\n{\n  elasticity=0.2\n  kinetic_friction=0.05\n  static_friction=0.1\n  "
           "softness=0.3\n}\n"
           "pair_snow&ice\n{\n  collide=0\n  elasticity=0.7\n}\n"));
  mgr.LoadMaterialFile(t.get());
  const int ice = mgr.GetMaterial("ice"), snow = mgr.GetMaterial("snow");
  VPhysMatPair* p = mgr.GetPair(ice, snow);
  ASSERT_NE(p, nullptr);
  // The later block replaced the earlier one, starting from initial values.
  EXPECT_FALSE(p->collide);
  EXPECT_FLOAT_EQ(p->elasticity, 0.7f);
  EXPECT_FLOAT_EQ(p->kineticFriction, 0.5f);
  // Lookup ignores the order of the names, but the record keeps the order in which its block wrote
  // them: snow came first in the later one.
  EXPECT_EQ(p->groupA, snow);
  platform::PhysMaterialValues v;
  // The replacement has to reach the kit as well, values and record pointer both, or contacts
  // would go on using the earlier block.
  ASSERT_TRUE(platform::PhysMaterialGet(w.GetKitWorld(), ice, snow, &v));
  EXPECT_FALSE(v.collidable);
  EXPECT_FLOAT_EQ(v.elasticity, 0.7f);
  EXPECT_EQ(v.user, p);
}

TEST(VPhysMatMgr, EveryProblemIsAWarningAndLoadingGoesOn) {
  PNewtonWorld w;
  VPhysMatMgr mgr(&w);
  std::unique_ptr<QInfo> t(
      Tree("materials\n{\n  stone\n  stone\n}\n"
           "surfaces\n{\n  x=1\n}\n"
           "pair_&stone\n{\n  elasticity=1\n}\n"
           "pair_stone&\n{\n  elasticity=1\n}\n"
           "pair_stone\n{\n  elasticity=1\n}\n"
           "pair_stone&lava\n{\n  elasticity=1\n}\n"
           "pair_stone&stone\n{\n  elasticity=0.9\n  static_friction=-2\n  softness=nan\n}\n"));
  ReportCapture rc;
  mgr.LoadMaterialFile(t.get());
  // The unknown name lava yields two reports, one from the lookup and one from the loader. An
  // out-of-range number moves to the nearer limit (-2 becomes 0), but nan has no nearer limit and
  // falls back to the initial 0.1.
  const char* expected[] = {
      "VPhysMatMgr::LoadMaterials() Material stone already exists.",
      "VPhysMatMgr::LoadMaterials() Unknown begin of block: surfaces.",
      "VPhysMatMgr::LoadMaterials() Enter existing material pairs for pair_&stone.",
      "VPhysMatMgr::LoadMaterials() Enter existing material pairs for pair_stone&.",
      "VPhysMatMgr::LoadMaterials() Enter existing material pairs for pair_stone.",
      "Material 'lava' does not exist.",
      "VPhysMatMgr::LoadMaterials() Material lava does not exist.",
      ("VPhysMatMgr::LoadMaterials() pair_stone&stone.static_friction=-2.000000 is out of range (0 to 10); "
       "using 0"),
      "VPhysMatMgr::LoadMaterials() pair_stone&stone.softness=nan is out of range (0 to 1); using 0.1",
  };
  for (const char* e : expected) EXPECT_TRUE(rc.Reported(e)) << e << "\n" << rc.All();
  // The exact total makes any additional report fail the test, not just a missing one.
  EXPECT_EQ(rc.Total(), 9);
  const int stone = mgr.GetMaterial("stone");
  // A bad value spoils only itself: the elasticity in the same block as the two rejected numbers
  // still takes effect.
  EXPECT_FLOAT_EQ(mgr.GetPair(stone, stone)->elasticity, 0.9f);
  EXPECT_FLOAT_EQ(mgr.GetPair(stone, stone)->staticFriction, 0);
  EXPECT_FLOAT_EQ(mgr.GetPair(stone, stone)->softness, 0.1f);
}

TEST(VPhysMatMgr, MainFileThenTheTracksOwn) {
  testkit::TempDir dir(true);
  PNewtonWorld w;
  VPhysMatMgr mgr(&w);
  ReportCapture rc;
  // Neither file exists yet. The missing main file is reported, and the manager is left usable
  // with the default material and its pair with itself.
  mgr.LoadMaterials("data/tracks/oval");
  EXPECT_TRUE(rc.Reported(
      "VPhysMatMgr::LoadMaterials() Materials can not be loaded, missing data/physics/materials.ini."));
  EXPECT_EQ(mgr.GetMaterialCount(), 1);  // only "default"
  EXPECT_EQ(mgr.GetPairCount(), 1);
  WriteMatFile("data/physics/materials.ini", "materials\n{\n  asphalt\n}\n");
  WriteMatFile("data/tracks/oval/materials.ini",
               "materials\n{\n  kerb\n}\npair_asphalt&kerb\n{\n  static_friction=1.2\n}\n");
  // The track's file pairs its own kerb with asphalt from the main file, so the main file has to
  // be read first. The count is default, asphalt and kerb.
  mgr.LoadMaterials("data/tracks/oval");
  EXPECT_EQ(mgr.GetMaterialCount(), 3);
  EXPECT_FLOAT_EQ(mgr.GetPair(mgr.GetMaterial("asphalt"), mgr.GetMaterial("kerb"))->staticFriction, 1.2f);
  // A reload starts afresh and reuses the kit's groups.
  const int groups = platform::PhysMaterialGroupCount(w.GetKitWorld());
  // A null track path loads the main file alone, so kerb disappears and the count drops from 3 to
  // 2. The kit's group count must not grow, or each reload would use up more groups.
  mgr.LoadMaterials(nullptr);
  EXPECT_EQ(mgr.GetMaterialCount(), 2);
  EXPECT_EQ(platform::PhysMaterialGroupCount(w.GetKitWorld()), groups);
}

// The track body carries no owner: its material comes from the face.
TEST(VPhysMatMgr, ContactsTakeTheirPairsElasticityThroughTheFace) {
  PNewtonWorld w;
  VPhysMatMgr mgr(&w);
  std::unique_ptr<QInfo> t(Tree(kMaterials));
  mgr.LoadMaterials();  // no file: the default material only
  // This adds to what is loaded, whereas LoadMaterials starts afresh; in the opposite order the
  // rubber, metal and mud groups would be lost.
  mgr.LoadMaterialFile(t.get());
  const int rubber = mgr.GetMaterial("rubber");
  Floor floor(&w, mgr.GetMaterial("metal"), mgr.GetMaterial("mud"));
  // With the centre at 2.5 and a radius of 0.5, each ball falls 2 m.
  auto onMetal = Ball(&w, rubber, -5, 2.5f), onMud = Ball(&w, rubber, 5, 2.5f);
  float top[2] = {0, 0};
  bool landed[2] = {false, false};
  // 1.5 s covers the first bounce: the fall takes about 0.64 s and the rise after it about 0.51 s,
  // so the peak comes near 1.15 s, before the second landing.
  for (int i = 0; i < 1500; i++) {
    w.Update(0.001f);
    PRigidBody* b[2] = {onMetal.get(), onMud.get()};
    for (int k = 0; k < 2; k++) {
      b[k]->Sync(0.001f);
      // Heights count only after landing, or the starting height of 2.5 would be the maximum. The
      // upward speed catches the bouncing ball; the height test, 2 cm above rest, catches one that
      // does not bounce.
      landed[k] = landed[k] || b[k]->GetLinearVelocity().y > 0 || b[k]->GetPosition().y < 0.52f;
      if (landed[k]) top[k] = std::max(top[k], b[k]->GetPosition().y);
    }
  }
  // Rebound speed is 0.8 of the landing speed, and height goes with its square: 0.64 x 2 m = 1.28
  // m.
  EXPECT_NEAR(top[0] - 0.5f, 0.64f * 2, 0.1f);  // elasticity 0.8
  EXPECT_LT(top[1] - 0.5f, 0.02f);              // elasticity 0
  EXPECT_EQ(w.GetContactCount(), 0);            // the default pair's counter gave way
}

// --- Sounds and particles ------------------------------------------------------------

namespace {

// The spawn hook is a plain function without a user pointer, so its sum lives in a global. A test
// must zero it before the part it measures.
int g_spawns = 0;
void CountSpawn(WorldParticleEmitter*, const DVector3*, const float*, const DVector3*, int count) {
  g_spawns += count;
}

// Elasticity 0 keeps a dropped ball from bouncing into a second impact. The glass pair leaves out
// its factor, and the scratch smoothness of 1.0 is above what the loader accepts; both are there
// to be checked.
const char* kSoundMaterials =
    "materials\n{\n  rubber\n  metal\n  glass\n}\n"
    "pair_rubber&metal\n{\n  static_friction=0.05\n  kinetic_friction=0.05\n  elasticity=0\n"
    "  sound\n  {\n    impact\n    {\n      file=hit.wav\n      factor=0.1\n      speedthreshold=1\n    }\n"
    "    scratch\n    {\n      file=scratch.wav\n      forcethreshold=1\n      smoothness=1.0\n"
    "      particlesystem=sparks\n    }\n  }\n}\n"
    "pair_rubber&glass\n{\n  elasticity=0\n  sound\n  {\n    impact\n    {\n      file=hit.wav\n"
    "      speedthreshold=1\n    }\n  }\n}\n";

// Runs a whole manager, since sounds and particles need its audio, particle manager and physics
// world. The settings and sound files must be written before Create and LoadMaterials read them.
// The world belongs to the manager, so bodies made in a test have to be gone before TearDown; as
// locals of the test body they are.
class VPhysMatMgrSound : public ::testing::Test {
 protected:
  testkit::TempDir dir{true};
  VManager* m = nullptr;
  VPhysMatMgr* mgr = nullptr;
  PNewtonWorld* world = nullptr;
  void SetUp() override {
    WriteMatFile("vorta.ini", "audio\n{\n  enable=1\n}\n");
    WriteMatFile("data/renderer/particles.ini", "sparks\n{\n  max_particles=100\n}\n");
    WriteMatFile("data/physics/materials.ini", kSoundMaterials);
    // The two sounds lie in different places on purpose: hit.wav is found by its bare name,
    // scratch.wav under data/audio.
    testsupport::WriteWav("hit.wav", 22050);
    std::filesystem::create_directories("data/audio");
    testsupport::WriteWav("data/audio/scratch.wav", 22050);
    m = new VManager(1);
    // The slot holds an untyped pointer, so the scene comes with a function that casts it back and
    // deletes it. It is filled before Create runs.
    m->GetSlot(VManager::SLOT_SCENE_GRAPH) =
        VManagerSlot{new WorldScene(), [](void* o) { delete static_cast<WorldScene*>(o); }};
    ASSERT_TRUE(m->Create());
    mgr = m->GetPhysMatMgr();
    world = m->GetPhysicsWorld();
    ASSERT_NE(mgr, nullptr);
    ASSERT_NE(world, nullptr);
    ASSERT_NE(m->GetParticleManager(), nullptr);
    m->GetParticleManager()->FindSystem("sparks")->SetSpawnHook(CountSpawn);
    // Loaded after the particle manager exists, because the scratch block looks up its "sparks"
    // system by name.
    mgr->LoadMaterials();
  }
  void TearDown() override { delete m; }
  // One painted frame: 16 steps, then the frame's sound update.
  void Frame(PRigidBody* b, const DVector3* keepVelocity = nullptr) {
    for (int i = 0; i < 16; i++) {
      // Set again before every step, so friction cannot slow the body within the frame.
      if (keepVelocity) b->SetVelocity(*keepVelocity);
      world->Update(0.001f);
      b->Sync(0.001f);
    }
    mgr->UpdateContactSounds();
  }
  static float Volume(uint32_t voice) {
    // Starts below any real volume, so a call that sets nothing is not mistaken for silence.
    float v = -1;
    platform::AudioVoiceGetVolume(voice, &v);
    return v;
  }
};

}  // namespace

TEST_F(VPhysMatMgrSound, PairsLoadTheirSoundsAndParticles) {
  const int rubber = mgr->GetMaterial("rubber");
  VPhysMatPair* metal = mgr->GetPair(rubber, mgr->GetMaterial("metal"));
  ASSERT_NE(metal->impactSound, nullptr);
  ASSERT_NE(metal->scratchSound, nullptr);  // found under data/audio
  EXPECT_FLOAT_EQ(metal->impactFactor, 0.1f);
  EXPECT_FLOAT_EQ(metal->impactSpeedThreshold, 1);
  EXPECT_FLOAT_EQ(metal->scratchForceThreshold, 1);
  EXPECT_FLOAT_EQ(metal->scratchAngleThreshold, 2);  // default when a scratch sound loads
  // The file asks for 1.0; the loader holds the value just below 1.
  EXPECT_FLOAT_EQ(metal->scratchSmoothness, 0.9999f);
  EXPECT_EQ(metal->scratchParticles, m->GetParticleManager()->FindSystem("sparks"));
  // A sound named without a factor plays at factor 1, not silently.
  VPhysMatPair* glass = mgr->GetPair(rubber, mgr->GetMaterial("glass"));
  ASSERT_NE(glass->impactSound, nullptr);
  EXPECT_FLOAT_EQ(glass->impactFactor, 1);
  std::unique_ptr<QInfo> bad(
      Tree("pair_metal&glass\n{\n  sound\n  {\n    impact\n    {\n      file=none.wav\n    }\n  }\n}\n"));
  ReportCapture rc;
  // Adds a pair to the materials SetUp loaded. A missing sound file is reported, and the pair is
  // still made, with a null impact sound.
  mgr->LoadMaterialFile(bad.get());
  EXPECT_TRUE(rc.Reported("VPhysMatMgr::LoadMaterials(): can't load none.wav (file does not exist?)."));
  EXPECT_EQ(mgr->GetPair(mgr->GetMaterial("metal"), mgr->GetMaterial("glass"))->impactSound, nullptr);
}

TEST_F(VPhysMatMgrSound, ImpactPlaysAtFactorTimesNormalSpeed) {
  const int rubber = mgr->GetMaterial("rubber");
  Floor floor(world, mgr->GetMaterial("metal"), mgr->GetMaterial("glass"));
  // A fall of 1 m, which ends at sqrt(2 x 9.81 x 1) = 4.43 m/s after about 0.45 s. The 40 frames
  // of 16 ms run 0.64 s, so both balls have landed by the end.
  auto onMetal = Ball(world, rubber, -5, 1.5f), onGlass = Ball(world, rubber, 5, 1.5f);
  VPhysMatPair* metal = mgr->GetPair(rubber, mgr->GetMaterial("metal"));
  VPhysMatPair* glass = mgr->GetPair(rubber, mgr->GetMaterial("glass"));
  for (int f = 0; f < 40; f++) {
    Frame(onMetal.get());
    // Frame steps the world for both balls but syncs just the one it is given.
    onGlass->Sync(0.001f);
  }
  // Landed at about 4.4 m/s: factor 0.1 gives 0.44; factor 1 is full.
  const uint32_t hit = metal->impactSound->GetChannel()->GetChannel();
  ASSERT_TRUE(platform::AudioVoiceValid(hit));
  EXPECT_NEAR(Volume(hit), 0.44f, 0.06f);
  const uint32_t loud = glass->impactSound->GetChannel()->GetChannel();
  ASSERT_TRUE(platform::AudioVoiceValid(loud));
  EXPECT_GT(Volume(loud), 0.95f);
  // A ball at rest (|r| below 1 m/s) makes no sound and no scratch.
  EXPECT_EQ(mgr->GetContactCount(true), 0);
  EXPECT_EQ(mgr->GetContactCount(false), 0);
}

TEST_F(VPhysMatMgrSound, ScratchKeepsOneVoiceWhileSlidingThenFades) {
  const int rubber = mgr->GetMaterial("rubber");
  // The box starts across the seam at x = 0, so both halves are metal and the pair is the same on
  // either side.
  Floor floor(world, mgr->GetMaterial("metal"), mgr->GetMaterial("metal"));
  auto box = std::make_unique<PRigidBody>(world);
  // At 3 m/s the product is about 3 x 981000 x 1e-6 = 2.9 per step; a mass of 1 would give some
  // 0.00003.
  const float mass = 100000;  // heavy: its scratch throws sparks (|r| F 1e-6 per step)
  box->CreateBox(DVector3(1, 1, 1));
  // Inertia of a solid unit cube: mass x (1 + 1) / 12.
  box->SetMass(mass, mass / 6, mass / 6, mass / 6);
  box->AddWorldForce(DVector3(0, -kG * mass, 0));
  // Half the box's height, so it begins in contact with the floor instead of dropping onto it.
  box->SetPosition(DVector3(0, 0.5f, 0));
  box->GetBody()->SetMaterialGroup(rubber);
  VPhysMatPair* pair = mgr->GetPair(rubber, mgr->GetMaterial("metal"));
  for (int f = 0; f < 3; f++) Frame(box.get());
  EXPECT_EQ(mgr->GetContactCount(false), 0);
  g_spawns = 0;
  const DVector3 slide(3, 0, 0);
  Frame(box.get(), &slide);
  // Taken after the first sliding frame as the reference: later frames must keep this same voice,
  // and the fade is followed on it.
  const uint32_t voice = pair->scratchSound->GetChannel()->GetChannel();
  ASSERT_TRUE(platform::AudioVoiceValid(voice));
  for (int f = 0; f < 20; f++) {
    Frame(box.get(), &slide);
    EXPECT_EQ(pair->scratchSound->GetChannel()->GetChannel(), voice) << f;  // no second start
    EXPECT_TRUE(platform::AudioVoiceValid(voice));
    EXPECT_GE(mgr->GetContactCount(false), 1);
  }
  EXPECT_GT(g_spawns, 0);
  EXPECT_EQ(mgr->GetFadingCount(), 0);
  // Stopped: the contact no longer scratches; its voice fades 0.1 a frame.
  box->SetVelocity(DVector3());
  Frame(box.get());
  Frame(box.get());
  ASSERT_EQ(mgr->GetFadingCount(), 1);
  float last = Volume(voice);
  int frames = 0;
  // The frame limit ends the loop even if the fade never finishes.
  while (mgr->GetFadingCount() > 0 && frames < 20) {
    Frame(box.get());
    frames++;
    // When the last fade ends the voice is released, so its volume is read only while one remains.
    if (mgr->GetFadingCount() > 0) {
      EXPECT_NEAR(Volume(voice), std::max(0.0f, last - 0.1f), 0.01f);
      last = Volume(voice);
    }
  }
  // From full volume, ten frames of 0.1 reach zero, and one more is allowed for dropping the
  // voice.
  EXPECT_LE(frames, 11);
  EXPECT_FALSE(platform::AudioVoiceValid(voice));
}
