/*
 * Draws recorded signals as curves in stacked bands over one shared x window, xMin to xMax. Adding
 * or removing signals and changing the rectangle only raise the LAYOUT flag; Draw calls Layout
 * first, which places the bands and computes their ranges before anything is painted. The zoom and
 * pan methods do no drawing but change the window, which XToPixel, the curves and the labels then
 * read. Curves come either from the first run or, in the laps view, from each checked lap shifted
 * to a common start.
 */
#include <dynel/pgraphband.h>
#include <dynel/pgraphview.h>
#include <dynel/plaplist.h>
#include <dynel/prun.h>
#include <dynel/prunlist.h>
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qfont.h>

#include <cmath>
#include <cstdio>

namespace {

// Labels drawn on one axis at most: a range far wider than its step (a
// damaged file's samples) widens the step instead of printing millions.
constexpr int kMaxLabels = 100;

// The first multiple of step at or above lo, and the number of multiples up
// to hi; the step grows tenfold until the count is drawable. False for a
// range or step that is not finite.
bool LabelSpan(float lo, float hi, float* step, double* first, int* n) {
  // For 3 to 47 with step 5 the first multiple is 5 and the count is floor(42 / 5) + 1 = 9, ending
  // at 45. A range of 20000 with step 100 would need 200 labels, so the step becomes 1000. The
  // 1e-6 keeps a last multiple that rounding put just below a whole step.
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(*step > 0) || hi < lo) return false;
  while ((double(hi) - double(lo)) / double(*step) > kMaxLabels) *step *= 10;
  *first = std::ceil(double(lo) / double(*step)) * double(*step);
  *n = int(std::floor((double(hi) - *first) / double(*step) + 1e-6)) + 1;
  // A range lying between two multiples, such as 1.2 to 1.8 with step 1, has a count of 0 and also
  // returns false.
  return *n > 0;
}

void Print(QCanvas* cv, const char* text, int x, int y) {
  cv->Text(text, x, y);
}

int TextWidth(QCanvas* cv, const char* text) {
  QFont* f = cv->GetFont();
  return f ? int(f->GetWidth(text)) : 0;
}

}  // namespace

PGraphView::PGraphView(PRunList* runs_, PLapList* laps_) : runs(runs_), laps(laps_) {}

PGraphView::~PGraphView() = default;

// The bands keep their old places until the next Layout.
void PGraphView::SetRect(int x_, int y_, int width_, int height_) {
  x = x_;
  y = y_;
  width = width_;
  height = height_;
  flags |= LAYOUT;
}

int PGraphView::GetBandCount() const {
  int n = 0;
  for (const auto& b : bands)
    if (b) n++;
  return n;
}

// The first signal of the first run stands for the time span of the whole run.
PSignal* PGraphView::GetFirstSignal() const {
  PRun* first = runs ? runs->GetRun(0) : nullptr;
  return first ? first->GetSignals()->GetSignal(0) : nullptr;
}

// Each new type gets a band of its own. The result is null both for a type that is already shown
// and when no slot is free, so a caller must check it.
PGraphEntry* PGraphView::AddSignalType(int type) {
  if (FindBandWithType(type)) return nullptr;
  int slot = 0;
  while (slot < MAX_BAND && bands[slot]) slot++;
  if (slot == MAX_BAND) {
    qwarn("PGraphView:AddSignalType() out of bands");
    return nullptr;
  }
  // Counted before the new band is stored: only the first band sets the x window, and later ones
  // leave the current zoom alone.
  const bool firstBand = GetBandCount() == 0;
  bands[slot] = std::make_unique<PGraphBand>(this);
  if (firstBand) {
    if (const PSignal* s = GetFirstSignal())
      SetXRange(s->GetStartTime(), s->GetCount() > 0 ? s->GetEndTime() : s->GetStartTime() + kEmptySpan);
  }
  flags |= LAYOUT;
  return bands[slot]->AddSignalType(type);
}

