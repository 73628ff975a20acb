/*
 * Holds what a renderer works with (pipe, scene, camera, statistics) and puts render blocks in
 * drawing order; the drawing steps themselves are empty here. Both sorts go through EnsureScratch,
 * which grows one buffer that is kept between calls, and then Sort, which orders pointers in that
 * buffer before moving the blocks.
 */
#include <marl/dcamera.h>
#include <marl/dshader.h>
#include <tessel/qglcontext.h>
#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>
#include <world/worldrenderblock.h>
#include <world/worldrendererbase.h>
#include <world/worldscene.h>

#include <cstdlib>
#include <cstring>

namespace {
// Bottom-up merge sort of n block pointers through a scratch array of n.
// Stable, allocates nothing and never leaves the arrays, whatever the order
// answers (shader comparisons need not be a strict weak order).
template <class Before>
void MergeSort(const WorldRenderBlock** a, const WorldRenderBlock** scratch, int n, Before before) {
  const WorldRenderBlock** src = a;
  const WorldRenderBlock** dst = scratch;
  for (int width = 1; width < n; width *= 2) {
    for (int lo = 0; lo < n; lo += 2 * width) {
      // Both bounds are clamped to n. With n = 5 and width = 2, the run at lo = 4 gets mid = hi =
      // 5, so the lone last element is just copied.
      int mid = lo + width < n ? lo + width : n;
      int hi = lo + 2 * width < n ? lo + 2 * width : n;
      int i = lo, j = mid, k = lo;
      while (i < mid && j < hi) dst[k++] = before(*src[j], *src[i]) ? src[j++] : src[i++];
      while (i < mid) dst[k++] = src[i++];
      while (j < hi) dst[k++] = src[j++];
    }
    // The arrays swap roles after each pass, so the newest order is always in src.
    const WorldRenderBlock** t = src;
    src = dst;
    dst = t;
  }
  // After an odd number of passes the result lies in scratch: n = 5 takes widths 1, 2 and 4, three
  // passes, and is copied back.
  if (src != a) std::memcpy(a, src, sizeof(*a) * size_t(n));
}

float DistanceOf(const WorldRenderBlock& b) {
  return b.node ? b.node->GetDistance() : 0.0f;
}

bool FirstLayerOpaque(const DShader* s) {
  return s && s->layer[0].IsOpaque();
}
}  // namespace

WorldRendererBase::WorldRendererBase()
    : flags(INITIAL_FLAGS),
      pipe(nullptr),
      scene(nullptr),
      camera(nullptr),
      statistics(nullptr),
      scratch(nullptr),
      scratchSize(0) {}

WorldRendererBase::~WorldRendererBase() {
  delete statistics;
  // The buffer comes from realloc, so it goes back through free, not delete.
  std::free(scratch);
}

void WorldRendererBase::Init(DPipe* pipe_) {
  pipe = pipe_;
}

void WorldRendererBase::CreateStatistics() {
  if (!statistics) statistics = new WorldRenderStatistics();
}

void WorldRendererBase::SetScene(WorldScene* scene_) {
  scene = scene_;
}

void WorldRendererBase::LoadAutoExposureSettings(QInfo*, const char*) {}

bool WorldRendererBase::LoadSettings(QInfo*, const char*) {
  return true;
}

const char* WorldRendererBase::GetShaderFolder() const {
  return "";
}

void WorldRendererBase::ResetStatistics() {
  if (!statistics) return;
  // The opaque and blended counts are not reset here; SortBlocks overwrites them.
  statistics->indices = 0;
  statistics->drawCalls = 0;
}

void WorldRendererBase::SetCamera(DCamera* camera_) {
  camera = camera_;
  if (!camera) return;
  if (QGLContext::GetCurrent()) {
    camera->SetupProjection(pipe);
  } else {
    // No context to install into: the matrices alone.
    camera->InstallState();
    camera->ComputeProjection();
  }
}

bool WorldRendererBase::EnsureScratch(int count) {
  if (count <= scratchSize) return true;
  // The scene's block array is the usual size, so one allocation serves:
  // the blocks in their new order, and two arrays of block pointers.
  int n = count < WorldScene::MAX_RENDER_BLOCKS ? int(WorldScene::MAX_RENDER_BLOCKS) : count;
  size_t bytes = (sizeof(WorldRenderBlock) + 2 * sizeof(WorldRenderBlock*)) * size_t(n);
  // When realloc fails the old buffer is still valid, so scratch and scratchSize change only after
  // the check.
  void* p = std::realloc(scratch, bytes);
  if (!p) return false;
  scratch = static_cast<WorldRenderBlock*>(p);
  scratchSize = n;
  return true;
}

