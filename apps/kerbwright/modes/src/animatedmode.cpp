/*
 * Edits the movable objects of a VTrackVRML: it imports models as presets, places objects made
 * from them at the pick point, turns objects from one kind into another and gives them collision
 * bodies and joints. The widgets and this code share the panel record: a widget's value is put
 * there, Click or ValueChanged applies it to the selected object or its body, and RefreshPanel
 * reads the outcome back and reports it through the panelChanged callback. The selection is the
 * pair current and currentIndex, dropped when Track() no longer equals trackSeen. Work on a body
 * goes through CurrentBody, which for an object with bones depends on the bone chosen in the
 * panel.
 */
#include <kerbwright_modes/animatedmode.h>
#include <kerbwright_modes/markingbox.h>
#include <kerbwright_modes/modecontext.h>

#include <engine/track/vanimatedanibone.h>
#include <engine/track/vanimatedphy.h>
#include <engine/track/vanimatedphybone.h>
#include <engine/track/vanimatedvoid.h>
#include <engine/track/vmovablebody.h>
#include <engine/track/vmovablecursor.h>
#include <engine/track/vmovablelist.h>
#include <engine/track/vtrackmodel.h>
#include <engine/track/vtracknode.h>
#include <engine/track/vtrackvrml.h>
#include <marl/danimation.h>
#include <marl/danimsequence.h>
#include <marl/dbone.h>
#include <marl/dbox.h>
#include <marl/dgeode.h>
#include <marl/dgl.h>
#include <marl/dmatrix4.h>
#include <marl/dquaternion.h>
#include <marl/dskeleton.h>
#include <marl/dskin.h>
#include <tessel/qcolor.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <world/worldgeodenode.h>
#include <world/worldtransformationnode.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

namespace {

constexpr float kRadToDeg = 180.0f / 3.14159265358979f;
constexpr const char* kTempTree = "temp_kerbwright.ini";

// The file part of a path (after the last '/' or '\').
std::string FilePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot of the whole string, so "tree.v2.dof" gives "tree.v2". A dot in a folder
// name counts too when the file part has none.
std::string NoExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Depth first, a parent before its children, so entry 0 is the root bone; FillBoneList preselects
// that entry.
void BoneNames(const DBone* bone, std::vector<std::string>* out) {
  if (!bone) return;
  out->push_back(bone->GetName());
  for (int i = 0; i < bone->GetChildCount(); i++) BoneNames(bone->GetChild(i), out);
}

// Null when the object, its model or its skeleton is missing, and for a null or empty name, so
// callers need to test just the result.
DBone* FindBoneIn(const VAnimated* object, const char* name) {
  const VTrackModel* m = object ? object->GetModel() : nullptr;
  DSkeleton* s = m ? m->GetSkeleton() : nullptr;
  return s && name && *name ? s->FindBone(name) : nullptr;
}

void EulerDegrees(const DQuaternion& q, float* out) {
  DVector3 e;
  q.ToEuler(&e);
  out[0] = e.x * kRadToDeg;
  out[1] = e.y * kRadToDeg;
  out[2] = e.z * kRadToDeg;
}

}  // namespace

// Group numbers count from 0 and their labels from 1. The list starts with group 0 so that a new
// movable has a group to go into.
AnimatedMode::AnimatedMode(ModeContext& context) : EditingMode(context) {
  panel.groups.push_back({"Group 1", 0});
  panel.groupSel = 0;
}

AnimatedMode::~AnimatedMode() = default;

// --- Frame entries ------------------------------------------------------------

void AnimatedMode::Enter() {
  static const char* const kNone[] = {nullptr};
  // An empty label list: this mode has no operation buttons, its actions come from the panel and
  // the keys.
  ctx.SetOperationLabels(kNone);
  // Without settings the steps keep the values they already have; with settings a missing key
  // gives 0.1.
  if (const QInfo* s = ctx.GetSettings()) {
    stepOff = s->GetFloat("settings.step_off", 0.1f);
    stepRot = s->GetFloat("settings.step_rot", 0.1f);
    stepSize = s->GetFloat("settings.step_size", 0.1f);
    stepInertia = s->GetFloat("settings.step_inertia", 0.1f);
    stepWeight = s->GetFloat("settings.step_weight", 0.1f);
  }
  if (Track() != trackSeen) TrackReloaded();
  panel.visible = true;
  RefreshPanel();
}

void AnimatedMode::Leave() {
  panel.visible = false;
  Changed();
}

// Forgets the pointer without looking at it, as the object may have gone with its track. Storing
// Track() in trackSeen is what keeps the reload check from firing again for the same track.
void AnimatedMode::ResetSelection() {
  current = nullptr;
  currentIndex = -1;
  trackSeen = Track();
  panel.groups.assign(1, {"Group 1", 0});
  panel.groupSel = 0;
}

// ResetSelection has to come first: it brings trackSeen up to date, so the KeyPress below does not
// reset again, and it leaves nothing selected, so Page Down picks object 0.
void AnimatedMode::TrackReloaded() {
  ResetSelection();
  KeyPress(KEY_PAGE_DOWN);
  FillGroupList();
  Changed();
}

// Painting, the overlay and the keys other than Page Up and Page Down call this before they touch
// current, which may still point into an earlier track's list.
void AnimatedMode::SyncTrack() {
  // A track loaded or reloaded since: the first movable becomes current.
  if (Track() != trackSeen) TrackReloaded();
}

bool AnimatedMode::KeyPress(int key) {
  // The page keys reset the selection themselves instead of calling SyncTrack. TrackReloaded
  // already selects object 0, so a Page Down that went through it would step on and land on object
  // 1 of a new track.
  if (key == KEY_PAGE_UP || key == KEY_PAGE_DOWN) {
    if (Track() != trackSeen) {
      ResetSelection();
      FillGroupList();
    }
  } else {
    SyncTrack();
  }
  switch (key) {
    case KEY_PAGE_UP:
      StepSelection(false);
      RefreshPanel();
      return true;
    case KEY_PAGE_DOWN:
      StepSelection(true);
      RefreshPanel();
      return true;
    case KEY_DELETE:
      DeleteCurrentMovable();
      return true;
    case KEY_SPACE:
      CreateMovableFromPreset();
      return true;
    default:
      return false;
  }
}

// The index is shown counting from 1: currentIndex 0 in a list of 5 reads "1 out of 5".
void AnimatedMode::OverlayText() {
  SyncTrack();
  char line[96];
  VMovableList* list = List();
  if (current && list)
    std::snprintf(line, sizeof line, "Current movable: %d out of %d", currentIndex + 1, list->GetCount());
  else
    std::snprintf(line, sizeof line, "Current movable: NONE");
  ctx.PrintOverlayLine(line);
  if (current) {
    std::snprintf(line, sizeof line, "Movable group: %d", current->GetGroup());
    ctx.PrintOverlayLine(line);
  }
}