PGraphBand* PGraphView::FindBandWithType(int type) {
  for (auto& b : bands)
    if (b && b->FindSignalType(type)) return b.get();
  return nullptr;
}

bool PGraphView::RemoveSignalType(int type) {
  for (int slot = 0; slot < MAX_BAND; slot++) {
    if (!bands[slot] || !bands[slot]->RemoveSignalType(type)) continue;
    // A band goes with its last entry, so pointers to that band or its entries are dead after this
    // call.
    if (bands[slot]->GetEntryCount() == 0) {
      // The first move destroys the emptied band, and the rest close the gap in display order. The
      // reset matters when the band sits in the last slot, where the loop does not run.
      for (int j = slot; j + 1 < MAX_BAND; j++) bands[j] = std::move(bands[j + 1]);
      bands[MAX_BAND - 1].reset();
    }
    flags |= LAYOUT;
    return true;
  }
  return false;
}

bool PGraphView::RemoveBand(PGraphBand* band) {
  // Unused slots hold null, so without the check on band a null argument would match one of them
  // and count as removed.
  for (int slot = 0; band && slot < MAX_BAND; slot++) {
    if (bands[slot].get() != band) continue;
    for (int j = slot; j + 1 < MAX_BAND; j++) bands[j] = std::move(bands[j + 1]);
    bands[MAX_BAND - 1].reset();
    flags |= LAYOUT;
    return true;
  }
  return false;
}

// A signal that is missing or has no samples yet falls back to the default range of its type.
void PGraphView::GetRange(int type, float* min, float* max) const {
  PRun* first = runs ? runs->GetRun(0) : nullptr;
  const PSignal* s = first ? first->GetSignals()->FindSignal(type) : nullptr;
  if (!s || s->GetCount() == 0) {
    PSignal::GetDefaultRange(type, min, max);
    return;
  }
  s->GetMinMax(min, max);
}

// The ends may come in either order; sorting them here keeps xMin at or below xMax for all the
// zoom methods.
void PGraphView::SetXRange(float a, float b) {
  xMin = a < b ? a : b;
  xMax = a < b ? b : a;
}

// Laps are measured from their own start, so their range begins at 0. Without a signal the current
// window is handed back with false, which lets callers that ignore the result still use the two
// values.
bool PGraphView::GetDataRange(float* from, float* to) const {
  if (lapsView) {
    *from = 0;
    *to = laps ? laps->GetLongestLap() : 0;
    return true;
  }
  const PSignal* s = GetFirstSignal();
  if (!s) {
    *from = xMin;
    *to = xMax;
    return false;
  }
  *from = s->GetStartTime();
  *to = s->GetEndTime();
  // A live run before its data: a short span from its start.
  if (s->GetCount() == 0) *to = *from + kEmptySpan;
  return true;
}

// Each end is limited by itself, so a window at the edge of the data gets narrower instead of
// sliding: with data from 0 to 100, -10 to 30 becomes 0 to 30.
void PGraphView::KeepInside(float a, float b) {
  float lo, hi;
  GetDataRange(&lo, &hi);
  SetXRange(a < lo ? lo : a, b > hi ? hi : b);
}

void PGraphView::ZoomIn() {
  if (!GetBandCount()) return;
  // The new window is three quarters as wide and centred on the cursor: 0 to 40 with the cursor at
  // 20 becomes 5 to 35.
  const float w = xMax - xMin;
  KeepInside(cursor - 0.375f * w, cursor + 0.375f * w);
}

void PGraphView::ZoomOut() {
  if (!GetBandCount()) return;
  // Half a width is added on both sides, so 10 to 20 becomes 5 to 25 where the data reaches that
  // far.
  const float w = xMax - xMin;
  KeepInside(xMin - w / 2, xMax + w / 2);
}

void PGraphView::ZoomAll() {
  if (!GetBandCount()) return;
  float lo, hi;
  GetDataRange(&lo, &hi);
  SetXRange(lo, hi);
}

