// PGraphBand: one horizontal band of the graph view, showing up to 3 signal
// types over the view's time range. Main thread.
#pragma once

#include <dynel/pgraphentry.h>

class PGraphView;

class PGraphBand {
 public:
  static constexpr int MAX_ENTRY = 3;

  explicit PGraphBand(PGraphView* view_) : view(view_) {}

  PGraphEntry* AddSignalType(int type);
  PGraphEntry* FindSignalType(int type);
  // Empties the first slot showing the type and moves the later ones up;
  // false when no slot shows it.
  bool RemoveSignalType(int type);
  int GetEntryCount() const { return count; }
  PGraphEntry* GetEntry(int i) { return i >= 0 && i < count ? &entries[i] : nullptr; }
  PGraphView* GetView() const { return view; }
  // The y range from the entries' signals in the first run; symmetric about
  // 0 when it reaches below 0 (then a zero line is drawn).
  void ComputeRange();
  bool IsSymmetric() const { return symmetric; }
  float GetMin() const { return min; }
  float GetMax() const { return max; }
  // Height above the band's bottom (pixels) of value v, clipped to the band.
  float ValueToHeight(float v) const;

  int x = 0, y = 0, width = 0, height = 0;  // pixels, window frame

 private:
  PGraphView* view;
  PGraphEntry entries[MAX_ENTRY];
  int count = 0;
  float min = 0, max = 99, scale = 1;
  bool symmetric = false;
};
