// Animated objects mode: presets from DOF models (their bones and
// sequences, the 50-entry table), movables created at the first pick point
// standing on it, groups, pose, rigid-body and bone physics with joints,
// bone animation, preset files, deletion and selection, body ids, and the
// saved geometry.ini read back into the same movables and bodies.
#include <kerbwright_modes/animatedmode.h>

#include "support/fakeeditor.h"

#include <dynel/pnewtonworld.h>
#include <engine/track/vanimated.h>
#include <engine/track/vanimatedphy.h>
#include <engine/track/vanimatedphybone.h>
#include <engine/track/vmovablebody.h>
#include <engine/track/vmovablecursor.h>
#include <engine/track/vmovablelist.h>
#include <engine/track/vtrackvrml.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <support/movablefiles.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using AM = AnimatedMode;

// Runs the animated objects mode against a real track, scene and physics world, with model files
// written to a folder for each test. A test acts as the user does: it sets fields of the panel,
// then sends Click or ValueChanged for the widget, and the mode applies the fields at that moment.
// Results are read from the track's movable list, its nodes, the panel and the fake editor's
// messages. Giving a movable physics or bone animation, or taking it away, puts another object in
// its place, so tests fetch GetCurrent() again after such a step.
class AnimatedModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(kAnimDir);
    testkit::WriteFile(std::string(kAnimDir) + "/track.ini",
                       "track\n{\n  name=T\n  id=anim1\n  version=049f\n}\n");
    testkit::WriteFile(std::string(kAnimDir) + "/geometry.ini", "objects\n{\n}\n");
    // The two vectors are opposite corners, so the crate measures 4-2=2 by 2 by 6-2=4 with its
    // lowest point at y 0. The size and position checks further down rest on these numbers.
    ASSERT_TRUE(
        tracktest::WriteBox(std::string(kAnimDir) + "/crate.dof", DVector3(2, 0, 2), DVector3(4, 2, 6)));
    ASSERT_TRUE(
        tracktest::WriteBox(std::string(kAnimDir) + "/doll.dof", DVector3(0, 0, 0), DVector3(1, 1, 1)));
    // Written for the doll alone; the crate has no .anim file, which the refusal of bone animation
    // for it depends on.
    testkit::WriteFile(std::string(kAnimDir) + "/doll.anim", tracktest::AnimFile());
    // Has to exist before NewTrack(), which hands its raw pointer to the track.
    scene = std::make_unique<WorldScene>();
    engine.world = &world;
    engine.kind = 1;  // the editor
    NewTrack();
    mode = std::make_unique<AnimatedMode>(ed);
    // Records title and text joined by "|" and returns confirmAnswer as it stands at the time of
    // the call, so a test can change the reply between two questions.
    mode->confirm = [this](const char* title, const char* text) {
      confirms.push_back(std::string(title) + "|" + text);
      return confirmAnswer;
    };
    // Replaces the file dialog. An empty chosen acts as a cancelled dialog; a set one stays in
    // force for later loads until a test changes it.
    mode->chooseFile = [this](const char*, const char* key, qstring& path) {
      EXPECT_STREQ(key, "modseldof");
      if (chosen.empty()) return false;
      path = chosen.c_str();
      return true;
    };
  }
  // Releases users before what they use: the mode works on the editor's track, and the track was
  // given a raw pointer to the scene.
  void TearDown() override {
    mode.reset();
    ed.track.reset();
    scene.reset();
  }
  // The new track is set up completely before it replaces the old one. The assignment destroys the
  // old track, so pointers from an earlier Track() call must not be used afterwards.
  void NewTrack() {
    auto t = std::make_unique<VTrackVRML>();
    t->SetEngine(&engine);
    t->SetName("anim1");
    t->SetScene(scene.get());
    t->SetCanvasCheck([] { return true; });
    ed.track = std::move(t);
  }
  // The unchecked cast holds because SetUp() calls NewTrack() before any test body runs, and
  // NewTrack() puts in a VTrackVRML.
  VTrackVRML* Track() { return static_cast<VTrackVRML*>(ed.track.get()); }
  VMovableList* List() { return Track()->GetMovables(); }
  // Loads the model as a preset and creates it at the pick point.
  VAnimated* CreateAt(const char* model, float x, float y, float z) {
    // The folder is made up on purpose: the mode keeps just the file name and looks for it in the
    // track's folder.
    chosen = std::string("/somewhere/") + model;
    mode->Click(AM::W_LOAD_DOF);
    // The second point lies 10 below the first, so a movable placed on the wrong one shows in its
    // height.
    ed.SetPick(x, y, z, x, y - 10, z);
    mode->Click(AM::W_CREATE);
    return mode->GetCurrent();
  }

  static constexpr const char* kAnimDir = "data/tracks/anim1";
  // The order of these members matters, as they are destroyed in reverse: mode refers to ed, and
  // engine points to world, so each is declared after what it uses.
  testkit::TempDir tmp{true};
  tracktest::GraphicsGlobals graphics;
  std::unique_ptr<WorldScene> scene;
  PNewtonWorld world;
  tracktest::Engine engine;
  FakeEditor ed;
  std::unique_ptr<AnimatedMode> mode;
  std::vector<std::string> confirms;
  bool confirmAnswer = true;
  std::string chosen;
};

}  // namespace

