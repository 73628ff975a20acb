// Movable track objects: the four kinds built from geometry.ini by ".type",
// their models moved to their centre, one-body and bone-body objects with
// bodies, shapes and joints in the physics world, skinned objects playing
// their sequences, the list's group commands, caps and cursor, and
// geometry.ini written back with every movable key kept.
#include <dynel/pnewtonworld.h>
#include <engine/track/vanimatedanibone.h>
#include <engine/track/vanimatedphy.h>
#include <engine/track/vanimatedphybone.h>
#include <engine/track/vanimatedvoid.h>
#include <engine/track/venv.h>
#include <engine/track/vmovablebody.h>
#include <engine/track/vmovablecursor.h>
#include <engine/track/vmovablelist.h>
#include <engine/track/vtrackmodel.h>
#include <engine/track/vtrackvrml.h>
#include <marl/danimmixer.h>
#include <marl/danimsequence.h>
#include <marl/danimstate.h>
#include <marl/dbox.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <tessel/qalloc.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <world/worldscene.h>
#include <world/worldtransformationnode.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <support/movablefiles.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace fs = std::filesystem;

namespace {

// The engine stand-in with the simulated time and the environment.
class Engine : public tracktest::Engine {
 public:
  // The list takes its time steps from this clock, which moves only when a test or StepWorld
  // changes it.
  int GetSimTimeMs() const override { return simTime; }
  Venv* GetEnvironment() const override { return env; }
  int simTime = 0;
  Venv* env = nullptr;
};

// A probe kind that keeps the deltas it was stepped with.
class Probe : public VAnimated {
 public:
  Probe() : VAnimated("probe") {}
  int GetType() const override { return 0; }
  // Copies the number, not the pointer, because what it points to may have changed by the time the
  // test looks.
  void Update(const int* deltaMs) override { deltas.push_back(*deltaMs); }
  std::vector<int> deltas;
};

// Gives each test an empty list wired to its own scene, physics world, environment and engine,
// with model files on disk. A test describes its objects with Read, builds them with Load or Add,
// and moves time forward with StepWorld.
class VMovables : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = std::make_unique<WorldScene>();
    // The engine hands out the world and the environment, so both are set before any object is
    // built through the list.
    engine.world = &world;
    engine.env = &env;
    list.SetEngine(&engine);
    context.scene = scene.get();
    context.folder = "trk";
    list.SetContext(context);
    // The crate lies away from the origin on purpose: its centre is (3, 1, 4) and its size 2 x 2 x
    // 4, numbers that the centring tests and the Crate keys rely on.
    ASSERT_TRUE(tracktest::WriteBox("trk/crate.dof", DVector3(2, 0, 2), DVector3(4, 2, 6)));
    ASSERT_TRUE(tracktest::WriteBox("trk/doll.dof", DVector3(0, 0, 0), DVector3(1, 1, 1)));
    // Shares its base name with doll.dof, which pairs the skeleton, skin and sequences with that
    // model; a model without such a file cannot become an animated object.
    testkit::WriteFile("trk/doll.anim", tracktest::AnimFile());
  }
  void TearDown() override {
    // The objects go while the scene and the physics world they were built with still exist.
    list.Clear();
    scene.reset();
  }
  // geometry.ini text with the objects' blocks.
  void Read(const std::string& objects) {
    // Wrapping the blocks in "objects" makes the keys read as objects.crate.type and so on. Each
    // call replaces the whole tree, so a test lists all its objects in one call.
    info = std::make_unique<QInfo>("");
    const std::string text = "objects\n{\n" + objects + "}\n";
    info->ReadText(text.c_str(), text.size());
  }
  // The caller owns the result until AddMovableBody accepts it; tests that do not add it hold it
  // in a unique_ptr.
  VAnimated* Load(const char* key) { return list.LoadMovableBody(key, info.get()); }
  // Loads and adds; fails the test when the object is not built.
  template <class T>
  T* Add(const char* key) {
    // The list owns the object afterwards. The cast gives null for an object of another kind, so
    // callers assert on the result as well.
    VAnimated* o = Load(key);
    EXPECT_NE(o, nullptr) << key;
    if (!o) return nullptr;
    list.AddMovableBody(o);
    return dynamic_cast<T*>(o);
  }
  // Runs one millisecond per turn: the list first, then the world, then the clock. The list
  // therefore shows the bodies as they were before the latest world step, and a test that compares
  // model with body calls list.Update() once more.
  void StepWorld(int ms) {
    for (int i = 0; i < ms; i++) {
      list.Update();
      world.Update(0.001f);
      engine.simTime++;
    }
  }

  // Members are destroyed in reverse order, so the list goes before the engine, environment, world
  // and scene it uses, and the graphics globals outlast them all.
  testkit::TempDir tmp{true};
  tracktest::GraphicsGlobals graphics;
  std::unique_ptr<WorldScene> scene;
  PNewtonWorld world;
  Venv env;
  Engine engine;
  VAnimated::Context context;
  VMovableList list;
  std::unique_ptr<QInfo> info;
};

