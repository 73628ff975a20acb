// The viewer's controls: widgets, slider values, coefficient choices and the
// commands that edit the tyres.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <engine/vehicle/vtiremodel.h>
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcheck.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qlabel.h>
#include <tessel/qos.h>
#include <tessel/qprop.h>
#include <tessel/qradio.h>
#include <tessel/qshell.h>
#include <tessel/qstringdialog.h>
#include <tessel/qtextdialog.h>
#include <tessel/qtitlebar.h>

#include "slidermap.h"
#include "tyregraph.h"
#include "viewer.h"

namespace {

// The right column: rows 16 high and 17 apart.
constexpr int kRow = 17, kRowHeight = 16;
constexpr int kColumnWidth = 150;
// Two columns of choices take 120 of the 150 that the right column offers.
constexpr int kChoiceColumn = 60;
// Radio groups.
constexpr int kFocusGroup = 1000, kShadowGroup = 1001, kCoefficientGroup = 1002;
// Text buffers of the string dialogs.
constexpr int kEntrySize = 80;

// Entry i labels viewer.command[i], and HandleControlEvent finds the buttons through the CMD_
// indices, so the order here must follow those constants.
const char* const kCommandTexts[Viewer::COMMANDS] = {"Open car",           "Revert", "Save*", "Export ASCII",
                                                     "Export for Car.Ini", "Analyse"};
// The index of the clicked choice becomes viewer.focus, so the order must be that of
// CoefficientTable::Focus.
const char* const kFocusTexts[Viewer::FOCUS_CHOICES] = {"No focus", "Focus Fx", "Focus Fy", "Focus Mz"};
const char* const kWheelNames[TyreGraph::WHEELS] = {"FL", "FR", "RL", "RR"};

// The range is the scale of SliderMap, whose functions turn the positions of these sliders into
// values and back.
QProp* Slider(QWindow* parent, const QRect& r, int knobPercent) {
  QProp* p = new QProp(parent, r, QProp::HORIZONTAL, 0);
  p->SetRange(0, SliderMap::POSITIONS);
  p->SetKnobSize(knobPercent, 100);
  p->SetStep(1);
  return p;
}

// fmt must hold exactly one conversion, for a double. A label longer than 63 characters is cut.
void SetLabel(QProp* p, const char* fmt, double v) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, v);
  p->SetLabel(text);
  p->Invalidate();
}

// Every tyre of every graph: the operating point is the same for all.
template <class F>
void ForAllTyres(F f) {
  for (TyreGraph* g : viewer.graph)
    if (g)
      for (int w = 0; w < TyreGraph::WHEELS; w++) f(g->GetTyre(w));
}

// For changes made by the program rather than by a click. An index outside the range clears every
// choice.
void SelectOnly(QRadio* const* choices, int count, int index) {
  for (int i = 0; i < count; i++) {
    choices[i]->SetState(i == index ? 1 : 0);
    choices[i]->Invalidate();
  }
}

// A slider's new position from its event; stored on the slider.
int TakePosition(QProp* p, QEvent* e) {
  p->SetValue(e->n);
  p->Invalidate();
  // Read back instead of returning e->n, so that the caller works with the position the slider
  // holds.
  return p->GetValue();
}

}  // namespace

// Graph 0 can speak for all graphs: LoadCarIntoGraphs copies its tyres to the others, and
// SelectWheel gives each graph the same index. Without graph 0 the Pacejka 89 tables are used.
int SelectedModel() {
  return viewer.graph[0] ? viewer.graph[0]->GetTyre()->model : VTireModel::MODEL_PACEJKA89;
}

