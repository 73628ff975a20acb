/*
 * Puts an AnimatedMode behind the editor's mode interface and gives it a tabbed panel of widgets.
 * InstallAnimatedMode has to run before CreateAnimatedPanel, which builds the widgets for the
 * installed mode. The mode's AnimatedPanel is the state both sides share: Read copies the widgets
 * into it, Show writes it back and decides what is enabled and visible. A key or a click goes
 * through Read first and then to the mode, which answers through panelChanged and so through Show.
 * Without widgets Read and Show do nothing, so the mode also runs without a panel.
 */
#include "animatedpanel.h"

#include <kerbwright_modes/animatedmode.h>

#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcheck.h>
#include <tessel/qcombo.h>
#include <tessel/qedit.h>
#include <tessel/qfiledialog.h>
#include <tessel/qinfo.h>
#include <tessel/qlabel.h>
#include <tessel/qshell.h>
#include <tessel/qspinner.h>
#include <tessel/qtabcontrol.h>
#include <tessel/qtextdialog.h>

#include <memory>
#include <string>
#include <vector>

#include "editor.h"
#include "editormode.h"
#include "editormodecontext.h"

namespace {

using W = AnimatedMode::Widget;

// One spinner of one to three fields with its label.
struct SpinRow {
  QLabel* label = nullptr;
  QSpinner* spinner = nullptr;
  // Names the row to the mode in ValueChanged, and in Show picks the flag that enables the
  // spinner.
  W widget{};
  // Points at count floats inside the mode's panel state, not owned here. Read writes through it
  // and Show reads through it, so that state has to stay at its address while the rows exist.
  float* values = nullptr;
  int count = 0;
};

// Adapter that owns both the mode and its widgets. The callbacks set in the constructor capture
// this, so an instance has to stay where it was made.
class AnimatedEditorMode : public EditorMode {
 public:
  AnimatedEditorMode() : mode(context) {
    // Only a dialog result of 1 counts as consent; anything else is a no.
    mode.confirm = [](const char* title, const char* text) { return QMessageDlg(title, text) == 1; };
    mode.chooseFile = [](const char* title, const char* key, qstring& path) {
      char result[1024] = "";
      // On cancel the caller's path is left as it was.
      if (!QFileDlg(title, editor.settings, key, result)) return false;
      path = result;
      return true;
    };
    mode.panelChanged = [this] { Show(); };
  }
  ~AnimatedEditorMode() override;

  void Create(const QRect& r);
  void Destroy();

  void Enter() override {
    // The mode goes first, as Show only displays what the panel state says by then.
    mode.Enter();
    Show();
  }
  void HidePanel() override {
    mode.Leave();
    Show();
  }
  void Paint3D(int flags) override { mode.Paint3D(flags); }
  void PaintText() override { mode.OverlayText(); }
  // A spinner edited by keyboard sends a click of itself (Widget) when the
  // key is released; other keys go to the mode.
  bool Key(int key) override {
    // Values typed but not yet reported by a click have to be in the panel state before the mode
    // acts on the key.
    Read();
    return mode.KeyPress(key);
  }
  void Widget(QWindow* w) override;

  // The context first: the mode holds it from construction on.
  EditorModeContext context;
  AnimatedMode mode;

 private:
  // Widgets into the mode's panel state and back.
  void Read();
  // Safe to call at any time: it returns at once while there is no tab control.
  void Show();
  QButton* Button(int page, const QRect& r, const char* text);
  QCombo* Combo(int page, const QRect& r);
  QCheck* Check(int page, const QRect& r, const char* text);
  QLabel* Label(int page, const QRect& r, const char* text);
  void Spin(int page, int x, int y, const char* label, W w, float* values, int count, float step, float lo,
            float hi);
  static void FillCombo(QCombo* c, const AnimatedPanel::Entries& entries, int sel);
  // A combo is made of several windows and a click may name the combo itself, its edit field or
  // its button. A combo not yet created matches nothing.
  bool ComboHit(QCombo* c, QWindow* w) const {
    return c && (w == c || w == c->GetEdit() || w == c->GetButton());
  }

