// The car's HUD views: the sample car loads its views.ini (four views, the
// cockpit view moved with the centre of gravity), a views.ini in the working
// folder serves every car, and the values the car gives its views.
#include <dynel/pnewtonworld.h>
#include <engine/session/vview.h>
#include <engine/session/vviewelt.h>
#include <engine/session/vviewset.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vfuelmodel.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vwheel.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include "support/standincar.h"

namespace fs = std::filesystem;

namespace {

// The installation's two cars and the HUD images in a working folder.
class VCarViews : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories("data/cars");
    fs::copy(VT_SOURCE_DIR "/data/cars/default", "data/cars/default");
    fs::copy(VT_SOURCE_DIR "/data/cars/sample", "data/cars/sample");
    fs::create_directory_symlink(VT_SOURCE_DIR "/data/images", "data/images");
    world = std::make_unique<PNewtonWorld>();
    graph = std::make_unique<WorldScene>();
    VCarLinks l;
    l.world = world.get();
    l.graph = graph.get();
    l.controls = &controls;
    VCar::SetDefaultLinks(l);
  }
  void TearDown() override {
    VCar::SetDefaultLinks(VCarLinks());
    graph.reset();
    world.reset();
  }

  testkit::TempDir dir{true};
  tracktest::GraphicsGlobals globals;
  std::unique_ptr<PNewtonWorld> world;
  std::unique_ptr<WorldScene> graph;
  standin::FakeControls controls;
};

}  // namespace

TEST_F(VCarViews, TheSampleCarLoadsItsFourViews) {
  ReportCapture reports;
  VCar car("sample", 0);
  ASSERT_TRUE(car.Load());
  VViewSet* set = car.viewSet;
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetCar(), &car);
  ASSERT_EQ(set->GetViewCount(), 4);
  const char* names[] = {"default", "cockpit", "incar", "tv"};
  for (int i = 0; i < 4; i++) EXPECT_STREQ(set->GetView(i)->GetName(), names[i]);
  // The cockpit needle sits in the body frame, whose origin the car moved
  // to its centre of gravity.
  VViewElt* needle = set->GetView(VViewSet::SLOT_3D)->GetElement(0);
  ASSERT_NE(needle, nullptr);
  const DVector3 cg = car.MoveCG() ? car.GetCG() : DVector3();
  EXPECT_FLOAT_EQ(needle->y, 0.75f - cg.y);
  EXPECT_FLOAT_EQ(needle->z, 0.6f - cg.z);
  EXPECT_NE(needle->GetImage(), 0);
  for (const std::string& w : reports.Warnings()) ADD_FAILURE() << w;
}

TEST_F(VCarViews, AViewsFileInTheWorkingFolderServesEveryCar) {
  testkit::WriteFile("views.ini", "views\n{\n view0\n {\n  name=shared\n }\n}\n");
  VCar car("sample", 0);
  ASSERT_TRUE(car.Load());
  ASSERT_NE(car.viewSet, nullptr);
  ASSERT_EQ(car.viewSet->GetViewCount(), 1);
  EXPECT_STREQ(car.viewSet->GetView(0)->GetName(), "shared");
}

TEST_F(VCarViews, TheCarGivesItsOwnValues) {
  VCar car("sample", 0);
  ASSERT_TRUE(car.Load());
  typedef VViewElt E;
  EXPECT_EQ(car.GetViewValue(E::VAR_GEAR), float(car.GetGearBox()->GetGear()));
  const VFuelModel* fuel = car.GetFuelModel();
  EXPECT_FLOAT_EQ(car.GetViewValue(E::VAR_FUEL), fuel->GetFuel() * 1000 / fuel->rof);
  EXPECT_FLOAT_EQ(car.GetViewValue(E::VAR_FUEL_NORMALIZED), 1) << "a full tank";
  // The brake balance is the front wheels' share of the brakes' torque.
  float front = 0, all = 0;
  for (int i = 0; i < car.GetWheelCount(); i++) {
    const float t = car.GetWheelPart(i)->maxBraking * car.GetWheelPart(i)->brakingFactor;
    all += t;
    if (car.IsFrontWheel(i)) front += t;
  }
  ASSERT_GT(all, 0);
  EXPECT_FLOAT_EQ(car.GetViewValue(E::VAR_BRAKE_BALANCE), front / all);
  EXPECT_GT(car.GetViewValue(E::VAR_BRAKE_BALANCE), 0);
  // Codes the car does not know read 0 (the scene's own come from hooks).
  EXPECT_EQ(car.GetViewValue(E::VAR_LAPTIME), 0);
  EXPECT_EQ(car.GetViewValue(E::VAR_TIMEDIFF_FRONT), 0);
  EXPECT_EQ(car.GetViewValue(-1), 0);
  // Through an element: the set reads the car.
  testkit::WriteFile(
      "views.ini",
      "views\n{\n view0\n {\n  elt0\n  {\n   type=digital\n   image=hud_digits.tga\n   var=gear\n  }\n"
      " }\n}\n");
  ASSERT_TRUE(car.Reload());
  EXPECT_EQ(car.viewSet->GetView(0)->GetElement(0)->GetValue(), float(car.GetGearBox()->GetGear()));
}
