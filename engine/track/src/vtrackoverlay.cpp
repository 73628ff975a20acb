/*
 * Draws debugging overlays of track data, such as timing lines, cameras, way points, the road
 * spline, model vertices and collision polygons, in immediate mode OpenGL. Each painter holds an
 * OverlayState while it draws, so its colours, widths and switches don't leak to the caller. The
 * small helpers open and close their own Begin/End pair, so they must not be called inside another
 * one; SetColour and Vertex may be. Depth testing is off, so whatever is drawn later covers what
 * was drawn before.
 */
#include <dynel/pnewtonworld.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackoverlay.h>
#include <engine/track/vtrackvrml.h>

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgl.h>

#include <cmath>
#include <memory>

namespace {

// A list entry held by value or by an owning pointer.
template <class T>
const T& Ref(const T& v) {
  return v;
}
// Overload resolution prefers this more specialised form for a unique_ptr, so painters read both
// kinds of list alike. The pointer must not be null.
template <class T>
const T& Ref(const std::unique_ptr<T>& p) {
  return *p;
}

constexpr float kDegToRad = 3.14159265f / 180.0f;

// Overlay state: lighting, culling, texturing and depth testing off, the
// caller's state back when the painter ends.
class OverlayState {
 public:
  OverlayState() {
    const DGL& gl = DGL::Get();
    // The saved groups cover what the painters change: the enable switches, line width, point
    // size, current colour and polygon offset. A painter that changes state outside these groups
    // must add its bit here.
    gl.PushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
  }
  ~OverlayState() { DGL::Get().PopAttrib(); }
  // A copy would pop the attribute stack a second time for a single push.
  OverlayState(const OverlayState&) = delete;
  OverlayState& operator=(const OverlayState&) = delete;
};

// Scales each channel by 1/255: 255 becomes 1 and 51 becomes 0.2.
void SetColour(const QColor& c) {
  DGL::Get().Color4f(c.GetR() / 255.0f, c.GetG() / 255.0f, c.GetB() / 255.0f, c.GetA() / 255.0f);
}

// dy raises the point along y; the post helpers use it to reach the top of a post.
void Vertex(const float* v, float dy = 0) {
  DGL::Get().Vertex3f(v[0], v[1] + dy, v[2]);
}

void Line(const float* a, const float* b) {
  const DGL& gl = DGL::Get();
  gl.Begin(GL_LINES);
  Vertex(a);
  Vertex(b);
  gl.End();
}

// The feet line, the tops line and the post at from (the post at to is
// drawn by the caller, which may give it another colour).
void PostLineBody(const float* from, const float* to) {
  const DGL& gl = DGL::Get();
  gl.Begin(GL_LINES);
  Vertex(from);
  Vertex(to);
  // The tops run one unit above the feet, the same height as the posts.
  Vertex(from, 1);
  Vertex(to, 1);
  Vertex(from);
  Vertex(from, 1);
  gl.End();
}

void Post(const float* p) {
  const DGL& gl = DGL::Get();
  gl.Begin(GL_LINES);
  Vertex(p);
  Vertex(p, 1);
  gl.End();
}

}  // namespace

// Sets the width before any Begin, since OpenGL refuses width changes between Begin and End. The
// width stays in force after the return.
void VTrackOverlay::PostLine(const QColor& colour, const float* from, const float* to, float width) {
  DGL::Get().LineWidth(width);
  SetColour(colour);
  PostLineBody(from, to);
  Post(to);
}

// Draws the post at the far end in the second colour, which shows the direction of the line. It
// sets no width, so the current one applies.
void VTrackOverlay::PostLine(const QColor& colour, const QColor& colour2, const float* from,
                             const float* to) {
  SetColour(colour);
  PostLineBody(from, to);
  SetColour(colour2);
  Post(to);
}

// The ring lies flat at the height of the centre.
void VTrackOverlay::Ring(const QColor& colour, const float* centre, float radius) {
  const DGL& gl = DGL::Get();
  SetColour(colour);
  gl.Begin(GL_LINE_LOOP);
  for (int i = 0; i < RING_POINTS; i++) {
    // Points are 12 degrees apart: i = 0 lies on the +x side and i = 15, at 180 degrees, opposite
    // it. A full circle takes 360 / 12 = 30 points, so this step and RING_POINTS must change
    // together.
    float a = float(i * 12) * kDegToRad;
    gl.Vertex3f(centre[0] + radius * std::cos(a), centre[1], centre[2] + radius * std::sin(a));
  }
  gl.End();
}

