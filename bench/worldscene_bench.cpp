// Scene collection: culling and collecting the render blocks of one camera
// view (WorldScene::PrepareView: frustum, box and sphere tests per node,
// blocks reserved and sorted) over a grid of placed models, and side by side
// (the *VsOSG benchmarks, ratio ours/peer) with OpenSceneGraph's cull
// traversal (osgUtil::CullVisitor into a render stage, then its sort) over
// the same tree.
//
// Two trees of N objects on a square grid 10 m apart, each object a model
// (WorldGeodeNode / osg::Geode) with one piece of 12 triangles
// (WorldGeobNode / osg::Geometry):
//   Placed  every model sits below a placement (WorldTransformationNode /
//           osg::MatrixTransform) and all share one piece: 3 nodes per
//           object, as cars and movable objects are built;
//   World   every model has its own piece in world coordinates: 2 nodes per
//           object, as a track's models are (up to 10,000 objects).
// The pieces' materials are bound to one shader, as a track's shader file
// binds them. The camera stands in the middle, 2 m up, looking along +x
// with 60 degrees and a 300 m far plane, so about 700 objects are seen
// whatever N is: the cost that grows with N is the culling of the rest.
#include <marl/dcamera.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <world/worldgeodenode.h>
#include <world/worldscene.h>
#include <world/worldtransformationnode.h>

#include <benchmark/benchmark.h>

#include "sidebyside.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#ifdef VT_PEER_OSG
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osgUtil/CullVisitor>
#include <osgUtil/RenderStage>
#include <osgUtil/StateGraph>
#endif

namespace {

constexpr float kSpacing = 10.0f;
constexpr float kFov = 60.0f, kAspect = 4.0f / 3.0f, kNear = 0.2f, kFar = 300.0f;

// Corners of a unit box, as 12 triangles (36 vertices).
std::vector<float> BoxVertices() {
  static const int kTri[12][3] = {{0, 1, 3}, {0, 3, 2}, {5, 1, 0}, {0, 4, 5}, {0, 2, 6}, {0, 6, 4},
                                  {1, 5, 7}, {1, 7, 3}, {7, 5, 4}, {4, 6, 7}, {2, 3, 7}, {2, 7, 6}};
  std::vector<float> v;
  for (const auto& t : kTri)
    for (int c : t) {
      v.push_back((c & 1) ? -0.5f : 0.5f);
      v.push_back((c & 2) ? -0.5f : 0.5f);
      v.push_back((c & 4) ? -0.5f : 0.5f);
    }
  return v;
}

int GridSide(int n) {
  return int(std::ceil(std::sqrt(double(n))));
}

float Middle(int n) {
  return float(GridSide(n) - 1) * kSpacing * 0.5f;
}

bool TakeCleanup(void (*)()) {
  return true;
}

// A model of one piece of 12 triangles around (x, 0, z), its material bound
// to the shader.
void FillModel(DGeode* m, DShader* shader, float x, float z) {
  m->material[0] = new DMaterial();
  m->material[0]->shader = shader;
  m->materials = 1;
  DGeob* g = m->AddGeob();
  std::vector<float> v = BoxVertices();
  for (size_t i = 0; i < v.size(); i += 3) {
    v[i] += x;
    v[i + 2] += z;
  }
  g->vertices = 36;
  g->vertex = static_cast<float*>(qcalloc(long(v.size() * sizeof(float))));
  std::memcpy(g->vertex, v.data(), v.size() * sizeof(float));
  g->indices = 36;
  g->index = static_cast<uint16_t*>(qcalloc(72));
  for (int i = 0; i < 36; i++) g->index[i] = uint16_t(i);
  g->ComputeBounds();
}

struct OurScene {
  std::unique_ptr<WorldScene> scene;
  std::unique_ptr<DShader> shader;
  std::vector<std::unique_ptr<DGeode>> models;
  std::vector<std::unique_ptr<WorldGeodeNode>> geodes;
  std::vector<std::unique_ptr<WorldTransformationNode>> places;