  QTabControl* tabs = nullptr;
  // Every widget except the tab control, in order of creation; Destroy deletes them from here.
  std::vector<QWindow*> owned;
  std::vector<SpinRow> rows;
  QButton *addGroup = nullptr, *loadDof = nullptr, *saveSettings = nullptr, *viewAnims = nullptr,
          *create = nullptr, *remove = nullptr, *createShape = nullptr, *removeShape = nullptr;
  QCombo *groupCombo = nullptr, *presetCombo = nullptr, *boneCombo = nullptr, *jointCombo = nullptr;
  QLabel *presetLabel = nullptr, *bonesLabel = nullptr, *animLabel = nullptr;
  QCheck *bonePhysics = nullptr, *freeze = nullptr, *boneAnim = nullptr;
  // The same widgets grouped by tab index, without ownership. It must have its PAGES entries
  // before a widget is made, because the helpers index it unchecked.
  std::vector<std::vector<QWindow*>> pages;
  // Whether the panel is on screen now, as opposed to the state's visible, which is what the mode
  // wants. Show acts on the difference.
  bool showing = false;
};

// Does not own the mode: SetEditorMode is handed the ownership, and the destructor clears this
// pointer.
AnimatedEditorMode* g_animated = nullptr;

AnimatedEditorMode::~AnimatedEditorMode() {
  Destroy();
  // If a newer instance has been installed in the meantime, the pointer is already the newer one's
  // and must survive this destructor.
  if (g_animated == this) g_animated = nullptr;
}

QButton* AnimatedEditorMode::Button(int page, const QRect& r, const char* text) {
  auto* b = new QButton(app->GetShell(), r, text);
  owned.push_back(b);
  pages[size_t(page)].push_back(b);
  return b;
}

QCombo* AnimatedEditorMode::Combo(int page, const QRect& r) {
  auto* c = new QCombo(app->GetShell(), r, 64);
  owned.push_back(c);
  pages[size_t(page)].push_back(c);
  return c;
}

QCheck* AnimatedEditorMode::Check(int page, const QRect& r, const char* text) {
  auto* c = new QCheck(app->GetShell(), r, text);
  owned.push_back(c);
  pages[size_t(page)].push_back(c);
  return c;
}

QLabel* AnimatedEditorMode::Label(int page, const QRect& r, const char* text) {
  auto* l = new QLabel(app->GetShell(), r, text);
  owned.push_back(l);
  pages[size_t(page)].push_back(l);
  return l;
}

// Makes a label and a spinner and ties them to count floats at values. All fields share the lower
// bound, while maximum and step are set for each field. The step is copied here, so a later change
// in the mode does not reach the spinner.
void AnimatedEditorMode::Spin(int page, int x, int y, const char* label, W w, float* values, int count,
                              float step, float lo, float hi) {
  SpinRow s;
  s.label = Label(page, QRect(x, y, 55, 20), label);
  // Each field gets 60 pixels, so three fields take 180 plus the buttons, starting 55 to the right
  // of the label.
  s.spinner = new QSpinner(app->GetShell(), QRect(x + 55, y, 60 * count + QSpinner::BUTTON_WIDTH, 20));
  s.spinner->fieldCount = count;
  s.spinner->min = lo;
  for (int i = 0; i < count; i++) {
    s.spinner->SetMax(i, hi);
    s.spinner->SetStep(i, step);
  }
  owned.push_back(s.spinner);
  pages[size_t(page)].push_back(s.spinner);
  s.widget = w;
  s.values = values;
  s.count = count;
  rows.push_back(s);
}

void AnimatedEditorMode::Create(const QRect& r) {
  // A second call does nothing until Destroy has run, so widgets are not made twice.
  if (tabs || !app || !app->GetShell()) return;
  // Must come before the Spin calls below, which copy the steps. tabs is still null, so a
  // panelChanged during these two calls finds nothing to update.
  mode.Enter();  // reads the steps from the settings
  mode.Leave();
  AnimatedPanel& p = mode.Panel();
  tabs = new QTabControl(app->GetShell(), QRect(r.x, r.y, 340, 310));
  const char* names[AnimatedPanel::PAGES] = {"Groups", "Creation", "Physics", "Joint", "Bone Anim."};
  pages.assign(AnimatedPanel::PAGES, {});
  tabs->SetTabSize(66, 0);
  for (const char* n : names) {
    QTabControl::TabDesc d;
    d.text = n;
    tabs->AddTab(d);
  }
  const int x = r.x + 8, y0 = r.y + 30;
  addGroup = Button(0, QRect(x, y0, 120, 24), "Add Group");
  groupCombo = Combo(0, QRect(x, y0 + 30, 200, 20));
  // Creation
  loadDof = Button(1, QRect(x, y0, 100, 24), "Load DOF");
  presetCombo = Combo(1, QRect(x + 110, y0 + 2, 200, 20));
  saveSettings = Button(1, QRect(x, y0 + 28, 220, 24), "Save Settings for Active dof");
  presetLabel = Label(1, QRect(x, y0 + 56, 200, 20), "");
  viewAnims = Button(1, QRect(x + 210, y0 + 54, 100, 24), "View anim's");
  bonesLabel = Label(1, QRect(x, y0 + 78, 150, 20), "");
  animLabel = Label(1, QRect(x + 150, y0 + 78, 170, 20), "");
  create = Button(1, QRect(x, y0 + 102, 100, 24), "Create");
  remove = Button(1, QRect(x + 110, y0 + 102, 100, 24), "Delete");
  Spin(1, x, y0 + 134, "Pos:", W::W_POS, p.pos, 3, mode.StepOff(), -1000000, 1000000);
  Spin(1, x, y0 + 160, "Rot:", W::W_ROT, p.rot, 3, mode.StepRot(), -1000, 1000);
  // Physics
  bonePhysics = Check(2, QRect(x, y0, 110, 20), "BonePhysics");
  boneCombo = Combo(2, QRect(x + 115, y0, 200, 20));
  createShape = Button(2, QRect(x, y0 + 24, 150, 24), "Create Col. Shape");
  removeShape = Button(2, QRect(x + 160, y0 + 24, 150, 24), "Remove Col. Shape");
  Spin(2, x, y0 + 54, "Shape:", W::W_SHAPE, &p.shape, 1, 1, 0, 4);  // 0..3 (the maximum is never shown)
  Spin(2, x, y0 + 78, "Size:", W::W_SIZE, p.size, 3, mode.StepSize(), 0, 1000);
  Spin(2, x, y0 + 102, "Offset:", W::W_OFFSET, p.offset, 3, mode.StepOff(), -1000, 1000);
  Spin(2, x, y0 + 126, "Rot:", W::W_SHAPE_ROT, p.shapeRot, 3, mode.StepRot(), -1000, 1000);
  // The maximum itself is not reached, so it lies one step above 1 to let 1 be entered.
  Spin(2, x, y0 + 150, "Inertia:", W::W_INERTIA, p.inertia, 3, mode.StepInertia(), 0, 1 + mode.StepInertia());
  Spin(2, x, y0 + 174, "Weight:", W::W_WEIGHT, &p.weight, 1, mode.StepWeight(), 0, 1000000);
  freeze = Check(2, QRect(x, y0 + 200, 150, 20), "Freeze initially");
  // Joint
  Label(3, QRect(x, y0, 55, 20), "Joint:");
  jointCombo = Combo(3, QRect(x + 55, y0, 200, 20));
  Spin(3, x, y0 + 28, "Pivot:", W::W_PIVOT, p.pivot, 3, mode.StepOff(), -100000, 100000);
  Spin(3, x, y0 + 52, "Lim.1:", W::W_LIM1, p.lim1, 2, mode.StepOff(), -1000, 1000);
  Spin(3, x, y0 + 76, "Lim.2:", W::W_LIM2, p.lim2, 2, mode.StepOff(), -1000, 1000);
  // Bone animation
  boneAnim = Check(4, QRect(x, y0, 200, 20), "Enable Bone Animation");
  // Done after all widgets exist, since it walks the finished page lists.
  for (int i = 0; i < AnimatedPanel::PAGES; i++)
    for (QWindow* w : pages[size_t(i)]) tabs->AddPage(i, w);
  tabs->SelectTab(0);
  // Everything starts hidden and showing agrees with that, so the first Show with a visible state
  // brings the panel up.
  tabs->Hide();
  for (QWindow* w : owned) w->Hide();
  showing = false;
}

// Harmless without a panel. The single widget pointers and pages keep their old values, so a null
// tabs is the sign that they must not be used; Create sets them anew.
void AnimatedEditorMode::Destroy() {
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) delete *it;
  owned.clear();
  rows.clear();
  delete tabs;
  tabs = nullptr;
}

