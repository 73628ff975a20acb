/*
 * Turns a tyre model into a curve by running it across a range of slip, and draws that curve on
 * the shell's canvas with OpenGL. LoadCar or CopyTyres fill the four wheel models, SelectWheel
 * points tyre at one of them, Sample runs it and stores the values and the peak, and Paint draws
 * what Sample stored. A change of wheel, load, coefficient or range therefore needs a new Sample
 * before the curve shows it. Sampling leaves the tyre at the last slip it was given, while loading
 * and copying put the inputs back.
 */
#include "tyregraph.h"

#include <cstdio>
#include <string>

#include <engine/vehicle/vtiremodel.h>
#include <tessel/finddatafile.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qinfo.h>
#include <tessel/qopengl.h>
#include <tessel/qshell.h>

#include "coefficienttable.h"
#include "tyreinputs.h"

namespace {

// The shell's canvas, when it has a GL context to draw with.
QCanvas* ShellCanvas() {
  // Null when the app, shell, canvas or GL context is absent; PaintGrid and Paint then return
  // before any GL call.
  QCanvas* cv = app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
  return cv && cv->GetGLContext() ? cv : nullptr;
}

}  // namespace

TyreGraph::TyreGraph(int kind_)
    : kind(kind_),
      xMin(-180.0f),
      xMax(180.0f),
      yMin(-2000.0f),
      yMax(2000.0f),
      width(WIDTH),
      height(HEIGHT),
      sampleCount(SAMPLES),
      yScale(0.0f),
      samples{},
      color(0, 0, 0, 255),
      alpha(1.0f),
      peakX(0.0f),
      peakValue(0.0f),
      flags(0),
      tyres{},
      wheel(0),
      tyre(nullptr),
      area(15, 32, 512, 512),
      coefficient(nullptr) {
  switch (kind) {
    case KIND_FX:
      xMin = -10.0f;
      xMax = 10.0f;
      yMin = -2.0f;
      yMax = 2.0f;
      break;
    case KIND_FY:
      yMin = -2.0f;
      yMax = 2.0f;
      color = QColor(255, 0, 0, 255);
      break;
    case KIND_MZ:
      yMin = -200.0f;
      yMax = 200.0f;
      color = QColor(0, 128, 0, 255);
      break;
    default:
      break;
  }
  // Must follow the switch, since it uses the final vertical range: 380 / 4 gives 95 pixels per
  // unit for Fx and Fy, 380 / 400 gives 0.95 for Mz.
  yScale = float(height) / (yMax - yMin);
  for (VTireModel*& t : tyres) {
    t = new VTireModel();
    t->camber = 0.0f;
    t->slipAngle = 0.0f;
    t->slipRatio = 0.0f;
    t->load = 1.0f;
  }
  // Sets tyre, which is null until here and which Sample uses without a test.
  SelectWheel(0);
}

TyreGraph::~TyreGraph() {
  for (VTireModel*& t : tyres) {
    delete t;
    t = nullptr;
  }
}

void TyreGraph::LoadCar(const char* carName) {
  // The car file is looked up by its path under the working folder (then
  // under the installation folder): a car.ini lying in the working folder
  // itself is not a car and must not stand in for every car.
  std::string path = "data/cars/";
  path += carName ? carName : "";
  path += "/car.ini";
  QInfo info(FindDataFile(path.c_str(), ".", nullptr), 0);
  for (int i = 0; i < WHEELS; i++) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "wheel%d.pacejka", i);
    const TyreInputs keep(*tyres[i]);
    tyres[i]->Load(&info, prefix);
    keep.Restore(tyres[i]);
  }
}

void TyreGraph::CopyTyres(const TyreGraph& from) {
  for (int i = 0; i < WHEELS; i++) {
    // The assignment below brings the other tyre's inputs along, so this one's are saved first.
    // The object stays at its address, which keeps the tyre pointer valid.
    const TyreInputs keep(*tyres[i]);
    *tyres[i] = *from.tyres[i];
    keep.Restore(tyres[i]);
  }
}

void TyreGraph::SelectWheel(int index) {
  // Clamps, so -1 selects wheel 0 and 7 selects wheel 3, and tyre is never left null. GetTyre(int)
  // answers null for such an index instead.
  if (index < 0) index = 0;
  if (index >= WHEELS) index = WHEELS - 1;
  wheel = index;
  tyre = tyres[index];
}

VTireModel* TyreGraph::GetTyre(int wheelIndex) const {
  return wheelIndex >= 0 && wheelIndex < WHEELS ? tyres[wheelIndex] : nullptr;
}