void AnimatedMode::Paint3D(int /*flags*/) {
  SyncTrack();
  if (!current) return;
  VTrackModel* model = current->GetModel();
  // Brings the model's node to the object's present matrix before anything is outlined, so model
  // and markings are drawn in the same place.
  if (model) model->SetNodeMatrix(current->GetMatrix());
  static const QColor kRed(255, 0, 0, 255), kMagenta(255, 0, 255, 255);
  if (VMovableBody* body = CurrentBody()) {
    VAnimated::PaintBodyOutline(body, &kRed);
    // The second outline needs a joint as well as a parent body; a joint without a parent body
    // shows the red outline alone.
    if (body->HasJoint() && body->jointParent)
      VAnimated::PaintBodyOutline(static_cast<const VMovableBody*>(body->jointParent), &kMagenta);
  }
  if (auto* bones = dynamic_cast<VAnimatedPhyBone*>(current)) {
    if (panel.boneSel >= 0 && panel.boneSel < int(panel.bones.size())) {
      if (VMovableBody* b = bones->FindBody(panel.bones[size_t(panel.boneSel)].c_str()))
        bones->PaintBody(bones->IndexOf(b), &kRed);
    }
  }
  DGeode* geode = model ? model->GetGeode() : nullptr;
  if (!geode) return;
  DBox box;
  geode->GetBoundingBox(&box);
  // Elements 12 to 14 of the matrix are its translation. The marking box is the model's own
  // bounding box moved by that amount, without the object's rotation.
  const DVector3 shift(current->GetMatrix().m[12], current->GetMatrix().m[13], current->GetMatrix().m[14]);
  PaintMarchingBox(box, shift, ctx.Milliseconds());
}

// --- Widgets -------------------------------------------------------------------

void AnimatedMode::Click(Widget w) {
  switch (w) {
    case W_ADD_GROUP:
      AddGroup();
      break;
    // Nothing to apply here: CreateMovableFromPreset reads the chosen group from the panel when it
    // makes an object.
    case W_GROUP_COMBO:
      break;
    case W_LOAD_DOF: {
      qstring path;
      if (chooseFile && chooseFile("Import DOF model...", "modseldof", path)) LoadDofPreset(path.cstr());
      break;
    }
    case W_PRESET_COMBO:
      ShowPresetInfo();
      break;
    case W_VIEW_ANIMS:
      if (panel.presetSel >= 0 && panel.presetSel < GetPresetCount())
        ctx.Message("Animations", AnimationListText().c_str());
      break;
    case W_CREATE:
      CreateMovableFromPreset();
      break;
    case W_CREATE_SHAPE:
      CreateCollisionShape();
      break;
    case W_REMOVE_SHAPE:
      RemoveCollisionShape();
      break;
    case W_DELETE:
      DeleteCurrentMovable();
      break;
    case W_SAVE_SETTINGS:
      SavePresetSettings();
      SetFreezeFromPanel();
      break;
    case W_BONE_ANIM:
      ToggleBoneAnimation();
      SetFreezeFromPanel();
      break;
    case W_BONE_PHYSICS:
      ToggleBonePhysics();
      SetFreezeFromPanel();
      break;
    case W_BONE_COMBO:
      // The refresh must come before the freeze call. It loads the newly chosen bone's body into
      // the panel, so the next line writes that body's own setting back to it and not the one
      // shown for the previous bone.
      RefreshPanel();
      SetFreezeFromPanel();
      break;
    case W_JOINT_COMBO:
      ApplyJointParent();
      SetFreezeFromPanel();
      break;
    case W_FREEZE:
      SetFreezeFromPanel();
      break;
    default:
      // ValueChanged reports the change itself, so this returns instead of reaching the Changed
      // call below the switch.
      ValueChanged(w);
      return;
  }
  Changed();
}

// Answers true for each value widget, with or without a body to apply it to, and false for other
// widgets. The values must be in the panel before the call.
bool AnimatedMode::ValueChanged(Widget w) {
  VMovableBody* body = CurrentBody();
  switch (w) {
    case W_SHAPE:
      // A hull is refused for kind 2, as in BuildShape. Other shapes are rebuilt at the body's
      // present size with an identity offset, and the refresh then shows that offset and rotation.
      if (body && !(std::lround(panel.shape) == PRigidBody::SHAPE_HULL && current->GetType() == 2)) {
        const float size[3] = {body->size.x, body->size.y, body->size.z};
        const DMatrix4 identity;
        BuildShape(size, &identity);
        RefreshPanel();
      }
      break;
    case W_SIZE:
    case W_OFFSET:
    // Size, offset and shape rotation are applied together, because the shape is rebuilt as a
    // whole. The translation goes into elements 12 to 14 after FromQuaternion has filled the
    // matrix from the rotation.
    case W_SHAPE_ROT: {
      if (!body) break;
      DQuaternion q;
      q.FromEuler(panel.shapeRot[0], panel.shapeRot[1], panel.shapeRot[2]);
      DMatrix4 m;
      m.FromQuaternion(q);
      m.m[12] = panel.offset[0];
      m.m[13] = panel.offset[1];
      m.m[14] = panel.offset[2];
      BuildShape(panel.size, &m);
      break;
    }
    case W_INERTIA:
    case W_WEIGHT:
      if (body) body->SetMass(panel.weight, panel.inertia[0], panel.inertia[1], panel.inertia[2]);
      break;
    case W_ROT:
      ApplyMovableRotation();
      break;
    case W_POS:
      ApplyMovablePosition();
      break;
    case W_PIVOT:
    case W_LIM1:
    case W_LIM2:
      ApplyJointParameters();
      break;
    default:
      return false;
  }
  ctx.SetModified();
  Changed();
  return true;
}

void AnimatedMode::Changed() {
  if (panelChanged) panelChanged();
}

// Without a current body this does nothing, so Click can call it after each action, also one that
// removed the body.
void AnimatedMode::SetFreezeFromPanel() {
  if (VMovableBody* b = CurrentBody()) b->SetAutoFreeze(panel.freeze);
}

// --- Track access ------------------------------------------------------------------

VTrackVRML* AnimatedMode::Track() const {
  // The cast gives null when no track is open and also when the open one is of another class; the
  // mode then behaves as if there were no track.
  return dynamic_cast<VTrackVRML*>(ctx.GetTrack());
}

VMovableList* AnimatedMode::List() const {
  VTrackVRML* t = Track();
  return t ? t->GetMovables() : nullptr;
}

// Drops trailing slashes but keeps a lone "/". FilePart needs this: "tracks/oval" gives "oval",
// where "tracks/oval/" would give an empty name.
qstring AnimatedMode::TrackFolder() const {
  VTrackVRML* t = Track();
  if (!t) return qstring("");
  std::string d = t->GetDir().cstr();
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return qstring(d.c_str());
}

// Searches by pointer, so the answer holds only until nodes are added or removed. -1 means that no
// node carries the object.
int AnimatedMode::NodeOf(const VAnimated* object) const {
  VTrackVRML* t = Track();
  if (!t || !object) return -1;
  for (int i = 0; i < t->GetNodeCount(); i++)
    if (t->GetNode(i)->movable == object) return i;
  return -1;
}

