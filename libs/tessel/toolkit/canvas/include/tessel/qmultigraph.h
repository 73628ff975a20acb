// QMultiGraph: records up to 20 named value series into a text file (one
// "name value" pair per line), reads such a file back and plots the series
// as OpenGL line strips.
#pragma once

#include <cstdint>
#include <cstdio>

#include <tessel/qstring.h>

struct QRect;

class QMultiGraph {
 public:
  static constexpr int MAX_SERIES = 20;
  static constexpr int MAX_VALUES = 1000;
  // Flag bit: do not create the output file.
  static constexpr int NO_OUTPUT = 1;

  QMultiGraph(const char* fileName, int flags = 0);
  ~QMultiGraph();
  QMultiGraph(const QMultiGraph&) = delete;
  QMultiGraph& operator=(const QMultiGraph&) = delete;

  // Writes "name value" to the output file when it is open.
  void Record(const char* name, float value);
  // Reads a graph file: 'path', or the construction file name when null.
  bool Load(const char* path = nullptr);

  int GetSeriesCount() const { return seriesCount; }
  const char* GetSeriesName(int i) const;
  int GetValueCount(int i) const { return i >= 0 && i < MAX_SERIES ? valueCount[i] : 0; }
  float GetValue(int i, int j) const;
  // 99999 and -99999 for an empty series.
  float GetMin(int i) const;
  float GetMax(int i) const;
  // The plotted y of value j of series i in a rectangle of the given height:
  // (value - min) x height / range, range = max - min (1 when below 0.0001).
  float GetPlotY(int i, int j, int height) const;
  // The series' plotting range (as above) and its minimum in *lo.
  float GetRange(int i, float* lo) const;

  // Plots every series into the rectangle with the current OpenGL context.
  void Paint(const QRect& r);

 private:
  FILE* out;
  qstring fileName;
  float values[MAX_SERIES][MAX_VALUES];
  int32_t valueCount[MAX_SERIES];
  qstring name[MAX_SERIES];
  int32_t seriesCount;
};
