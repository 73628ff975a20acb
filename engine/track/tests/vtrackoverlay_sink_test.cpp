// The track overlays through a recording GL sink (no display): the road
// triangles' edges and grip colours, the start line and the selected
// cross-sections, the sound-source rings, the model points and the
// collision wireframe of small worlds and of the sample track's tree, each
// with the vertices, colours and widths it hands OpenGL and the state it
// gives back.
#include <engine/track/vtrackcollision.h>
#include <engine/track/vtrackoverlay.h>
#include <engine/track/vtrackvrml.h>

#include <dynel/pnewtonworld.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglrecorder.h>
#include <platform/physics.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>

#include <support/memorytrack.h>
#include <testkit/tempdir.h>
#include <utility>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// One vertex as OpenGL would receive it, with the state in force.
struct OverlaySinkVertex {
  float p[3];
  float c[4];
  float width, pointSize;
  int mode;       // of the Begin it belongs to
  int primitive;  // which Begin, counted from 0
};

// What the overlays drew, read from a recorder's calls.
struct OverlaySink {
  std::vector<OverlaySinkVertex> vertices;
  std::vector<int> modes;  // one per Begin
  int pushes = 0, pops = 0;
  unsigned pushMask = 0;
  bool offset = false;  // PolygonOffset(10, 10) with GL_POLYGON_OFFSET_LINE on

  explicit OverlaySink(const DGLRecorder& rec) {
    float c[4] = {1, 1, 1, 1}, width = 1, size = 1;
    int mode = -1;
    bool offsetLine = false;
    for (const DGLRecorder::Call& call : rec.Calls()) {
      const double* a = call.arg;
      switch (call.fn) {
        case DGL::FN_Color4f:
          for (int i = 0; i < 4; i++) c[i] = float(a[i]);
          break;
        case DGL::FN_Color3f:
          for (int i = 0; i < 3; i++) c[i] = float(a[i]);
          c[3] = 1;
          break;
        case DGL::FN_LineWidth:
          width = float(a[0]);
          break;
        case DGL::FN_PointSize:
          size = float(a[0]);
          break;
        case DGL::FN_Begin:
          mode = int(a[0]);
          modes.push_back(mode);
          break;
        case DGL::FN_End:
          mode = -1;
          break;
        case DGL::FN_Vertex3f: {
          OverlaySinkVertex v{{float(a[0]), float(a[1]), float(a[2])},
                              {c[0], c[1], c[2], c[3]},
                              width,
                              size,
                              mode,
                              int(modes.size()) - 1};
          vertices.push_back(v);
          break;
        }
        case DGL::FN_PushAttrib:
          pushes++;
          pushMask |= unsigned(a[0]);
          break;
        case DGL::FN_PopAttrib:
          pops++;
          break;
        case DGL::FN_Enable:
          if (int(a[0]) == GL_POLYGON_OFFSET_LINE) offsetLine = true;
          break;
        case DGL::FN_PolygonOffset:
          offset = offsetLine && a[0] == 10 && a[1] == 10;
          break;
        default:
          break;
      }
    }
  }
  // Every painter hands back the enables, widths, sizes and colour it found.
  void ExpectStateRestored() const {
    EXPECT_EQ(pushes, pops);
    EXPECT_GE(pushes, 1);
    const unsigned want = GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT;
    EXPECT_EQ(pushMask & want, want);
  }
  // Vertices of one width (lines) in order.
  std::vector<OverlaySinkVertex> OfWidth(float w) const {
    std::vector<OverlaySinkVertex> out;
    for (const OverlaySinkVertex& v : vertices)
      if (v.width == w) out.push_back(v);
    return out;
  }
};

bool SinkColour(const OverlaySinkVertex& v, float r, float g, float b, float a) {
  const float e = 1e-5f;
  return std::fabs(v.c[0] - r) < e && std::fabs(v.c[1] - g) < e && std::fabs(v.c[2] - b) < e &&
         std::fabs(v.c[3] - a) < e;
}

bool SinkAt(const OverlaySinkVertex& v, const float* p) {
  return v.p[0] == p[0] && v.p[1] == p[1] && v.p[2] == p[2];
}

