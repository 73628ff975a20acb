// The collision wireframe of a 200,000-triangle track tree (the physics
// world's polygon walk, VTrackOverlay::PaintCollisionWireframe) beside
// Bullet's own debug-draw walk of the same triangles
// (btCollisionWorld::debugDrawObject over a btBvhTriangleMeshShape, its
// lines handed to OpenGL by a btIDebugDraw), both into the same sink: the
// OpenGL table with entries that only assemble the lines handed over into
// segments (ours one line loop of three points per triangle, Bullet three
// lines of two points), so the walks and the calls are timed, not a driver,
// and both give the same output: before timing, the two sides' segments,
// each the same way round and sorted, must be the same picture whole.
//
// Also the track overlays of the sample track (data/tracks/ringwood, its
// collision tree in the physics world) into the same sink, one frame with
// every overlay on, split per overlay into counters (microseconds per
// frame): splines, timelines, positions (the line overlay), trigger lines,
// sound sources, model points, wireframe (absolute; no peer paints these).
//
//   build/bench/benchmarks --benchmark_filter=VTrackOverlay
#include <engine/track/vtrackengine.h>
#include <engine/track/vtrackoverlay.h>
#include <engine/track/vtrackvrml.h>
#include "physicstrackengine.h"

#include <dynel/pnewtonworld.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <platform/physics.h>
#include <tessel/qdebug.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "quickrun.h"
#include "sidebyside.h"

#ifdef VT_PEER_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

constexpr int kOverlayGrid = 316;  // 316 x 316 quads, two triangles each: 199,712
constexpr float kOverlayCell = 2;  // m

// The sink: every entry does nothing; vertices are counted.
int64_t g_overlayVertices = 0;
void CountVertex(GLfloat, GLfloat, GLfloat) {
  g_overlayVertices++;
}

struct OverlaySink {
  DGL table = DGL::Stubs();
  OverlaySink() {
    table.Vertex3f = CountVertex;
    DGL::Install(&table);
  }
  ~OverlaySink() { DGL::Install(nullptr); }
};

// The wireframe pair's sink: the lines handed over, assembled into line
// segments (a line loop of n points gives n segments, GL_LINES one per pair
// of points), so that our line loops and Bullet's single lines give the
// same picture, compared whole. A segment: its two ends, three floats each.
using Segment = std::array<float, 6>;
struct SegmentSink {
  GLenum mode = 0;
  int count = 0;
  float first[3] = {}, last[3] = {};
  std::vector<Segment> segments;
};
SegmentSink g_segments;
void SinkBegin(GLenum mode) {
  g_segments.mode = mode;
  g_segments.count = 0;
}
void SinkVertex(GLfloat x, GLfloat y, GLfloat z) {
  SegmentSink& s = g_segments;
  const float p[3] = {x, y, z};
  if (s.count == 0) std::copy(p, p + 3, s.first);
  if (s.mode == GL_LINE_LOOP ? s.count > 0 : s.count % 2 == 1)
    s.segments.push_back(Segment{s.last[0], s.last[1], s.last[2], x, y, z});
  std::copy(p, p + 3, s.last);
  s.count++;
}
void SinkEnd() {
  SegmentSink& s = g_segments;
  if (s.mode == GL_LINE_LOOP && s.count > 1)
    s.segments.push_back(Segment{s.last[0], s.last[1], s.last[2], s.first[0], s.first[1], s.first[2]});
}
struct WireframeSink {
  DGL table = DGL::Stubs();
  WireframeSink() {
    table.Begin = SinkBegin;
    table.Vertex3f = SinkVertex;
    table.End = SinkEnd;
    DGL::Install(&table);
  }
  ~WireframeSink() { DGL::Install(nullptr); }
};
#ifdef VT_PEER_BULLET
// The segments as a picture: each one the same way round, in order.
std::vector<Segment> WholePicture(const std::vector<Segment>& segments) {
  std::vector<Segment> out;
  out.reserve(segments.size());
  for (const Segment& s : segments) {
    const bool swap = std::lexicographical_compare(s.begin() + 3, s.end(), s.begin(), s.begin() + 3);
    out.push_back(swap ? Segment{s[3], s[4], s[5], s[0], s[1], s[2]} : s);
  }
  std::sort(out.begin(), out.end());
  return out;
}
#endif

