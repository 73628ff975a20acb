/*
 * Connects the road splines and ambient sounds modes to the editor's frame. InstallSplineModes
 * creates the mode objects once and registers an adapter for each in the mode table; the adapters
 * pass on entry, painting, buttons and keys. The road splines adapter also runs a widget panel: a
 * click copies the widget values into the mode's panel record before the action runs, and the
 * mode's grip text flows back into labels. The adapters hold references, so the mode objects must
 * outlive them. The free functions at the end do nothing, or answer null or false, until the modes
 * are installed.
 */
#include "splinemodes.h"

#include <kerbwright_modes/ambientsoundsmode.h>
#include <kerbwright_modes/editingmode.h>
#include <kerbwright_modes/roadsplinesmode.h>

#include <engine/track/vmovablelist.h>
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcheck.h>
#include <tessel/qevent.h>
#include <tessel/qlabel.h>
#include <tessel/qprogressdialog.h>
#include <tessel/qshell.h>
#include <tessel/qspinner.h>
#include <tessel/qtabcontrol.h>

#include <memory>
#include <string>
#include <vector>

#include "editor.h"
#include "editormodecontext.h"
#include "edittrack.h"

namespace {

// The program's side of the road splines mode.
class FrameSplineHost : public SplineModeHost {
 public:
  void SetSnapToVertex(bool on) override { editor.snapToVertex = on; }
  void SetPickLine(const float* a, const float* b) override {
    editor.pickStart.Set(a[0], a[1], a[2]);
    editor.pickEnd.Set(b[0], b[1], b[2]);
  }
  // Translates the toolkit's key bits into the mode's own flags, one by one, as the two sets need
  // not share values. Without an application no key counts as held.
  int GetModifiers() override {
    const int held = app ? app->GetModifiers() : 0;
    int bits = 0;
    if (held & QK_SHIFT) bits |= EditingMode::MOD_SHIFT;
    if (held & QK_CTRL) bits |= EditingMode::MOD_CTRL;
    if (held & QK_ALT) bits |= EditingMode::MOD_ALT;
    return bits;
  }
  void BeginProgress(const char* title, const char* text) override {
    // Drops a dialog left from an earlier run, so at most one exists.
    EndProgress();
    if (!app || !app->GetShell()) return;
    dialog = std::make_unique<QProgressDialog>(app->GetShell(), QRect(100, 100, 400, 150), title, text);
    dialog->Create();
  }
  bool Progress(int done, int total, const char* text) override {
    // BeginProgress makes no dialog when there is no shell; the answer is then true for every
    // step.
    if (!dialog) return true;
    dialog->SetText(text);
    dialog->SetProgress(done, total);
    return dialog->Poll();
  }
  void EndProgress() override { dialog.reset(); }
  // Stops with false at the first thing missing: the track, its list, or a body loaded from the
  // tree. After that the result is the list's own answer to adding the body.
  bool AddMovableToTrack(QInfo& tree, const char* key) override {
    VMovableList* list = editor.track ? editor.track->GetMovables() : nullptr;
    if (!list) return false;
    VAnimated* object = list->LoadMovableBody(key, &tree);
    if (!object) return false;
    return list->AddMovableBody(object);
  }

 private:
  std::unique_ptr<QProgressDialog> dialog;
};

// A label with a spinner beside it.
struct LabelledSpinner {
  QLabel* label = nullptr;
  QSpinner* spinner = nullptr;
};

// The road splines mode's widgets: built the first time the mode is
// entered (below the first column of operation buttons), shown while the
// mode is current.
class RoadSplinesPanel {
 public:
  // The grip list shows at most 11 lines.
  static constexpr int GRIP_LINES = 11;

  explicit RoadSplinesPanel(RoadSplinesMode& m) : mode(m) {}
  // The panel owns its widgets. If it was never built, the pages are empty and the pointers null,
  // so nothing is deleted.
  ~RoadSplinesPanel() {
    for (QWindow* w : pages[0]) delete w;
    for (QWindow* w : pages[1]) delete w;
    delete tabs;
    delete snap;
  }