void PGraphView::ZoomToSelection() {
  // With both ends equal the window would have no width, and XToPixel could not map anything.
  if (!GetBandCount() || selectionEnd == cursor) return;
  SetXRange(cursor, selectionEnd);
}

// Without a run or a lap signal the lap counts as not found.
void PGraphView::ZoomToLap(int lap) {
  if (!GetBandCount()) return;
  PRun* first = runs ? runs->GetRun(0) : nullptr;
  // When the lap is not found, the window falls back to 0 to 100.
  const PSignal* lapSignal = first ? first->GetSignals()->FindSignal(PSignal::LAP) : nullptr;
  float from, to;
  if (lapSignal && lapSignal->FindValueRange(float(lap), &from, &to))
    SetXRange(from, to);
  else
    SetXRange(0, 100);
}

void PGraphView::Pan(float steps) {
  const float w = xMax - xMin;
  // Positive steps move towards smaller x, a tenth of the width each: 50 to 70 panned by 2 gives
  // 46 to 66. At the left limit of 0 the width is kept.
  float a = xMin - 0.1f * w * steps;
  if (a < 0) a = 0;
  SetXRange(a, a + w);
}

// The pixel counts from the view's left edge, so callers add x before drawing. With a plot 400
// wide and a window of 10 to 30, the value 15 lies 100 pixels right of the margin. Values outside
// the window give pixels outside the plot, and an empty window gives -1.
float PGraphView::XToPixel(float value) const {
  if (xMax <= xMin) return -1;
  return (value - xMin) / (xMax - xMin) * float(GetPlotWidth()) + float(MARGIN_LEFT);
}

// The inverse of XToPixel, also relative to the view's left edge. A pixel right of the plot gives
// -1, while one in the left margin gives a value below xMin.
float PGraphView::PixelToX(float pixel) const {
  const int plot = GetPlotWidth();
  if (xMax <= xMin || plot <= 0 || pixel > float(MARGIN_LEFT + plot)) return -1;
  return xMin + (xMax - xMin) * (pixel - float(MARGIN_LEFT)) / float(plot);
}

void PGraphView::Layout() {
  // Until something raises the flag again, repeated draws skip this work.
  if (!(flags & LAYOUT)) return;
  flags &= ~LAYOUT;
  const int n = GetBandCount();
  if (!n) return;
  const int plotX = x + MARGIN_LEFT, plotY = y + MARGIN_TOP;
  const int plotH = height - MARGIN_TOP - MARGIN_BOTTOM;
  int row = 0;
  for (auto& b : bands) {
    if (!b) continue;
    b->x = plotX;
    // Multiplying before dividing spreads the rounding: three bands in 100 pixels start at 0, 33
    // and 66.
    b->y = plotY + row * plotH / n;
    b->width = GetPlotWidth();
    b->height = plotH / n - BAND_GAP;
    // Must follow the four assignments, because the scale depends on the height and the rectangle
    // is copied into the entries.
    b->ComputeRange();
    row++;
  }
}

void PGraphView::XAxisStep(float range, float* step, int* decimals) {
  static const struct {
    float above, step;
    int decimals;
  } kSteps[] = {{1000, 100, 3}, {500, 50, 0}, {100, 10, 0}, {50, 5, 0}, {10, 1, 0}};
  // The first row that fits wins, so the table must stay in falling order. The comparison is
  // strict: a range of 60 gets step 5, but exactly 50 gets step 1.
  for (const auto& s : kSteps) {
    if (range > s.above) {
      *step = s.step;
      *decimals = s.decimals;
      return;
    }
  }
  *step = 1;
  *decimals = 3;
}

