// Car models: loaded from .dof files with levels of detail, scale and
// offset, hung under the car's node, shared between cars (the first user
// moves the vertices once, every car shows the model alike), placed between
// two points of the car, and kept inside the cars folder; skinned models
// with their .anim files, and the driver figure's animation on them.
#include <engine/vehicle/carpilotcontroller.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vgenericmodel.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vmodelcar.h>
#include <engine/vehicle/vsteer.h>

#include <marl/danimation.h>
#include <marl/danimmixer.h>
#include <marl/danimsequence.h>
#include <marl/danimstate.h>
#include <marl/dbone.h>
#include <marl/dbox.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglrecorder.h>
#include <marl/dmaterial.h>
#include <marl/dskeleton.h>
#include <marl/dskin.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <world/worldgeodenode.h>
#include <world/worldgroupnode.h>
#include <world/worldscene.h>
#include <world/worldtransformationnode.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/triangle.h>
#include <world/worldgeobnode.h>
#include <world/worldlodnode.h>

#include "support/modelcar.h"
#include "support/standincar.h"

namespace {

// The bytes of an .anim file: chunks of four characters and a 32-bit
// length (0), little-endian numbers, names as a 16-bit length and bytes.
struct AnimBytes {
  std::string b;
  AnimBytes& Chunk(const char* id) {
    b.append(id, 4);
    return Int(0);
  }
  AnimBytes& Int(int32_t v) {
    b.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  AnimBytes& Float(float v) {
    b.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  AnimBytes& Name(const char* n) {
    const uint16_t len = uint16_t(std::strlen(n));
    b.append(reinterpret_cast<const char*>(&len), 2);
    b.append(n, len);
    return *this;
  }
  // A move, column by column.
  AnimBytes& Matrix(float x, float y, float z) {
    for (int i = 0; i < 12; i++) Float(i % 5 == 0 ? 1.0f : 0.0f);
    return Float(x).Float(y).Float(z).Float(1);
  }
  AnimBytes& Bone(const char* n, const char* parent, int track, float y) {
    Chunk("BONE").Name(n).Name(parent).Int(track).Matrix(0, y, 0).Matrix(0, y, 0).Float(0.5f);
    return Chunk("BOEE");
  }
  // A sequence of one track (slot 0) turning about y from 0 to angle.
  AnimBytes& Sequence(const char* n, float duration, float angle) {
    Chunk("ANSQ").Name(n).Float(duration).Chunk("ANTR").Int(0);
    for (int k = 0; k < 2; k++) {
      const float h = k ? angle / 2 : 0;
      Chunk("ANKY").Float(k ? duration : 0).Float(0).Float(0).Float(0);
      Float(0).Float(std::sin(h)).Float(0).Float(std::cos(h)).Float(0).Float(0).Float(0).Chunk("ANKE");
    }
    return Chunk("ANTE").Chunk("ANSE");
  }
  // A skeleton of two bones (the arm animated by track 0), a skin of
  // `vertices` vertices on them and, unless none, three sequences: steer
  // (2 s), up and down (0.5 s each).
  static std::string Driver(int vertices = 3, bool sequences = true, float armY = 1, float steerLength = 2) {
    AnimBytes a;
    a.Chunk("BONS").Bone("root", "NULL", -1, 0).Bone("arm", "root", 0, armY).Chunk("BOES");
    a.Chunk("SKIN").Int(vertices);
    for (int v = 0; v < vertices; v++)
      a.Chunk("WEVR")
          .Float(float(v))
          .Float(1)
          .Float(0)
          .Chunk("DACH")
          .Name("arm")
          .Float(1)
          .Chunk("DACE")
          .Chunk("WEVE");
    a.Chunk("SKIE");
    if (sequences)
      a.Chunk("ANIN")
          .Sequence("steer", steerLength, 1)
          .Sequence("up", 0.5f, 0.5f)
          .Sequence("down", 0.5f, -0.5f)
          .Chunk("ANIE");
    return a.b;
  }
};

using standin::ModelCar;

class VModel_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = std::make_unique<WorldScene>();
    car.Place(scene.get(), dir.path().string());
    WriteModel(dir.file("body.dof"), 2);
    WriteModel(dir.file("other.dof"), 1);
  }
  void WriteAnim(const std::string& name, const std::string& bytes) {
    testkit::WriteFile(dir.file(name), bytes);
  }
  void TearDown() override { scene.reset(); }
  static void WriteModel(const std::string& path, int pieces) {
    ASSERT_TRUE(standin::WriteModel(path, pieces));
  }
  static void Read(QInfo& info, const std::string& text) { info.ReadText(text.data(), text.size()); }
  static DBox Box(DGeode* g) {
    DBox b;
    g->GetBoundingBox(&b);
    return b;
  }