  void Build() {
    // The layout is measured from buttons 5 and 6, so both must exist. Returning before built is
    // set lets the next Show try again.
    if (built || !app || !app->GetShell() || !editor.operationButtons[5] || !editor.operationButtons[6])
      return;
    built = true;
    QWindow* shell = app->GetShell();
    // The check below the first column of operation buttons; the tabs in
    // the second column, which this mode leaves empty (its six operations
    // fill the first), so that the panel stays inside the window and off
    // the command buttons.
    QRect last, second;
    editor.operationButtons[5]->GetRect(&last);
    editor.operationButtons[6]->GetRect(&second);
    const RoadSplinesMode::Panel& p = mode.GetPanel();
    snap = new QCheck(shell, QRect(last.x, last.y + last.hgt + 10, 100, 25), "Snap to vertex");
    snap->SetState(p.snapToVertex ? 1 : 0);
    tabs = new QTabControl(shell, QRect(second.x, second.y, 200, 345));
    tabs->SetTabSize(100, 0);
    QTabControl::TabDesc d;
    d.text = "Free spline";
    tabs->AddTab(d);
    d.text = "Grip";
    tabs->AddTab(d);
    // The page widgets are created on the shell, not inside the tab control, so their positions
    // are shell coordinates: 6 pixels in from the control's left edge and 8 below its tab strip.
    // It is also why ShowTab and Hide have to switch them one by one.
    const int px = second.x + 6, py = second.y + tabs->GetTabHeight() + 8;
    hidePreview = Add(0, new QCheck(shell, QRect(px, py, 150, 20), "Hide preview"));
    regenerate = Add(0, new QButton(shell, QRect(px, py + 24, 100, 25), "Regenerate"));
    // The numbers after each caption are minimum, maximum, step, click step and starting value.
    // The starting values come from the mode's record, so the first Read gives back what the mode
    // already had, within the fields' limits.
    length = Spinner(0, px, py + 56, "Length", 0.001f, 500, 0.001f, 0.1f, p.length);
    iterations = Spinner(0, px, py + 82, "Iterations", 1, 50, 1, 1, p.iterations);
    width = Spinner(0, px, py + 108, "Width", 0.5f, 40, 0.001f, 0.1f, p.width);
    radius = Spinner(0, px, py + 134, "Radius", -100000, 100000, 0.001f, 0.1f, p.radius);
    apply = Add(0, new QButton(shell, QRect(px, py + 166, 80, 30), "Apply"));
    closeLoop = Add(0, new QButton(shell, QRect(px + 90, py + 166, 95, 30), "Close Loop"));
    showGrip = Add(1, new QCheck(shell, QRect(px, py, 185, 20), "Show grip level visually"));
    gripFrom = Spinner(1, px, py + 26, "Grip from", 0, 5.001f, 0.001f, 0.01f, p.gripFrom);
    gripTo = Spinner(1, px, py + 52, "Grip to", 0, 5.001f, 0.001f, 0.01f, p.gripTo);
    applyGrip = Add(1, new QButton(shell, QRect(px, py + 82, 100, 28), "Apply Grip"));
    for (int i = 0; i < GRIP_LINES; i++)
      gripText[i] = Add(1, new QLabel(shell, QRect(px, py + 116 + 15 * i, 185, 15), ""));
    tabs->SelectTab(0);
    // No page is showing yet; -1 differs from both tab numbers, so the next ShowTab does its work.
    shownTab = -1;
  }

  void Show() {
    Build();
    if (!built) return;
    snap->Show();
    tabs->Show();
    // Forgetting the shown tab gets ShowTab past its early return, so the page is shown again even
    // if the tab has not changed.
    shownTab = -1;
    ShowTab();
  }

  void Hide() {
    if (!built) return;
    snap->Hide();
    tabs->Hide();
    // Hiding the tab control does not cover these, as they are its siblings on the shell.
    for (auto& page : pages)
      for (QWindow* w : page) w->Hide();
    shownTab = -1;
    if (app && app->GetShell()) app->GetShell()->Invalidate();
  }

  // Only the current tab's widgets show.
  void ShowTab() {
    // Clicks within the same tab end here, without repainting the page.
    if (!built || tabs->GetCurrentTab() == shownTab) return;
    shownTab = tabs->GetCurrentTab();
    for (int t = 0; t < 2; t++)
      for (QWindow* w : pages[t]) {
        if (t == shownTab)
          w->Show();
        else
          w->Hide();
        w->Invalidate();
      }
  }