TEST_F(AnimatedModeTest, EnteringHidesEveryOperationAndShowsThePanelUntilAnotherModeComes) {
  // Filled beforehand so that Enter() has something to clear; without it the check below would
  // pass on labels that were never set.
  ed.labels.assign(12, "x");
  mode->Enter();
  EXPECT_TRUE(ed.labels.empty() || ed.labels[0].empty());
  EXPECT_TRUE(mode->Panel().visible);
  EXPECT_FALSE(mode->Panel().poseEnabled);  // no movable yet
  mode->Leave();
  EXPECT_FALSE(mode->Panel().visible);
  ed.overlay.clear();
  mode->OverlayText();
  ASSERT_EQ(ed.overlay.size(), 1u);
  EXPECT_EQ(ed.overlay[0], "Current movable: NONE");
}

TEST_F(AnimatedModeTest, PresetsComeFromModelsOfTheTrackFolderWithTheirBonesAndSequences) {
  struct Case {
    const char* path;
    const char* message;  // "" for a preset
  } cases[] = {
      {"elsewhere/crate.png", "Only .dof files allowed"},
      {"elsewhere/missing.dof", "Models should be placed in track directory"},
      {"/any/folder/crate.dof", ""},
      {"doll.dof", ""},
  };
  // The .png case names a file that doesn't exist either, yet expects the message about the
  // extension, so the extension is tested before the file is looked for.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ed.messages.clear();
    const bool ok = mode->LoadDofPreset(c.path);
    EXPECT_EQ(ok, *c.message == 0);
    if (*c.message) {
      EXPECT_EQ(ed.LastMessage(), c.message);
    }
  }
  ASSERT_EQ(mode->GetPresetCount(), 2);
  // The path is rebuilt from the track's folder; "/any/folder" from the request is gone.
  EXPECT_EQ(std::string(mode->GetPreset(0).path.cstr()), std::string(kAnimDir) + "/crate.dof");
  EXPECT_FALSE(mode->GetPreset(0).hasBones);
  EXPECT_TRUE(mode->GetPreset(1).hasBones);
  EXPECT_EQ(mode->GetPreset(1).animationCount, 2);
  // A reference to the live panel, so the later checks through p see each refresh without fetching
  // it again.
  const AnimatedPanel& p = mode->Panel();
  EXPECT_EQ(p.presetSel, 1);
  EXPECT_EQ(p.presetLabel, "doll.dof");
  EXPECT_EQ(p.bonesLabel, "Bones: Yes");
  EXPECT_EQ(p.animationLabel, "Bone Animation: Yes");
  EXPECT_TRUE(p.viewAnimsVisible);
  mode->Click(AM::W_VIEW_ANIMS);
  EXPECT_EQ(ed.messages.back(), std::make_pair(std::string("Animations"), std::string("nod, wave")));
  // Choosing in the combo box takes two steps: the field is set, then the click makes the mode
  // refresh the labels from it.
  mode->Panel().presetSel = 0;
  mode->Click(AM::W_PRESET_COMBO);
  EXPECT_EQ(p.bonesLabel, "Bones: No");
  EXPECT_EQ(p.animationLabel, "Bone Animation: No");
  EXPECT_FALSE(p.viewAnimsVisible);
  // Cancelling the file dialog loads nothing.
  chosen.clear();
  mode->Click(AM::W_LOAD_DOF);
  EXPECT_EQ(mode->GetPresetCount(), 2);
}

