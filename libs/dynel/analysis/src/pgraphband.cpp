/*
 * Groups the signal types that share one band of the graph and gives them a common value range.
 * Entries fill the array from the front, and count marks how many are in use. ComputeRange reads
 * the first run's signals through the view and needs the band's height to be set before it, since
 * the scale is pixels per unit; ValueToHeight then relies on the min and scale it left.
 */
#include <dynel/pgraphband.h>
#include <dynel/pgraphview.h>
#include <dynel/prun.h>
#include <dynel/prunlist.h>
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <tessel/qdebug.h>

PGraphEntry* PGraphBand::AddSignalType(int type) {
  if (count >= MAX_ENTRY) {
    qwarn("PGraphBand:AddSignalType() out of signaltypes for this band");
    return nullptr;
  }
  PGraphEntry& e = entries[count];
  e = PGraphEntry();
  e.type = type;
  e.band = this;
  count++;
  return &e;
}

PGraphEntry* PGraphBand::FindSignalType(int type) {
  for (int i = 0; i < count; i++)
    if (entries[i].type == type) return &entries[i];
  return nullptr;
}

bool PGraphBand::RemoveSignalType(int type) {
  for (int i = 0; i < count; i++) {
    if (entries[i].type != type) continue;
    // Closing the gap keeps the order of the other entries, but a pointer taken earlier to a later
    // entry now sees that entry's successor.
    for (int j = i; j + 1 < count; j++) entries[j] = entries[j + 1];
    entries[--count] = PGraphEntry();
    return true;
  }
  return false;
}

// Without a run or a signal of the entry's type the entry gives no range; a
// band with none keeps 0 to 99. Ranges that are not finite are ignored.
void PGraphBand::ComputeRange() {
  bool any = false;
  float lo = 0, hi = 99;
  PRunList* runs = view ? view->GetRuns() : nullptr;
  PRun* first = runs ? runs->GetRun(0) : nullptr;
  for (int i = 0; first && i < count; i++) {
    const PSignal* s = first->GetSignals()->FindSignal(entries[i].type);
    if (!s) continue;
    float a, b;
    s->GetMinMax(&a, &b);
    if (!(a <= b)) continue;
    lo = any && lo < a ? lo : a;
    hi = any && hi > b ? hi : b;
    any = true;
  }
  symmetric = lo < 0;
  if (symmetric) {
    // The larger side is mirrored: -2 to 5 becomes -5 to 5, so zero lies at mid-height.
    const float m = -lo > hi ? -lo : hi;
    lo = -m;
    hi = m;
  }
  if (hi - lo < 0.001f) hi = lo + 0.001f;
  min = lo;
  max = hi;
  scale = float(height) / (max - min);
  for (int i = 0; i < count; i++) {
    entries[i].min = min;
    entries[i].max = max;
    entries[i].scale = scale;
    entries[i].x = x;
    entries[i].y = y;
    entries[i].width = width;
    entries[i].height = height;
  }
}

float PGraphBand::ValueToHeight(float v) const {
  const float h = (v - min) * scale;
  // The negated test also turns a NaN into 0.
  if (!(h >= 0)) return 0;
  return h > float(height) ? float(height) : h;
}
