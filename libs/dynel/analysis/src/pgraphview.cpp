#include <dynel/pgraphband.h>
#include <dynel/pgraphview.h>
#include <dynel/plaplist.h>
#include <dynel/prun.h>
#include <dynel/prunlist.h>
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <tessel/qdebug.h>

PGraphView::PGraphView(PRunList* runs_, PLapList* laps_) : runs(runs_), laps(laps_) {}

PGraphView::~PGraphView() = default;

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

PSignal* PGraphView::GetFirstSignal() const {
  PRun* first = runs ? runs->GetRun(0) : nullptr;
  return first ? first->GetSignals()->GetSignal(0) : nullptr;
}

PGraphEntry* PGraphView::AddSignalType(int type) {
  if (FindBandWithType(type)) return nullptr;
  int slot = 0;
  while (slot < MAX_BAND && bands[slot]) slot++;
  if (slot == MAX_BAND) {
    qwarn("PGraphView:AddSignalType() out of bands");
    return nullptr;
  }
  const bool firstBand = GetBandCount() == 0;
  bands[slot] = std::make_unique<PGraphBand>(this);
  if (firstBand) {
    if (const PSignal* s = GetFirstSignal()) SetXRange(s->GetStartTime(), s->GetEndTime());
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
    if (bands[slot]->GetEntryCount() == 0) {
      for (int j = slot; j + 1 < MAX_BAND; j++) bands[j] = std::move(bands[j + 1]);
      bands[MAX_BAND - 1].reset();
    }
    flags |= LAYOUT;
    return true;
  }
  return false;
}

void PGraphView::GetRange(int type, float* min, float* max) const {
  PRun* first = runs ? runs->GetRun(0) : nullptr;
  const PSignal* s = first ? first->GetSignals()->FindSignal(type) : nullptr;
  if (!s || s->GetCount() == 0) {
    PSignal::GetDefaultRange(type, min, max);
    return;
  }
  s->GetMinMax(min, max);
}

void PGraphView::SetXRange(float a, float b) {
  xMin = a < b ? a : b;
  xMax = a < b ? b : a;
}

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
  return true;
}

void PGraphView::KeepInside(float a, float b) {
  float lo, hi;
  GetDataRange(&lo, &hi);
  SetXRange(a < lo ? lo : a, b > hi ? hi : b);
}

void PGraphView::ZoomIn() {
  if (!GetBandCount()) return;
  const float w = xMax - xMin;
  KeepInside(cursor - 0.375f * w, cursor + 0.375f * w);
}

void PGraphView::ZoomOut() {
  if (!GetBandCount()) return;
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
  if (!GetBandCount() || selectionEnd == cursor) return;
  SetXRange(cursor, selectionEnd);
}

// Without a run or a lap signal the lap counts as not found.
void PGraphView::ZoomToLap(int lap) {
  if (!GetBandCount()) return;
  PRun* first = runs ? runs->GetRun(0) : nullptr;
  const PSignal* lapSignal = first ? first->GetSignals()->FindSignal(PSignal::LAP) : nullptr;
  float from, to;
  if (lapSignal && lapSignal->FindValueRange(float(lap), &from, &to))
    SetXRange(from, to);
  else
    SetXRange(0, 100);
}

void PGraphView::Pan(float steps) {
  const float w = xMax - xMin;
  float a = xMin - 0.1f * w * steps;
  if (a < 0) a = 0;
  SetXRange(a, a + w);
}

float PGraphView::XToPixel(float value) const {
  if (xMax <= xMin) return -1;
  return (value - xMin) / (xMax - xMin) * float(GetPlotWidth()) + float(MARGIN_LEFT);
}

float PGraphView::PixelToX(float pixel) const {
  const int plot = GetPlotWidth();
  if (xMax <= xMin || plot <= 0 || pixel > float(MARGIN_LEFT + plot)) return -1;
  return xMin + (xMax - xMin) * (pixel - float(MARGIN_LEFT)) / float(plot);
}

void PGraphView::Layout() {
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
    b->y = plotY + row * plotH / n;
    b->width = GetPlotWidth();
    b->height = plotH / n - BAND_GAP;
    b->ComputeRange();
    row++;
  }
}

void PGraphView::XAxisStep(float range, float* step, int* decimals) {
  static const struct {
    float above, step;
    int decimals;
  } kSteps[] = {{1000, 100, 3}, {500, 50, 0}, {100, 10, 0}, {50, 5, 0}, {10, 1, 0}};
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