using Keys = std::vector<std::string>;

// One object block of geometry.ini from dotted "key=value" lines, nested
// into blocks as the file keeps them.
std::string Object(const std::string& name, const Keys& keys) {
  struct Node {
    std::string name, value;
    std::vector<Node> children;
    // Finds or appends, so bone0.bonename and bone0.uniqueid land in one bone0 block. The
    // reference holds only until the next append to the same vector; the loop in Object only walks
    // downwards from it.
    Node& Child(const std::string& n) {
      for (Node& c : children)
        if (c.name == n) return c;
      children.push_back({n, "", {}});
      return children.back();
    }
    void Write(std::string* out, int depth) const {
      const std::string pad(size_t(depth) * 2, ' ');
      // Only a leaf writes its value; a node with children becomes a block in braces.
      if (children.empty()) {
        *out += pad + name + "=" + value + "\n";
        return;
      }
      *out += pad + name + "\n" + pad + "{\n";
      for (const Node& c : children) c.Write(out, depth + 1);
      *out += pad + "}\n";
    }
  } root{name, "", {}};
  for (const std::string& k : keys) {
    const size_t eq = k.find('=');
    Node* n = &root;
    size_t at = 0;
    // Only dots before the equals sign split the path, so the one in a value such as 0.5 is left
    // alone. For "bone0.size_phys.x=0.5" the loop steps into bone0 and size_phys, and the line
    // after it stores 0.5 under x. When no dot is left, find returns npos, which is not below eq,
    // and the loop ends.
    for (size_t dot; (dot = k.find('.', at)) < eq; at = dot + 1) n = &n->Child(k.substr(at, dot - at));
    n->Child(k.substr(at, eq - at)).value = k.substr(eq + 1);
  }
  std::string out;
  // Starts at depth 1 because Read puts the text inside the objects block.
  root.Write(&out, 1);
  return out;
}

// Later keys win: when a key occurs twice, Object finds the existing node and overwrites its
// value.
Keys Join(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A crate of the box model, group 3, a box body of 2 x 2 x 4 m.
std::string Crate(int type, const char* name = "crate", const Keys& extra = {}) {
  // The body size equals the size of the box model, so body and model coincide once the model is
  // centred.
  return Object(name, Join({"file=crate.dof", "type=" + std::to_string(type), "group=3", "size_phys.x=2",
                            "size_phys.y=2", "size_phys.z=4", "shape=0"},
                           extra));
}

// A skinned object: kind 2 with two bone bodies (the knee jointed to the
// hip by bone name, the hip to the world) or kind 4.
std::string Doll(int type, const char* name = "doll", int group = 3, const Keys& extra = {}) {
  // The unique ids 7 and 8 are looked up by the bone and cursor tests. A parent id of 1000 stands
  // for the world.
  Keys k = {"file=doll.dof", "type=" + std::to_string(type), "group=" + std::to_string(group)};
  if (type == 2)
    k = Join(k,
             {"bonecount=2", "bone0.bonename=hip", "bone0.size_phys.x=0.5", "bone0.size_phys.y=0.2",
              "bone0.size_phys.z=0.2", "bone0.uniqueid=7", "bone0.joint.parentid=1000", "bone1.bonename=knee",
              "bone1.size_phys.x=0.5", "bone1.size_phys.y=0.2", "bone1.size_phys.z=0.2", "bone1.uniqueid=8",
              "bone1.joint.parentbonename=hip", "bone1.joint.pivot.y=-0.5"});
  return Object(name, Join(k, extra));
}

}  // namespace

// --- Kinds --------------------------------------------------------------------

TEST_F(VMovables, TheTypeKeyChoosesTheKindAndItsNumber) {
  struct Case {
    int type;
    int hostKind;  // 0 a race host, 1 the track editor
    int expected;  // -1: no object
  } cases[] = {{0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 0, 2}, {4, 0, 4}, {3, 0, -1}, {5, 0, -1}};
  // A type 0 entry is the only one here whose result depends on the host: kind 0 in the editor,
  // kind 1 in a race. Types 3 and 5 give no object.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " host " << c.hostKind);
    engine.kind = c.hostKind;
    // Types 2 and 4 need a skeleton, which only the doll has.
    Read(c.type == 2 || c.type == 4 ? Doll(c.type) : Crate(c.type));
    // The object never enters the list, so the unique_ptr frees it at the end of each turn.
    std::unique_ptr<VAnimated> o(Load(c.type == 2 || c.type == 4 ? "objects.doll" : "objects.crate"));
    if (c.expected < 0) {
      EXPECT_EQ(o, nullptr);
      continue;
    }
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetType(), c.expected);
    EXPECT_EQ(o->GetGroup(), 3);
    EXPECT_STREQ(o->GetName().cstr(), c.type == 2 || c.type == 4 ? "doll" : "crate");
    // Kind 0 has no body in the editor; a race host gives the same entry one.
    if (c.type == 0) {
      EXPECT_EQ(dynamic_cast<VAnimatedPhy*>(o.get()) != nullptr, c.hostKind == 0);
    }
  }
}