  // The widget values into the mode's panel record.
  void Read() {
    // Uses the widgets unchecked, so it may run only after Build has succeeded; Click makes sure
    // of that.
    RoadSplinesMode::Panel& p = mode.GetPanel();
    p.snapToVertex = snap->GetState() != 0;
    p.hidePreview = hidePreview->GetState() != 0;
    p.showGrip = showGrip->GetState() != 0;
    p.length = length.spinner->GetValue(0);
    p.iterations = iterations.spinner->GetValue(0);
    p.width = width.spinner->GetValue(0);
    p.radius = radius.spinner->GetValue(0);
    p.gripFrom = gripFrom.spinner->GetValue(0);
    p.gripTo = gripTo.spinner->GetValue(0);
  }

  void Click(QWindow* w) {
    if (!built || !w) return;
    // Comes before the choice of action, so the mode works with the values now on screen. The two
    // preview and grip checks and the grip spinners have no branch below: storing their values is
    // all their clicks do here.
    Read();
    if (w == tabs) {
      ShowTab();
    } else if (w == snap) {
      mode.SnapClicked();
    } else if (w == regenerate || w == length.spinner || w == iterations.spinner || w == width.spinner ||
               w == radius.spinner) {
      // A change to any of the four free spline values rebuilds the preview at once, just as the
      // button does.
      mode.BuildPreview();
    } else if (w == apply) {
      mode.ApplyFreeSpline();
    } else if (w == closeLoop) {
      mode.CloseLoop();
    } else if (w == applyGrip) {
      mode.ApplyGrip();
    }
    UpdateGripText();
  }

  void UpdateGripText() {
    if (!built) return;
    const std::string text = mode.GripText();
    // This runs at every text paint, so an unchanged text must cost no label updates or repaints.
    if (text == lastGripText) return;
    lastGripText = text;
    size_t start = 0;
    // Goes through all the labels even when the text is shorter, to clear old lines: a text of two
    // lines fills two labels and empties the other nine. Lines after the eleventh are not shown.
    for (int i = 0; i < GRIP_LINES; i++) {
      std::string line;
      if (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        line = text.substr(start, nl - start);
        start = nl + 1;
      }
      gripText[i]->SetText(line.c_str());
      gripText[i]->Invalidate();
    }
  }

 private:
  // Files the widget under its tab, which settles both when it shows and that the destructor
  // deletes it. It starts hidden until ShowTab picks its page, and comes back with its own type so
  // that calls can be chained into an assignment.
  template <class W>
  W* Add(int tab, W* w) {
    pages[tab].push_back(w);
    w->Hide();
    return w;
  }
  // Builds the pair on one row, the spinner 78 pixels to the right of the label. The limit handed
  // over is one step above max so that max itself can be reached: for Iterations, with max 50 and
  // step 1, it is 51. Limits, steps and value are set before UpdateText so that the field shows
  // the final state.
  LabelledSpinner Spinner(int tab, int x, int y, const char* text, float min, float max, float step,
                          float fastStep, float value) {
    QWindow* shell = app->GetShell();
    LabelledSpinner s;
    s.label = Add(tab, new QLabel(shell, QRect(x, y + 3, 75, 20), text));
    s.spinner = Add(tab, new QSpinner(shell, QRect(x + 78, y, 106, 22)));
    s.spinner->min = min;
    s.spinner->spinFlags |= QSpinner::CLICK_STEP;
    // The field keeps below its maximum by one step.
    s.spinner->SetMax(0, max + step);
    s.spinner->SetStep(0, step);
    s.spinner->SetClickStep(0, fastStep);
    s.spinner->SetValue(0, value);
    s.spinner->UpdateText();
    return s;
  }