TEST_F(AnimatedModeTest, SevenAnimationNamesBreakAfterTheFifthAndAFullTableRefuses) {
  DofPreset seven;
  seven.animationCount = 7;
  const char* names[7] = {"a", "b", "", "d", "e", "f", "g"};
  for (int i = 0; i < 7; i++) seven.animationNames[i] = names[i];
  ASSERT_TRUE(mode->AddPreset(seven, "seven"));
  // The break comes after the fifth name and replaces the blank, while the comma stays at the end
  // of the line.
  EXPECT_EQ(mode->AnimationListText(), "a, b, NONAME, d, e,\nf, g");
  // Starts at 1 because the preset with seven names already takes one slot, so the table is
  // exactly full afterwards.
  for (int i = 1; i < AM::MAX_PRESETS; i++) ASSERT_TRUE(mode->AddPreset(DofPreset(), "p"));
  ed.messages.clear();
  // This model loads when there is room, so the refusal here comes from the full table and not
  // from the file.
  EXPECT_FALSE(mode->LoadDofPreset("crate.dof"));
  EXPECT_EQ(mode->GetPresetCount(), AM::MAX_PRESETS);
  ASSERT_EQ(ed.messages.size(), 1u);
  EXPECT_EQ(ed.messages[0].first, "Error");
  EXPECT_NE(ed.messages[0].second.find("full"), std::string::npos);
}

TEST_F(AnimatedModeTest, ANewMovableStandsOnTheFirstPickPointInTheSelectedGroup) {
  mode->Enter();
  mode->Click(AM::W_ADD_GROUP);
  EXPECT_EQ(ed.messages.back(), std::make_pair(std::string("Done"), std::string("Group 2 added.")));
  // The new group becomes the selected one. The message counts from 1 and the index from 0, so
  // "Group 2" is index 1.
  EXPECT_EQ(mode->Panel().SelectedGroup(), 1);
  VAnimated* a = CreateAt("crate.dof", 10, 5, 20);
  ASSERT_NE(a, nullptr) << ed.LastMessage();
  EXPECT_EQ(a->GetType(), 0);
  EXPECT_EQ(a->GetGroup(), 1);
  EXPECT_FLOAT_EQ(a->GetPosition().x, 10);
  EXPECT_FLOAT_EQ(a->GetPosition().y, 5);  // the box's lowest point is at 0
  EXPECT_FLOAT_EQ(a->GetPosition().z, 20);
  ASSERT_EQ(Track()->GetNodeCount(), 1);
  // Movable list and track node must refer to the same object; the list alone would not make it
  // part of the track's nodes.
  EXPECT_EQ(Track()->GetNode(0)->movable, a);
  EXPECT_EQ(Track()->GetNode(0)->flags, uint32_t(VTrackNode::MOVABLE));
  // Named without the extension: a dot in the name would split its
  // geometry.ini key.
  EXPECT_STREQ(Track()->GetNode(0)->name.cstr(), "crate");
  // The keys it was made from are kept in temp_kerbwright.ini.
  QInfo temp("temp_kerbwright.ini");
  EXPECT_STREQ(temp.GetStringDirect("objects.crate.file"), "crate.dof");
  EXPECT_FLOAT_EQ(temp.GetFloat("objects.crate.offset_dyn.z"), 20);
  EXPECT_EQ(mode->Panel().pos[1], 5);
  EXPECT_TRUE(mode->Panel().poseEnabled);
  ed.overlay.clear();
  mode->OverlayText();
  ASSERT_EQ(ed.overlay.size(), 2u);
  EXPECT_EQ(ed.overlay[0], "Current movable: 1 out of 1");
  // The overlay mixes two ways of counting: the movable is numbered from 1, the group is shown by
  // its index, so this is the group announced as "Group 2".
  EXPECT_EQ(ed.overlay[1], "Movable group: 1");
  // Space creates again; a second group entry for an unknown group of a
  // selected movable is added by the refresh.
  ed.SetPick(0, -3, 0, 0, -4, 0);
  // Creates from the preset still selected, without loading it again, at the pick point set just
  // before.
  mode->KeyPress(AM::KEY_SPACE);
  ASSERT_EQ(List()->GetCount(), 2);
  EXPECT_FLOAT_EQ(List()->Get(1)->GetPosition().y, -3);
  // Without a preset or a track nothing is created.
  auto none = std::make_unique<AnimatedMode>(ed);
  // This second mode shares the editor and its track but has no presets, so the list has to stay
  // at two.
  none->Click(AM::W_CREATE);
  EXPECT_EQ(List()->GetCount(), 2);
}