TEST_F(VMovables, AModelIsMovedToTheCentreOfItsBoxAndSavedWhereTheFileHadIt) {
  Read(Crate(0, "crate", {"offset_dyn.x=1", "offset_dyn.y=2", "offset_dyn.z=3"}) +
       Crate(0, "twin", {"offset_dyn.x=1", "offset_dyn.y=2", "offset_dyn.z=3"}) +
       Crate(0, "plain", {"trans_movable_to_zero=0", "offset_dyn.x=1"}));
  // In a race host the type 0 entries would get bodies and the casts to VAnimatedVoid would give
  // null.
  engine.kind = 1;
  auto* crate = Add<VAnimatedVoid>("objects.crate");
  auto* twin = Add<VAnimatedVoid>("objects.twin");
  ASSERT_TRUE(crate && twin);
  EXPECT_TRUE(crate->GetFlags() & VAnimated::FLAG_CENTRED);
  // The middle of the box from (2, 0, 2) to (4, 2, 6) is (3, 1, 4).
  EXPECT_NEAR(crate->GetCentre().x, 3, 1e-6);
  EXPECT_NEAR(crate->GetCentre().y, 1, 1e-6);
  EXPECT_NEAR(crate->GetCentre().z, 4, 1e-6);
  // Moving the vertices by minus the centre must not move the object in the world, so the centre
  // is added to the position: (1, 2, 3) + (3, 1, 4) = (4, 3, 7).
  EXPECT_NEAR(crate->GetPosition().x, 4, 1e-6);
  EXPECT_NEAR(crate->GetPosition().y, 3, 1e-6);
  EXPECT_NEAR(crate->GetPosition().z, 7, 1e-6);
  DBox box;
  crate->GetModel()->GetGeode()->GetBoundingBox(&box);
  // The vertices themselves have moved: x now starts at 2 - 3 = -1 and z ends at 6 - 4 = 2.
  EXPECT_NEAR(box.min.x, -1, 1e-6);
  EXPECT_NEAR(box.max.z, 2, 1e-6);
  // Elements 12 to 14 of the matrix hold the translation, so this is the object's x.
  EXPECT_NEAR(crate->GetModel()->GetTransformNode()->local.m[12], 4, 1e-6);
  // The second user of the shared model does not move it again, and knows
  // its centre all the same.
  EXPECT_EQ(twin->GetModel()->GetGeode(), crate->GetModel()->GetGeode());
  twin->GetModel()->GetGeode()->GetBoundingBox(&box);
  EXPECT_NEAR(box.min.x, -1, 1e-6);
  // 3 + 4 = 7; had the twin lost the shared model's centre, it would stand at 3.
  EXPECT_NEAR(twin->GetPosition().z, 7, 1e-6);

  // Saving takes the centre off again, (4, 3, 7) - (3, 1, 4) = (1, 2, 3), so repeated loading and
  // saving does not make the object drift.
  VMovableList::SaveMovable("objects.crate", crate, *info);
  EXPECT_FLOAT_EQ(info->GetFloat("objects.crate.offset_dyn.x"), 1);
  EXPECT_FLOAT_EQ(info->GetFloat("objects.crate.offset_dyn.y"), 2);
  EXPECT_FLOAT_EQ(info->GetFloat("objects.crate.offset_dyn.z"), 3);
  EXPECT_TRUE(info->GetBool("objects.crate.trans_movable_to_zero", true));
  EXPECT_EQ(info->GetInt("objects.crate.type"), 0);

  // The plain object uses the same file but must not be centred, so the two users of the moved
  // model are removed first.
  list.Clear();
  auto* plain = Add<VAnimatedVoid>("objects.plain");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->GetFlags() & VAnimated::FLAG_CENTRED);
  EXPECT_FLOAT_EQ(plain->GetPosition().x, 1);
}

// --- One body -----------------------------------------------------------------