void PGraphView::YAxisStep(float range, float* step, int* decimals) {
  static const struct {
    float atLeast, step;
    int decimals;
  } kSteps[] = {{10000, 5000, 0}, {5000, 1000, 0}, {1000, 500, 0}, {100, 50, 0},    {50, 10, 0},
                {10, 5, 0},       {5, 1, 0},       {1, 0.2f, 1},   {0.1f, 0.25f, 2}};
  // Here the limits are inclusive, unlike on the x axis: a range of exactly 10, such as -5 to 5,
  // gets step 5, and the default 0 to 99 gets step 10.
  for (const auto& s : kSteps) {
    if (range >= s.atLeast) {
      *step = s.step;
      *decimals = s.decimals;
      return;
    }
  }
  *step = 1;
  *decimals = 1;
}

const char* PGraphView::GetXTypeName(int type) {
  switch (type) {
    case 0:
      return "time (s)";
    case 1:
      return "distance (m)";
    default:
      return "<?xtype?>";
  }
}

// In the laps view the colour tells laps apart and the type is ignored; otherwise it depends on
// the type alone, with black for types not listed.
void PGraphView::CurveColor(int type, bool lapsView_, int index, int* r, int* g, int* b) {
  static const int kLapColors[3][3] = {{0, 0, 255}, {255, 0, 0}, {0, 128, 0}};
  if (lapsView_) {
    // The colours repeat after three laps, and adding 3 keeps a negative index inside the table:
    // -1 picks entry 2.
    const int* c = kLapColors[((index % 3) + 3) % 3];
    *r = c[0];
    *g = c[1];
    *b = c[2];
    return;
  }
  int c[3] = {0, 0, 0};
  switch (type) {
    case PSignal::THROTTLE:
    case PSignal::ACC_Y:
      c[1] = 174;
      break;
    case PSignal::BRAKES:
      c[0] = 200;
      break;
    case PSignal::STEER:
      c[0] = 255;
      break;
    case PSignal::ACC_X:
      c[0] = c[1] = 184;
      break;
    case PSignal::ACC_Z:
    case PSignal::GEAR:
      c[2] = 255;
      break;
    case PSignal::VELOCITY:
    case PSignal::LAP:
      c[0] = c[2] = 255;
      break;
    case PSignal::DISTANCE:
      c[1] = 128;
      break;
    case PSignal::SECTOR:
      c[0] = c[2] = 128;
      break;
    default:
      break;
  }
  *r = c[0];
  *g = c[1];
  *b = c[2];
}

// A view too small for its margins (an analyser narrower than its two
// panels) draws nothing.
void PGraphView::Draw(QCanvas* cv, int blinkMs) {
  // Comes before the early return, so the bands are placed even when there is no canvas to draw
  // on.
  Layout();
  if (!cv || GetPlotWidth() <= 0 || height <= MARGIN_TOP + MARGIN_BOTTOM) return;
  QFont* font = cv->GetFont();
  const int fh = font ? font->GetHeight() : 12;
  cv->SetBlendMode(QCanvas::BLEND_OFF);
  cv->SetColor(208, 208, 208);
  cv->Rectfill(x, y, width, height);
  cv->SetColor(0, 0, 0);
  cv->Rectangle(x, y, width, height);
  // With many bands in a low view, the gap can use up a band's whole share of the height; such a
  // band is skipped.
  for (auto& b : bands)
    if (b && b->width > 0 && b->height > 0) DrawBand(cv, b.get(), fh);
  cv->SetColor(0, 0, 0);
  Print(cv, GetXTypeName(xType), x + 4, y + height - fh - 2);
  Print(cv, lapsView ? "Laps" : "Run", x + 4, y + 2);
  DrawXLabels(cv);
  DrawCursor(cv, blinkMs);
}