// The grid's points (three floats each) and triangles (three indices each).
struct OverlayMesh {
  std::vector<float> points;
  std::vector<int> triangles;
  int TriangleCount() const { return int(triangles.size() / 3); }
};

const OverlayMesh& GetOverlayMesh() {
  static const OverlayMesh mesh = [] {
    OverlayMesh m;
    const float half = kOverlayGrid * kOverlayCell / 2;
    for (int j = 0; j <= kOverlayGrid; j++)
      for (int i = 0; i <= kOverlayGrid; i++) {
        const float x = float(i) * kOverlayCell - half, z = float(j) * kOverlayCell - half;
        m.points.insert(m.points.end(), {x, 0.4f * std::sin(x * 0.05f) * std::cos(z * 0.04f), z});
      }
    for (int j = 0; j < kOverlayGrid; j++)
      for (int i = 0; i < kOverlayGrid; i++) {
        const int a = j * (kOverlayGrid + 1) + i, b = a + 1, c = a + kOverlayGrid + 1, d = c + 1;
        m.triangles.insert(m.triangles.end(), {a, c, b, b, c, d});
      }
    return m;
  }();
  return mesh;
}

// Ours: the tree as the track's body of the one physics world.
struct OverlayWorld {
  PNewtonWorld world;
  platform::PhysShape* tree = nullptr;
  platform::PhysBody* body = nullptr;
  OverlayWorld() {
    const OverlayMesh& m = GetOverlayMesh();
    tree = platform::PhysShapeTree();
    platform::PhysShapeTreeBegin(tree);
    for (int t = 0; t < m.TriangleCount(); t++) {
      float v[9];
      for (int k = 0; k < 3; k++)
        for (int c = 0; c < 3; c++) v[k * 3 + c] = m.points[size_t(m.triangles[size_t(t * 3 + k)]) * 3 + c];
      platform::PhysShapeTreeAddFace(tree, 3, v, 12, 0);
    }
    platform::PhysShapeTreeEnd(tree, false);
    body = platform::PhysBodyCreate(world.GetKitWorld(), tree);
  }
  ~OverlayWorld() {
    platform::PhysBodyDestroy(body);
    platform::PhysShapeRelease(tree);
  }
};

#ifdef VT_PEER_BULLET
// Bullet's debug drawer handing each line to OpenGL through the same table.
class OverlayBulletDraw : public btIDebugDraw {
 public:
  void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override {
    const DGL& gl = DGL::Get();
    gl.Color4f(float(color.x()), float(color.y()), float(color.z()), 1);
    gl.Begin(GL_LINES);
    gl.Vertex3f(float(from.x()), float(from.y()), float(from.z()));
    gl.Vertex3f(float(to.x()), float(to.y()), float(to.z()));
    gl.End();
  }
  void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
  void reportErrorWarning(const char*) override {}
  void draw3dText(const btVector3&, const char*) override {}
  void setDebugMode(int m) override { mode = m; }
  int getDebugMode() const override { return mode; }
  int mode = DBG_DrawWireframe;
};

// Bullet bare: the same triangles in a bounding-volume tree, in a collision
// world with the drawer.
struct OverlayBullet {
  btTriangleIndexVertexArray mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  OverlayBulletDraw draw;
  OverlayBullet() {
    const OverlayMesh& m = GetOverlayMesh();
    btIndexedMesh part;
    part.m_numTriangles = m.TriangleCount();
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m.triangles.data());
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = int(m.points.size() / 3);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(m.points.data());
    part.m_vertexStride = 3 * sizeof(float);
    mesh.addIndexedMesh(part, PHY_INTEGER);
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    world.setDebugDrawer(&draw);
  }
  void Paint() {
    btTransform identity;
    identity.setIdentity();
    world.debugDrawObject(identity, shape.get(), btVector3(1, 1, 1));
  }
};
#endif

