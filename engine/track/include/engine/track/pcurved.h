// PCurved: a curve editor painted over the 3-D view. It draws the current
// curve over a 24-hour grid in a panel and lets the user drag, add and
// delete points with the mouse, step through its curves, zoom the value
// axis, reload a curve from its file and save one or all of them. The
// curves stay their owner's (the time of day's); the editor only points at
// them. Main thread only.
//
// Mouse and keys (HandleEvent; true for handled mouse events, Space, Ctrl+L
// and the saves):
//   motion          highlight the point nearer than 10 px / move the dragged
//                   point's y (clamped to the curve's range); outside the
//                   graph the dragged point hides and its release deletes it
//   press           drag the highlighted point, or add one (type 1) where
//                   the press is inside the graph and drag it
//   Space           opaque / see-through panel
//   Left, Right     previous / next curve
//   Z               zoom 1, 5, 10, 100, 1000, 1
//   Ctrl+L          reload the current curve from its file
//   Ctrl+S          save the current curve; Ctrl+Shift+S: all of them
#pragma once

#include <tessel/qstring.h>

#include <functional>

class QCanvas;
class QComm;
class QCurve;
struct QEvent;

class PCurved {
 public:
  enum Flags {
    OPAQUE = 4,   // the panel is filled
    CHANGED = 8,  // a curve changed since the last apply
  };
  static constexpr int MAX_CURVES = 100;
  // A point is under the mouse nearer than this (pixels).
  static constexpr int HOVER_DISTANCE = 10;

  // The graph 40 pixels inside the application window (800x600 without one).
  PCurved();
  // The graph 40 pixels inside a window of that size.
  PCurved(int windowWidth, int windowHeight);
  ~PCurved();
  PCurved(const PCurved&) = delete;
  PCurved& operator=(const PCurved&) = delete;

  // Into the first free slot; false (and a warning) when all are used.
  bool AddGhostCurve(QCurve* curve);
  void SelectCurve(QCurve* curve);
  int FindCurve(QCurve* curve) const;

  // On the application window's canvas (or the one given), in 2-D.
  void Paint();
  void Paint(QCanvas* cv);
  bool HandleEvent(QEvent* event);

  // Conversions between the current curve's coordinates and the window
  // (the graph's rectangle, the zoomed value axis). Without a curve the
  // identity.
  void CurveToScreen(float x, float y, float* sx, float* sy) const;
  void ScreenToCurve(float sx, float sy, float* x, float* y) const;
  // Whether a window point lies inside the graph.
  bool IsInside(float sx, float sy) const;
  // The top of the value axis: ymin plus the curve's value span over the zoom.
  float GetZoomedYMax() const;

  // Where the curve's messages go (not owned; null: nowhere).
  void SetOutput(QComm* out) { output = out; }
  // The file a curve is saved into; unset (or an empty answer): the file
  // it was read from.
  void SetSavePath(std::function<qstring(const QCurve*)> f) { savePath = std::move(f); }
  // Saves one curve into the "curve" node of its file, keeping the file's
  // other keys. False (reported on the output) when the file could not be
  // written.
  bool SaveCurve(QCurve* curve);
  // Reads the current curve again from its file.
  bool ReloadCurve();

  QCurve* GetCurrent() const { return current; }
  int GetCurrentIndex() const { return currentIndex; }
  int GetCurveCount() const { return curveCount; }
  QCurve* GetCurve(int slot) const { return slot >= 0 && slot < MAX_CURVES ? curves[slot] : nullptr; }

  int flags = OPAQUE;
  int left = 40, top = 40;
  int width = 0, height = 0;
  int highlighted = -1;
  int dragged = -1;
  bool draggedOutside = false;
  float currentHour = 0;
  float zoom = 1;

 private:
  void Print(const char* fmt, ...);
  bool HandleKey(int key);

  QCurve* current = nullptr;
  QCurve* curves[MAX_CURVES] = {};
  int curveCount = 0;
  int currentIndex = -1;
  QComm* output = nullptr;
  std::function<qstring(const QCurve*)> savePath;
};