TEST_F(VMovables, AOneBodyObjectFallsWithTheEnvironmentsGravityAndTheModelFollows) {
  struct Case {
    const char* settings;  // the main settings' environment block
    bool falls;
  } cases[] = {
      {"", true}, {"environment\n{\n  gravity=0\n}\n", false}, {"environment\n{\n  gravity=9.81\n}\n", true}};
  Read(Crate(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    QInfo main("");
    main.ReadText(c.settings, std::strlen(c.settings));
    // Loaded before the object is built, so that its body lives under this case's gravity from the
    // first step. Without a gravity key the standard value applies, while an explicit 0 is kept.
    env.LoadSettings(main);
    auto* crate = Add<VAnimatedPhy>("objects.crate");
    ASSERT_TRUE(crate && crate->GetBody());
    const float y0 = crate->GetBody()->GetInitialPosition().y;
    StepWorld(500);
    // StepWorld ends with a world step, so the model needs this further update to catch up with
    // its body.
    list.Update();
    DMatrix4 kit;
    // Element 13 is the height. A fall of half a second covers 0.5 * 9.81 * 0.25 = 1.23 m; the
    // tolerance of 0.1 leaves room for the error of stepping in milliseconds.
    crate->GetBody()->GetKitMatrix(&kit);
    // Half a second of free fall, or none.
    EXPECT_NEAR(kit.m[13], c.falls ? y0 - 0.5f * 9.81f * 0.25f : y0, c.falls ? 0.1f : 1e-4f);
    EXPECT_EQ(crate->GetModel()->GetTransformNode()->local.m[13], kit.m[13]);
    // A reset puts body and model back.
    list.Reset(-1);
    // Group -1 addresses every group, so the crate of group 3 is reset too.
    crate->GetBody()->GetKitMatrix(&kit);
    EXPECT_NEAR(kit.m[13], y0, 1e-5);
    EXPECT_EQ(crate->GetModel()->GetTransformNode()->local.m[13], crate->GetMatrix().m[13]);
    list.Clear();
  }
}

TEST_F(VMovables, BodyKeysGiveShapeMassIdAndTheHullWhenNoSizeIsGiven) {
  // Shape 1 appears with and without a size: with one it is a sphere, without one the body takes
  // the hull of the model. Shape 3 without a size and the unknown shape 7 are both refused.
  Read(Crate(1, "crate", {"mass=25", "inertia.y=3", "freeze=0", "uniqueid=12"}) +
       Object("hull", {"file=crate.dof", "type=1", "shape=1"}) +
       Object("ball",
              {"file=doll.dof", "type=1", "shape=1", "size_phys.x=1", "size_phys.y=1", "size_phys.z=1"}) +
       Object("ghost", {"file=crate.dof", "type=1", "shape=3"}) +
       Object("odd", {"file=crate.dof", "type=1", "shape=7", "size_phys.x=1"}));
  auto* crate = Add<VAnimatedPhy>("objects.crate");
  ASSERT_TRUE(crate);
  VMovableBody* b = crate->GetBody();
  EXPECT_EQ(b->GetShapeCode(), PRigidBody::SHAPE_BOX);
  EXPECT_FLOAT_EQ(b->GetMass(), 25);
  // Only inertia.y is given, so x shows the default of 0.8.
  EXPECT_FLOAT_EQ(b->GetInertia().x, 0.8f);
  EXPECT_FLOAT_EQ(b->GetInertia().y, 3);
  EXPECT_FALSE(b->autoFreeze);
  EXPECT_EQ(b->uniqueId, 12);
  EXPECT_EQ(list.FindBody(12), b);
  EXPECT_EQ(list.FindBody(13), nullptr);
  auto* hull = Add<VAnimatedPhy>("objects.hull");
  ASSERT_TRUE(hull);
  EXPECT_EQ(hull->GetBody()->GetShapeCode(), PRigidBody::SHAPE_HULL);  // whatever its shape says
  auto* ball = Add<VAnimatedPhy>("objects.ball");
  ASSERT_TRUE(ball);
  EXPECT_EQ(ball->GetBody()->GetShapeCode(), PRigidBody::SHAPE_SPHERE);
  ReportCapture rc;
  // A refused object comes back as null, with a warning that names its key in geometry.ini.
  EXPECT_EQ(Load("objects.ghost"), nullptr);
  EXPECT_EQ(Load("objects.odd"), nullptr);
  EXPECT_TRUE(rc.Warned("LoadMovableBodyPhy failed for objects.ghost"));
  EXPECT_TRUE(rc.Warned("LoadMovableBodyPhy failed for objects.odd"));
  // The ball is the third object added, after crate and hull, and the two refused ones took no
  // place. The key "ball" plays no part in the name.
  EXPECT_EQ(list.FindByName("doll"), 2);  // named after its model file
  EXPECT_EQ(list.FindByName("nothing"), -1);
}

TEST_F(VMovables, JointsLinkToTheWorldOrAKnownBodyAndAnUnknownParentStaysFree) {
  // Covers the three outcomes of a parent id: 1000 for the world, 1 for a body in the list, and 99
  // for a body that does not exist.
  Read(Crate(1, "anchor", {"uniqueid=1", "joint.parentid=1000", "joint.pivot.y=1"}) +
       Crate(1, "chain", {"uniqueid=2", "joint.parentid=1", "joint.limit1a=0.5"}) +
       Crate(1, "loose", {"uniqueid=3", "joint.parentid=99"}));
  auto* anchor = Add<VAnimatedPhy>("objects.anchor");
  auto* chain = Add<VAnimatedPhy>("objects.chain");
  auto* loose = Add<VAnimatedPhy>("objects.loose");
  ASSERT_TRUE(anchor && chain && loose);
  // Linking is a step of its own after all objects are added, when parent ids can be looked up
  // among all the bodies.
  list.LinkJoints();
  EXPECT_TRUE(anchor->GetBody()->HasJoint());
  // A null parent together with HasJoint() means jointed to the world; a free body has a null
  // parent too, so both have to be checked.
  EXPECT_EQ(anchor->GetBody()->jointParent, nullptr);
  EXPECT_FLOAT_EQ(anchor->GetBody()->jointPivotOffset.y, 1);
  EXPECT_TRUE(chain->GetBody()->HasJoint());
  EXPECT_EQ(chain->GetBody()->jointParent, anchor->GetBody());
  EXPECT_FLOAT_EQ(chain->GetBody()->limits[0], 0.5f);
  EXPECT_FALSE(loose->GetBody()->HasJoint());
  // Removing the parent frees the body jointed to it first.
  EXPECT_TRUE(list.RemoveObject(anchor));
  // Without this the chain would keep a pointer to a deleted body, and the steps at the end of the
  // test would run into it.
  EXPECT_FALSE(chain->GetBody()->HasJoint());
  EXPECT_EQ(chain->GetBody()->jointParent, nullptr);
  EXPECT_EQ(list.GetCount(), 2);
  // The later objects move down to close the gap, so an index kept from before a removal may name
  // another object.
  EXPECT_EQ(list.Get(0), chain);
  // Two objects remain, so index 2 is one past the end.
  EXPECT_FALSE(list.Remove(2));
  StepWorld(10);
}

// --- Bone bodies and animation ------------------------------------------------

TEST_F(VMovables, BoneBodiesFollowTheirBonesAndABoneWithoutSizeFailsTheObject) {
  // The broken object names a real bone but gives no size; the stranger gives a size but names a
  // bone the skeleton lacks. Either fault refuses the whole object, not just the one body.
  Read(Doll(2) + Object("broken", {"file=doll.dof", "type=2", "bonecount=1", "bone0.bonename=hip"}) +
       Object("stranger",
              {"file=doll.dof", "type=2", "bonecount=1", "bone0.bonename=elbow", "bone0.size_phys.x=1"}));
  auto* doll = Add<VAnimatedPhyBone>("objects.doll");
  ASSERT_TRUE(doll);
  ASSERT_EQ(doll->GetBodyCount(), 2);
  EXPECT_STREQ(doll->GetBoneName(1), "knee");
  EXPECT_EQ(doll->GetBody(0)->GetShapeCode(), PRigidBody::SHAPE_BOX);  // default shape with a size
  // The knee names its parent by bone, "hip", and loading turns that into the id of the hip's
  // body, 7, and a pointer to it. The joints are checked only after LinkJoints.
  EXPECT_EQ(doll->GetBody(1)->parentId, 7);
  EXPECT_EQ(doll->GetBody(1)->jointParent, doll->GetBody(0));
  EXPECT_EQ(list.FindBody(8), doll->GetBody(1));
  // The knee's body starts where its bone is: 1 m above the object.
  EXPECT_NEAR(doll->GetBody(1)->GetInitialPosition().y - doll->GetPosition().y, 1, 1e-5);
  list.LinkJoints();
  EXPECT_TRUE(doll->GetBody(0)->HasJoint());
  EXPECT_TRUE(doll->GetBody(1)->HasJoint());
  // Runs the jointed bodies in the world for a few steps; there is no expectation beyond getting
  // through.
  StepWorld(20);

  ReportCapture rc;
  EXPECT_EQ(Load("objects.broken"), nullptr);
  EXPECT_EQ(Load("objects.stranger"), nullptr);
  EXPECT_TRUE(rc.Warned("LoadMovableBodyPhy failed for objects.broken"));
  EXPECT_TRUE(rc.Warned("LoadMovableBodyPhy failed for objects.stranger"));
}

TEST_F(VMovables, TheFiftiethBoneBodyIsRefused) {
  Read(Doll(2));
  auto* doll = Add<VAnimatedPhyBone>("objects.doll");
  ASSERT_TRUE(doll);
  // Starts at the two bodies from the file and fills up to the limit of 49. Several bodies may sit
  // on the same bone.
  while (doll->GetBodyCount() < VAnimatedPhyBone::MAX_BODIES)
    ASSERT_TRUE(doll->AddRigidBody(new VMovableBody(&world), "knee"));
  ReportCapture rc;
  // A refused body stays with the caller, so the unique_ptr has to free it; the accepted ones
  // above belong to the object.
  auto extra = std::make_unique<VMovableBody>(&world);
  EXPECT_FALSE(doll->AddRigidBody(extra.get(), "knee"));
  EXPECT_FALSE(doll->AddRigidBody(extra.get(), ""));
  // The text ends in "bone knee.", so only the refusal of the first attempt is counted.
  EXPECT_EQ(rc.Count("VAnimatedPhyBone::AddRigidBody failed to add physicsbody to list. body of bone knee."),
            1);
  EXPECT_EQ(doll->GetBodyCount(), 49);
  EXPECT_TRUE(doll->RemoveBody(48));
  // The removal above left 48 bodies, so index 48 is now past the end.
  EXPECT_FALSE(doll->RemoveBody(48));
  // Removing by name takes away one body, not every body on that bone: the count goes from 48 to
  // 47.
  EXPECT_TRUE(doll->RemoveBody("knee"));
  EXPECT_EQ(doll->GetBodyCount(), 47);
}

TEST_F(VMovables, GroupCommandsPlayStopAndResetOnlyTheirGroup) {
  // The dancer and the crate share group 3 while the other doll is in group 5, so each command can
  // be checked for what it must leave alone.
  Read(Doll(4, "dancer", 3) + Doll(4, "other", 5) + Crate(0, "crate"));
  engine.kind = 1;
  auto* dancer = Add<VAnimatedAniBone>("objects.dancer");
  auto* other = Add<VAnimatedAniBone>("objects.other");
  auto* crate = Add<VAnimatedVoid>("objects.crate");
  ASSERT_TRUE(dancer && other && crate);
  // Tells three states apart: stopped, playing with no sequence in the mixer, and playing a
  // sequence, given by name. In the file sequence 0 is "nod" and sequence 1 is "wave".
  auto playing = [](VAnimatedAniBone* o) -> std::string {
    if (!o->IsPlaying()) return "stopped";
    if (o->GetMixer()->GetStateCount() == 0) return "nothing";
    return o->GetMixer()->GetState(0)->GetSequence()->GetName();
  };
  struct Case {
    const char* command;
    const char* dancer;
    const char* other;
  } cases[] = {
      {"3 playloop 1", "wave", "stopped"},
      {"   5   play 0", "wave", "nod"},
      {"3 stop", "stopped", "nod"},
      {"3 playloop x", "nothing", "nod"},        // stops, plays nothing
      {"3 play 99999999999", "nothing", "nod"},  // no such sequence
      {"3 playloop 2", "nothing", "nod"},
      {"3 play", "nothing", "nod"},
      {"3 rewind", "nothing", "nod"},  // starts with "r" but is not "reset"
      {"3 reset", "nod", "nod"},
      {"rubbish", "nod", "nod"},
      {"99999999999999999999 playloop 1", "nod", "nod"},
      {"3 playloop 1", "wave", "nod"},
      {"reset", "nod", "nod"},
      {"", "nod", "nod"},
  };
  // The cases build on each other: each starts from what the one before left, so their order
  // matters. A bad sequence number still stops the old sequence, while an unreadable or
  // overflowing group number changes nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    list.Command(c.command);
    EXPECT_EQ(playing(dancer), c.dancer);
    EXPECT_EQ(playing(other), c.other);
  }
  // A looping sequence keeps playing; the bones move with it.
  list.Command("3 playloop 1");
  const float before = dancer->GetModel()->GetSkeleton() ? 0 : 1;
  // The 1.5 s stay within the 2 s of "wave".
  StepWorld(1500);
  EXPECT_EQ(playing(dancer), "wave");
  EXPECT_GT(dancer->GetMixer()->GetState(0)->GetTime(), before);

  // "reset" also puts a moved model back on its pose; a group's reset only
  // its own objects.
  crate->GetModel()->GetTransformNode()->local.m[12] = 100;
  // The crate is in group 3, so the displaced x of 100 must survive a reset of group 5.
  list.Command("5 reset");
  EXPECT_EQ(crate->GetModel()->GetTransformNode()->local.m[12], 100);
  list.Command("3 reset");
  EXPECT_EQ(crate->GetModel()->GetTransformNode()->local.m[12], crate->GetMatrix().m[12]);
}