void BM_VTrackOverlay_WireframeVsBullet(benchmark::State& state) {
  OverlayWorld ours;
  WireframeSink sink;
  const int triangles = GetOverlayMesh().TriangleCount();
  g_segments.segments.clear();
  g_segments.segments.reserve(size_t(triangles) * 3);
  const int polygons = VTrackOverlay::PaintCollisionWireframe(&ours.world);
  if (polygons != triangles || g_segments.segments.size() != size_t(triangles) * 3)
    return state.SkipWithError("our wireframe missed triangles");
  // Each side paints into the sink from empty: the segments of one frame.
  const auto paintOurs = [&] {
    g_segments.segments.clear();
    benchmark::DoNotOptimize(VTrackOverlay::PaintCollisionWireframe(&ours.world));
  };
#ifdef VT_PEER_BULLET
  const std::vector<Segment> picture = WholePicture(g_segments.segments);
  OverlayBullet peer;
  const auto paintPeer = [&] {
    g_segments.segments.clear();
    peer.Paint();
  };
  paintPeer();
  if (WholePicture(g_segments.segments) != picture) return state.SkipWithError("Bullet drew another picture");
  sidebyside::Compare(state, paintOurs, paintPeer);
#else
  for (auto _ : state) paintOurs();
#endif
  state.counters["triangles"] = triangles;
}
#ifdef VT_PEER_BULLET
BENCHMARK(BM_VTrackOverlay_WireframeVsBullet)->Iterations(1)->Unit(benchmark::kMillisecond);
#else
BENCHMARK(BM_VTrackOverlay_WireframeVsBullet)->Unit(benchmark::kMillisecond);
#endif

bool OverlayKeepCleanup(void (*)()) {
  return true;
}

void BM_VTrackOverlay_SampleTrackFrame(benchmark::State& state) {
  testkit::TempDir tmp;
  const std::filesystem::path folder = std::filesystem::path(tmp.path()) / "ringwood";
  std::filesystem::copy(VT_SOURCE_DIR "/data/tracks/ringwood", folder);
  const int mask = qlog_setmask(0);
  marlSetCleanupRegistrar(OverlayKeepCleanup);
  marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
  PNewtonWorld world;
  BenchPhysicsTrackEngine engine;
  engine.world = &world;
  auto scene = std::make_unique<WorldScene>();
  auto track = std::make_unique<VTrackVRML>();
  track->SetDir(folder.string().c_str());
  track->SetScene(scene.get());
  track->SetCanvasCheck([] { return true; });
  track->SetEngine(&engine);
  const bool loaded = track->Load();
  qlog_setmask(mask);
  if (!loaded) return state.SkipWithError("the sample track did not load");
  // Every line selected once, corners by grip: the editor's heaviest view.
  std::vector<int> selected(size_t(track->spline.GetLineCount()));
  for (size_t i = 0; i < selected.size(); i++) selected[i] = int(i);
  OverlaySink sink;
  enum { SPLINES, TIMELINES, POSITIONS, TRIGGERS, SOUNDS, POINTS, WIREFRAME, PARTS };
  static const char* const kNames[PARTS] = {"splines_us",      "timelines_us",    "positions_us",
                                            "triggerlines_us", "soundsources_us", "modelpoints_us",
                                            "wireframe_us"};
  double total[PARTS] = {};
  int64_t frames = 0;
  auto timed = [&](int part, auto&& paint) {
    const auto t0 = std::chrono::steady_clock::now();
    paint();
    total[part] += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    timed(SPLINES, [&] { track->PaintSplines(selected.data(), int(selected.size()), true); });
    timed(TIMELINES, [&] { VTrackOverlay::PaintTimelines(*track); });
    timed(POSITIONS, [&] { VTrackOverlay::PaintPositions(*track); });
    timed(TRIGGERS, [&] { VTrackOverlay::PaintTriggerLines(*track); });
    timed(SOUNDS, [&] { VTrackOverlay::PaintSoundSources(*track); });
    timed(POINTS, [&] { VTrackOverlay::PaintModelPoints(*track); });
    timed(WIREFRAME, [&] { VTrackOverlay::PaintCollisionWireframe(&world); });
    frames++;
  }
  for (int i = 0; i < PARTS; i++) state.counters[kNames[i]] = frames ? total[i] / double(frames) : 0;
  track.reset();
  scene.reset();
  DGlobalCleanup();
}
BENCHMARK(BM_VTrackOverlay_SampleTrackFrame)->Unit(benchmark::kMicrosecond)->MinTime(quickrun::MinTime(0.5));

}  // namespace