// Places everything relative to viewer.area, which must be set before: commands and
// operating-point sliders below it, choices to its right. It must run before SetDefaults and
// SelectWheel, which use the widgets without testing them for null.
void CreateWidgets() {
  QWindow* shell = app->GetShell();
  const QRect& a = viewer.area;
  for (int i = 0; i < Viewer::COMMANDS; i++)
    viewer.command[i] =
        new QButton(shell, QRect(a.x - 2 + i * 119, a.y + a.hgt + 8, 109, 25), kCommandTexts[i]);

  const int x = a.x + a.wid + 10;
  // Top of row r in the right column: with a.y = 50, row 13 starts at 50 - 2 + 13 * 17 = 269.
  auto rowY = [&](int r) { return a.y - 2 + r * kRow; };
  viewer.focusLabel = new QLabel(shell, QRect(x, rowY(0), kColumnWidth, kRowHeight), "Force focus");
  for (int i = 0; i < Viewer::FOCUS_CHOICES; i++)
    viewer.focusChoice[i] =
        new QRadio(shell, QRect(x, rowY(1 + i), kColumnWidth, kRowHeight), kFocusTexts[i], kFocusGroup);
  viewer.zoomCheck = new QCheck(shell, QRect(x, rowY(6), kColumnWidth, kRowHeight), "Zoom horizontally");
  viewer.shadowLabel =
      new QLabel(shell, QRect(x, rowY(8), kColumnWidth, kRowHeight), "Varying parameter (shadow curves)");
  viewer.shadowChoice[0] =
      new QRadio(shell, QRect(x, rowY(9), kColumnWidth, kRowHeight), "Load (Fz)", kShadowGroup);
  viewer.shadowChoice[1] =
      new QRadio(shell, QRect(x, rowY(10), kColumnWidth, kRowHeight), "Camber", kShadowGroup);
  viewer.coefficientLabel =
      new QLabel(shell, QRect(x, rowY(12), kColumnWidth, kRowHeight), "Pacejka coefficients/scale factors");
  // The choices fill two columns of 14, top to bottom. Choice 17 has 17 / 14 = 1 and 17 % 14 = 3,
  // so it stands in the second column at row 16. The last row used is 26, above the slider at row
  // 29.
  for (int i = 0; i < CoefficientTable::CHOICES; i++)
    viewer.coefficientChoice[i] =
        new QRadio(shell, QRect(x + (i / 14) * kChoiceColumn, rowY(13 + i % 14), kChoiceColumn, kRowHeight),
                   "coeff", kCoefficientGroup);
  viewer.coefficientSlider = Slider(shell, QRect(x, rowY(29), kColumnWidth, kRowHeight), 50);
  viewer.enterButton = new QButton(shell, QRect(x, rowY(30), kColumnWidth, 30), "Enter numerically");
  viewer.wheelLabel = new QLabel(shell, QRect(x, rowY(30) + 35, kColumnWidth, 30), "Wheel index");
  // Not made by Slider: its positions are the wheel indices themselves, which SelectWheel takes
  // without conversion.
  viewer.wheelSlider = new QProp(shell, QRect(x, rowY(30) + 35 + 17, kColumnWidth, 30), QProp::HORIZONTAL, 0);
  viewer.wheelSlider->SetRange(0, TyreGraph::WHEELS - 1);
  viewer.wheelSlider->SetKnobSize(25, 100);
  viewer.wheelSlider->SetStep(1);
  viewer.wheelSlider->SetValue(0);

  // The order of the pointers is the order on screen. The first slider starts 40 below the area,
  // clear of the command buttons, which end at 8 + 25 = 33.
  QProp** point[4] = {&viewer.loadSlider, &viewer.slipRatioSlider, &viewer.slipAngleSlider,
                      &viewer.camberSlider};
  for (int i = 0; i < 4; i++)
    *point[i] = Slider(shell, QRect(a.x - 2, a.y + a.hgt + 40 + i * 21, a.wid + 4, 18), 30);

  viewer.focusChoice[0]->SetState(1);
  // SetDefaults leaves the shadow choice alone, so its starting state comes from here;
  // ShadowVariesLoad reads it from the radio button.
  viewer.shadowChoice[0]->SetState(1);
  viewer.coefficientChoice[0]->SetState(1);
}

// Changes the tyres and the label but does not move the slider, as do the three setters below. The
// caller sets the position, as TakePosition and SetDefaults do.
void SetLoad(float newtons) {
  ForAllTyres([&](VTireModel* t) { t->SetLoadN(newtons); });
  if (viewer.loadSlider) SetLabel(viewer.loadSlider, "Load %.fN", double(newtons));
}