TEST_F(VMovables, AnAnimatedObjectNeedsOnePieceASkeletonASkinAndSequences) {
  // This model has no .anim file beside it, so it lacks the skeleton, skin and sequences; the
  // other object lacks even the model.
  ASSERT_TRUE(tracktest::WriteBox("trk/plain.dof", DVector3(0, 0, 0), DVector3(1, 1, 1)));
  Read(Object("plain", {"file=plain.dof", "type=4"}) + Object("gone", {"file=missing.dof", "type=4"}));
  ReportCapture rc;
  EXPECT_EQ(Load("objects.plain"), nullptr);
  EXPECT_EQ(Load("objects.gone"), nullptr);
  EXPECT_TRUE(rc.Warned("LoadMovableBodyAniBone failed for objects.plain"));
  EXPECT_TRUE(rc.Warned("LoadMovableBodyAniBone failed for objects.gone"));
}

// --- The list ------------------------------------------------------------------

TEST_F(VMovables, TheFiveHundredAndFirstObjectIsRefused) {
  for (int i = 0; i < VMovableList::MAX_OBJECTS; i++)
    ASSERT_TRUE(list.AddMovableBody(new VAnimatedVoid("v")));
  ReportCapture rc;
  // The list does not take over an object it refuses, so the test keeps ownership.
  auto extra = std::make_unique<VAnimatedVoid>("extra");
  EXPECT_FALSE(list.AddMovableBody(extra.get()));
  EXPECT_TRUE(rc.Warned("VScene:AddMovableBody(); limit (500) reached"));
  EXPECT_EQ(list.GetCount(), 500);
  auto* replacement = new VAnimatedVoid("new");
  // The new object takes over slot 499 and belongs to the list from here on; the count stays the
  // same.
  EXPECT_TRUE(list.Replace(499, replacement));
  // Index 500 is past the end and a null object is not accepted. Ownership of the extra object
  // again stays with the test.
  EXPECT_FALSE(list.Replace(500, extra.get()));
  EXPECT_FALSE(list.Replace(0, nullptr));
  EXPECT_EQ(list.FindByName("new"), 499);
}

