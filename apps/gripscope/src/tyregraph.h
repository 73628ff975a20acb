// TyreGraph: one of the viewer's three curves of the selected wheel's tyre,
// drawn into the shared graph area of the shell window.
//
//   kind 0  Fx / Fz against slip ratio        (black)
//   kind 1  Fy / Fz against slip angle (deg)  (red)
//   kind 2  Mz (N*m) against slip angle (deg) (green)
//
// The graph owns one tyre model per wheel (0 FL, 1 FR, 2 RL, 3 RR), loaded
// from a car's car.ini. Every frame it samples the selected tyre at 290
// points over its horizontal range and draws the samples as a line strip
// in a 580 x 380 pixel box centred in the graph area, whatever the area's
// size. The focused graph also lists the tyre's coefficients and is drawn
// again with shadow curves (by the program).
//
// Sampling changes the tyre's slip (the other inputs are the program's);
// the next sampling starts from scratch.
//
// Main thread only (painting needs the shell's GL context).
#pragma once

#include <tessel/qcolor.h>
#include <tessel/qrect.h>

class VTireModel;
struct Coefficient;

class TyreGraph {
 public:
  enum Kind { KIND_FX = 0, KIND_FY = 1, KIND_MZ = 2 };
  enum Flags { FLAG_FADED = 2, FLAG_FOCUSED = 4 };
  static constexpr int WHEELS = 4;
  static constexpr int WIDTH = 580, HEIGHT = 380;
  static constexpr int SAMPLES = 290;
  static constexpr int MAX_SAMPLES = 1000;

  // Ranges and colour by kind; four default tyres with camber 0, slips 0
  // and load 1 kN; wheel 0 selected.
  explicit TyreGraph(int kind);
  ~TyreGraph();
  TyreGraph(const TyreGraph&) = delete;
  TyreGraph& operator=(const TyreGraph&) = delete;

  // Loads the four tyres from "data/cars/<car>/car.ini" (the installation
  // folder named by VORTA when the working folder has no such car), the
  // subtrees "wheel0.pacejka" .. "wheel3.pacejka". A car that cannot be
  // found gives every tyre the model's defaults. The tyres' inputs (load,
  // camber, slips) are kept.
  void LoadCar(const char* carName);
  // Takes the coefficients of the other graph's four tyres (what LoadCar of
  // the same car would give, without reading and checking the files again);
  // the inputs are kept.
  void CopyTyres(const TyreGraph& from);

  void SelectWheel(int index);
  int GetWheel() const { return wheel; }
  VTireModel* GetTyre() const { return tyre; }
  VTireModel* GetTyre(int wheelIndex) const;

  // Fills the samples and the peak from the selected tyre.
  void Sample();
  // The shared grid under the curves (sizes of this graph).
  void PaintGrid();
  // The curve and its texts; the peak text only when shadow is false.
  void Paint(bool shadow);

  int GetKind() const { return kind; }
  void SetXRange(float min, float max) {
    xMin = min;
    xMax = max;
  }
  float GetXMin() const { return xMin; }
  float GetXMax() const { return xMax; }
  float GetYMin() const { return yMin; }
  float GetYMax() const { return yMax; }
  float GetYScale() const { return yScale; }
  int GetSampleCount() const { return sampleCount; }
  float GetSample(int i) const { return i >= 0 && i < sampleCount ? samples[i] : 0.0f; }
  float GetPeakX() const { return peakX; }
  float GetPeakValue() const { return peakValue; }
  const QColor& GetColor() const { return color; }
  void SetAlpha(float a) { alpha = a; }
  float GetAlpha() const { return alpha; }
  int GetFlags() const { return flags; }
  void SetFlags(int f) { flags |= f; }
  void ClearFlags(int f) { flags &= ~f; }

  // Where the graph is drawn: the program's graph area (shell canvas
  // coordinates, y downward).
  void SetArea(const QRect& r) { area = r; }
  const QRect& GetArea() const { return area; }
  // The coefficient whose name, description and unit the focused graph
  // shows (a table entry that outlives the graph); null shows none.
  void SetCoefficient(const Coefficient* c) { coefficient = c; }

  // Texts of the graph (Windows-1252: the µ is the byte 0xB5).
  const char* GetTitle() const;
  const char* GetXUnit() const;
  const char* GetYUnit() const;

 private:
  void PaintCoefficientList();

  int kind;
  float xMin, xMax;
  float yMin, yMax;
  int width, height;
  int sampleCount;
  float yScale;  // pixels per unit of the curve
  float samples[MAX_SAMPLES];
  QColor color;
  float alpha;
  float peakX, peakValue;
  int flags;
  VTireModel* tyres[WHEELS];
  int wheel;
  VTireModel* tyre;
  QRect area;
  const Coefficient* coefficient;
};