void TyreGraph::Sample() {
  // Normalised curves divide by the load; a tyre without load by 1 N.
  float loadN = tyre->load * 1000.0f;
  if (loadN < 1.0f) loadN = 1.0f;
  peakX = 0.0f;
  peakValue = 0.0f;
  // With the constructor's Fx range the step is 20 / 290, about 0.069: sample 0 is at -10, sample
  // 145 at 0 and the last at about 9.93.
  for (int i = 0; i < sampleCount; i++) {
    // The last sample lies one step short of xMax.
    const float x = xMin + (xMax - xMin) * float(i) / float(sampleCount);
    float v;
    // Only the swept slip is set here; the other one keeps the value already on the tyre. Mz is
    // not divided by the load, so its samples and peak are the model's own figures.
    switch (kind) {
      case KIND_FX:
        tyre->SetSlipRatioFraction(x);
        tyre->Calculate();
        v = tyre->fx / loadN;
        break;
      case KIND_FY:
        tyre->slipAngle = x;
        tyre->Calculate();
        v = tyre->fy / loadN;
        break;
      default:
        tyre->slipAngle = x;
        tyre->Calculate();
        v = tyre->mz;
        break;
    }
    samples[i] = v;
    // The first of equal maxima wins; a curve never above 0 peaks at 0, 0.
    if (v > peakValue) {
      peakX = x;
      peakValue = v;
    }
  }
}

const char* TyreGraph::GetTitle() const {
  switch (kind) {
    case KIND_FX:
      return "Fx/Fz (normalized longitudinal force)";
    case KIND_FY:
      return "Fy/Fz (normalized lateral force)";
    case KIND_MZ:
      return "Mz (aligning moment)";
    default:
      return "?";
  }
}

const char* TyreGraph::GetXUnit() const {
  switch (kind) {
    case KIND_FX:
      return "SR";
    case KIND_FY:
    case KIND_MZ:
      return "SA";
    default:
      return "?";
  }
}

const char* TyreGraph::GetYUnit() const {
  switch (kind) {
    case KIND_FX:
    case KIND_FY:
      return "N/N (\xB5)";
    case KIND_MZ:
      return "Nm";
    default:
      return "?";
  }
}

void TyreGraph::PaintGrid() {
  QCanvas* cv = ShellCanvas();
  if (!cv) return;
  const int W = width, H = height;
  const int cx = area.x + area.wid / 2, cy = area.y + area.hgt / 2;
  // 580 / 2 / 10 is 29 and 380 / 2 / 10 is 19, both without remainder, so ten steps end exactly on
  // the box edge. A size that is not a multiple of 20 would leave the outer lines short of it.
  const int stepX = W / 2 / 10, stepY = H / 2 / 10;
  cv->Select();
  glDisable(GL_DEPTH_TEST);
  cv->SetBlending(false);
  cv->SetColor(230, 230, 230, 255);
  for (int k = -10; k <= 10; k++) {
    cv->Line(cx + k * stepX, cy - H / 2, cx + k * stepX, cy + H / 2);
    cv->Line(cx - W / 2, cy + k * stepY, cx + W / 2, cy + k * stepY);
  }
  cv->SetColor(128, 128, 128, 255);
  cv->Line(cx - W / 2, cy, cx + W / 2, cy);
  cv->Line(cx, cy - H / 2, cx, cy + H / 2);
  for (int k = -10; k <= 10; k++) {
    cv->Line(cx + k * stepX, cy - 2, cx + k * stepX, cy + 3);
    cv->Line(cx - 2, cy + k * stepY, cx + 3, cy + k * stepY);
  }
}