  tracktest::GraphicsGlobals globals;
  testkit::TempDir dir;
  std::unique_ptr<WorldScene> scene;
  ModelCar car;
};

TEST_F(VModel_Test, LoadsWithScaleOffsetAndLevels) {
  QInfo info("car.ini", QInfo::QUIET);
  Read(info,
       "body\n{\nmodel\n{\nfile=body.dof\nlod0_z=50\nlod1_z=200\nscale\n{\nx=2\n}\n"
       "offset\n{\ny=0.5\n}\n}\n}\n");
  VModel m(&car);
  ASSERT_TRUE(m.Load(&info, "body"));
  EXPECT_TRUE(m.IsLoaded());
  EXPECT_TRUE(m.WasFirstUser());
  EXPECT_STREQ(m.GetFile(), "body.dof");
  EXPECT_FLOAT_EQ(m.GetScale().x, 2);
  EXPECT_FLOAT_EQ(m.GetOffset().y, 0.5f);
  // Vertices moved by the offset, then scaled: x from -0.2 to 2.2, y
  // around 0.5 doubled only in x.
  const DBox b = Box(m.GetGeode());
  EXPECT_NEAR(b.min.x, -0.2f, 1e-5f);
  EXPECT_NEAR(b.max.x, 2.2f, 1e-5f);
  EXPECT_NEAR(b.min.y, 0.4f, 1e-5f);
  // Hung under the car's node through its own transformation node, which
  // is not moved.
  ASSERT_NE(m.GetTransformNode(), nullptr);
  EXPECT_EQ(m.GetGeodeNode()->GetParent(), m.GetTransformNode());
  EXPECT_STREQ(m.GetTransformNode()->GetName(), "tform");
  m.Hide();
  EXPECT_FALSE(m.GetTransformNode()->IsEnabled());
  m.Show();
  EXPECT_TRUE(m.GetTransformNode()->IsEnabled());
}

// A model named without its file key is reported (the file under the
// model's name, or a block that forgot it); a car without the model or with
// an empty file key says nothing.
TEST_F(VModel_Test, AModelWithoutItsFileKeyIsReported) {
  struct Case {
    const char* text;
    bool warned;
  };
  const Case cases[] = {{"body\n{\nmodel=body.dof\n}\n", true},
                        {"body\n{\nmodel\n{\nlod0_z=50\n}\n}\n", true},
                        {"body\n{\nmass=900\n}\n", false},
                        {"body\n{\nmodel\n{\nfile=\n}\n}\n", false}};
  for (const Case& c : cases) {
    QInfo info("car.ini", QInfo::QUIET);
    Read(info, c.text);
    ReportCapture rc;
    VModel m(&car);
    EXPECT_FALSE(m.Load(&info, "body")) << c.text;
    EXPECT_EQ(rc.Warned("'body.model' names no file (its key is 'body.model.file')"), c.warned)
        << c.text << rc.All();
  }
}

TEST_F(VModel_Test, MissingUnreadableAndOutsideFiles) {
  struct Case {
    std::string file;
    const char* warning;
  };
  const Case cases[] = {{"", nullptr},
                        {"nothere.dof", "VModel:Load(); can't load"},
                        {"../../../etc/passwd", "leaves the cars folder"},
                        {"/etc/passwd", "leaves the cars folder"}};
  for (const Case& c : cases) {
    QInfo info("car.ini", QInfo::QUIET);
    Read(info, "body\n{\nmodel\n{\nfile=" + c.file + "\n}\n}\n");
    ReportCapture rc;
    VModel m(&car);
    EXPECT_FALSE(m.Load(&info, "body")) << c.file;
    EXPECT_FALSE(m.IsLoaded());
    if (c.warning) {
      EXPECT_TRUE(rc.Warned(c.warning)) << c.file;
    } else {
      EXPECT_TRUE(rc.Warnings().empty());
    }
  }
  // A zero scale is reported and used.
  QInfo info("car.ini", QInfo::QUIET);
  Read(info, "body\n{\nmodel\n{\nfile=other.dof\nscale\n{\nz=0\n}\n}\n}\n");
  ReportCapture rc;
  VModel m(&car);
  EXPECT_TRUE(m.Load(&info, "body"));
  EXPECT_TRUE(rc.Warned("body.model.scale.z is 0; scaling with zero means making the object invisible."));
}

// Two cars on one model file: the vertices move once, both cars' nodes
// stay unmoved, so both show and collide with the same picture.
TEST_F(VModel_Test, ASecondCarGetsTheSamePicture) {
  QInfo info("car.ini", QInfo::QUIET);
  Read(info, "body\n{\nmodel\n{\nfile=body.dof\noffset\n{\nx=1\n}\n}\n}\n");
  VModel first(&car), second(&car);
  ASSERT_TRUE(first.Load(&info, "body"));
  const DBox afterFirst = Box(first.GetGeode());
  ASSERT_TRUE(second.Load(&info, "body"));
  EXPECT_TRUE(first.WasFirstUser());
  EXPECT_FALSE(second.WasFirstUser());
  EXPECT_EQ(first.GetGeode(), second.GetGeode());
  const DBox afterSecond = Box(second.GetGeode());
  EXPECT_FLOAT_EQ(afterFirst.min.x, 0.9f);
  EXPECT_FLOAT_EQ(afterSecond.min.x, afterFirst.min.x);
  EXPECT_FLOAT_EQ(afterSecond.max.x, afterFirst.max.x);
  // Neither node is moved by the offset: the pictures are alike.
  const DMatrix4& a = first.GetTransformNode()->local;
  const DMatrix4& b = second.GetTransformNode()->local;
  for (int i = 0; i < 16; i++) EXPECT_EQ(a.m[i], b.m[i]);
  EXPECT_EQ(a.m[12], 0);
}

TEST_F(VModel_Test, FromToPlacement) {
  struct Case {
    std::string keys;
    DVector3 origin, yAxis;
    bool warns;
  };
  // Wheel 2 at (2, 0.3, 1), suspension 2 at (2, 0.6, 1).
  const Case cases[] = {
      {"from=0 1 0\nto=0 2 0\n", DVector3(0, 1, 0), DVector3(0, -1, 0), false},
      {"from=0 1 0\nto=0 2 0\nscale=2\n", DVector3(0, 1, 0), DVector3(0, -2, 0), false},
      {"from=0 1 0\nto=0 3 0\nfit=1\n", DVector3(0, 1, 0), DVector3(0, -2, 0), false},
      {"from=wheelpos2\nto=susppos2\nfit=1\n", DVector3(2, 0.3f, 1), DVector3(0, -0.3f, 0), false},
      {"from=wheelpos8\nto=susppos0\n", DVector3(0, 0.3f, 1), DVector3(0, -1, 0), true},
  };
  for (const Case& c : cases) {
    QInfo info("car.ini", QInfo::QUIET);
    Read(info, "graphics\n{\ngeneric\n{\nmodel0\n{\nfile=other.dof\n" + c.keys + "}\n}\n}\n");
    ReportCapture rc;
    VGenericModel m(&car);
    ASSERT_TRUE(m.Load(&info, "graphics.generic", "model0", VModel::LOAD_GENERIC));
    EXPECT_EQ(rc.Warned("VModel: from or to 'wheelpos8' out of range 0..8"), c.warns);
    m.UpdateTransform();
    const DMatrix4& t = m.GetMatrix();
    EXPECT_NEAR(t.At(0, 3), c.origin.x, 1e-5f) << c.keys;
    EXPECT_NEAR(t.At(1, 3), c.origin.y, 1e-5f);
    EXPECT_NEAR(t.At(2, 3), c.origin.z, 1e-5f);
    EXPECT_NEAR(t.At(0, 1), c.yAxis.x, 1e-5f) << c.keys;
    EXPECT_NEAR(t.At(1, 1), c.yAxis.y, 1e-5f);
    EXPECT_NEAR(t.At(2, 1), c.yAxis.z, 1e-5f);
  }
  // The wheel moves: the stretched model follows at its next placement.
  QInfo info("car.ini", QInfo::QUIET);
  Read(info, "m\n{\nmodel\n{\nfile=other.dof\nfrom=wheelpos2\nto=susppos2\nfit=1\n}\n}\n");
  VModel m(&car);
  ASSERT_TRUE(m.Load(&info, "m"));
  car.wheels[2].y = 0.1f;
  m.UpdateTransform();
  EXPECT_NEAR(m.GetMatrix().At(1, 3), 0.1f, 1e-6f);
  EXPECT_NEAR(m.GetMatrix().At(1, 1), -0.5f, 1e-6f);
  // Numeric points relative to the centre of gravity with move_cg.
  car.moveCG = true;
  car.cg = DVector3(0, 0.25f, 0);
  QInfo rel("car.ini", QInfo::QUIET);
  Read(rel, "m\n{\nmodel\n{\nfile=other.dof\nfrom=0 1 0\nto=0 2 0\n}\n}\n");
  VModel r(&car);
  ASSERT_TRUE(r.Load(&rel, "m"));
  r.UpdateTransform();
  EXPECT_NEAR(r.GetMatrix().At(1, 3), 0.75f, 1e-6f);
}

TEST_F(VModel_Test, FromToWithoutACarIsReported) {
  QInfo info("x.ini", QInfo::QUIET);
  const std::string path = dir.file("other.dof");
  Read(info, "obj\n{\nmodel\n{\nfile=" + path + "\nfrom=0 1 0\n}\n}\n");
  ReportCapture rc;
  VModel m(nullptr, 0, scene.get());
  ASSERT_TRUE(m.Load(&info, "obj"));
  EXPECT_TRUE(rc.Reported("VModel: 'from' specified without car present"));
  EXPECT_TRUE(m.GetFlags() & VModel::FROM_TO);
  m.UpdateTransform();
  EXPECT_EQ(m.GetMatrix().At(0, 0), 1);
  EXPECT_EQ(m.GetMatrix().At(1, 3), 0);
}

}  // namespace