// --- Selection -------------------------------------------------------------------

void AnimatedMode::Select(int index) {
  VMovableList* list = List();
  // Both members are set together: when the list has no object for the index, the pointer is null
  // and the index -1.
  current = list ? list->Get(index) : nullptr;
  currentIndex = current ? index : -1;
}

void AnimatedMode::StepSelection(bool next) {
  VMovableList* list = List();
  if (!list || list->GetCount() == 0) return;
  // The list may have changed under the pointer.
  if (current && list->Find(current) != currentIndex) current = nullptr;
  // With nothing selected either direction picks the first object. After that the steps stop at
  // both ends of the list and do not wrap.
  if (!current) {
    Select(0);
    return;
  }
  if (next && currentIndex + 1 < list->GetCount()) Select(currentIndex + 1);
  if (!next && currentIndex > 0) Select(currentIndex - 1);
}

// --- Groups ------------------------------------------------------------------------

void AnimatedMode::AddGroup() {
  auto has = [&](int n) {
    for (const auto& e : panel.groups)
      if (e.second == n) return true;
    return false;
  };
  // The search starts at the number of groups, not at 0. With groups 0 and 2 listed it starts at
  // 2, finds that taken and adds number 3 as "Group 4". At 100 it gives up without adding
  // anything.
  for (int n = int(panel.groups.size()); n < 100; n++) {
    if (has(n)) continue;
    const std::string text = "Group " + std::to_string(n + 1);
    panel.groups.push_back({text, n});
    ctx.Message("Done", (text + " added.").c_str());
    panel.groupSel = int(panel.groups.size()) - 1;
    return;
  }
}

// Rebuilds the list from the movables: group 0 first, then each further number once, in the order
// in which the objects bring it up.
void AnimatedMode::FillGroupList() {
  panel.groups.assign(1, {"Group 1", 0});
  panel.groupSel = 0;
  VMovableList* list = List();
  for (int i = 0; list && i < list->GetCount(); i++) {
    const int g = list->Get(i)->GetGroup();
    bool found = false;
    for (const auto& e : panel.groups) found = found || e.second == g;
    if (!found) panel.groups.push_back({"Group " + std::to_string(g + 1), g});
  }
}

// --- Presets ---------------------------------------------------------------------

bool AnimatedMode::LoadDofPreset(const char* path) {
  if (!Track() || !path) return false;
  const std::string p(path);
  if (p.find(".dof") == std::string::npos) {
    ctx.Message("Error", "Only .dof files allowed");
    return false;
  }
  if (GetPresetCount() >= MAX_PRESETS) {
    char text[96];
    std::snprintf(text, sizeof text, "The preset list is full (%d models); no more can be loaded.",
                  MAX_PRESETS);
    ctx.Message("Error", text);
    return false;
  }
  // Just the name of the chosen file is used; the model is then looked for under that name in the
  // track's folder. A file picked elsewhere is accepted when the track's folder has one of the
  // same name.
  const std::string name = NoExtension(FilePart(p));
  char presetPath[1024];
  std::snprintf(presetPath, sizeof presetPath, "%s/%s%s", TrackFolder().cstr(), name.c_str(), ".dof");
  if (!QFileExists(presetPath)) {
    ctx.Message("Error", "Models should be placed in track directory");
    return false;
  }
  DofPreset preset;
  preset.path = presetPath;
  {
    auto model = std::make_unique<DGeode>(presetPath);
    QFile in(presetPath);
    if (in.IsOpen()) model->ImportDOF(&in);
  }
  // The bones are expected beside the model under the same name: "tree.dof" goes with "tree.anim".
  // Without that file the preset counts as one without bones.
  const std::string animPath = NoExtension(presetPath) + ".anim";
  if (QFileExists(animPath.c_str())) {
    QFile in(animPath.c_str());
    auto skeleton = std::make_unique<DSkeleton>();
    auto skin = std::make_unique<DSkin>();
    auto animation = std::make_unique<DAnimation>();
    // Skeleton, skin and animation are read one after the other from the same open file, so the
    // order is fixed and each part is tried only when the one before it loaded. A skin without
    // vertices counts as no bones.
    if (in.IsOpen() && skeleton->Load(&in) && skeleton->GetRoot()) {
      skeleton->BuildMatrixArray();
      const bool skinned = skin->Load(&in, skeleton.get()) && skin->GetVertexCount() > 0;
      preset.hasBones = skinned;
      if (skinned && animation->Load(&in)) {
        // The names go into a fixed array of MAX_ANIMATIONS entries; further sequences are neither
        // counted nor listed.
        const int n = std::min(animation->GetSequenceCount(), int(DofPreset::MAX_ANIMATIONS));
        preset.animationCount = n;
        for (int i = 0; i < n; i++) preset.animationNames[i] = animation->GetSequence(i)->GetName();
      }
    }
  }
  return AddPreset(preset, name.c_str());
}

// Appends to presets and to the panel's list together, so one presetSel indexes both; anything
// that reorders or removes entries must treat the two alike. The new preset becomes the chosen
// one.
bool AnimatedMode::AddPreset(const DofPreset& preset, const char* name) {
  if (GetPresetCount() >= MAX_PRESETS) return false;
  presets.push_back(preset);
  panel.presets.push_back({name ? name : "", int(presets.size()) - 1});
  panel.presetSel = int(panel.presets.size()) - 1;
  ShowPresetInfo();
  Changed();
  return true;
}

void AnimatedMode::ShowPresetInfo() {
  if (panel.presetSel < 0 || panel.presetSel >= GetPresetCount()) {
    panel.presetInfoVisible = false;
    panel.viewAnimsVisible = false;
    return;
  }
  const DofPreset& p = presets[size_t(panel.presetSel)];
  panel.presetInfoVisible = true;
  panel.presetLabel = FilePart(p.path.cstr());
  panel.bonesLabel = p.hasBones ? "Bones: Yes" : "Bones: No";
  panel.animationLabel = p.animationCount > 0 ? "Bone Animation: Yes" : "Bone Animation: No";
  panel.viewAnimsVisible = p.animationCount > 0;
}

std::string AnimatedMode::AnimationListText() const {
  if (panel.presetSel < 0 || panel.presetSel >= GetPresetCount()) return "";
  const DofPreset& p = presets[size_t(panel.presetSel)];
  std::string text;
  for (int i = 0; i < p.animationCount; i++) {
    const char* n = p.animationNames[i].cstr();
    text += (n && *n) ? n : "NONAME";
    // A line holds five names: after the fifth (i = 4) the separator is a comma and a line break,
    // and after the last name there is none.
    if (i + 1 < p.animationCount) text += (i % 5 == 4) ? ",\n" : ", ";
  }
  return text;
}