void SetSlipRatio(float ratio) {
  ForAllTyres([&](VTireModel* t) { t->SetSlipRatioFraction(ratio); });
  if (viewer.slipRatioSlider) SetLabel(viewer.slipRatioSlider, "Slipratio %.2f", double(ratio));
}

void SetSlipAngle(float degrees) {
  ForAllTyres([&](VTireModel* t) { t->slipAngle = degrees; });
  if (viewer.slipAngleSlider) SetLabel(viewer.slipAngleSlider, "Slipangle %.2f", double(degrees));
}

// PaintShadowCurves varies the camber of the tyre it draws and puts it back, so the value set here
// holds from frame to frame.
void SetCamber(float degrees) {
  ForAllTyres([&](VTireModel* t) { t->camber = degrees; });
  if (viewer.camberSlider) SetLabel(viewer.camberSlider, "Camber %.2f", double(degrees));
}

// An index outside the wheels is limited to the nearest one; index 2 is labelled "2/RL". All
// graphs must exist, as they are not tested for null here.
void SelectWheel(int index) {
  if (index < 0) index = 0;
  if (index >= TyreGraph::WHEELS) index = TyreGraph::WHEELS - 1;
  char text[16];
  std::snprintf(text, sizeof text, "%d/%s", index, kWheelNames[index]);
  viewer.wheelSlider->SetLabel(text);
  viewer.wheelSlider->Invalidate();
  // The graphs change first, because the labels and the coefficient value below are read through
  // graph 0's current tyre.
  for (TyreGraph* g : viewer.graph) g->SelectWheel(index);
  LabelCoefficients();
  // The wheel may carry another tyre model: the selected row must name a
  // coefficient of this tyre, and the slider show its value.
  SelectCoefficient();
}

// Reads viewer.zoom and not the check box, so a caller must update that field first.
void ApplyZoom() {
  for (TyreGraph* g : viewer.graph) {
    if (g->GetKind() == TyreGraph::KIND_FX)
      g->SetXRange(viewer.zoom ? -2.0f : -10.0f, viewer.zoom ? 2.0f : 10.0f);
    else
      g->SetXRange(viewer.zoom ? -20.0f : -180.0f, viewer.zoom ? 20.0f : 180.0f);
  }
}

// Focus values 1 to 3 stand for graphs 0 to 2, so FOCUS_MZ leaves graph 2 clear and fades the
// others. Without focus no graph is faded, and graph 0 carries the focused flag.
void ApplyFocus() {
  const int focused = viewer.focus >= 1 && viewer.focus <= 3 ? viewer.focus - 1 : 0;
  for (TyreGraph* g : viewer.graph) {
    g->ClearFlags(TyreGraph::FLAG_FOCUSED);
    if (viewer.focus != CoefficientTable::FOCUS_NONE && g->GetKind() != focused)
      g->SetFlags(TyreGraph::FLAG_FADED);
    else
      g->ClearFlags(TyreGraph::FLAG_FADED);
  }
  // Set after the loop, which clears this flag on every graph. Setup stores each graph at the
  // index of its kind, so the index and the GetKind test above agree.
  viewer.graph[focused]->SetFlags(TyreGraph::FLAG_FOCUSED);
}

// Needed after each change of focus, wheel or car, since any of them can bring another table. It
// leaves the selected row as it is.
void LabelCoefficients() {
  const int model = SelectedModel();
  for (int i = 0; i < CoefficientTable::CHOICES; i++) {
    viewer.coefficientChoice[i]->SetText(CoefficientTable::ChoiceLabel(model, viewer.focus, i));
    viewer.coefficientChoice[i]->Invalidate();
  }
}

// Brings viewer.row, viewer.selected, the graphs and the slider into line with the current tyre,
// without changing that tyre. Select may lower viewer.row to fit the table. The graphs get the
// address of viewer.selected, which stays the same when another coefficient is copied into it.
void SelectCoefficient() {
  viewer.selected = CoefficientTable::Select(SelectedModel(), viewer.focus, &viewer.row);
  for (TyreGraph* g : viewer.graph)
    if (g) g->SetCoefficient(&viewer.selected);
  // Read only after viewer.selected has changed, since GetCoefficient takes the slot from it. The
  // label then shows the tyre's own value, not one worked back from the slider position.
  const float value = GetCoefficient();
  viewer.coefficientSlider->SetValue(
      SliderMap::CoefficientPosition(value, viewer.selected.minimum, viewer.selected.span));
  ShowCoefficientValue(value);
}

