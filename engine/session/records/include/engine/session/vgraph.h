// VGraph: one on-screen value graph. It follows one engine value (a float
// or int32 variable, or a value read through a function from a car), keeps
// its last samples in a ring as wide as its box (at most MAX_SAMPLES) and
// paints them as a line strip over a translucent box with its name, unit,
// plotted range and the measured extremes.
//
// The engine manager owns four (VGraph::CreateManagerGraphs): the physics
// step samples the step graphs (flag STEP), the frame the others, and the
// scene paints all four in its 2-D overlay pass. The four share one box; the
// colour index (0..3) staggers their texts so that they do not overlap.
//
// A graph that reads a car forgets the car as soon as the car is no longer
// in the manager's scene: its samples stay, the source is detached.
//
// Threads: step graphs are sampled on the thread that steps the physics
// while the main thread paints them; a painted frame may mix two steps.
// Everything else on the main thread.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>

class VManager;
class VSceneCar;

class VGraph {
 public:
  // Ring capacity and the widest box (pixels).
  static constexpr int MAX_SAMPLES = 1000;
  static constexpr int MANAGER_GRAPHS = 4;
  // Flag bits.
  enum { STEP = 1, DELTA = 2 };
  // A value read from a car: the car and a code the reader knows.
  typedef float (*CarReader)(const VSceneCar* car, int code);

  VGraph(int colourIndex, int flags);

  void AddFloat(const float* source, const char* name, const char* unit, int factor = 1);
  void AddInt(const int32_t* source, const char* name, const char* unit, int factor = 1);
  // Follows the value `reader` gives for the car (and code) while the car
  // is in the manager's scene.
  void AddCar(CarReader reader, const VSceneCar* car, int code, const char* name, const char* unit,
              int factor = 1);
  void SetRange(float min_, float max_) {
    rangeMin = min_;
    rangeMax = max_;
  }
  // Width and height in virtual-screen units; the width is bounded to
  // 1..MAX_SAMPLES pixels. A new width starts the ring again.
  void SetSize(float width_, float height_);
  void SetPosition(int x_, int y_) {
    x = x_;
    y = y_;
  }
  // No samples, write position 0.
  void Clear();
  // Detaches every source and forgets the samples (the write position
  // stays).
  void Remove();
  // Takes one sample from the source; returns the number of valid samples.
  int Sample();
  // Records a value as a sample.
  void AddValue(float value);

  bool IsDelta() const { return (flags & DELTA) != 0; }
  bool IsStep() const { return (flags & STEP) != 0; }
  void SetFlags(int f) { flags = f; }
  int GetFlags() const { return flags; }
  bool HasSource() const { return floatSource || intSource || reader; }
  // Free: neither a source nor samples.
  bool IsFree() const { return !HasSource() && count == 0; }
  int GetCount() const { return count; }
  int GetWritePosition() const { return writePos; }
  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  int GetX() const { return x; }
  int GetY() const { return y; }
  float GetMin() const { return rangeMin; }
  float GetMax() const { return rangeMax; }
  int GetFactor() const { return factor; }
  int GetColourIndex() const { return colourIndex; }
  const qstring& GetName() const { return name; }
  const qstring& GetUnit() const { return unit; }
  const VSceneCar* GetCar() const { return car; }
  // Sample i in time order (0 the oldest shown).
  float GetSample(int i) const;

  // The line as painted: n points (x pixels from the left, y pixels from the
  // bottom of a window `windowHeight` high), oldest first; the extremes of
  // the samples shown. Returns n.
  struct Point {
    float x, y;
  };
  int Plot(int windowHeight, Point* out, float* lowest, float* highest) const;
  // The texts as painted (y-up window pixels; right-aligned texts give
  // their right edge in x).
  struct Texts {
    qstring name, maxText, minText, rangeText;
    float nameRight, maxX, topY, minX, bottomY, rangeRight;
  };
  void Layout(int windowHeight, float lowest, float highest, Texts* out) const;
  // Paints the graph (nothing while it is free). Needs the window's GL
  // context current and a 2-D projection of pixels.
  void Paint();

  // Colour of an index (red, green, blue).
  static void Colour(int index, uint8_t rgb[3]);

  // --- The engine manager's four graphs --------------------------------
  // Fills the manager's four graph slots (colour index i, flags 1).
  static void CreateManagerGraphs(VManager* manager);
  // Graph i of the manager, or null.
  static VGraph* GetManagerGraph(int i);
  // Goes through the four in order, stopping at the first free one, and
  // samples those whose STEP bit equals `step`.
  static void SampleManagerGraphs(bool step);
  // Paints the four in order.
  static void PaintManagerGraphs();
  // Graph 0 when it is free, else graph 1 (null without a manager).
  static VGraph* PickManagerGraph();

 private:
  float ReadSource() const;

  int flags;
  const float* floatSource = nullptr;
  const int32_t* intSource = nullptr;
  CarReader reader = nullptr;
  const VSceneCar* car = nullptr;
  int code = 0;
  qstring name, unit;
  int factor = 1;
  float samples[MAX_SAMPLES] = {};
  int writePos = 0, count = 0;
  float rangeMin = -100, rangeMax = 100;
  int x = 10, y = 20, width = MAX_SAMPLES, height = 100;
  int colourIndex;
};