// The track's folder name and the model's name make up the file name: folder "tracks/oval" and
// model "tree.dof" give "dofpresets/oval~tree.ini". An empty model stands for the current object's
// name. The path is relative to the working directory.
qstring AnimatedMode::GetPresetSettingsName(const char* model) const {
  std::string m = model && *model ? model : (current ? current->GetName().cstr() : "");
  m = NoExtension(FilePart(m));
  const std::string track = FilePart(TrackFolder().cstr());
  return qstring(("dofpresets/" + track + "~" + m + ".ini").c_str());
}

void AnimatedMode::SavePresetSettings() {
  if (!current) return;
  const qstring file = GetPresetSettingsName("");
  // A missing file is first created empty, which shows early whether the folder can be written to.
  // An existing one is left in place and opened below.
  if (!QFileExists(file.cstr())) {
    QCreateDir("dofpresets");
    if (!QWriteFile(file.cstr(), "", 0)) {
      ctx.Message("Error", (std::string("Can't write the preset file ") + file.cstr()).c_str());
      return;
    }
  }
  QInfo tree(file.cstr());
  // CreateMovableFromPreset reads under "objects." plus the model's name without its extension, so
  // the saved values are found again when the object bears that same name.
  const std::string key = std::string("objects.") + current->GetName().cstr();
  VMovableList::SaveMovable(key.c_str(), current, tree);
  if (!tree.Write())
    ctx.Message("Error", (std::string("Can't write the preset file ") + file.cstr()).c_str());
}

// --- Creation --------------------------------------------------------------------

void AnimatedMode::CreateMovableFromPreset() {
  VTrackVRML* track = Track();
  if (!track || panel.presetSel < 0 || panel.presetSel >= GetPresetCount()) return;
  const std::string file = FilePart(presets[size_t(panel.presetSel)].path.cstr());
  const std::string base = NoExtension(file);
  const std::string prefix = "objects." + base;
  const float* pick = ctx.GetPickStart();
  const qstring presetFile = GetPresetSettingsName(file.c_str());
  const bool fromPreset = QFileExists(presetFile.cstr());
  auto tree = std::make_unique<QInfo>(fromPreset ? presetFile.cstr() : kTempTree);
  auto key = [&](const char* suffix) { return prefix + suffix; };
  // The pick point goes into the tree in both cases, so a position stored in the preset file is
  // replaced by the place where the user wants the new object.
  tree->SetFloat(key(".offset_dyn.x").c_str(), pick[0]);
  tree->SetFloat(key(".offset_dyn.y").c_str(), pick[1]);
  tree->SetFloat(key(".offset_dyn.z").c_str(), pick[2]);
  // Without a preset file the tree describes a plain object: kind 0 and the rotation (0, 0, 0, 1),
  // which is no rotation.
  if (!fromPreset) {
    tree->SetString(key(".file").c_str(), file.c_str());
    tree->SetFloat(key(".rot_dyn.x").c_str(), 0);
    tree->SetFloat(key(".rot_dyn.y").c_str(), 0);
    tree->SetFloat(key(".rot_dyn.z").c_str(), 0);
    tree->SetFloat(key(".rot_dyn.w").c_str(), 1.0f);
    tree->SetInt(key(".trans_movable_to_zero").c_str(), 0);
    tree->SetInt(key(".type").c_str(), 0);
  }
  // The node is named without the extension in both cases: its name
  // becomes the object's key in geometry.ini, where a dot opens a block.
  VAnimated* object = AddMovableToTrack(prefix.c_str(), base.c_str(), *tree);
  if (object) {
    VTrackModel* model = object->GetModel();
    DGeode* geode = model ? model->GetGeode() : nullptr;
    DVector3 pos = object->GetPosition();
    if (geode) {
      if (model->GetGeodeNode()) model->GetGeodeNode()->UpdateBoundingBox();
      DBox box;
      geode->GetBoundingBox(&box);
      if (VTrackNode* node = track->GetNode(NodeOf(object))) {
        const DVector3 d = box.max - box.min;
        // Half the box's diagonal: a box of 2 x 3 x 6 has a diagonal of 7 and gives a radius of
        // 3.5.
        node->radius = 0.5f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      }
      // Standing on the pick point: the lowest point of the model there.
      pos.y = pick[1] - box.min.y;
    }
    object->SetGroup(panel.SelectedGroup());
    // The selection and the panel position must be set before ApplyMovablePosition, which takes
    // its object from the one and its target from the other.
    current = object;
    currentIndex = List()->Find(object);
    panel.pos[0] = pos.x;
    panel.pos[1] = pos.y;
    panel.pos[2] = pos.z;
    ApplyMovablePosition();
    // The joints come last, in two steps: parents are first looked up by bone name, which needs
    // the bodies' final ids, and then LinkJoint runs over the object's bodies, which by now stand
    // at their final position.
    if (object->GetType() == 2 && fromPreset) LoadBoneJoints(prefix.c_str(), *tree, object);
    VMovableCursor bodies(List(), object);
    while (VMovableBody* b = bodies.Next()) List()->LinkJoint(b);
    ctx.SetModified();
    RefreshPanel();
  }
  if (tree->IsModified()) tree->Write();
  Changed();
}

// Loads the object, gives its bodies free ids and adds it to the track under a new node. Null
// means that nothing was added and that the object is already deleted.
VAnimated* AnimatedMode::AddMovableToTrack(const char* prefix, const char* name, QInfo& tree) {
  VTrackVRML* track = Track();
  VMovableList* list = List();
  if (!track || !list) return nullptr;
  if (!list->GetContext().scene) {
    // A track that never loaded geometry: its models go into its scene and
    // are found in its folder.
    list->SetEngine(track->GetEngine());
    VAnimated::Context c = list->GetContext();
    c.scene = track->GetScene();
    c.folder = track->GetDir().cstr();
    list->SetContext(c);
  }
  std::unique_ptr<VAnimated> object(list->LoadMovableBody(prefix, &tree));
  if (!object) {
    ctx.Message("Error", (std::string("Can't load model (") + name + ").").c_str());
    return nullptr;
  }
  if (!AssignBodyIds(object.get())) {
    ctx.Message("Error",
                "No free body id is left (a track holds at most 1000 bodies); the model was not added.");
    return nullptr;
  }
  auto node = std::make_unique<VTrackNode>();
  node->file = object->GetModel() ? object->GetModel()->GetFile().cstr() : "";
  node->name = name;
  node->flags = VTrackNode::MOVABLE;
  node->movable = object.get();
  node->geode = object->GetModel() ? object->GetModel()->GetGeode() : nullptr;
  // Ownership is given up before AddNodes, because that call deletes the object when it fails; a
  // pointer still owning it here would delete it a second time.
  VAnimated* result = object.release();
  if (!track->AddNodes(std::move(node))) {
    // AddNodes deleted the object.
    ctx.Message("Error", (std::string("Can't load model (") + name + ").").c_str());
    return nullptr;
  }
  return result;
}

