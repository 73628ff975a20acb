// The scene's animated editing camera without a display: the manager's
// state word, the editor utilities group coming into the scene graph and
// going again, the first frame port's director swapped and put back, the
// camera copied from the view shown before, and tear-down while it is on
// (the lines on a real window: vscene_animcam_gltest.cpp).
#include <engine/session/dcamera_heli.h>
#include <engine/session/vgizmo.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>

#include <marl/dcameraanimated.h>
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/drail.h>
#include <tessel/qrect.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <world/worldgroupnode.h>
#include <world/worldscene.h>
#include <world/worldshadowmapper.h>

#include <gtest/gtest.h>

#include "support/scenegraph.h"

#include <memory>

namespace {

class AnimCamSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::WriteFile("vorta.ini", "");
    manager = std::make_unique<VManager>(0);
    graph = testsupport::MakeBareGraph(64, 64);
    scene = std::make_unique<VScene>(graph.get());
  }
  void TearDown() override {
    scene.reset();
    graph.reset();
    manager.reset();
  }
  DDirector* PortDirector() const {
    return graph->GetCameraManager()->GetFramePorts()->Get(0)->GetDirector();
  }
  // The group is a root node of the graph with the gizmo below it.
  bool GroupInGraph() const {
    WorldNode* group = graph->FindNode("editorUtilitiesGroup");
    return group && !group->GetParent() && group->GetFirstChild() == graph->FindNode("gizmo");
  }
  // The helicopter camera looks from p at t.
  void AimHelicopter(const DVector3& p, const DVector3& t, float fov) {
    DCamera* c = scene->GetHelicopterCamera();
    c->position = p;
    c->target = t;
    c->fov = fov;
  }

  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  std::unique_ptr<WorldScene> graph;
  std::unique_ptr<VScene> scene;
};

// Every copied value of a camera agrees.
void AnimCamExpectSameView(const DCamera& a, const DCamera& b) {
  EXPECT_EQ(a.method, b.method);
  EXPECT_EQ(a.position, b.position);
  EXPECT_EQ(a.target, b.target);
  EXPECT_EQ(a.up, b.up);
  EXPECT_EQ(a.fov, b.fov);
  EXPECT_EQ(a.zNear, b.zNear);
  EXPECT_EQ(a.zFar, b.zFar);
}

}  // namespace

TEST_F(AnimCamSceneTest, EnterLeaveEnterSwapsThePortsDirectorAndTheGroup) {
  EXPECT_EQ(manager->GetStateWord(), VManager::STATE_NORMAL);
  EXPECT_EQ(manager->GetStateWord(), 0x10000000u);
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  ASSERT_EQ(PortDirector(), scene->GetHelicopterDirector());
  AimHelicopter(DVector3(1, 2, 3), DVector3(4, 5, 6), 33);
  const int nodes = graph->CountNodes();

  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    // On: the word, the group, a copy of the helicopter's view on a rail
    // and director of its own, installed on the port.
    scene->ToggleAnimatedCamera();
    EXPECT_EQ(manager->GetStateWord(), 0x11000000u);
    EXPECT_EQ(scene->GetAnimatedCameraState(), VManager::STATE_ANIMATED_CAMERA);
    EXPECT_TRUE(scene->IsAnimatedCameraOn());
    EXPECT_TRUE(GroupInGraph());
    ASSERT_NE(scene->GetEditorUtilities(), nullptr);
    EXPECT_EQ(scene->GetEditorUtilities()->GetGroup(), graph->FindNode("editorUtilitiesGroup"));
    EXPECT_EQ(graph->CountNodes(), nodes + 2);
    DCameraAnimated* cam = scene->GetAnimatedCamera();
    ASSERT_NE(cam, nullptr);
    EXPECT_NE(static_cast<DCamera*>(cam), scene->GetHelicopterCamera());
    AnimCamExpectSameView(*cam, *scene->GetHelicopterCamera());
    EXPECT_EQ(PortDirector(), scene->GetAnimatedDirector());
    EXPECT_EQ(PortDirector()->GetCurrentCamera(), cam);
    EXPECT_EQ(PortDirector()->GetCurrentRail(), scene->GetAnimatedRail());
    EXPECT_EQ(scene->GetAnimatedRail()->GetCameraCount(), 1);
    EXPECT_EQ(scene->GetSavedDirector(), scene->GetHelicopterDirector());
    // The helicopter moves on meanwhile; the animated camera stays put.
    const DVector3 kept = cam->position;
    AimHelicopter(DVector3(-7, 8, 9), DVector3(0, 0, 0), 44);
    EXPECT_EQ(cam->position, kept);

    // Off: the group gone, the helicopter's director back, nothing left.
    scene->ToggleAnimatedCamera();
    EXPECT_EQ(manager->GetStateWord(), VManager::STATE_NORMAL);
    EXPECT_FALSE(scene->IsAnimatedCameraOn());
    EXPECT_EQ(graph->FindNode("editorUtilitiesGroup"), nullptr);
    EXPECT_EQ(graph->FindNode("gizmo"), nullptr);
    EXPECT_EQ(graph->CountNodes(), nodes);
    EXPECT_EQ(scene->GetEditorUtilities(), nullptr);
    EXPECT_EQ(scene->GetAnimatedCamera(), nullptr);
    EXPECT_EQ(scene->GetAnimatedRail(), nullptr);
    EXPECT_EQ(scene->GetAnimatedDirector(), nullptr);
    EXPECT_EQ(scene->GetSavedDirector(), nullptr);
    EXPECT_EQ(PortDirector(), scene->GetHelicopterDirector());
  }
  // The second round copied the view the helicopter had moved to.
  scene->ToggleAnimatedCamera();
  EXPECT_EQ(scene->GetAnimatedCamera()->position, DVector3(-7, 8, 9));
  EXPECT_EQ(scene->GetAnimatedCamera()->fov, 44.0f);
  scene->ToggleAnimatedCamera();
}