  RoadSplinesMode& mode;
  bool built = false;
  QCheck* snap = nullptr;
  QTabControl* tabs = nullptr;
  // Indexed by tab number: 0 is the free spline page, 1 the grip page.
  std::vector<QWindow*> pages[2];
  int shownTab = -1;
  QCheck* hidePreview = nullptr;
  QButton* regenerate = nullptr;
  LabelledSpinner length, iterations, width, radius;
  QButton* apply = nullptr;
  QButton* closeLoop = nullptr;
  QCheck* showGrip = nullptr;
  LabelledSpinner gripFrom, gripTo;
  QButton* applyGrip = nullptr;
  QLabel* gripText[GRIP_LINES] = {};
  // Not empty, so that an empty first grip text still counts as a change.
  std::string lastGripText = "\x01";
};

// Mode 4 in the frame's table: the mode's entries and its panel.
class RoadSplinesFrameMode : public EditorMode {
 public:
  explicit RoadSplinesFrameMode(RoadSplinesMode& m) : mode(m), panel(m) {}
  void Enter() override {
    // The decoration is read and the preview built at the first entry only, before the mode's own
    // Enter; later entries keep what the mode holds.
    const bool first = !started;
    started = true;
    if (first) {
      mode.ReadDecoration(editor.settings);
      mode.BuildPreview();
    }
    mode.Enter();
    // Follows the mode's setup because the first Show builds the widgets from the mode's panel
    // record as it stands by then.
    panel.Show();
  }
  void Paint3D(int flags) override { mode.Paint3D(flags); }
  void PaintText() override {
    mode.OverlayText();
    // Refreshing with each paint lets the labels follow changes that did not come from a click in
    // the panel.
    panel.UpdateGripText();
  }
  void Operation(int button) override { mode.OperationClick(button); }
  bool Key(int key) override { return mode.KeyPress(key); }
  void Widget(QWindow* widget) override { panel.Click(widget); }
  void HidePanel() override { panel.Hide(); }

 private:
  RoadSplinesMode& mode;
  RoadSplinesPanel panel;
  bool started = false;
};

// Mode 5 in the frame's table.
class AmbientFrameMode : public EditorMode {
 public:
  // This mode has no panel, so the widget and panel calls are left to the base class.
  explicit AmbientFrameMode(AmbientSoundsMode& m) : mode(m) {}
  void Enter() override { mode.Enter(); }
  void Paint3D(int flags) override { mode.Paint3D(flags); }
  void PaintText() override { mode.OverlayText(); }
  void Operation(int button) override { mode.OperationClick(button); }
  bool Key(int key) override { return mode.KeyPress(key); }

 private:
  AmbientSoundsMode& mode;
};

// The order of the members matters: context and host are handed to the modes, so they must be
// constructed before them and are destroyed after them.
struct SplineModes {
  EditorModeContext context;
  FrameSplineHost host;
  RoadSplinesMode splines{context, host};
  AmbientSoundsMode ambient{context};
};

std::unique_ptr<SplineModes> g_splineModes;

// Slots in the mode table, and also the values editor.mode is compared with.
constexpr int kRoadSplinesMode = 4, kAmbientSoundsMode = 5;

}  // namespace

// A repeated call keeps the mode objects and their state but registers new adapters, so the panel
// is built afresh and the first-entry setup runs again.
void InstallSplineModes() {
  if (!g_splineModes) g_splineModes = std::make_unique<SplineModes>();
  SetEditorMode(kRoadSplinesMode, std::make_unique<RoadSplinesFrameMode>(g_splineModes->splines));
  SetEditorMode(kAmbientSoundsMode, std::make_unique<AmbientFrameMode>(g_splineModes->ambient));
}

// Null until the modes are installed; afterwards the pointer stays valid, since the modes are not
// replaced.
RoadSplinesMode* GetRoadSplinesMode() {
  return g_splineModes ? &g_splineModes->splines : nullptr;
}

AmbientSoundsMode* GetAmbientSoundsMode() {
  return g_splineModes ? &g_splineModes->ambient : nullptr;
}

void ResetSplineModeSelections() {
  if (!g_splineModes) return;
  g_splineModes->splines.ResetSelection();
  g_splineModes->ambient.ResetSelection();
}

bool RoadSplineSearchStep() {
  if (!g_splineModes || !editor.track) return false;
  g_splineModes->splines.SearchStep();
  // Asked after the step, so a step that ends the semi-automatic search already answers false.
  return g_splineModes->splines.IsSemiAuto();
}

bool RoadSplineLineSelectionActive() {
  // A selection left in the mode does not count while another mode is current.
  return g_splineModes && editor.mode == kRoadSplinesMode && g_splineModes->splines.LineSelectionActive();
}

void RoadSplineClearLineSelection() {
  if (g_splineModes) g_splineModes->splines.ClearSelection();
}

// Does nothing without a track or when its spline has no lines. The points are unpacked because
// the mode takes plain float triples.
void RoadSplineSelectCrossed(const DVector3& a, const DVector3& b) {
  if (!g_splineModes || !editor.track || editor.track->spline.GetLineCount() == 0) return;
  const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
  g_splineModes->splines.SelectCrossedLines(pa, pb);
}