// Gives each body the lowest id not yet taken. With 0, 1 and 3 in use, an object with two bodies
// gets 2 and 4. When the ids run out it returns false with some bodies already renumbered, so the
// caller has to discard the object.
bool AnimatedMode::AssignBodyIds(VAnimated* object) {
  // The object is not in the list yet: its own ids count as taken too.
  std::set<int> taken;
  VMovableCursor all(List());
  while (VMovableBody* b = all.Next()) taken.insert(b->uniqueId);
  std::vector<VMovableBody*> own;
  if (auto* phy = dynamic_cast<VAnimatedPhy*>(object)) {
    if (phy->GetBody()) own.push_back(phy->GetBody());
  } else if (auto* bones = dynamic_cast<VAnimatedPhyBone*>(object)) {
    for (int i = 0; i < bones->GetBodyCount(); i++) own.push_back(bones->GetBody(i));
  }
  // Parents named by id inside the object follow their body's new id.
  std::vector<std::pair<int, int>> renamed;
  for (VMovableBody* b : own) {
    int id = 0;
    while (id <= MAX_BODY_ID && taken.count(id)) id++;
    if (id > MAX_BODY_ID) return false;
    taken.insert(id);
    renamed.push_back({b->uniqueId, id});
    b->uniqueId = id;
  }
  // A second pass, after all bodies have their new ids, since a parent may come later in the list
  // than the body jointed to it.
  for (VMovableBody* b : own)
    if (b->jointParent) b->parentId = static_cast<VMovableBody*>(b->jointParent)->uniqueId;
  return true;
}

// Reads prefix.bone0, prefix.bone1 and so on, and stops at the first missing number or the first
// bone without a body. An entry without a parent, or naming itself as parent, leaves its body as
// it was. Only pointer and id are set here, no joint is made.
void AnimatedMode::LoadBoneJoints(const char* prefix, QInfo& tree, VAnimated* object) {
  auto* bones = dynamic_cast<VAnimatedPhyBone*>(object);
  if (!bones) return;
  char key[512], sub[600];
  for (int n = 0;; n++) {
    std::snprintf(key, sizeof key, "%s.bone%d", prefix, n);
    if (!tree.PathExists(key)) break;
    std::snprintf(sub, sizeof sub, "%s.bonename", key);
    VMovableBody* body = bones->FindBody(tree.GetStringDirect(sub, ""));
    if (!body) break;
    std::snprintf(sub, sizeof sub, "%s.joint.parentbonename", key);
    if (!tree.PathExists(sub)) continue;
    VMovableBody* parent = bones->FindBody(tree.GetStringDirect(sub, ""));
    if (parent && parent != body) {
      body->jointParent = parent;
      body->parentId = parent->uniqueId;
    }
  }
}

// Gaps are filled first: with 0, 1 and 3 taken the answer is 2. -1 means that all ids from 0 to
// MAX_BODY_ID are in use.
int AnimatedMode::FirstFreeBodyId() const {
  std::set<int> taken;
  VMovableCursor all(List());
  while (VMovableBody* b = all.Next()) taken.insert(b->uniqueId);
  for (int id = 0; id <= MAX_BODY_ID; id++)
    if (!taken.count(id)) return id;
  return -1;
}

VMovableBody* AnimatedMode::FindBodyById(int id) const {
  VMovableCursor all(List());
  while (VMovableBody* b = all.Next())
    if (b->uniqueId == id) return b;
  return nullptr;
}

// --- Deletion --------------------------------------------------------------------

void AnimatedMode::DeleteCurrentMovable() {
  VTrackVRML* track = Track();
  if (!track || !current) return;
  // Without a confirm callback nothing is deleted.
  if (!confirm || !confirm("Are uou sure?", "Are you sure you want to delete this animatable?")) return;
  // Must run while the bodies still exist, since ForgetParent compares the others with them by
  // pointer and id.
  VMovableCursor own(List(), current);
  while (VMovableBody* b = own.Next()) ForgetParent(b);
  const int node = NodeOf(current);
  if (node >= 0) {
    track->RemoveNode(node);  // removes the movable from the list too
  } else {
    List()->RemoveObject(current);
  }
  current = nullptr;
  currentIndex = -1;
  ctx.SetModified();
  // With nothing selected Page Down picks object 0, and Page Up then has no earlier one to go to.
  // When the list is now empty, both refresh the panel to its state without an object.
  KeyPress(KEY_PAGE_DOWN);
  KeyPress(KEY_PAGE_UP);
  Changed();
}

// Finds children by pointer and also by id, as a body can carry a parent's id without a resolved
// pointer. The world's id is left out of the id test, so joints to the world stay. Each child
// found loses its joint and returns to having no parent.
void AnimatedMode::ForgetParent(const VMovableBody* gone) {
  if (!gone) return;
  VMovableCursor all(List());
  while (VMovableBody* b = all.Next()) {
    if (b == gone) continue;
    if (b->jointParent == gone ||
        (b->parentId == gone->uniqueId && b->parentId != VMovableBody::PARENT_WORLD)) {
      b->DestroyJoint();
      b->jointParent = nullptr;
      b->parentId = -1;
      b->hasJointKeys = false;
    }
  }
}

// --- Kinds -----------------------------------------------------------------------

bool AnimatedMode::Convert(VAnimated* replacement) {
  // Takes ownership at once, so a replacement refused below is deleted here and the caller must
  // not use it again. Needs a current object that has both a node and a place in the list.
  std::unique_ptr<VAnimated> fresh(replacement);
  VTrackVRML* track = Track();
  VMovableList* list = List();
  const int node = NodeOf(current);
  const int index = list ? list->Find(current) : -1;
  if (!track || node < 0 || index < 0) return false;
  VAnimated* old = current;
  fresh->SetName(old->GetName().cstr());
  fresh->SetGroup(old->GetGroup());
  fresh->SetContext(old->GetContext());
  // The two objects hold the same model from here on. The shared-model flag is not passed to the
  // replacement and is set on the old object a few lines below.
  fresh->SetFlags(old->GetFlags() & ~uint32_t(VAnimated::FLAG_MODEL_SHARED));
  fresh->SetCentre(old->GetCentre());
  fresh->AttachModel(old->GetModel(), &old->GetPosition());
  fresh->SetRotation(old->GetOrientation());
  fresh->SetPosition(old->GetPosition());
  old->SetFlags(old->GetFlags() | VAnimated::FLAG_MODEL_SHARED);
  // Joints of other bodies to the old object's bodies are undone before the object is replaced. A
  // replacement starts without bodies, so nothing could take over as their parent.
  VMovableCursor own(list, old);
  while (VMovableBody* b = own.Next()) ForgetParent(b);
  VAnimated* made = fresh.release();
  // Node, list and selection must all change to the new object. It keeps the old list index, but
  // any pointer a caller took from current before the conversion is out of date.
  track->GetNode(node)->movable = made;
  list->Replace(index, made);
  current = made;
  currentIndex = index;
  ctx.SetModified();
  return true;
}