void PGraphView::DrawBand(QCanvas* cv, PGraphBand* band, int fh) {
  cv->SetBlendMode(QCanvas::BLEND_OFF);
  cv->SetColor(255, 255, 255);
  cv->Rectfill(band->x, band->y, band->width, band->height);
  // The grid: dotted grey at every tenth of the width and sixth of the
  // height, and a zero line through a symmetric range.
  cv->SetColor(208, 208, 208);
  cv->SetLineStipple(0x5555, 1);
  for (int i = 1; i < 10; i++) {
    const int gx = band->x + i * band->width / 10;
    cv->Line(gx, band->y, gx, band->y + band->height - 1);
  }
  for (int i = 1; i < 6; i++) {
    const int gy = band->y + i * band->height / 6;
    cv->Line(band->x, gy, band->x + band->width - 1, gy);
  }
  cv->LineStippleOff();
  if (band->IsSymmetric()) {
    cv->SetColor(0, 0, 0);
    // The range is symmetric here, so this is the middle of the band.
    const int zy = band->y + band->height - int(band->ValueToHeight(0));
    cv->Line(band->x, zy, band->x + band->width - 1, zy);
  }
  PRun* first = runs ? runs->GetRun(0) : nullptr;
  for (int ei = 0; ei < band->GetEntryCount(); ei++) {
    PGraphEntry* e = band->GetEntry(ei);
    // Titles of entries in the same band are stacked one text line apart.
    e->labelRow = fh * ei;
    if (!lapsView) {
      const PSignal* s = first ? first->GetSignals()->FindSignal(e->type) : nullptr;
      if (s) DrawCurve(cv, band, e, s, 0, 0, fh);
      continue;
    }
    // Counts only the laps that are drawn, so an unchecked lap leaves no gap in the colours or
    // title rows. It restarts for each entry, which gives a lap the same colour throughout as long
    // as its run has every signal.
    int index = 0;
    for (int li = 0; laps && li < laps->GetCount(); li++) {
      const PLap* lap = laps->GetLap(li);
      if (!lap->IsChecked() || !lap->run) continue;
      const PSignal* s = lap->run->GetSignals()->FindSignal(e->type);
      if (!s) continue;
      // The offset puts x = 0 at the lap's own start, which lays the laps over each other: for a
      // lap that starts at 83.5, a window from 0 reads its first column at 83.5.
      DrawCurve(cv, band, e, s, xType == 1 ? lap->distanceOffset : lap->start, index++, fh);
    }
  }
  // The border comes after the curves so that they cannot paint over it.
  cv->SetBlendMode(QCanvas::BLEND_OFF);
  cv->SetColor(0, 0, 0);
  cv->Rectangle(band->x, band->y, band->width, band->height);
  DrawYLabels(cv, band, fh);
}

// One curve: a point per pixel column at the time under it, joined to the
// previous column's; the selection end is marked on the curve, and the
// title box names the signal and its value there.
void PGraphView::DrawCurve(QCanvas* cv, PGraphBand* band, PGraphEntry* e, const PSignal* s, float offset,
                           int index, int fh) {
  int r, g, b;
  CurveColor(e->type, lapsView, index, &r, &g, &b);
  const float span = xMax - xMin;
  // The selection end is kept relative to the lap, so it needs the same offset as the samples.
  const float mark = offset + selectionEnd;
  // In a band 100 high the minimum is plotted at bottom - 2 and the maximum at bottom - 99, one
  // row below the band's top.
  const int bottom = band->y + band->height;
  bool marked = false;
  int px = 0, py = 0;
  cv->SetBlendMode(QCanvas::BLEND_OFF);
  for (int i = 0; i < band->width; i++) {
    // Worked out from the column number each time, so rounding does not add up. With offset 0, a
    // window of 10 to 30 and a width of 400, column 100 reads the signal at 15.
    const float t = offset + xMin + float(i) * span / float(band->width);
    const int cx = band->x + i;
    // Inside the band's border: the extremes of the range stay visible.
    const int cy = bottom - 2 -
                   int(band->ValueToHeight(s->GetValueAt(t)) * float(band->height - 3) /
                       float(band->height > 0 ? band->height : 1));
    // Set again for each column because the mark below changes the colour.
    cv->SetColor(r, g, b);
    if (i == 0)
      cv->Plot(cx, cy);
    else
      cv->Line(px, py, cx, cy);
    // Marks the first column that reaches the selection end, and only once. An end left of the
    // window therefore marks column 0, and one right of it marks none.
    if (!marked && t >= mark) {
      marked = true;
      cv->SetColor(128, 0, 0);
      cv->Rectfill(cx - 5, cy - 1, 10, 3);
    }
    px = cx;
    py = cy;
  }
  // The title box with the value at the selection end.
  const int boxY = band->y + e->labelRow + fh * index;
  cv->SetBlendMode(QCanvas::BLEND_ALPHA);
  cv->SetColor(230, 230, 230, 200);
  cv->Rectfill(band->x, boxY, 180, fh + 4);
  cv->SetBlendMode(QCanvas::BLEND_OFF);
  cv->SetColor(0, 0, 0);
  Print(cv, PSignal::GetTypeTitle(e->type), band->x + 2, boxY + 2);
  char value[64];
  std::snprintf(value, sizeof(value), "%.3f", double(s->GetValueAt(mark)));
  cv->SetColor(r, g, b);
  // Right-aligned in the box, 2 pixels from its edge.
  Print(cv, value, band->x + 180 - 2 - TextWidth(cv, value), boxY + 2);
}