TEST_F(AnimatedModeTest, SelectionKeysStopAtTheEndsAndDeleteAsksFirst) {
  for (int i = 0; i < 3; i++) ASSERT_NE(CreateAt("crate.dof", float(i), 0, 0), nullptr);
  // Each creation makes the new movable current; the reset gives the state without a current one
  // that the next key needs.
  mode->ResetSelection();
  mode->KeyPress(AM::KEY_PAGE_UP);  // no current: the first
  EXPECT_EQ(mode->GetCurrentIndex(), 0);
  mode->KeyPress(AM::KEY_PAGE_UP);
  EXPECT_EQ(mode->GetCurrentIndex(), 0);
  // Four presses from index 0 go to 1 and 2 and then stay at 2, the last of three.
  for (int i = 0; i < 4; i++) mode->KeyPress(AM::KEY_PAGE_DOWN);
  EXPECT_EQ(mode->GetCurrentIndex(), 2);
  confirmAnswer = false;
  mode->KeyPress(AM::KEY_DELETE);
  ASSERT_EQ(confirms.size(), 1u);
  EXPECT_EQ(confirms[0], "Are uou sure?|Are you sure you want to delete this animatable?");
  EXPECT_EQ(List()->GetCount(), 3);
  confirmAnswer = true;
  mode->Click(AM::W_DELETE);
  EXPECT_EQ(List()->GetCount(), 2);
  EXPECT_EQ(Track()->GetNodeCount(), 2);
  // The last movable was current when it was deleted; the selection goes back to index 0, not to
  // its neighbour.
  EXPECT_EQ(mode->GetCurrentIndex(), 0);  // the first again
}