TEST_F(AnimCamSceneTest, AnOutsideDirectorIsPutBackAndAWordLeftBehindDoesNotLoseIt) {
  // The editor's way: its own director and camera on the port.
  DCamera view;
  view.method = DCamera::METHOD_LOOKAT;
  view.position.Set(10, 20, 30);
  view.target.Set(10, 0, 30.5f);
  view.fov = 71;
  view.viewportWidth = 321;
  DRail rail;
  rail.AddCamera(&view);
  DDirector editor;
  editor.AddRail(&rail);
  editor.SelectCamera(&rail, 0);
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  graph->GetCameraManager()->GetFramePorts()->Get(0)->SetDirector(&editor);
  const int nodes = graph->CountNodes();

  scene->ToggleAnimatedCamera();
  AnimCamExpectSameView(*scene->GetAnimatedCamera(), view);
  EXPECT_EQ(scene->GetAnimatedCamera()->viewportWidth, 321);
  EXPECT_EQ(scene->GetSavedDirector(), &editor);
  // Someone set the word back while the camera was on: the next toggle
  // switches on again, keeping the director to put back and one camera on
  // the rail; the one after that switches off.
  manager->SetStateWord(VManager::STATE_NORMAL);
  scene->ToggleAnimatedCamera();
  EXPECT_EQ(scene->GetSavedDirector(), &editor);
  EXPECT_EQ(scene->GetAnimatedRail()->GetCameraCount(), 1);
  EXPECT_EQ(PortDirector(), scene->GetAnimatedDirector());
  EXPECT_EQ(graph->CountNodes(), nodes + 2) << "one group";
  scene->ToggleAnimatedCamera();
  EXPECT_EQ(PortDirector(), &editor);
  EXPECT_FALSE(GroupInGraph());
  graph->GetCameraManager()->GetFramePorts()->Get(0)->SetDirector(nullptr);
}

TEST_F(AnimCamSceneTest, APortWithoutADirectorGetsNoneBack) {
  // Mode 4 sets no director: the camera keeps its own defaults.
  ASSERT_EQ(PortDirector(), nullptr);
  scene->ToggleAnimatedCamera();
  EXPECT_EQ(PortDirector(), scene->GetAnimatedDirector());
  EXPECT_EQ(scene->GetSavedDirector(), nullptr);
  const DCamera defaults;
  AnimCamExpectSameView(*scene->GetAnimatedCamera(), defaults);
  scene->ToggleAnimatedCamera();
  EXPECT_EQ(PortDirector(), nullptr);
}