// A road of n cross-sections along -z, 10 m wide, with the given grips.
void SinkRoad(VTrack& track, const std::vector<float>& grips) {
  for (size_t i = 0; i < grips.size(); i++) {
    VSplineLine l;
    const float z = -10.0f * float(i);
    l.left[0] = -5;
    l.left[2] = z;
    l.right[0] = 5;
    l.right[2] = z;
    l.longGrip = grips[i];
    track.spline.AddLine(l);
  }
  track.spline.SetPointToPoint(true);
  track.spline.BuildTriangles();
}

}  // namespace

TEST(VTrackOverlay_Sink, SplinesEdgesStartLineAndClampedSelections) {
  VTrack track;
  SinkRoad(track, {1, 1, 1});
  ASSERT_EQ(track.spline.GetTriangleCount(), 4);
  DGLRecorder rec(&DGL::Stubs());
  const int selected[2] = {1, 99};
  track.PaintSplines(selected, 2, false);
  const OverlaySink sink(rec);
  sink.ExpectStateRestored();
  EXPECT_TRUE(sink.offset);

  // Every edge of every triangle, as line pairs of width 2.5.
  const std::vector<OverlaySinkVertex> edges = sink.OfWidth(VTrackOverlay::SPLINE_WIDTH);
  ASSERT_EQ(edges.size(), 4u * 3 * 2);
  const VSplineTriangle* tris = track.spline.GetTriangles();
  int blue = 0;
  for (int t = 0; t < 4; t++)
    for (int e = 0; e < 3; e++) {
      const OverlaySinkVertex& a = edges[size_t(t * 6 + e * 2)];
      const OverlaySinkVertex& b = edges[size_t(t * 6 + e * 2 + 1)];
      EXPECT_EQ(a.mode, GL_LINES);
      EXPECT_TRUE(SinkAt(a, tris[t].v[e]) && SinkAt(b, tris[t].v[(e + 1) % 3])) << t << " " << e;
      if (t % 2 == 0 && e == 2) {
        // The left edge: from the next line's left point back to this one's.
        EXPECT_TRUE(SinkColour(a, 0, 0, 0.99f, 0.99f) && SinkColour(b, 0, 0, 0.99f, 0.99f));
        EXPECT_EQ(a.p[0], -5);
        EXPECT_EQ(b.p[0], -5);
        blue++;
      } else {
        EXPECT_TRUE(SinkColour(a, 1, 0, 0, 0.7f)) << t << " " << e;
      }
    }
  EXPECT_EQ(blue, 2);

  // The start line across the first cross-section, green, width 10.
  const std::vector<OverlaySinkVertex> start = sink.OfWidth(VTrackOverlay::START_LINE_WIDTH);
  ASSERT_EQ(start.size(), 2u);
  EXPECT_TRUE(SinkAt(start[0], track.spline.GetLines()[0].left));
  EXPECT_TRUE(SinkAt(start[1], track.spline.GetLines()[0].right));
  EXPECT_TRUE(SinkColour(start[0], 0, 1, 0, 1));

  // Line 1, then 99 drawn as the last line (2), blue, width 5.
  const std::vector<OverlaySinkVertex> sel = sink.OfWidth(VTrackOverlay::SELECTED_LINE_WIDTH);
  ASSERT_EQ(sel.size(), 4u);
  EXPECT_TRUE(SinkAt(sel[0], track.spline.GetLines()[1].left));
  EXPECT_TRUE(SinkAt(sel[1], track.spline.GetLines()[1].right));
  EXPECT_TRUE(SinkAt(sel[2], track.spline.GetLines()[2].left));
  EXPECT_TRUE(SinkAt(sel[3], track.spline.GetLines()[2].right));
  for (const OverlaySinkVertex& v : sel) EXPECT_TRUE(SinkColour(v, 0, 0, 1, 1));
}