TEST_F(VMovables, UpdatePassesTheSimulatedTimeSinceTheLastUpdate) {
  engine.simTime = 100;
  // Built when the clock stands at 100, which becomes the starting point: the first update at 130
  // passes 30, not 130.
  VMovableList l(&engine);
  auto* probe = new Probe();
  l.AddMovableBody(probe);
  engine.simTime = 130;
  l.Update();
  l.Update();  // the same millisecond
  engine.simTime = 131;
  l.Update();
  EXPECT_EQ(probe->deltas, (std::vector<int>{30, 0, 1}));
  // The last step of 1 ms is not left standing once the update is over.
  EXPECT_EQ(l.GetDelta(), 0);
}

TEST_F(VMovables, TheCursorWalksEveryBodyOfTheListOrOfOneObject) {
  // The object without a body comes first and the doll has two, so the cursor has to skip one
  // object and stop twice in another.
  Read(Crate(0, "still") + Crate(1, "a", {"uniqueid=5"}) + Doll(2) + Crate(1, "b", {"uniqueid=9"}));
  engine.kind = 1;
  Add<VAnimatedVoid>("objects.still");
  Add<VAnimatedPhy>("objects.a");
  auto* doll = Add<VAnimatedPhyBone>("objects.doll");
  Add<VAnimatedPhy>("objects.b");
  ASSERT_EQ(list.GetCount(), 4);
  // Collects ids until the cursor returns null at either end of the list.
  auto ids = [](VMovableCursor& c, int step) {
    std::vector<int> out;
    while (VMovableBody* b = c.Step(step)) out.push_back(b->uniqueId);
    return out;
  };
  VMovableCursor all(&list);
  EXPECT_EQ(ids(all, 1), (std::vector<int>{5, 7, 8, 9}));
  // Running off the end leaves the cursor at the last object, index 3, instead of one past it.
  EXPECT_EQ(all.GetObjectIndex(), 3);
  all.Rewind();
  // From the rewound state, before the first body, four steps land on the fourth body.
  EXPECT_EQ(all.Step(4)->uniqueId, 9);
  // Going back starts with the body before the current one, so 9 itself is not repeated.
  EXPECT_EQ(ids(all, -1), (std::vector<int>{8, 7, 5}));
  // Running off the front ends at object 0, although that object has no body.
  EXPECT_EQ(all.GetObjectIndex(), 0);
  all.Rewind();
  EXPECT_EQ(all.Step(2)->uniqueId, 7);
  // A step of 0 returns the current body again without moving.
  EXPECT_EQ(all.Step(0)->uniqueId, 7);
  VMovableCursor one(&list, doll);
  EXPECT_EQ(ids(one, 1), (std::vector<int>{7, 8}));
  one.Rewind();
  // After a rewind Next() gives the first body, as Step(1) does.
  EXPECT_EQ(one.Next()->uniqueId, 7);
}