TEST_F(AnimatedModeTest, ACollisionShapeMakesARigidBodyEditedFromThePhysicsPage) {
  VAnimated* a = CreateAt("crate.dof", 0, 0, 0);
  ASSERT_NE(a, nullptr);
  // Replaces the plain movable with a VAnimatedPhy, so the pointer a is not used past this line.
  // The list entry and the track node both have to be switched to the new object.
  mode->Click(AM::W_CREATE_SHAPE);
  auto* phy = dynamic_cast<VAnimatedPhy*>(mode->GetCurrent());
  ASSERT_NE(phy, nullptr);
  EXPECT_EQ(List()->Get(0), phy);
  EXPECT_EQ(Track()->GetNode(0)->movable, phy);
  VMovableBody* b = phy->GetBody();
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->GetMass(), 10);
  EXPECT_FLOAT_EQ(b->GetInertia().y, 0.5f);
  EXPECT_EQ(b->shape, PRigidBody::SHAPE_BOX);
  // Taken from the model's corners: 4-2=2 along x and 6-2=4 along z.
  EXPECT_FLOAT_EQ(b->size.x, 2);
  EXPECT_FLOAT_EQ(b->size.z, 4);
  EXPECT_EQ(b->uniqueId, 0);
  const AnimatedPanel& p = mode->Panel();
  EXPECT_TRUE(p.physicsEnabled);
  EXPECT_FLOAT_EQ(p.weight, 10);
  EXPECT_FLOAT_EQ(p.size[2], 4);
  // Shape, size, mass and freeze from the panel.
  mode->Panel().shape = 1;
  mode->ValueChanged(AM::W_SHAPE);
  EXPECT_EQ(b->shape, PRigidBody::SHAPE_SPHERE);
  mode->Panel().size[0] = 3;
  mode->ValueChanged(AM::W_SIZE);
  // The body is edited in place, so b stays usable through the panel changes that follow, up to
  // the removal of the shape.
  EXPECT_FLOAT_EQ(b->size.x, 3);
  mode->Panel().weight = 25;
  mode->ValueChanged(AM::W_WEIGHT);
  EXPECT_FLOAT_EQ(b->GetMass(), 25);
  mode->Panel().freeze = false;
  mode->Click(AM::W_FREEZE);
  EXPECT_FALSE(b->autoFreeze);
  // The body follows the movable's position.
  mode->Panel().pos[0] = 7;
  mode->ValueChanged(AM::W_POS);
  EXPECT_FLOAT_EQ(b->GetInitialPosition().x, 7);
  EXPECT_FLOAT_EQ(phy->GetPosition().x, 7);
  mode->Panel().rot[1] = 90;
  mode->ValueChanged(AM::W_ROT);
  // A turn of 90 degrees about y has the quaternion y part sin(45°) = 0.7071. The sign is ignored
  // because a quaternion and its negative are the same rotation.
  EXPECT_NEAR(std::abs(b->GetInitialRotation().y), 0.7071f, 1e-3);
  // A joint to the world, then removed with the shape.
  mode->Panel().jointSel = 1;
  mode->Click(AM::W_JOINT_COMBO);
  EXPECT_TRUE(b->HasJoint());
  EXPECT_EQ(b->parentId, VMovableBody::PARENT_WORLD);
  EXPECT_TRUE(mode->Panel().jointEnabled);
  mode->Panel().pivot[1] = 0.5f;
  mode->Panel().lim2[1] = 0.25f;
  mode->ValueChanged(AM::W_PIVOT);
  // The single event for W_PIVOT carries both the pivot and the limits over; lim2[1] ends up in
  // limits[3].
  EXPECT_FLOAT_EQ(b->jointPivotOffset.y, 0.5f);
  EXPECT_FLOAT_EQ(b->limits[3], 0.25f);
  // Turns the movable back into a plain one of type 0, taking body and joint with it; b must not
  // be used from here on.
  mode->Click(AM::W_REMOVE_SHAPE);
  EXPECT_EQ(mode->GetCurrent()->GetType(), 0);
  EXPECT_FALSE(mode->Panel().physicsEnabled);
  // Bone animation is refused for a rigid body.
  mode->Click(AM::W_CREATE_SHAPE);
  ed.messages.clear();
  mode->Panel().boneAnimation = true;
  mode->Click(AM::W_BONE_ANIM);
  // The test ticked the box as a user would, so a refusal also has to untick it, or the panel
  // would disagree with the movable.
  EXPECT_FALSE(mode->Panel().boneAnimation);
  EXPECT_EQ(ed.LastMessage(), "Failed to load bones and animation for this mesh.");
  EXPECT_EQ(mode->GetCurrent()->GetType(), 1);
}