void PGraphView::DrawYLabels(QCanvas* cv, PGraphBand* band, int fh) {
  float step;
  int decimals;
  YAxisStep(band->GetMax() - band->GetMin(), &step, &decimals);
  double first;
  int n;
  // Holds the requested step for the moment, to show below whether LabelSpan widened it.
  float quarter = step;
  if (!LabelSpan(band->GetMin(), band->GetMax(), &step, &first, &n)) return;
  // On this axis the step widens only for ranges above 500000, where it is a whole number and
  // decimals would be noise.
  if (step != quarter) decimals = 0;
  quarter = step / 4;
  const int bottom = band->y + band->height;
  cv->SetBlendMode(QCanvas::BLEND_OFF);
  cv->SetColor(0, 0, 0);
  double q0 = std::ceil(double(band->GetMin()) / double(quarter)) * double(quarter);
  // LabelSpan allows at most 100 steps, so 401 quarter ticks are enough and the bound of 404 cuts
  // none off.
  for (int k = 0; k < 4 * kMaxLabels + 4; k++) {
    const double v = q0 + double(k) * double(quarter);
    if (v > double(band->GetMax()) + 1e-6 * double(step)) break;
    const int vy = bottom - int(band->ValueToHeight(float(v)));
    const double steps = v / double(step);
    // Whole multiples of the step get the long tick: with step 10, 20 is major and 22.5, at 2.25
    // steps, is minor. The tolerance absorbs rounding in the division.
    const bool major = std::fabs(steps - std::round(steps)) < 1e-3;
    cv->Line(band->x - (major ? 6 : 3), vy, band->x - 1, vy);
  }
  // A label that would overlap the one below it is left out (its tick
  // stays): narrow bands with fine steps stay readable.
  int lastTop = bottom + fh;
  for (int k = 0; k < n; k++) {
    const double v = first + double(k) * double(step);
    const int vy = bottom - int(band->ValueToHeight(float(v)));
    // Labels are placed from the bottom up. With a text height of 12 and the last label's top at
    // 94, one centred at 92 would reach down to 98 and is dropped, while one at 88 ends at 94 and
    // fits.
    if (vy - fh / 2 + fh > lastTop) continue;
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, v);
    Print(cv, text, band->x - 10 - TextWidth(cv, text), vy - fh / 2);
    lastTop = vy - fh / 2;
  }
}

