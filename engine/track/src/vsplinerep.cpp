/*
 * Holds a road as a row of lines, each with a left and a right edge point, and derives from them a
 * triangle mesh, edge splines keyed by distance, and the distance and length of each line. The
 * lines are the source and the rest is rebuilt by BuildAll, which loading, rotating and smoothing
 * call at their end. AddLine and RemoveLastLine don't, so after them the caller must rebuild
 * before asking for lengths or positions. IsPointToPoint decides whether the road is open or
 * closes back to its first line.
 */
#include <engine/track/vsplinerep.h>

#include <dynel/pfiltermovingaverage.h>
#include <marl/dgl.h>
#include <marl/dnonuniformhermitespline.h>
#include <tessel/qcolor.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qrect.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// A file asking for more lines than this is damaged: at 5 m a line it would
// be a road of 500 km.
constexpr int kMaxLines = 100000;

float Dist(const float* a, const float* b) {
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool Same(const float* a, const float* b) {
  // Exact comparison: points that differ by the smallest amount count as different.
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

void Copy3(float* dst, const float* src) {
  std::memcpy(dst, src, 3 * sizeof(float));
}

}  // namespace

VSplineRep::VSplineRep()
    : flags(0),
      lines(nullptr),
      lineCount(0),
      lineCapacity(0),
      triangles(nullptr),
      triangleCount(0),
      triangleCapacity(0),
      edges{},
      paintStart(0),
      paintEnd(0) {}

VSplineRep::~VSplineRep() {
  delete[] lines;
  delete[] triangles;
  FreeEdges();
}

void VSplineRep::FreeEdges() {
  for (auto*& e : edges) {
    // The slots are cleared after the delete, so Rebuild and the destructor can both call this;
    // deleting a null slot does nothing.
    delete e;
    e = nullptr;
  }
}

bool VSplineRep::Reserve(int n) {
  // Makes room for n lines and two triangles for each, keeping what fits. If the line array fails,
  // the old lines are freed and the spline is empty. If only the triangles fail, the lines are
  // still moved over, but the result is false and the mesh is gone.
  if (n <= 0) return true;
  VSplineLine* oldLines = lines;
  int oldCount = lineCount;
  VSplineTriangle* oldTris = triangles;
  int oldTriCount = triangleCount;

  lineCapacity = n;
  lines = new (std::nothrow) VSplineLine[n];
  lineCount = 0;
  if (!lines) {
    qerr("VSplineRep:Reserve() out of memory (line)");
    lineCapacity = 0;
    delete[] oldLines;
    return false;
  }
  triangleCapacity = 2 * n;
  triangles = new (std::nothrow) VSplineTriangle[2 * static_cast<size_t>(n)];
  triangleCount = 0;
  if (!triangles) {
    qerr("VSplineRep:Reserve() out of memory (tri)");
    triangleCapacity = 0;
    delete[] oldTris;
    oldTris = nullptr;
  }
  if (oldLines) {
    int keep = oldCount;
    if (n < oldCount) {
      qwarn("VSplineRep:Reserve(); shrinking line array, quite unusual");
      keep = n;
    }
    // A byte copy is right only as long as the line type stays plain data with no owned pointers;
    // the same goes for triangles.
    std::memcpy(lines, oldLines, static_cast<size_t>(keep) * sizeof(VSplineLine));
    lineCount = keep;
    delete[] oldLines;
  }
  if (!triangles) return false;
  if (oldTris) {
    int keep = oldTriCount;
    if (2 * n < oldTriCount) {
      qwarn("VSplineRep:Reserve(); shrinking tri array, quite unusual");
      keep = 2 * n;
    }
    std::memcpy(triangles, oldTris, static_cast<size_t>(keep) * sizeof(VSplineTriangle));
    triangleCount = keep;
    delete[] oldTris;
  }
  return true;
}

void VSplineRep::AddLine(const VSplineLine& line) {
  // Room grows by 50 lines at a time. If that fails, the new line is dropped.
  if (lineCount >= lineCapacity && !Reserve(lineCount + 50)) return;
  lines[lineCount++] = line;
}

void VSplineRep::RemoveLastLine() {
  if (lineCount > 0) lineCount--;
}

void VSplineRep::BuildTriangles() {
  triangleCount = 0;
  if (!triangles) return;
  // Joins neighbouring lines only, so 10 lines give 18 triangles, and one line or none gives no
  // mesh. The stretch from the last line back to the first is left out, on closed roads as well.
  for (int i = 0; i + 1 < lineCount && triangleCount + 2 <= triangleCapacity; i++) {
    const VSplineLine& l = lines[i];
    const VSplineLine& n = lines[i + 1];
    VSplineTriangle& a = triangles[triangleCount++];
    Copy3(a.v[0], l.left);
    Copy3(a.v[1], l.right);
    Copy3(a.v[2], n.left);
    VSplineTriangle& b = triangles[triangleCount++];
    // The second triangle starts at the opposite corner, which gives it the same winding as the
    // first, so both face the same way.
    Copy3(b.v[0], n.right);
    Copy3(b.v[1], n.left);
    Copy3(b.v[2], l.right);
  }
}

void VSplineRep::Rebuild() {
  // Pointers to the old splines are invalid after this.
  FreeEdges();
  for (auto*& e : edges) {
    e = new DNonUniformHermiteSpline();
    if (IsPointToPoint())
      e->flags &= ~DNonUniformHermiteSpline::FLAG_CLOSED;
    else
      e->flags |= DNonUniformHermiteSpline::FLAG_CLOSED;
  }
  float running = 0;
  for (int i = 0; i < lineCount; i++) {
    VSplineLine& l = lines[i];
    for (int c = 0; c < 3; c++) {
      // Each coordinate of each edge has its own spline, keyed by the distance at which the line
      // starts, so the first point is at 0.
      edges[LEFT_X + c]->AddPoint(running, l.left[c]);
      edges[RIGHT_X + c]->AddPoint(running, l.right[c]);
    }
    const VSplineLine& n = lines[(i + 1) % lineCount];
    float length = (Dist(n.left, l.left) + Dist(n.right, l.right)) * 0.5f;
    // An open road has no segment from its last line back to the first.
    if (IsPointToPoint() && i == lineCount - 1) length = 0;
    l.distance = running;
    l.length = length;
    running += length;
  }
}

void VSplineRep::BuildAll() {
  BuildTriangles();
  Rebuild();
}

void VSplineRep::Load(QInfo& info) {
  int count = info.GetInt("lines.count", 0);
  if (count < 0) count = 0;
  if (count > kMaxLines) {
    qwarn("VSplineRep:Load(); %d lines is more than %d; reading the first %d", count, kMaxLines, kMaxLines);
    count = kMaxLines;
  }
  // Emptied before Reserve, so that no old lines are copied into the new array.
  lineCount = 0;
  if (count > lineCapacity && !Reserve(count)) {
    // Without storage the spline stays empty.
    lineCount = 0;
    BuildAll();
    return;
  }
  if (info.GetBool("lines.use_mesh_hits", false)) flags |= USE_MESH_HITS;

  char key[64];
  int rec = 0;
  for (int k = 0; k < count; k++) {
    VSplineLine& l = lines[rec];
    // The slot may hold values from an earlier load or from a skipped line.
    l = VSplineLine();
    float zero[3] = {0, 0, 0};
    std::snprintf(key, sizeof(key), "line%d.cp%d", k, 0);
    info.GetFloats(key, 3, l.left, zero);
    if (rec > 0 && Same(l.left, lines[rec - 1].left)) {
      qwarn("VSplineRep: degenerate spline detected at line %d; skipped", k);
      continue;
    }
    std::snprintf(key, sizeof(key), "line%d.cp%d", k, 1);
    info.GetFloats(key, 3, l.right, zero);
    if (rec > 0 && Same(l.right, lines[rec - 1].right)) {
      qwarn("VSplineRep: degenerate spline detected at line %d; skipped", k);
      continue;
    }
    std::snprintf(key, sizeof(key), "line%d.long_grip", k);
    l.longGrip = info.GetFloat(key, 1.0f);
    std::snprintf(key, sizeof(key), "line%d.elevation", k);
    l.elevation = info.GetFloat(key, 0.0f);
    std::snprintf(key, sizeof(key), "line%d.flags", k);
    l.flags = info.GetInt(key, 0);
    rec++;
  }
  lineCount = rec;
  // The drawn range starts at a line the spline kept and ends at most once
  // round the track after it (a range that wraps may also end below its
  // start); it is read against the lines kept, not the count the file gives,
  // as repeated lines are left out.
  paintStart = info.GetIntInRange("lines.paint_start", 0, lineCount, 0);
  // With 100 lines, a start of 90 and an end of 10 turn into the range 90 to 110.
  paintEnd = info.GetIntInRange("lines.paint_end", 0, 2 * lineCount, lineCount);
  // The paint range wraps past the last line when it ends before it starts.
  if (paintEnd < paintStart) paintEnd += lineCount;
  BuildAll();
}

void VSplineRep::Save(QInfo& info) const {
  // Lines are numbered by their place in memory, so lines skipped at load leave no gaps. Higher
  // keys already in the tree are not deleted, but a load stops at this count.
  info.SetInt("lines.count", lineCount);
  info.SetInt("lines.paint_start", paintStart);
  // Written so that a load gives the same range back: a range that wraps
  // past the last line is stored with its end below its start.
  int end = paintEnd;
  // With 100 lines and a start of 90, an end of 110 is stored as 10. An end of 195 stays as it is,
  // because 95 is not below the start and would be read back as 90 to 95.
  if (end > lineCount && end - lineCount < paintStart) end -= lineCount;
  info.SetInt("lines.paint_end", end);
  char key[64], value[128];
  for (int i = 0; i < lineCount; i++) {
    const VSplineLine& l = lines[i];
    for (int side = 0; side < 2; side++) {
      const float* p = side == 0 ? l.left : l.right;
      std::snprintf(key, sizeof(key), "line%d.cp%d", i, side);
      std::snprintf(value, sizeof(value), "%f %f %f", p[0], p[1], p[2]);
      info.SetString(key, value);
    }
    std::snprintf(key, sizeof(key), "line%d.long_grip", i);
    info.SetFloat(key, l.longGrip);
    std::snprintf(key, sizeof(key), "line%d.elevation", i);
    info.SetFloat(key, l.elevation);
    std::snprintf(key, sizeof(key), "line%d.flags", i);
    info.SetInt(key, l.flags);
  }
}

float VSplineRep::GetLength() const {
  if (lineCount <= 0) return 0;
  const VSplineLine& last = lines[lineCount - 1];
  // On a closed road this includes the stretch back to the first line; on an open one the last
  // length is 0.
  return last.distance + last.length;
}

bool VSplineRep::GetPosAtDistance(float d, float lateral, float* position, float* back) const {
  // lateral runs from 0 at the left edge to 1 at the right, with 0.5 in the middle. back receives
  // a point one unit behind position along the road.
  if (lineCount <= 0) {
    for (int c = 0; c < 3; c++) position[c] = back[c] = 0;
    return false;
  }
  int seg = -1;
  float start = 0, length = 1;
  for (int i = 0; i < lineCount; i++) {
    // Takes the first segment that ends beyond d. A negative d lands in the first one and extends
    // it backwards: -2 on a length of 5 gives h = -0.4.
    if (d < start + lines[i].length) {
      seg = i;
      length = lines[i].length;
      break;
    }
    start += lines[i].length;
  }
  // A distance at or past the full length gives the start of the first line; it is not wrapped
  // here.
  if (seg < 0) {
    seg = 0;
    start = 0;
    length = 1;
    d = 0;
  }
  float h = length > 0 ? (d - start) / length : 0;
  const VSplineLine& l = lines[seg];
  const VSplineLine& n = lines[(seg + 1) % lineCount];
  float dir[3];
  for (int c = 0; c < 3; c++) {
    float dl = n.left[c] - l.left[c];
    float dr = n.right[c] - l.right[c];
    float left = l.left[c] + h * dl;
    float right = l.right[c] + h * dr;
    position[c] = (1 - lateral) * left + lateral * right;
    // Adding both edges' directions gives the direction of the middle of the road; its length
    // doesn't matter, as it is normalised below.
    dir[c] = dl + dr;
  }
  float len2 = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
  // Without a usable direction, as with a single line, y is used, so back still lies one unit away
  // and the division by a tiny length is avoided.
  if (len2 < 0.00001f) {
    dir[0] = 0;
    dir[1] = 1;
    dir[2] = 0;
  } else {
    float inv = 1.0f / std::sqrt(len2);
    for (float& v : dir) v *= inv;
  }
  for (int c = 0; c < 3; c++) back[c] = position[c] - dir[c];
  return true;
}

void VSplineRep::RotateLines(int k) {
  if (lineCount <= 1 || k == 0) return;
  int n = lineCount;
  // k single-step moves come to one rotation by k modulo the count.
  int shift = ((k % n) + n) % n;
  if (shift != 0) {
    VSplineLine* tmp = new (std::nothrow) VSplineLine[n];
    if (!tmp) {
      qerr("VSplineRep:RotateLines() out of memory");
      return;
    }
    for (int i = 0; i < n; i++) tmp[i] = lines[(i + shift) % n];
    std::memcpy(lines, tmp, static_cast<size_t>(n) * sizeof(VSplineLine));
    delete[] tmp;
  }
  BuildAll();
}

void VSplineRep::Squeeze() {
  PFilterMovingAverage filter[2] = {PFilterMovingAverage(5), PFilterMovingAverage(5)};
  int corrected = 0;
  double total = 0;
  for (int b = 0; b < lineCount; b++) {
    const VSplineLine& next = lines[(b + 1) % lineCount];
    float* pts[2] = {lines[b].left, lines[b].right};
    const float* src[2] = {next.left, next.right};
    for (int side = 0; side < 2; side++) {
      filter[side].AddSample(src[side][1]);
      float y = filter[side].GetAverage();
      if (y != pts[side][1]) {
        corrected++;
        total += std::fabs(y - pts[side][1]);
      }
      pts[side][1] = y;
    }
  }
  // The count is in points, up to two for each line.
  qmsg("Corrected %d spline points, avg %.2fm/vertex.\n", corrected, corrected > 0 ? total / corrected : 0.0);
  BuildAll();
}

bool VSplineRep::Space(float maxGap, const char* fileName) const {
  std::FILE* f = std::fopen(fileName, "wb");
  if (!f) {
    qwarn("VSplineRep:Space(%s); can't write file", fileName);
    return false;
  }
  int c = 0;
  for (int i = 0; i < lineCount; i++) {
    const VSplineLine& l = lines[i];
    const VSplineLine& n = lines[(i + 1) % lineCount];
    std::fprintf(f, "line%d\n{\n", c);
    std::fprintf(f, "  cp%d=%f %f %f\n", 0, l.left[0], l.left[1], l.left[2]);
    std::fprintf(f, "  cp%d=%f %f %f\n", 1, l.right[0], l.right[1], l.right[2]);
    std::fprintf(f, "}\n");
    c++;
    // Only the left edge is measured and a gap is halved once: with a limit of 5, a gap of 12
    // becomes two of 6. The stretch from the last line to the first is treated the same way. The
    // lines in memory don't change.
    if (Dist(n.left, l.left) > maxGap) {
      float ml[3], mr[3];
      for (int k = 0; k < 3; k++) {
        ml[k] = (l.left[k] + n.left[k]) * 0.5f;
        mr[k] = (l.right[k] + n.right[k]) * 0.5f;
      }
      std::fprintf(f, "line%d\n{\n", c);
      std::fprintf(f, "  cp%d=%f %f %f\n", 0, ml[0], ml[1], ml[2]);
      std::fprintf(f, "  cp%d=%f %f %f\n", 1, mr[0], mr[1], mr[2]);
      std::fprintf(f, "}\n");
      c++;
    }
  }
  // The count comes last because the number of added lines is known only now.
  std::fprintf(f, "lines\n{\n  count=%d\n}\n", c);
  bool ok = std::ferror(f) == 0;
  // Closing flushes buffered data, so a full disk may show up only here. The file is closed even
  // after an earlier write error.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) qwarn("VSplineRep:Space(%s); write failed", fileName);
  return ok;
}

void VSplineRep::Paint2D(const QRect* rect, const QColor* colour) const {
  if (lineCount <= 0) return;
  // Bounds are taken over x and z only, which makes this a view from above.
  float minX = lines[0].left[0], maxX = minX, minZ = lines[0].left[2], maxZ = minZ;
  for (int i = 0; i < lineCount; i++) {
    for (const float* p : {lines[i].left, lines[i].right}) {
      minX = std::min(minX, p[0]);
      maxX = std::max(maxX, p[0]);
      minZ = std::min(minZ, p[2]);
      maxZ = std::max(maxZ, p[2]);
    }
  }
  const QRect r = rect ? *rect : QRect(0, 0, 512, 512);
  // A road without width or length in one direction maps onto the middle.
  const float spanX = maxX > minX ? maxX - minX : 1, spanZ = maxZ > minZ ? maxZ - minZ : 1;
  const DGL& gl = DGL::Get();
  // These states stay disabled on return; of what is set here, only the point size is put back.
  gl.Disable(GL_BLEND);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_FOG);
  gl.Disable(GL_TEXTURE_2D);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.PointSize(5);
  if (colour)
    gl.Color4f(float(colour->GetR()) / 255, float(colour->GetG()) / 255, float(colour->GetB()) / 255,
               float(colour->GetA()) / 255);
  else
    gl.Color4f(1, 1, 1, 1);
  // x and z are scaled separately to fill the rectangle, so the road's proportions are not kept.
  auto vertex = [&](const float* p) {
    gl.Vertex2f((p[0] - minX) * float(r.wid) / spanX + float(r.x),
                (p[2] - minZ) * float(r.hgt) / spanZ + float(r.y));
  };
  gl.Begin(GL_QUADS);
  for (int i = 0; i + 1 < lineCount; i++) {
    const VSplineLine& l = lines[i];
    const VSplineLine& n = lines[i + 1];
    // The corners go round the quad; taking n.left before n.right would make its sides cross.
    vertex(l.left);
    vertex(l.right);
    vertex(n.right);
    vertex(n.left);
  }
  gl.End();
  gl.PointSize(1);
}