bool AnimatedMode::HasAnimFile(const VAnimated* object) const {
  const VTrackModel* m = object ? object->GetModel() : nullptr;
  if (!m) return false;
  const std::string path =
      std::string(TrackFolder().cstr()) + "/" + NoExtension(m->GetFile().cstr()) + ".anim";
  return QFileExists(path.c_str());
}

// The panel's boneAnimation already holds the wanted state on entry. Switching on turns kind 0
// into kind 4 and switching off goes back, so an object with a collision body is refused until
// that is removed. On failure the box is cleared and the panel refreshed.
void AnimatedMode::ToggleBoneAnimation() {
  if (!Track() || !current) return;
  const bool inTrack = NodeOf(current) >= 0 && List()->Find(current) >= 0;
  auto fail = [&] {
    panel.boneAnimation = false;
    ctx.Message("Error", "Failed to load bones and animation for this mesh.");
    RefreshPanel();
  };
  if (!panel.boneAnimation) {
    if (current->GetType() == 4) {
      current->Reset();
      if (!inTrack || !Convert(new VAnimatedVoid(""))) return fail();
    }
    RefreshPanel();
    return;
  }
  if (!inTrack || current->GetType() != 0 || !HasAnimFile(current)) return fail();
  VTrackModel* m = current->GetModel();
  if (!m->GetSkeleton() || !m->GetSkeleton()->GetRoot() || !m->GetAnimation() ||
      m->GetAnimation()->GetSequenceCount() < 1 || !m->GetSkin())
    return fail();
  if (!Convert(new VAnimatedAniBone(""))) return fail();
  const int zero = 0;
  // Runs on the converted object, as Convert has made it the current one.
  current->Update(&zero);
  RefreshPanel();
}

// Works like ToggleBoneAnimation, but between kinds 0 and 2, and it asks for a skeleton and a skin
// without needing any animation sequences.
void AnimatedMode::ToggleBonePhysics() {
  if (!Track() || !current) return;
  const bool inTrack = NodeOf(current) >= 0 && List()->Find(current) >= 0;
  auto fail = [&] {
    panel.bonePhysics = false;
    ctx.Message("Error", "Failed to load bones and animation for this mesh.");
    FillBoneList();
    RefreshPanel();
  };
  if (!panel.bonePhysics) {
    if (current->GetType() == 2) {
      current->Reset();
      if (!inTrack || !Convert(new VAnimatedVoid(""))) return fail();
    }
    FillBoneList();
    UpdateJointWidgets();
    RefreshPanel();
    return;
  }
  if (!inTrack || current->GetType() != 0 || !HasAnimFile(current)) return fail();
  VTrackModel* m = current->GetModel();
  if (!m->GetSkeleton() || !m->GetSkeleton()->GetRoot() || !m->GetSkin()) return fail();
  if (!Convert(new VAnimatedPhyBone(""))) return fail();
  // m was taken before the conversion and still serves, because Convert attaches the same model to
  // the replacement.
  m->GetSkeleton()->ApplyAnimation(nullptr);
  FillBoneList();
  UpdateJointWidgets();
  RefreshPanel();
}

// --- Bodies ------------------------------------------------------------------------

VMovableBody* AnimatedMode::CurrentBody() const {
  // An object of this class has one body. One with bones answers with the body of the bone chosen
  // in the panel, and with null when no bone is chosen or that bone has no body yet.
  if (auto* phy = dynamic_cast<VAnimatedPhy*>(current)) return phy->GetBody();
  if (auto* bones = dynamic_cast<VAnimatedPhyBone*>(current)) {
    if (panel.boneSel < 0 || panel.boneSel >= int(panel.bones.size())) return nullptr;
    return bones->FindBody(panel.bones[size_t(panel.boneSel)].c_str());
  }
  return nullptr;
}

void AnimatedMode::CreateCollisionShape() {
  if (!current || !List()) return;
  // The id is found before anything is changed, so running out of ids leaves the object as it was.
  const int id = FirstFreeBodyId();
  if (id < 0) {
    ctx.Message("Error", "No free body id is left (a track holds at most 1000 bodies).");
    return;
  }
  if (current->GetType() == 0) {
    // Position and rotation are copied out first, because Convert puts another object in place of
    // the one they come from.
    const DVector3 pos = current->GetPosition();
    const DQuaternion rot = current->GetOrientation();
    auto* phy = new VAnimatedPhy("");
    if (!Convert(phy)) return;
    auto* body = new VMovableBody(List()->GetPhysicsWorld());
    body->modelShape = true;
    body->SetMass(10, 0.5f, 0.5f, 0.5f);
    body->SetInitialPose(pos, rot);
    body->uniqueId = id;
    // The body must be attached before BuildShape, which finds it through CurrentBody. Without a
    // size the shape then takes the extent of the model's bounding box.
    phy->SetBody(body);
    BuildShape(nullptr, nullptr);
    RefreshPanel();
  } else if (auto* bones = dynamic_cast<VAnimatedPhyBone*>(current)) {
    if (panel.boneSel < 0 || panel.boneSel >= int(panel.bones.size())) return;
    const char* boneName = panel.bones[size_t(panel.boneSel)].c_str();
    DBone* bone = FindBoneIn(current, boneName);
    // A bone carries at most one body, so a second request for the same bone ends here.
    if (!bone || bones->FindBody(boneName)) return;
    auto* body = new VMovableBody(List()->GetPhysicsWorld());
    body->modelShape = false;
    body->SetMass(10, 0.5f, 0.5f, 0.5f);
    body->uniqueId = id;
    // A refused body still belongs to this method and is deleted here; an accepted one is left to
    // the object.
    if (!bones->AddRigidBody(body, boneName)) {
      delete body;
      return;
    }
    const float l = bone->GetLength();
    // The bone's length and half of it across: a length of 0.4 gives 0.4 x 0.2 x 0.2. A length of
    // 0 makes BuildShape fall back to the box of the model.
    const float size[3] = {l, l / 2, l / 2};
    BuildShape(size, nullptr);
    DMatrix4 world;
    // The bone's matrix is combined with the object's to get the pose in the track, from which the
    // body's starting position and rotation are taken.
    current->GetMatrix().MultiplyTo(bone->world, &world);
    DQuaternion q;
    world.ToQuaternion(&q);
    body->SetInitialPose(DVector3(world.m[12], world.m[13], world.m[14]), q);
    RefreshPanel();
  }
  ctx.SetModified();
}