template <class Before>
void WorldRendererBase::Sort(WorldRenderBlock* blocks, int count, Before before) {
  // Pointers are sorted, then the blocks are moved once.
  const WorldRenderBlock** order = reinterpret_cast<const WorldRenderBlock**>(scratch + scratchSize);
  // The buffer holds scratchSize blocks, then two arrays of scratchSize pointers. The offsets must
  // use scratchSize, not count, to match the size EnsureScratch allocated.
  const WorldRenderBlock** spare = order + scratchSize;
  for (int i = 0; i < count; i++) order[i] = &blocks[i];
  MergeSort(order, spare, count, before);
  // The pointers refer into blocks, so the new order is gathered in scratch first; writing
  // straight into blocks would overwrite ones still to be read.
  for (int i = 0; i < count; i++) scratch[i] = *order[i];
  std::memcpy(blocks, scratch, sizeof(WorldRenderBlock) * size_t(count));
}

void WorldRendererBase::SortBlocksBySize(WorldRenderBlock* blocks, int count) {
  // If the scratch buffer can't grow, the blocks simply keep their order.
  if (!blocks || count < 2 || !EnsureScratch(count)) return;
  Sort(blocks, count, [](const WorldRenderBlock& a, const WorldRenderBlock& b) {
    float ra = a.node ? a.node->GetSizeRatio() : 0.0f;
    float rb = b.node ? b.node->GetSizeRatio() : 0.0f;
    // Largest ratio first; a block without a node counts as 0.
    return ra > rb;
  });
}

void WorldRendererBase::SortBlocks(WorldRenderBlock* blocks, int count) {
  if (blocks && count >= 2 && EnsureScratch(count)) {
    Sort(blocks, count, [](const WorldRenderBlock& a, const WorldRenderBlock& b) {
      // Blocks are grouped by shader, then by vertex buffer, and only within such a group by
      // distance.
      if (a.shader != b.shader) {
        // The shaders differ here, so at most one is null; the answer is true just when that one
        // is b's.
        if (!a.shader || !b.shader) return b.shader == nullptr;  // blocks without shader last
        int c = a.shader->Compare(b.shader);
        // Different shaders that compare equal fall through, so their blocks can mix by vertex
        // buffer and distance.
        if (c != 0) return c > 0;
      }
      // A block without a draw record counts as buffer 0 and so comes after those with a buffer.
      uint32_t va = a.draw ? a.draw->vboVertex : 0;
      uint32_t vb = b.draw ? b.draw->vboVertex : 0;
      if (va != vb) return va > vb;
      // Opaque blocks far to near, blended ones near to far.
      return FirstLayerOpaque(a.shader) ? DistanceOf(a) > DistanceOf(b) : DistanceOf(a) < DistanceOf(b);
    });
  }
  // Counted even when nothing was sorted, as with a single block. Blocks without a shader count as
  // blended.
  if (statistics && blocks) {
    int opaque = 0;
    for (int i = 0; i < count; i++)
      if (FirstLayerOpaque(blocks[i].shader)) opaque++;
    statistics->opaqueBlocks = opaque;
    statistics->blendedBlocks = count > 0 ? count - opaque : 0;
  }
}

void WorldRendererBase::RenderAll() {}

void WorldRendererBase::RestoreState() {}

void WorldRendererBase::RenderWarp() {}

void WorldRendererBase::ResolveTarget() {}

void WorldRendererBase::RenderBloomMap() {}

// Returns false and leaves both values untouched.
bool WorldRendererBase::UpdateAutoExposure(float*, float*) {
  return false;
}

void WorldRendererBase::SetAutoExposure(float) {}

bool WorldRendererBase::FinishFrame() {
  return true;
}

void WorldRendererBase::PaintEditTools(DEdgeBlend*) {}

bool WorldRendererBase::ProcessEditEvent(const QEvent*) {
  return false;
}

void WorldRendererBase::ApplyShader(DShader*) {}
