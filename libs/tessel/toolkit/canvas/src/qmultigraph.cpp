/*
 * Writes named float samples to a text file and, separately, loads such a file into per-series
 * arrays that can be queried or drawn as line strips. Record goes straight to the file and leaves
 * the arrays alone, so the getters and Paint see only what Load has read. GetRange supplies the
 * vertical scale, which puts a series' minimum at 0 and its maximum at full height.
 */
#include <tessel/qmultigraph.h>

#include <cstdlib>
#include <cstring>

#include <GL/gl.h>

#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qrect.h>

// Mode "w" empties an existing file, so a graph built to read one back needs NO_OUTPUT; the name
// is still kept as Load's default path.
QMultiGraph::QMultiGraph(const char* fileName_, int flags) : out(nullptr), valueCount{}, seriesCount(0) {
  std::memset(values, 0, sizeof(values));
  fileName = fileName_ ? fileName_ : "";
  if (!(flags & NO_OUTPUT) && fileName_) {
    out = std::fopen(fileName_, "w");
    // Record would drop every value without a word.
    if (!out) qwarn("QMultiGraph: can't create '%s'; values are not recorded", fileName_);
  }
}

QMultiGraph::~QMultiGraph() {
  if (out) std::fclose(out);
}

void QMultiGraph::Record(const char* n, float value) {
  if (!out || !n) return;
  std::fprintf(out, "%s %f\n", n, value);
}

const char* QMultiGraph::GetSeriesName(int i) const {
  return i >= 0 && i < MAX_SERIES ? name[i].cstr() : "";
}

float QMultiGraph::GetValue(int i, int j) const {
  if (i < 0 || i >= MAX_SERIES || j < 0 || j >= valueCount[i]) return 0;
  return values[i][j];
}

// Adds to what is already held: a second Load appends to series of the same name.
bool QMultiGraph::Load(const char* path) {
  // The file asked for is the one read; without a path, the one this graph
  // was made with.
  const char* file = path ? path : fileName.cstr();
  QFile f(file, QFile::READ);
  if (!f.IsOpen()) {
    qwarn("QMultiGraph:Load(%s); file not found", file);
    return false;
  }
  // Pairs of tokens: a series name, then its value as C floating-point text.
  char tokName[1024], tokValue[1024];
  for (;;) {
    if (f.GetString(tokName, sizeof(tokName)) == 0 && f.IsEOF()) break;
    if (f.GetString(tokValue, sizeof(tokValue)) == 0 && f.IsEOF()) break;
    int i = 0;
    while (i < seriesCount && !(name[i] == tokName)) i++;
    if (i == seriesCount) {
      if (seriesCount >= MAX_SERIES) {
        qwarn("Variable count overflow for '%s'", tokName);
        // Both tokens of the pair are already consumed, so skipping here keeps the next read
        // aligned on a name.
        continue;
      }
      name[i] = tokName;
      valueCount[i] = 0;
      seriesCount++;
    }
    if (valueCount[i] >= MAX_VALUES) {
      qwarn("Value overflow for '%s'", tokName);
      continue;
    }
    const float v = static_cast<float>(std::strtod(tokValue, nullptr));
    values[i][valueCount[i]++] = v;
    qdbg("value %s %f\n", tokName, v);
  }
  return true;
}

float QMultiGraph::GetMin(int i) const {
  float m = 99999;
  if (i < 0 || i >= MAX_SERIES) return m;
  for (int j = 0; j < valueCount[i]; j++)
    if (values[i][j] < m) m = values[i][j];
  return m;
}

float QMultiGraph::GetMax(int i) const {
  float m = -99999;
  if (i < 0 || i >= MAX_SERIES) return m;
  for (int j = 0; j < valueCount[i]; j++)
    if (values[i][j] > m) m = values[i][j];
  return m;
}

// A flat series would give a zero divisor, and an empty one gives -99999 - 99999 = -199998; both
// are below 0.0001 and yield 1 instead.
float QMultiGraph::GetRange(int i, float* lo) const {
  *lo = GetMin(i);
  const float range = GetMax(i) - *lo;
  return range < 0.0001f ? 1.0f : range;
}

// With values 2, 4 and 6 and a height of 100, lo is 2 and range 4, so the 4 lands at (4 - 2) * 100
// / 4 = 50.
float QMultiGraph::GetPlotY(int i, int j, int height) const {
  float lo;
  const float range = GetRange(i, &lo);
  return (GetValue(i, j) - lo) * height / range;
}

void QMultiGraph::Paint(const QRect& r) {
  glEnable(GL_LINE_SMOOTH);
  glLineWidth(1.5f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  for (int i = 0; i < seriesCount; i++) {
    // The range once per series: a full series is 1000 points.
    float lo;
    const float range = GetRange(i, &lo);
    if (i & 1)
      glColor3f(0.5f, 0.5f, 0.5f);
    else
      glColor3f(1.0f, 0.5f, 0.5f);
    glBegin(GL_LINE_STRIP);
    for (int j = 0; j < valueCount[i]; j++) {
      const float y = (values[i][j] - lo) * r.hgt / range;
      qdbg("j=%d, v=%f, y=%f, range=%f\n", j, values[i][j], y, range);
      glVertex2f(30.0f * j, y);
    }
    glEnd();
  }
}