TEST(VTrackOverlay_Sink, SplineCornersColouredByGripToThePowerEight) {
  VTrack track;
  const std::vector<float> grips = {1, 0.9f, 0};
  SinkRoad(track, grips);
  DGLRecorder rec(&DGL::Stubs());
  track.PaintSplines(nullptr, 0, true);
  const OverlaySink sink(rec);
  const std::vector<OverlaySinkVertex> edges = sink.OfWidth(VTrackOverlay::SPLINE_WIDTH);
  ASSERT_EQ(edges.size(), 24u);
  // Each corner takes the colour of its own cross-section, told by z.
  for (const OverlaySinkVertex& v : edges) {
    const int line = int(std::lround(-v.p[2] / 10));
    ASSERT_TRUE(line >= 0 && line < 3);
    const float g = std::pow(grips[size_t(line)], 8.0f);
    EXPECT_TRUE(SinkColour(v, 1 - g, g, 0, 1)) << "line " << line << ": " << v.c[0] << " " << v.c[1];
  }
  // 0.9 to the eighth is 0.43: a loss of a tenth shows half red.
  EXPECT_NEAR(std::pow(0.9f, 8.0f), 0.4305f, 1e-3f);
}

TEST(VTrackOverlay_Sink, NothingWithoutTriangles) {
  VTrack track;
  DGLRecorder rec(&DGL::Stubs());
  const int selected[1] = {0};
  track.PaintSplines(selected, 1, true);
  EXPECT_EQ(rec.Total(), 0) << rec.Dump();
  // One cross-section makes no triangle either.
  SinkRoad(track, {1});
  track.PaintSplines(selected, 1, false);
  EXPECT_EQ(rec.Total(), 0) << rec.Dump();
}

TEST(VTrackOverlay_Sink, SoundSourceRingsAndSelection) {
  VTrack track;
  VTrackAudio a;
  a.pos[0] = 10;
  a.pos[1] = 2;
  a.radius = 5;
  track.audioSources.push_back(std::move(a));
  VTrackAudio b;
  b.pos[0] = -10;
  b.pos[1] = 2;
  b.radius = 1;
  b.flags = 1;
  track.audioSources.push_back(std::move(b));
  DGLRecorder rec(&DGL::Stubs());
  VTrackOverlay::PaintSoundSources(track);
  const OverlaySink sink(rec);
  sink.ExpectStateRestored();
  ASSERT_EQ(sink.modes.size(), 2u);
  ASSERT_EQ(sink.vertices.size(), size_t(2 * VTrackOverlay::RING_POINTS));
  for (const OverlaySinkVertex& v : sink.vertices) {
    const VTrackAudio& s = track.audioSources[size_t(v.primitive)];
    EXPECT_EQ(v.mode, GL_LINE_LOOP);
    EXPECT_NEAR(std::hypot(v.p[0] - s.pos[0], v.p[2] - s.pos[2]), s.radius, 1e-4f);
    EXPECT_EQ(v.p[1], 2);  // horizontal at the source's height
    const QColor c = v.primitive == 0 ? VTrackOverlay::Red() : VTrackOverlay::LightRed();
    EXPECT_TRUE(SinkColour(v, c.GetR() / 255.0f, c.GetG() / 255.0f, c.GetB() / 255.0f, 1));
  }
  // No sources: not a call.
  rec.Clear();
  VTrack none;
  VTrackOverlay::PaintSoundSources(none);
  EXPECT_EQ(rec.Total(), 0);
}

TEST(VTrackOverlay_Sink, ModelPointsOfEveryGeobOfEveryNode) {
  tracktest::GraphicsGlobals globals;
  tracktest::Model m1, m2;
  m1.AddPiece("a", tracktest::Quad(0, 0, 1, 1, 0));
  m1.AddPiece("b", tracktest::Quad(2, 0, 3, 1, 0));
  m2.AddPiece("c", tracktest::Quad(0, 5, 1, 6, 3));
  VTrackVRML track;
  tracktest::AddNode(&track, m1, VTrackNode::COLLIDE, "one");
  tracktest::AddNode(&track, m2, 0, "two");
  DGLRecorder rec(&DGL::Stubs());
  VTrackOverlay::PaintModelPoints(track);
  const OverlaySink sink(rec);
  sink.ExpectStateRestored();
  ASSERT_EQ(sink.vertices.size(), 18u);  // three quads of six corners
  for (const OverlaySinkVertex& v : sink.vertices) {
    EXPECT_EQ(v.mode, GL_POINTS);
    EXPECT_EQ(v.pointSize, VTrackOverlay::MODEL_POINT_SIZE);
    EXPECT_TRUE(SinkColour(v, 0, 1, 0, 1));
  }
  EXPECT_EQ(sink.vertices.back().p[1], 3);
}