// The edge is twice halfSize: a centre at 10 with halfSize 2 spans 8 to 12 on that axis. Each pair
// of opposite faces has its own shade, and the last one stays the current colour.
void VTrackOverlay::Cube(const float* centre, float halfSize) {
  const DGL& gl = DGL::Get();
  const float x0 = centre[0] - halfSize, x1 = centre[0] + halfSize;
  const float y0 = centre[1] - halfSize, y1 = centre[1] + halfSize;
  const float z0 = centre[2] - halfSize, z1 = centre[2] + halfSize;
  gl.Begin(GL_QUADS);
  // Top and bottom.
  gl.Color4f(155 / 255.0f, 55 / 255.0f, 155 / 255.0f, 1);
  gl.Vertex3f(x0, y1, z0);
  gl.Vertex3f(x1, y1, z0);
  gl.Vertex3f(x1, y1, z1);
  gl.Vertex3f(x0, y1, z1);
  gl.Vertex3f(x0, y0, z0);
  gl.Vertex3f(x0, y0, z1);
  gl.Vertex3f(x1, y0, z1);
  gl.Vertex3f(x1, y0, z0);
  // Front and back.
  gl.Color4f(1, 0.5f, 1, 1);
  gl.Vertex3f(x0, y0, z1);
  gl.Vertex3f(x0, y1, z1);
  gl.Vertex3f(x1, y1, z1);
  gl.Vertex3f(x1, y0, z1);
  gl.Vertex3f(x0, y0, z0);
  gl.Vertex3f(x1, y0, z0);
  gl.Vertex3f(x1, y1, z0);
  gl.Vertex3f(x0, y1, z0);
  // Left and right.
  gl.Color4f(1, 0.2f, 1, 1);
  gl.Vertex3f(x0, y0, z0);
  gl.Vertex3f(x0, y1, z0);
  gl.Vertex3f(x0, y1, z1);
  gl.Vertex3f(x0, y0, z1);
  gl.Vertex3f(x1, y0, z0);
  gl.Vertex3f(x1, y0, z1);
  gl.Vertex3f(x1, y1, z1);
  gl.Vertex3f(x1, y1, z0);
  gl.End();
}

void VTrackOverlay::PaintPositions(const VTrack& track) {
  OverlayState state;
  for (const VTimeLine& t : track.timelines) PostLine(Yellow(), t.from, t.to, 1);
  for (const VTimeLine& t : track.triggerLines) PostLine(Red(), t.from, t.to, 1);
  // Widths, colours and pitLines are matched by index, so the three must keep the same order and
  // length.
  static const float widths[4] = {5, 2.5f, 2, 4};
  const QColor colours[4] = {Green(), Yellow(), LightBlue(), Red()};
  for (int i = 0; i < 4; i++) PostLine(colours[i], track.pitLines[i].from, track.pitLines[i].to, widths[i]);
  for (const VTrackPos& p : track.grid) PostLine(Green(), p.from, p.to, 1);
  for (const VTrackPos& p : track.pit) PostLine(Magenta(), p.from, p.to, 1);
}

void VTrackOverlay::PaintTimelines(const VTrack& track) {
  OverlayState state;
  for (const VTimeLine& t : track.timelines) PostLine(Yellow(), White(), t.from, t.to);
}

void VTrackOverlay::PaintTriggerLines(const VTrack& track) {
  OverlayState state;
  for (const VTimeLine& t : track.triggerLines) PostLine(Red(), White(), t.from, t.to);
}