// Rebuilds the list so that a position in the combo equals the index in entries. A negative sel
// leaves the fresh list without a call to Select.
void AnimatedEditorMode::FillCombo(QCombo* c, const AnimatedPanel::Entries& entries, int sel) {
  if (!c) return;
  c->Empty();
  for (const auto& e : entries) c->Add(e.first.c_str());
  if (sel >= 0) c->Select(sel);
}

void AnimatedEditorMode::Read() {
  if (!tabs) return;
  AnimatedPanel& p = mode.Panel();
  p.page = tabs->GetCurrentTab();
  // Spinner fields count from the other end: with three values, x is field 2, y field 1 and z
  // field 0. Show uses the same mapping, and both have to change together.
  for (SpinRow& s : rows)
    for (int i = 0; i < s.count; i++) s.values[i] = s.spinner->GetValue(s.count - 1 - i);
  p.groupSel = groupCombo->GetSelection();
  p.presetSel = presetCombo->GetSelection();
  p.boneSel = boneCombo->GetSelection();
  p.jointSel = jointCombo->GetSelection();
  p.bonePhysics = bonePhysics->GetState() != 0;
  p.freeze = freeze->GetState() != 0;
  p.boneAnimation = boneAnim->GetState() != 0;
}

// Writes all values even while the panel is hidden, so they are current once it appears.
void AnimatedEditorMode::Show() {
  if (!tabs) return;
  const AnimatedPanel& p = mode.Panel();
  for (SpinRow& s : rows) {
    // Field 0 is written last: x comes first in the text.
    for (int i = 0; i < s.count; i++) s.spinner->SetValue(s.count - 1 - i, s.values[i]);
    s.spinner->UpdateText();
    const bool pose = s.widget == W::W_POS || s.widget == W::W_ROT;
    const bool joint = s.widget == W::W_PIVOT || s.widget == W::W_LIM1 || s.widget == W::W_LIM2;
    // Rows that belong to neither pose nor joint follow physicsEnabled: Pos goes by poseEnabled,
    // Lim.1 by jointEnabled, Size by physicsEnabled.
    const bool on = pose ? p.poseEnabled : joint ? p.jointEnabled : p.physicsEnabled;
    if (on)
      s.spinner->Enable();
    else
      s.spinner->Disable();
  }
  FillCombo(groupCombo, p.groups, p.groupSel);
  FillCombo(presetCombo, p.presets, p.presetSel);
  AnimatedPanel::Entries bones;
  // FillCombo uses only the name of an entry, so the 0 is a filler.
  for (const std::string& b : p.bones) bones.push_back({b, 0});
  FillCombo(boneCombo, bones, p.boneSel);
  FillCombo(jointCombo, p.joints, p.jointSel);
  presetLabel->SetText(p.presetLabel.c_str());
  bonesLabel->SetText(p.bonesLabel.c_str());
  animLabel->SetText(p.animationLabel.c_str());
  bonePhysics->SetState(p.bonePhysics ? 1 : 0);
  freeze->SetState(p.freeze ? 1 : 0);
  boneAnim->SetState(p.boneAnimation ? 1 : 0);
  if (!p.visible) {
    // Only the change from shown to hidden does work; repeated calls on a hidden panel leave the
    // windows alone.
    if (showing) {
      tabs->Hide();
      for (QWindow* w : owned) w->Hide();
      showing = false;
      if (app && app->GetShell()) app->GetShell()->Invalidate();
    }
    return;
  }
  if (!showing) {
    tabs->Show();
    // The state's page is applied only when the panel appears. While it is up, the tab control
    // decides which page is current.
    tabs->SelectTab(p.page);
    showing = true;
  }
  // The current page's widgets that the state hides stay hidden.
  const int page = tabs->GetCurrentTab();
  for (int i = 0; i < AnimatedPanel::PAGES; i++)
    for (QWindow* w : pages[size_t(i)]) {
      // The tab decides first and the state's flags can only take away: the joint combo shows on
      // page 3 if jointComboVisible is set, and on no other page.
      bool visible = i == page;
      if (w == presetLabel || w == bonesLabel || w == animLabel) visible = visible && p.presetInfoVisible;
      if (w == viewAnims) visible = visible && p.viewAnimsVisible;
      if (w == boneCombo) visible = visible && p.boneComboVisible;
      if (w == jointCombo) visible = visible && p.jointComboVisible;
      if (visible)
        w->Show();
      else
        w->Hide();
    }
  for (QWindow* w : owned) w->Invalidate();
}