  OurScene(int n, bool placed) {
    marlSetCleanupRegistrar(TakeCleanup);
    qwarn_sethook([](const char*) {});
    qdbg_sethook([](const char*) {});
    scene = std::make_unique<WorldScene>();
    scene->GetRenderer()->DisableFlags(WorldRendererBase::FLAG_VBO);
    shader = std::make_unique<DShader>();
    const int side = GridSide(n);
    if (placed) {
      models.push_back(std::make_unique<DGeode>("box"));
      FillModel(models.back().get(), shader.get(), 0, 0);
    }
    for (int i = 0; i < n; i++) {
      const float x = float(i % side) * kSpacing, z = float(i / side) * kSpacing;
      if (!placed) {
        models.push_back(std::make_unique<DGeode>("box"));
        FillModel(models.back().get(), shader.get(), x, z);
      }
      geodes.push_back(std::make_unique<WorldGeodeNode>(scene.get(), "box"));
      geodes.back()->UseGeode(models.back().get(), "box");
      if (placed) {
        places.push_back(std::make_unique<WorldTransformationNode>(scene.get(), "place"));
        places.back()->SetTranslation(DVector3(x, 0, z));
        scene->AddNode(places.back().get());
        scene->AddNode(geodes.back().get(), places.back().get());
      } else {
        scene->AddNode(geodes.back().get());
      }
    }
    DCamera* c = scene->GetCamera();
    c->method = DCamera::METHOD_LOOKAT;
    c->position.Set(Middle(n), 2, Middle(n));
    c->target.Set(Middle(n) + 1, 2, Middle(n));
    c->fov = kFov;
    c->aspect = kAspect;
    c->zNear = kNear;
    c->zFar = kFar;
    c->viewportWidth = 1024;
    c->viewportHeight = 768;
  }
  ~OurScene() {
    geodes.clear();
    places.clear();
    scene.reset();
    models.clear();
    shader.reset();
    DGlobalCleanup();
  }
};

// One view: WorldScene::Render with the renderer that draws nothing is the
// collection (PrepareView) with the view's bookkeeping. Out of line, so
// that a profile (callgrind --toggle-collect=CollectOnce*) sees the views
// of the timed loop alone.
__attribute__((noinline)) int CollectOnce(OurScene& s) {
  s.scene->Render();
  return s.scene->GetRenderBlockCount();
}

void CollectView(benchmark::State& state, bool placed) {
  const int n = int(state.range(0));
  OurScene s(n, placed);
  s.scene->Render();  // the first view sets up what later ones reuse
  int blocks = 0;
  for (auto _ : state) {
    blocks = CollectOnce(s);
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["blocks"] = blocks;
  state.counters["nodes"] = (placed ? 3 : 2) * n;
  state.SetComplexityN(n);
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_WorldScene_CollectPlaced(benchmark::State& state) {
  CollectView(state, true);
}
BENCHMARK(BM_WorldScene_CollectPlaced)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN);

void BM_WorldScene_CollectWorld(benchmark::State& state) {
  CollectView(state, false);
}
BENCHMARK(BM_WorldScene_CollectWorld)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN);

#ifdef VT_PEER_OSG
struct OsgScene {
  osg::ref_ptr<osg::Group> root = new osg::Group;
  osg::ref_ptr<osgUtil::CullVisitor> cv = new osgUtil::CullVisitor;
  osg::ref_ptr<osgUtil::StateGraph> graph = new osgUtil::StateGraph;
  osg::ref_ptr<osgUtil::RenderStage> stage = new osgUtil::RenderStage;
  osg::ref_ptr<osg::RefMatrix> projection, view;
  osg::ref_ptr<osg::Viewport> viewport = new osg::Viewport(0, 0, 1024, 768);

