// Car models: loaded from .dof files with levels of detail, scale and
// offset, hung under the car's node, shared between cars (the first user
// moves the vertices once, every car shows the model alike), placed between
// two points of the car, and kept inside the cars folder.
#include <engine/vehicle/vgenericmodel.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vmodelcar.h>

#include <marl/dbox.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <world/worldgeodenode.h>
#include <world/worldgroupnode.h>
#include <world/worldscene.h>
#include <world/worldtransformationnode.h>

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/triangle.h>

namespace {

// A car as its models see it: a folder, a group node, wheels and
// suspensions at fixed places.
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

  WorldScene* scene = nullptr;
  WorldNode* node = nullptr;
  std::string folder;
  DVector3 wheels[8], suspensions[8];
  float rotation = 0;
  bool moveCG = false;
  DVector3 cg;
};

class VModel_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = std::make_unique<WorldScene>();
    car.scene = scene.get();
    car.folder = dir.path().string();
    for (int i = 0; i < 8; i++) {
      car.wheels[i] = DVector3(float(i), 0.3f, 1);
      car.suspensions[i] = DVector3(float(i), 0.6f, 1);
    }
    WriteModel(dir.file("body.dof"), 2);
    WriteModel(dir.file("other.dof"), 1);
  }
  void TearDown() override { scene.reset(); }
  // A model of n pieces, a triangle around (i, 0, 0) each.
  static void WriteModel(const std::string& path, int pieces) {
    DGeode m("m");
    m.material[0] = new DMaterial();
    m.material[0]->name = "mat";
    m.materials = 1;
    for (int i = 0; i < pieces; i++) {
      const float x = float(i);
      testkit::FillTriangle(m.AddGeob(), {x - 0.1f, -0.1f, 0, x + 0.1f, -0.1f, 0, x, 0.1f, 0});
    }
    QFile f(path.c_str(), QFile::WRITE);
    ASSERT_TRUE(m.ExportDOF(&f));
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