// Flag 4 picks the lighter colours of a selected camera; flag 8 adds the line from its position to
// posDolly.
void VTrackOverlay::PaintCameras(const VTrack& track) {
  OverlayState state;
  DGL::Get().LineWidth(1);
  for (const auto& entry : track.trackCams) {
    const auto& c = Ref(entry);
    const bool selected = (c.flags & 4) != 0;
    SetColour(selected ? LightRed() : Red());
    Line(c.pos, c.pos2);
    Ring(selected ? LightRed() : Red(), c.pos, c.radius);
    if (c.flags & 8) {
      // The ring left its own colour current, so the colour must be set again here.
      SetColour(selected ? LightGreen() : Green());
      Line(c.pos, c.posDolly);
    }
  }
}

// A negative camera draws the cubes of all cameras, and an index past the end draws none.
void VTrackOverlay::PaintCameraCubes(const VTrack& track, int camera) {
  OverlayState state;
  const int n = int(track.trackCams.size());
  if (camera >= n) return;
  // With five cameras, -1 runs from 0 to 4 and 2 runs over camera 2 alone.
  for (int i = camera < 0 ? 0 : camera; i < (camera < 0 ? n : camera + 1); i++) {
    for (int k = 0; k < 3; k++) Cube(Ref(track.trackCams[i]).cube[k], CAMERA_CUBE_SIZE);
  }
}

// Draws two post lines per way point: pos to posDir in red and left to right in green, lighter for
// the selected one. An index such as -1 selects none.
void VTrackOverlay::PaintWayPoints(const VTrack& track, int selected) {
  OverlayState state;
  for (int i = 0; i < int(track.wayPoints.size()); i++) {
    const VWayPoint& w = track.wayPoints[i];
    const bool sel = i == selected;
    PostLine(sel ? LightRed() : Red(), w.pos, w.posDir, 1);
    PostLine(sel ? LightGreen() : Green(), w.left, w.right, 1);
  }
}

void VTrackOverlay::PaintSplinePoints(const VTrack& track) {
  const VSplineTriangle* tris = track.spline.GetTriangles();
  const int n = track.spline.GetTriangleCount();
  if (!tris || n <= 0) return;
  OverlayState state;
  const DGL& gl = DGL::Get();
  gl.PointSize(3);
  gl.Begin(GL_POINTS);
  for (int i = 0; i < n; i++) {
    // The first triangle is red, which marks where the road begins.
    SetColour(i == 0 ? Red() : LightGreen());
    for (int k = 0; k < 3; k++) gl.Vertex3f(tris[i].v[k][0], tris[i].v[k][1], tris[i].v[k][2]);
  }
  gl.End();
}

namespace {

// Road edges: blue for the left edge (the third edge of even triangles),
// red for every other edge.
void SplineEdgeColour(bool blue) {
  if (blue) {
    DGL::Get().Color4f(0, 0, 0.99f, 0.99f);
  } else {
    DGL::Get().Color4f(1, 0, 0, 0.7f);
  }
}

// The cross-section line a corner of triangle t belongs to: triangle 2i
// is (left i, right i, left i+1), triangle 2i+1 (right i+1, left i+1,
// right i).
int SplineCornerLine(int t, int k) {
  const int i = t / 2;
  if (t % 2 == 0) return k == 2 ? i + 1 : i;
  return k == 2 ? i : i + 1;
}

void GripColour(const VSplineRep& spline, int line) {
  // A corner whose line is not in the list is drawn white instead of reading past the end.
  if (line < 0 || line >= spline.GetLineCount()) {
    DGL::Get().Color4f(1, 1, 1, 1);
    return;
  }
  // Grip 0.9 gives about 0.43 after the power, so the colour is already more red than green.
  // Negative grip is cut to 0 first, since an even power would make it positive; grip above 1 is
  // cut afterwards.
  float g = spline.GetLines()[line].longGrip;
  // Grip 1 shows green, 0 red; the power makes small losses stand out.
  g = std::pow(g < 0 ? 0.0f : g, 8.0f);
  if (g > 1) g = 1;
  DGL::Get().Color4f(1 - g, g, 0, 1);
}

}  // namespace