float GetCoefficient() {
  return viewer.graph[0] ? viewer.graph[0]->GetTyre()->GetCoefficient(viewer.selected.slot) : 0.0f;
}

// Writes to the current tyre of each graph, not to every wheel as ForAllTyres does. The graphs
// hold their own copies of the tyres, so leaving one out would make the curves disagree. The value
// is not limited to the slider range.
void SetCoefficient(float value) {
  for (TyreGraph* g : viewer.graph)
    if (g) g->GetTyre()->SetCoefficient(viewer.selected.slot, value);
}

void ShowCoefficientValue(float value) {
  SetLabel(viewer.coefficientSlider, "%.4f", double(value));
}

// Needs the widgets and the graphs. The focus is set before the labels and flags that depend on
// it, and the row before SelectCoefficient. The selected wheel stays.
void SetDefaults() {
  // Position and load are set apart: 83 * 30 would be 2490 N.
  viewer.loadSlider->SetValue(83);
  SetLoad(2500.0f);
  viewer.slipRatioSlider->SetValue(500);
  SetSlipRatio(0.0f);
  viewer.slipAngleSlider->SetValue(500);
  SetSlipAngle(0.0f);
  viewer.camberSlider->SetValue(500);
  SetCamber(0.0f);
  viewer.zoomCheck->SetState(1);
  // Set together with the check box, because ApplyZoom looks only at this field.
  viewer.zoom = true;
  ApplyZoom();
  viewer.focus = CoefficientTable::FOCUS_NONE;
  SelectOnly(viewer.focusChoice, Viewer::FOCUS_CHOICES, 0);
  LabelCoefficients();
  ApplyFocus();
  viewer.row = 0;
  SelectOnly(viewer.coefficientChoice, CoefficientTable::CHOICES, 0);
  SelectCoefficient();
}

// The entry may lie outside the slider range and still reaches the tyre unchanged. strtod stops at
// the first character that does not fit, so "12abc" gives 12.
void EnterNumerically() {
  char buf[kEntrySize];
  std::snprintf(buf, sizeof buf, "%f", double(GetCoefficient()));
  if (!QStringDlg("Enter numerical", "Enter the value", buf, kEntrySize, 1, nullptr)) return;
  // A text that is no number gives 0, and so do "nan" and "inf": a tyre fed
  // with them draws nothing.
  float value = float(std::strtod(buf, nullptr));
  if (!std::isfinite(value)) value = 0.0f;
  SetCoefficient(value);
  ShowCoefficientValue(value);
  // Reads the value back from the tyre and moves the slider to it.
  SelectCoefficient();
}

void OpenCar() {
  char buf[kEntrySize];
  QStrNCopy(buf, kEntrySize, viewer.carName.cstr());
  if (!QStringDlg("Select car", "Enter the car name", buf, kEntrySize, 1, nullptr)) return;
  // A car is a folder under data/cars, named plainly; the current car stays.
  if (*buf && !QIsPlainName(buf)) {
    qerr("Gripscope: '%s' is not a plain car name (letters, digits, _ - .); car not changed", buf);
    return;
  }
  // Stored before the two calls that read it, for the title and for the load. ExitProc later saves
  // it as last.car.
  viewer.carName = buf;
  UpdateTitle();
  LoadCarIntoGraphs();
  // Comes after the load, so that the labels and the coefficient slider are taken from the new
  // car's tyre.
  SetDefaults();
}

// Any answer but 1 leaves the tyres as they are. Otherwise the whole car is loaded again, so edits
// to every wheel are replaced, not just those to the selected one.
void RevertCar() {
  if (QMessageDlg("Revert", "Are you sure you want to revert to the last saved Pacejka set?", 0, nullptr) !=
      1)
    return;
  qdbg("Reverting\n");
  LoadCarIntoGraphs();
  // The operating point, focus and zoom stay; the choices and the slider
  // show the reloaded tyre.
  LabelCoefficients();
  // Keeps viewer.row if the reloaded tyre's table has that row, and limits it otherwise.
  SelectCoefficient();
}