TEST_F(AnimatedModeTest, BonePhysicsGivesEachBoneABodyAndRemovingOneFreesItsChildren) {
  ASSERT_NE(CreateAt("doll.dof", 0, 0, 0), nullptr);
  mode->Panel().bonePhysics = true;
  // Changes the movable to one that can hold a body per bone. The bodies come later, one for each
  // shape created with a bone selected.
  mode->Click(AM::W_BONE_PHYSICS);
  auto* bones = dynamic_cast<VAnimatedPhyBone*>(mode->GetCurrent());
  ASSERT_NE(bones, nullptr) << ed.LastMessage();
  const AnimatedPanel& p = mode->Panel();
  ASSERT_TRUE(p.boneComboVisible);
  // Fatal, because boneSel is an index into this list: 0 is the hip and 1 the knee.
  ASSERT_EQ(p.bones, (std::vector<std::string>{"hip", "knee"}));
  mode->Click(AM::W_CREATE_SHAPE);  // hip
  mode->Panel().boneSel = 1;
  mode->Click(AM::W_BONE_COMBO);
  mode->Click(AM::W_CREATE_SHAPE);  // knee
  ASSERT_EQ(bones->GetBodyCount(), 2);
  VMovableBody* hip = bones->FindBody("hip");
  VMovableBody* knee = bones->FindBody("knee");
  EXPECT_EQ(hip->uniqueId, 0);
  EXPECT_EQ(knee->uniqueId, 1);
  EXPECT_FLOAT_EQ(knee->size.x, 0.5f);  // the bone's length
  EXPECT_FLOAT_EQ(knee->size.y, 0.25f);
  // A hull is refused for a bone body.
  mode->Panel().shape = 2;
  // The refusal leaves the body's earlier box shape in place.
  mode->ValueChanged(AM::W_SHAPE);
  EXPECT_EQ(knee->shape, PRigidBody::SHAPE_BOX);
  // The knee's joint list: none, world, then the hip as "doll0".
  ASSERT_EQ(p.joints.size(), 3u);
  EXPECT_EQ(p.joints[2], std::make_pair(std::string("doll0"), 0));
  mode->Panel().jointSel = 2;
  mode->Click(AM::W_JOINT_COMBO);
  EXPECT_TRUE(knee->HasJoint());
  // A raw pointer to another body of the same movable, so removing that body has to clear it, or
  // the knee would point to a destroyed hip.
  EXPECT_EQ(knee->jointParent, hip);
  EXPECT_EQ(p.jointSel, 2);
  // Removing the hip body leaves the knee free, naming no parent.
  mode->Panel().boneSel = 0;
  mode->Click(AM::W_BONE_COMBO);
  mode->Click(AM::W_REMOVE_SHAPE);
  EXPECT_EQ(bones->GetBodyCount(), 1);
  // The flag, the parent id and the parent pointer have to be reset together; a leftover id could
  // later match a new body given the same number.
  EXPECT_FALSE(knee->HasJoint());
  EXPECT_EQ(knee->parentId, -1);
  EXPECT_EQ(knee->jointParent, nullptr);
  // Unchecking makes it a plain movable again.
  mode->Panel().bonePhysics = false;
  mode->Click(AM::W_BONE_PHYSICS);
  EXPECT_EQ(mode->GetCurrent()->GetType(), 0);
  EXPECT_FALSE(p.boneComboVisible);
  EXPECT_TRUE(p.bones.empty());
}

TEST_F(AnimatedModeTest, BoneAnimationNeedsTheAnimFileAndGoesBackToAPlainMovable) {
  ASSERT_NE(CreateAt("crate.dof", 0, 0, 0), nullptr);
  mode->Panel().boneAnimation = true;
  mode->Click(AM::W_BONE_ANIM);  // no crate.anim
  EXPECT_FALSE(mode->Panel().boneAnimation);
  EXPECT_EQ(ed.LastMessage(), "Failed to load bones and animation for this mesh.");
  ASSERT_NE(CreateAt("doll.dof", 0, 0, 0), nullptr);
  mode->Panel().boneAnimation = true;
  mode->Click(AM::W_BONE_ANIM);
  ASSERT_EQ(mode->GetCurrent()->GetType(), 4) << ed.LastMessage();
  EXPECT_TRUE(mode->Panel().boneAnimation);
  // The converted movable keeps its place in the list, so indices of other movables don't shift.
  EXPECT_EQ(List()->Get(1), mode->GetCurrent());
  mode->Panel().boneAnimation = false;
  mode->Click(AM::W_BONE_ANIM);
  EXPECT_EQ(mode->GetCurrent()->GetType(), 0);
  // The model has to survive the way back from bone animation, or the plain movable would have
  // nothing to show.
  EXPECT_EQ(mode->GetCurrent()->GetModel() != nullptr, true);
}