void VTrackOverlay::PaintSplines(const VTrack& track, const int* selectedLines, int selectedCount,
                                 bool colourByGrip) {
  const VSplineRep& spline = track.spline;
  const VSplineTriangle* tris = spline.GetTriangles();
  const int n = spline.GetTriangleCount();
  if (!tris || n <= 0) return;
  OverlayState state;
  const DGL& gl = DGL::Get();
  gl.Enable(GL_POLYGON_OFFSET_LINE);
  gl.PolygonOffset(10, 10);
  gl.LineWidth(SPLINE_WIDTH);
  gl.Begin(GL_LINES);
  for (int t = 0; t < n; t++) {
    const VSplineTriangle& tri = tris[t];
    for (int e = 0; e < 3; e++) {
      const int a = e, b = (e + 1) % 3;
      if (colourByGrip) {
        // The colour is set per corner because the two ends of an edge can lie on different lines.
        GripColour(spline, SplineCornerLine(t, a));
        Vertex(tri.v[a]);
        GripColour(spline, SplineCornerLine(t, b));
        Vertex(tri.v[b]);
      } else {
        // In an even triangle, edge 2 runs from left i+1 back to left i, which is the left road
        // edge.
        SplineEdgeColour(t % 2 == 0 && e == 2);
        Vertex(tri.v[a]);
        Vertex(tri.v[b]);
      }
    }
  }
  gl.End();
  // The start line: the first triangle's first edge.
  gl.LineWidth(START_LINE_WIDTH);
  SetColour(Green());
  Line(tris[0].v[0], tris[0].v[1]);
  // Selected cross-sections; an index past the road shows the last line.
  const int lines = spline.GetLineCount();
  // The test for lines matters: with an empty list, the clamp below would give index -1.
  if (selectedLines && selectedCount > 0 && lines > 0) {
    gl.LineWidth(SELECTED_LINE_WIDTH);
    gl.Color4f(0, 0, 1, 1);
    for (int i = 0; i < selectedCount; i++) {
      int k = selectedLines[i];
      if (k < 0) continue;
      if (k >= lines) k = lines - 1;
      Line(spline.GetLines()[k].left, spline.GetLines()[k].right);
    }
  }
}

// Each source is a ring of its radius, lighter when flag 1 is set.
void VTrackOverlay::PaintSoundSources(const VTrack& track) {
  if (track.audioSources.empty()) return;
  OverlayState state;
  DGL::Get().LineWidth(1);
  for (const VTrackAudio& a : track.audioSources) Ring((a.flags & 1) ? LightRed() : Red(), a.pos, a.radius);
}

// Plots the vertices as stored in the models; no node transformation is applied.
void VTrackOverlay::PaintModelPoints(const VTrackVRML& track) {
  OverlayState state;
  const DGL& gl = DGL::Get();
  gl.PointSize(MODEL_POINT_SIZE);
  SetColour(Green());
  for (int i = 0; i < track.GetNodeCount(); i++) {
    const VTrackNode* node = track.GetNode(i);
    const DGeode* geode = node ? node->geode : nullptr;
    if (!geode) continue;
    gl.Begin(GL_POINTS);
    for (int g = 0; g < geode->GetGeobCount(); g++) {
      const DGeob* geob = geode->GetGeob(g);
      if (!geob || !geob->vertex) continue;
      // Vertices are packed as three floats, so vertex v starts at float 3v.
      for (int v = 0; v < geob->vertices; v++) Vertex(geob->vertex + size_t(v) * 3);
    }
    gl.End();
  }
}

namespace {

// Called once per collision polygon, with three floats per point. It sets no colour or width, so
// the caller must do so first; the user pointer is not used.
void WireframePolygon(void*, int count, const float* points) {
  const DGL& gl = DGL::Get();
  gl.Begin(GL_LINE_LOOP);
  for (int i = 0; i < count; i++) gl.Vertex3f(points[i * 3], points[i * 3 + 1], points[i * 3 + 2]);
  gl.End();
}

}  // namespace

// Returns the result of ForEachPolygon, or 0 without a world.
int VTrackOverlay::PaintCollisionWireframe(const PNewtonWorld* world) {
  if (!world) return 0;
  OverlayState state;
  DGL::Get().LineWidth(1);
  SetColour(White());
  return world->ForEachPolygon(&WireframePolygon, nullptr);
}

void VTrack::PaintSplines(const int* selectedLines, int selectedCount, bool colourByGrip) const {
  VTrackOverlay::PaintSplines(*this, selectedLines, selectedCount, colourByGrip);
}