void UpdateTitle() {
  if (!viewer.titleBar) return;
  qstring title = GRIPSCOPE_TITLE;
  title += " - ";
  title += viewer.carName.cstr();
  viewer.titleBar->SetTitle(title.cstr());
  viewer.titleBar->Invalidate();
}

// Returns true when the event belonged to one of the widgets tested here. EventProc passes on
// clicks and changes.
bool HandleControlEvent(QEvent* e) {
  QWindow* w = e->win;
  // Without this test a null window would compare equal to any widget pointer that is null.
  if (!w) return false;
  // The operating point.
  if (w == viewer.loadSlider) {
    SetLoad(SliderMap::Load(TakePosition(viewer.loadSlider, e)));
    return true;
  }
  if (w == viewer.slipRatioSlider) {
    SetSlipRatio(SliderMap::SlipRatio(TakePosition(viewer.slipRatioSlider, e)));
    return true;
  }
  if (w == viewer.slipAngleSlider) {
    SetSlipAngle(SliderMap::SlipAngle(TakePosition(viewer.slipAngleSlider, e)));
    return true;
  }
  if (w == viewer.camberSlider) {
    SetCamber(SliderMap::Camber(TakePosition(viewer.camberSlider, e)));
    return true;
  }
  for (int i = 0; i < Viewer::FOCUS_CHOICES; i++) {
    if (w != viewer.focusChoice[i]) continue;
    viewer.focus = i;
    // A new focus can bring a shorter table with other meanings, so the selection starts again at
    // its first row.
    viewer.row = 0;
    LabelCoefficients();
    ApplyFocus();
    SelectCoefficient();
    // The row was reset by the program, so the radio buttons have to be moved to match.
    SelectOnly(viewer.coefficientChoice, CoefficientTable::CHOICES, 0);
    return true;
  }
  for (int i = 0; i < CoefficientTable::CHOICES; i++) {
    if (w != viewer.coefficientChoice[i]) continue;
    viewer.row = i;
    SelectCoefficient();
    return true;
  }
  if (w == viewer.zoomCheck) {
    viewer.zoom = viewer.zoomCheck->GetState() != 0;
    ApplyZoom();
    return true;
  }
  if (w == viewer.coefficientSlider) {
    // The range is that of the selected coefficient: c8, with minimum -7.5 and span 15, runs from
    // -7.5 to 7.5. The slider already stands at its new position, so only the tyre and the label
    // follow.
    const float value = SliderMap::Coefficient(TakePosition(viewer.coefficientSlider, e),
                                               viewer.selected.minimum, viewer.selected.span);
    SetCoefficient(value);
    ShowCoefficientValue(value);
    return true;
  }
  if (w == viewer.wheelSlider) {
    SelectWheel(TakePosition(viewer.wheelSlider, e));
    return true;
  }
  // The widgets above are matched whatever the event type; the push buttons below act on a click
  // only.
  if (e->type != QEvent::CLICK) return false;
  if (w == viewer.command[Viewer::CMD_OPEN]) {
    OpenCar();
    return true;
  }
  if (w == viewer.command[Viewer::CMD_REVERT]) {
    RevertCar();
    return true;
  }
  if (w == viewer.command[Viewer::CMD_SAVE]) {
    QMessageDlg("Warning", "Not yet implemented", 1, nullptr);
    return true;
  }
  if (w == viewer.command[Viewer::CMD_EXPORT_ASCII]) {
    ExportASCII();
    return true;
  }
  if (w == viewer.command[Viewer::CMD_EXPORT_CARINI]) {
    ExportCarIni();
    return true;
  }
  if (w == viewer.command[Viewer::CMD_ANALYSE]) {
    Analyse(true);
    return true;
  }
  if (w == viewer.enterButton) {
    EnterNumerically();
    return true;
  }
  return false;
}