TEST_F(AnimatedModeTest, APresetFileKeepsTheSettingsAndLaterCreationsOnlyMove) {
  ASSERT_NE(CreateAt("crate.dof", 0, 0, 0), nullptr);
  mode->Click(AM::W_CREATE_SHAPE);
  mode->Panel().weight = 42;
  mode->ValueChanged(AM::W_WEIGHT);
  // Built from the track's name and the model's name without folder or extension, so
  // "some/dir/crate.dof" gives "anim1~crate".
  EXPECT_STREQ(mode->GetPresetSettingsName("some/dir/crate.dof").cstr(), "dofpresets/anim1~crate.ini");
  mode->Click(AM::W_SAVE_SETTINGS);
  ASSERT_TRUE(QFileExists("dofpresets/anim1~crate.ini"));
  ed.SetPick(50, 1, 60, 50, 0, 60);
  // No shape is created by hand for this one: the saved settings alone make it a rigid body with
  // mass 42.
  mode->Click(AM::W_CREATE);
  auto* second = dynamic_cast<VAnimatedPhy*>(mode->GetCurrent());
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(List()->GetCount(), 2);
  EXPECT_FLOAT_EQ(second->GetBody()->GetMass(), 42);
  EXPECT_EQ(second->GetBody()->uniqueId, 1);  // a fresh id
  EXPECT_FLOAT_EQ(second->GetPosition().x, 50);
  // Both nodes are called "crate"; node names within a track need not be unique.
  EXPECT_STREQ(Track()->GetNode(1)->name.cstr(), "crate");
  QInfo preset("dofpresets/anim1~crate.ini");
  // Creating from a preset file writes the new position into it, so it now holds 50 and not the 0
  // it was saved with.
  EXPECT_FLOAT_EQ(preset.GetFloat("objects.crate.offset_dyn.x"), 50);
}

TEST_F(AnimatedModeTest, WithEveryBodyIdTakenNoBodyIsMade) {
  // 21 bone objects of 48 bodies each would hold 1008 bodies: ids 0..999
  // are all taken after the first 1000.
  ASSERT_TRUE(mode->LoadDofPreset("doll.dof"));
  int id = 0;
  // Twenty objects take 20*48=960 ids and the last one the remaining 40; the second condition
  // stops both loops at 1000.
  for (int o = 0; o < 21 && id < 1000; o++) {
    mode->Click(AM::W_CREATE);
    mode->Panel().bonePhysics = true;
    mode->Click(AM::W_BONE_PHYSICS);
    auto* doll = dynamic_cast<VAnimatedPhyBone*>(mode->GetCurrent());
    ASSERT_NE(doll, nullptr) << o;
    for (int i = 0; i < 48 && id < 1000; i++) {
      auto* b = new VMovableBody(List()->GetPhysicsWorld());
      b->uniqueId = id++;
      // Bodies alternate between the two bones, so one bone name is used many times within an
      // object.
      ASSERT_TRUE(doll->AddRigidBody(b, i % 2 ? "knee" : "hip"));
    }
    if (o == 0) {
      // Ids 0 to 47 are in use after the first object, so 48 is the lowest free one.
      EXPECT_EQ(mode->FirstFreeBodyId(), 48);
    }
  }
  EXPECT_EQ(mode->FirstFreeBodyId(), -1);
  // A rigid body for a new movable is refused, never given the id -1.
  ASSERT_TRUE(mode->LoadDofPreset("crate.dof"));
  mode->Click(AM::W_CREATE);
  // A plain movable needs no body id and can still be created; the refusal comes when a shape is
  // asked for.
  ASSERT_EQ(mode->GetCurrent()->GetType(), 0);
  ed.messages.clear();
  mode->Click(AM::W_CREATE_SHAPE);
  EXPECT_EQ(mode->GetCurrent()->GetType(), 0);
  ASSERT_EQ(ed.messages.size(), 1u);
  EXPECT_NE(ed.messages[0].second.find("No free body id"), std::string::npos);
}

