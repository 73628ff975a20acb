// PGraphView: the run analysis's graph: chosen signal types as curves in up
// to 10 horizontal bands over a common x range (time, s), with a cursor, a
// selection, zooming and panning, drawn on the toolkit's canvas in window
// pixels. Main thread.
#pragma once

#include <memory>

class PGraphBand;
class PSignal;
class QCanvas;
struct PGraphEntry;
class PLapList;
class PRunList;

class PGraphView {
 public:
  static constexpr int MAX_BAND = 10;
  static constexpr int MARGIN_LEFT = 100, MARGIN_RIGHT = 50, MARGIN_TOP = 20, MARGIN_BOTTOM = 20;
  static constexpr int BAND_GAP = 12;
  enum Flags { LAYOUT = 1 };

  // runs and laps are the analyser's (not owned; either may be none).
  PGraphView(PRunList* runs_, PLapList* laps_);
  ~PGraphView();
  PGraphView(const PGraphView&) = delete;
  PGraphView& operator=(const PGraphView&) = delete;

  void SetRect(int x_, int y_, int width_, int height_);
  void SetLapsView(bool on) { lapsView = on; }
  bool IsLapsView() const { return lapsView; }
  PGraphEntry* AddSignalType(int type);
  PGraphBand* FindBandWithType(int type);
  // Removes the type from the band showing it; a band left empty is deleted
  // and the bands behind it move up a slot. False when no band shows it.
  bool RemoveSignalType(int type);
  // Deletes the band and moves the bands behind it up a slot; false for a
  // band not in the view.
  bool RemoveBand(PGraphBand* band);
  // The range a graph of the type shows: the first run's signal of the type
  // (its samples' range, or the type's default range without samples), else
  // the type's default range.
  void GetRange(int type, float* min, float* max) const;
  int GetBandCount() const;
  PGraphBand* GetBand(int slot) const { return slot >= 0 && slot < MAX_BAND ? bands[slot].get() : nullptr; }
  // The first run's first signal, or none (no run, or a run without signals).
  PSignal* GetFirstSignal() const;
  PRunList* GetRuns() const { return runs; }

  void SetXRange(float a, float b);
  float GetXMin() const { return xMin; }
  float GetXMax() const { return xMax; }
  // The laps view: 0 to the longest checked lap; otherwise the first run's
  // first signal's span (kEmptySpan from its start while it holds no data,
  // as a live run before its first datagrams). False, with the current
  // range, when there is no such signal.
  static constexpr float kEmptySpan = 10.0f;
  bool GetDataRange(float* from, float* to) const;
  void ZoomIn();
  void ZoomOut();
  void ZoomAll();
  void ZoomToSelection();
  void ZoomToLap(int lap);
  void Pan(float steps);

  float cursor = 0, selectionEnd = 0;  // x values

  // Pixels from the view's left edge for x value x (-1 for an empty range),
  // and back (-1 right of the plot or for an empty range).
  float XToPixel(float x) const;
  float PixelToX(float pixel) const;
  int GetPlotWidth() const { return width - MARGIN_LEFT - MARGIN_RIGHT; }
  // Recomputes the band rows and ranges when marked.
  void Layout();
  int flags = 0;

  // Draws the view with the canvas's font (window pixels). blinkMs: the
  // analyser's blink timer; the cursor shows while it is below 511 modulo
  // 1024.
  void Draw(QCanvas* cv, int blinkMs);
  // "time (s)", "distance (m)" or "<?xtype?>"; the view is sampled by time.
  static const char* GetXTypeName(int xType);
  int GetXType() const { return xType; }
  // The colour of a curve: by signal type in the run view, by the curve's
  // index among the checked laps (blue, red, green) in the laps view.
  static void CurveColor(int type, bool laps, int index, int* r, int* g, int* b);

  // Label steps of the axes for a range width (x) or y range.
  static void XAxisStep(float range, float* step, int* decimals);
  static void YAxisStep(float range, float* step, int* decimals);

  int x = 0, y = 0, width = 0, height = 0;  // pixels, window frame

 private:
  void KeepInside(float a, float b);
  void DrawBand(QCanvas* cv, PGraphBand* band, int fontHeight);
  void DrawCurve(QCanvas* cv, PGraphBand* band, PGraphEntry* e, const PSignal* s, float offset, int index,
                 int fontHeight);
  void DrawYLabels(QCanvas* cv, PGraphBand* band, int fontHeight);
  void DrawXLabels(QCanvas* cv);
  void DrawCursor(QCanvas* cv, int blinkMs);

  PRunList* runs;
  PLapList* laps;
  bool lapsView = false;
  int xType = 0;
  float xMin = 0, xMax = 60;  // s
  std::unique_ptr<PGraphBand> bands[MAX_BAND];
};