TEST_F(AnimCamSceneTest, ACarRemovedWhileOnLeavesNoDirectorOfItsOwnBehind) {
  // Mode 0 on the only car: its camera director is the one kept. The car
  // goes while the animated camera is on; switching off must not put the
  // deleted director back.
  auto* car = new VSceneCar();
  ASSERT_TRUE(scene->AddCar(car));
  scene->SetCamMode(VScene::CAM_MODE_CAR);
  ASSERT_EQ(PortDirector(), car->GetCameraDirector());
  scene->ToggleAnimatedCamera();
  EXPECT_EQ(scene->GetSavedDirector(), car->GetCameraDirector());
  EXPECT_TRUE(scene->RemoveCar(car));
  EXPECT_EQ(scene->GetSavedDirector(), nullptr);
  EXPECT_EQ(PortDirector(), scene->GetAnimatedDirector()) << "the animated view stays";
  scene->ToggleAnimatedCamera();
  EXPECT_EQ(PortDirector(), nullptr);

  // Without the animated camera: the last car of mode 0 going takes its
  // director off the port, as does a reset.
  car = new VSceneCar();
  scene->AddCar(car);
  scene->SetCamMode(VScene::CAM_MODE_CAR);
  ASSERT_EQ(PortDirector(), car->GetCameraDirector());
  scene->RemoveCar(car);
  EXPECT_EQ(PortDirector(), nullptr);
  car = new VSceneCar();
  scene->AddCar(car);
  scene->SetCamMode(VScene::CAM_MODE_CAR);
  scene->Reset();
  EXPECT_EQ(PortDirector(), nullptr);
}

TEST_F(AnimCamSceneTest, TheSceneDeletedWhileOnTidiesThePortTheGraphAndTheWord) {
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  scene->ToggleAnimatedCamera();
  graph->GetShadowMapper()->SetCamera(scene->GetAnimatedCamera());
  const int nodes = graph->CountNodes();
  scene.reset();
  // Neither the animated director nor the helicopter's (both deleted)
  // stays on the port; the group and the shadow maps' camera are gone.
  EXPECT_EQ(PortDirector(), nullptr);
  EXPECT_EQ(graph->FindNode("editorUtilitiesGroup"), nullptr);
  EXPECT_EQ(graph->CountNodes(), nodes - 2);
  EXPECT_EQ(graph->GetShadowMapper()->GetCamera(), nullptr);
  EXPECT_EQ(manager->GetStateWord(), VManager::STATE_NORMAL);
  // The graph still updates its cameras without touching freed ones.
  EXPECT_TRUE(graph->UpdateCameraManager());

  // A director of the host's own stays on the port.
  DCamera view;
  DRail rail;
  rail.AddCamera(&view);
  DDirector host;
  host.AddRail(&rail);
  host.SelectCamera(&rail, 0);
  scene = std::make_unique<VScene>(graph.get());
  graph->GetCameraManager()->GetFramePorts()->Get(0)->SetDirector(&host);
  scene.reset();
  EXPECT_EQ(PortDirector(), &host);
  graph->GetCameraManager()->GetFramePorts()->Get(0)->SetDirector(nullptr);
}

TEST(AnimCamSceneAlone, WithoutAManagerTheSceneKeepsTheWord) {
  testkit::TempDir tmp(true);
  WorldScene graph;
  graph.GetCameraManager()->GetFramePorts()->Add(QRect(0, 0, 8, 8));
  VScene scene(&graph);
  EXPECT_EQ(scene.GetAnimatedCameraState(), 0x10000000u);
  scene.ToggleAnimatedCamera();
  EXPECT_EQ(scene.GetAnimatedCameraState(), 0x11000000u);
  EXPECT_NE(graph.FindNode("gizmo"), nullptr);
  scene.ToggleAnimatedCamera();
  EXPECT_EQ(scene.GetAnimatedCameraState(), 0x10000000u);
  EXPECT_EQ(graph.FindNode("gizmo"), nullptr);
  scene.ToggleAnimatedCamera();  // on at the end: the destructor tidies
}