TEST(VTrackOverlay_Sink, CollisionWireframeOfEveryBody) {
  DGLRecorder rec(&DGL::Stubs());
  EXPECT_EQ(VTrackOverlay::PaintCollisionWireframe(nullptr), 0);
  EXPECT_EQ(rec.Total(), 0);

  PNewtonWorld world;
  platform::PhysShape* box = platform::PhysShapeBox(2, 2, 2, nullptr);
  platform::PhysBody* body = platform::PhysBodyCreate(world.GetKitWorld(), box);
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
  platform::PhysBodySetMatrix(body, m);
  EXPECT_EQ(VTrackOverlay::PaintCollisionWireframe(&world), 6);
  const OverlaySink sink(rec);
  sink.ExpectStateRestored();
  ASSERT_EQ(sink.modes.size(), 6u);
  ASSERT_EQ(sink.vertices.size(), 24u);
  for (const OverlaySinkVertex& v : sink.vertices) {
    EXPECT_EQ(v.mode, GL_LINE_LOOP);
    EXPECT_TRUE(SinkColour(v, 1, 1, 1, 1));
    EXPECT_NEAR(std::fabs(v.p[0] - 5), 1, 1e-5f);  // the body's place
  }
  platform::PhysBodyDestroy(body);
  platform::PhysShapeRelease(box);
}

// The sample track's collision tree: one white triangle loop per face.
TEST(VTrackOverlay_Sink, SampleTrackTreeWireframe) {
  tracktest::GraphicsGlobals globals;
  testkit::TempDir dir;
  const std::string folder = dir.file("ringwood");
  std::filesystem::copy(VT_SOURCE_DIR "/data/tracks/ringwood", folder);
  auto world = std::make_unique<PNewtonWorld>();
  tracktest::Engine engine;
  engine.world = world.get();
  auto scene = std::make_unique<WorldScene>();
  auto track = std::make_unique<VTrackVRML>();
  track->SetDir(folder.c_str());
  track->SetScene(scene.get());
  track->SetCanvasCheck([] { return true; });
  track->SetEngine(&engine);
  ASSERT_TRUE(track->Load());
  ASSERT_NE(track->GetCollision(), nullptr);
  const int faces = track->GetCollision()->GetFaceCount();
  ASSERT_GT(faces, 100);
  {
    DGLRecorder rec(&DGL::Stubs());
    EXPECT_EQ(VTrackOverlay::PaintCollisionWireframe(world.get()), faces);
    const OverlaySink sink(rec);
    sink.ExpectStateRestored();
    EXPECT_EQ(int(sink.modes.size()), faces);
    EXPECT_EQ(int(sink.vertices.size()), faces * 3);
    for (const OverlaySinkVertex& v : sink.vertices) {
      ASSERT_EQ(v.mode, GL_LINE_LOOP);
      ASSERT_TRUE(SinkColour(v, 1, 1, 1, 1));
    }
  }
  // Its model points: every vertex of its models.
  int vertices = 0;
  for (int i = 0; i < track->GetNodeCount(); i++) {
    const DGeode* g = track->GetNode(i)->geode;
    for (int k = 0; g && k < g->GetGeobCount(); k++) vertices += g->GetGeob(k)->vertices;
  }
  DGLRecorder rec(&DGL::Stubs());
  VTrackOverlay::PaintModelPoints(*track);
  EXPECT_EQ(int(OverlaySink(rec).vertices.size()), vertices);
  EXPECT_GT(vertices, 0);
  track.reset();
  scene.reset();
  world.reset();
}
