// Picking a screen point against the whole sample track (data/tracks/
// ringwood): the editor's pick (bounding spheres, then every triangle of
// the models they let through) side by side with a Bullet ray test on a
// btBvhTriangleMeshShape over the same triangles. A batch of 64 screen
// points over the view from the editor's start-up camera; both sides must
// find the same points.
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <world/worldscene.h>

#include "edittrack.h"
#include "picking.h"
#include "sidebyside.h"
#include "viewtransform.h"

#ifdef VT_PEER_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

const char* const kDir = VT_SOURCE_DIR "/data/tracks/ringwood";

struct Scene {
  // The models load into a scene graph of their own; shader files attach no
  // GPU programs (no display here).
  WorldScene graph;
  EditTrack track;
  DVector3 eye;
  std::vector<DVector3> dirs;  // unit rays through the screen points
};

Scene& GetScene() {
  static Scene* s = [] {
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
    Scene* sc = new Scene();
    sc->track.SetScene(&sc->graph);
    sc->track.SetCanvasCheck([] { return true; });
    sc->track.SetDir(kDir);
    sc->track.Load();
    // The shipped kerbwright.ini's camera and window.
    ViewTransform v;
    v.pos.Set(120, 300, 420);
    v.pitch = 35;
    float mv[16], pr[16];
    v.GetViewMatrix(mv);
    MakePerspective(50, 970.0f / 670.0f, 1, 2000, pr);
    const int viewport[4] = {15, 670 - 32 - 512, 512, 512};
    sc->eye = v.pos;
    for (int j = 0; j < 8; j++)
      for (int i = 0; i < 8; i++) {
        DVector3 p;
        UnProjectPoint(15 + 32 + 64 * float(i), 670 - 32 - 512 + 32 + 64 * float(j), 0.1f, mv, pr, viewport,
                       &p);
        DVector3 d = p - v.pos;
        d.NormalizeToUnit();
        sc->dirs.push_back(d);
      }
    return sc;
  }();
  return *s;
}

int OursPickAll(const Scene& s, std::vector<DVector3>* hits) {
  int found = 0;
  for (size_t i = 0; i < s.dirs.size(); i++) {
    DVector3 h;
    if (PickNodes(s.track.GetPickNodes(), s.eye, s.dirs[i], &h) >= 0) found++;
    if (hits) hits->push_back(h);
  }
  return found;
}

void BM_Picking_ScreenPoints(benchmark::State& state) {
  const Scene& s = GetScene();
  for (auto _ : state) benchmark::DoNotOptimize(OursPickAll(s, nullptr));
  state.SetItemsProcessed(state.iterations() * int64_t(s.dirs.size()));
}
BENCHMARK(BM_Picking_ScreenPoints)->Unit(benchmark::kMicrosecond);

#ifdef VT_PEER_BULLET
struct BulletScene {
  btTriangleMesh mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btDefaultCollisionConfiguration config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  btDbvtBroadphase broadphase;
  std::unique_ptr<btCollisionWorld> world;
  btCollisionObject object;

  explicit BulletScene(const EditTrack& t) {
    for (int n = 0; n < t.GetNodeCount(); n++) {
      const DGeode* m = t.GetNode(n)->geode;
      if (!m || (t.GetNode(n)->flags & (VTrackNode::SKY | VTrackNode::RELATIVE))) continue;
      for (int gi = 0; gi < m->geobs; gi++) {
        const DGeob* g = m->geob[gi];
        for (int k = 0; k + 2 < g->indices; k += 3) {
          btVector3 c[3];
          for (int q = 0; q < 3; q++) {
            const float* v = g->vertex + 3 * g->index[k + q];
            c[q].setValue(v[0], v[1], v[2]);
          }
          mesh.addTriangle(c[0], c[1], c[2], false);
        }
      }
    }
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    dispatcher = std::make_unique<btCollisionDispatcher>(&config);
    world = std::make_unique<btCollisionWorld>(dispatcher.get(), &broadphase, &config);
    object.setCollisionShape(shape.get());
    world->addCollisionObject(&object);
    world->updateAabbs();
  }

  int PickAll(const Scene& s, std::vector<DVector3>* hits) const {
    int found = 0;
    const btVector3 from(s.eye.x, s.eye.y, s.eye.z);
    for (const DVector3& d : s.dirs) {
      // Beyond the editor's far plane (2000): the whole track.
      const btVector3 to = from + btVector3(d.x, d.y, d.z) * 4000.0f;
      btCollisionWorld::ClosestRayResultCallback cb(from, to);
      world->rayTest(from, to, cb);
      DVector3 h;
      if (cb.hasHit()) {
        found++;
        h.Set(cb.m_hitPointWorld.x(), cb.m_hitPointWorld.y(), cb.m_hitPointWorld.z());
      }
      if (hits) hits->push_back(h);
    }
    return found;
  }
};

void BM_Picking_VsBulletRayTest(benchmark::State& state) {
  const Scene& s = GetScene();
  static BulletScene* b = new BulletScene(s.track);
  std::vector<DVector3> ours, peer;
  const int nOurs = OursPickAll(s, &ours), nPeer = b->PickAll(s, &peer);
  if (nOurs != nPeer || nOurs == 0) {
    state.SkipWithError("the two sides hit a different number of points");
    return;
  }
  // The same points within the peer's precision along a 4 km ray.
  for (size_t i = 0; i < ours.size(); i++)
    if (ours[i].DistanceTo(peer[i]) > 0.02f) {
      state.SkipWithError("the two sides found different points");
      return;
    }
  sidebyside::Compare(
      state, [&] { benchmark::DoNotOptimize(OursPickAll(s, nullptr)); },
      [&] { benchmark::DoNotOptimize(b->PickAll(s, nullptr)); });
}
BENCHMARK(BM_Picking_VsBulletRayTest)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
