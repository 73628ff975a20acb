// The animated objects mode: places and edits the movable objects of the
// loaded track. DOF models of the track folder become presets (at most
// 50); a preset becomes a movable at the first pick point, standing on it;
// a movable gets a group, a position and a rotation, one rigid body (shape,
// mass, inertia, freeze), one body per bone with joints between bodies, or
// its bone animation; a movable's settings are kept as a preset file
// (dofpresets/<track>~<model>.ini) that later creations of that model use.
//
// The mode's controls live on a tabbed panel. AnimatedPanel holds what the
// panel shows (values, entries, checks, which widgets are enabled and
// visible); the frame copies the widgets into it before it calls Click or
// ValueChanged and shows it afterwards. Tests drive the panel directly.
//
// Main thread only.
#pragma once

#include <kerbwright_modes/editingmode.h>

#include <tessel/qstring.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class VAnimated;
class VMovableBody;
class VMovableList;
class VTrackVRML;
class QInfo;

// One preset: a DOF model of the track folder and what its .anim file holds.
struct DofPreset {
  static constexpr int MAX_ANIMATIONS = 20;
  bool hasBones = false;
  int animationCount = 0;
  qstring animationNames[MAX_ANIMATIONS];
  qstring path;  // "<track folder>/<name>.dof"
};

// What the panel shows. Combo boxes are lists of (text, value) with the
// selected index (-1: none).
struct AnimatedPanel {
  enum Page { PAGE_GROUPS, PAGE_CREATION, PAGE_PHYSICS, PAGE_JOINT, PAGE_BONE_ANIM, PAGES };
  using Entries = std::vector<std::pair<std::string, int>>;

  bool visible = false;
  int page = PAGE_GROUPS;
  // Groups
  Entries groups;
  int groupSel = -1;
  // Creation
  Entries presets;
  int presetSel = -1;
  bool presetInfoVisible = false;  // preset label, bones labels, "View anim's"
  std::string presetLabel, bonesLabel, animationLabel;
  bool viewAnimsVisible = false;
  float pos[3] = {0, 0, 0};
  float rot[3] = {0, 0, 0};  // degrees
  bool poseEnabled = false;
  // Physics
  bool bonePhysics = false;
  bool boneComboVisible = false;
  std::vector<std::string> bones;
  int boneSel = -1;
  float shape = 0;
  float size[3] = {0, 0, 0};
  float offset[3] = {0, 0, 0};
  float shapeRot[3] = {0, 0, 0};  // degrees
  float inertia[3] = {0, 0, 0};
  float weight = 0;
  bool freeze = false;
  bool physicsEnabled = false;
  // Joint
  Entries joints;
  int jointSel = -1;
  bool jointComboVisible = false;
  float pivot[3] = {0, 0, 0};
  float lim1[2] = {0, 0};  // limits 1 and 3
  float lim2[2] = {0, 0};  // limits 2 and 4
  bool jointEnabled = false;
  // Bone animation
  bool boneAnimation = false;

  // The selected entry's value (fallback without a selection).
  int SelectedGroup() const {
    return groupSel >= 0 && groupSel < int(groups.size()) ? groups[groupSel].second : 0;
  }
};

class AnimatedMode : public EditingMode {
 public:
  static constexpr int MAX_PRESETS = 50;
  static constexpr int MAX_BODY_ID = 999;
  static constexpr int KEY_SPACE = 0x20;
  // The panel's widgets as Click and ValueChanged name them.
  enum Widget {
    W_ADD_GROUP,
    W_GROUP_COMBO,
    W_LOAD_DOF,
    W_PRESET_COMBO,
    W_SAVE_SETTINGS,
    W_VIEW_ANIMS,
    W_CREATE,
    W_DELETE,
    W_POS,
    W_ROT,
    W_BONE_PHYSICS,
    W_BONE_COMBO,
    W_CREATE_SHAPE,
    W_REMOVE_SHAPE,
    W_SHAPE,
    W_SIZE,
    W_OFFSET,
    W_SHAPE_ROT,
    W_INERTIA,
    W_WEIGHT,
    W_FREEZE,
    W_JOINT_COMBO,
    W_PIVOT,
    W_LIM1,
    W_LIM2,
    W_BONE_ANIM,
  };