// --- geometry.ini -------------------------------------------------------------

namespace {

// Every key under "objects" with its value, in file order.
std::vector<std::pair<std::string, std::string>> KeysOf(const std::string& path) {
  QInfo info(path.c_str());
  std::vector<std::pair<std::string, std::string>> out;
  // Blocks still to be visited wait on this stack, which avoids recursion. Without an "objects"
  // block its only entry is null and the result is empty.
  std::vector<QInfoNode*> open = {info.FindNode("objects")};
  while (!open.empty()) {
    QInfoNode* n = open.back();
    open.pop_back();
    for (QInfoNode* c = n ? n->GetChild() : nullptr; c; c = c->GetNext()) {
      // Deleted nodes can still hang in the tree, so they are skipped.
      if (c->IsDeleted()) continue;
      if (c->IsTree()) {
        open.push_back(c);
      } else if (c->IsKey()) {
        qstring p;
        c->GetPath(p);
        out.emplace_back(p.cstr(), c->GetValue() ? c->GetValue() : "");
      }
    }
  }
  return out;
}

}  // namespace

TEST_F(VMovables, ATrackLoadsSavesAndLoadsItsMovablesWithEveryKey) {
  const std::string dir = "data/tracks/t1";
  fs::create_directories(dir);
  testkit::WriteFile(dir + "/track.ini", "track\n{\n  name=Test\n  id=t1\n  version=049f\n}\n");
  // The track reads its models from its own folder, so the files made by SetUp are copied there.
  for (const char* f : {"crate.dof", "doll.dof", "doll.anim"})
    fs::copy_file("trk/" + std::string(f), dir + "/" + f);
  const Keys movable = {"movable=1", "flags=0"};
  const std::string geometry =
      "objects\n{\n" +
      Crate(1, "crate",
            Join(movable,
                 {"offset_dyn.x=1.5",  "rot_dyn.y=0.5",     "rot_dyn.w=0.866",     "rot_phys.x=0",
                  "rot_phys.y=0",      "rot_phys.z=0",      "rot_phys.w=1",        "offset_phys.y=0.25",
                  "mass=12",           "inertia.x=1",       "inertia.y=2",         "inertia.z=3",
                  "freeze=0",          "uniqueid=4",        "joint.parentid=1000", "joint.pivot.x=0.5",
                  "joint.limit1a=0.1", "joint.limit1b=0.2", "joint.limit2a=0.3",   "joint.limit2b=0.4"})) +
      Doll(2, "doll", 3, movable) + Doll(4, "dancer", 3, movable) +
      Crate(0, "still", Join(movable, {"unknown_key=kept"})) + "}\n";
  testkit::WriteFile(dir + "/geometry.ini", geometry);
  // Taken before any save, so a key lost by writing shows up in the comparison below.
  const auto keysBefore = KeysOf(dir + "/geometry.ini");

  // The second round loads the restored text with a fresh track and expects exactly the same
  // results.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    auto t = std::make_unique<VTrackVRML>();
    t->SetEngine(&engine);
    t->SetName("t1");
    t->SetScene(scene.get());
    t->SetCanvasCheck([] { return true; });
    // Set before loading, because the kind of host decides what the type 0 entry becomes; type 0
    // is expected below.
    engine.kind = 1;  // the editor, which saves
    ReportCapture rc;
    t->Load();  // nothing collides: the editor loads it all the same
    VMovableList* m = t->GetMovables();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->GetCount(), 4) << rc.All();
    ASSERT_EQ(t->GetNodeCount(), 4);
    // The node and the movable list share one object, and both keep the order of the file.
    EXPECT_EQ(t->GetNode(0)->movable, m->Get(0));
    EXPECT_STREQ(t->GetNode(1)->name.cstr(), "doll");
    auto* crate = dynamic_cast<VAnimatedPhy*>(m->Get(0));
    ASSERT_TRUE(crate);
    EXPECT_TRUE(crate->GetBody()->HasJoint());  // joints are linked by the load
    // The offset of 1.5 from the file plus the model's centre at x = 3.
    EXPECT_NEAR(crate->GetPosition().x, 1.5f + 3, 1e-5);
    EXPECT_EQ(m->Get(1)->GetType(), 2);
    EXPECT_EQ(m->Get(2)->GetType(), 4);
    EXPECT_EQ(m->Get(3)->GetType(), 0);
    ASSERT_TRUE(t->Save());
    // Nothing changed: the file stays as it was, byte for byte.
    EXPECT_EQ(testkit::ReadFile(dir + "/geometry.ini"), geometry);
    if (round == 0) {
      // Moved objects write their new pose and keep every other key.
      m->Get(3)->SetPosition(m->Get(3)->GetPosition() + DVector3(0, 0, 1));
      ASSERT_TRUE(t->Save());
      const auto keysAfter = KeysOf(dir + "/geometry.ini");
      for (const auto& kv : keysBefore) {
        bool found = false;
        for (const auto& kv2 : keysAfter)
          if (kv2.first == kv.first) found = true;
        // Only the presence of each key is checked: the values of the moved object are meant to
        // change.
        EXPECT_TRUE(found) << kv.first;
      }
      QInfo saved((dir + "/geometry.ini").c_str());
      // The object had no offset, so it stood at the centre's z of 4 and was moved to 5; saving
      // takes the 4 off again and writes 1.
      EXPECT_FLOAT_EQ(saved.GetFloat("objects.still.offset_dyn.z"), 1);
      EXPECT_STREQ(saved.GetStringDirect("objects.still.unknown_key"), "kept");
      // Puts the original text back, as the next round compares the file with it byte for byte.
      testkit::WriteFile(dir + "/geometry.ini", geometry);
    }
    // The track goes before the next round builds another one in the same scene and physics world.
    t.reset();
  }
}