// Turns a click on a window into a call on the mode. A window that belongs to no widget here still
// causes a Read, but the mode is not called.
void AnimatedEditorMode::Widget(QWindow* w) {
  if (!tabs || !w) return;
  // Changing the tab is a matter of the panel alone, so the mode gets no click for it.
  if (w == tabs) {
    mode.Panel().page = tabs->GetCurrentTab();
    Show();
    return;
  }
  // The mode's handlers work from the panel state, so it has to match the widgets before Click or
  // ValueChanged.
  Read();
  struct Hit {
    QWindow* window;
    W widget;
  };
  const Hit buttons[] = {{addGroup, W::W_ADD_GROUP},
                         {loadDof, W::W_LOAD_DOF},
                         {saveSettings, W::W_SAVE_SETTINGS},
                         {viewAnims, W::W_VIEW_ANIMS},
                         {create, W::W_CREATE},
                         {remove, W::W_DELETE},
                         {createShape, W::W_CREATE_SHAPE},
                         {removeShape, W::W_REMOVE_SHAPE},
                         {bonePhysics, W::W_BONE_PHYSICS},
                         {freeze, W::W_FREEZE},
                         {boneAnim, W::W_BONE_ANIM}};
  for (const Hit& h : buttons)
    if (w == h.window) {
      mode.Click(h.widget);
      return;
    }
  const std::pair<QCombo*, W> combos[] = {{groupCombo, W::W_GROUP_COMBO},
                                          {presetCombo, W::W_PRESET_COMBO},
                                          {boneCombo, W::W_BONE_COMBO},
                                          {jointCombo, W::W_JOINT_COMBO}};
  for (const auto& c : combos)
    if (ComboHit(c.first, w)) {
      mode.Click(c.second);
      return;
    }
  // Typing in the edit field and pressing either arrow button count as the same change of the
  // whole row; the mode is not told which field it was.
  for (const SpinRow& s : rows)
    if (w == s.spinner || w == s.spinner->GetEdit() || w == s.spinner->GetUpButton() ||
        w == s.spinner->GetDownButton()) {
      mode.ValueChanged(s.widget);
      return;
    }
}

}  // namespace

void InstallAnimatedMode() {
  auto m = std::make_unique<AnimatedEditorMode>();
  // Taken before the move, which leaves m empty.
  g_animated = m.get();
  SetEditorMode(6, std::move(m));
}

// Does nothing if the mode has not been installed.
void CreateAnimatedPanel(const QRect& r) {
  if (g_animated) g_animated->Create(r);
}

// Null before installation and after the mode is destroyed, so callers have to check. The result
// belongs to the adapter and must not outlive it.
AnimatedMode* GetAnimatedMode() {
  return g_animated ? &g_animated->mode : nullptr;
}