void TyreGraph::Paint(bool shadow) {
  QCanvas* cv = ShellCanvas();
  if (!cv) return;
  const int W = width, H = height;
  const int cx = area.x + area.wid / 2, cy = area.y + area.hgt / 2;
  cv->Select();
  const int canvasH = cv->GetHeight();

  // The curve: smooth, 1.5 pixels, blended.
  glLineWidth(1.5f);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const float a = (flags & FLAG_FADED) ? 0.1f : alpha;
  glColor4f(float(color.GetR()) / 255.0f, float(color.GetG()) / 255.0f, float(color.GetB()) / 255.0f, a);
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < sampleCount; i++) {
    // Dividing by sampleCount - 1 puts sample 0 on the left edge of the box and sample 289 on the
    // right one. This needs at least two samples; the constructor sets 290 and no method changes
    // it.
    const float x = float(cx - W / 2 + i * W / (sampleCount - 1));
    // At 95 pixels per unit a value of 1 lies 95 pixels above the centre line. Samples are not
    // limited to yMin and yMax, so larger ones are placed outside the box.
    const float y = float(cy) - samples[i] * yScale;
    // Canvas coordinates (y down) to the 2-D projection (y up), at pixel
    // centres as the canvas draws its lines.
    glVertex2f(x + 0.5f, float(canvasH) - y - 0.5f);
  }
  glEnd();
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  glLineWidth(1.0f);

  // Texts in the curve's colour, each graph's labels kind * 16 apart.
  char text[160];
  cv->SetBlending(false);
  cv->SetColor(color);
  if (app && app->GetFont()) cv->SetFont(app->GetFont());
  const int off = kind * 16;
  std::snprintf(text, sizeof text, "%.1f %s", double(xMin), GetXUnit());
  cv->Text(text, cx - W / 2, cy + off);
  std::snprintf(text, sizeof text, "%.1f %s", double(xMax), GetXUnit());
  cv->Text(text, cx + W / 2, cy + off);
  std::snprintf(text, sizeof text, "%.1f %s", double(yMin), GetYUnit());
  cv->Text(text, cx, cy + H / 2 + off);
  std::snprintf(text, sizeof text, "%.1f %s", double(yMax), GetYUnit());
  cv->Text(text, cx, cy - H / 2 - off);
  cv->Text(GetTitle(), area.x + 30, area.y + 30 + off);
  // The text's position depends on the kind alone, so a shadow curve's peak would be written over
  // the main curve's.
  if (!shadow) {
    switch (kind) {
      case KIND_FX:
        std::snprintf(text, sizeof text, "Fx peak at SR=%.2f, \xB5=%.2f", double(peakX), double(peakValue));
        break;
      case KIND_FY:
        std::snprintf(text, sizeof text, "Fy peak at SA=%.2f deg, \xB5=%.2f", double(peakX),
                      double(peakValue));
        break;
      default:
        std::snprintf(text, sizeof text, "Mz peak at SA=%.2f deg, %.2fNm", double(peakX), double(peakValue));
        break;
    }
    cv->Text(text, area.x + 30, area.y + 94 + off);
  }
  if (!(flags & FLAG_FOCUSED)) return;
  if (coefficient) {
    std::snprintf(text, sizeof text, "%s: %s", coefficient->name, coefficient->description);
    cv->Text(text, area.x + 30, area.y + 420);
    std::snprintf(text, sizeof text, "Value: ??? %s",
                  *coefficient->unit ? coefficient->unit : "(non-dimensional)");
    cv->Text(text, area.x + 30, area.y + 436);
  }
  PaintCoefficientList();
}

void TyreGraph::PaintCoefficientList() {
  // Not tested for null: Paint calls this after its own test, with the colour already set and the
  // font chosen.
  QCanvas* cv = ShellCanvas();
  char text[64];
  auto entry = [&](int slot, int x, int y) {
    std::snprintf(text, sizeof text, "%s=%.5f", VTireModel::GetCoefficientName(slot),
                  double(tyre->GetCoefficient(slot)));
    cv->Text(text, x, y);
  };
  // These slots, 46 to 73, follow the sets below. For i = 15 the column and row are both 1, so
  // slot 61 is drawn 100 pixels right of the first entry and 14 below it.
  if (CoefficientTable::UsesScaleFactors(tyre->model)) {
    // The 28 scaling factors in slot order, two columns of 14.
    for (int i = 0; i < 28; i++)
      entry(46 + i, area.x + width - 130 + (i / 14) * 100, area.y + height - 110 + (i % 14) * 14);
    return;
  }
  // The coefficient set of this graph's kind; the first column holds 8
  // (b0..b7, a0..a7) or 10 (c0..c9) entries.
  int first, count, perColumn;
  // The slot ranges match those CarIniBlock writes: 0 to 14 lateral, 15 to 27 longitudinal and 28
  // to 45 aligning moment.
  switch (kind) {
    case KIND_FX:
      first = 15, count = 13, perColumn = 8;
      break;
    case KIND_FY:
      first = 0, count = 15, perColumn = 8;
      break;
    default:
      first = 28, count = 18, perColumn = 10;
      break;
  }
  for (int i = 0; i < count; i++)
    entry(first + i, area.x + width - 100 + (i / perColumn) * 100,
          area.y + height - 70 + (i % perColumn) * 16);
}