  static osg::ref_ptr<osg::Geometry> Box(float x, float z) {
    osg::ref_ptr<osg::Geometry> box = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    std::vector<float> f = BoxVertices();
    for (size_t i = 0; i < f.size(); i += 3) v->push_back(osg::Vec3(f[i] + x, f[i + 1], f[i + 2] + z));
    box->setVertexArray(v.get());
    box->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, 36));
    return box;
  }
  OsgScene(int n, bool placed) {
    osg::ref_ptr<osg::Geometry> shared = Box(0, 0);
    const int side = GridSide(n);
    for (int i = 0; i < n; i++) {
      const float x = float(i % side) * kSpacing, z = float(i / side) * kSpacing;
      osg::ref_ptr<osg::Geode> g = new osg::Geode;
      if (placed) {
        g->addDrawable(shared.get());
        osg::ref_ptr<osg::MatrixTransform> t = new osg::MatrixTransform(osg::Matrix::translate(x, 0, z));
        t->addChild(g.get());
        root->addChild(t.get());
      } else {
        g->addDrawable(Box(x, z).get());
        root->addChild(g.get());
      }
    }
    root->getBound();
    const double m = Middle(n);
    projection = new osg::RefMatrix(osg::Matrix::perspective(kFov, kAspect, kNear, kFar));
    view = new osg::RefMatrix(
        osg::Matrix::lookAt(osg::Vec3d(m, 2, m), osg::Vec3d(m + 1, 2, m), osg::Vec3d(0, 1, 0)));
    // Frustum culling only and fixed planes, as the scene does.
    cv->setCullingMode(osg::CullSettings::VIEW_FRUSTUM_CULLING);
    cv->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    cv->setStateGraph(graph.get());
    cv->setRenderStage(stage.get());
  }
  // One view: the cull traversal into the render stage, then its sort.
  int Cull() {
    cv->reset();
    graph->clean();
    stage->reset();
    cv->pushViewport(viewport.get());
    cv->pushProjectionMatrix(projection.get());
    cv->pushModelViewMatrix(view.get(), osg::Transform::ABSOLUTE_RF);
    root->accept(*cv);
    cv->popModelViewMatrix();
    cv->popProjectionMatrix();
    cv->popViewport();
    stage->sort();
    graph->prune();
    return Leaves(stage.get());
  }
  static int Leaves(osgUtil::RenderBin* bin) {
    int count = 0;
    for (osgUtil::StateGraph* sg : bin->getStateGraphList()) count += int(sg->_leaves.size());
    count += int(bin->getRenderLeafList().size());
    for (auto& child : bin->getRenderBinList()) count += Leaves(child.second.get());
    return count;
  }
};

// One view of the peer, out of line as CollectOnce.
__attribute__((noinline)) int CullOnce(OsgScene& s) {
  return s.Cull();
}

// The peer alone: one cull traversal per iteration.
void CollectViewPeerOSG(benchmark::State& state, bool placed) {
  const int n = int(state.range(0));
  OsgScene s(n, placed);
  s.Cull();
  int leaves = 0;
  for (auto _ : state) {
    leaves = CullOnce(s);
    benchmark::DoNotOptimize(leaves);
  }
  state.counters["blocks"] = leaves;
  state.counters["nodes"] = (placed ? 3 : 2) * n;
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_WorldScene_CollectPlacedPeerOSG(benchmark::State& state) {
  CollectViewPeerOSG(state, true);
}
BENCHMARK(BM_WorldScene_CollectPlacedPeerOSG)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_WorldScene_CollectWorldPeerOSG(benchmark::State& state) {
  CollectViewPeerOSG(state, false);
}
BENCHMARK(BM_WorldScene_CollectWorldPeerOSG)->Arg(1000)->Arg(10000)->Arg(100000);

// Side by side on the same grid: the scene's collection and OpenSceneGraph's
// cull traversal with its sort. Both must collect the same objects first:
// in world coordinates exactly the same number; below placements the
// scene's sphere of twice the radius is the looser test, so it may keep a
// few objects more (never fewer).
void CollectViewVsOSG(benchmark::State& state, bool placed) {
  const int n = int(state.range(0));
  OurScene ours(n, placed);
  OsgScene peer(n, placed);
  ours.scene->Render();
  const int blocks = ours.scene->GetRenderBlockCount(), leaves = peer.Cull();
  state.counters["ours_blocks"] = blocks;
  state.counters["peer_blocks"] = leaves;
  if (placed ? (blocks < leaves || blocks > leaves + leaves / 20) : blocks != leaves) {
    state.SkipWithError("the two collections differ");
    return;
  }
  sidebyside::Compare(
      state, [&] { benchmark::DoNotOptimize(CollectOnce(ours)); },
      [&] { benchmark::DoNotOptimize(CullOnce(peer)); });
  state.counters["nodes"] = (placed ? 3 : 2) * n;
}

void BM_WorldScene_CollectPlacedVsOSG(benchmark::State& state) {
  CollectViewVsOSG(state, true);
}
BENCHMARK(BM_WorldScene_CollectPlacedVsOSG)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_WorldScene_CollectWorldVsOSG(benchmark::State& state) {
  CollectViewVsOSG(state, false);
}
BENCHMARK(BM_WorldScene_CollectWorldVsOSG)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