TEST_F(AnimatedModeTest, TheSavedGeometryReadsBackIntoTheSameMovablesAndBodies) {
  ASSERT_NE(CreateAt("crate.dof", 1, 2, 3), nullptr);
  mode->Click(AM::W_CREATE_SHAPE);
  // Moved off the default mass of 10, so the value found after loading must come from the file.
  mode->Panel().weight = 12;
  mode->ValueChanged(AM::W_WEIGHT);
  mode->Panel().jointSel = 1;  // the world
  mode->Click(AM::W_JOINT_COMBO);
  ASSERT_NE(CreateAt("doll.dof", 4, 0, 0), nullptr);
  mode->Panel().bonePhysics = true;
  mode->Click(AM::W_BONE_PHYSICS);
  mode->Click(AM::W_CREATE_SHAPE);  // hip
  mode->Panel().boneSel = 1;
  mode->Click(AM::W_BONE_COMBO);
  mode->Click(AM::W_CREATE_SHAPE);  // knee
  mode->Panel().jointSel = 2;       // to the hip
  mode->Click(AM::W_JOINT_COMBO);
  mode->Click(AM::W_ADD_GROUP);
  // Adding a group selects it, so this movable lands in group index 1 while the two before it stay
  // outside that group.
  ASSERT_NE(CreateAt("doll.dof", 8, 0, 0), nullptr);
  mode->Panel().boneAnimation = true;
  mode->Click(AM::W_BONE_ANIM);
  ASSERT_EQ(mode->GetCurrent()->GetType(), 4);
  ASSERT_TRUE(Track()->Save());

  // Replaces the track so that the movables checked below can come only from the saved files. The
  // mode is not used after this point.
  NewTrack();
  // Collects what loading reports, so a wrong movable count is printed together with its likely
  // cause.
  ReportCapture rc;
  Track()->Load();
  VMovableList* m = List();
  ASSERT_EQ(m->GetCount(), 3) << rc.All();
  auto* crate = dynamic_cast<VAnimatedPhy*>(m->Get(0));
  auto* doll = dynamic_cast<VAnimatedPhyBone*>(m->Get(1));
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(doll, nullptr);
  EXPECT_EQ(m->Get(2)->GetType(), 4);
  EXPECT_EQ(m->Get(2)->GetGroup(), 1);
  EXPECT_FLOAT_EQ(crate->GetPosition().x, 1);
  EXPECT_FLOAT_EQ(crate->GetPosition().y, 2);
  EXPECT_FLOAT_EQ(crate->GetBody()->GetMass(), 12);
  EXPECT_EQ(crate->GetBody()->uniqueId, 0);
  EXPECT_TRUE(crate->GetBody()->HasJoint());
  EXPECT_EQ(crate->GetBody()->parentId, VMovableBody::PARENT_WORLD);
  ASSERT_EQ(doll->GetBodyCount(), 2);
  VMovableBody* knee = doll->FindBody("knee");
  ASSERT_NE(knee, nullptr);
  // Ids were given in order of creation and must survive the file: crate 0, hip 1, knee 2.
  EXPECT_EQ(knee->uniqueId, 2);
  // The joint's parent is found by body id, so renumbering bodies on load would tie the knee to
  // the wrong one.
  EXPECT_EQ(knee->parentId, doll->FindBody("hip")->uniqueId);
  EXPECT_TRUE(knee->HasJoint());
}