// Makes the shape chosen in the panel for the current body. A null or all-zero size means the
// extent of the model's bounding box, and a null offset means none.
void AnimatedMode::BuildShape(const float* size, const DMatrix4* offset) {
  VMovableBody* body = CurrentBody();
  if (!body || !current) return;
  const int kind = int(std::lround(panel.shape));
  // The hull is built from the geometry of the whole model, which would not fit the body of a
  // single bone.
  if (kind == PRigidBody::SHAPE_HULL && current->GetType() == 2) return;
  VTrackModel* model = current->GetModel();
  DGeode* geode = model ? model->GetGeode() : nullptr;
  DVector3 s = size ? DVector3(size[0], size[1], size[2]) : DVector3();
  if (s.x * s.x + s.y * s.y + s.z * s.z == 0 && geode) {
    DBox box;
    geode->GetBoundingBox(&box);
    s = box.max - box.min;
  }
  const DMatrix4 identity;
  const DMatrix4& m = offset ? *offset : identity;
  bool made = false;
  switch (kind) {
    case PRigidBody::SHAPE_BOX:
      made = body->CreateBox(s, &m);
      break;
    case PRigidBody::SHAPE_SPHERE:
      made = body->CreateSphere(s, &m);
      break;
    case PRigidBody::SHAPE_HULL:
      made = geode && body->CreateConvexHull(geode, &m);
      break;
    default:
      break;
  }
  // When no shape could be made, the body's stored values stay as they were.
  if (!made) return;
  // What the save writes.
  body->shape = kind;
  body->size = s;
  body->offset = DVector3(m.m[12], m.m[13], m.m[14]);
  DQuaternion q;
  m.ToQuaternion(&q);
  body->offsetRotation = q;
  // RefreshPanel reads the shape's rotation back only while this is set.
  body->hasOffsetRotation = true;
  ctx.SetModified();
}

void AnimatedMode::RemoveCollisionShape() {
  if (!current) return;
  if (current->GetType() == 1) {
    // Convert itself undoes the joints of other bodies to this one, so nothing more is needed for
    // kind 1.
    Convert(new VAnimatedVoid(""));
  } else if (auto* bones = dynamic_cast<VAnimatedPhyBone*>(current)) {
    if (panel.boneSel < 0 || panel.boneSel >= int(panel.bones.size())) return;
    const char* boneName = panel.bones[size_t(panel.boneSel)].c_str();
    VMovableBody* body = bones->FindBody(boneName);
    if (!body) return;
    // The body's own joint goes first, then the joints to it, and the body last: both steps before
    // RemoveBody still use it.
    body->DestroyJoint();
    // Bodies jointed to this one would keep naming a body that is gone.
    ForgetParent(body);
    bones->RemoveBody(boneName);
    ctx.SetModified();
  }
  RefreshPanel();
}

// --- Pose --------------------------------------------------------------------------

void AnimatedMode::ApplyMovablePosition() {
  if (!current) return;
  // Object, model node and bodies each hold a position of their own, so all three are moved. The
  // bodies keep their starting rotation.
  current->SetPosition(DVector3(panel.pos[0], panel.pos[1], panel.pos[2]));
  VTrackModel* model = current->GetModel();
  if (model) model->SetNodeMatrix(current->GetMatrix());
  if (auto* phy = dynamic_cast<VAnimatedPhy*>(current)) {
    if (VMovableBody* b = phy->GetBody()) b->SetInitialPose(current->GetPosition(), b->GetInitialRotation());
  } else if (auto* bones = dynamic_cast<VAnimatedPhyBone*>(current)) {
    // Puts the skeleton into its pose without animation, so the bone matrices read below do not
    // depend on a moment of a running one.
    if (DSkeleton* s = model ? model->GetSkeleton() : nullptr) s->ApplyAnimation(nullptr);
    for (int i = 0; i < bones->GetBodyCount(); i++) {
      DBone* bone = FindBoneIn(current, bones->GetBoneName(i));
      if (!bone) break;
      DMatrix4 world;
      current->GetMatrix().MultiplyTo(bone->world, &world);
      VMovableBody* b = bones->GetBody(i);
      b->SetInitialPose(DVector3(world.m[12], world.m[13], world.m[14]), b->GetInitialRotation());
    }
  }
  ctx.SetModified();
}

void AnimatedMode::ApplyMovableRotation() {
  if (!current) return;
  DQuaternion q;
  q.FromEuler(panel.rot[0], panel.rot[1], panel.rot[2]);
  current->SetRotation(q);
  VTrackModel* model = current->GetModel();
  if (model) model->SetNodeMatrix(current->GetMatrix());
  if (auto* phy = dynamic_cast<VAnimatedPhy*>(current)) {
    // The body of a kind 1 object turns in place and keeps its starting position.
    if (VMovableBody* b = phy->GetBody()) b->SetInitialPose(b->GetInitialPosition(), q);
  } else if (auto* bones = dynamic_cast<VAnimatedPhyBone*>(current)) {
    if (DSkeleton* s = model ? model->GetSkeleton() : nullptr) s->ApplyAnimation(nullptr);
    for (int i = 0; i < bones->GetBodyCount(); i++) {
      DBone* bone = FindBoneIn(current, bones->GetBoneName(i));
      if (!bone) break;
      DMatrix4 world;
      current->GetMatrix().MultiplyTo(bone->world, &world);
      DQuaternion bq;
      world.ToQuaternion(&bq);
      // Turning the object also swings its bones around, so here each body gets a new position
      // along with the rotation.
      bones->GetBody(i)->SetInitialPose(DVector3(world.m[12], world.m[13], world.m[14]), bq);
    }
    RefreshPanel();
  }
  ctx.SetModified();
}

// --- Joints ------------------------------------------------------------------------

void AnimatedMode::ApplyJointParent() {
  VMovableBody* body = CurrentBody();
  if (!body) return;
  // The old joint goes whatever is chosen next, before the parent it refers to is changed.
  body->DestroyJoint();
  if (panel.jointSel < 0 || panel.jointSel >= int(panel.joints.size())) return;
  // Entry 0 is "None", as FillJointList puts it first.
  if (panel.jointSel == 0) {
    body->jointParent = nullptr;
    body->parentId = -1;
  } else {
    const int id = panel.joints[size_t(panel.jointSel)].second;
    VMovableBody* parent = FindBodyById(id);
    // A body cannot be its own parent. The id is kept even when no body was found for it, so
    // CreateJoint can still see what was chosen.
    if (parent == body) parent = nullptr;
    body->parentId = id;
    body->jointParent = parent;
    if (!body->CreateJoint()) {
      // A failed joint leaves the body without any parent, the same state as the choice "None".
      body->parentId = -1;
      body->jointParent = nullptr;
      panel.jointSel = 0;
      ctx.Message("Error", "Failed to create joint");
    } else {
      body->hasJointKeys = true;
    }
  }
  ctx.SetModified();
  UpdateJointWidgets();
  RefreshPanel();
}

// The panel groups the limits as two pairs, the body interleaves them: lim1 (-10, 10) and lim2
// (-5, 5) are stored as -10, -5, 10, 5. RefreshPanel undoes the same order, so change both
// together.
void AnimatedMode::ApplyJointParameters() {
  VMovableBody* body = CurrentBody();
  if (!body || panel.jointSel <= 0 || panel.jointSel >= int(panel.joints.size())) return;
  body->jointPivotOffset = DVector3(panel.pivot[0], panel.pivot[1], panel.pivot[2]);
  body->limits[0] = panel.lim1[0];
  body->limits[2] = panel.lim1[1];
  body->limits[1] = panel.lim2[0];
  body->limits[3] = panel.lim2[1];
  RefreshPanel();
}

