/*
 * Writes named float samples as lines of text, reads such text back into one value list per name,
 * and draws the lists as line strips. Record goes straight to the output file and leaves the lists
 * alone; GetValue, GetMin, GetMax and Paint see only what Load has stored. Load adds to the lists
 * already there, so a second call extends series of the same name.
 */
#include <tessel/qmultigraph.h>

#include <cstdlib>
#include <cstring>

#include <GL/gl.h>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qrect.h>

#include "qfilebytes.h"

namespace {

// Next blank-separated or double-quoted token of a text; false at the end.
bool NextToken(const char* text, size_t len, size_t& pos, char* tok, size_t tokSize) {
  while (pos < len && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n')) pos++;
  if (pos >= len) return false;
  size_t n = 0;
  if (text[pos] == '"') {
    pos++;
    while (pos < len && text[pos] != '"') {
      // A token too long for the buffer is cut to tokSize - 1 characters, but the rest is still
      // consumed so that the next token starts in the right place.
      if (n + 1 < tokSize) tok[n++] = text[pos];
      pos++;
    }
    if (pos < len) pos++;  // the closing quote
  } else {
    while (pos < len && text[pos] != ' ' && text[pos] != '\t' && text[pos] != '\r' && text[pos] != '\n') {
      if (n + 1 < tokSize) tok[n++] = text[pos];
      pos++;
    }
  }
  tok[n] = 0;
  return true;
}

}  // namespace

QMultiGraph::QMultiGraph(const char* fileName_, int flags) : out(nullptr), valueCount{}, seriesCount(0) {
  std::memset(values, 0, sizeof(values));
  fileName = fileName_ ? fileName_ : "";
  // Mode "w" empties an existing file at once, so a graph meant to Load its own file needs
  // NO_OUTPUT.
  if (!(flags & NO_OUTPUT) && fileName_) out = std::fopen(fileName_, "w");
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

bool QMultiGraph::Load(const char* path) {
  // The file asked for is the one read; without a path, the one this graph
  // was made with.
  const char* file = path ? path : fileName.cstr();
  uint8_t* data = nullptr;
  size_t bytes = 0;
  if (QLoadFileBytes(file, &data, &bytes) != QFILEBYTES_OK) {
    qwarn("QMultiGraph:Load(%s); file not found", file);
    return false;
  }
  const char* text = reinterpret_cast<const char*>(data);
  size_t pos = 0;
  char tokName[1024], tokValue[1024];
  while (NextToken(text, bytes, pos, tokName, sizeof(tokName))) {
    // A last name without a value is dropped without a report.
    if (!NextToken(text, bytes, pos, tokValue, sizeof(tokValue))) break;
    int i = 0;
    while (i < seriesCount && !(name[i] == tokName)) i++;
    if (i == seriesCount) {
      if (seriesCount >= MAX_SERIES) {
        qwarn("Variable count overflow for '%s'", tokName);
        // Both tokens of the pair are already consumed, so skipping it keeps names and values in
        // step.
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
    // Text that is not a number counts as 0.
    const float v = static_cast<float>(std::strtod(tokValue, nullptr));
    values[i][valueCount[i]++] = v;
    qdbg("value %s %f\n", tokName, v);
  }
  qfree(data);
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

float QMultiGraph::GetPlotY(int i, int j, int height) const {
  const float lo = GetMin(i);
  float range = GetMax(i) - lo;
  // A flat series would divide by zero; with a range of 1 its points land at 0.
  if (range < 0.0001f) range = 1;
  // For the values 2, 4, 6 and a height of 100, the 4 gives (4 - 2) * 100 / 4 = 50.
  return (GetValue(i, j) - lo) * height / range;
}

void QMultiGraph::Paint(const QRect& r) {
  glEnable(GL_LINE_SMOOTH);
  glLineWidth(1.5f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  for (int i = 0; i < seriesCount; i++) {
    const float lo = GetMin(i);
    float range = GetMax(i) - lo;
    if (range < 0.0001f) range = 1;
    if (i & 1)
      glColor3f(0.5f, 0.5f, 0.5f);
    else
      glColor3f(1.0f, 0.5f, 0.5f);
    glBegin(GL_LINE_STRIP);
    for (int j = 0; j < valueCount[i]; j++) {
      // Each series is stretched over the full height by its own minimum and maximum, so heights
      // can't be compared between series.
      const float y = GetPlotY(i, j, r.hgt);
      qdbg("j=%d, v=%f, y=%f, range=%f\n", j, values[i][j], y, range);
      glVertex2f(30.0f * j, y);
    }
    glEnd();
  }
}