void PGraphView::DrawXLabels(QCanvas* cv) {
  float step;
  int decimals;
  XAxisStep(xMax - xMin, &step, &decimals);
  const float asked = step;
  double first;
  int n;
  // Without a drawable span the axis gets neither ticks nor labels.
  if (!LabelSpan(xMin, xMax, &step, &first, &n)) return;
  // A window wider than 10000 turns step 100 into 1000 or more, and its labels are printed as
  // whole numbers.
  if (step != asked) decimals = 0;
  const int plotBottom = y + height - MARGIN_BOTTOM;
  cv->SetBlendMode(QCanvas::BLEND_OFF);
  cv->SetColor(0, 0, 0);
  const double quarter = double(step) / 4;
  const double q0 = std::ceil(double(xMin) / quarter) * quarter;
  for (int k = 0; k < 4 * kMaxLabels + 4; k++) {
    const double v = q0 + double(k) * quarter;
    if (v > double(xMax) + 1e-6 * quarter) break;
    const int vx = x + int(XToPixel(float(v)));
    const double steps = v / double(step);
    const bool major = std::fabs(steps - std::round(steps)) < 1e-3;
    cv->Line(vx, plotBottom, vx, plotBottom + (major ? 6 : 3));
  }
  // As on the y axis, a label that would touch the previous one is left
  // out.
  int lastRight = -1 << 30;
  for (int k = 0; k < n; k++) {
    const double v = first + double(k) * double(step);
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, v);
    const int vx = x + int(XToPixel(float(v)));
    const int left = vx - TextWidth(cv, text) / 2;
    // Labels keep at least 4 pixels between them: after one ending at 120, the next must start at
    // 124 or later.
    if (left < lastRight + 4) continue;
    Print(cv, text, left, plotBottom + 7);
    lastRight = left + TextWidth(cv, text);
  }
}

// The cursor blinks; the selection is shaded; every live run's newest time
// is a dashed line.
void PGraphView::DrawCursor(QCanvas* cv, int blinkMs) {
  const int top = y + MARGIN_TOP, bottom = y + height - MARGIN_BOTTOM;
  const int left = x + MARGIN_LEFT, right = left + GetPlotWidth();
  // Gives the canvas column of a value, or false when it lies outside the plot, in which case px
  // is left untouched. The negated comparison rejects NaN too.
  auto column = [&](float value, int* px) {
    const float p = XToPixel(value);
    if (!(p >= float(MARGIN_LEFT)) || p > float(MARGIN_LEFT + GetPlotWidth())) return false;
    *px = x + int(p);
    return true;
  };
  int cx;
  if (selectionEnd != cursor) {
    float a = XToPixel(cursor < selectionEnd ? cursor : selectionEnd);
    float b = XToPixel(cursor < selectionEnd ? selectionEnd : cursor);
    // A selection that runs past the window is cut at the plot's sides. One wholly outside ends up
    // with bx at or below ax and is not shaded.
    int ax = a < float(MARGIN_LEFT) ? left : x + int(a);
    int bx = b > float(MARGIN_LEFT + GetPlotWidth()) ? right : x + int(b);
    if (std::isfinite(a) && std::isfinite(b) && bx > ax) {
      cv->SetBlendMode(QCanvas::BLEND_ALPHA);
      cv->SetColor(255, 255, 0, 40);
      cv->Rectfill(ax, top, bx - ax, bottom - top);
      cv->SetBlendMode(QCanvas::BLEND_OFF);
    }
  }
  // Visible for the first 511 ms of each 1024: 1500 leaves 476 and shows the cursor, 600 hides it.
  // The unsigned cast keeps the remainder from being negative.
  if ((unsigned(blinkMs) % 1024u) < 511u && column(cursor, &cx)) {
    cv->SetColor(255, 0, 0);
    cv->Line(cx, top, cx, bottom - 1);
  }
  cv->SetColor(128, 128, 255);
  cv->SetLineStipple(0x0F0F, 1);
  for (int i = 0; runs && i < runs->GetCount(); i++) {
    const float t = runs->GetRun(i)->GetLiveTime();
    // A live time of 0 means there is no line to draw for that run.
    if (t != 0 && column(t, &cx)) cv->Line(cx, top, cx, bottom - 1);
  }
  cv->LineStippleOff();
}