  explicit AnimatedMode(ModeContext& context);
  ~AnimatedMode() override;

  // OK / Cancel question (true: OK) and the open-file dialog (false:
  // cancelled); the frame puts its dialogs here, tests their answers.
  std::function<bool(const char* title, const char* text)> confirm;
  std::function<bool(const char* title, const char* settingsKey, qstring& path)> chooseFile;
  // Called after every change of the panel so that the widgets follow it.
  std::function<void()> panelChanged;

  void Enter() override;
  void Leave() override;
  void OperationClick(int) override {}
  bool KeyPress(int key) override;
  void Paint3D(int flags) override;
  void OverlayText() override;
  void ResetSelection() override;

  // A widget event (buttons, combo boxes, check boxes).
  void Click(Widget w);
  // A spinner changed; false for widgets that are not handled here.
  bool ValueChanged(Widget w);
  // After a track (re)load: the first movable becomes current and the
  // group list is refilled.
  void TrackReloaded();

  AnimatedPanel& Panel() { return panel; }
  const AnimatedPanel& Panel() const { return panel; }

  // --- Operations (public for the tests and the frame)
  bool LoadDofPreset(const char* path);
  // Appends a preset (selected) and its combo entry; false when 50 are held.
  bool AddPreset(const DofPreset& preset, const char* name);
  void ShowPresetInfo();
  qstring GetPresetSettingsName(const char* model) const;
  void SavePresetSettings();
  void CreateMovableFromPreset();
  void DeleteCurrentMovable();
  void ToggleBoneAnimation();
  void ToggleBonePhysics();
  void CreateCollisionShape();
  void RemoveCollisionShape();
  void ApplyMovablePosition();
  void ApplyMovableRotation();
  void ApplyJointParent();
  void ApplyJointParameters();
  void RefreshPanel();
  void FillGroupList();
  void AddGroup();

  int GetPresetCount() const { return int(presets.size()); }
  const DofPreset& GetPreset(int i) const { return presets[size_t(i)]; }
  VAnimated* GetCurrent() const { return current; }
  int GetCurrentIndex() const { return currentIndex; }
  // The body the physics and joint pages edit (null: none).
  VMovableBody* CurrentBody() const;
  // Ids over every body of every movable: the smallest free one in 0..999,
  // -1 when all are taken.
  int FirstFreeBodyId() const;
  VMovableBody* FindBodyById(int id) const;
  // The "View anim's" text of the selected preset.
  std::string AnimationListText() const;

 private:
  void SyncTrack();
  VTrackVRML* Track() const;
  VMovableList* List() const;
  qstring TrackFolder() const;
  int NodeOf(const VAnimated* object) const;
  void Select(int index);
  void StepSelection(bool next);
  // The new movable's node; null (with the error shown) when it failed.
  VAnimated* AddMovableToTrack(const char* prefix, const char* name, QInfo& tree);
  bool AssignBodyIds(VAnimated* object);
  void LoadBoneJoints(const char* prefix, QInfo& tree, VAnimated* object);
  // Replaces the current movable by replacement (same node and index);
  // false (replacement deleted) when the movable is not in both.
  bool Convert(VAnimated* replacement);
  void BuildShape(const float* size, const class DMatrix4* offset);
  // The joints of every body whose parent was gone are undone.
  void ForgetParent(const VMovableBody* gone);
  void FillJointList();
  void UpdateJointWidgets();
  void FillBoneList();
  void ClearPhysicsWidgets();
  void SetFreezeFromPanel();
  bool HasAnimFile(const VAnimated* object) const;
  void Changed();

  AnimatedPanel panel;
  std::vector<DofPreset> presets;
  VAnimated* current = nullptr;
  int currentIndex = -1;
  const VTrackVRML* trackSeen = nullptr;
  // Settings steps (kerbwright.ini), read on entry.
  float stepOff = 0.1f, stepRot = 0.1f, stepSize = 0.1f, stepInertia = 0.1f, stepWeight = 0.1f;

 public:
  float StepOff() const { return stepOff; }
  float StepRot() const { return stepRot; }
  float StepSize() const { return stepSize; }
  float StepInertia() const { return stepInertia; }
  float StepWeight() const { return stepWeight; }
};