namespace {

// A skinned figure: one triangle (three vertices) and its .anim file.
class VModel_Skinned : public VModel_Test {
 protected:
  void SetUp() override {
    VModel_Test::SetUp();
    WriteModel(dir.file("driver.dof"), 1);
    WriteAnim("driver.anim", AnimBytes::Driver());
  }
  static std::string Keys(const std::string& extra = "") {
    return "pilot\n{\nbody\n{\nmodel\n{\nfile=driver.dof\n" + extra + "}\n}\n}\n";
  }
};

TEST_F(VModel_Skinned, ReadsSkeletonSkinAndSequences) {
  QInfo info("car.ini", QInfo::QUIET);
  Read(info, Keys("offset\n{\nx=2\n}\n"));
  VModel m(&car);
  ASSERT_TRUE(m.Load(&info, "pilot.body"));
  ASSERT_NE(m.GetSkeleton(), nullptr);
  ASSERT_NE(m.GetSkin(), nullptr);
  ASSERT_NE(m.GetAnimation(), nullptr);
  EXPECT_EQ(m.GetSkeleton()->GetBoneCount(), 2);
  EXPECT_EQ(m.GetSkin()->GetVertexCount(), 3);
  EXPECT_EQ(m.GetAnimation()->GetSequenceCount(), 3);
  // The skinned piece is the model's piece; its vertices stay in the bind
  // pose (not moved by the offset), the skeleton carries the offset.
  ASSERT_NE(m.GetSkinnedNode(), nullptr);
  EXPECT_EQ(m.GetSkinnedNode(), m.GetGeodeNode()->GetFirstChild());
  EXPECT_NEAR(Box(m.GetGeode()).min.x, -0.1f, 1e-6f);
  EXPECT_NEAR(m.GetSkeleton()->GetRoot()->world.m[12], 2, 1e-6f);
  // The bone palette: the bind pose moved by the offset.
  const float* bones = m.GetSkeleton()->GetBoneMatrixArray();
  ASSERT_NE(bones, nullptr);
  EXPECT_NEAR(bones[3], 2, 1e-5f);  // row 0, column 3: the move in x
  // Given up: the piece draws unskinned again.
  m.ReleaseAnimation();
  EXPECT_EQ(m.GetSkeleton(), nullptr);
  EXPECT_EQ(m.GetSkinnedNode(), nullptr);
  EXPECT_TRUE(m.IsLoaded());
}

TEST_F(VModel_Skinned, FilesThatGiveNoAnimation) {
  struct Case {
    std::string anim;  // empty: no file
    bool skeleton, animation, loads;
    const char* warning;
  };
  const Case cases[] = {
      {"", false, false, true, nullptr},
      {"hello", false, false, true, nullptr},
      {AnimBytes().Chunk("BONS").Chunk("BOES").b, false, false, true, nullptr},  // no bones
      {AnimBytes::Driver(3, false), true, false, true, nullptr},                 // no sequences
      // A skin of more vertices than the piece has: the graphics card would
      // read past its weights.
      {AnimBytes::Driver(4), true, true, false, "the skin of"},
      {AnimBytes::Driver(2), true, true, false, "fits no piece of the model"},
      // Values that would make the bone matrices overflow are refused.
      {AnimBytes::Driver(3, true, NAN), false, false, true, "the skeleton of"},
      {AnimBytes::Driver(3, true, 1e30f), false, false, true, "holds values out of range; not animated"},
      {AnimBytes::Driver(3, true, 1, INFINITY), true, false, true, "the sequences of"},
  };
  for (const Case& c : cases) {
    std::remove(dir.file("driver.anim").c_str());
    if (!c.anim.empty()) WriteAnim("driver.anim", c.anim);
    QInfo info("car.ini", QInfo::QUIET);
    Read(info, Keys("offset\n{\nx=1\n}\n"));
    ReportCapture rc;
    VModel m(&car);
    EXPECT_EQ(m.Load(&info, "pilot.body"), c.loads) << c.anim.size();
    EXPECT_TRUE(m.IsLoaded());
    EXPECT_EQ(m.GetSkeleton() != nullptr, c.skeleton) << c.anim.size();
    EXPECT_EQ(m.GetAnimation() != nullptr, c.animation);
    EXPECT_EQ(m.GetSkin() != nullptr, c.loads && c.skeleton);
    // The bone matrices the piece draws with are finite.
    if (const DSkeleton* sk = m.GetSkeleton()) {
      for (int i = 0; i < sk->GetBoneCount() * 12; i++) {
        EXPECT_TRUE(std::isfinite(sk->GetBoneMatrixArray()[i]));
      }
    }
    if (c.warning) {
      EXPECT_TRUE(rc.Warned(c.warning));
    }
  }
}

TEST_F(VModel_Test, ScalesEachLevelOnce) {
  scene->SetFlags(WorldScene::FLAG_LOD);
  WriteModel(dir.file("car_lod1.dof"), 1);
  WriteModel(dir.file("car.dof"), 1);
  QInfo info("car.ini", QInfo::QUIET);
  Read(info, "body\n{\nmodel\n{\nfile=car.dof\nlod0_z=10\nlod1_z=100\n}\n}\n");
  VModel m(&car);
  ASSERT_TRUE(m.Load(&info, "body"));
  DGeode* low = m.GetGeode()->GetLOD(1);
  ASSERT_NE(low, nullptr);
  ASSERT_NE(low, m.GetGeode());
  m.ScaleLODs(2);
  EXPECT_NEAR(Box(m.GetGeode()).max.x, 0.2f, 1e-6f);
  EXPECT_NEAR(Box(low).max.x, 0.2f, 1e-6f);
}

TEST_F(VModel_Test, PhysicsMaterialDebugPaintAndSave) {
  QInfo info("car.ini", QInfo::QUIET);
  Read(info, "body\n{\nmodel\n{\nfile=other.dof\n}\n}\n");
  VModel none(&car);
  EXPECT_EQ(none.GetPhysicsMaterial(), nullptr);
  {
    ReportCapture rc;
    EXPECT_FALSE(none.Save());
    EXPECT_TRUE(rc.Warned("VModel:Save() called without Load() first"));
  }
  VModel m(&car);
  ASSERT_TRUE(m.Load(&info, "body"));
  ASSERT_NE(m.GetPhysicsMaterial(), nullptr);
  EXPECT_STREQ(m.GetPhysicsMaterial()->name.cstr(), "mat");
  DGLRecorder rec(&DGL::Stubs());
  m.PaintDebug();
  EXPECT_EQ(rec.Count("glBegin", GL_TRIANGLES), 1);
  EXPECT_EQ(rec.Count("glBegin", GL_LINES), 1);
  EXPECT_EQ(rec.Count("glVertex3f"), 3 + 6);
  // The node takes the owner's matrix.
  DMatrix4 t;
  t.Translate(1, 2, 3);
  m.SetNodeMatrix(t);
  EXPECT_EQ(m.GetTransformNode()->local.m[13], 2);
  EXPECT_TRUE(m.Save());
  EXPECT_FALSE(testkit::ReadFileBytes(dir.file("other.dof")).empty());
}

// The driver figure on the stand-in car: its steering wheel and gearbox.
class CarPilotController_Test : public VModel_Skinned {
 protected:
  // Loads the figure with the animation keys; the steering has a lock of
  // 360 degrees.
  bool Init(const std::string& animationKeys) {
    info = std::make_unique<QInfo>("car.ini", QInfo::QUIET);
    Read(*info,
         "pilot\n{\nbody\n{\nmodel\n{\nfile=driver.dof\nanimation\n{\n" + animationKeys + "}\n}\n}\n}\n");
    model = std::make_unique<VModel>(&car);
    EXPECT_TRUE(model->Load(info.get(), "pilot.body"));
    QInfo st("car.ini", QInfo::QUIET);
    Read(st, "steer\n{\nlock=360\n}\n");
    steer.Load(&st);
    return pilot.Init(&standin, &steer, model.get(), info.get());
  }
  void TearDown() override {
    model.reset();
    VModel_Skinned::TearDown();
  }
  standin::Car standin;
  VSteer steer{&standin};
  std::unique_ptr<QInfo> info;
  std::unique_ptr<VModel> model;
  CarPilotController pilot;
};

TEST_F(CarPilotController_Test, KeysAndFlags) {
  struct Case {
    std::string keys;
    uint32_t flags;
    float timePerRadian, shiftSpeed, blendSpeed;
    const char* warning;
  };
  const float range100 = 100 / 57.295776f;
  const Case cases[] = {
      {"", 0, 0, 1, 1, nullptr},
      {"steer_seq=0\n", CarPilotController::STEERING, 2 / (200 / 57.295776f), 1, 1, nullptr},
      {"steer_seq=0\nsteer_range=100\n", CarPilotController::STEERING, 2 / range100, 1, 1, nullptr},
      {"steer_seq=0\nsteer_range=30\n", CarPilotController::STEERING, 2, 1, 1, nullptr},  // below 1 rad: 1
      {"steer_seq=7\n", 0, 0, 1, 1, nullptr},
      {"shiftmode=0\nseq_up_seq=1\nseq_down_seq=2\nshiftspeed_factor=2\nblendspeed_factor=-3\n",
       CarPilotController::SHIFTING, 0, 2, 0.01f, nullptr},
      {"shiftmode=0\nseq_up_seq=1\n", 0, 0, 1, 1, nullptr},
      {"shiftmode=1\nseq_up_seq=1\nseq_down_seq=2\n", 0, 0, 1, 1,
       "CarPilotController::Init() Manual gear-mode NYI."},
  };
  for (const Case& c : cases) {
    ReportCapture rc;
    ASSERT_TRUE(Init(c.keys)) << c.keys;
    EXPECT_EQ(pilot.GetFlags(), c.flags) << c.keys;
    EXPECT_NEAR(pilot.GetTimePerRadian(), c.timePerRadian, 1e-5f) << c.keys;
    EXPECT_FLOAT_EQ(pilot.GetShiftSpeed(), c.shiftSpeed);
    EXPECT_FLOAT_EQ(pilot.GetBlendSpeed(), c.blendSpeed);
    if (c.warning) {
      EXPECT_TRUE(rc.Warned(c.warning));
    }
    if (c.flags & CarPilotController::STEERING) {
      // The steering state starts at half the lock.
      EXPECT_EQ(pilot.GetSteeringLayer(), 0);
      EXPECT_NEAR(pilot.GetSteeringTime(), 3.14159265f * c.timePerRadian, 1e-4f);
    }
  }
}

TEST_F(CarPilotController_Test, AModelWithoutAnimationIsGivenUp) {
  std::remove(dir.file("driver.anim").c_str());
  WriteAnim("driver.anim", AnimBytes::Driver(3, false));
  EXPECT_FALSE(Init("steer_seq=0\n"));
  EXPECT_EQ(model->GetSkeleton(), nullptr);
  EXPECT_EQ(model->GetSkin(), nullptr);
  EXPECT_TRUE(model->IsLoaded());
  CarPilotController none;
  EXPECT_FALSE(none.Init(&standin, &steer, nullptr, nullptr));
  none.Update();  // nothing to animate
}

TEST_F(CarPilotController_Test, TurnsTheWheelWithTheCar) {
  ASSERT_TRUE(Init("steer_seq=0\nsteer_range=200\n"));
  const float tpr = pilot.GetTimePerRadian();
  steer.SetInput(45);
  const float want = steer.GetAngle() * tpr;
  ASSERT_GT(want, 0.1f);
  pilot.Update();
  EXPECT_NEAR(pilot.GetSteeringTime(), want, 1e-5f);
  const DAnimState* state = pilot.GetMixer().GetState(0);
  ASSERT_NE(state, nullptr);
  EXPECT_NEAR(state->GetTime(), want, 1e-5f);
  // The bones follow: the arm's matrix has turned about y.
  const float* bones = model->GetSkeleton()->GetBoneMatrixArray();
  EXPECT_LT(bones[12 + 0], 0.9999f);
  // Without shift sequences no time passes in the mixer.
  standin.simTime += 500;
  pilot.Update();
  EXPECT_NEAR(state->GetTime(), want, 1e-5f);
}

TEST_F(CarPilotController_Test, ShiftsPlayOneAtATime) {
  ASSERT_TRUE(
      Init("steer_seq=0\nshiftmode=0\nseq_up_seq=1\nseq_down_seq=2\nshiftspeed_factor=1\n"
           "blendspeed_factor=10\n"));
  EXPECT_EQ(pilot.GetLastGear(), standin.gearbox->GetGear());
  pilot.Update();
  EXPECT_FALSE(pilot.IsShifting());
  const int start = standin.gearbox->GetGear();
  standin.gearbox->SetGear(start + 1);
  standin.simTime += 16;
  pilot.Update();
  ASSERT_TRUE(pilot.IsShifting());
  ASSERT_EQ(pilot.GetMixer().GetStateCount(), 2);
  EXPECT_STREQ(pilot.GetMixer().GetState(1)->GetSequence()->GetName(), "up");
  EXPECT_EQ(pilot.GetLastGear(), start + 1);
  // A change during the shift waits for it.
  standin.gearbox->SetGear(start);
  int frames = 0;
  while (pilot.IsShifting() && frames < 1000) {
    standin.simTime += 16;
    pilot.Update();
    frames++;
  }
  // Fade in (0.1 s), up and back (0.5 s each), fade out (0.1 s).
  EXPECT_GE(frames * 16, 1100);
  EXPECT_LE(frames * 16, 1400);
  EXPECT_EQ(pilot.GetLastGear(), start + 1);
  standin.simTime += 16;
  pilot.Update();
  ASSERT_TRUE(pilot.IsShifting());
  EXPECT_STREQ(pilot.GetMixer().GetState(1)->GetSequence()->GetName(), "down");
  EXPECT_EQ(pilot.GetLastGear(), start);
  // The debug view paints the bones.
  DGLRecorder rec(&DGL::Stubs());
  pilot.PaintSkeleton(nullptr);
}

}  // namespace