// "None" must stay at index 0, which ApplyJointParent and ApplyJointParameters rely on. Bodies of
// the same object follow, labelled with its name, as in "flag4", and then the others by id alone.
// The listed set keeps the first group from appearing twice.
void AnimatedMode::FillJointList() {
  panel.joints.clear();
  panel.joints.push_back({"None", -1});
  panel.joints.push_back({"World", VMovableBody::PARENT_WORLD});
  VMovableBody* own = CurrentBody();
  std::set<int> listed;
  if (auto* bones = dynamic_cast<VAnimatedPhyBone*>(current)) {
    for (int i = 0; i < bones->GetBodyCount(); i++) {
      VMovableBody* b = bones->GetBody(i);
      if (b == own) continue;
      panel.joints.push_back(
          {std::string(current->GetName().cstr()) + std::to_string(b->uniqueId), b->uniqueId});
      listed.insert(b->uniqueId);
    }
  }
  VMovableCursor all(List());
  while (VMovableBody* b = all.Next()) {
    if (b == own || listed.count(b->uniqueId)) continue;
    panel.joints.push_back({std::to_string(b->uniqueId), b->uniqueId});
    listed.insert(b->uniqueId);
  }
}

// Must run after jointSel and the joint list are set, since it looks up the chosen entry.
// Disabling clears the pivot and limits shown in the panel and leaves those of the body alone.
void AnimatedMode::UpdateJointWidgets() {
  const int kind = current ? current->GetType() : -1;
  const int value = panel.jointSel >= 0 && panel.jointSel < int(panel.joints.size())
                        ? panel.joints[size_t(panel.jointSel)].second
                        : -1;
  panel.jointEnabled = (kind == 1 || kind == 2) && value != -1 && value != 0 && CurrentBody();
  if (!panel.jointEnabled) {
    for (float& v : panel.pivot) v = 0;
    panel.lim1[0] = panel.lim1[1] = panel.lim2[0] = panel.lim2[1] = 0;
  }
}

void AnimatedMode::FillBoneList() {
  const bool show = panel.bonePhysics && current && current->GetType() == 2;
  // Filled only when the list was hidden until now. RefreshPanel comes through here each time, and
  // refilling would throw the user back to the first bone.
  if (show && !panel.boneComboVisible) {
    panel.bones.clear();
    const VTrackModel* m = current->GetModel();
    if (m && m->GetSkeleton()) BoneNames(m->GetSkeleton()->GetRoot(), &panel.bones);
    panel.boneSel = panel.bones.empty() ? -1 : 0;
  }
  if (!show) {
    panel.bones.clear();
    panel.boneSel = -1;
  }
  panel.boneComboVisible = show;
}

void AnimatedMode::ClearPhysicsWidgets() {
  panel.shape = 0;
  for (int i = 0; i < 3; i++) panel.size[i] = panel.offset[i] = panel.shapeRot[i] = panel.inertia[i] = 0;
  panel.weight = 0;
  panel.physicsEnabled = false;
}

void AnimatedMode::RefreshPanel() {
  // The object may have been removed from the list since the last refresh; Find only compares the
  // pointer here, and the selection is dropped before anything is read from it.
  if (current && List() && List()->Find(current) < 0) {
    current = nullptr;
    currentIndex = -1;
  }
  if (!current) {
    for (int i = 0; i < 3; i++) panel.pos[i] = panel.rot[i] = 0;
    panel.poseEnabled = false;
    ClearPhysicsWidgets();
    panel.freeze = false;
    panel.jointComboVisible = false;
    panel.bonePhysics = panel.boneAnimation = false;
    FillBoneList();
    UpdateJointWidgets();
    Changed();
    return;
  }
  panel.poseEnabled = true;
  const int kind = current->GetType();
  // The bone box follows the object's kind. This has to happen before FillBoneList, which tests
  // both.
  if (kind == 2 && !panel.bonePhysics) panel.bonePhysics = true;
  if (kind != 2) panel.bonePhysics = false;
  FillBoneList();
  // Asked for after FillBoneList, because the answer depends on the chosen bone, and that call may
  // have just set or cleared it.
  VMovableBody* body = CurrentBody();
  if ((kind == 1 || kind == 2) && body) {
    panel.shape = float(body->shape);
    panel.size[0] = body->size.x;
    panel.size[1] = body->size.y;
    panel.size[2] = body->size.z;
    panel.offset[0] = body->offset.x;
    panel.offset[1] = body->offset.y;
    panel.offset[2] = body->offset.z;
    // A quaternion of length near zero describes no rotation, so it is shown as zero angles
    // instead of being converted.
    if (body->hasOffsetRotation && body->offsetRotation.Length() > 1e-6f)
      EulerDegrees(body->offsetRotation, panel.shapeRot);
    else
      panel.shapeRot[0] = panel.shapeRot[1] = panel.shapeRot[2] = 0;
    panel.weight = body->GetMass();
    panel.inertia[0] = body->GetInertia().x;
    panel.inertia[1] = body->GetInertia().y;
    panel.inertia[2] = body->GetInertia().z;
    panel.freeze = body->autoFreeze;
    FillJointList();
    panel.jointComboVisible = true;
    // The joint list was just rebuilt and an old index may mean another body. The choice starts at
    // "None" and is found again by the parent's id when there is a joint.
    panel.jointSel = 0;
    if (body->HasJoint()) {
      panel.pivot[0] = body->jointPivotOffset.x;
      panel.pivot[1] = body->jointPivotOffset.y;
      panel.pivot[2] = body->jointPivotOffset.z;
      panel.lim1[0] = body->limits[0];
      panel.lim1[1] = body->limits[2];
      panel.lim2[0] = body->limits[1];
      panel.lim2[1] = body->limits[3];
      for (size_t i = 0; i < panel.joints.size(); i++)
        if (panel.joints[i].second == body->parentId) panel.jointSel = int(i);
    }
    panel.physicsEnabled = true;
  } else {
    ClearPhysicsWidgets();
    panel.freeze = false;
    panel.joints.clear();
    panel.jointSel = -1;
    panel.jointComboVisible = false;
  }
  UpdateJointWidgets();
  panel.boneAnimation = kind == 4;
  const DVector3& p = current->GetPosition();
  panel.pos[0] = p.x;
  panel.pos[1] = p.y;
  panel.pos[2] = p.z;
  EulerDegrees(current->GetOrientation(), panel.rot);
  const int g = current->GetGroup();
  int at = -1;
  for (size_t i = 0; i < panel.groups.size(); i++)
    if (panel.groups[i].second == g) at = int(i);
  // An object may carry a group number that the panel does not list yet; it is added, so that
  // there is always an entry to select.
  if (at < 0) {
    panel.groups.push_back({"Group " + std::to_string(g + 1), g});
    at = int(panel.groups.size()) - 1;
  }
  panel.groupSel = at;
  Changed();
}
